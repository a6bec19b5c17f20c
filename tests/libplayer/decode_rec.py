#!/usr/bin/env python3
"""Independent reader of a media cache's block record ("_rec" file), for the tests.

usage: decode_rec.py REC MEDIA DATA

Decodes REC with struct (big-endian: block size; downloaded map; position map; parts; media size;
three texts), checks it against MEDIA (the original bytes) and DATA (the cache file): block size
524288, the media's size, blocks 0 ... n-1 in every collection with their byte ranges, maps
stored highest index first, empty texts, nothing after them; every present block's bytes in DATA
at its position equal the media's. Prints {"size": bytes of REC, "present": [block, ...]} as JSON;
exits 1 with a message on the first difference.
"""
import json
import struct
import sys

BLOCK = 524288


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            fail("record ends early at byte %d" % self.pos)
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values


def fail(message):
    print("decode_rec.py: " + message, file=sys.stderr)
    sys.exit(1)


def read_map(reader, n, value_fmt):
    (count,) = reader.take(">I")
    if count != n:
        fail("map count %d, expected %d" % (count, n))
    entries = [reader.take(">q" + value_fmt) for _ in range(count)]
    keys = [e[0] for e in entries]
    if keys != list(range(n - 1, -1, -1)):
        fail("map keys %r are not n-1 ... 0" % keys)
    return {key: value for key, value in entries}


def main():
    if len(sys.argv) != 4:
        fail("usage: decode_rec.py REC MEDIA DATA")
    record = open(sys.argv[1], "rb").read()
    media = open(sys.argv[2], "rb").read()
    cache = open(sys.argv[3], "rb").read()
    n = (len(media) + BLOCK - 1) // BLOCK
    reader = Reader(record)
    (block,) = reader.take(">q")
    if block != BLOCK:
        fail("block size %d" % block)
    downloaded = read_map(reader, n, "B")
    positions = read_map(reader, n, "q")
    (parts,) = reader.take(">I")
    if parts != n:
        fail("part count %d, expected %d" % (parts, n))
    for i in range(n):
        start, end = reader.take(">qq")
        if (start, end) != (i * BLOCK, min((i + 1) * BLOCK, len(media)) - 1):
            fail("part %d is %d-%d" % (i, start, end))
    (size,) = reader.take(">q")
    if size != len(media):
        fail("media size %d, expected %d" % (size, len(media)))
    for i in range(3):
        (length,) = reader.take(">I")
        if length != 0:
            fail("text %d has length 0x%x, expected an empty text" % (i, length))
    if reader.pos != len(record):
        fail("%d bytes after the record" % (len(record) - reader.pos))
    present = []
    for i in range(n):
        if downloaded[i] not in (0, 1):
            fail("block %d has flag %d" % (i, downloaded[i]))
        if downloaded[i]:
            start = i * BLOCK
            want = media[start:start + BLOCK]
            got = cache[positions[i]:positions[i] + len(want)]
            if got != want:
                fail("block %d at cache position %d differs from the media" % (i, positions[i]))
            present.append(i)
    print(json.dumps({"size": len(record), "present": present}))


if __name__ == "__main__":
    main()
