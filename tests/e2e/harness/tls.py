"""A throw-away certificate authority made with openssl for one test run."""

import ipaddress
import subprocess
import threading
from pathlib import Path


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class TestAuthority:
    """A fresh CA in `folder`. `bundle` holds only the CA certificate; it is what
    the namespace mounts over the system trust store."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.key = self.folder / "ca.key"
        self.certificate = self.folder / "ca.crt"
        self._lock = threading.Lock()
        self._serial = 0
        _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                 "-nodes", "-keyout", self.key, "-out", self.certificate, "-days", "2",
                 "-subj", "/O=Pirsel e2e/CN=Pirsel e2e test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=self.folder)
        self.bundle = self.folder / "ca-bundle.crt"
        self.bundle.write_bytes(self.certificate.read_bytes())

    def issue(self, names, self_signed=False, expired=False):
        """Makes a server certificate for `names` (host names or IP addresses)
        and returns (certificate path, key path). With `self_signed` the
        certificate is not signed by this CA, so nothing in the namespace
        trusts it; with `expired` it is signed by this CA but its validity
        ended a day ago."""
        with self._lock:
            self._serial += 1
            stem = self.folder / f"server-{self._serial}"
        sans = ",".join(
            (f"IP:{n}" if _is_ip(n) else f"DNS:{n}") for n in names)
        key, cert = Path(f"{stem}.key"), Path(f"{stem}.crt")
        common = ["-subj", f"/CN={names[0]}", "-addext", f"subjectAltName={sans}",
                  "-addext", "extendedKeyUsage=serverAuth"]
        if self_signed:
            _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-nodes", "-keyout", key, "-out", cert, "-days", "2", *common,
                     cwd=self.folder)
            return cert, key
        csr = Path(f"{stem}.csr")
        _openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                 "-nodes", "-keyout", key, "-out", csr, *common, cwd=self.folder)
        _openssl("x509", "-req", "-in", csr, "-CA", self.certificate, "-CAkey", self.key,
                 "-CAcreateserial", "-out", cert, "-days", "-1" if expired else "2",
                 "-copy_extensions", "copy",
                 cwd=self.folder)
        return cert, key


def _is_ip(name):
    try:
        ipaddress.ip_address(name)
        return True
    except ValueError:
        return False
