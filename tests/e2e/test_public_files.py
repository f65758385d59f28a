"""The files callers fetch, QCFILE.DIR and QCFILE.ZIP, are replaced whole or
not at all; no file is written through a link planted where it belongs."""

import os
import random
import re
import signal
import subprocess
import time
import unittest
import zipfile

import harness
from harness import mkbbs
from test_concurrency import TIMEOUT, Child
from test_listing import CLOCK, CONFIG

AREA = """area UTILS DOS utilities
  file TOOL.ZIP 1000 A tool
"""
OLD_TARGET = {"QCFILE.DIR": b"An earlier listing\r\n", "QCFILE.ZIP": b"PK\x05\x06" + bytes(18)}


def report(message, location):
    return message + b" in module ZEPHLIST at address " + location


def target(drive):
    return harness.snapshot(drive.host("C:\\FILES"))


def snapshot(root):
    """Every entry under root: a symbolic link as ("link", where it points),
    a file as its bytes, a directory as None."""
    tree = {}
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories + files:
            path = os.path.join(directory, name)
            key = os.path.relpath(path, root)
            if os.path.islink(path):
                tree[key] = ("link", os.readlink(path))
            elif name in files:
                with open(path, "rb") as file:
                    tree[key] = file.read()
            else:
                tree[key] = None
    return tree


class FailedRuns(unittest.TestCase):
    def test_a_failed_run_leaves_the_public_files_as_they_were(self):
        cases = [
            (CONFIG.replace("path data C:\\BBS\\DATA", "path data mkdir=no C:\\BBS\\NODATA") +
             "area A flag=0 nodat x\narea B nodat y\n", report(b"Path not found", b"0021:0001")),
            (CONFIG + AREA + 'area "        " blank\n', report(b"Bad file name", b"0021:0001")),
        ]
        for description, expected in cases:
            for old in ({}, OLD_TARGET):
                with self.subTest(report=expected, first_run=not old), harness.Drive() as drive:
                    drive.build(description)
                    drive.host("C:\\FILES").mkdir()
                    for name, data in old.items():
                        drive.write("C:\\FILES\\" + name, data)
                    status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
                    self.assertEqual(status, 1)
                    self.assertEqual(harness.transcript(stdout)[-1], expected)
                    self.assertEqual(target(drive), old)

    def test_a_listing_that_may_not_be_written_is_refused_before_anything_is_written(self):
        refused = report(b"Path/File access error", b"0030:0001")
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            drive.host("C:\\FILES\\QCFILE.DIR").mkdir(parents=True)
            before = drive.snapshot()
            status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
            self.assertEqual((status, harness.transcript(stdout)[-2:]), (1, [b"", refused]))
            self.assertEqual(harness.changes(before, drive.snapshot()), ["BBS/LOGS/bbs.log"])

        # A read-only file, for a user other than root (Windows refuses it to
        # every user).
        if harness.WINDOWS or os.geteuid() == 0:
            with harness.Drive() as drive:
                drive.build(CONFIG + AREA)
                listing = drive.write("C:\\FILES\\QCFILE.DIR", OLD_TARGET["QCFILE.DIR"])
                for directory, _, files in os.walk(drive.root.parent):
                    os.chmod(directory, 0o777)
                    for name in files:
                        os.chmod(os.path.join(directory, name), 0o666)
                listing.chmod(0o444)
                before = drive.snapshot()
                if harness.WINDOWS:
                    result = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
                else:
                    environment = dict(os.environ, ZEPHLIST_DRIVE_C=str(drive.root))
                    environment.pop("COMSPEC", None)
                    done = subprocess.run(
                        ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", str(harness.program()),
                         "c:\\files", "555-0199"], cwd=drive.host("C:\\BBS"), env=environment,
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                    result = harness.Result(done.returncode, done.stdout, done.stderr)
                self.assertEqual((result.status, harness.transcript(result.stdout)[-2:]), (1, [b"", refused]))
                self.assertEqual(harness.changes(before, drive.snapshot()), ["BBS/LOGS/bbs.log"])

        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            listing = drive.write("C:\\FILES\\QCFILE.DIR", OLD_TARGET["QCFILE.DIR"])
            if subprocess.run(["chattr", "+i", str(listing)], capture_output=True).returncode != 0:
                self.skipTest("the file system takes no immutable flag here")
            try:
                before = drive.snapshot()
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
                self.assertEqual((status, harness.transcript(stdout)[-2:]), (1, [b"", refused]))
                self.assertEqual(harness.changes(before, drive.snapshot()), ["BBS/LOGS/bbs.log"])
            finally:
                subprocess.run(["chattr", "-i", str(listing)], check=True)


# What a run has written by the time it opens the file of each site.
WRITTEN_BEFORE = {
    b"0012": [],
    b"0030": ["BBS/LOGS/bbs.log"],
    b"0040": ["BBS/LOGS/bbs.log", "FILES/QCFILE.DIR"],
    b"0041": ["BBS/LOGS/bbs.log", "FILES/QCFILE.DIR", "FILES/QCFILE.ZIP"],
}


