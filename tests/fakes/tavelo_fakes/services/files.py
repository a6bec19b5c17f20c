"""The file service under /files: registered files streamed with validators and ranges.

  POST /_control/files        {"name", "size", "seed", "modes"}: register (replaces) a file;
                              with "bodyBase64" the file's bytes are given, not made
  GET  /_control/files/<name> {"requests", "bytesSent", "hangups"}

A file's bytes follow from its size and seed. GET and HEAD answer with Content-Length, a
strong ETag and Last-Modified; "Range: bytes=N-" or "bytes=N-M" gives 206 unless If-Range
names another version; a start past the end gives 416. Modes, each optional:
  cutAfter N (cutTimes K)      close the connection after N body bytes (the next K requests)
  stallAfter N (stallTimes K)  send N body bytes, then hold until the server stops
  ignoreRange                  answer 200 with the whole file
  status S (statusTimes K)     answer S with an HTML body (statusWithFile: the file's bytes)
  chunked                      chunked transfer, no length
  gzip                         the body gzip-compressed, Content-Encoding: gzip
  replaceAfter K               from request K+1 on, new bytes of the same size and a new ETag
  acceptRanges V (acceptRangesTimes K)  "absent" leaves the header out, else sends V
  headNoLength (headNoLengthTimes K)    HEAD answers without Content-Length
  ignoreRangeTimes K           ignoreRange for the next K requests only
  badRange V (badRangeTimes K) a 206 that is wrong: "start" (one byte later), "total" ("*"),
                               "longer" (the body one byte longer than the range)
  throttle B                   at most B body bytes a second (at least 0.01 s a piece)
  redirects N (redirectStatus S, redirectTimes K)  a chain of N redirects (S, default 302)
                               ahead of the file, absolute, by way of /files/hop/
  contentDisposition V         a Content-Disposition header
Redirects: /files/hop/<n>/<name> answers 302 to hop/<n-1> (absolute), and to /files/<name>
at 0; /files/rhop/<n>/<name> the same with relative targets; "?status=S" answers S instead of
302 along the chain; /files/tohttp/<name> redirects to the plain http address of
/files/<name>; /files/toscheme/<scheme>/<name> to <scheme>://127.0.0.1:<port>/files/<name>.
"""
import base64
import gzip
import json
import random
import re
import socket
import threading

from ..messages import Reply

_CACHE = {}
# Modes that may be limited to the next K requests by "<mode>Times".
ONCE_MODES = ("acceptRanges", "headNoLength", "ignoreRange", "badRange")
_CACHE_LOCK = threading.Lock()
LAST_MODIFIED = "Mon, 02 Nov 2026 10:00:00 GMT"


def content(size, seed):
    with _CACHE_LOCK:
        key = (size, seed)
        if key not in _CACHE:
            if len(_CACHE) > 4:
                _CACHE.clear()
            _CACHE[key] = random.Random(seed).randbytes(size)
        return _CACHE[key]


def _files(state):
    with state.lock:
        return state.data.setdefault("files", {})


def register(state, body):
    value = json.loads(body or b"null")
    if not isinstance(value, dict) or not isinstance(value.get("name"), str):
        return Reply.json({"ok": False, "error": "a file has a name"}, status=400)
    entry = {"size": int(value.get("size", 0)), "seed": int(value.get("seed", 1)),
             "modes": dict(value.get("modes") or {}), "requests": 0, "bytesSent": 0, "hangups": 0}
    if isinstance(value.get("bodyBase64"), str):
        entry["body"] = base64.b64decode(value["bodyBase64"])
        entry["size"] = len(entry["body"])
    with state.lock:
        state.data.setdefault("files", {})[value["name"]] = entry
    return Reply.json({"ok": True})


def stats(state, name):
    entry = _files(state).get(name)
    if entry is None:
        return Reply.json({"ok": False}, status=404)
    return Reply.json({k: entry[k] for k in ("requests", "bytesSent", "hangups")})


