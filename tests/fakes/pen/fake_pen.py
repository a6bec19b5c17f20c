#!/usr/bin/python3
"""A stand-in for the reading pen, speaking the packet link over a pseudo-terminal (the serial
dongle) or over the HID test socket (SOCK_SEQPACKET, one report per message, id byte first; the
first message to each client is the report descriptor).

Standard output: "READY <tty path or socket path>", then one record per line:
  RECV <type> <seq hi> <seq lo> <length> <payload hex|-> <checksum> ok|bad
  REPORT <length> <report id> <data hex>    each output report that came in (HID)
  COMMAND <frame hex>                       each command message the pen took
  RESET                                     the link was reset by devicehub
  SENT <type> <payload hex|->               each message the pen sent (after its acknowledgements)
  LOST <payload hex>                        a message the pen gave up on (no acknowledgement)
  CONNECTED / DISCONNECTED                  a HID client came or went
Standard input, one command per line:
  push <hex>                  a pushed 'P' message with these bytes
  status <3 bytes hex> [<7 bytes hex>]   a pushed status frame (with a code)
  raw <hex>                   these bytes as they stand (garbage, broken packets)
  silent on|off               take nothing in and send nothing out
  cut on                      send only the first half of the next reply packet, then fall silent
  tick <ms>                   the period of the pen's idle 'T' packets (0: none)
  quit                        the pen goes away
"""

import argparse
import os
import selectors
import socket
import struct
import sys
import threading
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import penlink  # noqa: E402
from pendevice import PenDevice, PenInfo, status_frame  # noqa: E402
from penside import PenSide  # noqa: E402

_print_lock = threading.Lock()


def record(*parts):
    with _print_lock:
        sys.stdout.write(" ".join(str(p) for p in parts) + "\n")
        sys.stdout.flush()


class PtyPort:
    """The dongle: the pen writes packets to the master side of a pseudo-terminal."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        tty.setraw(self.master)
        self.path = os.ttyname(self.slave)
        self.lock = threading.Lock()

    def write_packet(self, packet):
        with self.lock:
            os.write(self.master, packet)

    def read_loop(self, on_bytes, stop):
        selector = selectors.DefaultSelector()
        selector.register(self.master, selectors.EVENT_READ)
        while not stop.is_set():
            if selector.select(0.1):
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    continue
                if data:
                    on_bytes(data)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def report_descriptor(input_length, output_length):
    """A vendor-defined interface with one unnumbered input and one output report."""
    def count(n):
        return bytes([0x96]) + struct.pack("<H", n) if n > 255 else bytes([0x95, n])
    return (bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08])
            + count(input_length - 1) + bytes([0x09, 0x01, 0x81, 0x02])
            + count(output_length - 1) + bytes([0x09, 0x01, 0x91, 0x02, 0xC0]))


class HidSocketPort:
    """The HID test backend: one client at a time; a client that goes is replaced by the next."""

    def __init__(self, path, input_length, output_length):
        self.path, self.input_length, self.output_length = path, input_length, output_length
        if os.path.exists(path):
            os.unlink(path)
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.server.bind(path)
        self.server.listen(4)
        self.client = None
        self.lock = threading.Lock()
        self.on_connect = None

    def write_packet(self, packet):
        piece = self.input_length - 1
        with self.lock:
            if self.client is None:
                return
            for offset in range(0, len(packet), piece):
                data = packet[offset:offset + piece]
                report = b"\0" + data + bytes(piece - len(data))
                try:
                    self.client.send(report)
                except OSError:
                    return

    def _accept(self):
        client, _ = self.server.accept()
        client.send(report_descriptor(self.input_length, self.output_length))
        with self.lock:
            if self.client is not None:
                self.client.close()
            self.client = client
        record("CONNECTED")
        if self.on_connect:
            self.on_connect()

    def _drop(self):
        with self.lock:
            if self.client is not None:
                self.client.close()
            self.client = None
        record("DISCONNECTED")

    def read_loop(self, on_bytes, stop):
        while not stop.is_set():
            watched = [self.server] + ([self.client] if self.client is not None else [])
            selector = selectors.DefaultSelector()
            for s in watched:
                selector.register(s, selectors.EVENT_READ)
            for key, _ in selector.select(0.1):
                if key.fileobj is self.server:
                    self._accept()
                    continue
                try:
                    report = self.client.recv(65536)
                except OSError:
                    report = b""
                if not report:
                    self._drop()
                    continue
                record("REPORT", len(report), report[0], report[1:].hex())
                on_bytes(report[1:])
            selector.close()

    def close(self):
        self._drop()
        self.server.close()
        try:
            os.unlink(self.path)
        except OSError:
            pass


def control(pen, line):
    words = line.split()
    if not words:
        return True
    verb, args = words[0], words[1:]
    if verb == "quit":
        return False
    if verb == "push" and args:
        pen.send_message(penlink.PUSHED, bytes.fromhex(args[0]))
    elif verb == "status" and args:
        code = bytes.fromhex(args[1]) if len(args) > 1 else None
        pen.send_message(penlink.PUSHED, status_frame(bytes.fromhex(args[0]), code))
    elif verb == "raw" and args:
        pen.port.write_packet(bytes.fromhex(args[0]))
    elif verb == "silent" and args:
        pen.silent = args[0] == "on"
    elif verb == "cut":
        pen.cut = True
    elif verb == "tick" and args:
        pen.tick_ms = int(args[0])
    else:
        record("UNKNOWN", line.strip())
    record("DONE", verb)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--pty", action="store_true", help="serve the dongle on a pseudo-terminal")
    where.add_argument("--hid-socket", metavar="PATH", help="serve the HID test socket at PATH")
    parser.add_argument("--input-report", type=int, default=65, help="input report length with id byte")
    parser.add_argument("--output-report", type=int, default=65, help="output report length with id byte")
    parser.add_argument("--serial", default="ZAV0123456789")
    parser.add_argument("--model", default="ZP-20 Reader")
    parser.add_argument("--firmware", type=lambda s: int(s, 0), default=0x01020304)
    parser.add_argument("--version", default="V1.2.3 build 2026")
    parser.add_argument("--identifier", type=bytes.fromhex, help="the 16 identifier bytes as hex")
    parser.add_argument("--ack-timeout-ms", type=int, default=300)
    parser.add_argument("--tick-ms", type=int, default=1000)
    options = parser.parse_args()

    port = PtyPort() if options.pty else HidSocketPort(options.hid_socket, options.input_report,
                                                       options.output_report)
    info = PenInfo(serial=options.serial, model=options.model, firmware=options.firmware, version=options.version)
    if options.identifier is not None:
        info.identifier = options.identifier
    pen = PenSide(port, PenDevice(info), record, options.ack_timeout_ms / 1000.0, options.tick_ms)

    def connected():
        pen.reset()
        pen.send_tick()
    if isinstance(port, HidSocketPort):
        port.on_connect = connected
    threads = [threading.Thread(target=port.read_loop, args=(pen.on_bytes, pen.stop), daemon=True),
               threading.Thread(target=pen.serve_commands, daemon=True),
               threading.Thread(target=pen.tick_loop, daemon=True)]
    for thread in threads:
        thread.start()
    record("READY", port.path)
    try:
        for line in sys.stdin:
            if not control(pen, line):
                break
    finally:
        pen.stop.set()
        pen.silent = True
        for thread in threads:
            thread.join(2)
        port.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
