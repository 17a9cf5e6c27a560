"""Asks the window manager for what a user does with a window's frame:
maximize, full screen, minimize and close, through the EWMH client messages
that pagers and task bars send (Xlib through ctypes: standard library only)."""

import ctypes
import ctypes.util
import re

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
_xlib.XIconifyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

_SUBSTRUCTURE_NOTIFY = 1 << 19
_SUBSTRUCTURE_REDIRECT = 1 << 20
_CLIENT_MESSAGE = 33
_SOURCE_PAGER = 2


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("message", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _Connection:
    def __init__(self, display):
        self.handle = _xlib.XOpenDisplay(display.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {display}")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        _xlib.XCloseDisplay(self.handle)

    def atom(self, name):
        return _xlib.XInternAtom(self.handle, name.encode(), 0)

    def send_to_root(self, window_id, message_type, *data):
        event = _Event()
        event.message.type = _CLIENT_MESSAGE
        event.message.send_event = 1
        event.message.window = window_id
        event.message.message_type = self.atom(message_type)
        event.message.format = 32
        for index, value in enumerate(data):
            event.message.data[index] = value
        root = _xlib.XDefaultRootWindow(self.handle)
        _xlib.XSendEvent(self.handle, root, 0, _SUBSTRUCTURE_NOTIFY | _SUBSTRUCTURE_REDIRECT,
                         ctypes.byref(event))
        _xlib.XSync(self.handle, 0)


def _set_states(window, add, *states):
    with _Connection(window.screen.display) as x:
        atoms = [x.atom(f"_NET_WM_STATE_{s.upper()}") for s in states] + [0]
        x.send_to_root(window.id, "_NET_WM_STATE", 1 if add else 0, atoms[0], atoms[1],
                       _SOURCE_PAGER)


def maximize(window, on=True):
    _set_states(window, on, "maximized_vert", "maximized_horz")


def fullscreen(window, on=True):
    _set_states(window, on, "fullscreen")


def minimize(window):
    with _Connection(window.screen.display) as x:
        _xlib.XIconifyWindow(x.handle, window.id, _xlib.XDefaultScreen(x.handle))
        _xlib.XSync(x.handle, 0)


def close(window):
    """The window manager's close (it sends WM_DELETE_WINDOW), which works on
    a minimized window too, unlike a key press that needs the focus."""
    with _Connection(window.screen.display) as x:
        x.send_to_root(window.id, "_NET_CLOSE_WINDOW", 0, _SOURCE_PAGER)


def move_and_resize(window, x, y, width, height):
    window.screen.run(["xdotool", "windowsize", window.id, width, height])
    window.screen.run(["xdotool", "windowmove", window.id, x, y])


def frame_extents(window):
    """(left, right, top, bottom) of the frame the window manager drew."""
    out = window.screen.run(["xprop", "-id", window.id, "_NET_FRAME_EXTENTS"]).stdout
    numbers = re.findall(r"\d+", out.split("=", 1)[-1]) if "=" in out else []
    return tuple(int(n) for n in numbers) if len(numbers) == 4 else None


def same_place_give_or_take_border(geometry, expected, border):
    """True when `geometry` has the expected size and lies within the frame's
    border width of the expected place: openbox draws a maximized or full
    screen window without that border, and on leaving that state may keep
    the client where the borderless frame put it."""
    return (geometry.width, geometry.height) == (expected.width, expected.height) and \
        abs(geometry.x - expected.x) <= border and abs(geometry.y - expected.y) <= border
