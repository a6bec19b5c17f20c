"""The resource-download service of the open server.

Goods go in by POST /_control/downloads as {"downloads": {goodsId: entry}}; each entry names a
file of the file service and how it is answered:
  file          the name of a registered file (see files.py)
  via           "downloadUrl" (default): data.downloadUrl is the file's absolute address;
                "resourceUrl": data.resourceUrl is "/res/<file>", which the open server serves
  downloadUrl   a text sent as data.downloadUrl as it stands (another scheme, say)
  refuse        a result code answered instead (refuseTimes K: the next K requests only)
  mode          "emptyUrls" (both texts empty), "nonjson" (an HTML body), "drop" (no reply)
  POST /open/rds/download-service/v1/download   checks.bodyExact: the body is the compact JSON of
                its seven members in key order; the ticket check is the ticket module's
  GET  /open/res/<file>                         the file service's answer for <file>
A goods id without an entry is refused with "RDS-00010003".
"""
import json

from . import files
from ..messages import Reply

DOWNLOAD = "/rds/download-service/v1/download"
SUCCESS = "00000000"
MEMBERS = ("deviceId", "goodsId", "mediaFormat", "needMediaFile", "shopId", "source", "userId")


def _entries(state):
    return state.data.setdefault("downloads", {})


def _check_body(req):
    text = req.body.decode("utf-8", "replace")
    try:
        value = json.loads(text)
    except ValueError:
        value = None
    value = value if isinstance(value, dict) else {}
    canonical = json.dumps({key: value.get(key) for key in MEMBERS}, separators=(",", ":"), ensure_ascii=False)
    req.checks["bodyExact"] = (set(value) == set(MEMBERS) and text == canonical
                               and value.get("needMediaFile") is True and value.get("source") == "0")
    return value


def _refused(state, entry):
    with state.lock:
        if "refuse" not in entry:
            return None
        times = entry.get("refuseTimes")
        if times is not None:
            if times <= 0:
                return None
            entry["refuseTimes"] = times - 1
        return entry["refuse"]


def _dropped():
    """A reply that writes nothing: the connection closes without an answer."""
    reply = Reply(200)
    reply.writer = lambda handler: setattr(handler, "close_connection", True)
    return reply


def download(state, req):
    value = _check_body(req)
    entry = _entries(state).get(str(value.get("goodsId", "")))
    if entry is None:
        return Reply.json({"resultCode": "RDS-00010003", "resultMsg": "NO_RESOURCE", "data": None})
    code = _refused(state, entry)
    if code is not None:
        return Reply.json({"resultCode": code, "resultMsg": "REFUSED", "data": None})
    mode = entry.get("mode")
    if mode == "drop":
        return _dropped()
    if mode == "nonjson":
        return Reply(200, b"<html><body>busy</body></html>", content_type="text/html")
    data = {"downloadUrl": "", "resourceUrl": ""}
    if "downloadUrl" in entry:
        data["downloadUrl"] = entry["downloadUrl"]
    elif mode != "emptyUrls" and entry.get("via") == "resourceUrl":
        data["resourceUrl"] = "/res/" + entry.get("file", "")
    elif mode != "emptyUrls":
        data["downloadUrl"] = "http://127.0.0.1:%d/files/%s" % (state.server_port, entry.get("file", ""))
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "SUCCESS", "data": data})


def resource(state, req):
    req.path = req.path[len("/res"):]
    return files.serve(state, req)


def handle_control(state, method, action, body):
    if action != "downloads" or method != "POST":
        return None
    try:
        value = json.loads(body or b"{}")
    except ValueError:
        value = None
    if not isinstance(value, dict) or not isinstance(value.get("downloads", {}), dict):
        return Reply.json({"ok": False, "error": "downloads is an object of entries"}, status=400)
    with state.lock:
        state.data["downloads"] = {str(k): dict(v) for k, v in value.get("downloads", {}).items()
                                   if isinstance(v, dict)}
    return Reply.json({"ok": True})


ROUTES = {("open", DOWNLOAD): download}
PREFIX_ROUTES = [("open", "/res/", resource)]
