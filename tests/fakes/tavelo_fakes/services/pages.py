"""Fixture pages of the web shop: with --pages DIR, GET /home/<path> serves DIR/<path>, and the
base address (/home or /home/) serves DIR/index.html. Paths that leave DIR, folders and missing
files get 404. Without --pages the home service keeps the default reply."""
import mimetypes
import os

from ..messages import Reply


def serve_page(state, req):
    root = getattr(state.options, "pages", None)
    if not root or req.method not in ("GET", "HEAD"):
        return None
    root = os.path.realpath(root)
    relative = req.path.lstrip("/")
    if not relative or relative.endswith("/"):
        relative += "index.html"
    target = os.path.realpath(os.path.join(root, relative))
    if not target.startswith(root + os.sep) or not os.path.isfile(target):
        return Reply(404, b"no such page", content_type="text/plain")
    with open(target, "rb") as page:
        body = page.read()
    content_type = mimetypes.guess_type(target)[0] or "application/octet-stream"
    if content_type.startswith("text/") or content_type == "application/javascript":
        content_type += "; charset=utf-8"
    return Reply(200, body, content_type=content_type)


ROUTES = {("home", "*"): serve_page}
