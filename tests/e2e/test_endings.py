"""What a run that ends after its listing is in place leaves, as the README's
"What callers see" says: the new listing, and an archive that is the old
one or updated entry by entry, each file whole."""

import os
import subprocess
import time
import unittest
import zipfile

import harness
from test_concurrency import TIMEOUT, Child
from test_package import CLOCK, build

COMMENT = b"Harbour Light\r\n"
OPENING_LOG = b"CH 0 *03-15-1994 21:07:33\r\nCH 0 Opening ZEPHLIST at 03-15-1994 21:07:33\r\n"


def entries(path):
    """The archive's entries and comment; every entry read whole."""
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None
        return {name: archive.read(name) for name in archive.namelist()}, archive.comment


@harness.posix_only("shell scripts as interpreters, signals and a tmpfs")
class EndingsAfterTheListing(unittest.TestCase):
    def setUp(self):
        self.drive = harness.Drive()
        self.addCleanup(self.drive.__exit__, None, None, None)
        build(self.drive)
        self.drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", COMMENT)
        self.target = self.drive.host("C:\\FILES")
        self.target.mkdir()
        self.log = self.drive.host("C:\\BBS\\LOGS\\bbs.log")
        # What this run would write, then what an earlier run (another
        # number) left: the state every ending starts from.
        self.assertEqual(self.complete_run("555-0199"), 0)
        self.new_listing = (self.target / "QCFILE.DIR").read_bytes()
        self.new = entries(self.target / "QCFILE.ZIP")
        self.assertEqual(self.complete_run("555-0100"), 0)
        self.old_listing = (self.target / "QCFILE.DIR").read_bytes()
        self.old_archive = (self.target / "QCFILE.ZIP").read_bytes()
        self.old = entries(self.target / "QCFILE.ZIP")
        self.assertNotEqual(self.old[0]["FILE_ID.DIZ"], self.new[0]["FILE_ID.DIZ"])
        self.log.unlink()

    def complete_run(self, phone):
        return harness.run(self.drive, ["c:\\files", phone], clock=CLOCK).status

    def check_listing_in_place(self):
        """The new listing beside the archive, nothing else in the target
        directory, and the log holding only the run's opening lines."""
        self.assertEqual(sorted(os.listdir(self.target)), ["QCFILE.DIR", "QCFILE.ZIP"])
        self.assertEqual((self.target / "QCFILE.DIR").read_bytes(), self.new_listing)
        self.assertEqual(self.log.read_bytes(), OPENING_LOG)

    def check_updated_by_the_first_command(self):
        """The archive as command 1 left it: the new description beside the
        old listing, the old comment."""
        files, comment = entries(self.target / "QCFILE.ZIP")
        self.assertEqual(files, {"FILE_ID.DIZ": self.new[0]["FILE_ID.DIZ"],
                                 "QCFILE.DIR": self.old[0]["QCFILE.DIR"]})
        self.assertEqual(comment, COMMENT)

    def test_an_interpreter_that_cannot_be_started_leaves_the_old_archive(self):
        result = harness.run(self.drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec="/nonexistent")
        self.assertEqual(result.status, 1)
        self.assertEqual(harness.transcript(result.stdout)[-1],
                         b"Illegal function call in module ZEPHLIST at address 0051:0007")
        self.check_listing_in_place()
        self.assertEqual((self.target / "QCFILE.ZIP").read_bytes(), self.old_archive)

    def test_a_full_work_folder_leaves_the_old_archive(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a size-limited tmpfs needs root")
        work = self.drive.host("C:\\BBS\\WORK")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", str(work)],
                                 capture_output=True, text=True, check=False)
        if mounted.returncode != 0:
            self.skipTest("mounting a tmpfs is not allowed here: " + " ".join(mounted.stderr.split()))
        self.addCleanup(subprocess.run, ["umount", str(work)], check=True)
        (work / "filler").write_bytes(b"f" * 4096)
        result = harness.run(self.drive, ["c:\\files", "555-0199"], clock=CLOCK)
        self.assertEqual(result.status, 1)
        self.assertEqual(harness.transcript(result.stdout)[-1],
                         b"Disk full in module ZEPHLIST at address 0040:0004")
        self.check_listing_in_place()
        self.assertEqual((self.target / "QCFILE.ZIP").read_bytes(), self.old_archive)

    def test_a_signal_during_command_3_leaves_the_archive_updated_by_command_1(self):
        # The signal reaches the run while command 3 runs, before the
        # archiver has added the listing; the others run as bundled.
        interpreter = harness.shell_script(self.drive.root.parent / "interpreter",
                             'case "$2" in "PKZIP -a "*) kill -TERM $PPID; exit 0;; esac\n'
                             f'exec "{harness.helper("zcommand")}" "$@"\n')
        result = harness.run(self.drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=interpreter)
        self.assertEqual((result.status, result.stderr), (143, b""))
        self.check_listing_in_place()
        self.check_updated_by_the_first_command()

    def test_a_reader_that_goes_away_leaves_the_archive_as_far_as_the_commands_got(self):
        # `zephlist ... | head -1`: the reader takes a line and goes while
        # command 1 runs; the next write of the transcript fails.
        started, go = self.drive.root.parent / "started", self.drive.root.parent / "go"
        interpreter = harness.shell_script(self.drive.root.parent / "interpreter",
                             f'case "$2" in "PKZIP C:"*) : >"{started}"\n'
                             f'  while [ ! -e "{go}" ]; do sleep 0.01; done;; esac\n'
                             f'exec "{harness.helper("zcommand")}" "$@"\n')
        with Child(self.drive, comspec=interpreter) as child:
            deadline = time.monotonic() + TIMEOUT
            while not started.exists():
                self.assertIsNone(child.process.poll(), "the run ended first")
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
            child.read_until(b"\n")
            os.close(child._read_end)
            child._read_end = None
            go.touch()
            self.assertEqual(child.process.wait(timeout=TIMEOUT), 1)
            self.assertEqual(child.errors(), b"Output pipe closed in module ZEPHLIST at address 0002:0004\n")
        self.check_listing_in_place()
        self.check_updated_by_the_first_command()


if __name__ == "__main__":
    unittest.main()
