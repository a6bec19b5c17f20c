#!/usr/bin/env python3
"""Stands in for LibreOffice's soffice in the office-document tests.

It appends one JSON line to $FAKE_SOFFICE_LOG: its arguments, its pid, TMPDIR, and the input
file's SHA-256 and mode. $FAKE_SOFFICE_MODE decides the rest:
  pdf      write <outdir>/<input base>.pdf starting "%PDF-", exit 0
  nothing  write nothing, exit 0
  fail     print a complaint, exit 1
  hang     start a child that sleeps (its pid in the log as "child"), then wait forever
"""
import hashlib
import json
import os
import subprocess
import sys
import time


def main():
    args = sys.argv[1:]
    mode = os.environ.get("FAKE_SOFFICE_MODE", "pdf")
    outdir = args[args.index("--outdir") + 1] if "--outdir" in args else "."
    source = args[-1] if args else ""
    record = {"argv": args, "pid": os.getpid(), "tmpdir": os.environ.get("TMPDIR", "")}
    try:
        with open(source, "rb") as handle:
            record["sha256"] = hashlib.sha256(handle.read()).hexdigest()
        record["mode"] = "%o" % (os.stat(source).st_mode & 0o777)
    except OSError:
        pass
    child = None
    if mode == "hang":
        child = subprocess.Popen(["sleep", "1000"])
        record["child"] = child.pid
    with open(os.environ["FAKE_SOFFICE_LOG"], "a") as log:
        log.write(json.dumps(record) + "\n")
    if mode == "pdf":
        base = os.path.splitext(os.path.basename(source))[0]
        with open(os.path.join(outdir, base + ".pdf"), "wb") as out:
            out.write(b"%PDF-1.4\n% stand-in\n")
        return 0
    if mode == "nothing":
        return 0
    if mode == "fail":
        print("Error: source file could not be loaded")
        return 1
    while True:
        time.sleep(60)


sys.exit(main())
