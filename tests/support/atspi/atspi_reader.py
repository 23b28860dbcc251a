#!/usr/bin/python3
# A screen reader's view of one application, for the tests: a client of the AT-SPI bus in a process of
# its own (PAtspiReader, tests/support/atspi_reader.h, starts it and talks to it). It reads the tree and
# hears the events through pyatspi on libatspi, with libatspi's event loop and caches, as Orca does; the
# test's own process cannot read itself through the bus synchronously (its Qt would have to answer
# while it waits).
#
# Debian's /usr/bin/python3, where python3-pyatspi is installed (not an interpreter of its own on the
# PATH). One request a line on stdin, one answer a line on stdout, both JSON:
#   {"id": 1, "op": "app", "pid": 123}          -> {"id": 1, "ok": true, "result": {object} or null}
#   {"id": 2, "op": "find", "role": "list", "name": "Feedback", "within": path?}
#   {"id": 3, "op": "children", "path": path, "role": "list item"?}   -> [object, ...]
#   {"id": 4, "op": "describe", "path": path}
#   {"id": 5, "op": "focus"}                    -> the object of the last focus event (Orca's "locus of focus")
#   {"id": 6, "op": "mark"}                     -> how many events were heard so far
#   {"id": 7, "op": "events", "since": n, "type": "object:children-changed"?}  -> [event, ...]
#   {"id": 8, "op": "action", "path": path, "name": "Press"}   -> true when the action ran
#   {"id": 9, "op": "text", "path": path}       -> the whole text of a text object
#   {"id": 10, "op": "quit"}
# An object: {"path", "role" (libatspi's role name: "list item"), "name", "description", "states"
# (libatspi's state names: "focused", "selected"), "childCount", "index" (in its parent), "actions"}.
# An event: {"seq", "type" ("object:children-changed:add"), "source" (path), "detail1", "detail2",
# "data" (the path of an object it carries, or its text)}; a focus event also names its source
# ("sourceName", "sourceRole"), read as it comes, as a screen reader reads what it announces. What
# libatspi itself warns of (a signal of a signature it cannot read, which it drops: "Got invalid
# signature ...") is an event of type "warning" with the text as data, in order with the others.
# A failed request answers {"id", "ok": false, "error"}. End of input ends the client.

import json
import os
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

# What Orca 43 listens to, for the kinds the tests look at; Qt's bridge sends a kind only while some
# client listens to it.
EVENT_TYPES = [
    "focus:",
    "object:children-changed",
    "object:state-changed",
    "object:property-change",
    "object:text-changed",
    "object:text-caret-moved",
    "object:text-selection-changed",
    "object:selection-changed",
    "object:active-descendant-changed",
    "object:value-changed",
    "object:visible-data-changed",
    "window:activate",
    "window:deactivate",
]

# Objects the client has handed out, by path: libatspi makes an object of a path only as it meets it.
known = {}
events = []
last_focus = None
application = None


def remember(accessible):
    if accessible is not None:
        known[accessible.path] = accessible
    return accessible


def safe(call, fallback=None):
    try:
        return call()
    except Exception:  # an object that went meanwhile answers nothing
        return fallback


def describe(accessible):
    if accessible is None:
        return None
    remember(accessible)
    states = safe(lambda: accessible.getState().getStates(), [])
    action = safe(lambda: accessible.queryAction(), None)
    actions = []
    if action is not None:
        actions = [safe(lambda i=i: action.getName(i), "") for i in range(safe(lambda: action.nActions, 0))]
    return {
        "path": accessible.path,
        "role": safe(accessible.getRoleName, ""),
        "name": safe(lambda: accessible.name, ""),
        "description": safe(lambda: accessible.description, ""),
        "states": [pyatspi.stateToString(state) for state in states],
        "childCount": safe(lambda: accessible.childCount, -1),
        "index": safe(accessible.getIndexInParent, -1),
        "actions": actions,
    }


def children(accessible):
    count = safe(lambda: accessible.childCount, 0)
    found = []
    for index in range(count):
        child = safe(lambda index=index: accessible.getChildAtIndex(index))
        if child is not None:
            found.append(remember(child))
    return found


def showing(accessible):
    states = safe(lambda: accessible.getState(), None)
    return states is not None and states.contains(pyatspi.STATE_SHOWING)


