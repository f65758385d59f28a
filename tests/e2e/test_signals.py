"""SIGTERM, SIGINT and SIGHUP in the middle of a large listing: the run ends
with 128 + the signal, the listing so far written out and closed, the log
holding only the opening lines, the BBS's files unchanged, nothing packed.

Two ways to be in the middle: working freely (standard output a file), and
held by a standard output that nobody reads (a full pipe)."""

import os
import signal
import time
import unittest

import harness
from harness import mkbbs
from test_concurrency import CLOCK, TIMEOUT, Child, build, shell_true

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
OLD_LOG = b"CH 0 an earlier line\r\n"


@harness.posix_only("signals sent to the run")
class Signals(unittest.TestCase):

    def reference(self, drive):
        """Listing and transcript of a whole run on the drive's BBS. Its
        commands do nothing, so the FILE_ID.DIZ it leaves is removed."""
        result = harness.run(drive, ["C:\\FILES", "555-0199"], clock=CLOCK, comspec=shell_true())
        self.assertEqual((result.status, result.stderr), (0, b""))
        drive.host("C:\\BBS\\WORK\\FILE_ID.DIZ").unlink()  # the same in both layouts
        return drive.read("C:\\FILES\\QCFILE.DIR"), result.stdout

    def check_stopped(self, drive, child, number, before, reference, transcript, log_dir):
        """What a run stopped by signal `number` must leave."""
        self.assertEqual(child.process.wait(timeout=TIMEOUT), 128 + number)
        self.assertEqual(child.errors(), b"")
        listing = drive.read("C:\\FILES\\QCFILE.DIR")
        full_listing, full_transcript = reference
        self.assertGreater(len(listing), 0)
        self.assertLess(len(listing), len(full_listing))
        self.assertEqual(listing, full_listing[:len(listing)])
        # Written out up to the last piece of text, not only in whole buffers.
        self.assertTrue(listing.endswith(b"\r\n") or full_listing[len(listing):].startswith(b"\r\n"),
                        listing[-100:])
        self.assertEqual(transcript, full_transcript[:len(transcript)])
        self.assertNotIn(b"Building output files", transcript)

        home = drive.host("C:\\BBS")
        after = harness.snapshot(home)
        log = os.path.join(log_dir, "bbs.log")
        self.assertEqual(harness.changes(before, after), [log])
        lines = after[log][len(OLD_LOG):].split(b"\r\n")
        self.assertTrue(after[log].startswith(OLD_LOG))
        self.assertEqual(lines, [b"CH 0 *03-15-1994 21:07:33",
                                 b"CH 0 Opening ZEPHLIST at 03-15-1994 21:07:33", b""])
        self.assertFalse(drive.host("C:\\FILES\\QCFILE.ZIP").exists())

    def test_working(self):
        with harness.Drive() as drive:
            mkbbs.generate_bbs(drive.root, 250, 1000)  # a listing of ~1.5 s here
            (drive.root / "FILES").mkdir()
            log = drive.host("C:\\BBS\\LOG\\bbs.log")
            reference = self.reference(drive)
            listing = drive.host("C:\\FILES\\QCFILE.DIR")
            for number in SIGNALS:
                with self.subTest(signal=number.name):
                    log.write_bytes(OLD_LOG)
                    listing.unlink()
                    before = harness.snapshot(drive.host("C:\\BBS"))
                    transcript = drive.root.parent / "transcript"
                    recorder = drive.recorder()
                    with open(transcript, "wb") as stdout, \
                            Child(drive, stdout=stdout, comspec=recorder.path) as child:
                        deadline = time.monotonic() + TIMEOUT
                        while not listing.exists() or listing.stat().st_size < 1024:
                            self.assertIsNone(child.process.poll(), "the run ended first")
                            self.assertLess(time.monotonic(), deadline)
                            time.sleep(0.002)
                        child.process.send_signal(number)
                        self.check_stopped(drive, child, number, before, reference,
                                           transcript.read_bytes(), "LOG")
                    self.assertEqual(recorder.commands(), [])

    def test_held_by_unread_output(self):
        with harness.Drive() as drive:
            build(drive)
            reference = self.reference(drive)
            for number in SIGNALS:
                with self.subTest(signal=number.name):
                    drive.write("C:\\BBS\\LOGS\\bbs.log", OLD_LOG)
                    before = harness.snapshot(drive.host("C:\\BBS"))
                    with Child(drive) as child:
                        child.read_until(b"\nB0000001.ZIP")
                        child.process.send_signal(number)
                        # Nothing more is read until the program has ended.
                        status = child.process.wait(timeout=TIMEOUT)
                        child.finish()
                        self.assertEqual(status, 128 + number)
                        self.check_stopped(drive, child, number, before, reference,
                                           bytes(child.output), "LOGS")

    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        # As under nohup: the hang-up does not end the run.
        with harness.Drive() as drive:
            build(drive)
            reference = self.reference(drive)
            with Child(drive, preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)) \
                    as child:
                child.read_until(b"\nB0000001.ZIP")
                child.process.send_signal(signal.SIGHUP)
                self.assertEqual(child.finish(), 0)
                self.assertEqual(bytes(child.output), reference[1])
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"), reference[0])


class VanishedReader(unittest.TestCase):
    def test_a_reader_that_goes_away_ends_the_run_as_a_failure_with_files_closed(self):
        # `zephlist ... | head`: the console write fails instead of the pipe
        # signal killing the run with the listing's last buffer unwritten.
        with harness.Drive() as drive:
            build(drive)
            full_listing = Signals.reference(self, drive)[0]
            drive.write("C:\\BBS\\LOGS\\bbs.log", OLD_LOG)
            with Child(drive) as child:
                child.read_until(b"\nB0000001.ZIP")
                os.close(child._read_end)
                child._read_end = None
                self.assertEqual(child.process.wait(timeout=TIMEOUT), 1)
            listing = drive.read("C:\\FILES\\QCFILE.DIR")
            self.assertEqual(listing, full_listing[:len(listing)])
            self.assertTrue(listing.endswith(b"\r\n"), listing[-100:])
            self.assertEqual(drive.read("C:\\BBS\\LOGS\\bbs.log"), OLD_LOG + (
                b"CH 0 *03-15-1994 21:07:33\r\nCH 0 Opening ZEPHLIST at 03-15-1994 21:07:33\r\n"))


if __name__ == "__main__":
    unittest.main()
