"""A throw-away copy of the machine's system for package tests: an overlay
of `/` whose changes go to a temporary upper layer, used through chroot, in
the test file's private mount namespace. Packages install into it with the
machine's own apt and dpkg; nothing reaches the real system, and everything
goes when the namespace ends."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from . import environment

# Installs and removals never reach for the network: every dependency must
# already be installed on the machine, and apt has no lists to fetch. The
# sandbox user would need read access to the package file.
APT_OPTIONS = ("--yes", "--no-install-recommends", "-o", "APT::Sandbox::User=root",
               "-o", "Dpkg::Use-Pty=0", "-o", "Acquire::Retries=0")

# Where a package installs the program.
INSTALLED_PROGRAM = "/usr/bin/pirsel"

# What the chroot needs from the running namespace besides the root file
# system: kernel interfaces and devices (shared memory for the web engine),
# the X server's sockets, and the harness's own world, which is mounted
# over the real files in this namespace only.
_KERNEL_TREES = ("/proc", "/sys", "/dev")
_WORLD_FILES = (environment.TRUST_STORE, environment.HOSTS, environment.RESOLV_CONF)
_X_SOCKETS = Path("/tmp/.X11-unix")


def _mount(*argv):
    subprocess.run(["mount", *[str(a) for a in argv]], check=True)


class CommandFailed(AssertionError):
    pass


class ThrowawaySystem:
    """The machine's root file system seen through an overlay with an empty
    upper layer on a tmpfs. `path()` maps a path inside to where the test
    can read it; `command()` prefixes a command line with the chroot;
    `install()`, `remove()` and `apt_get()` run apt inside; `bind()` puts a
    file of the test's over one inside (a stand-in for a system tool);
    `changed_paths()` lists what was written. Close it (or let the test
    file's namespace end) to throw it away."""

    def __init__(self, env=None):
        self.env = env or environment.current()
        # Outside the environment's folder, which is mounted inside and
        # removed as a whole at the end.
        self.folder = Path(tempfile.mkdtemp(prefix="pirsel-system-"))
        self.root = self.folder / "root"
        self._layers = self.folder / "layers"
        self._packages = self.folder / "packages"
        for folder in (self.root, self._layers, self._packages):
            folder.mkdir()
        self.upper = self._layers / "upper"
        try:
            self._mount()
        except BaseException:
            self.close()
            raise

    def _mount(self):
        # The upper layer on a file system of its own: overlayfs refuses an
        # upper layer inside the tree of its lower one.
        _mount("-t", "tmpfs", "-o", "mode=755", "pirsel-system-layers", self._layers)
        work = self._layers / "work"
        self.upper.mkdir()
        work.mkdir()
        _mount("-t", "overlay", "pirsel-system", "-o",
               f"lowerdir=/,upperdir={self.upper},workdir={work}", self.root)
        for tree in _KERNEL_TREES:
            _mount("--rbind", tree, self.root / tree.lstrip("/"))
        for world_file in _WORLD_FILES:
            self.bind(world_file, world_file)
        # Homes and run-time folders live under the environment's folder, the
        # package files to install in a folder of the system's own; programs
        # inside see them at the same paths.
        self.bind(self.env.root, self.env.root)
        self.bind(self._packages, self._packages)
        if _X_SOCKETS.is_dir():
            self.bind(_X_SOCKETS, _X_SOCKETS)

    # ----- paths
    def path(self, inside):
        """Where the file `inside` (an absolute path in the system) is for
        the test."""
        return self.root / str(inside).lstrip("/")

    def exists(self, inside):
        return os.path.lexists(self.path(inside))

    def bind(self, source, inside):
        """Mounts the file or folder `source` over `inside`, creating an
        empty one there first when the system has none."""
        source, target = Path(source), self.path(inside)
        if not os.path.lexists(target):
            target.parent.mkdir(parents=True, exist_ok=True)
            if source.is_dir():
                target.mkdir()
            else:
                target.touch()
        _mount("--bind", source, target)

    def changed_paths(self):
        """Paths (absolute, inside the system) that were created, changed or
        deleted since the system was made: the upper layer's entries."""
        found = []
        for folder, names, files in os.walk(self.upper):
            for name in names + files:
                found.append("/" + str((Path(folder) / name).relative_to(self.upper)))
        return sorted(found)

    # ----- commands
    def command(self, *argv):
        """`argv` as a command line that runs inside the system (chroot
        execs it: the process id is the program's own)."""
        return ["chroot", str(self.root), *[str(a) for a in argv]]

    def run(self, *argv, env=None, check=True):
        """Runs a command inside and returns the CompletedProcess (output and
        errors together in `stdout`); fails with the output unless it exits
        0, when `check` is true."""
        child_env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8",
                     "DEBIAN_FRONTEND": "noninteractive", **(env or {})}
        result = subprocess.run(self.command(*argv), env=child_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if check and result.returncode != 0:
            raise CommandFailed(f"{' '.join(argv)} exited {result.returncode}:\n{result.stdout}")
        return result

    def apt_get(self, *args, check=True):
        return self.run("apt-get", *APT_OPTIONS, *args, check=check)

    def install(self, package_file, check=True):
        """`apt-get install ./<file>`: copies the package in and installs it
        with what the system has. Returns the CompletedProcess."""
        copy = self._packages / Path(package_file).name
        shutil.copyfile(package_file, copy)
        return self.apt_get("install", str(copy), check=check)

    def remove(self, package, purge=False, check=True):
        return self.apt_get("purge" if purge else "remove", package, check=check)

    def package_files(self, package):
        """The paths dpkg lists for an installed package (folders included)."""
        return self.run("dpkg-query", "--listfiles", package).stdout.split()

    def package_status(self, package):
        """dpkg's status of a package ("install ok installed", ...), or None
        when dpkg does not know it."""
        result = self.run("dpkg-query", "--show", "--showformat=${Status}", package,
                          check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def close(self):
        """Unmounts the system and removes its folder. Programs started
        inside should have ended."""
        subprocess.run(["umount", "--recursive", "--lazy", str(self.root)], check=False)
        subprocess.run(["umount", "--lazy", str(self._layers)], check=False)
        # Removing files through a mount that is still there would reach the
        # machine's own /dev and /sys.
        if os.path.ismount(self.root) or os.path.ismount(self._layers):
            raise RuntimeError(f"{self.folder} is still mounted; left in place")
        shutil.rmtree(self.folder, ignore_errors=True)
