"""What the pen answers: command frames in, reply frames out.

A command frame is its total length (16-bit little-endian, 4) and two command bytes; a reply frame
is its total length, the command echoed and the payload.
"""

import struct

KIND_PEN_READER = "ZAVDevice_PenReader"


def frame(command, payload=b""):
    return struct.pack("<H", 4 + len(payload)) + bytes(command) + bytes(payload)


def status_frame(status, code=None):
    """A pushed status frame: three status bytes, then the 7 code bytes when a code was read."""
    return frame((0x02, 0x00), bytes(status) + (bytes(code) if code is not None else b""))


class PenInfo:
    def __init__(self, serial="ZAV0123456789", model="ZP-20 Reader", firmware=0x01020304,
                 version="V1.2.3 build 2026", storage_path="ZAVBooks", kind=KIND_PEN_READER,
                 audio_format="MP3", audio_parameters="Channels=1;SampleRate=16000;Bitrate=64;"):
        self.serial, self.model, self.firmware, self.version = serial, model, firmware, version
        self.storage_path, self.kind = storage_path, kind
        self.audio_format, self.audio_parameters = audio_format, audio_parameters
        self.identifier = bytes(range(0x10, 0x20))

    def reply(self):
        """The device-information reply: eleven (offset, length) descriptors after the header,
        then the items; every text is followed by a NUL that its length does not count."""
        text = lambda s: s.encode("utf-8")
        items = [text(self.kind), text(self.serial), text(self.model), struct.pack(">I", self.firmware),
                 self.identifier, text(self.version), text(self.storage_path), text(self.audio_format),
                 None, text("AudioParam"), text(self.audio_parameters)]
        body, descriptors, offset = bytearray(), bytearray(), 4 + 44
        for item in items:
            if not item:
                descriptors += struct.pack("<HH", 0, 0)
                continue
            descriptors += struct.pack("<HH", offset + len(body), len(item))
            body += item + b"\0"
        return frame((0x06, 0x00), bytes(descriptors) + bytes(body))


class PenDevice:
    """Answers the commands devicehub sends; the status poll itself never reaches the pen."""

    def __init__(self, info):
        self.info = info
        self.polling = False

    def answer(self, command_frame):
        if len(command_frame) < 4:
            return None
        command = tuple(command_frame[2:4])
        if command == (0x01, 0x00):
            self.polling = True
            return frame(command, b"\0")
        if command == (0x01, 0x01):
            self.polling = False
            return frame(command, b"\0")
        if command == (0x06, 0x00):
            return self.info.reply()
        if command == (0x02, 0x00):
            return frame(command)
        return frame(command, b"\x01")
