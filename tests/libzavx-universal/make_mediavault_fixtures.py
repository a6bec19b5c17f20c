#!/usr/bin/python3
"""Writes the container files that the media-server library's tests read.

Every clip inside a container starts with "CLIP:<name>:" and has a length of its own, so a test
can tell from the bytes (or the size) which clip an entry names. Usage: make_mediavault_fixtures.py OUTDIR
"""
import io
import os
import struct
import sys
import zipfile

HEADER_SIZE = 1072
EXT_HEAD_SIZE = 1312


def clip(name, length):
    head = b"CLIP:" + name.encode() + b":"
    body = (head + b"." * max(0, length - len(head)))[:length]
    return body


def align16(n):
    return (n + 15) // 16 * 16


def u24be(v):
    return struct.pack(">I", v)[1:]


def utf16_field(text):
    data = text.encode("utf-16-le")[:512]
    return data + b"\0" * (512 - len(data))


class Zav:
    """A .zav container: header, extended head, service block, index table, find records,
    image and hot-area block, then the clips. Attributes may be changed before build()."""

    def __init__(self, prefix, service=0, item_type=1, suffix_min=0, suffix_max=0):
        self.flag = b"ZAV\0"
        self.version = 14
        self.prefix = prefix
        self.audio_format = 0
        self.item_type = item_type
        self.book = "Book of " + str(prefix)
        self.publishing = "Korvane Press"
        self.uuid = bytes((prefix + i) & 0xFF for i in range(16))
        self.ext_len = EXT_HEAD_SIZE
        self.complete = 1
        self.language_version = 3
        self.service = service
        self.ranges = []
        self.range_count = None          # stored count when it should differ from the list
        self.suffix_min = suffix_min
        self.suffix_max = suffix_max
        self.items = {}                  # suffix -> dict(clip=(name, len) | raw=(off16, len), find=...)
        self.images = None               # list of (name, len) | ("bad", len) ; None = no block
        self.hotlinks = []               # (id, page, [[(kind, x1, y1, x2, y2, x3, y3), ...], ...])
        self.tail = []                   # raw blocks appended at the end: (key, bytes)
        self.patches = []                # (offset or callable(layout), bytes) applied after build
        self.image_block_patch = {}      # field -> value for broken image blocks
        self.fix_checksum = True
        self.truncate = None             # cut the file to this many bytes

    def clip_item(self, suffix, name, length, find=None):
        self.items[suffix] = {"clip": (name, length), "find": find}

    def build(self):
        layout = {}
        clips = []                       # (key, bytes); offsets filled after placement
        service_block = self._service_block()
        pos = align16(HEADER_SIZE + EXT_HEAD_SIZE)
        layout["service"] = pos
        pos = align16(pos + len(service_block))
        layout["index"] = pos
        count = self.suffix_max - self.suffix_min + 1 if self.suffix_max >= self.suffix_min else 0
        item_size = 8 if self.item_type == 0 else 16
        pos = align16(pos + 10 + min(count, 100000) * item_size)
        finds = {}
        for suffix, item in sorted(self.items.items()):
            if item.get("find") and "at" not in item["find"]:
                finds[suffix] = pos
                pos = align16(pos + self._find_size(item["find"]))
        layout["finds"] = finds
        image_block_size = self._image_block_size()
        layout["image"] = pos if self.images is not None else 0
        pos = align16(pos + image_block_size) if self.images is not None else pos
        # Clips: item clips, find clips, page images.
        placed = {}

        def place(name, length):
            nonlocal pos
            if name not in placed:
                placed[name] = (pos, length)
                clips.append((pos, clip(name, length)))
                pos = align16(pos + length)
            return placed[name]

        for suffix, item in sorted(self.items.items()):
            if "clip" in item and item["clip"]:
                place(*item["clip"])
            for refs in (item.get("find") or {}).get("refs", {}).values():
                for ref in refs:
                    place(*ref)
        for image in self.images or []:
            if image[0] != "bad":
                place(*image)
        for key, data in self.tail:
            layout[key] = pos
            clips.append((pos, data))
            pos = align16(pos + len(data))
        total = pos
        layout["placed"] = placed
        layout["size"] = total
        out = bytearray(total)
        out[0:HEADER_SIZE] = self._header(layout)
        out[HEADER_SIZE:HEADER_SIZE + EXT_HEAD_SIZE] = self._ext_head(layout, service_block)
        out[layout["service"]:layout["service"] + len(service_block)] = service_block
        table = self._index_table(layout, count, total)
        out[layout["index"]:layout["index"] + len(table)] = table[:total - layout["index"]]
        for suffix, at in finds.items():
            data = self._find_record(self.items[suffix]["find"], placed)
            out[at:at + len(data)] = data
        if self.images is not None:
            data = self._image_block(placed, total)
            out[layout["image"]:layout["image"] + len(data)] = data
        for at, data in clips:
            out[at:at + len(data)] = data
        for where, data in self.patches:
            at = where(layout) if callable(where) else where
            out[at:at + len(data)] = data
        if self.truncate is not None:
            del out[self.truncate:]
        return bytes(out), layout

    def _header(self, layout):
        h = bytearray(HEADER_SIZE)
        h[0:4] = self.flag
        h[4] = self.version
        h[5:13] = struct.pack(">Q", self.prefix)
        h[13] = self.audio_format
        h[14] = self.item_type
        h[15:527] = utf16_field(self.book)
        h[527:1039] = utf16_field(self.publishing)
        h[1039:1055] = self.uuid
        h[1055:1059] = struct.pack(">I", layout.get("index_override", layout["index"]) // 16)
        h[1068:1072] = struct.pack("<I", self.ext_len)
        return h

    def _ext_head(self, layout, service_block):
        e = bytearray(EXT_HEAD_SIZE)
        e[16:18] = struct.pack(">H", self.language_version)
        e[18] = self.complete
        e[1048:1052] = struct.pack(">I", layout["image"] // 16)
        e[1092:1096] = struct.pack(">I", layout.get("service_override", layout["service"]) // 16)
        e[1096:1100] = struct.pack(">I", len(service_block))
        return e

    def _service_block(self):
        count = len(self.ranges) if self.range_count is None else self.range_count
        block = bytearray(7) + b"%06d" % self.service + bytearray(2)
        block += struct.pack(">HH", 5 if self.service == 0 else 3, count)
        for first, last in self.ranges:
            block += struct.pack(">QQ", first, last)
        return bytes(block)

    def _index_table(self, layout, count, total):
        items = bytearray()
        for i in range(count):
            item = self.items.get(self.suffix_min + i, {})
            offset16, length = 0, 0
            if item.get("clip"):
                off, length = layout["placed"][item["clip"][0]]
                offset16 = off // 16
            if item.get("raw"):
                offset16, length = item["raw"]
                if length == "size":
                    length = total
            if self.item_type == 0:
                items += struct.pack(">II", offset16, length)
            else:
                find = item.get("find")
                sub_type = find.get("subtype", 1) if find else item.get("subtype", 0)
                sub_at = layout["finds"].get(self.suffix_min + i, 0) // 16
                if find and "at" in find:
                    sub_at = layout[find["at"]] // 16
                items += struct.pack(">IIII", offset16, length, sub_type, sub_at)
        body = u24be(self.suffix_min) + u24be(self.suffix_max) + bytes(items)
        checksum = sum(body) & 0xFFFFFFFF if self.fix_checksum else 0x12345678
        return struct.pack(">I", checksum) + body

    @staticmethod
    def _find_size(find):
        n = sum(len(v) for v in find["refs"].values())
        return 8 + 3 * len(find["targets"]) + 8 * n

    def _find_record(self, find, placed):
        refs = find["refs"]
        counts = find.get("counts", (len(refs["correct"]), len(refs["incorrect"]), len(refs["refound"])))
        rec = struct.pack("BBBBBB", find["failure"], find.get("target_count", len(find["targets"])),
                          counts[0], counts[1], counts[2], find["mode"]) + b"\0\0"
        for t in find["targets"]:
            rec += u24be(t)
        for key in ("correct", "incorrect", "refound", "subject"):
            for name, _ in refs.get(key, []):
                off, length = placed[name]
                rec += struct.pack(">II", off // 16, length)
        return rec

    def _hotlink_bytes(self):
        data = bytearray()
        for link_id, page, paths in self.hotlinks:
            data += struct.pack("<IHB", link_id, page, len(paths))
            for points in paths:
                data += struct.pack("<H", len(points))
                for p in points:
                    data += struct.pack("<B6H", *p)
        return bytes(data)

    def _image_block_size(self):
        if self.images is None:
            return 0
        return 4 + 2 + 8 * len(self.images) + 2 + len(self._hotlink_bytes())

    def _image_block(self, placed, total):
        links = self._hotlink_bytes()
        patch = self.image_block_patch
        head_len = patch.get("head_len", self._image_block_size())
        if head_len == "huge":
            head_len = total + 1
        block = struct.pack("<IH", head_len, patch.get("image_count", len(self.images)))
        for image in self.images:
            if image[0] == "bad":
                block += struct.pack(">II", 1, total + 1)
            else:
                off, length = placed[image[0]]
                block += struct.pack(">II", off // 16, length)
        area_count = patch.get("area_count", len(self.hotlinks))
        if area_count == "huge":
            area_count = total // 19 + 1
        return block + struct.pack("<H", area_count) + links


def find(mode, targets, failure, correct, incorrect, refound, subject=(), **extra):
    refs = {"correct": list(correct), "incorrect": list(incorrect), "refound": list(refound)}
    if mode == 2:
        refs["subject"] = list(subject)
    record = {"mode": mode, "targets": targets, "failure": failure, "refs": refs}
    record.update(extra)
    return record


def clips(prefix, names, base):
    return [("%s_%s" % (prefix, n), base + 7 * i) for i, n in enumerate(names)]


def range_zav():
    """Service 0, 8-byte items, suffixes 100 to 199."""
    z = Zav(1234567890, service=0, item_type=0, suffix_min=100, suffix_max=199)
    z.clip_item(100, "r100", 1100)
    z.clip_item(150, "r150", 1150)
    z.clip_item(199, "r199", 1199)
    z.items[120] = {"raw": (HEADER_SIZE // 16, "size")}         # as long as the file
    z.items[130] = {"raw": (HEADER_SIZE // 16, 0x7FFFFFF0)}     # runs past the end
    z.items[140] = {"raw": (0, 1000)}                           # offset 0
    return z


def game_finds():
    g1 = find(0, [101, 102, 301], 3, clips("g510", ["found1", "found2", "foundLast"], 2000),
              clips("g510", ["miss1", "miss2", "missLast"], 2100), clips("g510", ["re1", "re2"], 2200))
    g2 = find(1, [101, 102], 2, clips("g511", ["found1", "foundLast"], 2300),
              clips("g511", ["miss1", "missLast"], 2400), clips("g511", ["re1"], 2500))
    g3 = find(2, [101, 102, 301], 2, clips("g512", ["found1", "found2", "foundLast"], 2600),
              clips("g512", ["miss1", "missLast"], 2700), clips("g512", ["re1"], 2800),
              clips("g512", ["subj101", "subj102", "subj301"], 2900))
    bad_mode = find(3, [101], 1, [("g513_f", 3000)], [("g513_m", 3010)], [("g513_r", 3020)])
    no_targets = find(0, [], 1, [("g514_f", 3030)], [("g514_m", 3040)], [("g514_r", 3050)], target_count=0)
    too_many = find(0, [101], 1, [("g515_f", 3060)], [("g515_m", 3070)], [("g515_r", 3080)], target_count=65)
    return {510: g1, 511: g2, 512: g3, 513: bad_mode, 514: no_targets, 515: too_many}


def book_zav():
    """Service 0, 16-byte items, suffixes 0 to 520: pages, hot links and games."""
    z = Zav(1111122222, service=0, item_type=1, suffix_min=0, suffix_max=520)
    for s in (101, 102, 250, 301, 305, 399):
        z.clip_item(s, "b%05d" % s, 1000 + s)
    for s, f in game_finds().items():
        z.clip_item(s, "game%d" % s, 1600 + s, find=f)
    z.items[516] = {"raw": (0, 0), "subtype": 1}                # no media, marked as a game
    # A game whose own clip lies outside the file: it cannot start.
    z.items[518] = {"raw": (0x00FFFFFF, 100),
                    "find": find(0, [101], 1, [("g518_f", 3100)], [("g518_m", 3110)], [("g518_r", 3120)])}
    z.images = [("page1", 1501), ("bad", 0), ("page3", 1503)]
    z.hotlinks = [
        (101, 1, [[(0, 1, 2, 3, 4, 5, 6), (0, 7, 8, 9, 10, 11, 12)], [(1, 65535, 0, 0, 0, 0, 40000)]]),
        (301, 3, [[(0, 30, 31, 32, 33, 34, 35)]]),
        (305, 2, [[(0, 50, 51, 52, 53, 54, 55)]]),
    ]
    return z


def service1_zav():
    z = Zav(123456789012, service=1, item_type=1, suffix_min=5, suffix_max=20)
    for s in (5, 12, 20):
        z.clip_item(s, "t%03d" % s, 1300 + s)
    return z


def service2_zav():
    z = Zav(42, service=2, item_type=0, suffix_min=0, suffix_max=198)
    z.ranges = [(100000000000000, 100000000000099), (100000000000200, 100000000000299)]
    for p in (0, 50, 99, 149, 198):
        z.clip_item(p, "u%03d" % p, 1400 + p)
    return z


def write(outdir, name, data):
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(data)


def zav_files():
    files = {"range_s0.zav": range_zav(), "book_s0.zav": book_zav(), "s1.zav": service1_zav(),
             "s2.zav": service2_zav()}
    z = service2_zav()
    z.ranges = []
    files["s2_norange.zav"] = z
    z = service1_zav()
    z.service = 7
    files["s7.zav"] = z
    return files


def mutant(name, change, base=range_zav):
    z = base()
    change(z)
    return name, z


def set_attr(**values):
    def change(z):
        for k, v in values.items():
            setattr(z, k, v)
    return change


def patch(where, data):
    return lambda z: z.patches.append((where, data))


def truncated_find(z):
    z.tail.append(("cut", struct.pack("BBBBBB", 1, 1, 1, 1, 1, 0) + b"\0\0" + u24be(101) + b"\0\0\0\1"))
    z.items[517] = {"clip": ("game517", 1717), "find": {"at": "cut", "mode": 0, "targets": [],
                                                       "failure": 1, "refs": {}}}


def short_ext_head(z):
    # The index table sits on the (all-zero) start of the extended head, which is cut short.
    z.patches.append((1055, struct.pack(">I", HEADER_SIZE // 16)))
    z.patches.append((HEADER_SIZE, bytes(32)))
    z.truncate = HEADER_SIZE + 100


def broken_hotlink(z):
    # The last record claims 1000 points but carries one.
    z.hotlinks.append((302, 3, [[(0, 1, 1, 1, 1, 1, 1)]]))
    z.patches.append((lambda layout: layout["image"] + z._image_block_size() - 15, struct.pack("<H", 1000)))


def mutants():
    table = [
        mutant("bad_flag.zav", set_attr(flag=b"ZAW\0")),
        mutant("bad_version13.zav", set_attr(version=13)),
        mutant("bad_version15.zav", set_attr(version=15)),
        mutant("bad_item_type.zav", set_attr(item_type=2)),
        mutant("bad_table_offset.zav", patch(1055, struct.pack(">I", 0x00FFFFFF))),
        mutant("bad_suffix_min.zav", set_attr(suffix_min=100000, suffix_max=100001)),
        mutant("bad_suffix_order.zav", patch(lambda l: l["index"] + 4, u24be(150) + u24be(120))),
        mutant("bad_checksum.zav", patch(lambda l: l["index"] + 10 + 8 * 50 + 7, b"\x55")),
        mutant("bad_checksum_max.zav", patch(lambda l: l["index"] + 7, u24be(198))),
        mutant("table_too_big.zav", patch(lambda l: l["index"] + 7, u24be(0xFFFFFF))),
        mutant("no_ext_head.zav", set_attr(ext_len=0)),
        mutant("incomplete.zav", set_attr(complete=0)),
        mutant("short_ext_head.zav", short_ext_head),
        mutant("bad_service_offset.zav", patch(HEADER_SIZE + 1092, struct.pack(">I", 0x0FFFFFFF))),
        mutant("short_ranges.zav", set_attr(range_count=4000), base=service2_zav),
        mutant("image_bad_head_len.zav", lambda z: z.image_block_patch.update(head_len="huge"), book_zav),
        mutant("image_bad_count.zav", lambda z: z.image_block_patch.update(image_count=4000), book_zav),
        mutant("image_bad_area_count.zav", lambda z: z.image_block_patch.update(area_count="huge"), book_zav),
        mutant("image_offset_eof.zav", patch(HEADER_SIZE + 1048, struct.pack(">I", 0x0FFFFFFF)), book_zav),
        mutant("hotlink_overrun.zav", broken_hotlink, book_zav),
        mutant("find_cut.zav", truncated_find, book_zav),
    ]
    return dict(table)


def build_zav(z):
    data, layout = z.build()
    # Items that name the file's own size need the final size: build again with it known.
    return z.build()[0] if any(i.get("raw", (0, 0))[1] == "size" for i in z.items.values()) else data


# --- .zozu archives ---------------------------------------------------------------------------

ZOZU_PREFIX = "2222233333"


def code(suffix):
    return ZOZU_PREFIX + "%05d" % suffix


def resource_xml(version="2.0", links=None, extra_info=""):
    resources = "".join(
        "<Resource><UUID>%s</UUID><Description>d</Description><type>audio</type><Format>%s</Format>"
        "<Size>0</Size><Path>%s</Path></Resource>" % (uuid, path.rsplit(".", 1)[-1], path)
        for uuid, path in zozu_resources())
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZAVCodeResources><ZAVCodeResourcesInfo>"
            "<Version>%s</Version><ContentVersion>7</ContentVersion><PrefixCode>%s</PrefixCode>"
            "<PublicationName>Zozu Book</PublicationName><Publisher>Korvane</Publisher>"
            "<Author>A. Writer</Author><UUID>zozu-media-uuid-1</UUID>%s<ISLICodeInfo>"
            "<ZAVCodeRanges><ZAVCodeRange><ZAVCodeStartCode>%s</ZAVCodeStartCode>"
            "<ZAVCodeEndCode>%s</ZAVCodeEndCode></ZAVCodeRange></ZAVCodeRanges>"
            "<SuffixCodeLength>5</SuffixCodeLength><ServiceCode>0</ServiceCode></ISLICodeInfo>"
            "</ZAVCodeResourcesInfo><Links>%s</Links><Resources>%s</Resources></ZAVCodeResources>"
            % (version, ZOZU_PREFIX, extra_info, code(0), code(99999),
               zozu_links() if links is None else links, resources))


def zozu_clips():
    names = ["z00101", "z00102", "z00201", "z00301", "z00305", "z00306", "z00307", "z00312",
             "g510_found1", "g510_found2", "g510_foundLast", "g510_miss1", "g510_miss2",
             "g510_missLast", "g510_re1", "g510_re2", "game510", "game511", "g511_found1",
             "g511_foundLast", "g511_miss1", "g511_missLast", "game512", "g512_found1",
             "g512_found2", "g512_foundLast", "g512_miss1", "g512_missLast", "g512_subj101",
             "g512_subj102", "g512_subj301", "game514", "g514_miss1", "g514_missLast", "z00420"]
    return [(n, 1000 + 13 * i) for i, n in enumerate(names)]


def zozu_resources():
    return [("res-" + n, "audio/%s.%s" % (n, "ogg" if n == "z00420" else "mp3")) for n, _ in zozu_clips()]


def refs(tag, names):
    return "<%s>%s</%s>" % (tag, "".join("<ResourceRef>res-%s</ResourceRef>" % n for n in names), tag)


def game_link(suffix, mode, targets, failure, found, missed, refound, subject=None):
    targets_xml = "".join("<Target>%s</Target>" % t for t in targets)
    return ("<Link Type=\"FindGame\"><ZAVCode>%s</ZAVCode>%s<GameMode>%s</GameMode>%s"
            "<Targets>%s</Targets>%s%s%s%s</Link>"
            % (code(suffix), refs("ResourceRefs", ["game%d" % suffix]), mode,
               "" if failure is None else "<FailureCount>%d</FailureCount>" % failure, targets_xml,
               refs("FoundMedias", found), refs("NotFoundMedias", missed),
               refs("ReFoundMedias", refound), refs("SubjectMedias", subject) if subject else ""))


def zozu_links():
    normal = lambda s, names, attr="Type=\"Normal\"": (
        "<Link %s><ZAVCode>%s</ZAVCode>%s</Link>" % (attr, code(s), refs("ResourceRefs", names)))
    links = [
        normal(305, ["z00305"]),
        normal(102, ["missing", "z00102"]),
        normal(101, ["z00101"], "CodeMode=\"Normal\""),
        normal(201, ["z00201"], "Type=\"Normal\" CodeMode=\"Lead\""),
        "<Link Type=\"Lead\"><ZAVCode>%s</ZAVCode><LeaderCodeFrom>%s</LeaderCodeFrom>"
        "<LeaderCodeTo>%s</LeaderCodeTo></Link>" % (code(300), code(305), code(307)),
        normal(301, ["z00301"]), normal(306, ["z00306"]), normal(307, ["z00307"]),
        normal(312, ["z00312"]), normal(420, ["z00420"]),
        "<Link><ZAVCode>%s</ZAVCode></Link>" % code(401),
        "<Link Type=\"Strange\"><ZAVCode>%s</ZAVCode></Link>" % code(402),
        "<Link Type=\"Normal\"><ZAVCode>not-a-number</ZAVCode></Link>",
        game_link(510, "RandomFind", [code(101), code(102), code(301)], 3,
                  ["g510_found1", "g510_found2", "g510_foundLast"],
                  ["g510_miss1", "g510_miss2", "g510_missLast"], ["g510_re1", "g510_re2"]),
        game_link(511, "OrderFind", [code(101), code(102)], 2, ["g511_found1", "g511_foundLast"],
                  ["g511_miss1", "g511_missLast"], []),
        game_link(512, "RandomGenFind", [code(101), code(102), code(301), code(101)[:14]], 2,
                  ["g512_found1", "g512_found2", "g512_foundLast"], ["g512_miss1", "g512_missLast"],
                  [], ["g512_subj101", "g512_subj102", "g512_subj301"]),
        game_link(513, "SomethingElse", [code(101)], 1, [], [], []),
        game_link(514, "RandomFind", [], None, [], ["g514_miss1", "missing", "g514_missLast"], []),
        # Its own clip names no resource: the game cannot start.
        game_link(515, "RandomFind", [code(101)], 1, ["g510_found1"], ["g510_miss1"], []),
    ]
    return "".join(links)


def extend_xml():
    point = "<Point x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" x3=\"%d\" y3=\"%d\"/>"
    return ("<?xml version=\"1.0\"?><ExtendInfo><Vertion>1.0</Vertion><CompletenessFlag>1</CompletenessFlag>"
            "<Pages>"
            "<Page pageno=\"1\"><PageImg path=\"img/p1.jpg\"/><Hotlinks>"
            "<Hotlink><OnCode>%s</OnCode><Paths><Path>%s%s</Path><Path>%s</Path></Paths></Hotlink>"
            "<Hotlink><OnCode>%s</OnCode></Hotlink></Hotlinks></Page>"
            "<Page pageno=\"02\"><PageImg path=\"img/p2.jpg\"/></Page>"
            "<Page pageno=\"3\"><PageImg path=\"img/p3.png\"/><Hotlinks><Hotlink><OnCode>%s</OnCode>"
            "<Paths><Path>%s<Point x1=\"bad\" y1=\"1\" x2=\"1\" y2=\"1\" x3=\"1\" y3=\"1\"/></Path>"
            "</Paths></Hotlink></Hotlinks></Page>"
            "<Page pageno=\"4\"><PageImg path=\"img/missing.jpg\"/></Page>"
            "</Pages></ExtendInfo>"
            % (code(101), point % (1, 2, 3, 4, 5, 6), point % (7, 8, 9, 10, 11, 12),
               point % (13, 14, 15, 16, 17, 18), code(102), code(305), point % (30, 31, 32, 33, 34, 35)))


def stored_info(name):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_STORED
    return info


def zozu_archive(resources=None, extend=True, deflate=None, zip64=None, members=None):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in zozu_members(resources, extend, members):
            info = stored_info(name)
            if name == deflate:
                info.compress_type = zipfile.ZIP_DEFLATED
            if name == zip64:
                with archive.open(info, "w", force_zip64=True) as member:
                    member.write(data)
            else:
                archive.writestr(info, data)
    return buffer.getvalue()


def zozu_members(resources, extend, members):
    if members is not None:
        return members
    out = [("ZOZU/ZAVCode_Resources.xml", (resources or resource_xml()).encode())]
    if extend:
        out.append(("ZOZU/ExtendInfo.xml", extend_xml().encode()))
    for (n, length), (_, path) in zip(zozu_clips(), zozu_resources()):
        out.append(("ZOZU/" + path, clip(n, length)))
    out += [("ZOZU/img/p1.jpg", clip("zimg1", 901)), ("ZOZU/img/p3.png", clip("zimg3", 903))]
    return out


def zip64_local_sizes(data, name):
    """zipfile keeps the real sizes in a ZIP64 member's local header; mark them 0xFFFFFFFF so a
    reader must take the size from the extra record."""
    out = bytearray(data)
    at = out.find(b"PK\x03\x04")
    while at >= 0:
        name_len = struct.unpack_from("<H", out, at + 26)[0]
        if out[at + 30:at + 30 + name_len] == name.encode():
            struct.pack_into("<II", out, at + 18, 0xFFFFFFFF, 0xFFFFFFFF)
            return bytes(out)
        at = out.find(b"PK\x03\x04", at + 4)
    raise ValueError(name)


class Unseekable:
    """A sink without seek or tell: zipfile then writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def write(self, b):
        self.data += b
        return len(b)

    def flush(self):
        pass


def data_descriptor_archive():
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w") as archive:
        for name, data in zozu_members(None, True, None)[:3]:
            archive.writestr(stored_info(name), data)
    return bytes(sink.data)


def zozu_files():
    files = {
        "book.zozu": zozu_archive(),
        "no_extend.zozu": zozu_archive(extend=False),
        "version21.zozu": zozu_archive(resources=resource_xml(version="2.1")),
        "version_blank.zozu": zozu_archive(resources=resource_xml(version=" 2.0")),
        "not_xml.zozu": zozu_archive(resources="<ZAVCodeResources><oops>"),
        "no_links.zozu": zozu_archive(resources=resource_xml(links="").replace("<Links></Links>", "")),
        "no_resources.zozu": zozu_archive(members=[("ZOZU/ExtendInfo.xml", extend_xml().encode())]),
        "deflated.zozu": zozu_archive(deflate="ZOZU/audio/z00102.mp3"),
        "data_descriptor.zozu": data_descriptor_archive(),
        "zip64.zozu": zip64_local_sizes(zozu_archive(zip64="ZOZU/audio/z00101.mp3"), "ZOZU/audio/z00101.mp3"),
        "empty_member.zip": zozu_archive(members=[("a.txt", b"abc"), ("empty.bin", b""), ("c.dat", b"xyz")]),
    }
    padded = resource_xml().replace("<Links>", "<Links>" + " " * (9 * 1024 * 1024))
    files["huge_description.zozu"] = zozu_archive(resources=padded)
    whole = files["book.zozu"]
    files["cut.zozu"] = whole[:len(whole) // 2]
    return files


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, z in list(zav_files().items()) + list(mutants().items()):
        write(outdir, name, build_zav(z))
    for name, data in zozu_files().items():
        write(outdir, name, data)


if __name__ == "__main__":
    main()
