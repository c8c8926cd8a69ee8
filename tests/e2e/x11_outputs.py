"""The X server's RandR outputs as a driver would set them up: their names, and the EDID and CONNECTOR_ID
properties a client may set on each (libX11 and libXrandr over ctypes)."""

import contextlib
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xrandr = ctypes.CDLL(ctypes.util.find_library("Xrandr") or "libXrandr.so.2")

_XA_INTEGER = 19
_PROP_MODE_REPLACE = 0


class _ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("config_timestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int),
                ("crtcs", ctypes.POINTER(ctypes.c_ulong)), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong)), ("nmode", ctypes.c_int), ("modes", ctypes.c_void_p)]


class _OutputInfo(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("crtc", ctypes.c_ulong), ("name", ctypes.c_char_p),
                ("name_length", ctypes.c_int)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xrandr.XRRGetScreenResourcesCurrent.restype = ctypes.POINTER(_ScreenResources)
_xrandr.XRRGetScreenResourcesCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(_ScreenResources)]
_xrandr.XRRGetOutputInfo.restype = ctypes.POINTER(_OutputInfo)
_xrandr.XRRGetOutputInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ScreenResources), ctypes.c_ulong]
_xrandr.XRRFreeOutputInfo.argtypes = [ctypes.POINTER(_OutputInfo)]
_xrandr.XRRChangeOutputProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                            ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
_xrandr.XRRDeleteOutputProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
_xrandr.XRRListOutputProperties.restype = ctypes.POINTER(ctypes.c_ulong)
_xrandr.XRRListOutputProperties.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_int)]
_x11.XFree.argtypes = [ctypes.c_void_p]


class _Connection:
    def __init__(self, display):
        self.display = _x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open X display {display}")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        _x11.XSync(self.display, 0)
        _x11.XCloseDisplay(self.display)

    def outputs(self):
        """Output names to their ids, in the server's order."""
        resources = _xrandr.XRRGetScreenResourcesCurrent(self.display, _x11.XDefaultRootWindow(self.display))
        found = {}
        try:
            for i in range(resources.contents.noutput):
                output = resources.contents.outputs[i]
                info = _xrandr.XRRGetOutputInfo(self.display, resources, output)
                found[info.contents.name[:info.contents.name_length].decode()] = output
                _xrandr.XRRFreeOutputInfo(info)
        finally:
            _xrandr.XRRFreeScreenResources(resources)
        return found

    def atom(self, name):
        return _x11.XInternAtom(self.display, name, 0)

    def property_atoms(self, output_id):
        count = ctypes.c_int()
        atoms = _xrandr.XRRListOutputProperties(self.display, output_id, ctypes.byref(count))
        try:
            return {atoms[i] for i in range(count.value)}
        finally:
            if atoms:
                _x11.XFree(atoms)

    def set_property(self, output, name, value_format, values):
        """Replaces the output's INTEGER property `name` by `values` (bytes for format 8, C longs for 32, as Xlib
        takes them); None removes it."""
        output_id = self.outputs()[output]
        if values is None:
            # The server answers the removal of a property the output lacks with an error, which ends the client.
            if self.atom(name) in self.property_atoms(output_id):
                _xrandr.XRRDeleteOutputProperty(self.display, output_id, self.atom(name))
            return
        data = bytes(values) if value_format == 8 else (ctypes.c_long * len(values))(*values)
        _xrandr.XRRChangeOutputProperty(self.display, output_id, self.atom(name), _XA_INTEGER, value_format,
                                        _PROP_MODE_REPLACE, data, len(values))


def output_names(display):
    with _Connection(display) as connection:
        return list(connection.outputs())


def set_edid(display, output, edid):
    """Sets the output's EDID property, as a driver does when a monitor is plugged in; None removes it."""
    with _Connection(display) as connection:
        connection.set_property(output, b"EDID", 8, edid)


def set_connector_id(display, output, connector_id):
    """Sets the output's CONNECTOR_ID property, the DRM connector's object id as one 32-bit INTEGER, as the X
    server's modesetting driver does for each output (drmmode_display.c, drmmode_output_create_resources); None
    removes it. Neither Xvfb nor the dummy driver has it otherwise."""
    if connector_id is not None and not 0 <= connector_id < 2 ** 32:
        raise ValueError(f"connector id {connector_id}: a DRM object id is a 32-bit number")
    with _Connection(display) as connection:
        connection.set_property(output, b"CONNECTOR_ID", 32, None if connector_id is None else [connector_id])


def add_output(display, output, width, height, right_of=None, below=None):
    """Lights a further output of a server whose driver has spare ones (the dummy driver's DUMMY1 ... DUMMY15)
    with a mode of its own, to the right of another or below it."""
    if (right_of is None) == (below is None):
        raise ValueError("add_output: give right_of or below")
    place = ["--right-of", right_of] if right_of else ["--below", below]
    mode = f"{width}x{height}_{output}"
    env = {"DISPLAY": display}
    # A 60 Hz mode: the pixel clock in MHz, then the horizontal and vertical timings.
    htotal, vtotal = width + 160, height + 30
    timings = [f"{htotal * vtotal * 60 / 1e6:.3f}", str(width), str(width + 48), str(width + 80), str(htotal),
               str(height), str(height + 3), str(height + 8), str(vtotal)]
    for command in (["xrandr", "--newmode", mode, *timings, "+hsync", "+vsync"],
                    ["xrandr", "--addmode", output, mode],
                    ["xrandr", "--output", output, "--mode", mode, *place]):
        subprocess.run(command, env=env, check=True, capture_output=True)


_DUMMY_CONFIG = """
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
    Virtual 4096 2160
  EndSubSection
EndSection
"""


class DummyXServer:
    """Xorg with the dummy video driver, whose sixteen outputs DUMMY0 ... DUMMY15 can show several monitors at
    once (Xvfb has one output). Needs root. It does not reset when its last client leaves."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="sorivane-e2e-xorg-")
        config = os.path.join(self.folder, "xorg.conf")
        with open(config, "w", encoding="ascii") as file:
            file.write(_DUMMY_CONFIG)
        os.mkdir(os.path.join(self.folder, "conf.d"))
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xorg", "-displayfd", str(write_end), "-config", config, "-configdir", os.path.join(self.folder, "conf.d"),
             "-logfile", os.path.join(self.folder, "xorg.log"), "-noreset", "-nolisten", "tcp", "-quiet"],
            pass_fds=(write_end,), start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xorg with the dummy driver did not start")
        self.display = ":" + number

    def stop(self):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=10)
        shutil.rmtree(self.folder, ignore_errors=True)
