#!/usr/bin/python3
"""Shows the pen road without a pen and without the maker's servers.

    demo.py --bin BUILD/bin [--data DIR] [--check SECONDS]

Writes a sample book into a fresh data folder (a ".zav" with tone clips and a ".zozu" with a PDF
book with hot areas, made by the container writers of tests/fixtures) onto a stand-in pen drive,
starts the loopback stand-in of the maker's services (tests/fakes/fake_services.py), the pen
stand-in on the serial-dongle seam (tests/fakes/pen/fake_pen.py, TAVELO_TEST_DONGLE_TTY) and
Tavelo against them. Once the pen is ready, keys 1 to 9 in the terminal press the book's codes
(q ends the demo); with DEMO_AUTOPLAY=1 the codes are pressed one after another every
DEMO_AUTOPLAY_SECONDS (default 4). Audio goes to the default PulseAudio/PipeWire output when there
is one, else to mpv's null output.

--check SECONDS ends the demo with status 0 as soon as the program's log shows a code captured,
"PlayZavFile success" and a usage record the stand-in accepted, and with status 1 when that has
not happened within SECONDS (it implies DEMO_AUTOPLAY=1). Every process the demo starts is ended
by its own pid; the data folder is removed unless --data named it.
"""

import argparse
import glob
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty
import urllib.request

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(SOURCE, "tests", "fixtures")
FAKES = os.path.join(SOURCE, "tests", "fakes")
PYTHON = sys.executable or "/usr/bin/python3"

sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from free_port_pair import free_port_pair  # noqa: E402

SYSTEM_ID = "0123456789abcdef0123456789abcdef"
SERIAL = "ZAV3705000042"
FIRMWARE = 0x0103A2F0
IDENTIFIER = "3705a1b2c3d4e5f60718293a4b5c6d7e"
PEN_ID = "%08x%s" % (FIRMWARE, IDENTIFIER)
TONES_PREFIX = 1234567891     # the ".zav": codes 101 ... 106 play tones
BOOK_PREFIX = 1234567890      # the ".zozu": code 1 is the PDF book, 2 and 3 play tones
SERVICES = {"taveloserver": "own", "openserver": "open", "monserver": "mon", "homeserver": "home",
            "isliserver": "isli", "feedbackserver": "feedback"}
COMMON = {"MonitorServerUrl": "mon", "FeedbackServerUrl": "feedback", "UpgradeServerUrl": "upgrade",
          "CollectServerUrl": "collect"}
# Key -> (prefix, suffix, what it is)
KEYS = {str(n): (TONES_PREFIX, 100 + n, "tone %d Hz" % (220 * n)) for n in range(1, 7)}
KEYS.update({"7": (BOOK_PREFIX, 1, "PDF book with hot areas"), "8": (BOOK_PREFIX, 2, "tone 330 Hz in the book"),
             "9": (BOOK_PREFIX, 3, "tone 550 Hz in the book")})

CAPTURED = "code captured from device"
PLAYED = "PlayZavFile success"
ACCEPTED = "/own/data-collection/v1/handle\" 200"
READY = "TMenuWidget::OnDeviceStatusChanged 4"


def say(text):
    sys.stdout.write("demo: " + text + "\r\n")
    sys.stdout.flush()


def run(*command):
    subprocess.run([PYTHON, "-B", *command], check=True, stdout=subprocess.DEVNULL)


def code_bytes(prefix, suffix):
    """The 7 bytes a pen sends for a printed code of service 0 (Luhn check digit last)."""
    body = "000000%010d%05d" % (prefix, suffix)
    total = 0
    for i, ch in enumerate(body):
        value = int(ch) * (2 if i % 2 else 1)
        total += value - 9 if value > 9 else value
    return int(body + str((10 - total % 10) % 10)).to_bytes(7, "big")


def link_port_pair():
    port = free_port_pair()
    if port is None:
        sys.exit("demo: no free loopback port pair for the device link")
    return port


def write_ini(path, groups):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        for group, values in groups.items():
            f.write("[%s]\n" % group)
            for key, value in values.items():
                f.write("%s=%s\n" % (key, value))
            f.write("\n")


