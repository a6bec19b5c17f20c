"""The pen's link engine: acknowledges devicehub's data packets, takes its commands, sends the
replies as data packets that wait for devicehub's acknowledgements (5 attempts each), pushes
status frames, and sends an idle 'T' packet now and then so that devicehub knows it is there."""

import queue
import threading

import penlink

ATTEMPTS = 5


class PenSide:
    def __init__(self, port, device, record, ack_timeout=0.3, tick_ms=1000):
        self.port, self.device, self.record = port, device, record
        self.ack_timeout, self.tick_ms = ack_timeout, tick_ms
        self.receiver = penlink.Receiver()
        self.lock = threading.Lock()
        self.answered = threading.Condition(self.lock)
        self.awaiting = None
        self.answer = None
        self.message_lock = threading.Lock()
        self.last_sequence = -1
        self.incoming = bytearray()
        self.silent = False
        self.cut = False
        self.commands = queue.Queue()
        self.stop = threading.Event()

    # ---- incoming -------------------------------------------------------------------------
    def on_bytes(self, data):
        for packet in self.receiver.feed(data):
            self.on_packet(packet)

    def on_packet(self, packet):
        self.record("RECV", packet.describe(), "ok" if packet.valid() else "bad")
        if self.silent:
            return
        if packet.type in (penlink.ACK, penlink.NAK):
            with self.lock:
                if self.awaiting == (packet.high & 0x7F, packet.low):
                    self.answer = packet.type
                    self.answered.notify_all()
            return
        if not packet.valid():
            self.port.write_packet(penlink.build_answer(penlink.NAK, packet.high, packet.low))
        elif packet.type == penlink.RESET:
            self.reset()
            self.port.write_packet(penlink.RESET_ACK)
            self.record("RESET")
        elif packet.type == penlink.DATA:
            self.on_data(packet)

    def on_data(self, packet):
        last = self.last_sequence
        repeat = last >= 0 and packet.sequence == last
        expected = 0 if last < 0 else penlink.next_sequence(last)
        if not repeat and packet.sequence != expected:
            self.port.write_packet(penlink.build_answer(penlink.NAK, packet.high, packet.low))
            return
        self.port.write_packet(penlink.build_answer(penlink.ACK, packet.high, packet.low))
        self.last_sequence = packet.sequence if packet.more else -1
        if repeat:
            return
        self.incoming += packet.payload
        if not packet.more:
            command, self.incoming = bytes(self.incoming), bytearray()
            self.record("COMMAND", command.hex())
            self.commands.put(command)

    def reset(self):
        self.last_sequence = -1
        self.incoming = bytearray()

    # ---- outgoing -------------------------------------------------------------------------
    def send_message(self, ptype, message):
        with self.message_lock:
            for packet in penlink.split_message(ptype, message):
                if self.silent:
                    return False
                if ptype != penlink.PUSHED and not self._transmit(packet):
                    self.record("LOST", message.hex())
                    return False
                if ptype == penlink.PUSHED:
                    self.port.write_packet(packet)
            self.record("SENT", chr(ptype), message.hex() or "-")
            return True

    def _transmit(self, packet):
        for _ in range(ATTEMPTS):
            if self.cut:
                self.cut, self.silent = False, True
                self.port.write_packet(packet[:len(packet) // 2])
                self.record("CUT")
                return False
            with self.lock:
                self.awaiting, self.answer = (packet[2] & 0x7F, packet[3]), None
            self.port.write_packet(packet)
            with self.lock:
                self.answered.wait_for(lambda: self.answer is not None, self.ack_timeout)
                answer, self.awaiting = self.answer, None
            if answer == penlink.ACK:
                return True
        return False

    def send_tick(self):
        if not self.silent and self.message_lock.acquire(blocking=False):
            try:
                self.port.write_packet(penlink.TICK_PACKET)
            finally:
                self.message_lock.release()

    # ---- threads --------------------------------------------------------------------------
    def serve_commands(self):
        while not self.stop.is_set():
            try:
                command = self.commands.get(timeout=0.1)
            except queue.Empty:
                continue
            reply = self.device.answer(command)
            if reply is not None:
                self.send_message(penlink.DATA, reply)

    def tick_loop(self):
        while not self.stop.wait(self.tick_ms / 1000.0 if self.tick_ms > 0 else 0.1):
            if self.tick_ms > 0:
                self.send_tick()
