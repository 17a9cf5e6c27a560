"""A scrolling device with smooth (fractional) wheel deltas, as a touchpad
gives: a pointer of Xorg's `inputtest` driver, fed over its socket.

XTEST can only press the wheel's buttons 4 and 5, which toolkits see as
whole notches. The inputtest pointer has real XInput2 scroll valuators, so
its events reach the program as the smooth-scroll deltas of a touchpad. The
protocol is the driver's own (xf86-input-inputtest-protocol.h, version 1.1);
the layouts below are its structs on a 64-bit machine."""

import socket
import struct

PROTOCOL_VERSION = (1, 1)
# enum xf86ITEventType / xf86ITResponseType
EVENT_CLIENT_VERSION = 0
EVENT_WAIT_FOR_SYNC = 1
EVENT_MOTION = 2
RESPONSE_SERVER_VERSION = 0
RESPONSE_SYNC_FINISHED = 1

MAX_VALUATORS = 64
# The pointer's vertical scroll valuator (axis 3), and the valuator units of
# one wheel notch (the increment the driver gives its scroll axes).
VERTICAL_SCROLL_AXIS = 3
UNITS_PER_NOTCH = 120.0

_HEADER = struct.Struct("=Ii")
_VERSION = struct.Struct("=IiHH")
# xf86ITEventMotion: header, is_absolute, padding to the doubles, then
# xf86ITValuatorData (has_unaccelerated, mask, padding, valuators,
# unaccelerated).
_MOTION = struct.Struct(f"=IiI4xI{(MAX_VALUATORS + 7) // 8}s4x{MAX_VALUATORS}d{MAX_VALUATORS}d")


class Touchpad:
    """Connects to the inputtest pointer's socket once it is needed."""

    def __init__(self, socket_path):
        self.socket_path = str(socket_path)
        self._socket = None

    def _connection(self):
        if self._socket is None:
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            connection.connect(self.socket_path)
            connection.sendall(_VERSION.pack(_VERSION.size, EVENT_CLIENT_VERSION,
                                             *PROTOCOL_VERSION))
            length, kind, major, minor = _VERSION.unpack(self._read(connection, _VERSION.size))
            if kind != RESPONSE_SERVER_VERSION or (major, minor) < PROTOCOL_VERSION:
                connection.close()
                raise RuntimeError(f"inputtest driver speaks {major}.{minor}")
            self._socket = connection
        return self._socket

    @staticmethod
    def _read(connection, size):
        data = b""
        while len(data) < size:
            chunk = connection.recv(size - len(data))
            if not chunk:
                raise RuntimeError("the inputtest driver closed its socket")
            data += chunk
        return data

    def scroll(self, notches):
        """Sends one vertical scroll event per entry of `notches` (a fraction
        of a wheel notch each; positive: towards the user, as the wheel
        turned down), then waits until the server has handled them all."""
        connection = self._connection()
        mask = bytearray((MAX_VALUATORS + 7) // 8)
        mask[VERTICAL_SCROLL_AXIS // 8] |= 1 << (VERTICAL_SCROLL_AXIS % 8)
        for notch in notches:
            valuators = [0.0] * MAX_VALUATORS
            valuators[VERTICAL_SCROLL_AXIS] = notch * UNITS_PER_NOTCH
            connection.sendall(_MOTION.pack(_MOTION.size, EVENT_MOTION, 0, 0, bytes(mask),
                                            *valuators, *([0.0] * MAX_VALUATORS)))
        connection.sendall(_HEADER.pack(_HEADER.size, EVENT_WAIT_FOR_SYNC))
        _length, kind = _HEADER.unpack(self._read(connection, _HEADER.size))
        if kind != RESPONSE_SYNC_FINISHED:
            raise RuntimeError(f"unexpected inputtest response {kind}")

    def close(self):
        if self._socket is not None:
            self._socket.close()
            self._socket = None
