"""The pen's side of the packet link: packet building and the receiving state machine.

A packet is 0x5C, a type letter, the sequence word (bit 15: more packets of this message follow),
a length byte (payload bytes + 1), the payload with every 0x5C doubled, and a checksum (doubled
when it is 0x5C). Header bytes never carry 0x5C: a sequence low byte of 0x5C or more goes out one
higher, a length byte of 0x5C goes out as 0xFF. The checksum is the sum of type, sequence bytes,
length byte and payload modulo 256, taken before those adjustments.
"""

ESCAPE = 0x5C
DATA, PUSHED, ACK, NAK, RESET, TICK = (ord(c) for c in "SPANRT")
TYPE_LETTERS = {DATA, PUSHED, ACK, NAK, RESET}
PACKET_LIMIT = 128
LAST_SEQUENCE = 0x3FFF


def checksum(ptype, high, low, length, payload):
    return (ptype + high + low + length + sum(payload)) & 0xFF


def next_sequence(sequence):
    return 0 if sequence >= LAST_SEQUENCE else sequence + 1


def _escaped(byte):
    return bytes([byte, byte]) if byte == ESCAPE else bytes([byte])


def build_packet(ptype, sequence, message, limit=PACKET_LIMIT):
    """One packet from the start of message; returns (packet bytes, payload bytes taken)."""
    taken, written = 0, 5
    while taken < len(message) and written < limit - 2:
        written += 2 if message[taken] == ESCAPE else 1
        taken += 1
    word = (sequence & 0x7FFF) | (0x8000 if taken < len(message) else 0)
    high, low = word >> 8, word & 0xFF
    length = taken + 1
    sent_high = high if (high & 0x7F) < ESCAPE else (high & 0x80) | (((high & 0x7F) + 1) & 0x7F)
    sent_low = (low + 1) & 0xFF if low >= ESCAPE else low
    out = bytearray([ESCAPE, ptype, sent_high, sent_low, 0xFF if length == ESCAPE else length])
    for byte in message[:taken]:
        out += _escaped(byte)
    out += _escaped(checksum(ptype, high, low, length, message[:taken]))
    return bytes(out), taken


def split_message(ptype, message, limit=PACKET_LIMIT):
    packets, offset, sequence = [], 0, 0
    while True:
        packet, taken = build_packet(ptype, sequence, message[offset:], limit)
        packets.append(packet)
        offset += taken
        sequence = next_sequence(sequence)
        if offset >= len(message):
            return packets


def build_answer(ptype, high, low):
    high &= 0x7F
    return bytes([ESCAPE, ptype, high, low, 1]) + _escaped(checksum(ptype, high, low, 1, b""))


RESET_PACKET = build_answer(RESET, 0, 0)
RESET_ACK = build_answer(ACK, 0, 0)
TICK_PACKET = build_answer(TICK, 0, 0)


class Packet:
    def __init__(self, ptype):
        self.type = ptype
        self.high = self.low = self.length = 0
        self.payload = bytearray()
        self.checksum = 0

    @property
    def sequence(self):
        return ((self.high & 0x7F) << 8) | self.low

    @property
    def more(self):
        return bool(self.high & 0x80)

    def valid(self):
        return self.length != 0 and checksum(self.type, self.high, self.low, self.length,
                                             self.payload) == self.checksum

    def describe(self):
        return "%s %02x %02x %02x %s %02x" % (chr(self.type), self.high, self.low, self.length,
                                              self.payload.hex() or "-", self.checksum)


class Receiver:
    """Byte-at-a-time packet assembly; feed() returns the packets completed by a chunk."""

    def __init__(self):
        self.state = "idle"
        self.packet = None

    def feed(self, data):
        done = []
        for byte in data:
            packet = self._byte(byte)
            if packet is not None:
                done.append(packet)
        return done

    def _start(self, ptype):
        self.packet = Packet(ptype)
        self.state = "high"

    def _append(self, byte):
        self.packet.payload.append(byte)
        self.state = "checksum" if len(self.packet.payload) + 1 >= self.packet.length else "payload"

    def _complete(self, byte):
        self.packet.checksum = byte
        self.state = "idle"
        return self.packet

    def _byte(self, byte):
        esc = byte == ESCAPE
        state, packet = self.state, self.packet
        if state == "idle":
            self.state = "start" if esc else "idle"
        elif state == "start":
            if byte in TYPE_LETTERS or byte == TICK:
                self._start(byte)
            else:
                self.state = "idle"
        elif state == "high":
            packet.payload = bytearray()
            if esc:
                self.state = "start"
            else:
                packet.high, self.state = byte, "low"
        elif state == "low":
            packet.low, self.state = byte, ("start" if esc else "length")
        elif state == "length":
            packet.length = ESCAPE if byte == 0xFF else byte
            self.state = "start" if esc else ("idle" if packet.length == 0 else "first")
        elif state == "first" and packet.length == 1:
            if not esc:
                return self._complete(byte)
            self.state = "checksum-escape"
        elif state in ("first", "payload"):
            if esc:
                self.state = "payload-escape"
            else:
                self._append(byte)
        elif state == "payload-escape":
            if esc:
                self._append(ESCAPE)
            elif byte in TYPE_LETTERS:
                self._start(byte)
            else:
                self.state = "idle"
        elif state == "checksum":
            if not esc:
                return self._complete(byte)
            self.state = "checksum-escape"
        elif state == "checksum-escape":
            if esc:
                return self._complete(ESCAPE)
            if byte in TYPE_LETTERS:
                self._start(byte)
            else:
                self.state = "idle"
        return None
