"""The X server as a user meets it: top-level windows and their places, the window manager's work area and
active window, and real pointer and key input through XTest (libX11 and libXtst over ctypes)."""

import collections
import contextlib
import ctypes
import ctypes.util
import struct
import time
import zlib

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]


class XImageStart(ctypes.Structure):
    """The leading fields of an XImage, as far as the pixels need."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11.XGetImage.restype = ctypes.POINTER(XImageStart)
_x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XInternAtom.restype = Atom
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                    Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_void_p)]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# Windows vanish between two requests; such errors are expected here and must not end the test process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
_x11.XSetErrorHandler(_ERROR_HANDLER)

IS_VIEWABLE = 2
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2
CLIENT_MESSAGE = 33
SUBSTRUCTURE_MASKS = (1 << 19) | (1 << 20)
XA_CARDINAL = 6
XA_WINDOW = 33
ANY_PROPERTY_TYPE = 0
ICONIC_STATE = 3
LEFT, MIDDLE, RIGHT, WHEEL_UP, WHEEL_DOWN = 1, 2, 3, 4, 5
INPUT_GAP_SECONDS = 0.05


class Desktop:
    def __init__(self, display):
        self.display = _x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open X display {display}")
        self.root = _x11.XDefaultRootWindow(self.display)

    def _children(self, window):
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not _x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return found

    def _name(self, window):
        """The title as UTF-8 (_NET_WM_NAME), which the plain name cannot carry for Chinese texts."""
        utf8 = _x11.XInternAtom(self.display, b"UTF8_STRING", 0)
        data = self._property(window, "_NET_WM_NAME", 256, utf8, ctypes.c_ubyte)
        if data:
            return bytes(data).decode("utf-8", errors="replace")
        name = ctypes.c_char_p()
        if not _x11.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return None
        text = name.value.decode("latin-1")
        _x11.XFree(name)
        return text

    def _attributes(self, window):
        attributes = XWindowAttributes()
        if not _x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def geometry(self, window):
        """(left, top, width, height) on the screen, and whether it is shown."""
        attributes = self._attributes(window)
        if attributes is None:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        _x11.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(child))
        return (x.value, y.value, attributes.width, attributes.height), attributes.map_state == IS_VIEWABLE

    def find(self, name, largest=True):
        """The largest (or smallest) client window with the title, searched through the window manager's
        frames; or None. The tray icon carries the program's name too."""
        found, pending = [], [self.root]
        while pending:
            window = pending.pop()
            if self._name(window) == name:
                attributes = self._attributes(window)
                found.append((attributes.width * attributes.height if attributes else 0, window))
            pending.extend(self._children(window))
        if not found:
            return None
        return (max(found) if largest else min(found))[1]

    def shown(self, name):
        """Where the window with the title is, while it is shown; else None."""
        window = self.find(name)
        geometry = self.geometry(window) if window is not None else None
        return geometry[0] if geometry and geometry[1] else None

    def icon_centre(self, name):
        """The middle of the tray icon with the name (the smallest such window, at most 64 wide), while it is
        shown; else None."""
        icon = self.find(name, largest=False)
        geometry = self.geometry(icon) if icon is not None else None
        if not geometry or not geometry[1] or geometry[0][2] > 64:
            return None
        left, top, width, height = geometry[0]
        return left + width // 2, top + height // 2

    def _screen_rows(self, left, top, width, height):
        """What the screen shows in the rectangle: a row of R, G, B bytes for each line (from the X server's
        32-bit little-endian pixels)."""
        image = _x11.XGetImage(self.display, self.root, left, top, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError("the X server gave no image")
        try:
            start = image.contents
            if start.bits_per_pixel != 32:
                raise RuntimeError(f"{start.bits_per_pixel}-bit pixels are not read here")
            pixels = ctypes.string_at(start.data, start.bytes_per_line * height)
        finally:
            _x11.XFree(image.contents.data)
            _x11.XFree(image)
        rows = []
        for y in range(height):
            row = pixels[y * start.bytes_per_line:y * start.bytes_per_line + 4 * width]
            rows.append(bytes(channel for x in range(width)
                              for channel in (row[4 * x + 2], row[4 * x + 1], row[4 * x])))
        return rows

    def screen_png(self, left, top, width, height):
        """What the screen shows in the rectangle, as a PNG."""
        rows = bytearray()
        for row in self._screen_rows(left, top, width, height):
            rows.append(0)
            rows.extend(row)

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows))) + \
            chunk(b"IEND", b"")

    def main_colour(self, left, top, width, height):
        """The colour most of the rectangle shows (a background, past its text), as R, G, B bytes."""
        counts = collections.Counter()
        for row in self._screen_rows(left, top, width, height):
            counts.update(row[x:x + 3] for x in range(0, len(row), 3))
        return counts.most_common(1)[0][0]

    def popups(self):
        """The shown override-redirect windows at the top level (menus)."""
        shown = []
        for window in self._children(self.root):
            attributes = self._attributes(window)
            if attributes and attributes.override_redirect and attributes.map_state == IS_VIEWABLE:
                shown.append(window)
        return shown

    def _property(self, window, name, count, kind, item):
        atom = _x11.XInternAtom(self.display, name.encode(), 0)
        actual, fmt = Atom(), ctypes.c_int()
        items, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if _x11.XGetWindowProperty(self.display, window, atom, 0, count, 0, kind, ctypes.byref(actual),
                                   ctypes.byref(fmt), ctypes.byref(items), ctypes.byref(remaining),
                                   ctypes.byref(data)) != 0 or not data.value:
            return []
        values = [ctypes.cast(data, ctypes.POINTER(item))[i] for i in range(items.value)]
        _x11.XFree(data)
        return values

    def _cardinals(self, window, name, count, kind=XA_CARDINAL):
        # Format-32 items arrive as longs.
        return self._property(window, name, count, kind, ctypes.c_ulong)

    def work_area(self):
        """(left, top, width, height) of the first desktop, as the window manager keeps it."""
        values = self._cardinals(self.root, "_NET_WORKAREA", 4)
        return tuple(values[:4]) if len(values) >= 4 else None

    def active_window(self):
        values = self._cardinals(self.root, "_NET_ACTIVE_WINDOW", 1, XA_WINDOW)
        return values[0] if values else 0

    def current_desktop(self):
        values = self._cardinals(self.root, "_NET_CURRENT_DESKTOP", 1)
        return values[0] if values else None

    def desktop_of(self, window):
        """The virtual desktop the window manager keeps the window on (0xFFFFFFFF: all of them), or None."""
        values = self._cardinals(window, "_NET_WM_DESKTOP", 1)
        return values[0] if values else None

    def minimized(self, window):
        """Whether the window manager keeps the window iconified (in the task bar), not withdrawn."""
        values = self._cardinals(window, "WM_STATE", 1, ANY_PROPERTY_TYPE)
        return bool(values) and values[0] == ICONIC_STATE

    def activate(self, window):
        """Asks the window manager to bring the window to the user, as a task bar's button does."""
        self._send_to_root(window, "_NET_ACTIVE_WINDOW", 2)  # 2: from a pager or a user action

    def switch_desktop(self, number):
        """Asks the window manager to show another virtual desktop, as a pager does."""
        self._send_to_root(self.root, "_NET_CURRENT_DESKTOP", number)

    def close(self, window):
        """Asks the window manager to close the window, as its close button does."""
        self._send_to_root(window, "_NET_CLOSE_WINDOW", 0, 2)  # 2: from a pager or a user action

    def _send_to_root(self, window, message, *data):
        event = XClientMessageEvent(type=CLIENT_MESSAGE, send_event=1, display=self.display, window=window,
                                    message_type=_x11.XInternAtom(self.display, message.encode(), 0), format=32)
        for index, value in enumerate(data):
            event.data[index] = value
        _x11.XSendEvent(self.display, self.root, 0, SUBSTRUCTURE_MASKS, ctypes.byref(event))
        self._flush()

    def _flush(self):
        _x11.XSync(self.display, 0)
        time.sleep(INPUT_GAP_SECONDS)

    def move_to(self, x, y):
        _xtst.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self._flush()

    def click(self, x, y, button=LEFT):
        self.move_to(x, y)
        _xtst.XTestFakeButtonEvent(self.display, button, 1, 0)
        self._flush()
        _xtst.XTestFakeButtonEvent(self.display, button, 0, 0)
        self._flush()

    def clicks(self, x, y, button, count):
        """The button clicked `count` times in a row at one place, with no gap between the clicks."""
        self.move_to(x, y)
        for _ in range(count):
            _xtst.XTestFakeButtonEvent(self.display, button, 1, 0)
            _xtst.XTestFakeButtonEvent(self.display, button, 0, 0)
        self._flush()

    def _key_event(self, name, down):
        code = _x11.XKeysymToKeycode(self.display, _x11.XStringToKeysym(name.encode()))
        _xtst.XTestFakeKeyEvent(self.display, code, int(down), 0)
        self._flush()

    def key(self, name):
        self._key_event(name, True)
        self._key_event(name, False)

    @contextlib.contextmanager
    def holding(self, name):
        """The key (a keysym name such as "Shift_L") held down while the block runs."""
        self._key_event(name, True)
        try:
            yield
        finally:
            self._key_event(name, False)
