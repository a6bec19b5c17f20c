"""The own server's data collection and offline click-history upload.

Both paths get the default success reply. A request record keeps the body only
as UTF-8 text, so the findings are recorded as checks: for a usage record its
members, the members of "data" and whether all of those are strings; for an
upload the name from the path and each multipart part's header lines and body
bytes (hex).
"""
import json
import re
import urllib.parse

COLLECT = "/data-collection/v1/handle"
OFFLINE = "/pgsm/v1/offline/"


def multipart_parts(content_type, body):
    match = re.search(r'boundary="?([^";]+)"?', content_type or "")
    if not match:
        return None
    parts = []
    for chunk in body.split(b"--" + match.group(1).encode("latin-1"))[1:]:
        if chunk.startswith(b"--"):
            return parts
        if not chunk.startswith(b"\r\n"):
            return None
        head, sep, rest = chunk[2:].partition(b"\r\n\r\n")
        if not sep or not rest.endswith(b"\r\n"):
            return None
        parts.append({"headers": head.decode("latin-1").split("\r\n") if head else [],
                      "hex": rest[:-2].hex()})
    return None  # no closing delimiter


def collect_checks(req):
    try:
        value = json.loads(req.body.decode("utf-8"))
    except ValueError:
        value = None
    data = value.get("data") if isinstance(value, dict) else None
    req.checks["members"] = sorted(value) if isinstance(value, dict) else None
    req.checks["dataMembers"] = sorted(data) if isinstance(data, dict) else None
    req.checks["allStrings"] = isinstance(data, dict) and all(isinstance(v, str) for v in data.values())


def inspect(state, req):
    if req.service != "own":
        return
    if req.path == COLLECT:
        collect_checks(req)
    elif req.path.startswith(OFFLINE):
        req.checks["name"] = urllib.parse.unquote(req.path[len(OFFLINE):])
        req.checks["parts"] = multipart_parts(req.headers.get("content-type"), req.body)


ROUTES = {}
