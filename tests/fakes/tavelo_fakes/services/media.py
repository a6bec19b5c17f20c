"""Media files with byte ranges (RFC 7233): GET /media/<name>?size=N&seed=S.

Byte i of a media is (7*i + 13*(i >> 9) + 29*(i >> 19) + seed) & 0xff, so a test can compute it
and every 524288-byte block differs from the others; with file=PATH the media is that file's
bytes instead, for a file below the test's own folder ($TAVELO_TEST_ROOT) only. A single "bytes=" range gives 206 with
Content-Range, an unsatisfiable one 416; anything else the whole media with 200. Failure modes,
by query: cut=N sends N body bytes of the reply and closes the connection; ignoreRange=1 answers
200 with the whole media whatever the Range; stallAfter=K answers the first K requests to the
path and then never answers (until the server stops). Rules still apply on top (status, headers,
delayMs, drop, times).
"""
import os
import re
import threading

from ..messages import Reply

_CHUNKS = [bytes((7 * j + c) & 0xff for j in range(512)) for c in range(256)]
_cache_lock = threading.Lock()
_cache = {}


def media_bytes(size, seed):
    with _cache_lock:
        data = _cache.get((size, seed))
        if data is None:
            count = (size + 511) // 512
            data = b"".join(_CHUNKS[(13 * k + 29 * (k >> 10) + seed) & 0xff] for k in range(count))[:size]
            _cache[(size, seed)] = data
    return data


def _arg(req, name, default):
    try:
        return int(req.args.get(name, [default])[-1])
    except ValueError:
        return default


def _range(header, size):
    """(start, end) of a single satisfiable range, "unsatisfiable", or None for the whole media."""
    match = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", header or "")
    if not match or not (match.group(1) or match.group(2)):
        return None
    first, last = match.group(1), match.group(2)
    if not first:
        length = int(last)
        if length == 0:
            return "unsatisfiable"
        return max(size - length, 0), size - 1
    start = int(first)
    end = min(int(last), size - 1) if last else size - 1
    if start >= size or (last and int(last) < start):
        return "unsatisfiable"
    return start, end


def _file_bytes(req):
    """The bytes of the file the request names, or None when it names none or one outside the test."""
    path = req.args.get("file", [None])[-1]
    root = os.environ.get("TAVELO_TEST_ROOT")
    if not path or not root:
        return None
    real = os.path.realpath(path)
    if not real.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(real):
        return None
    with open(real, "rb") as f:
        return f.read()


def media(state, req):
    data = _file_bytes(req)
    if "file" in req.args and data is None:
        return Reply(404, b"", None, None)
    size = len(data) if data is not None else _arg(req, "size", 1000000)
    seed = _arg(req, "seed", 1)
    with state.lock:
        counts = state.data.setdefault("media", {})
        counts[req.path] = counts.get(req.path, 0) + 1
        count = counts[req.path]
    stall = _arg(req, "stallAfter", -1)
    if 0 <= stall < count:
        req.checks["stalled"] = True
        reply = Reply(200, b"")
        reply.stall = True
        return reply
    if data is None:
        data = media_bytes(size, seed)
    span = None if _arg(req, "ignoreRange", 0) else _range(req.headers.get("range"), size)
    if span == "unsatisfiable":
        reply = Reply(416, b"", {"Content-Range": "bytes */%d" % size}, None)
    elif span is None:
        reply = Reply(200, data, {"Accept-Ranges": "bytes"}, "application/octet-stream")
    else:
        start, end = span
        reply = Reply(206, data[start:end + 1], {"Content-Range": "bytes %d-%d/%d" % (start, end, size),
                                                 "Accept-Ranges": "bytes"}, "application/octet-stream")
    cut = _arg(req, "cut", -1)
    if cut >= 0:
        reply.cut = cut
    return reply


ROUTES = {("media", "*"): media}
