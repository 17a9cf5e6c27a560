#!/bin/sh
# Runs one Windows program under Wine in a private, throw-away Wine prefix:
#   wine-run.sh PROGRAM [ARGUMENT...]
# The prefix, and a home folder for Wine's desktop integration, live in a new
# temporary folder that is removed afterwards, so nothing touches the user's
# own Wine prefix or home. The display is unset: the tests need no windows.
# The exit status is the program's.
set -u

root=$(mktemp -d "${TMPDIR:-/tmp}/pirsel-wine.XXXXXX") || exit 1
export WINEPREFIX="$root/prefix"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/home/.config"
export XDG_DATA_HOME="$root/home/.local/share"
export XDG_CACHE_HOME="$root/home/.cache"
export WINEDEBUG=-all
# No menu entries or file associations on the host, and no offer to
# download Mono or Gecko while the prefix is made.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"

finish() {
  # Ends this prefix's Wine server and the programs it still runs, nothing else.
  wineserver -k >/dev/null 2>&1
  rm -rf "$root"
}
trap 'finish; exit 130' INT TERM

# Make the prefix first, quietly, so that the program's own output (which
# ends on GoogleTest's summary) is all that follows.
wine wineboot --init >/dev/null 2>&1

wine "$@"
status=$?
finish
exit $status
