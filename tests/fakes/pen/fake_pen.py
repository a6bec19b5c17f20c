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
  unplug                      the dongle is pulled: its pseudo-terminal closes (and --link goes)
  plug                        the dongle comes back on a new pseudo-terminal (--link points at it)
  quit                        the pen goes away
With --pty --link PATH, PATH is a symbolic link to the current pseudo-terminal, as a stable node
name across unplug and plug; "READY" then names PATH.
"""

import argparse
import os
import select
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

    def __init__(self, link=None):
        self.link = link
        self.lock = threading.Lock()
        self.master = self.slave = None
        self.plug()
        self.path = link or self.tty

    def plug(self):
        master, slave = os.openpty()
        tty.setraw(slave)
        tty.setraw(master)
        with self.lock:
            self.master, self.slave, self.tty = master, slave, os.ttyname(slave)
        if self.link:
            staging = self.link + '.new'
            if os.path.lexists(staging):
                os.unlink(staging)
            os.symlink(self.tty, staging)
            os.rename(staging, self.link)

    def unplug(self):
        if self.link and os.path.lexists(self.link):
            os.unlink(self.link)
        with self.lock:
            fds, self.master, self.slave = (self.master, self.slave), None, None
        for fd in fds:
            if fd is not None:
                os.close(fd)

    def write_packet(self, packet):
        with self.lock:
            if self.master is not None:
                try:
                    os.write(self.master, packet)
                except OSError:
                    pass

    def read_loop(self, on_bytes, stop):
        while not stop.is_set():
            with self.lock:
                master = self.master
            if master is None:
                stop.wait(0.05)
                continue
            try:
                readable, _, _ = select.select([master], [], [], 0.1)
                data = os.read(master, 4096) if readable else b""
            except OSError:
                continue
            if data:
                on_bytes(data)

    def close(self):
        self.unplug()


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
    elif verb in ("unplug", "plug") and isinstance(pen.port, PtyPort):
        if verb == "unplug":
            pen.port.unplug()
        else:
            pen.reset()
            pen.port.plug()
    else:
        record("UNKNOWN", line.strip())
    record("DONE", verb)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--pty", action="store_true", help="serve the dongle on a pseudo-terminal")
    where.add_argument("--hid-socket", metavar="PATH", help="serve the HID test socket at PATH")
    parser.add_argument("--link", metavar="PATH", help="with --pty: a symbolic link to the pseudo-terminal")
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

    port = PtyPort(options.link) if options.pty else HidSocketPort(options.hid_socket, options.input_report,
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
