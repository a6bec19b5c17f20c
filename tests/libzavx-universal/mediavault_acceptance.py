#!/usr/bin/python3
"""Drives libmediavault.so through its C interface only, as the main program does: ctypes
loads the library, the containers the build generated (zav_fixtures.json, zozu_fixtures.json)
are attached, codes resolved, and every stream URL is fetched with curl and compared with the
media bytes of the fixture.

Usage: mediavault_acceptance.py PATH/libmediavault.so FIXTURE_DIR
"""
import ctypes
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing is written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
import fixturelib  # noqa: E402

C = ctypes
FAILURES = []
CHECKS = [0]


class StreamInfo(C.Structure):
    _fields_ = [("mediaType", C.c_char * 16), ("mediaUrl", C.c_char * 512), ("mediaSize", C.c_int64)]


class HotAreaPoint(C.Structure):
    _fields_ = [(n, C.c_int32) for n in ("x1", "y1", "x2", "y2", "x3", "y3")]


class HotAreaPath(C.Structure):
    _fields_ = [("points", C.POINTER(HotAreaPoint)), ("pointCount", C.c_int32)]


class HotAreaInfo(C.Structure):
    _fields_ = [("paths", C.POINTER(HotAreaPath)), ("pathCount", C.c_int32), ("imageType", C.c_char * 16),
                ("imageName", C.c_char * 512), ("imageSize", C.c_int64)]


SIGNATURES = {
    "createZAVParser": (C.c_void_p, []),
    "setLog": (None, [C.c_void_p, C.c_char_p]),
    "destroyeZAVParser": (None, [C.c_void_p]),
    "attachFile": (C.c_int32, [C.c_void_p, C.c_char_p]),
    "attachFile_F": (C.c_int32, [C.c_void_p, C.c_void_p, C.c_int32]),
    "addPath": (C.c_int32, [C.c_void_p, C.c_char_p]),
    "detachFile": (C.c_int32, [C.c_void_p, C.c_char_p]),
    "handleZAVCode": (C.c_int32, [C.c_void_p, C.c_int32, C.c_char_p]),
    "handleZAVCode_UUID": (C.c_int32, [C.c_void_p, C.c_int32, C.c_char_p, C.c_char_p]),
    "containHotArea": (C.c_bool, [C.c_void_p]),
    "getHotArea": (C.c_bool, [C.c_void_p, C.POINTER(HotAreaInfo)]),
    "getZAVCodeType": (C.c_int32, [C.c_void_p]),
    "getMediaStreamInfos": (C.c_bool, [C.c_void_p, C.POINTER(C.POINTER(StreamInfo)), C.POINTER(C.c_int32)]),
    "quitGameMode": (C.c_int32, [C.c_void_p]),
    "releaseMemery": (C.c_int32, [C.c_void_p, C.POINTER(C.c_void_p)]),
    "getErrorCode": (C.c_int32, [C.c_void_p]),
    "getErrorString": (C.c_char_p, [C.c_void_p]),
    "convertZAVCode": (C.c_int32, [C.c_char_p, C.c_char_p, C.POINTER(C.c_int32)]),
}


def check(condition, what):
    CHECKS[0] += 1
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)
    return condition


def load(path):
    lib = C.CDLL(path)
    for name, (restype, argtypes) in SIGNATURES.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = restype, argtypes
    return lib


def clip(name, length):
    return fixturelib.clip_bytes(name, length)


def zozu_clip(name):
    """The bytes of a clip of book.zozu, as its description gives them."""
    with open(os.path.join(HERE, "zozu_fixtures.json"), encoding="utf-8") as f:
        book = json.load(f)["descriptions"]["book"]
    for resource in book["resources"]:
        if resource["data"].get("clip") == name:
            return fixturelib.data_of(resource["data"])
    raise KeyError(name)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def make_fixtures(folder, fixtures):
    """The containers, and for each code the bytes its media must have."""
    files = {}
    for name in ("book_s0.zav", "s1.zav", "s2.zav", "book.zozu"):
        shutil.copyfile(os.path.join(fixtures, name), os.path.join(folder, name))
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    media = {
        (0, "111112222200101"): [clip("b00101", 1101)],
        (0, "111112222200100"): [clip("b00101", 1101), clip("b00102", 1102)],
        (1, "123456789012005"): [clip("t005", 1305)],
        (2, "100000000000050"): [clip("u050", 1450)],
        (0, "222223333300101"): [zozu_clip("z00101")],
        (0, "222223333300420"): [zozu_clip("z00420")],
    }
    for key, clips in media.items():
        for data in clips:
            assert any(data in content for content in files.values()), key
    return {name: os.path.join(folder, name) for name in files}, media


