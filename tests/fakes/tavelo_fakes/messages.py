"""Request and reply as the service handlers see them."""
import json
import urllib.parse


class Request:
    """What a service handler sees of one request."""

    def __init__(self, method, service, path, query, headers, body):
        self.method, self.service, self.path = method, service, path
        self.query = query                      # raw query text
        self.args = urllib.parse.parse_qs(query, keep_blank_values=True)
        self.headers = headers                  # lower-case name -> value
        self.body = body                        # bytes
        self.checks = {}                        # findings recorded with the request


class Reply:
    def __init__(self, status=200, body=b"", headers=None, content_type="application/json"):
        self.status, self.body = status, body
        self.headers = dict(headers or {})
        self.content_type = content_type
        self.cut = None     # send only this many body bytes, then close the connection
        self.stall = False  # never answer (until the server stops)

    @classmethod
    def json(cls, value, status=200, headers=None):
        text = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
        return cls(status, text.encode("utf-8"), headers)
