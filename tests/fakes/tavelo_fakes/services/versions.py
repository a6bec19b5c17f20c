"""The version service under /upgrade: the newest release of a system and a product's systems.

  POST /_control/versions {"check": {systemName: reply}, "products": {product: reply}}

A check for a system without a reply answers returnCode "10000404". The check records the
systemName as decoded; the product route records the product segment as decoded and how many
segments the path held below the route.
"""
import json
import urllib.parse

from ..messages import Reply

CHECK = "/versionserver/openapi/v1/version/checkLatestVersion"
PRODUCT = "/versionserver/openapi/v1/product/info/"
UNKNOWN = {"returnCode": "10000404", "returnMsg": "unknown"}


def _versions(state):
    with state.lock:
        return state.data.setdefault("versions", {"check": {}, "products": {}})


def set_versions(state, body):
    value = json.loads(body or b"null")
    if not isinstance(value, dict):
        return Reply.json({"ok": False, "error": "versions are an object"}, status=400)
    with state.lock:
        state.data["versions"] = {"check": dict(value.get("check") or {}),
                                  "products": dict(value.get("products") or {})}
    return Reply.json({"ok": True})


def handle_control(state, method, action, body):
    if action == "versions" and method == "POST":
        return set_versions(state, body)
    return None


def check(state, req):
    names = req.args.get("systemName")
    name = names[0] if names else None
    req.checks["systemName"] = name
    return Reply.json(_versions(state)["check"].get(name, UNKNOWN))


def product(state, req):
    raw = req.path[len(PRODUCT):]
    req.checks["segments"] = len(raw.split("/"))
    name = urllib.parse.unquote(raw)
    req.checks["product"] = name
    return Reply.json(_versions(state)["products"].get(name, UNKNOWN))


ROUTES = {("upgrade", CHECK): check}
PREFIX_ROUTES = [("upgrade", PRODUCT, product)]
