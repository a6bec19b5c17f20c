"""Loopback stand-in for the maker's HTTP services, used by the tests.

One HTTP server on 127.0.0.1 serves every service under its own path prefix
(see server.SERVICES). Requests are recorded as JSON lines, replies come from
the service handlers in services/ or from canned rules set through /_control/.
"""
