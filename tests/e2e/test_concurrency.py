"""Concurrent use: other programs write the BBS's files while a run goes on.

The run is slowed where a test needs it by its own standard output: a pipe of
one page that the test reads line by line. The program cannot get more than
its console buffer and the pipe ahead of what the test has read, so "the run
is busy in area BUSY" is a fact the test can wait for, not a guess at timing.
"""

import fcntl
import os
import random
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness
from harness import mkbbs

CLOCK = "1994-03-15 21:07:33"
HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 120  # seconds for anything to happen on a loaded machine
BUSY_RECORDS = 6000
# 55 characters: every console line of BUSY is 77 bytes, so the program's
# lead (64 KiB of console buffer plus the pipe) stays within ~1,000 records.
BUSY_TEXT = b"Record of the busy area, long enough to fill the line.."

BBS = r"""
bbsdir C:\BBS
system Concurrent BBS
mail 1
path log  C:\BBS\LOGS
path text C:\BBS\TEXT
path work C:\BBS\WORK
path data C:\BBS\DATA
area BEFORE  Files before the busy area
  file FIRST.ZIP 1000 The first file
area BUSY    The busy area
area LATER   Files after the busy area
  file LATE1.ZIP 2000 A later file
"""


def busy_record(number):
    return mkbbs.file_record(b"B%07d.ZIP" % number, number, BUSY_TEXT)


def build(drive):
    """The BBS above, with BUSY_RECORDS records in BUSY.DAT; FILES made."""
    home = drive.build(BBS)
    drive.write("C:\\BBS\\DATA\\BUSY.DAT",
                b"".join(busy_record(n) for n in range(1, BUSY_RECORDS + 1)))
    (drive.root / "FILES").mkdir()
    return home


def append(path, data):
    with open(path, "ab") as file:
        file.write(data)


def shell_true():
    return harness.program_doing_nothing()