def handle_control(state, method, action, body):
    if action == "files" and method == "POST":
        return register(state, body)
    if action.startswith("files/") and method == "GET":
        return stats(state, action[len("files/"):])
    return None


def _take(modes, key):
    """Whether a counted mode applies to this request (and count it)."""
    times = modes.get(key + "Times")
    if times is None:
        return True
    if times <= 0:
        return False
    modes[key + "Times"] = times - 1
    return True


def serve(state, req):
    m = re.match(r"^/(hop|rhop)/(\d+)/(.+)$", req.path)
    if m:
        return _hop(state, req, m.group(1), int(m.group(2)), m.group(3))
    m = re.match(r"^/toscheme/([a-z]+)/(.+)$", req.path)
    if m:
        target = "%s://127.0.0.1:%d/files/%s" % (m.group(1), state.server_port, m.group(2))
        return Reply(302, b"", {"Location": target}, None)
    m = re.match(r"^/tohttp/(.+)$", req.path)
    if m:
        port = state.server_port
        return Reply(302, b"", {"Location": "http://127.0.0.1:%d/files/%s" % (port, m.group(1))}, None)
    name = req.path.lstrip("/")
    entry = _files(state).get(name)
    if entry is None:
        return Reply(404, b"<html>no such file</html>", content_type="text/html")
    with state.lock:
        entry["requests"] += 1
        modes = entry["modes"]
        replaced = "replaceAfter" in modes and entry["requests"] > modes["replaceAfter"]
        redirects = modes.get("redirects") if "redirects" in modes and _take(modes, "redirect") else None
        status = modes.get("status") if "status" in modes and _take(modes, "status") else None
        cut = modes.get("cutAfter") if "cutAfter" in modes and _take(modes, "cut") else None
        stall = modes.get("stallAfter") if "stallAfter" in modes and _take(modes, "stall") else None
        once = {key: modes[key] for key in ONCE_MODES if key in modes and _take(modes, key)}
    if redirects:
        return _chain(state, modes, redirects, name)
    seed = entry["seed"] + (1000 if replaced else 0)
    data = entry["body"] if "body" in entry else content(entry["size"], seed)
    etag = '"%d-%d"' % (seed, entry["size"])
    req.checks["etag"] = etag
    if status and not modes.get("statusWithFile"):
        return Reply(status, b"<html><body>error %d</body></html>" % status, content_type="text/html")
    if status:
        return Reply(status, data, {"ETag": etag}, "application/octet-stream")
    effective = {key: value for key, value in modes.items() if key not in ONCE_MODES}
    effective.update(once)
    reply = _ranged(req, effective, data, etag)
    _special_headers(req, reply, modes, once)
    reply.writer = lambda handler: _write(state, handler, entry, reply, cut, stall, modes)
    return reply


def _chain(state, modes, count, name):
    """The first of count redirects towards the file, the rest by way of /files/hop/."""
    status = int(modes.get("redirectStatus", 302))
    target = "/files/hop/%d/%s" % (count - 2, name) if count > 1 else "/files/" + name
    if count > 1 and status != 302:
        target += "?status=%d" % status
    scheme = "https" if getattr(state.options, "tls", False) else "http"
    return Reply(status, b"", {"Location": "%s://127.0.0.1:%d%s" % (scheme, state.server_port, target)}, None)


def _special_headers(req, reply, modes, once):
    if "contentDisposition" in modes:
        reply.headers["Content-Disposition"] = modes["contentDisposition"]
    if "acceptRanges" in once:
        if once["acceptRanges"] == "absent":
            reply.headers.pop("Accept-Ranges", None)
        else:
            reply.headers["Accept-Ranges"] = once["acceptRanges"]
    if once.get("headNoLength") and req.method == "HEAD":
        reply.no_length = True


