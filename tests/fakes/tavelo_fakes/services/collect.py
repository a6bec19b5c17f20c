"""The usage-collection service: POST /collect/isli_fullflow, a JSON array of records.

Records whether the body is an array of objects whose values are only strings (nested
objects included) and answers 200 with an empty body (rules give other statuses).
"""
import json

from ..messages import Reply


def _only_strings(value):
    if isinstance(value, dict):
        return all(_only_strings(v) for v in value.values())
    return isinstance(value, str)


def fullflow(state, req):
    try:
        value = json.loads(req.body.decode("utf-8"))
    except ValueError:
        value = None
    req.checks["records"] = value if isinstance(value, list) else None
    req.checks["stringRecords"] = isinstance(value, list) and all(
        isinstance(v, dict) and _only_strings(v) for v in value)
    return Reply(200, b"", content_type=None)


ROUTES = {("collect", "/isli_fullflow"): fullflow}