class Child:
    """The installed program started in the background on a drive. Its standard
    output is a pipe of one page that the test reads as it likes (or leaves
    full), or the given file."""

    def __init__(self, drive, args=("C:\\FILES", "555-0199"), *, clock=CLOCK, comspec=None,
                 stdout=None, preexec_fn=None):
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith("ZEPHLIST_DRIVE_") and key != "COMSPEC"}
        environment["ZEPHLIST_DRIVE_C"] = harness.path_for_program(drive.root)
        environment.update(harness.interpreter_environment(comspec or shell_true()))
        # The test may kill the run: its clock shares no state with others.
        shared, self._remove_pair = harness.own_faketime_pair() if clock is not None else (None, lambda: None)
        if clock is not None:
            environment.update(harness._frozen_clock(clock, environment.get("ASAN_OPTIONS"), shared))
        self._environment = environment
        self.output = bytearray()
        self._stderr = tempfile.TemporaryFile()
        self._read_end = None
        target = stdout
        if stdout is None:
            self._read_end, target = os.pipe()
            try:
                fcntl.fcntl(target, fcntl.F_SETPIPE_SZ, 4096)
            except (AttributeError, OSError):
                pass  # a 64 KiB pipe only makes the program's lead larger
        try:
            self.process = subprocess.Popen(
                harness.command(harness.program(), args), cwd=drive.host("C:\\BBS"), env=environment,
                stdin=subprocess.DEVNULL, stdout=target, stderr=self._stderr,
                preexec_fn=preexec_fn)
        except BaseException:
            self._remove_pair()
            raise
        finally:
            if stdout is None:
                os.close(target)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self._remove_pair()
        harness.remove_faketime_pair_of(self.process, self._environment)
        if self._read_end is not None:
            os.close(self._read_end)
        self._stderr.close()

    def _read(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([self._read_end], [], [], remaining)[0]:
            raise AssertionError("the program's output stalled after "
                                 + repr(bytes(self.output[-200:])))
        chunk = os.read(self._read_end, 65536)
        self.output += chunk
        return chunk

    def read_until(self, needle):
        """Reads the output until it holds needle."""
        deadline = time.monotonic() + TIMEOUT
        while needle not in self.output:
            if not self._read(deadline):
                raise AssertionError(f"the output ended without {needle!r}")

    def finish(self):
        """Reads the rest of the output; returns the exit status."""
        deadline = time.monotonic() + TIMEOUT
        if self._read_end is not None:
            while self._read(deadline):
                pass
        return self.process.wait(timeout=max(1.0, deadline - time.monotonic()))

    def errors(self):
        self._stderr.seek(0)
        return self._stderr.read()


# ---------------------------------------------------------------------------
# A second writer of bbs.log


def log_tail(fd):
    """Where the last 128 bytes of an open log start, and those bytes."""
    length = os.fstat(fd).st_size
    start = max(0, length - 128)
    return start, os.pread(fd, length - start, start)


def append_log_line(path, line):
    """Appends one line to a shared log the way the program does: opened for
    reading and writing, denying nothing; over a run of end-of-file marks that
    ends the file within its last 128 bytes, else at the end as it is when
    the line is written, in one write."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o666)
    try:
        start, tail = log_tail(fd)
        mark = tail.find(b"\x1a")
        if mark >= 0 and not tail[mark:].strip(b"\x1a"):
            os.pwrite(fd, line, start + mark)
        else:
            fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_APPEND)
            os.write(fd, line)
    finally:
        os.close(fd)


def writer_line(tag, number):
    """Line `number` of writer `tag`; lengths vary, so a line written over
    another would show."""
    return b"%s %07d %s\r\n" % (tag, number, b"." * (number % 37))


def keep_appending(path, tag, stop):
    """Appends numbered lines until the file `stop` exists; prints the count."""
    tag = tag.encode()
    count = 0
    while not os.path.exists(stop):
        append_log_line(path, writer_line(tag, count))
        count += 1
    print(count)


PROGRAM_LINE = re.compile(rb"CH 0 (\*|Opening ZEPHLIST at |Closing ZEPHLIST at )"
                          rb"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)")
WRITER_LINE = re.compile(rb"(W\d) (\d{7}) \.*")


@harness.posix_only("Wine turns a Windows end-of-file write into a seek and a write on the Unix file, "
                    "which is not one step against Linux writers")
class LogWriters(unittest.TestCase):
    """Two other writers append to bbs.log in a loop while the program runs
    again and again on the sample BBS."""

    RUNS = 40
    WRITERS = (b"W1", b"W2")

    def start_writer(self, log, tag, stop):
        code = ("import sys; sys.path.insert(0, sys.argv[1]); import test_concurrency; "
                "test_concurrency.keep_appending(*sys.argv[2:])")
        return subprocess.Popen([sys.executable, "-c", code, HERE, str(log), tag.decode(), str(stop)],
                                stdout=subprocess.PIPE)

    def wait_for_growth(self, log, minimum):
        deadline = time.monotonic() + TIMEOUT
        while log.stat().st_size < minimum:
            self.assertLess(time.monotonic(), deadline, "a writer stopped writing")
            time.sleep(0.01)

    def test_every_line_of_every_writer_is_kept_whole_and_in_order(self):
        with harness.Drive() as drive:
            drive.build()
            (drive.root / "FILES").mkdir()
            log = drive.host("C:\\BBS\\LOGS\\bbs.log")
            log.write_bytes(b"CH 0 old line\r\n\x1a")
            stop = drive.root.parent / "stop-writers"
            writers = []
            try:
                # One at a time, so that only the first meets the old end mark.
                for tag in self.WRITERS:
                    writers.append(self.start_writer(log, tag, stop))
                    deadline = time.monotonic() + TIMEOUT
                    while tag not in log.read_bytes():
                        self.assertLess(time.monotonic(), deadline, "the writer never wrote")
                        time.sleep(0.01)
                for _ in range(self.RUNS):
                    result = harness.run(drive, ["C:\\FILES", "555-0199"], comspec=shell_true())
                    # Its commands make no archive.
                    self.assertEqual((result.status, result.stderr),
                                     (harness.NOT_ARCHIVED, harness.not_archived_line(drive)), result.stdout[-300:])
                self.wait_for_growth(log, log.stat().st_size + 4096)
            finally:
                stop.touch()
                counts = [int(writer.communicate(timeout=TIMEOUT)[0]) for writer in writers]

            data = log.read_bytes()
            self.assertTrue(data.endswith(b"\r\n"))
            lines = data[:-2].split(b"\r\n")
            self.assertEqual(lines[0], b"CH 0 old line")
            numbers = {tag: [] for tag in self.WRITERS}
            program = []  # (index, kind, stamp)
            for index, line in enumerate(lines[1:], 1):
                if (match := WRITER_LINE.fullmatch(line)) is not None:
                    number = int(match[2])
                    self.assertEqual(line + b"\r\n", writer_line(match[1], number))
                    numbers[match[1]].append(number)
                elif (match := PROGRAM_LINE.fullmatch(line)) is not None:
                    program.append((index, match[1], match[2]))
                else:
                    self.fail(f"line {index} is no whole line of any writer: {line!r}")

            for tag, count in zip(self.WRITERS, counts):
                self.assertEqual(numbers[tag], list(range(count)), tag)
            kinds = [kind for _, kind, _ in program]
            self.assertEqual(kinds, [b"*", b"Opening ZEPHLIST at ", b"Closing ZEPHLIST at "] * self.RUNS)
            for run in range(self.RUNS):
                self.assertEqual(program[3 * run][2], program[3 * run + 1][2])

            # The writers did write while the runs went on: before the first,
            # after the last, and inside runs.
            self.assertGreater(program[0][0], 1)
            self.assertLess(program[-1][0], len(lines) - 1)
            inside = sum(program[3 * run + 2][0] - program[3 * run][0] > 2 for run in range(self.RUNS))
            self.assertGreater(inside, 0)
            print(f"\n{sum(counts)} writer lines and {len(program)} program lines checked; "
                  f"{inside} of {self.RUNS} runs had writer lines inside", file=sys.stderr)


@harness.posix_only("a file-size limit (ulimit -f) and signals")
class LogLinesTakenBack(unittest.TestCase):
    """Runs whose log lines fail (a file-size limit just above the log's
    length) or that are stopped by SIGTERM at random moments, while another
    writer appends in a tight loop: every one of its lines stays whole, and
    of the program's lines only whole ones stay, or, where the other writer
    appended after it, the part of the one that failed."""

    RUNS = 60

    def test_the_other_writers_lines_are_never_cut(self):
        seed = random.randrange(1 << 30)
        chooser = random.Random(seed)
        with harness.Drive() as drive:
            drive.build()
            (drive.root / "FILES").mkdir()
            log = drive.host("C:\\BBS\\LOGS\\bbs.log")
            log.write_bytes(b"CH 0 old line\r\n")
            stop = drive.root.parent / "stop-writers"
            writer = LogWriters.start_writer(self, log, b"W1", stop)
            environment = {key: value for key, value in os.environ.items()
                           if not key.startswith("ZEPHLIST_DRIVE_") and key != "COMSPEC"}
            environment.update(ZEPHLIST_DRIVE_C=str(drive.root), COMSPEC=shell_true())
            statuses = []
            try:
                LogWriters.wait_for_growth(self, log, 4096)
                for run in range(self.RUNS):
                    if run % 2 == 0:
                        # The limit a few bytes past the log's length as it is now.
                        blocks = log.stat().st_size // 512 + 1
                        command = ["sh", "-c", f'ulimit -f {blocks} && exec "$0" "$@"', str(harness.program()),
                                   "C:\\FILES", "555-0199"]
                        done = subprocess.run(command, cwd=drive.host("C:\\BBS"), env=environment,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
                        statuses.append(done.returncode)
                    else:
                        with subprocess.Popen([str(harness.program()), "C:\\FILES", "555-0199"],
                                              cwd=drive.host("C:\\BBS"), env=environment,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as child:
                            time.sleep(chooser.uniform(0, 0.02))
                            child.send_signal(signal.SIGTERM)
                            statuses.append(child.wait(timeout=TIMEOUT))
            finally:
                stop.touch()
                count = int(writer.communicate(timeout=TIMEOUT)[0])

            data = log.read_bytes()
            self.assertTrue(data.startswith(b"CH 0 old line\r\n"))
            # Every line of the writer, whole and in order.
            numbers = [int(match[2]) for match in re.finditer(rb"(W1) (\d{7}) \.*\r\n", data)]
            self.assertEqual(numbers, list(range(count)), f"seed {seed}")
            for match in re.finditer(rb"(W1) (\d{7}) (\.*)\r\n", data):
                self.assertEqual(match[0], writer_line(b"W1", int(match[2])))
            # What is left: the program's lines, whole, or the part of one
            # that failed, cut short.
            rest = re.sub(rb"W1 \d{7} \.*\r\n", b"", data[len(b"CH 0 old line\r\n"):])
            whole = rb"CH 0 (?:\*|Opening ZEPHLIST at |Closing ZEPHLIST at )\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\r\n"
            parts = re.sub(whole, b"", rest)
            for part in re.split(rb"(?=CH 0 )", parts):
                if part:
                    self.assertTrue(b"CH 0 *03-15-1994 21:07:33\r\n".startswith(part[:5]) and b"\r\n" not in part,
                                    f"not part of a program line: {part!r}, seed {seed}")
            self.assertIn(1, statuses)  # some runs failed at the log
            print(f"\n{count} writer lines kept whole over {self.RUNS} runs (statuses {sorted(set(statuses))}, "
                  f"{len(parts)} bytes of cut program lines left)", file=sys.stderr)


class RecordFilesChanging(unittest.TestCase):
    """The BBS changes database.cfg and the data files while the run is busy
    in area BUSY: having shown BUSY's first file, the program has taken
    BUSY's count and, its output unread, can be at most ~1,000 records
    further. Each run is compared with a run on the files as the program
    met them, record by record."""

    def run_while_busy(self, change):
        """Runs on the BBS, calls change(drive) while BUSY is being listed,
        and returns (listing, transcript)."""
        with harness.Drive() as drive:
            build(drive)
            with Child(drive) as child:
                child.read_until(b"\nB0000001.ZIP")
                change(drive)
                self.assertIsNone(child.process.poll(), "the run ended before the change")
                # Its commands make no archive.
                self.assertEqual(child.finish(), harness.NOT_ARCHIVED, bytes(child.output[-300:]))
                self.assertEqual(child.errors(), harness.not_archived_line(drive))
                transcript = bytes(child.output)
            return drive.read("C:\\FILES\\QCFILE.DIR"), transcript

    def reference(self, change):
        """The listing and transcript of a run on the BBS as change(drive)
        leaves it."""
        with harness.Drive() as drive:
            build(drive)
            change(drive)
            result = harness.run(drive, ["C:\\FILES", "555-0199"], clock=CLOCK, comspec=shell_true())
            self.assertEqual((result.status, result.stderr), (harness.NOT_ARCHIVED, harness.not_archived_line(drive)))
            return drive.read("C:\\FILES\\QCFILE.DIR"), result.stdout

    def test_records_appended_after_their_count_are_not_visited(self):
        def during(drive):
            # After the area count: EXTRA is never visited.
            append(drive.host("C:\\BBS\\database.cfg"), mkbbs.area_record(b"EXTRA", b"Added late"))
            drive.write("C:\\BBS\\DATA\\EXTRA.DAT", mkbbs.file_record(b"EXTRA.ZIP", 5, b"Too late"))
            # After BUSY's count: its new records are not visited.
            append(drive.host("C:\\BBS\\DATA\\BUSY.DAT"),
                   b"".join(busy_record(n) for n in range(BUSY_RECORDS + 1, BUSY_RECORDS + 51)))
            # Before LATER's count: its new records are.
            append(drive.host("C:\\BBS\\DATA\\LATER.DAT"), later_records())

        def met(drive):
            append(drive.host("C:\\BBS\\DATA\\LATER.DAT"), later_records())

        listing, transcript = self.run_while_busy(during)
        self.assertEqual((listing, transcript), self.reference(met))
        self.assertIn(b"  LATE9.ZIP", listing)
        self.assertIn(b"  B%07d.ZIP" % BUSY_RECORDS, listing)
        for absent in (b"B%07d.ZIP" % (BUSY_RECORDS + 1), b"EXTRA"):
            self.assertNotIn(absent, listing + transcript)

    def test_records_cut_off_during_the_run_read_as_zero_bytes(self):
        kept = 4000  # whole BUSY records kept, and 390 bytes of the next
        cuts = {"C:\\BBS\\DATA\\BUSY.DAT": kept * mkbbs.FILE_LENGTH + 390,
                # LATER's record loses its flag and what follows.
                "C:\\BBS\\database.cfg": 2 * mkbbs.AREA_LENGTH + 50}

        def during(drive):
            for dos_path, length in cuts.items():
                os.truncate(drive.host(dos_path), length)

        def met(drive):
            # What the run reads: the bytes cut off are zero.
            for dos_path, length in cuts.items():
                data = drive.read(dos_path)
                drive.write(dos_path, data[:length].ljust(len(data), b"\0"))

        listing, transcript = self.run_while_busy(during)
        self.assertEqual((listing, transcript), self.reference(met))
        self.assertIn(b"  B%07d.ZIP" % kept, listing)
        # The record cut inside its name keeps the name's first eight bytes.
        self.assertIn(b"  B%07d\0\0\0\0" % (kept + 1), listing)
        for absent in (b"B%07d" % (kept + 2), b"LATE"):
            self.assertNotIn(absent, listing + transcript)


def later_records():
    return b"".join(mkbbs.file_record(b"LATE%d.ZIP" % n, 2000 + n, b"Appended during the run")
                    for n in range(2, 10))


if __name__ == "__main__":
    unittest.main()
