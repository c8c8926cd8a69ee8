"""The Linux program started through WebKitWebDriver under a private X server, with its own settings folder
and simulated monitors. Every wait is bounded, and everything started is killed at the end."""

import hashlib
import json
import os
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request

REQUEST_SECONDS = 30
WAIT_SECONDS = 20


class E2EFailure(AssertionError):
    pass


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _kill_group(process):
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(timeout=10)


def stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name (the state first, then the parent, ...), or None
    when the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        # Reaped before or while the file was read.
        return None


def process_state(pid):
    """The state letter of the process (R, S, T for stopped, Z for a zombie that has let go of its files and
    locks, ...), or None when it is gone."""
    fields = stat_fields(pid)
    return fields[0] if fields else None


class XServer:
    """Xvfb on a display number it picks itself, with one screen of the given size."""

    def __init__(self, screen="1280x900x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=(write_end,), start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            _kill_group(self.process)
            raise E2EFailure("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        _kill_group(self.process)


class ModuleXServer:
    """One X server for a whole test module: `setUpModule = x_server.start`, `tearDownModule = x_server.stop`."""

    def __init__(self, screen="1280x900x24"):
        self.screen = screen
        self.server = None

    def start(self):
        self.server = XServer(self.screen)

    def stop(self):
        if self.server:
            self.server.stop()

    @property
    def display(self):
        return self.server.display


def wait_until(probe, what, seconds=WAIT_SECONDS):
    """Polls the probe until it gives something truthy, and gives that."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    raise E2EFailure(f"timed out waiting for {what}")


def folder_state(folder):
    """Every file below the folder with its size, modification time and content hash: equal states mean no
    file was written."""
    state = {}
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            with open(path, "rb") as content:
                digest = hashlib.sha256(content.read()).hexdigest()
            status = os.stat(path)
            state[os.path.relpath(path, folder)] = (status.st_size, status.st_mtime_ns, digest)
    return state


def _start_helper(command, display):
    return subprocess.Popen(command, env=dict(os.environ, DISPLAY=display), start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class TrayDesktop:
    """A window manager (openbox) and a tray host (trayer) at the bottom edge of an X server; the desktop is
    the X client that tells when each is there."""

    def __init__(self, display, desktop):
        self.helpers = [_start_helper(["openbox", "--sm-disable"], display)]
        wait_until(desktop.work_area, "the window manager")
        self.helpers.append(_start_helper(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
             "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"], display))
        wait_until(lambda: desktop.find("panel"), "the tray host")

    def stop(self):
        for helper in self.helpers:
            _kill_group(helper)


class Program:
    """One run of the program, driven over the WebDriver protocol."""

    def __init__(self, binary, display, config_home, rig_file):
        self.port = _free_port()
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config_home, SORIVANE_SIMULATED_MONITORS=rig_file,
                   GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env, start_new_session=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self._wait_for_driver()
            capabilities = {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": []}}}
            answer = self._request("POST", "/session", {"capabilities": capabilities})
            self.session = answer["sessionId"]
            self.main_handle = self.request("GET", "/window")
            # The session may answer while the page is still being parsed, before its modules have run.
            self.wait_for("return document.readyState === 'complete';", what="the first page", loading=True)
        except BaseException:
            # A start that fails leaves nothing running behind it.
            self.stop()
            raise

    def _wait_for_driver(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.05)
        raise E2EFailure("WebKitWebDriver did not start")

    def _request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=REQUEST_SECONDS) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise E2EFailure(f"{method} {path}: {error.read().decode(errors='replace')}") from None

    def request(self, method, path, body=None):
        return self._request(method, f"/session/{self.session}{path}", body)

    def run(self, script, *args):
        """Runs a function body in the current window's page and gives its return value."""
        return self.request("POST", "/execute/sync", {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """A command called from the current page: ("ok", value) or ("error", text)."""
        script = ("const [command, args, done] = arguments;"
                  "window.__appShell.invoke(command, args).then("
                  "  (value) => done(['ok', value]), (error) => done(['error', String(error)]));")
        return tuple(self.request("POST", "/execute/async", {"script": script, "args": [command, args or {}]}))

    def wait_for(self, script, *args, what="the page", loading=False):
        """Polls a function body until it returns something truthy, and gives that. While a page is still
        loading, a script can fail as its document is replaced; `loading` counts that as not yet."""
        deadline = time.monotonic() + WAIT_SECONDS
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.run(script, *args)
            except E2EFailure as error:
                if not loading:
                    raise
                last = error
            if last and not isinstance(last, E2EFailure):
                return last
            time.sleep(0.1)
        raise E2EFailure(f"timed out waiting for {what} (last seen: {last!r})")

    def open_second_window(self):
        handle = self.request("POST", "/window/new", {"type": "window"})["handle"]
        self.request("POST", "/window", {"handle": handle})
        self.wait_for("return window.__appShell !== undefined && document.readyState === 'complete';",
                      what="the second window's page", loading=True)
        return handle

    def switch_to(self, handle):
        self.request("POST", "/window", {"handle": handle})

    def program_pid(self):
        """The program itself: the one process WebKitWebDriver started."""
        with open(f"/proc/{self.driver.pid}/task/{self.driver.pid}/children", encoding="ascii") as children:
            pids = [int(pid) for pid in children.read().split()]
        if len(pids) != 1:
            raise E2EFailure(f"expected the program as WebKitWebDriver's only process, found {pids}")
        return pids[0]

    def kill_program(self):
        """SIGKILL to the program alone, as a crash would end it, and back once it has died."""
        pid = self.program_pid()
        os.kill(pid, signal.SIGKILL)
        wait_until(lambda: process_state(pid) in (None, "Z", "X"), f"the end of the killed program {pid}")

    def stop(self):
        _kill_group(self.driver)
