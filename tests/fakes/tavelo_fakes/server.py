"""The HTTP server: dispatch by path prefix, rules, records and the control path."""
import base64
import json
import socket
import ssl
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import rules as rules_mod
from .messages import Reply, Request
from .control import handle_control
from .records import RequestLog
from .services import find_route, inspect_request

# Path prefix of each service; server.ini points the service's base address here.
SERVICES = {
    "own": "/own",            # taveloserver: the client's own API server
    "open": "/open",          # openserver: open API server with the ticket service
    "mon": "/mon",            # monserver: usage statistics
    "home": "/home",          # homeserver: web shop pages (and the preview lists)
    "isli": "/isli",          # isliserver: code information
    "feedback": "/feedback",  # feedbackserver
    "media": "/media",        # media files with byte ranges (libplayer's downloads)
    "upgrade": "/upgrade",    # the support library's version service
    "files": "/files",        # downloadable files
    "collect": "/collect",    # the support library's usage collection
}
CONTROL = "/_control"
MAX_BODY = 16 * 1024 * 1024
DEFAULT_REPLY = {"resultCode": "00000000", "resultMsg": "SUCCESS", "data": None}


class FakeState:
    """Shared state of one server run: options, rules, records, service data."""

    def __init__(self, options, log_path=None):
        self.options = options
        self.rules = rules_mod.RuleBook()
        self.log = RequestLog(log_path)
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.data = {}   # per-service state, keyed by the service module's name
        self.public_key = None  # tavelo_fakes.keys.PublicKey of the signing key


def split_service(path):
    for name, prefix in SERVICES.items():
        if path == prefix or path.startswith(prefix + "/"):
            return name, path[len(prefix):] or "/"
    return None, path


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TaveloFake/1"

    def setup(self):
        # Head and body go out as separate writes; without this, Nagle's algorithm holds the
        # last piece of a body until the client's delayed acknowledgement.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                self.close_connection = True
        super().setup()

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def do_GET(self): self._handle()
    def do_POST(self): self._handle()
    def do_PUT(self): self._handle()
    def do_HEAD(self): self._handle()
    def do_DELETE(self): self._handle()

    def _handle(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        body = self._read_body()
        if body is None:
            return self._send(Reply(413), head=False)
        if url.path == CONTROL or url.path.startswith(CONTROL + "/"):
            return self._send(handle_control(state, self.command, url, body))
        headers = {k.lower(): v for k, v in self.headers.items()}
        service, sub = split_service(url.path)
        req = Request(self.command, service, sub, url.query, headers, body)
        inspect_request(state, req)
        rule = state.rules.take(self.command, url.path)
        reply = self._answer(state, req, rule)
        record = {"method": self.command, "path": url.path, "query": url.query,
                  "service": service, "headers": headers,
                  "body": body.decode("utf-8", "replace"), "checks": req.checks}
        state.log.add(record)
        if rule and rule.get("delayMs"):
            if state.stopping.wait(rule["delayMs"] / 1000.0):
                reply = None
        if reply is not None and reply.stall:
            state.stopping.wait()
            reply = None
        if reply is None or (rule and rule.get("mode") == "drop"):
            self.close_connection = True
            return None
        return self._send(reply)

    def _answer(self, state, req, rule):
        if rule and rule.get("auth") and not _authorised(req, rule["auth"]):
            req.checks["authorised"] = False
            return Reply(401, b"", {"WWW-Authenticate": 'Basic realm="tavelo-fake"'})
        if rule and rule.get("auth"):
            req.checks["authorised"] = True
        if req.service is None:
            reply = Reply.json({"resultCode": "404", "resultMsg": "NO_SERVICE"}, status=404)
        else:
            handler = find_route(req.service, req.path)
            reply = handler(state, req) if handler else None
            if reply is None:
                reply = Reply.json(DEFAULT_REPLY)
        return apply_rule(reply, rule)

    def _read_body(self):
        length = self.headers.get("Content-Length")
        try:
            length = int(length) if length else 0
        except ValueError:
            return None
        if length < 0 or length > MAX_BODY:
            return None
        return self.rfile.read(length) if length else b""

    def _send(self, reply, head=None):
        writer = getattr(reply, "writer", None)
        if writer:
            return writer(self)
        self.send_response(reply.status)
        headers = dict(reply.headers)
        if reply.body or reply.content_type:
            headers.setdefault("Content-Type", reply.content_type)
        headers["Content-Length"] = str(len(reply.body))
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and head is not False:
            self.wfile.write(reply.body if reply.cut is None else reply.body[:reply.cut])
        if reply.cut is not None:
            self.close_connection = True
        return None


def _authorised(req, auth):
    expected = "%s:%s" % (auth.get("user", ""), auth.get("password", ""))
    value = req.headers.get("authorization", "")
    if not value.startswith("Basic "):
        return False
    try:
        return base64.b64decode(value[6:]).decode("utf-8") == expected
    except (ValueError, UnicodeDecodeError):
        return False


def apply_rule(reply, rule):
    """The reply after a rule's canned body, status, headers and failure mode."""
    if not rule:
        return reply
    if "body" in rule:
        reply = Reply.json(rule["body"])
    elif "bodyText" in rule:
        reply = Reply(200, rule["bodyText"].encode("utf-8"), content_type="text/plain")
    elif "bodySize" in rule:
        reply = Reply(200, b"x" * max(0, rule["bodySize"]), content_type="text/plain")
    if "resultCode" in rule or "resultMsg" in rule:
        reply = _patch_result(reply, rule)
    mode = rule.get("mode")
    if mode == "nonjson":
        reply = Reply(reply.status, b"<html>not json</html>", reply.headers, "text/html")
    elif mode == "empty":
        reply = Reply(reply.status, b"", reply.headers, None)
    if "status" in rule:
        reply.status = int(rule["status"])
    reply.headers.update(rule.get("headers") or {})
    return reply


def _patch_result(reply, rule):
    try:
        value = json.loads(reply.body or b"{}")
    except ValueError:
        value = {}
    if not isinstance(value, dict):
        value = {}
    for key in ("resultCode", "resultMsg"):
        if key in rule:
            value[key] = rule[key]
    return Reply.json(value, reply.status, reply.headers)


class FakeServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state, host="127.0.0.1", port=0, tls=None):
        self.state = state
        self._tls = tls   # (cert file, key file) or None
        super().__init__((host, port), Handler)
        state.server_port = self.server_address[1]
        if tls:
            self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._context.load_cert_chain(tls[0], tls[1])

    def get_request(self):
        sock, addr = super().get_request()
        if self._tls:
            # The handshake runs in the request thread, so a slow client holds up no one else.
            sock = self._context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def stop(self):
        self.state.stopping.set()
        threading.Thread(target=self.shutdown, daemon=True).start()

    @property
    def port(self):
        return self.server_address[1]


def free_port():
    """A loopback port with no listener at the moment (a refused connection)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
