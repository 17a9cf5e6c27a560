#!/bin/sh
# Verification throughput of a 100 MB update package with both minisign
# algorithms, and the peak memory of downloading plus verifying it. Prints
# figures only.
#   bench/update_verify/run.sh [build folder]
set -eu
build=${1:-build}
program="$build/bench/update_verify/update_verify_bench"
[ -x "$program" ] || cmake --build "$build" --target update_verify_bench
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A 100 MB package that reads as an NSIS installer.
{ printf 'MZ'; head -c 99999998 /dev/urandom; } > "$work/package.exe"
HOME="$work" minisign -q -G -W -p "$work/key.pub" -s "$work/key.sec" </dev/null >/dev/null
HOME="$work" minisign -q -S -s "$work/key.sec" -m "$work/package.exe" -x "$work/prehashed.minisig" </dev/null
HOME="$work" minisign -q -S -l -s "$work/key.sec" -m "$work/package.exe" -x "$work/legacy.minisig" </dev/null
base64 -w0 "$work/key.pub" > "$work/key.b64"
base64 -w0 "$work/prehashed.minisig" > "$work/prehashed.b64"
base64 -w0 "$work/legacy.minisig" > "$work/legacy.b64"

"$program" throughput "$work/package.exe" "$work/key.b64" "$work/prehashed.b64" "$work/legacy.b64"

# Serve the package on the loopback for the download figure.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port))" 2>/dev/null && break
  python3 -c 'import time; time.sleep(0.05)'
done
"$program" download "http://127.0.0.1:$port/package.exe" "$work/key.b64" "$work/prehashed.b64"