def make_books(work, books):
    """Tone clips, a hot-area PDF and the two containers, moved whole into the pen's book folder."""
    clips = {}
    for hz in sorted({220 * n for n in range(1, 7)} | {330, 550}):
        clips[hz] = os.path.join(work, "tone%d.mp3" % hz)
        run(os.path.join(FIXTURES, "make_media.py"), clips[hz], "--seconds", "1", "--frequency", str(hz))
    square = lambda l, t, r, b: [[[1, x, y, x, y, x, y] for x, y in ((l, t), (r, t), (r, b), (l, b))]]
    pdf_spec = {"pages": [{"width": 612, "height": 792, "text": "Tavelo demo book, page %d" % (i + 1)} for i in range(3)],
                "hotAreas": {"version": 3, "records": [
                    {"suffix": 2, "pageNo": 1, "fillRule": 0, "paths": square(100, 100, 250, 200)},
                    {"suffix": 3, "pageNo": 1, "fillRule": 0, "paths": square(300, 100, 450, 200)}]}}
    pdf = os.path.join(work, "book.pdf")
    run(os.path.join(FIXTURES, "make_pdf.py"), pdf, "--description-json", json.dumps(pdf_spec))
    media = [{"suffix": 100 + n, "data": {"file": clips[220 * n]}} for n in range(1, 7)]
    zav = {"prefix": TONES_PREFIX, "service_code": "000000", "suffix_length": 5, "index_item_type": 1,
           "suffix_min": 100, "suffix_max": 199, "guid": "d2d3d4d5d6d7d8d9dadbdcdddedfe0e1",
           "language_version": 3, "media": media}
    resources = [{"UUID": "r1", "type": "pdf", "Format": "pdf", "Path": "books/book.pdf", "data": {"file": pdf}}]
    links = [{"code": "%010d%05d" % (BOOK_PREFIX, 1), "refs": ["r1"]}]
    for suffix, hz in ((2, 330), (3, 550)):
        uuid = "r%d" % suffix
        resources.append({"UUID": uuid, "type": "audio", "Format": "mp3", "Path": "audio/%d.mp3" % suffix,
                          "data": {"file": clips[hz]}})
        links.append({"code": "%010d%05d" % (BOOK_PREFIX, suffix), "refs": [uuid]})
    zozu = {"links": links, "resources": resources}
    for name, script, description in (("101_tones.zav", "make_zav.py", zav), ("102_book.zozu", "make_zozu.py", zozu)):
        staged = os.path.join(work, name)
        run(os.path.join(FIXTURES, script), staged, "--description-json", json.dumps(description))
        shutil.move(staged, os.path.join(books, name))


