#!/usr/bin/env python3
"""How the program's log lines and another writer's share bbs.log.

    ZEPHLIST_PREFIX=build/tests/installed bench/log_writers.py [runs]

Runs the installed program `runs` times (default 200) on the sample BBS while
one other process writes numbered lines to the same bbs.log in a loop, once
for each kind of writer:

  appending   opens the log, writes over a run of end-of-file marks that ends
              it or else at its end, in one write: the program's own rule.
  marking     writes its line and an end-of-file mark (0x1A) after it, over
              the mark that ends the file, as some DOS programs do.

Counts the lines of each side that are missing or damaged afterwards. No
locks are taken by anyone, as the BBS's programs take none."""

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
import harness  # noqa: E402
from test_concurrency import append_log_line, log_tail, writer_line  # noqa: E402

PROGRAM_LINE = re.compile(rb"CH 0 (\*|Opening ZEPHLIST at |Closing ZEPHLIST at )\d\d-\d\d-\d{4} \d\d:\d\d:\d\d")
WRITER_LINE = re.compile(rb"W1 (\d{7}) \.*")


def mark_log_line(path, line):
    """Writes line and an end-of-file mark over the marks that end the file."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o666)
    try:
        start, tail = log_tail(fd)
        os.pwrite(fd, line + b"\x1a", start + len(tail.rstrip(b"\x1a")))
    finally:
        os.close(fd)


def keep_writing(path, kind, stop):
    write = append_log_line if kind == "appending" else mark_log_line
    count = 0
    while not os.path.exists(stop):
        write(path, writer_line(b"W1", count))
        count += 1
    print(count)


def measure(kind, runs):
    with harness.Drive() as drive:
        drive.build()
        drive.host("C:\\FILES").mkdir()
        log = drive.host("C:\\BBS\\LOGS\\bbs.log")
        log.write_bytes(b"")
        stop = Path(tempfile.mkdtemp()) / "stop"
        code = ("import sys; sys.path.insert(0, sys.argv[1]); import log_writers; "
                "log_writers.keep_writing(*sys.argv[2:])")
        writer = subprocess.Popen([sys.executable, "-c", code, str(HERE), str(log), kind, str(stop)],
                                  stdout=subprocess.PIPE)
        try:
            while log.stat().st_size == 0:
                time.sleep(0.01)
            for _ in range(runs):
                result = harness.run(drive, ["C:\\FILES", "555-0199"], comspec="/bin/true")
                if result.status != 0:
                    raise SystemExit(f"a run failed: {result.stdout[-300:]!r}")
        finally:
            stop.touch()
            written = int(writer.communicate()[0])
        lines = log.read_bytes().rstrip(b"\x1a").split(b"\r\n")
        if lines and lines[-1] == b"":
            lines.pop()
        program = sum(1 for line in lines if PROGRAM_LINE.fullmatch(line))
        numbers = {int(match[1]) for line in lines if (match := WRITER_LINE.fullmatch(line))}
        damaged = sum(1 for line in lines if not PROGRAM_LINE.fullmatch(line) and not WRITER_LINE.fullmatch(line))
        return {"writer lines": written, "writer lines lost": written - len(numbers & set(range(written))),
                "program lines": 3 * runs, "program lines lost": 3 * runs - program, "damaged lines": damaged}


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    for kind in ("appending", "marking"):
        figures = measure(kind, runs)
        print(f"{kind:10} " + ", ".join(f"{name} {value}" for name, value in figures.items()))


if __name__ == "__main__":
    main()
