"""A loopback file server that lies: one hostile answer per path.

Every path serves a file of SIZE bytes (byte i is i % 251). The first range of a file
(bytes=0-N) is answered honestly; every later GET gets the path's hostile answer:
  /endless206    a 206 with the right Content-Range and a chunked body that does not end
  /endless302    a 302 to /ok/<path> with a chunked body that does not end
  /huge          HEAD: a length of 10^15; GET: as /endless206
  /wrongrange    a 206 whose Content-Range starts one byte later
  /wrongtotal    a 206 whose Content-Range names another total
  /short         a 206 with the right Content-Length that closes halfway
  /shortchunked  a 206 with a chunked body that ends halfway
  /longer        a 206 with a chunked body one byte longer than the range
  /loop          a 302 to itself
  /tofile        a 302 to file:///etc/passwd
  /probe206      HEAD: no length; the range probe (bytes=0-0) gets a right 206 whose body does not end
  /ok/<name>     always honest
"Endless" stops after LIMIT bytes, so a client without a cap shows in its memory, not in a hang.
Prints "PORT <n>" first, then "GET <path>" for each GET; ends when its standard input closes.
"""
import re
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SIZE = 1 << 20
LIMIT = 256 << 20
HUGE = 10 ** 15
PIECE = bytes(i % 251 for i in range(65536))
OUTPUT = threading.Lock()


def data(first, last):
    return bytes(i % 251 for i in range(first, last + 1))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def range(self):
        m = re.match(r"^bytes=(\d+)-(\d+)$", self.headers.get("Range", ""))
        if not m:
            return 0, SIZE - 1
        return int(m.group(1)), min(int(m.group(2)), SIZE - 1)

    def head(self, status, headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()

    def chunks(self, total):
        sent = 0
        try:
            while sent < total:
                piece = PIECE[:min(len(PIECE), total - sent)]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                sent += len(piece)
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except OSError:
            self.close_connection = True

    def honest(self, first, last, total=SIZE):
        self.head(206, {"Content-Range": "bytes %d-%d/%d" % (first, last, total),
                        "Content-Length": str(last - first + 1), "Accept-Ranges": "bytes"})
        self.wfile.write(data(first, last))

    def do_HEAD(self):
        if self.path == "/probe206":
            return self.head(200, {"Accept-Ranges": "bytes"})
        length = HUGE if self.path == "/huge" else SIZE
        self.head(200, {"Content-Length": str(length), "Accept-Ranges": "bytes"})

    def do_GET(self):
        with OUTPUT:
            sys.stdout.write("GET %s\n" % self.path)
            sys.stdout.flush()
        first, last = self.range()
        if self.path == "/probe206":
            self.head(206, {"Content-Range": "bytes 0-0/%d" % SIZE, "Transfer-Encoding": "chunked"})
            return self.chunks(LIMIT)
        if first == 0 or self.path.startswith("/ok/"):
            return self.honest(first, last)
        chunked = {"Content-Range": "bytes %d-%d/%d" % (first, last, SIZE), "Transfer-Encoding": "chunked"}
        path = self.path
        if path in ("/endless206", "/huge"):
            self.head(206, chunked)
            self.chunks(LIMIT)
        elif path == "/endless302":
            self.head(302, {"Location": "/ok" + path, "Transfer-Encoding": "chunked"})
            self.chunks(LIMIT)
        elif path == "/wrongrange":
            self.head(206, {"Content-Range": "bytes %d-%d/%d" % (first + 1, last, SIZE),
                            "Content-Length": str(last - first)})
            self.wfile.write(data(first + 1, last))
        elif path == "/wrongtotal":
            self.honest(first, last, SIZE + 1)
        elif path == "/short":
            self.head(206, {"Content-Range": "bytes %d-%d/%d" % (first, last, SIZE),
                            "Content-Length": str(last - first + 1)})
            self.wfile.write(data(first, first + (last - first) // 2))
            self.wfile.flush()
            self.close_connection = True
        elif path == "/shortchunked":
            self.head(206, chunked)
            half = data(first, first + (last - first) // 2)
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(half), half))
        elif path == "/longer":
            self.head(206, chunked)
            body = data(first, last) + b"x"
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body))
        elif path == "/loop":
            self.head(302, {"Location": "/loop", "Content-Length": "0"})
        elif path == "/tofile":
            self.head(302, {"Location": "file:///etc/passwd", "Content-Length": "0"})
        else:
            self.head(404, {"Content-Length": "0"})


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with OUTPUT:
        sys.stdout.write("PORT %d\n" % server.server_address[1])
        sys.stdout.flush()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
