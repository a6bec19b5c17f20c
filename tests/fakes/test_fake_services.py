#!/usr/bin/python3
"""Self-test of the stand-in: ticket signatures, rules, failure modes, records, TLS."""
import base64
import gzip
import http.client
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from types import SimpleNamespace

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavelo_fakes import keys  # noqa: E402
from tavelo_fakes.server import FakeServer, FakeState  # noqa: E402

SYSTEM_ID = "0123456789abcdef0123456789abcdef"
TICKETS = "/open/aas/ticket-service/v1/tickets"


class FakeServicesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.keys = keys.make_keys(os.path.join(cls.tmp.name, "keys"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, tls=False, pages=None):
        options = SimpleNamespace(system_id=SYSTEM_ID, pages=pages)
        self.record = os.path.join(self.tmp.name, "records-%d.jsonl" % id(self))
        state = FakeState(options, self.record)
        state.public_key = keys.load_public_key(os.path.join(self.keys, keys.SIGN_PUBLIC_KEY))
        pair = (os.path.join(self.keys, keys.TLS_CERT), os.path.join(self.keys, keys.TLS_KEY))
        server = self.server = FakeServer(state, tls=pair if tls else None)
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05})
        thread.start()

        def stop():
            server.stop()
            thread.join()
            server.server_close()
            state.log.close()
        self.addCleanup(stop)

    def connect(self, tls=False, host="127.0.0.1"):
        if tls:
            ctx = ssl.create_default_context(cafile=os.path.join(self.keys, keys.TLS_CERT))
            return http.client.HTTPSConnection(host, self.server.port, context=ctx, timeout=5)
        return http.client.HTTPConnection(host, self.server.port, timeout=5)

    def call(self, method, path, body=None, headers=None):
        conn = self.connect()
        conn.request(method, path, body=body, headers=headers or {})
        reply = conn.getresponse()
        data = reply.read()
        conn.close()
        return reply, data

    def rule(self, **rule):
        reply, data = self.call("POST", "/_control/rules", json.dumps(rule))
        self.assertEqual(reply.status, 200, data)

    def sign(self, text):
        out = subprocess.run(["openssl", "dgst", "-sha1", "-sign",
                              os.path.join(self.keys, keys.SIGN_KEY)],
                             input=text.encode("latin-1"), capture_output=True, check=True)
        return base64.b64encode(out.stdout).decode("ascii")

    def test_ticket_checks_body_and_signature(self):
        self.start()
        good_body = '{"expTime":60000,"subject":"deviceManager","systemId":"%s"}' % SYSTEM_ID
        sign_time = "202416945"
        rows = [
            ("good", good_body, self.sign(SYSTEM_ID + sign_time), sign_time, "SUCCESS"),
            ("blank in body", good_body.replace(",", ", "), self.sign(SYSTEM_ID + sign_time),
             sign_time, "SIGN_INVALID"),
            ("other sign time", good_body, self.sign(SYSTEM_ID + sign_time), "1" + sign_time,
             "SIGN_INVALID"),
            ("other system id", good_body.replace("0123", "9999"),
             self.sign(SYSTEM_ID + sign_time), sign_time, "SIGN_INVALID"),
            ("no signature", good_body, "", sign_time, "SIGN_INVALID"),
        ]
        for name, body, sign, stime, result in rows:
            with self.subTest(name):
                _, data = self.call("POST", TICKETS, body, {"sign": sign, "signTime": stime})
                self.assertEqual(json.loads(data)["resultMsg"], result)
        ticket = "ticket-1-deviceManager"
        self.call("GET", "/open/dms/brand-service/v1/brands", headers={"ticket": ticket})
        self.call("GET", "/open/dms/brand-service/v1/brands", headers={"ticket": "forged"})
        checks = [r["checks"] for r in self.server.state.log.select("/open/dms/brand-service/v1/brands")]
        self.assertEqual(checks, [{"ticketIssued": True}, {"ticketIssued": False}])

    def test_rules_and_failure_modes(self):
        self.start()
        self.rule(path="/own/a", headers={"token": "t-2"}, times=1)
        reply, _ = self.call("GET", "/own/a")
        self.assertEqual(reply.getheader("token"), "t-2")
        reply, _ = self.call("GET", "/own/a")
        self.assertIsNone(reply.getheader("token"))
        self.rule(path="/open", prefix=True, resultMsg="FAILED")
        _, data = self.call("POST", "/open/x/y", "{}")
        self.assertEqual(json.loads(data)["resultMsg"], "FAILED")
        self.rule(path="/mon/x", mode="nonjson", status=500)
        reply, data = self.call("GET", "/mon/x")
        self.assertEqual((reply.status, data), (500, b"<html>not json</html>"))
        self.rule(path="/mon/drop", mode="drop")
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.call("GET", "/mon/drop")
        for bad in ({"path": "/a", "colour": 1}, {"path": "/a", "times": "2"}, {"path": "/a", "mode": "x"},
                    {"path": "/a", "headers": {"token": 5}}, {"times": 1}):
            reply, _ = self.call("POST", "/_control/rules", json.dumps(bad))
            self.assertEqual(reply.status, 400, bad)

    def test_delay_ends_when_the_server_stops(self):
        self.start()
        self.rule(path="/own/slow", delayMs=60000)
        conn = self.connect()
        conn.request("GET", "/own/slow")
        started = time.monotonic()
        threading.Timer(0.3, self.server.stop).start()
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            conn.getresponse()
        self.assertLess(time.monotonic() - started, 10)

    def test_records_are_written_before_the_reply(self):
        self.start()
        self.call("POST", "/feedback/submit?x=1", "héllo".encode("utf-8"), {"X-Test": "1"})
        with open(self.record, encoding="utf-8") as f:
            record = json.loads(f.readline())
        self.assertEqual((record["method"], record["path"], record["query"], record["service"]),
                         ("POST", "/feedback/submit", "x=1", "feedback"))
        self.assertEqual((record["body"], record["headers"]["x-test"]), ("héllo", "1"))
        _, data = self.call("GET", "/_control/requests?path=/feedback/submit")
        self.assertEqual(len(json.loads(data)), 1)
        self.call("POST", "/_control/reset")
        _, data = self.call("GET", "/_control/requests")
        self.assertEqual(json.loads(data), [])

    def test_tls_and_basic_challenge(self):
        self.start(tls=True)
        conn = self.connect(tls=True)
        conn.request("POST", "/_control/rules",
                     json.dumps({"path": "/home/preview/list", "auth": {"user": "u", "password": "p"}}))
        conn.getresponse().read()
        conn.close()
        bodies = {}
        for host, auth, status in (("127.0.0.1", None, 401), ("localhost", "u:p", 200),
                                   ("127.0.0.1", "u:x", 401)):
            conn = self.connect(tls=True, host=host)
            headers = {"Cookie": "JSESSIONID=abc"}
            if auth:
                headers["Authorization"] = "Basic " + base64.b64encode(auth.encode()).decode()
            conn.request("POST", "/home/preview/list?id=4", headers=headers)
            reply = conn.getresponse()
            bodies[status] = reply.read()
            conn.close()
            self.assertEqual(reply.status, status)
        self.assertEqual(json.loads(bodies[200])["previewLists"][0]["fileID"], "4-1")
        records = self.server.state.log.select("/home/preview/list")
        self.assertEqual([r["checks"]["authorised"] for r in records], [False, True, False])

    def test_media_ranges_and_failure_modes(self):
        self.start()
        size = 1100000
        media = bytes((7 * i + 13 * (i >> 9) + 29 * (i >> 19) + 3) & 0xff for i in range(size))
        path = "/media/clip.mp4?size=%d&seed=3" % size
        reply, data = self.call("GET", path, headers={"Range": "bytes=524288-1048575"})
        self.assertEqual((reply.status, reply.getheader("Content-Range")), (206, "bytes 524288-1048575/%d" % size))
        self.assertEqual(data, media[524288:1048576])
        self.assertNotEqual(data, media[:524288])
        for header, status, body in (("bytes=1099990-", 206, media[1099990:]), ("bytes=-5", 206, media[-5:]),
                                     ("bytes=%d-" % size, 416, b""), (None, 200, media)):
            reply, data = self.call("GET", path, headers={"Range": header} if header else {})
            self.assertEqual((reply.status, data), (status, body), header)
        reply, data = self.call("GET", path + "&ignoreRange=1", headers={"Range": "bytes=10-19"})
        self.assertEqual((reply.status, len(data)), (200, size))
        conn = self.connect()
        conn.request("GET", path + "&cut=1000", headers={"Range": "bytes=0-524287"})
        reply = conn.getresponse()
        self.assertEqual(reply.getheader("Content-Length"), "524288")
        with self.assertRaises(http.client.IncompleteRead) as cut:
            reply.read()
        self.assertEqual(len(cut.exception.partial), 1000)
        conn.close()
        stall = "/media/s.mp3?size=10&stallAfter=1"
        self.assertEqual(self.call("GET", stall)[0].status, 200)
        conn = self.connect()
        conn.sock = None
        conn.timeout = 0.5
        conn.request("GET", stall)
        with self.assertRaises(OSError):
            conn.getresponse()
        conn.close()
        self.assertEqual([r["checks"].get("stalled") for r in self.server.state.log.select("/media/s.mp3")],
                         [None, True])

    def test_file_service_modes(self):
        self.start()
        add = lambda name, **modes: self.call("POST", "/_control/files", json.dumps(
            {"name": name, "size": 1000, "seed": 3, "modes": modes}))
        add("f")
        reply, whole = self.call("GET", "/files/f")
        etag = reply.getheader("ETag")
        self.assertEqual((reply.status, len(whole)), (200, 1000))
        reply, part = self.call("GET", "/files/f", headers={"Range": "bytes=990-", "If-Range": etag})
        self.assertEqual((reply.status, reply.getheader("Content-Range"), part), (206, "bytes 990-999/1000", whole[990:]))
        reply, _ = self.call("GET", "/files/f", headers={"Range": "bytes=990-", "If-Range": '"other"'})
        self.assertEqual(reply.status, 200)
        reply, _ = self.call("GET", "/files/f", headers={"Range": "bytes=1000-"})
        self.assertEqual((reply.status, reply.getheader("Content-Range")), (416, "bytes */1000"))
        for kind in ("hop", "rhop"):
            reply, _ = self.call("GET", "/files/%s/1/f" % kind)
            self.assertEqual(reply.status, 302)
        add("c", chunked=True)
        reply, data = self.call("GET", "/files/c", headers={"Range": "bytes=10-"})
        self.assertEqual((reply.status, reply.getheader("Transfer-Encoding"), data), (200, "chunked", whole))
        add("z", gzip=True)
        reply, data = self.call("GET", "/files/z")
        self.assertEqual((reply.getheader("Content-Encoding"), gzip.decompress(data)), ("gzip", whole))
        add("s", status=503, statusTimes=1)
        self.assertEqual(self.call("GET", "/files/s")[0].status, 503)
        self.assertEqual(self.call("GET", "/files/s")[0].status, 200)
        add("r", replaceAfter=1)
        self.assertEqual(self.call("GET", "/files/r")[0].getheader("ETag"), etag)
        self.assertNotEqual(self.call("GET", "/files/r")[0].getheader("ETag"), etag)
        add("k", cutAfter=100)
        conn = self.connect()
        conn.request("GET", "/files/k")
        reply = conn.getresponse()
        with self.assertRaises(http.client.IncompleteRead):
            reply.read()
        conn.close()
        _, data = self.call("GET", "/_control/files/k")
        self.assertEqual(json.loads(data)["bytesSent"], 100)

    def curl(self, path, *args):
        """Status line and headers (lower-case names) and the body of curl's answer."""
        out = subprocess.run(["curl", "-sS", "--max-time", "20", "-D", "-", *args,
                              "http://127.0.0.1:%d%s" % (self.server.port, path)],
                             capture_output=True, check=False)
        head, _, body = out.stdout.partition(b"\r\n\r\n")
        while body.startswith(b"HTTP/1.1 ") and "-L" in args:  # the answer after the redirects
            head, _, body = body.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = dict((k.strip().lower(), v.strip()) for k, _, v in (line.partition(":") for line in lines[1:]))
        return int(lines[0].split()[1]) if lines[0] else 0, headers, body

    def test_file_service_download_modes_with_curl(self):
        self.start()
        add = lambda name, size=1000, **modes: self.call("POST", "/_control/files", json.dumps(
            {"name": name, "size": size, "seed": 3, "modes": modes}))
        add("a", acceptRanges="absent", acceptRangesTimes=1)
        self.assertNotIn("accept-ranges", self.curl("/files/a", "-I")[1])
        self.assertEqual(self.curl("/files/a", "-I")[1]["accept-ranges"], "bytes")
        for value in ("none", "Bytes"):
            add("v", acceptRanges=value)
            self.assertEqual(self.curl("/files/v", "-I")[1]["accept-ranges"], value)
        add("h", headNoLength=True)
        status, headers, _ = self.curl("/files/h", "-I")
        self.assertEqual((status, "content-length" in headers), (200, False))
        self.assertEqual(len(self.curl("/files/h")[2]), 1000)
        whole = self.curl("/files/h")[2]
        add("i", ignoreRange=True, ignoreRangeTimes=1)
        self.assertEqual(self.curl("/files/i", "-r", "0-0")[0], 200)
        self.assertEqual(self.curl("/files/i", "-r", "0-0")[0], 206)
        for bad, crange, body in (("start", "bytes 11-19/1000", whole[11:20]), ("total", "bytes 10-19/*", whole[10:20]),
                                  ("longer", "bytes 10-19/1000", whole[10:21])):
            add("b", badRange=bad)
            status, headers, data = self.curl("/files/b", "-r", "10-19")
            self.assertEqual((status, headers["content-range"], data), (206, crange, body), bad)
        add("d", contentDisposition='attachment; filename="x.zav"')
        self.assertEqual(self.curl("/files/d", "-I")[1]["content-disposition"], 'attachment; filename="x.zav"')
        add("t", size=200000, throttle=400000)
        started = time.monotonic()
        self.assertEqual(len(self.curl("/files/t")[2]), 200000)
        self.assertGreater(time.monotonic() - started, 0.4)
        for status in (301, 307):
            add("r%d" % status, redirects=3, redirectStatus=status, redirectTimes=1)
            code, headers, _ = self.curl("/files/r%d" % status)
            self.assertEqual(code, status)
            _, _, data = self.curl("/files/r%d" % status, "-L")
            self.assertEqual(data, whole)
        add("f")
        code, headers, _ = self.curl("/files/toscheme/ftp/f")
        self.assertEqual((code, headers["location"]), (302, "ftp://127.0.0.1:%d/files/f" % self.server.port))
        self.assertEqual(self.curl("/files/hop/2/f?status=307")[0], 307)
        self.assertEqual(self.curl("/files/hop/2/f?status=307", "-L")[2], whole)
        self.call("POST", "/_control/files", json.dumps({"name": "g", "bodyBase64": "aGVsbG8=",
                                                         "modes": {"status": 404, "statusWithFile": True}}))
        self.assertEqual(self.curl("/files/g?v=2")[::2], (404, b"hello"))
        # Large enough that the refused first answer cannot fit in the loopback buffers, so the
        # server meets the hang-up while it writes.
        add("k", size=32000000)
        subprocess.run(["curl", "-s", "--max-filesize", "1", "-o", "/dev/null",
                        "http://127.0.0.1:%d/files/k" % self.server.port], check=False)
        self.curl("/files/k", "-o", "/dev/null")
        for _ in range(50):
            stats = json.loads(self.call("GET", "/_control/files/k")[1])
            if stats["requests"] == 2 and stats["hangups"] == 1:
                break
            time.sleep(0.05)
        self.assertEqual((stats["requests"], stats["hangups"]), (2, 1))
        self.assertLess(stats["bytesSent"], 2 * 32000000)

    def test_version_service(self):
        self.start()
        self.call("POST", "/_control/versions", json.dumps(
            {"check": {"a b+c": {"returnCode": "00000000"}}, "products": {"x/y": {"returnCode": "1"}}}))
        _, data = self.call("GET", "/upgrade/versionserver/openapi/v1/version/checkLatestVersion?systemName=a%20b%2Bc")
        self.assertEqual(json.loads(data), {"returnCode": "00000000"})
        _, data = self.call("GET", "/upgrade/versionserver/openapi/v1/product/info/x%2Fy")
        self.assertEqual(json.loads(data), {"returnCode": "1"})
        records = self.server.state.log.select()
        self.assertEqual(records[0]["checks"]["systemName"], "a b+c")
        self.assertEqual((records[1]["checks"]["product"], records[1]["checks"]["segments"]), ("x/y", 1))

    def test_feedback_and_collect(self):
        self.start()
        boundary = "b0undary"
        body = ("--%s\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\n{\"string\": \"t\"}\r\n"
                "--%s\r\nContent-Disposition: form-data; name=\"file\";filename=\"a_0.png\"\r\n\r\nPNGDATA\r\n"
                "--%s--\r\n" % (boundary, boundary, boundary)).encode()
        reply, data = self.call("POST", "/feedback/feedback/clientdata", body,
                                {"Content-Type": "multipart/form-data; boundary=" + boundary})
        self.assertEqual(json.loads(data), {"status": 0})
        checks = self.server.state.log.select("/feedback/feedback/clientdata")[0]["checks"]
        self.assertEqual(checks["content"], {"string": "t"})
        self.assertEqual([(p["filename"], p["size"]) for p in checks["parts"]], [(None, 15), ("a_0.png", 7)])
        for payload, strings in (('[{"a": "x", "b": {"c": "y"}}]', True), ('[{"a": 1}]', False), ('{}', False)):
            reply, _ = self.call("POST", "/collect/isli_fullflow", payload, {"Content-Type": "application/json"})
            self.assertEqual(reply.status, 200)
            self.assertEqual(self.server.state.log.select("/collect/isli_fullflow")[-1]["checks"]["stringRecords"], strings)

    def test_pages(self):
        pages = os.path.join(self.tmp.name, "pages")
        os.makedirs(os.path.join(pages, "sub"), exist_ok=True)
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write("<p>home</p>")
        with open(os.path.join(pages, "sub", "a.js"), "w") as f:
            f.write("var a;")
        with open(os.path.join(self.tmp.name, "secret.txt"), "w") as f:
            f.write("outside")
        self.start(pages=pages)
        for path, status, body in (("/home", 200, b"<p>home</p>"), ("/home/", 200, b"<p>home</p>"),
                                   ("/home/sub/a.js", 200, b"var a;"), ("/home/sub", 404, None),
                                   ("/home/../secret.txt", 404, None), ("/home/%2e%2e/secret.txt", 404, None),
                                   ("/home/nothing.html", 404, None)):
            reply, data = self.call("GET", path)
            self.assertEqual(reply.status, status, path)
            if body is not None:
                self.assertEqual(data, body, path)
        reply, _ = self.call("GET", "/home/sub/a.js")
        self.assertTrue(reply.getheader("Content-Type").startswith("text/javascript")
                        or reply.getheader("Content-Type").startswith("application/javascript"))
        reply, data = self.call("GET", "/home/preview/list?id=1")
        self.assertEqual(reply.status, 200)
        self.start()
        reply, data = self.call("GET", "/home/anything")
        self.assertEqual(json.loads(data)["resultCode"], "00000000")

    def test_goods_by_prefix(self):
        self.start()
        self.call("POST", "/_control/goods", json.dumps({"goods": [
            {"id": 7, "prefixCode": "1234567890"}, {"id": 8, "prefixCode": "1"}, {"id": 9, "prefixCode": "1234567890"},
            {"id": 10}]}))
        for prefix, ids in (("1234567890", ["7", "9"]), ("1", ["8"]), ("", []), ("555", [])):
            _, data = self.call("GET", "/own/pgsm/v1/goods/get/" + prefix)
            self.assertEqual(json.loads(data), {"resultCode": "00000000", "resultMsg": "SUCCESS", "data": ids}, prefix)


if __name__ == "__main__":
    unittest.main()
