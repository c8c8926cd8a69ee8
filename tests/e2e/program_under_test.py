"""The Linux program started through WebKitWebDriver under a private X server, with its own settings folder
and simulated monitors. Every wait is bounded, and everything started is killed at the end."""

import contextlib
import dataclasses
import fcntl
import hashlib
import http.client
import json
import os
import random
import signal
import socket
import subprocess
import tempfile
import time

REQUEST_SECONDS = 30
WAIT_SECONDS = 20
# A start of the program on a busy two-core machine, with other starts beside it, can take longer.
START_SECONDS = 60
# The lines of a program's output that a failure shows.
REPORT_LINES = 40
PORT_LOCKS = os.path.join(tempfile.gettempdir(), "sorivane-e2e-ports")
LOWEST_PORT = 10000
# Long enough for a page process on a loaded machine to have sent its pid, first thing after it started.
PID_SENT_SECONDS = 5
# The program's page; its other windows add a query to it (?quick=1, ?osd=1, ?identify=N).
PAGE_ADDRESS = "sorivane://localhost/index.html"
# A window shows the program's page once it is at that address and the page's module has mounted its content
# into <main id="app">. Not any document will do: a view whose page process ended holds an empty one
# (about:blank, complete at once) until the program loads the page again, and that load cuts off a script
# started in it.
PAGE_SHOWN = """
return location.href.split(/[?#]/)[0] === arguments[0] && document.getElementById('app')?.childElementCount > 0;
"""


class E2EFailure(AssertionError):
    pass


def _kill_group(process):
    """SIGKILL to a process started in a session of its own and to everything it started there, also when it
    has ended before them."""
    if process is None:
        return
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(timeout=10)


def proc_bytes(path):
    """The bytes of /proc/<path>, or None when the process it is about is gone."""
    try:
        with open(f"/proc/{path}", "rb") as facts:
            return facts.read()
    except (FileNotFoundError, ProcessLookupError):
        # Reaped before or while the file was read.
        return None


def stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name (the state first, then the parent, ...), or None
    when the process is gone."""
    text = proc_bytes(f"{pid}/stat")
    if not text or b")" not in text:
        return None
    return text.decode("ascii", errors="replace").rsplit(")", 1)[1].split()


def process_state(pid):
    """The state letter of the process (R, S, T for stopped, Z for a zombie that has let go of its files and
    locks, ...), or None when it is gone."""
    fields = stat_fields(pid)
    return fields[0] if fields else None


def _children_of(pid):
    """The pids of the process's children; none when it is gone."""
    text = proc_bytes(f"{pid}/task/{pid}/children")
    return [int(child) for child in text.split()] if text else []


# The kernel's mark on a process that has begun to exit, from its first step out until it is reaped.
EXITING_FLAG = 0x4


@dataclasses.dataclass(frozen=True)
class ProcessLook:
    """One look at a live process: each fact read once, so that a process that ends meanwhile cannot give two
    answers."""

    pid: int
    # Clock ticks from boot to its start: with the pid, which process this is, as pids are used again.
    started: int
    arguments: tuple
    # What it holds where its command line's last number points (see Program.kill_page_processes).
    pid_socket: str | None
    seconds_run: float

    @property
    def identity(self):
        return self.pid, self.started


def _look_at(pid):
    """One look at the process, or None when it is gone or exiting. Its stat is read last: a process that had
    not begun to exit then had not at the earlier reads either (an exiting one lets go of its memory, which
    empties its command line, and then of its files)."""
    line = proc_bytes(f"{pid}/cmdline")
    arguments = tuple(line.rstrip(b"\0").decode(errors="replace").split("\0")) if line else ()
    pid_socket = None
    if arguments and arguments[-1].isdigit():
        with contextlib.suppress(OSError):
            pid_socket = os.readlink(f"/proc/{pid}/fd/{arguments[-1]}")
    fields = stat_fields(pid)
    # The flags are the 9th field of the whole line and the start time the 22nd: the 7th and 20th after the
    # command name.
    if not arguments or not fields or int(fields[6]) & EXITING_FLAG:
        return None
    started = int(fields[19])
    with open("/proc/uptime", encoding="ascii") as uptime:
        now = float(uptime.read().split()[0])
    return ProcessLook(pid, started, arguments, pid_socket, now - started / os.sysconf("SC_CLK_TCK"))


def slow_copy_of(rig, test, write_ms):
    """A copy of the rig whose DDC/CI writes take that long, removed when the test ends."""
    with open(rig, encoding="utf-8") as source:
        content = json.load(source)
    content["latency_ms"] = {"write": write_ms}
    handle, path = tempfile.mkstemp(prefix="sorivane-e2e-slow-rig-", suffix=".json")
    with os.fdopen(handle, "w", encoding="utf-8") as copy:
        json.dump(content, copy)
    test.addCleanup(os.remove, path)
    return path


