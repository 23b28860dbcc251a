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
#   {"id": 10, "op": "ask", "path": path, "questions": [question, ...]}  -> [answer, ...]
#   {"id": 11, "op": "edit", "path": path, "edit": "insert", "arguments": [...]}  -> the call's result
#   {"id": 12, "op": "quit"}
# A question of the Text interface, as a reader asks it: {"ask": "at", "before" or "after" (the text at,
# before or after an offset by a boundary: GetTextAtOffset ...), "string" (by a granularity:
# GetStringAtOffset), "character" (GetCharacterAtOffset), "text" (GetText from "offset" to "end"),
# "attributes", "attributeRun", "defaultAttributes", "count", "caret", "selection", "extents" (of the
# character at the offset), "rangeExtents", "offset", "end", "unit" (a boundary: "char", "wordStart",
# "wordEnd", "sentenceStart", "sentenceEnd", "lineStart", "lineEnd"; a granularity: "char", "word",
# "sentence", "line", "paragraph")}. An answer: {"value": [text, start, end], a number, a text ...,
# "ms": how long the call took} or {"error": what the client library raised, "ms"}. An edit of the
# EditableText interface: "setContents" [text], "insert" [position, text], "delete" [start, end],
# "copy" [start, end], "cut" [start, end], "paste" [position].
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
import time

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


BOUNDARIES = {
    "char": Atspi.TextBoundaryType.CHAR,
    "wordStart": Atspi.TextBoundaryType.WORD_START,
    "wordEnd": Atspi.TextBoundaryType.WORD_END,
    "sentenceStart": Atspi.TextBoundaryType.SENTENCE_START,
    "sentenceEnd": Atspi.TextBoundaryType.SENTENCE_END,
    "lineStart": Atspi.TextBoundaryType.LINE_START,
    "lineEnd": Atspi.TextBoundaryType.LINE_END,
}

GRANULARITIES = {
    "char": Atspi.TextGranularity.CHAR,
    "word": Atspi.TextGranularity.WORD,
    "sentence": Atspi.TextGranularity.SENTENCE,
    "line": Atspi.TextGranularity.LINE,
    "paragraph": Atspi.TextGranularity.PARAGRAPH,
}


def text_range(found):
    return [found.content, found.start_offset, found.end_offset]


def attribute_text(attributes):
    return ";".join("%s:%s" % item for item in sorted(attributes.items()))


def ask_text(accessible, question):
    ask = question["ask"]
    offset = int(question.get("offset", 0))
    if ask == "at":
        return text_range(Atspi.Text.get_text_at_offset(accessible, offset, BOUNDARIES[question["unit"]]))
    if ask == "before":
        return text_range(Atspi.Text.get_text_before_offset(accessible, offset, BOUNDARIES[question["unit"]]))
    if ask == "after":
        return text_range(Atspi.Text.get_text_after_offset(accessible, offset, BOUNDARIES[question["unit"]]))
    if ask == "string":
        return text_range(Atspi.Text.get_string_at_offset(accessible, offset, GRANULARITIES[question["unit"]]))
    if ask == "character":
        return Atspi.Text.get_character_at_offset(accessible, offset)
    if ask == "text":
        return Atspi.Text.get_text(accessible, offset, int(question.get("end", -1)))
    if ask == "attributes":
        attributes, start, end = Atspi.Text.get_text_attributes(accessible, offset)
        return [attribute_text(attributes), start, end]
    if ask == "attributeRun":
        attributes, start, end = Atspi.Text.get_attribute_run(accessible, offset, True)
        return [attribute_text(attributes), start, end]
    if ask == "defaultAttributes":
        return attribute_text(Atspi.Text.get_default_attributes(accessible))
    if ask == "count":
        return Atspi.Text.get_character_count(accessible)
    if ask == "caret":
        return Atspi.Text.get_caret_offset(accessible)
    if ask == "selection":
        found = Atspi.Text.get_selection(accessible, 0)
        return [found.start_offset, found.end_offset]
    if ask == "extents":
        rect = Atspi.Text.get_character_extents(accessible, offset, Atspi.CoordType.SCREEN)
        return [rect.x, rect.y, rect.width, rect.height]
    if ask == "rangeExtents":
        rect = Atspi.Text.get_range_extents(accessible, offset, int(question.get("end", -1)), Atspi.CoordType.SCREEN)
        return [rect.x, rect.y, rect.width, rect.height]
    raise ValueError("unknown question %s" % ask)


def answer_questions(accessible, questions):
    answers = []
    for question in questions:
        started = time.monotonic()
        try:
            answer = {"value": ask_text(accessible, question)}
        except Exception as error:  # noqa: BLE001 - a method the bridge lacks answers an error at once
            answer = {"error": "%s: %s" % (type(error).__name__, error)}
        answer["ms"] = (time.monotonic() - started) * 1000.0
        answers.append(answer)
    return answers


def edit_text(accessible, edit, arguments):
    if edit == "setContents":
        return Atspi.EditableText.set_text_contents(accessible, arguments[0])
    if edit == "insert":
        return Atspi.EditableText.insert_text(accessible, int(arguments[0]), arguments[1], len(arguments[1]))
    if edit == "delete":
        return Atspi.EditableText.delete_text(accessible, int(arguments[0]), int(arguments[1]))
    if edit == "copy":
        return Atspi.EditableText.copy_text(accessible, int(arguments[0]), int(arguments[1]))
    if edit == "cut":
        return Atspi.EditableText.cut_text(accessible, int(arguments[0]), int(arguments[1]))
    if edit == "paste":
        return Atspi.EditableText.paste_text(accessible, int(arguments[0]))
    raise ValueError("unknown edit %s" % edit)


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
    if op == "ask":
        return answer_questions(object_at(request["path"]), request.get("questions", []))
    if op == "edit":
        return bool(edit_text(object_at(request["path"]), request["edit"], request.get("arguments", [])))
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