class PlantedLinks(unittest.TestCase):
    """A symbolic link where a file the run writes belongs, pointing at a
    file of the BBS or at nothing."""

    def test_a_link_at_each_written_file_is_refused_and_nothing_it_points_at_changes(self):
        cases = [  # (where the link is, what it points at, the report's site)
            ("FILES/QCFILE.DIR", "BBS/database.cfg", b"0030"),
            ("FILES/QCFILE.DIR", "BBS/absent", b"0030"),
            ("BBS/WORK/FILE_ID.DIZ", "BBS/main.cfg", b"0040"),
            ("BBS/WORK/FILE_ID.DIZ", "outside", b"0040"),
            ("BBS/LOGS/bbs.log", "BBS/syspaths.cfg", b"0012"),
            ("BBS/LOGS/bbs.log", "outside", b"0012"),
            ("BBS/TEXT/ZIPCOMNT.TXT", "outside", b"0041"),
        ]
        for where, points_at, site in cases:
            with self.subTest(link=where, to=points_at), harness.Drive() as drive:
                drive.build(CONFIG + AREA)
                drive.host("C:\\FILES").mkdir(exist_ok=True)
                link = drive.root / where
                link.parent.mkdir(parents=True, exist_ok=True)
                link.unlink(missing_ok=True)
                pointed = drive.root.parent / points_at if points_at == "outside" else drive.root / points_at
                link.symlink_to(os.path.relpath(pointed, link.parent))
                before = snapshot(drive.root)
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
                if harness.WINDOWS and where == "FILES/QCFILE.DIR" and not pointed.exists():
                    # Wine shows a Windows program no dangling Unix link: the
                    # listing replaces the link, and nothing goes through it.
                    self.assertEqual(status, 0)
                    self.assertFalse(link.is_symlink() or os.path.lexists(pointed))
                    continue
                self.assertEqual((status, harness.transcript(stdout)[-1]),
                                 (1, report(b"Path/File access error", site + b":0001")))
                self.assertFalse(os.path.lexists(drive.root.parent / "outside"))
                # The link as it was; of the rest only what the run writes
                # before that file changed.
                after = snapshot(drive.root)
                self.assertEqual(after[where], before[where])
                self.assertEqual(harness.changes(before, after), WRITTEN_BEFORE[site])

    def test_the_archiver_leaves_a_linked_archive_as_it_is(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            drive.host("C:\\FILES").mkdir()
            archive = drive.host("C:\\FILES\\QCFILE.ZIP")
            archive.symlink_to(os.path.relpath(drive.host("C:\\BBS\\main.cfg"), archive.parent))
            before = snapshot(drive.root)
            status, _, stderr = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
            # The archive read back is no archive brought up to date.
            self.assertEqual(status, harness.NOT_ARCHIVED)
            self.assertIn(b"symbolic link", stderr)
            self.assertTrue(stderr.endswith(harness.not_archived_line(drive, fault=b"is a symbolic link")), stderr)
            after = snapshot(drive.root)
            self.assertEqual(after["FILES/QCFILE.ZIP"], before["FILES/QCFILE.ZIP"])
            self.assertEqual(after["BBS/main.cfg"], before["BBS/main.cfg"])

    def test_links_that_lead_to_existing_comments_and_directories_are_followed(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            downloads = drive.root.parent / "downloads"
            downloads.mkdir()
            drive.host("C:\\FILES").symlink_to(downloads)
            shared = drive.root.parent / "comment.txt"
            shared.write_bytes(b"A comment kept elsewhere\r\n")
            comment = drive.host("C:\\BBS\\TEXT\\ZIPCOMNT.TXT")
            comment.unlink(missing_ok=True)
            comment.symlink_to(shared)
            status, _, stderr = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
            self.assertEqual((status, stderr), (0, b""))
            self.assertEqual(sorted(os.listdir(downloads)), ["QCFILE.DIR", "QCFILE.ZIP"])
            with zipfile.ZipFile(downloads / "QCFILE.ZIP") as archive:
                self.assertEqual(archive.comment, b"A comment kept elsewhere\r\n")
            self.assertEqual(shared.read_bytes(), b"A comment kept elsewhere\r\n")


def processes_in(directory):
    """The processes whose working directory lies in directory."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/cwd").startswith(str(directory)):
                    found.append(int(entry))
            except OSError:
                pass
    return found


class RunsAtOnce(unittest.TestCase):
    def check_whole(self, drive, listings, killed=False):
        """The target holds one of the listings and a valid archive of one,
        nothing else. A run killed between giving a new file its hidden name
        and renaming it into place (two system calls) may leave that name,
        which the next run removes."""
        files = target(drive)
        left = sorted(name for name in files if name not in ("QCFILE.DIR", "QCFILE.ZIP"))
        if killed:
            self.assertTrue(all(re.fullmatch(r"\.QCFILE\.(DIR|ZIP)\.[A-Za-z0-9]{6}", name) for name in left), left)
        else:
            self.assertEqual(left, [])
        self.assertTrue({"QCFILE.DIR", "QCFILE.ZIP"} <= set(files))
        self.assertTrue(files["QCFILE.DIR"] in listings, "QCFILE.DIR is no whole listing")
        with zipfile.ZipFile(drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
            self.assertIsNone(archive.testzip())
            self.assertTrue(archive.read("QCFILE.DIR") in listings, "the archive holds no whole listing")

    def test_three_runs_at_once_leave_one_whole_listing_and_a_valid_archive(self):
        # Each with a phone number of its own length, so that each writes
        # other bytes at every offset.
        phones = ["555-0101", "1-555-0102", "+1-555-0103"]
        with harness.Drive() as drive:
            mkbbs.generate_bbs(drive.root, 50, 400)  # long enough for the runs to overlap
            drive.host("C:\\FILES").mkdir()
            listings = []
            for phone in phones:
                self.assertEqual(harness.run(drive, ["C:\\FILES", phone], clock=CLOCK).status, 0)
                listings.append(drive.read("C:\\FILES\\QCFILE.DIR"))
            for _ in range(3):
                children = [Child(drive, ("C:\\FILES", phone), comspec=harness.helper("zcommand"),
                                  stdout=subprocess.DEVNULL) for phone in phones]
                # They share the work directory too, so one may find
                # FILE_ID.DIZ deleted by another, and one run's archive may
                # be replaced by another's before it is read back: each ends
                # as designed, its archive brought up to date or not.
                for child in children:
                    with child:
                        self.assertIn(child.process.wait(timeout=TIMEOUT), (0, harness.NOT_ARCHIVED))
                self.check_whole(drive, listings)

    def test_kill_at_random_moments_leaves_no_temporary_file(self):
        with harness.Drive() as drive:
            mkbbs.generate_bbs(drive.root, 20, 200)
            drive.host("C:\\FILES").mkdir()
            started = time.monotonic()
            self.assertEqual(harness.run(drive, ["C:\\FILES", "555-0199"], clock=CLOCK).status, 0)
            duration = time.monotonic() - started
            listings = [drive.read("C:\\FILES\\QCFILE.DIR")]
            seed = random.randrange(1 << 30)
            chooser = random.Random(seed)
            # A Windows run under Wine takes many times as long to start and
            # to end: fewer moments there, within CI's time.
            for attempt in range(5 if harness.WINDOWS else 30):
                moment = chooser.uniform(0, duration * 1.2)
                with self.subTest(attempt=attempt, moment=moment, seed=seed), \
                        Child(drive, comspec=harness.helper("zcommand"), stdout=subprocess.DEVNULL) as child:
                    time.sleep(moment)
                    child.process.send_signal(signal.SIGKILL)
                    child.process.wait(timeout=TIMEOUT)
                    deadline = time.monotonic() + TIMEOUT
                    while processes_in(drive.root):  # the commands die with the run
                        self.assertLess(time.monotonic(), deadline)
                        time.sleep(0.01)
                    self.check_whole(drive, listings, killed=True)
            self.assertEqual(harness.run(drive, ["C:\\FILES", "555-0199"], clock=CLOCK).status, 0)
            self.check_whole(drive, listings)


@harness.posix_only("unnamed files and a private /proc are Linux's")
class NamedTemporaries(unittest.TestCase):
    def test_without_unnamed_files_a_hidden_name_is_used_and_the_next_run_removes_what_a_kill_left(self):
        # Without /proc an unnamed file could not be given its name, so the
        # listing is written under a hidden name from the start.
        if os.geteuid() != 0 or subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("hiding /proc needs a mount namespace")
        with harness.Drive() as drive:
            mkbbs.generate_bbs(drive.root, 100, 500)
            target_dir = drive.host("C:\\FILES")
            target_dir.mkdir()
            drive.write("C:\\FILES\\QCFILE.DIR", OLD_TARGET["QCFILE.DIR"])
            environment = dict(os.environ, ZEPHLIST_DRIVE_C=str(drive.root), COMSPEC="/bin/true")
            command = ["unshare", "--mount", "sh", "-c", 'mount -t tmpfs none /proc && exec "$0" "$@"',
                       str(harness.program()), "C:\\FILES", "555-0199"]
            with subprocess.Popen(command, cwd=drive.host("C:\\BBS"), env=environment,
                                  stdout=subprocess.DEVNULL) as child:
                deadline = time.monotonic() + TIMEOUT
                while not [name for name in os.listdir(target_dir) if name.startswith(".QCFILE.DIR.")]:
                    self.assertIsNone(child.poll(), "the run ended first")
                    self.assertLess(time.monotonic(), deadline)
                    time.sleep(0.001)
                child.kill()
            left = sorted(os.listdir(target_dir))
            self.assertEqual(len(left), 2)
            self.assertRegex(left[0], r"^\.QCFILE\.DIR\.[A-Za-z0-9]{6}$")
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"), OLD_TARGET["QCFILE.DIR"])

            status, _, _ = harness.run(drive, ["C:\\FILES", "555-0199"], comspec="/bin/true")
            self.assertEqual(status, harness.NOT_ARCHIVED)  # its commands make no archive
            self.assertEqual(sorted(os.listdir(target_dir)), ["QCFILE.DIR"])


if __name__ == "__main__":
    unittest.main()