class XServer:
    """Xvfb on a display number it picks itself, with one screen of the given size and any further options. It
    does not reset when its last client leaves, as it would between two starts of a drill, refusing the next
    start's connection."""

    def __init__(self, screen="1280x900x24", options=()):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-noreset", *options],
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
    raise E2EFailure(f"timed out waiting for {what}{Program.reports()}")


def _lowest_ephemeral_port():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="ascii") as ports:
            return int(ports.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _can_listen(port):
    with socket.socket() as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


class ReservedPort:
    """A loopback port for a server of one start, held by a lock file until released, so that no other start of
    any test process takes it before its server listens. It lies below the kernel's range for outgoing
    connections, which could otherwise take it as their own end in that moment."""

    def __init__(self):
        os.makedirs(PORT_LOCKS, exist_ok=True)
        choose = random.SystemRandom()
        for _ in range(100):
            port = choose.randrange(LOWEST_PORT, _lowest_ephemeral_port())
            lock = open(os.path.join(PORT_LOCKS, str(port)), "w", encoding="ascii")
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                lock.close()
                continue
            if _can_listen(port):
                self.number = port
                self._lock = lock
                return
            lock.close()
        raise E2EFailure("no loopback port to reserve for a start")

    def release(self):
        self._lock.close()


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
    the X client that tells when each is there. Without `tray` the host comes only with start_tray()."""

    def __init__(self, display, desktop, tray=True):
        self.display, self.desktop = display, desktop
        self.helpers = [_start_helper(["openbox", "--sm-disable"], display)]
        wait_until(desktop.work_area, "the window manager")
        if tray:
            self.start_tray()

    def start_tray(self):
        display, desktop = self.display, self.desktop
        self.helpers.append(_start_helper(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
             "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false"], display))
        wait_until(lambda: desktop.find("panel"), "the tray host")

    def stop(self):
        for helper in self.helpers:
            _kill_group(helper)


class Program:
    """One run of the program, driven over the WebDriver protocol. The program is started here, with its
    inspector server on a reserved port, and WebKitWebDriver connects to it, so a start's output (the program's
    and the driver's) and the program's exit status are at hand when something fails."""

    _live = []

    @classmethod
    def reports(cls):
        """What every program that is still under test has written, for a failure's message."""
        return "".join(program.report() for program in cls._live)

    def __init__(self, binary, display, config_home, rig_file, environment=None, machine=None):
        """`rig_file`: the simulated monitors, or None for the real monitor layer. `environment`: variables added
        to the program's environment (a time zone, say). `machine`: an emulated machine to run the program in."""
        self._ports = []
        # Page processes by identity: the pid socket each held when first seen, and those killed.
        self._pid_sockets = {}
        self._killed = set()
        self._output = tempfile.TemporaryFile()
        self.process = self.driver = self._connection = self.session = None
        Program._live.append(self)
        try:
            inspector = self._reserve_port()
            env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config_home, GDK_BACKEND="x11",
                       NO_AT_BRIDGE="1", GTK_OVERLAY_SCROLLING="1", WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector}")
            env.pop("SORIVANE_SIMULATED_MONITORS", None)
            if rig_file is not None:
                env["SORIVANE_SIMULATED_MONITORS"] = rig_file
            env.update(environment or {})
            self._start_program(machine.command([binary]) if machine else [binary], env)
            self.port = self._reserve_port()
            self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                           start_new_session=True, stdout=self._output, stderr=subprocess.STDOUT)
            self._wait_for_driver()
            self._target = f"127.0.0.1:{inspector}"
            self.new_session()
        except BaseException as error:
            # A start that fails says what the program wrote, and leaves nothing running behind it.
            report = self.report()
            self.stop()
            if isinstance(error, E2EFailure) and report not in str(error):
                raise E2EFailure(f"{error}{report}") from None
            raise

    def _reserve_port(self):
        port = ReservedPort()
        self._ports.append(port)
        return port.number

    def _start_program(self, command, env):
        self.process = subprocess.Popen(command, env=env, start_new_session=True, stdout=self._output,
                                        stderr=subprocess.STDOUT)

    def new_session(self, seconds=START_SECONDS):
        """A WebDriver session on the running program (again, after a page crash ended the last one), in the
        first window once it shows the program's page, which may take `seconds`."""
        if self.session is not None:
            # The driver holds one session at a time and still counts the ended one.
            try:
                self._request("DELETE", f"/session/{self.session}")
            except E2EFailure:
                pass
        capabilities = {"alwaysMatch": {"webkitgtk:browserOptions": {"targetAddress": self._target}}}
        deadline = time.monotonic() + seconds
        while True:
            try:
                answer = self._request("POST", "/session", {"capabilities": capabilities})
                self.session = answer["sessionId"]
                self.main_handle = self.request("GET", "/window")
                # The session may answer while the page is still being parsed, or before it is loaded again.
                self.wait_for(PAGE_SHOWN, PAGE_ADDRESS, what="the program's page", loading=True,
                              seconds=max(1, deadline - time.monotonic()))
                return
            except E2EFailure:
                # A page that waits to be loaded again ends the session it is asked for.
                if time.monotonic() >= deadline:
                    raise

    def report(self):
        """The exit status and the last lines of output of this start, as a failure shows them."""
        if self.process is None:
            status = "not started"
        elif self.process.poll() is None:
            status = "running"
        elif self.process.returncode < 0:
            status = f"killed by {signal.Signals(-self.process.returncode).name}"
        else:
            status = f"exited with status {self.process.returncode}"
        lines = self.output().splitlines()[-REPORT_LINES:]
        shown = "".join(f"\n    {line}" for line in lines) or "\n    (nothing)"
        return f"\n--- the program ({status}) and WebKitWebDriver wrote:{shown}"

    def output(self):
        """Everything the program and the driver have written so far."""
        if self._output.closed:
            return ""
        self._output.seek(0)
        return self._output.read().decode(errors="replace")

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
        # One kept-alive connection: a new one per poll would churn through the loopback ports.
        if self._connection is None:
            self._connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_SECONDS)
        data = json.dumps(body).encode() if body is not None else None
        try:
            self._connection.request(method, path, body=data, headers={"Content-Type": "application/json"})
            response = self._connection.getresponse()
            text = response.read()
        except (OSError, http.client.HTTPException) as error:
            self._connection.close()
            self._connection = None
            raise E2EFailure(f"{method} {path}: {error!r}{self.report()}") from None
        if response.status != 200:
            raise E2EFailure(f"{method} {path}: {text.decode(errors='replace')}{self.report()}")
        return json.loads(text)["value"]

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

    def wait_for(self, script, *args, what="the page", loading=False, seconds=WAIT_SECONDS):
        """Polls a function body until it returns something truthy, and gives that. While a page is still
        loading, a script can fail as its document is replaced; `loading` counts that as not yet."""
        deadline = time.monotonic() + seconds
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
        raise E2EFailure(f"timed out waiting for {what} (last seen: {last!r}){self.report()}")

    def open_second_window(self):
        handle = self.request("POST", "/window/new", {"type": "window"})["handle"]
        self.request("POST", "/window", {"handle": handle})
        self.wait_for("return window.__appShell !== undefined && document.readyState === 'complete';",
                      what="the second window's page", loading=True)
        return handle

    def switch_to(self, handle):
        self.request("POST", "/window", {"handle": handle})

    def program_pid(self):
        return self.process.pid

    def page_processes(self):
        """A look at each WebKit process that shows the program's pages."""
        looks = (_look_at(child) for child in _children_of(self.process.pid))
        return [look for look in looks if look and os.path.basename(look.arguments[0]) == "WebKitWebProcess"]

    def kill_page_processes(self):
        """SIGKILL, as a crash would end them, to the page processes that have told the program their pid; how
        many. A page process sends it first thing, on a socket it was started with, and closes that socket then;
        WebKit ends the whole program when a page process dies before it has sent it, as no real one does. A
        process first seen after the socket's place was taken by another one counts as done once it has run
        a while. A process killed before and still on its way out is not killed again."""
        killed = 0
        for page in self.page_processes():
            if page.identity in self._killed:
                continue
            held = page.pid_socket
            first_seen = self._pid_sockets.setdefault(page.identity, held)
            sent = held is None or not held.startswith("socket:") or held != first_seen
            if sent or page.seconds_run >= PID_SENT_SECONDS:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(page.pid, signal.SIGKILL)
                    self._killed.add(page.identity)
                    killed += 1
        return killed

    def kill_program(self):
        """SIGKILL to the program alone, as a crash would end it, and back once it has died."""
        self.process.kill()
        self.process.wait(timeout=WAIT_SECONDS)

    def stop(self):
        if self._connection is not None:
            self._connection.close()
        _kill_group(self.driver)
        _kill_group(self.process)
        for port in self._ports:
            port.release()
        self._ports = []
        if self in Program._live:
            Program._live.remove(self)
        self._output.close()
