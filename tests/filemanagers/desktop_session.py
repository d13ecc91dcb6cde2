"""A private desktop for one file-manager test: its own home and XDG folders,
an X server (Xvfb), a session bus, the accessibility bus, and a mount
namespace in which system folders the file managers read can be replaced for
this test alone. Everything it starts is ended when the test ends."""

import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
_NAMESPACE_MARK = "BRINDLE_FM_PRIVATE_MOUNTS"


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def require(program):
    """Skips the test when the file manager is not installed. Called before
    anything else is imported, so that a machine without the file managers
    (nor what drives them) skips rather than fails."""
    if shutil.which(program) is None:
        skip(f"{program} is not installed (scripts/setup.sh installs it)")


def enter_private_mounts():
    """Runs the rest of this script in mount and process namespaces of its
    own (as root, or as root of a user namespace otherwise), so that bind
    mounts made for the test are seen by nobody else and vanish with it."""
    if os.environ.get(_NAMESPACE_MARK):
        return
    os.environ[_NAMESPACE_MARK] = "1"
    command = [sys.executable, *sys.argv]
    # A process namespace as well: whatever the file managers leave running
    # ends with the test.
    way = ["unshare", "--mount", "--propagation", "private", "--pid", "--fork", "--kill-child"]
    if os.geteuid() != 0:
        way[1:1] = ["--map-root-user"]
    if subprocess.run([*way, "true"], capture_output=True).returncode == 0:
        sys.stdout.flush()
        os.execvp(way[0], [*way, *command])
    sys.exit("cannot make a private mount namespace (unshare --mount failed): "
             "run the test as root or allow user namespaces")


def bind_over(system_folder, private_folder):
    """Shows private_folder at system_folder, for this test's processes only."""
    subprocess.run(["mount", "--bind", private_folder, system_folder], check=True)


class DesktopSession:
    def __init__(self, root, bus_config):
        self.root = root
        self.home = os.path.join(root, "home")
        self.shots = 0
        self._processes = []
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "AT_SPI", "WAYLAND", "GTK_", "QT_", "GIO_"))}
        env.pop("DISPLAY", None)
        runtime = os.path.join(root, "runtime")
        for folder in (self.home, runtime):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CURRENT_DESKTOP": "GNOME",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            # No dconf service on the private bus: settings live in memory.
            "GSETTINGS_BACKEND": "memory",
            # Software rendering, and no remote file systems or search miners.
            "GSK_RENDERER": "cairo",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "GIO_USE_VFS": "local",
            "GTK_A11Y": "atspi",
            "NO_AT_BRIDGE": "0",
        })
        os.environ.clear()
        os.environ.update(env)
        self._start_x()
        self._start_bus(bus_config)
        self._start_accessibility()

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, start_new_session=True, **kwargs)
        self._processes.append(process)
        return process

    def _start_x(self):
        read, write = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            display = pipe.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + display

    def _start_bus(self, config):
        bus = self._spawn(["dbus-daemon", "--nofork", "--print-address=1", f"--config-file={config}"],
                          stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_accessibility(self):
        launcher = "/usr/libexec/at-spi-bus-launcher"
        self._spawn([launcher, "--launch-immediately"], stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            owner = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                                   capture_output=True, text=True)
            if owner.returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("the accessibility bus did not start")

    def start(self, argv, log_name):
        """Starts a program of the test on this desktop; its output goes to a
        log file in the test's folder."""
        log = open(os.path.join(self.root, log_name), "w")
        return self._spawn(argv, stdout=log, stderr=subprocess.STDOUT, cwd=self.home)

    def screenshot(self, what):
        self.shots += 1
        path = os.path.join(self.root, f"screen-{self.shots:02d}-{what}.png")
        subprocess.run(["import", "-window", "root", path], capture_output=True)
        return path

    def close(self):
        for process in reversed(self._processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self._processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
