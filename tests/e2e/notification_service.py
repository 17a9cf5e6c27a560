#!/usr/bin/python3
"""A stand-in for the desktop's notification service on the session bus:
owns org.freedesktop.Notifications, answers as a small server would, and
appends every Notify call to a file as one JSON line. A line "klik <id>"
written to the control pipe makes it report a click on that notification
(the "default" action), as a user's click would.

    notification_service.py <record file> <control pipe>

Prints "hazir" once it owns the name. Needs python3-gi (Debian's own
python3, not a virtual environment)."""

import json
import sys
import threading

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


def plain(value):
    """A hint's value as JSON can hold it."""
    if isinstance(value, (bytes, bytearray)):
        return f"<{len(value)} bytes>"
    if isinstance(value, (list, tuple)):
        return f"<{len(value)} items>"
    return value


def main():
    record = open(sys.argv[1], "a", encoding="utf-8")
    loop = GLib.MainLoop()
    counter = [0]
    connection = [None]

    def on_call(conn, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("kayitci", "pirsel", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            counter[0] += 1
            record.write(json.dumps({
                "id": counter[0], "app_name": app_name, "app_icon": icon, "summary": summary,
                "body": body, "actions": actions,
                "hints": {k: plain(v) for k, v in hints.items()}}, ensure_ascii=False) + "\n")
            record.flush()
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        else:
            invocation.return_value(None)

    def on_bus(conn, name):
        connection[0] = conn
        node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
        conn.register_object(PATH, node.interfaces[0], on_call, None, None)

    def on_name(conn, name):
        print("hazir", flush=True)

    def click(notification_id):
        connection[0].emit_signal(None, PATH, NAME, "ActionInvoked",
                                  GLib.Variant("(us)", (notification_id, "default")))
        return False

    def read_input():
        while True:
            with open(sys.argv[2], encoding="utf-8") as control:
                for line in control:
                    words = line.split()
                    if len(words) == 2 and words[0] == "klik":
                        GLib.idle_add(click, int(words[1]))

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                     lambda *_: loop.quit())
    threading.Thread(target=read_input, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    main()
