"""The services one scenario runs on, all its own: an X server, the accessibility bus, an unlocked
keyring, a sound server with a sine microphone and a tone playing into its null sink, a temporary XDG
tree, the service's stand-in on a free port and a tray host (the StatusNotifierWatcher).

The scenario's session bus is the one dbus-run-session gave the driver. Everything started here is
stopped, by its process id, when the session closes.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


class ServiceError(Exception):
    pass


def wait_until(condition, deadline_s, what, pause_s=0.1):
    """Polls condition until it answers something true or the deadline passes."""
    end = time.monotonic() + deadline_s
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except Exception as error:  # the condition's objects may come and go while waiting
            last_error = error
        if time.monotonic() > end:
            detail = " (last error: %s)" % last_error if last_error else ""
            raise AssertionError("timed out after %.0f s waiting for %s%s" % (deadline_s, what, detail))
        time.sleep(pause_s)


class Session:
    def __init__(self, tools, keep=False):
        self.tools = tools
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix="corvel-uiroad-")
        self.processes = []  # (name, Popen), stopped in reverse order
        self.env = dict(os.environ)
        self.display = None
        self.pulse_address = None
        self.standin = None
        self.standin_url = None
        self.standin_port = None
        self.standin_log = os.path.join(self.root, "standin.log")
        self.port_changes = {}

    # --- lifecycle -------------------------------------------------------------------------------

    def start(self):
        self._xdg()
        self._xserver()
        self._accessibility_bus()
        self._keyring()
        self._pulse()
        self._tray_host()
        self.start_standin()
        return self

    def close(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=20)
        self.processes.clear()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def _spawn(self, name, arguments, **options):
        log = open(self.path(name + ".log"), "ab")
        options.setdefault("stdout", log)
        options.setdefault("stderr", log)
        options.setdefault("env", self.env)
        process = subprocess.Popen(arguments, start_new_session=False, **options)
        self.processes.append((name, process))
        return process

    def log(self, name):
        try:
            with open(self.path(name + ".log"), "rb") as handle:
                return handle.read().decode("utf-8", "replace")
        except OSError:
            return ""

    # --- the pieces ------------------------------------------------------------------------------

    def _xdg(self):
        folders = {"HOME": "home", "XDG_RUNTIME_DIR": "run", "XDG_DATA_HOME": "data",
                   "XDG_CONFIG_HOME": "config", "XDG_CACHE_HOME": "cache", "XDG_STATE_HOME": "state"}
        for variable, folder in folders.items():
            path = self.path(folder)
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[variable] = path
        for variable in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "XAUTHORITY", "SESSION_MANAGER",
                         "CORVEL_API_BASE_URL", "CORVEL_WEB_BASE_URL", "CORVEL_TEST_DISPLAY"):
            self.env.pop(variable, None)
        self.env["GSETTINGS_BACKEND"] = "memory"
        self.env["LC_ALL"] = "C.UTF-8"
        self.env["LANG"] = "C.UTF-8"
        self.env["NO_AT_BRIDGE"] = "0"

    def _xserver(self):
        read_end, write_end = os.pipe()
        self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        end = time.monotonic() + 60
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
            if time.monotonic() > end:
                break
        os.close(read_end)
        if not number.strip().isdigit():
            raise ServiceError("Xvfb did not report its display: %s" % self.log("xvfb"))
        self.display = ":" + number.strip().decode()
        self.env["DISPLAY"] = self.display

    def _accessibility_bus(self):
        self._spawn("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])

        def answers():
            reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env,
                                   capture_output=True, timeout=20)
            return reply.returncode == 0
        wait_until(answers, 30, "the accessibility bus")

    def _keyring(self):
        # The daemon forks and ends with the session bus; its secrets live in the XDG data folder.
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                       input=b"uiroad-keyring-password", env=self.env, capture_output=True, timeout=60,
                       check=True)

    def _pulse(self):
        socket_path = self.path("pulse-native")
        self.pulse_address = "unix:" + socket_path
        pulse_env = dict(self.env)
        pulse_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        pulse_env.pop("DISPLAY", None)
        pulse_env["ASAN_OPTIONS"] = ""
        pulse_env["PULSE_STATE_PATH"] = self.path("pulse-state")
        self._spawn("pulse", [
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n",
            "--disallow-exit", "--use-pid-file=no",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_path,
            "--load=module-null-sink sink_name=uiroad_sink rate=48000 channels=2",
            "--load=module-sine-source source_name=uiroad_microphone rate=48000 frequency=440",
            "--load=module-sine sink=uiroad_sink frequency=660",
        ], env=pulse_env)

        def ready():
            for command in (["set-default-source", "uiroad_microphone"],
                            ["set-default-sink", "uiroad_sink"]):
                if subprocess.run(["pactl", "-s", self.pulse_address] + command, env=self.env,
                                  capture_output=True, timeout=20).returncode != 0:
                    return False
            return True
        wait_until(ready, 30, "the sound server")
        self.env["PULSE_SERVER"] = self.pulse_address

    def _tray_host(self):
        process = self._spawn("tray", [self.tools["tray"]], stdout=subprocess.PIPE)
        line = process.stdout.readline().decode()
        if "ready" not in line:
            raise ServiceError("the tray host did not start: %s" % self.log("tray"))

    def start_standin(self):
        arguments = [self.tools["standin"], "--road", "--port", str(self.standin_port or 0)]
        self.standin = self._spawn("standin", arguments)

        def serving():
            match = re.search(r"corvel-standin: serving (\S+)", self.log("standin"))
            return match.group(1) if match else None
        self.standin_url = wait_until(serving, 30, "the stand-in")
        self.standin_port = int(re.search(r":(\d+)/", self.standin_url).group(1))
        self.env["CORVEL_API_BASE_URL"] = self.standin_url
        self.env["CORVEL_WEB_BASE_URL"] = self.standin_url.rsplit("/v1", 1)[0]

    def standin_port_closed(self, closed):
        """Closes (or reopens) the stand-in's port; its data stays."""
        self.standin.send_signal(signal.SIGUSR1 if closed else signal.SIGUSR2)
        word = "closed" if closed else "reopened"
        wait_until(lambda: self.log("standin").count("corvel-standin: port " + word) >
                   self.port_changes.get(word, 0), 20, "the stand-in's port " + word)
        self.port_changes[word] = self.port_changes.get(word, 0) + 1
