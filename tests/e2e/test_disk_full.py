"""A disk that really fills up: the target directory on a size-limited tmpfs."""

import os
import subprocess
import unittest

import harness
from harness import mkbbs

REPORT = b"Disk full in module ZEPHLIST at address 0030:0004"  # the listing, writing


def listing_body(listing):
    """The listing after its header, whose third line holds the clock."""
    return listing.split(b"\r\n", 3)[3]


class DiskFull(unittest.TestCase):
    def mount_small_tmpfs(self, directory):
        if os.geteuid() != 0:
            self.skipTest("mounting a size-limited tmpfs needs root")
        directory.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(directory)],
                                 capture_output=True, text=True, check=False)
        if mounted.returncode != 0:
            self.skipTest("mounting a tmpfs is not allowed here: "
                          + (" ".join(mounted.stderr.split()) or f"mount exited with {mounted.returncode}"))
        self.addCleanup(subprocess.run, ["umount", str(directory)], check=True)

    def test_listing_larger_than_the_disk_ends_the_run_with_disk_full(self):
        drive = harness.Drive()
        self.addCleanup(drive.__exit__, None, None, None)
        self.mount_small_tmpfs(drive.host("C:\\FILES"))
        # 30 areas of 100 files: a listing of about 180 KB for a 64 KB disk.
        mkbbs.generate_bbs(drive.root, 30, 100)
        with harness.Drive() as roomy:
            mkbbs.generate_bbs(roomy.root, 30, 100)
            roomy.host("C:\\FILES").mkdir()
            status, _, _ = harness.run(roomy, ["c:\\files", "555-0199"], comspec=roomy.recorder())
            self.assertEqual(status, 0)
            whole = roomy.read("C:\\FILES\\QCFILE.DIR")
        self.assertGreater(len(whole), 2 * 64 * 1024)

        before = drive.snapshot()
        recorder = drive.recorder()
        status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], comspec=recorder)

        self.assertEqual(status, 1)
        lines = harness.transcript(stdout)
        self.assertEqual(lines[-2:], [b"", REPORT])
        self.assertEqual(recorder.commands(), [])  # no later step
        # What reached the disk is the start of the whole listing.
        written = drive.read("C:\\FILES\\QCFILE.DIR")
        self.assertLessEqual(len(written), 64 * 1024)
        self.assertTrue(listing_body(whole).startswith(listing_body(written)))
        # Besides the listing, only the log changed: its two opening lines.
        self.assertEqual(harness.changes(before, drive.snapshot()),
                         ["BBS/LOG/bbs.log", "FILES/QCFILE.DIR"])
        log = drive.read("C:\\BBS\\LOG\\bbs.log").split(b"\r\n")
        self.assertEqual(len(log), 3)
        self.assertTrue(log[0].startswith(b"CH 0 *"))
        self.assertTrue(log[1].startswith(b"CH 0 Opening ZEPHLIST at "))
        self.assertEqual(log[2], b"")


if __name__ == "__main__":
    unittest.main()