class Demo:
    def __init__(self, args):
        self.args = args
        self.keep = bool(args.data)
        self.root = os.path.abspath(args.data) if args.data else tempfile.mkdtemp(prefix="tavelo-demo.")
        self.children = []
        self.seen = set()
        self.ready = threading.Event()
        self.stop = threading.Event()
        self.pen = None
        self.services_port = None

    # ---- set-up -------------------------------------------------------------------------------
    def folders(self):
        for d in ("home", "appdata", "config", "data", "cache", "state", "runtime", "tmp", "work",
                  "drives/penE/Info", "drives/penE/ZAVBooks"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        with open(os.path.join(self.root, "drives/penE/Info/ZAVDeviceDesc.ini"), "w", newline="") as f:
            f.write("device model:   ZAV-3705\r\ndevice sn:      %s\r\n" % SERIAL)

    def start(self, command, name, env=None):
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=env, start_new_session=True)
        self.children.append((name, process))
        return process

    def read_ready(self, process, name):
        line = process.stdout.readline().decode("utf-8", "replace").strip()
        if not line.startswith("READY "):
            raise SystemExit("demo: %s did not start: %s %s" % (
                name, line, process.stderr.read(4000).decode("utf-8", "replace")))
        return line[6:]

    def start_services(self):
        shop = os.path.join(self.root, "work", "shop")
        os.makedirs(shop, exist_ok=True)
        with open(os.path.join(shop, "index.html"), "w") as f:
            f.write("<!DOCTYPE html><html><head><title>Demo shop</title></head>"
                    "<body><h1>Demo shop</h1><p>Press 1 to 9 in the demo's terminal.</p></body></html>")
        keys = os.path.join(self.root, "work", "keys")
        services = self.start([PYTHON, "-B", os.path.join(FAKES, "fake_services.py"), "--port", "0",
                               "--keys-dir", keys, "--system-id", SYSTEM_ID, "--pages", shop,
                               "--record", os.path.join(self.root, "work", "requests.jsonl"), "--watch-stdin"],
                              "the services' stand-in")
        self.services_port = int(self.read_ready(services, "the services' stand-in"))
        threading.Thread(target=lambda: services.stdout.read(), daemon=True).start()
        base = "http://127.0.0.1:%d" % self.services_port
        request = urllib.request.Request(base + "/_control/accounts", method="POST",
                                         data=json.dumps({"pens": {PEN_ID: None}}).encode())
        with urllib.request.urlopen(request, timeout=10) as reply:
            reply.read()
        config = os.path.join(self.root, "appdata", "Tavelo", "Config")
        write_ini(os.path.join(config, "server.ini"),
                  {"url": {key: base + "/" + path for key, path in SERVICES.items()},
                   "config": {"systemId": SYSTEM_ID, "signKeyFile": os.path.join(keys, "sign_key.pem")}})
        write_ini(os.path.join(config, "app.ini"), {"General": {"AutoShowLogin": 0}})
        write_ini(os.path.join(self.root, "config", "Korvane", "Tavelo.conf"),
                  {"Common": {key: base + "/" + path for key, path in COMMON.items()}})

    def start_pen(self):
        self.pen = self.start([PYTHON, "-B", os.path.join(FAKES, "pen", "fake_pen.py"), "--pty", "--serial", SERIAL,
                               "--model", "ZAV-3705", "--version", "V1.2 svn:2026;release",
                               "--firmware", str(FIRMWARE), "--identifier", IDENTIFIER], "the pen stand-in")
        tty_path = self.read_ready(self.pen, "the pen stand-in")
        # Its record lines are not needed, but must be read so that it never blocks on them.
        threading.Thread(target=lambda: self.pen.stdout.read(), daemon=True).start()
        return tty_path

    def environment(self, tty_path):
        env = dict(os.environ)
        original_runtime = env.get("XDG_RUNTIME_DIR", "/run/user/%d" % os.getuid())
        r = lambda d: os.path.join(self.root, d)
        env.update({"HOME": r("home"), "APPDATA": r("appdata"), "XDG_CONFIG_HOME": r("config"),
                    "XDG_DATA_HOME": r("data"), "XDG_CACHE_HOME": r("cache"), "XDG_STATE_HOME": r("state"),
                    "XDG_RUNTIME_DIR": r("runtime"), "TMPDIR": r("tmp"),
                    "TAVELO_TEST_DONGLE_TTY": tty_path,
                    "TAVELO_TEST_DRIVES": "E=" + r("drives/penE")})
        if not env.get("TAVELO_TEST_LINK_PORT"):
            env["TAVELO_TEST_LINK_PORT"] = str(link_port_pair())
        # The data folders are fresh, so the sound server is named by its socket in the user's own
        # runtime folder; without one the players play to mpv's null output.
        pulse = os.path.join(original_runtime, "pulse", "native")
        if not env.get("PULSE_SERVER") and os.path.exists(pulse):
            env["PULSE_SERVER"] = "unix:" + pulse
        if not env.get("PULSE_SERVER"):
            env["TAVELO_TEST_AUDIO_OUTPUT"] = "null"
            say("no sound server found: playing silently")
        if not env.get("DISPLAY") and not env.get("WAYLAND_DISPLAY") and not env.get("QT_QPA_PLATFORM"):
            env["QT_QPA_PLATFORM"] = "offscreen"
            say("no display: the window is drawn offscreen")
        return env

    # ---- watching -----------------------------------------------------------------------------
    def watch_log(self):
        position = 0
        path = None
        while not self.stop.is_set():
            if path is None:
                found = glob.glob(os.path.join(self.root, "appdata", "Tavelo", "Log", "????.??.log"))
                path = found[0] if found else None
            if path:
                with open(path, "rb") as f:
                    f.seek(position)
                    chunk = f.read()
                cut = chunk.rfind(b"\n") + 1
                position += cut
                for raw in chunk[:cut].splitlines():
                    self.on_line(raw.decode("utf-8", "replace"))
            self.stop.wait(0.2)

    def on_line(self, line):
        for mark, what in ((CAPTURED, "the program captured a code"), (PLAYED, "the program played it"),
                           (ACCEPTED, "a usage record was accepted by the stand-in")):
            if mark in line:
                # The road's own record is the one after a play; the start sends records too.
                if mark != ACCEPTED or PLAYED in self.seen:
                    self.seen.add(mark)
                say(what + ": " + line.split("] ", 1)[-1][:160])
        if READY in line and not self.ready.is_set():
            self.ready.set()
            say("the pen is ready. Keys 1-9 press codes, q ends:")
            for key in sorted(KEYS):
                say("  %s  %s" % (key, KEYS[key][2]))
        if "TWebEngineGate::Check" in line:
            say(line.split("] ", 1)[-1])

    def press(self, key):
        prefix, suffix, what = KEYS[key]
        say("pen presses %s (%s)" % ("%010d%05d" % (prefix, suffix), what))
        self.pen.stdin.write(("status 010000 %s\n" % code_bytes(prefix, suffix).hex()).encode())
        self.pen.stdin.flush()

    def all_seen(self):
        return {CAPTURED, PLAYED, ACCEPTED} <= self.seen

    # ---- run ----------------------------------------------------------------------------------
    def run(self):
        self.folders()
        say("data folder " + self.root)
        make_books(os.path.join(self.root, "work"), os.path.join(self.root, "drives", "penE", "ZAVBooks"))
        self.start_services()
        say("services' stand-in on http://127.0.0.1:%d" % self.services_port)
        env = self.environment(self.start_pen())
        tavelo = self.start([os.path.join(self.args.bin, "Tavelo")], "Tavelo", env)
        threading.Thread(target=self.drain, args=(tavelo,), daemon=True).start()
        threading.Thread(target=self.watch_log, daemon=True).start()
        say("Tavelo started (pid %d); waiting for the pen to become ready" % tavelo.pid)
        autoplay = self.args.check is not None or os.environ.get("DEMO_AUTOPLAY") == "1"
        period = float(os.environ.get("DEMO_AUTOPLAY_SECONDS", "4"))
        deadline = time.monotonic() + self.args.check if self.args.check is not None else None
        order = sorted(KEYS, key=lambda k: (k != "7", k))  # the book first: its record is sent at once
        interactive = sys.stdin.isatty() and self.args.check is None
        next_press, turn = None, 0
        while tavelo.poll() is None:
            if deadline is not None and (self.all_seen() or time.monotonic() > deadline):
                break
            if self.ready.is_set() and autoplay:
                now = time.monotonic()
                if next_press is None or now >= next_press:
                    self.press(order[turn % len(order)])
                    turn += 1
                    next_press = now + period
            if interactive:
                readable, _, _ = select.select([sys.stdin], [], [], 0.2)
                if readable:
                    key = os.read(sys.stdin.fileno(), 1).decode("latin-1")
                    if key in ("q", "\x03", "\x04"):
                        break
                    if key in KEYS and self.ready.is_set():
                        self.press(key)
            else:
                self.stop.wait(0.2)
        if tavelo.poll() is not None:
            say("Tavelo ended with status %d" % tavelo.returncode)
        if self.args.check is not None:
            missing = [m for m in (CAPTURED, PLAYED, ACCEPTED) if m not in self.seen]
            if missing:
                say("not seen in the program's log: " + "; ".join(missing))
                return 1
            say("seen: a code captured, %s and an accepted usage record" % PLAYED)
        return 0

    def drain(self, process):
        for raw in process.stderr:
            line = raw.decode("utf-8", "replace").rstrip()
            if "TWebEngineGate" in line or line.startswith("Tavelo:"):
                say(line)

    def end(self):
        self.stop.set()
        # Tavelo first (it ends its devicehub), then the stand-ins; each by its own pid.
        for name, process in reversed(self.children):
            if process.poll() is None:
                try:
                    process.send_signal(signal.SIGTERM)
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.end_devicehub()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def devicehub_pids(self):
        """The devicehub processes running from this demo's private copy."""
        copy = os.path.join(self.root, "runtime") + "/"
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                exe = os.readlink("/proc/%s/exe" % entry)
                with open("/proc/%s/stat" % entry) as f:
                    zombie = f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except OSError:
                continue
            if exe.startswith(copy) and exe.split(" (deleted)")[0].endswith("/devicehub") and not zombie:
                pids.append(int(entry))
        return pids

    def end_devicehub(self):
        """devicehub ends by itself once Tavelo is gone; one still running is asked, then killed."""
        deadline = time.monotonic() + 3
        while self.devicehub_pids() and time.monotonic() < deadline:
            time.sleep(0.1)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            pids = self.devicehub_pids()
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            deadline = time.monotonic() + 3
            while pids and self.devicehub_pids() and time.monotonic() < deadline:
                time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the program folder (build/bin)")
    parser.add_argument("--data", help="use this data folder (kept afterwards)")
    parser.add_argument("--check", type=float, metavar="SECONDS", help="press by itself and end when the road is seen")
    args = parser.parse_args()
    if not os.access(os.path.join(args.bin, "Tavelo"), os.X_OK):
        sys.exit("demo: no program at %s (run 'make demo')" % os.path.join(args.bin, "Tavelo"))
    demo = Demo(args)
    saved = None
    if sys.stdin.isatty() and args.check is None:
        saved = termios.tcgetattr(sys.stdin.fileno())
        tty.setcbreak(sys.stdin.fileno())
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda number, _: sys.exit(128 + number))
    try:
        return demo.run()
    finally:
        if saved is not None:
            termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, saved)
        demo.end()


if __name__ == "__main__":
    sys.exit(main())