def find(root, role, name):
    # Depth first, in the order a reader walks the tree; hidden subtrees (pages under the top one)
    # are left out, as a screen reader's review leaves them out.
    stack = [root]
    while stack:
        accessible = stack.pop()
        if accessible is not root:
            if (role is None or safe(accessible.getRoleName) == role) and (name is None or safe(lambda: accessible.name) == name):
                return accessible
        stack.extend(reversed([child for child in children(accessible) if showing(child)]))
    return None


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if safe(app.get_process_id) == pid:
            return app
    return None


def object_at(path):
    if path in known:
        return known[path]
    raise LookupError("no object with path %s was handed out" % path)


def on_event(event):
    global last_focus
    entry = {
        "seq": len(events) + 1,
        "type": str(event.type),
        "source": event.source.path if event.source is not None else "",
        "detail1": event.detail1,
        "detail2": event.detail2,
        "data": None,
    }
    remember(event.source)
    data = event.any_data
    if isinstance(data, Atspi.Accessible):
        remember(data)
        entry["data"] = data.path
    elif isinstance(data, str):
        entry["data"] = data
    focus = entry["type"].startswith("focus") or (entry["type"] == "object:state-changed:focused" and event.detail1 == 1)
    if focus:
        entry["sourceName"] = safe(lambda: event.source.name, "")
        entry["sourceRole"] = safe(event.source.getRoleName, "")
        last_focus = event.source
    events.append(entry)


def on_log(domain, level, message, *rest):
    events.append({"seq": len(events) + 1, "type": "warning", "source": "", "detail1": 0, "detail2": 0,
                   "data": message.strip()})


def answer(request):
    global application
    op = request.get("op")
    if op == "app":
        application = remember(find_application(int(request["pid"])))
        return describe(application)
    if op == "find":
        root = object_at(request["within"]) if request.get("within") else application
        if root is None:
            raise LookupError("no application yet")
        return describe(find(root, request.get("role"), request.get("name")))
    if op == "children":
        role = request.get("role")
        return [describe(child) for child in children(object_at(request["path"]))
                if role is None or safe(child.getRoleName) == role]
    if op == "describe":
        return describe(object_at(request["path"]))
    if op == "focus":
        return describe(last_focus)
    if op == "mark":
        return len(events)
    if op == "events":
        since = int(request.get("since", 0))
        kind = request.get("type") or ""
        return [event for event in events[since:] if event["type"].startswith(kind)]
    if op == "action":
        accessible = object_at(request["path"])
        action = accessible.queryAction()
        for index in range(action.nActions):
            if action.getName(index) == request["name"]:
                return bool(action.doAction(index))
        raise LookupError("no action %s" % request["name"])
    if op == "text":
        text = object_at(request["path"]).queryText()
        return text.getText(0, -1)
    raise ValueError("unknown op %s" % op)


pending = b""


def on_input(fd, condition):
    global pending
    chunk = os.read(fd, 65536) if condition & GLib.IOCondition.IN else b""
    if not chunk:
        pyatspi.Registry.stop()
        return False
    pending += chunk
    while b"\n" in pending:
        line, pending = pending.split(b"\n", 1)
        if not line.strip():
            continue
        request = json.loads(line)
        if request.get("op") == "quit":
            pyatspi.Registry.stop()
            return False
        try:
            reply = {"id": request.get("id"), "ok": True, "result": answer(request)}
        except Exception as error:  # noqa: BLE001 - the test reads the reason
            reply = {"id": request.get("id"), "ok": False, "error": "%s: %s" % (type(error).__name__, error)}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()
    return True


def main():
    # libatspi logs as "dbind" (the domain Debian's build gives it); the others for safety.
    for domain in ("dbind", "atspi", None):
        GLib.log_set_handler(domain, GLib.LogLevelFlags.LEVEL_WARNING | GLib.LogLevelFlags.LEVEL_CRITICAL, on_log, None)
    pyatspi.Registry.registerEventListener(on_event, *EVENT_TYPES)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    sys.stdout.write(json.dumps({"id": 0, "ok": True, "result": "listening"}) + "\n")
    sys.stdout.flush()
    # No idle callback that sleeps to let other Python threads run (there are none): events and
    # requests are handled as they come.
    pyatspi.Registry.start(gil=False)


if __name__ == "__main__":
    main()