def curl(url, range_header=None):
    """(status, headers in lower case, body) of one GET, or (None, {}, b"") when nothing answered."""
    with tempfile.TemporaryDirectory() as folder:
        body_path, head_path = os.path.join(folder, "body"), os.path.join(folder, "head")
        command = ["curl", "-sS", "--noproxy", "*", "--max-time", "30", "-o", body_path, "-D", head_path,
                   "-w", "%{http_code}"]
        if range_header:
            command += ["-H", "Range: " + range_header]
        done = subprocess.run(command + [url], capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            return None, {}, b""
        headers = {}
        with open(head_path, "rb") as head:
            for line in head.read().decode("latin-1").split("\r\n")[1:]:
                if ":" in line:
                    name, value = line.split(":", 1)
                    headers[name.strip().lower()] = value.strip()
        with open(body_path, "rb") as body:
            return int(done.stdout), headers, body.read()


def stream_records(lib, parser):
    out, count = C.POINTER(StreamInfo)(), C.c_int32(-1)
    ok = lib.getMediaStreamInfos(parser, C.byref(out), C.byref(count))
    records = [(out[i].mediaType, out[i].mediaUrl.decode(), out[i].mediaSize) for i in range(count.value)] if ok else []
    if ok:
        check(lib.releaseMemery(parser, C.cast(C.pointer(out), C.POINTER(C.c_void_p))) == 1 and not out,
              "releaseMemery frees the stream records and clears the pointer")
    return ok, count.value, records


def resolve(lib, parser, service, code, uuid=None):
    if uuid is None:
        return lib.handleZAVCode(parser, service, code.encode())
    return lib.handleZAVCode_UUID(parser, service, code.encode(), uuid.encode())


def null_handle_calls(lib):
    """Every function that takes a handle, called with a null one."""
    out, count, info = C.POINTER(StreamInfo)(), C.c_int32(0), HotAreaInfo()
    pointer = C.c_void_p()
    return [
        ("destroyeZAVParser", lambda: lib.destroyeZAVParser(None) or 0),
        ("attachFile", lambda: lib.attachFile(None, b"/x.zav")),
        ("attachFile_F", lambda: lib.attachFile_F(None, None, 160)),
        ("addPath", lambda: lib.addPath(None, b"/")), ("detachFile", lambda: lib.detachFile(None, b"/x.zav")),
        ("handleZAVCode", lambda: lib.handleZAVCode(None, 0, b"short")),
        ("handleZAVCode_UUID", lambda: lib.handleZAVCode_UUID(None, 0, b"111112222200101", None)),
        ("containHotArea", lambda: lib.containHotArea(None)),
        ("getHotArea", lambda: lib.getHotArea(None, C.byref(info))),
        ("getMediaStreamInfos", lambda: lib.getMediaStreamInfos(None, C.byref(out), C.byref(count))),
        ("quitGameMode", lambda: lib.quitGameMode(None)),
        ("releaseMemery", lambda: lib.releaseMemery(None, C.byref(pointer))),
    ]


def check_null_handle(lib, log_path):
    """Every function answers a null handle without touching the last error."""
    parser = lib.createZAVParser()
    check(lib.getErrorString(parser) == b"Success", "getErrorString before any failure is Success")
    lib.setLog(None, log_path.encode())
    check(not os.path.exists(log_path), "setLog with a null handle opens nothing")
    # From no error (a call that sets one shows) and from 256 (a call that clears it shows).
    for before in (0, 256):
        if before:
            resolve(lib, parser, 0, "99999888887")
        check(lib.getErrorCode(parser) == before, "the last error is %d before the null-handle calls" % before)
        for name, call in null_handle_calls(lib):
            answer = call()
            check(answer in (0, False), "%s with a null handle gives 0/false (got %r)" % (name, answer))
            check(lib.getErrorCode(parser) == before,
                  "%s with a null handle leaves the last error %d (got %d)" % (name, before, lib.getErrorCode(parser)))
        check(lib.getZAVCodeType(None) == 256, "getZAVCodeType with a null handle gives 256")
        check(lib.getErrorCode(None) == -1, "getErrorCode with a null handle gives -1")
        check(lib.getErrorString(None) == b"", "getErrorString with a null handle gives an empty text")
        check(lib.getErrorCode(parser) == before, "the other null-handle calls leave the last error %d" % before)
    lib.destroyeZAVParser(parser)
    raw_code, dst, kind = bytes(7), C.create_string_buffer(16), C.c_int32()
    check(lib.convertZAVCode(raw_code, dst, C.byref(kind)) == 0, "convertZAVCode of seven zero bytes gives 0")
    raw_code = bytes.fromhex("03f28f4d582b77")
    check(lib.convertZAVCode(raw_code, dst, C.byref(kind)) == 1 and dst.value == b"111112222200101"
          and kind.value == 0, "convertZAVCode of a valid pen code")


def check_ranges(url, data):
    size = len(data)
    cases = [
        ("bytes=0-0", 206, data[:1], "bytes 0-0/%d" % size),
        ("bytes=%d-%d" % (size // 2, size // 2 + 99), 206, data[size // 2:size // 2 + 100],
         "bytes %d-%d/%d" % (size // 2, size // 2 + 99, size)),
        ("bytes=%d-%d" % (size - 1, size - 1), 206, data[-1:], "bytes %d-%d/%d" % (size - 1, size - 1, size)),
        ("bytes=%d-" % (size - 300), 206, data[-300:], "bytes %d-%d/%d" % (size - 300, size - 1, size)),
        ("bytes=-100", 206, data[-100:], "bytes %d-%d/%d" % (size - 100, size - 1, size)),
        ("bytes=%d-" % size, 416, b"", "bytes */%d" % size),
        ("bytes=%d-%d" % (size + 10, size + 20), 416, b"", "bytes */%d" % size),
    ]
    for header, status, body, content_range in cases:
        got_status, headers, got_body = curl(url, header)
        check(got_status == status and got_body == body and headers.get("content-range") == content_range,
              "%s of %s: %r %r %r" % (header, url, got_status, headers.get("content-range"), got_body[:20]))


def check_media(lib, parser, media):
    uuid = bytes((1111122222 + i) & 0xFF for i in range(16)).hex()
    served = {}
    for (service, code), clips in media.items():
        by_uuid = code.startswith("11111") and service == 0
        ok = resolve(lib, parser, service, code, uuid if by_uuid else None)
        check(ok == 1 and lib.getZAVCodeType(parser) == 100, "code %s resolves to media" % code)
        ok, count, records = stream_records(lib, parser)
        served[code] = records
        check(ok and count == len(clips), "code %s gives %d stream records (got %d)" % (code, len(clips), count))
        for (kind, url, size), data in zip(records, clips):
            check(re.fullmatch(r"http://localhost:\d+/[0-9A-Za-z]{32}\.(mp3|ogg)", url) is not None, "URL " + url)
            check(size == len(data) and kind in (b"mp3", b"ogg"), "record of %s: %r %d" % (code, kind, size))
            status, headers, body = curl(url)
            check(status == 200 and body == data, "GET %s of code %s gives the media bytes" % (url, code))
    # The ranges are asked of an item that is still served: the last code's.
    check_ranges(served["222223333300420"][0][1], media[(0, "222223333300420")][0])


def check_codes(lib, parser):
    for suffix in range(99903, 99907):
        check(resolve(lib, parser, 0, "5555566666%d" % suffix) == 1
              and lib.getZAVCodeType(parser) == suffix - 99903, "control code %d" % suffix)
    check(resolve(lib, parser, 0, "555556666699999") == 1, "the built-in clip needs no container")
    ok, count, records = stream_records(lib, parser)
    check(ok and count == 1 and records[0][0] == b"mp3" and records[0][2] == 84845, "built-in record %r" % records)
    status, _, body = curl(records[0][1])
    check(status == 200 and len(body) == 84845 and body[:2] == b"\xff\xfb", "built-in clip bytes")

    check(resolve(lib, parser, 0, "111112222200101") == 1, "a code resolved once")
    old = stream_records(lib, parser)[2][0][1]
    check(resolve(lib, parser, 0, "111112222200101") == 1, "the same code again")
    new = stream_records(lib, parser)[2][0][1]
    check(new != old and curl(old)[0] == 404 and curl(new)[0] == 200, "the same code twice: new URL, old one 404")


def check_hot_area(lib, parser):
    check(lib.containHotArea(parser), "code 00101 of the book has a hot area")
    info = HotAreaInfo()
    check(lib.getHotArea(parser, C.byref(info)) and info.pathCount == 2 and info.paths[0].pointCount == 2
          and info.paths[0].points[1].x1 == 7 and info.paths[1].points[0].y3 == -25536, "hot-area outline")
    status, _, body = curl(info.imageName.decode())
    check(status == 200 and body == clip("page1", 1501) and info.imageSize == 1501, "page image bytes")
    check(lib.releaseMemery(parser, C.cast(C.addressof(info) + HotAreaInfo.paths.offset, C.POINTER(C.c_void_p))) == 1
          and not info.paths, "releaseMemery frees the hot-area block")
    empty = C.c_void_p()
    check(lib.releaseMemery(parser, C.byref(empty)) == 1 and lib.releaseMemery(parser, None) == 0,
          "releaseMemery of a null pointer gives 1, of no pointer 0")


def check_failures(lib, parser):
    before = stream_records(lib, parser)[2]
    check(resolve(lib, parser, 0, "999998888800101") == 0 and lib.getErrorCode(parser) == 768
          and lib.getErrorString(parser) == b"Corresponding media file is not found", "unregistered container: 768")
    check(stream_records(lib, parser)[2] == before, "a failed code leaves the previous stream records")
    for code in ("11111222220010", "1111122222001011"):
        check(resolve(lib, parser, 0, code) == 0 and lib.getErrorCode(parser) == 256
              and lib.getErrorString(parser) == b"Invalid zav-code", "code of %d digits: 256" % len(code))


def check_registration(lib, parser, paths, folder):
    check(lib.attachFile(parser, paths["book_s0.zav"].encode()) == 1, "attaching a container twice gives 1")
    check(lib.attachFile(parser, os.path.join(folder, "missing.zav").encode()) == 0
          and lib.getErrorCode(parser) == 16 and lib.getErrorString(parser) == b"Unable to open file",
          "a missing container: 0 and error 16")
    empty_folder = os.path.join(folder, "empty")
    os.mkdir(empty_folder)
    check(lib.addPath(parser, empty_folder.encode()) == 1, "addPath of a folder without containers gives 1")
    check(lib.addPath(parser, b"") == 0 and lib.addPath(parser, b"/no/such/folder") == 0, "addPath of no folder")
    check(lib.detachFile(parser, paths["s1.zav"].upper().encode()) == 1
          and resolve(lib, parser, 1, "123456789012005") == 1, "detach by another letter case removes nothing")
    check(lib.detachFile(parser, paths["s1.zav"].encode()) == 1 and resolve(lib, parser, 1, "123456789012005") == 0
          and lib.getErrorCode(parser) == 768, "a detached container is not found")
    check(lib.detachFile(parser, b"/never/attached.zav") == 1, "detaching an unknown path gives 1")
    check(lib.quitGameMode(parser) == 1, "quitGameMode gives 1")


def check_stream_attach(lib, paths):
    libc = C.CDLL(None)
    libc.fopen.restype, libc.fopen.argtypes = C.c_void_p, [C.c_char_p, C.c_char_p]
    libc.fclose.argtypes = [C.c_void_p]
    parser = lib.createZAVParser()
    stream = libc.fopen(paths["book.zozu"].encode(), b"rb")
    check(lib.attachFile_F(parser, stream, 7) == 0, "attachFile_F with an unknown type gives 0")
    check(lib.attachFile_F(parser, stream, 161) == 1, "attachFile_F of a .zozu stream")
    check(libc.fclose(stream) == 0, "the caller's stream is still the caller's to close")
    check(resolve(lib, parser, 0, "222223333300101", "zozu-media-uuid-1") == 1, "code of the stream container")
    ok, count, records = stream_records(lib, parser)
    body = curl(records[0][1])[2] if ok else b""
    check(body == zozu_clip("z00101"), "media of a stream container")
    lib.destroyeZAVParser(parser)


def check_swapped_file(lib, paths, folder):
    """The bytes served are those of the container as registered, not of a file put in its place."""
    path = os.path.join(folder, "swapped.zozu")
    with open(paths["book.zozu"], "rb") as original:
        data = original.read()
    write(folder, "swapped.zozu", data)
    parser = lib.createZAVParser()
    check(lib.attachFile(parser, path.encode()) == 1, "attachFile of a container to be swapped")
    write(folder, "other.zozu", data.replace(b"CLIP:", b"SWAP:"))
    os.replace(os.path.join(folder, "other.zozu"), path)
    check(resolve(lib, parser, 0, "222223333300101") == 1, "code of the swapped container")
    ok, count, records = stream_records(lib, parser)
    body = curl(records[0][1])[2] if ok else b""
    check(body == zozu_clip("z00101"), "a swapped container is not served")
    lib.destroyeZAVParser(parser)


def check_log_switch(lib, parser, folder):
    first, second = os.path.join(folder, "first.log"), os.path.join(folder, "second.log")
    lib.setLog(parser, first.encode())
    lib.setLog(parser, second.encode())
    lib.addPath(parser, b"/no/such/folder/for/the/log")
    with open(first) as a, open(second) as b:
        first_text, second_text = a.read(), b.read()
    check("LibZOZU: compile time: " in first_text and "for/the/log" not in first_text, "first log ends at the switch")
    check("path(/no/such/folder/for/the/log) is not exists" in second_text, "later lines go to the second log")
    links = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            links.append(os.readlink("/proc/self/fd/" + fd))
        except OSError:
            pass
    check(first not in links and links.count(second) == 1, "the first log file is closed, not leaked")


def listeners(port):
    """Local addresses of the TCP listeners on port."""
    lines = subprocess.run(["ss", "-ltnH"], capture_output=True, text=True, timeout=30).stdout.splitlines()
    found = []
    for line in lines:
        fields = line.split()
        if len(fields) >= 4 and fields[3].rsplit(":", 1)[-1] == str(port):
            found.append(fields[3].rsplit(":", 1)[0])
    return found


def main():
    lib = load(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        paths, media = make_fixtures(folder, sys.argv[2])
        check_null_handle(lib, os.path.join(folder, "null.log"))
        parser = lib.createZAVParser()
        lib.setLog(parser, os.path.join(folder, "mediavault.log").encode())
        for path in paths.values():
            check(lib.attachFile(parser, path.encode()) == 1, "attachFile " + path)
        check(lib.getZAVCodeType(parser) == 0, "code type before the first code")
        check_media(lib, parser, media)
        check_codes(lib, parser)
        check_hot_area(lib, parser)
        check_failures(lib, parser)
        port = int(stream_records(lib, parser)[2][0][1].split(":")[2].split("/")[0])
        found = listeners(port)
        check(found and all(address in ("127.0.0.1", "[::1]") for address in found),
              "only loopback listeners on port %d: %r" % (port, found))
        check_registration(lib, parser, paths, folder)
        check_stream_attach(lib, paths)
        check_swapped_file(lib, paths, folder)
        check_log_switch(lib, parser, folder)
        lib.destroyeZAVParser(parser)
        check(listeners(port) == [], "no listener is left after destroyeZAVParser")
    print("%d checks, %d failures" % (CHECKS[0], len(FAILURES)))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
