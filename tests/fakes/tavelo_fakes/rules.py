"""Canned replies and failure modes, set by tests through /_control/rules.

A rule is a JSON object; the newest rule whose "path" matches wins:
  path       full request path without query, e.g. "/own/pgsm/v1/goods/get"
  prefix     true: "path" matches every path below it as well
  method     only requests with this method (default: any)
  status     HTTP status of the reply
  headers    extra reply headers, e.g. {"token": "t-2"}
  body       a JSON value sent as the reply body (compact)
  bodyText   a raw text sent as the reply body
  bodySize   a text body of this many "x" bytes (for size limits)
  resultCode / resultMsg   overwrite these members of the service's JSON reply
  mode       "nonjson" (an HTML body), "empty" (no body), "drop" (close the
             connection without a reply)
  delayMs    wait this long before replying (ended early when the server stops)
  auth       {"user": ..., "password": ...}: answer 401 with a Basic challenge
             until the request carries these credentials
  times      the rule is used this many times, then forgotten (default: always)
"""
import threading

KNOWN_KEYS = {"path", "prefix", "method", "status", "headers", "body", "bodyText", "bodySize",
              "resultCode", "resultMsg", "mode", "delayMs", "auth", "times"}
MODES = {None, "nonjson", "empty", "drop"}


class RuleError(ValueError):
    pass


def check_rule(rule):
    if not isinstance(rule, dict) or not isinstance(rule.get("path"), str):
        raise RuleError("a rule is an object with a text member path")
    unknown = set(rule) - KNOWN_KEYS
    if unknown:
        raise RuleError("unknown rule members: " + ", ".join(sorted(unknown)))
    if rule.get("mode") not in MODES:
        raise RuleError("unknown mode: %r" % rule.get("mode"))
    for key, kind in (("times", int), ("status", int), ("delayMs", (int, float)),
                      ("headers", dict), ("auth", dict), ("bodyText", str),
                      ("bodySize", int)):
        if key in rule and (not isinstance(rule[key], kind) or isinstance(rule[key], bool)):
            raise RuleError("rule member %s has the wrong type" % key)
    if any(not isinstance(v, str) for v in rule.get("headers", {}).values()):
        raise RuleError("header values are texts")


class RuleBook:
    def __init__(self):
        self._lock = threading.Lock()
        self._rules = []

    def add(self, rule):
        check_rule(rule)
        with self._lock:
            self._rules.insert(0, dict(rule))

    def clear(self):
        with self._lock:
            self._rules = []

    def take(self, method, path):
        """The rule for this request (its use counted), or None."""
        with self._lock:
            for rule in self._rules:
                if not _matches(rule, method, path):
                    continue
                if "times" in rule:
                    rule["times"] -= 1
                    if rule["times"] <= 0:
                        self._rules.remove(rule)
                return dict(rule)
        return None


def _matches(rule, method, path):
    if rule.get("method") and rule["method"].upper() != method:
        return False
    base = rule["path"]
    if rule.get("prefix"):
        return path == base or path.startswith(base.rstrip("/") + "/")
    return path == base