def _hop(state, req, kind, n, name):
    status = int(req.args.get("status", ["302"])[0])
    query = "?status=%d" % status if status != 302 and n else ""
    if n == 0:
        target = "/files/" + name
    else:
        target = "/files/%s/%d/%s" % (kind, n - 1, name)
    if kind == "rhop":
        target = ("../%d/%s" % (n - 1, name)) if n else "../../" + name
    elif kind == "hop":
        scheme = "https" if getattr(state.options, "tls", False) else "http"
        target = "%s://127.0.0.1:%d%s" % (scheme, state.server_port, target)
    return Reply(status, b"", {"Location": target + query}, None)


def _ranged(req, modes, data, etag):
    headers = {"ETag": etag, "Last-Modified": LAST_MODIFIED, "Accept-Ranges": "bytes"}
    size = len(data)
    m = re.match(r"^bytes=(\d+)-(\d*)$", req.headers.get("range", ""))
    if_range = req.headers.get("if-range")
    # A compressing or streaming server answers with the whole body.
    if m and not (modes.get("ignoreRange") or modes.get("gzip") or modes.get("chunked")) and (if_range is None or if_range == etag):
        first = int(m.group(1))
        last = int(m.group(2)) if m.group(2) else size - 1
        if first >= size:
            headers["Content-Range"] = "bytes */%d" % size
            return Reply(416, b"", headers, None)
        last = min(last, size - 1)
        headers["Content-Range"] = "bytes %d-%d/%d" % (first, last, size)
        req.checks["range"] = [first, last]
        body = data[first:last + 1]
        bad = modes.get("badRange")
        if bad == "start" and last > first:
            headers["Content-Range"] = "bytes %d-%d/%d" % (first + 1, last, size)
            body = body[1:]
        elif bad == "total":
            headers["Content-Range"] = "bytes %d-%d/*" % (first, last)
        elif bad == "longer":
            body = data[first:last + 2] + (b"x" if last + 1 >= size else b"")
        return Reply(206, body, headers, "application/octet-stream")
    return Reply(200, data, headers, "application/octet-stream")


def _write(state, handler, entry, reply, cut, stall, modes):
    body = reply.body
    if modes.get("gzip"):
        body = gzip.compress(body)
        reply.headers["Content-Encoding"] = "gzip"
    handler.send_response(reply.status)
    for name, value in reply.headers.items():
        handler.send_header(name, value)
    handler.send_header("Content-Type", reply.content_type or "application/octet-stream")
    chunked = bool(modes.get("chunked"))
    if chunked:
        handler.send_header("Transfer-Encoding", "chunked")
    elif not getattr(reply, "no_length", False):
        handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    if handler.command == "HEAD":
        return
    limit = cut if cut is not None else stall
    sent = _stream(handler, body[:limit] if limit is not None else body, chunked,
                   modes.get("throttle"), state.stopping)
    with state.lock:
        entry["bytesSent"] += sent
    if sent < len(body) and limit is None:
        with state.lock:
            entry["hangups"] += 1
    if stall is not None and cut is None:
        state.stopping.wait()
    if limit is not None or sent < len(body):
        handler.close_connection = True
        try:
            handler.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
    elif chunked:
        handler.wfile.write(b"0\r\n\r\n")


def _stream(handler, body, chunked, throttle=None, stopping=None):
    sent = 0
    step = 65536
    if throttle:
        # Pieces of about a hundredth of a second each.
        step = max(1024, min(65536, int(throttle) // 100))
    try:
        for offset in range(0, len(body), step):
            piece = body[offset:offset + step]
            if throttle and offset and stopping.wait(len(piece) / float(throttle)):
                break
            if chunked:
                handler.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            else:
                handler.wfile.write(piece)
            sent += len(piece)
        handler.wfile.flush()
    except OSError:
        pass
    return sent


PREFIX_ROUTES = [("files", "/", serve)]
ROUTES = {}
