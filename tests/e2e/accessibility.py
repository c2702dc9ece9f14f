#!/usr/bin/python3
# Listens on the accessibility bus as a screen reader does and writes down, one JSON line
# each, the focus and selection events of Papyrell with what the object says of itself:
# name, role, description and whether it is selected. Writes READY once it listens; ends
# after SECONDS.
import json
import sys

import pyatspi
from gi.repository import GLib

out_path, ready_path, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
out = open(out_path, "w", encoding="utf-8")


def on_event(event):
    source = event.source
    try:
        app = source.getApplication()
        if app is None or app.name.lower() != "papyrell":
            return
        states = source.getState()
        record = {
            "type": event.type,
            "detail": event.detail1,
            "name": source.name,
            "role": source.getRoleName(),
            "description": source.description,
            "selected": states.contains(pyatspi.STATE_SELECTED),
            "focused": states.contains(pyatspi.STATE_FOCUSED),
        }
    except Exception as error:  # an object gone before it was read
        record = {"type": event.type, "error": str(error)}
    out.write(json.dumps(record, ensure_ascii=False) + "\n")
    out.flush()


pyatspi.Registry.registerEventListener(
    on_event, "focus:", "object:state-changed:focused", "object:state-changed:selected")
open(ready_path, "w").close()
GLib.timeout_add_seconds(seconds, pyatspi.Registry.stop)
pyatspi.Registry.start()
