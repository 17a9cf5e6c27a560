#!/usr/bin/python3
"""Reads the accessibility tree for the end-to-end tests, as a screen reader
does: one JSON request per line on standard input, one JSON answer per line
on standard output. It also records every announcement event from the moment
it starts. Runs under Debian's own python3, which has gi.repository.Atspi
(python3-gi, gir1.2-atspi-2.0)."""

import json
import os
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The interface getters are deprecated in favour of using the object itself,
# but they are the one way to ask whether an object has the interface.
warnings.filterwarnings("ignore", category=DeprecationWarning)

MAX_NODES = 5000
TEXT_LIMIT = 2000
ANNOUNCEMENT = "object:announcement"


def _safe(call, default=None):
    try:
        return call()
    except Exception:  # a node that went away while it was read
        return default


def _text(node):
    if _safe(node.get_text_iface) is None:
        return None
    count = _safe(lambda: Atspi.Text.get_character_count(node), 0)
    return _safe(lambda: Atspi.Text.get_text(node, 0, min(count, TEXT_LIMIT)))


def _value(node):
    if _safe(node.get_value_iface) is None:
        return None
    value = {"current": _safe(lambda: Atspi.Value.get_current_value(node)),
             "minimum": _safe(lambda: Atspi.Value.get_minimum_value(node)),
             "maximum": _safe(lambda: Atspi.Value.get_maximum_value(node))}
    if hasattr(Atspi.Value, "get_text"):
        value["text"] = _safe(lambda: Atspi.Value.get_text(node))
    return value


def _extents(node):
    if _safe(node.get_component_iface) is None:
        return None
    rect = _safe(lambda: node.get_extents(Atspi.CoordType.SCREEN))
    return None if rect is None else [rect.x, rect.y, rect.width, rect.height]


def _describe(node, depth):
    states = _safe(lambda: node.get_state_set().get_states(), [])
    return {
        "depth": depth,
        "role": _safe(node.get_role_name, ""),
        "name": _safe(node.get_name, "") or "",
        "description": _safe(node.get_description, "") or "",
        "states": sorted(s.value_nick for s in states),
        "text": _text(node),
        "value": _value(node),
        "extents": _extents(node),
        "attributes": _safe(node.get_attributes, {}) or {},
    }


def _walk(node, depth, nodes):
    if len(nodes) >= MAX_NODES:
        return
    nodes.append(_describe(node, depth))
    for index in range(_safe(node.get_child_count, 0)):
        child = _safe(lambda: node.get_child_at_index(index))
        if child is not None:
            _walk(child, depth + 1, nodes)


def _applications():
    desktop = Atspi.get_desktop(0)
    for index in range(_safe(desktop.get_child_count, 0)):
        app = _safe(lambda: desktop.get_child_at_index(index))
        if app is not None:
            yield app


def handle(request, announcements):
    op = request.get("op")
    if op == "applications":
        return [{"name": _safe(app.get_name, ""), "pid": _safe(app.get_process_id, 0)}
                for app in _applications()]
    if op == "tree":
        for app in _applications():
            if _safe(app.get_process_id, 0) == request["pid"]:
                nodes = []
                _walk(app, 0, nodes)
                return nodes
        return None
    if op == "announcements":
        return announcements[request.get("after", 0):]
    raise ValueError(f"unknown request {op!r}")


def main():
    Atspi.init()
    announcements = []

    def announced(event):
        # The bridge sends the text as the event's detail, which Atspi puts
        # after the event type; newer versions also give it as any_data.
        text = event.any_data if isinstance(event.any_data, str) and event.any_data else None
        if text is None and event.type.startswith(ANNOUNCEMENT + ":"):
            text = event.type[len(ANNOUNCEMENT) + 1:]
        source = event.source
        announcements.append({
            "text": text or "",
            "pid": _safe(lambda: source.get_application().get_process_id(), 0),
            "role": _safe(source.get_role_name, ""),
            "name": _safe(source.get_name, "") or "",
        })

    listener = Atspi.EventListener.new(announced)
    listener.register(ANNOUNCEMENT)

    loop = GLib.MainLoop()

    def readable(channel, _condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        try:
            answer = {"ok": handle(json.loads(line), announcements)}
        except Exception as error:  # reported to the test, which fails with it
            answer = {"error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(answer, ensure_ascii=False) + "\n")
        sys.stdout.flush()
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, readable)
    sys.stdout.write(json.dumps({"ready": os.getpid()}) + "\n")
    sys.stdout.flush()
    loop.run()


if __name__ == "__main__":
    main()
