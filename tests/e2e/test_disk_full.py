"""A disk that really fills up: a directory on a size-limited tmpfs."""

import os
import subprocess
import unittest

import harness
from harness import mkbbs

REPORT = b"Disk full in module ZEPHLIST at address 0030:0004"  # the listing, writing
LOG_REPORT = b"Disk full in module ZEPHLIST at address 0012:0004"  # the log, writing


class DiskFull(unittest.TestCase):
    def mount_small_tmpfs(self, directory):
        if os.geteuid() != 0:
            self.skipTest("mounting a size-limited tmpfs needs root")
        directory.mkdir(exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(directory)],
                                 capture_output=True, text=True, check=False)
        if mounted.returncode != 0:
            self.skipTest("mounting a tmpfs is not allowed here: "
                          + (" ".join(mounted.stderr.split()) or f"mount exited with {mounted.returncode}"))
        self.addCleanup(subprocess.run, ["umount", str(directory)], check=True)

    def test_listing_larger_than_the_disk_ends_the_run_with_disk_full_and_leaves_the_old_one(self):
        drive = harness.Drive()
        self.addCleanup(drive.__exit__, None, None, None)
        self.mount_small_tmpfs(drive.host("C:\\FILES"))
        # 30 areas of 100 files: a listing of about 180 KB for a 64 KB disk.
        mkbbs.generate_bbs(drive.root, 30, 100)
        for old_listing in (None, b"An earlier listing\r\n"):
            with self.subTest(first_run=old_listing is None):
                if old_listing is not None:
                    drive.write("C:\\FILES\\QCFILE.DIR", old_listing)
                drive.host("C:\\BBS\\LOG\\bbs.log").unlink(missing_ok=True)
                before = drive.snapshot()
                recorder = drive.recorder()
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], comspec=recorder)

                self.assertEqual(status, 1)
                lines = harness.transcript(stdout)
                self.assertEqual(lines[-2:], [b"", REPORT])
                self.assertEqual(recorder.commands(), [])  # no later step
                # The target directory as it was: no part of a listing, no
                # temporary file. Besides, only the log changed: its two
                # opening lines.
                self.assertEqual(harness.changes(before, drive.snapshot()), ["BBS/LOG/bbs.log"])
                log = drive.read("C:\\BBS\\LOG\\bbs.log").split(b"\r\n")
                self.assertEqual(len(log), 3)
                self.assertTrue(log[0].startswith(b"CH 0 *"))
                self.assertTrue(log[1].startswith(b"CH 0 Opening ZEPHLIST at "))
                self.assertEqual(log[2], b"")

    def test_a_log_line_that_does_not_fit_is_taken_back_out(self):
        drive = harness.Drive()
        self.addCleanup(drive.__exit__, None, None, None)
        drive.build(harness.SAMPLE.read_text(encoding="utf-8").replace("C:\\BBS\\LOGS", "C:\\BBS\\FULL"))
        full = drive.host("C:\\BBS\\FULL")
        self.mount_small_tmpfs(full)
        # The log ends 10 bytes short of its page; a filler takes every other
        # page, so the run's first log line gets only that far.
        old_log = b"CH 0 an earlier line\r\n" * 180
        old_log += b"x" * (4096 - 10 - len(old_log) - 2) + b"\r\n"
        (full / "bbs.log").write_bytes(old_log)
        filler = os.open(full / "filler", os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"f" * 4096) == 4096:
                pass
        except OSError:
            pass
        finally:
            os.close(filler)
        before = drive.snapshot()
        status, stdout, stderr = harness.run(drive, ["c:\\files", "555-0199"], comspec=drive.recorder())
        self.assertEqual((status, stderr), (1, b""))
        self.assertEqual(harness.transcript(stdout)[-2:], [b"", LOG_REPORT])
        self.assertEqual(harness.changes(before, drive.snapshot()), [])
        self.assertEqual((full / "bbs.log").read_bytes(), old_log)


if __name__ == "__main__":
    unittest.main()
