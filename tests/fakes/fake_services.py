#!/usr/bin/python3
"""Starts the loopback stand-in for the maker's HTTP services.

  fake_services.py [--port N] [--record FILE] [--keys-dir DIR] [--system-id ID]
                   [--tls] [--watch-stdin] [--make-keys] [--pages DIR]

Listens on 127.0.0.1 (port 0: any free port) and prints "READY <port>" once it
accepts connections. Services live under /own, /open, /mon, /home, /isli and
/feedback; tests steer it through /_control/ (see tavelo_fakes/control.py and
tavelo_fakes/rules.py). --keys-dir holds the test keys (made there when
missing): the ticket service checks signatures with its sign_pub.pem, and --tls
serves https with its tls_cert.pem. --watch-stdin ends the server when its
standard input closes, so it cannot outlive the test that started it. --pages DIR
serves the fixture pages of DIR under /home, index.html at its base address.
"""
import argparse
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavelo_fakes import keys  # noqa: E402
from tavelo_fakes.server import FakeServer, FakeState  # noqa: E402


def parse_args(argv):
    p = argparse.ArgumentParser(description="Loopback stand-in for the maker's HTTP services.")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--record", help="append every request as a JSON line to this file")
    p.add_argument("--keys-dir", help="folder of the test keys (made when missing)")
    p.add_argument("--make-keys", action="store_true", help="only make the keys, then end")
    p.add_argument("--system-id", default="", help="system identifier the ticket service expects")
    p.add_argument("--tls", action="store_true", help="serve https with the test certificate")
    p.add_argument("--pages", help="folder of web pages served under /home (index.html at its base)")
    p.add_argument("--watch-stdin", action="store_true", help="end when standard input closes")
    return p.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    if (args.tls or args.make_keys) and not args.keys_dir:
        sys.exit("--tls and --make-keys need --keys-dir")
    if args.keys_dir:
        keys.make_keys(args.keys_dir)
        if args.make_keys:
            return 0
    state = FakeState(args, args.record)
    if args.keys_dir:
        state.public_key = keys.load_public_key(os.path.join(args.keys_dir, keys.SIGN_PUBLIC_KEY))
    tls = None
    if args.tls:
        tls = (os.path.join(args.keys_dir, keys.TLS_CERT), os.path.join(args.keys_dir, keys.TLS_KEY))
    server = FakeServer(state, port=args.port, tls=tls)
    signal.signal(signal.SIGTERM, lambda *_: server.stop())
    signal.signal(signal.SIGINT, lambda *_: server.stop())
    if args.watch_stdin:
        threading.Thread(target=lambda: (sys.stdin.read(), server.stop()), daemon=True).start()
    print("READY %d" % server.port, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        state.log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
