"""The control path /_control/: tests set rules and read records here.

  GET    /_control/health            {"ok": true}
  POST   /_control/rules             add one rule (object) or several (array)
  DELETE /_control/rules             forget every rule
  GET    /_control/requests[?path=]  the records, oldest first (JSON array)
  POST   /_control/reset             forget rules, records and service state
Service modules answer further actions (see tavelo_fakes/services/).
Control requests are not recorded.
"""
import json
import urllib.parse

from . import rules as rules_mod
from .messages import Reply
from .services import handle_control as service_control


def handle_control(state, method, url, body):
    action = url.path[len("/_control"):].strip("/")
    if action == "health":
        return Reply.json({"ok": True})
    if action == "requests" and method == "GET":
        path = urllib.parse.parse_qs(url.query).get("path", [None])[0]
        return Reply.json(state.log.select(path))
    if action == "rules" and method == "DELETE":
        state.rules.clear()
        return Reply.json({"ok": True})
    if action == "rules" and method == "POST":
        return _add_rules(state, body)
    if action == "reset" and method == "POST":
        state.rules.clear()
        state.log.clear()
        with state.lock:
            state.data.clear()
        return Reply.json({"ok": True})
    reply = service_control(state, method, action, body)
    if reply is not None:
        return reply
    return Reply.json({"ok": False, "error": "unknown control action"}, status=404)


def _add_rules(state, body):
    try:
        value = json.loads(body or b"null")
        for rule in value if isinstance(value, list) else [value]:
            state.rules.add(rule)
    except (ValueError, rules_mod.RuleError) as err:
        return Reply.json({"ok": False, "error": str(err)}, status=400)
    return Reply.json({"ok": True})
