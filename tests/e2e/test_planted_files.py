"""What a hostile user of the BBS plants in its folders (links to files the
run may not publish or overwrite, FIFOs, devices, odd permissions) makes
the run neither publish, overwrite nor wait; neither does a lack of memory
make it abort."""

import os
import resource
import shutil
import stat
import subprocess
import unittest
import zipfile
from pathlib import Path

import harness
from test_listing import CLOCK, CONFIG
from test_public_files import WRITTEN_BEFORE, report
from test_tools import sanitized

AREA = """area UTILS DOS utilities
  file TOOL.ZIP 1000 A tool
"""
SECRET = b"root's secret: the modem's admin password is swordfish\r\n"
UNKNOWN_USER = 4242  # no account of that number
ARGS = ["c:\\files", "555-0199"]


def published(drive):
    """Everything the run published in the target directory: the listing's
    bytes, the archive's bytes, each entry's content and the comment."""
    found = []
    for name in ("QCFILE.DIR", "QCFILE.ZIP"):
        path = drive.host("C:\\FILES\\" + name)
        if path.exists() and not path.is_symlink():  # a link there is the planter's own, not the run's
            found.append(path.read_bytes())
    archive = drive.host("C:\\FILES\\QCFILE.ZIP")
    if archive.exists() and not archive.is_symlink():
        with zipfile.ZipFile(archive) as opened:
            found.append(opened.comment)
            found.extend(opened.read(entry) for entry in opened.namelist())
    return found


def assert_nothing_of(test, secret, drive):
    for piece in published(drive):
        test.assertNotIn(secret.strip(), piece)


def regular_files(root):
    """Every regular file under root and its bytes; other entries by name."""
    tree = {}
    for directory, subdirectories, files in os.walk(root):
        for name in subdirectories + files:
            path = os.path.join(directory, name)
            tree[os.path.relpath(path, root)] = Path(path).read_bytes() if stat.S_ISREG(os.lstat(path).st_mode) \
                else stat.S_IFMT(os.lstat(path).st_mode)
    return tree


def root_only_secret(drive):
    secret = drive.root.parent / "secret"
    secret.write_bytes(SECRET)
    secret.chmod(0o600)
    return secret


@harness.posix_only("users and modes")
class RootRuns(unittest.TestCase):
    """Run as root in BBS folders that another user owns, the program reads
    as that user: what the user could not read, the public never sees. The
    clock is not frozen: libfaketime's shared state, made by the run while
    it was root, is not the user's, and it says so on standard error."""

    def setUp(self):
        self.bbs = harness.TestUsers(self).user()
        self.fresh_drive()

    def fresh_drive(self):
        self.drive = harness.Drive()
        self.addCleanup(self.drive.__exit__)
        self.drive.build(CONFIG + AREA)
        self.drive.host("C:\\FILES").mkdir()
        # The drive's parent is the temporary directory, private to root.
        self.drive.root.parent.chmod(0o755)
        self.secret = root_only_secret(self.drive)

    def hand_over(self, user=None, group=None):
        """Gives every BBS folder and file to the BBS's user."""
        user = self.bbs.pw_uid if user is None else user
        group = self.bbs.pw_gid if group is None else group
        for directory, subdirectories, files in os.walk(self.drive.root):
            for name in [directory] + [os.path.join(directory, entry) for entry in subdirectories + files]:
                os.lchown(name, user, group)

    def plant(self, dos_path, target):
        link = self.drive.host(dos_path)
        link.unlink(missing_ok=True)
        link.symlink_to(target)
        return link

    def test_a_link_to_a_root_only_file_publishes_nothing_of_it(self):
        cases = [  # (the file planted as a link, the report's site)
            ("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", b"0041"),
            ("C:\\BBS\\DATA\\UTILS.DAT", b"0021"),
        ]
        for where, site in cases:
            with self.subTest(link=where):
                self.fresh_drive()
                self.plant(where, self.secret)
                self.hand_over()
                status, stdout, stderr = harness.run(self.drive, ARGS)
                self.assertEqual((status, harness.transcript(stdout)[-1], stderr),
                                 (1, report(b"Path/File access error", site + b":0001"), b""))
                assert_nothing_of(self, SECRET, self.drive)
                self.assertEqual(self.secret.read_bytes(), SECRET)

    def test_the_run_reads_and_writes_as_the_owner_and_the_sysops_own_links_work(self):
        own = self.drive.root.parent / "comment.txt"
        own.write_bytes(b"The sysop's comment, kept elsewhere\r\n")
        own.chmod(0o600)
        self.plant("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", own)
        self.hand_over()
        os.chown(own, self.bbs.pw_uid, self.bbs.pw_gid)
        status, _, stderr = harness.run(self.drive, ARGS)
        self.assertEqual((status, stderr), (0, b""))
        with zipfile.ZipFile(self.drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
            self.assertEqual(archive.comment, b"The sysop's comment, kept elsewhere\r\n")
        for name in ("QCFILE.DIR", "QCFILE.ZIP"):
            owner = self.drive.host("C:\\FILES\\" + name).stat()
            self.assertEqual((owner.st_uid, owner.st_gid), (self.bbs.pw_uid, self.bbs.pw_gid), name)

    def test_a_root_run_that_may_not_change_user_stops_before_anything(self):
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            self.skipTest("setpriv is not installed (package util-linux)")
        self.hand_over()
        before = self.drive.snapshot()
        # Root without the capabilities to change user or group.
        result = subprocess.run([setpriv, "--inh-caps=-all", "--bounding-set=-setuid,-setgid",
                                 str(harness.program()), *ARGS], cwd=self.drive.host("C:\\BBS"),
                                env=dict(os.environ, ZEPHLIST_DRIVE_C=str(self.drive.root)),
                                capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"zephlist: a run as root takes the owner of the working directory"
                                  b" (user %d, group %d), which failed: Operation not permitted\n"
                                  % (self.bbs.pw_uid, self.bbs.pw_gid)))
        self.assertEqual(harness.changes(before, self.drive.snapshot()), [])

    def test_an_owner_the_user_database_does_not_know_is_not_taken(self):
        # Its groups cannot be told, so no run could be as that user alone.
        self.hand_over(UNKNOWN_USER, UNKNOWN_USER)
        before = self.drive.snapshot()
        status, stdout, stderr = harness.run(self.drive, ARGS)
        self.assertEqual((status, stdout, stderr),
                         (2, b"", b"zephlist: a run as root takes the owner of the working directory"
                                  b" (user 4242), whom the user database does not know\n"))
        self.assertEqual(harness.changes(before, self.drive.snapshot()), [])

    def test_a_folder_root_owns_keeps_the_run_as_root(self):
        # Nothing handed over: the run stays root and works as before.
        status, _, stderr = harness.run(self.drive, ARGS)
        self.assertEqual((status, stderr), (0, b""))
        self.assertEqual(self.drive.host("C:\\FILES\\QCFILE.DIR").stat().st_uid, 0)


class HardLinks(unittest.TestCase):
    """A second name planted for a BBS file where the run writes."""

    def test_a_hard_link_at_the_description_is_replaced_not_written_through(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            drive.host("C:\\FILES").mkdir()
            # A file the run does not read (a root run reads none with two names).
            config = drive.write("C:\\BBS\\notes.txt", b"The sysop's notes\r\n")
            before = config.read_bytes()
            os.link(config, drive.host("C:\\BBS\\WORK\\FILE_ID.DIZ"))
            status, _, stderr = harness.run(drive, ARGS, clock=CLOCK)
            self.assertEqual((status, stderr), (0, b""))
            self.assertEqual(config.read_bytes(), before)
            with zipfile.ZipFile(drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
                self.assertTrue(archive.read("FILE_ID.DIZ").startswith(b"Harbour Light BBS 555-0199\r\n"))
            # Deleted by command 2, and nothing left beside it.
            self.assertEqual(os.listdir(drive.host("C:\\BBS\\WORK")), [])

    def test_a_log_with_a_second_name_is_refused_and_nothing_changes(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            drive.host("C:\\FILES").mkdir()
            log = drive.host("C:\\BBS\\LOGS\\bbs.log")
            log.unlink(missing_ok=True)
            os.link(drive.host("C:\\BBS\\database.cfg"), log)
            before = drive.snapshot()
            status, stdout, _ = harness.run(drive, ARGS, clock=CLOCK)
            self.assertEqual((status, harness.transcript(stdout)[-1]),
                             (1, report(b"Path/File access error", b"0012:0001")))
            self.assertEqual(harness.changes(before, drive.snapshot()), WRITTEN_BEFORE[b"0012"])


@harness.posix_only("FIFOs and /dev/zero")
class SpecialFiles(unittest.TestCase):
    """A FIFO or a device where a file belongs ends the run at once (the
    subprocess timeout catches a run that waits) with a clear message."""

    def test_a_full_fifo_as_the_log_is_refused(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            drive.host("C:\\FILES").mkdir()
            log = drive.host("C:\\BBS\\LOGS\\bbs.log")
            log.unlink(missing_ok=True)
            os.mkfifo(log)
            reader = os.open(log, os.O_RDONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, reader)
            writer = os.open(log, os.O_WRONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, writer)
            with self.assertRaises(BlockingIOError):
                while True:
                    os.write(writer, b"x" * 4096)
            before = regular_files(drive.root)
            status, stdout, _ = harness.run(drive, ARGS, clock=CLOCK, timeout=30)
            self.assertEqual((status, harness.transcript(stdout)[-1]),
                             (1, report(b"Device unavailable", b"0012:0001")))
            self.assertEqual(harness.changes(before, regular_files(drive.root)), [])
            with self.assertRaises(BlockingIOError):
                os.write(writer, b"x")  # still full: the run wrote nothing into it

    def test_a_fifo_a_device_or_a_huge_file_as_the_dosbox_configuration_is_refused(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            fifo = drive.root.parent / "fifo.conf"
            os.mkfifo(fifo)
            huge = drive.root.parent / "huge.conf"
            huge.write_bytes(b"# padding\n" * 7000)
            control = drive.root.parent / "control.conf"
            control.write_bytes(b"[autoexec]\nmount c /srv -\x1b]0;owned\x07\n")
            where = "zephlist: DOSBox configuration {} (ZEPHLIST_DOSBOX_CONF)".format
            cases = [
                (fifo, where(fifo) + " cannot be read: not a regular file"),
                ("/dev/zero", where("/dev/zero") + " cannot be read: not a regular file"),
                (huge, where(huge) + " cannot be read: larger than 65536 bytes"),
                (control, where(control) + ", line 2: unknown option -^[]0;owned^G: mount c /srv -^[]0;owned^G"),
            ]
            before = drive.snapshot()
            for conf, message in cases:
                with self.subTest(conf=conf):
                    status, stdout, stderr = harness.run(drive, ARGS, env={"ZEPHLIST_DOSBOX_CONF": str(conf)},
                                                         timeout=30)
                    self.assertEqual((status, stdout, stderr), (2, b"", message.encode() + b"\n"))
            self.assertEqual(harness.changes(before, drive.snapshot()), [])


def under_limits(argv, cwd, environment, whole):
    """The endings of argv under address-space limits in 16 KiB steps from
    4 MiB up to the first whole run (whole(result) says which is); the
    dynamic loader's own failures, before any of the program runs, are left
    out."""
    endings = []
    for limit in range(4 << 20, 64 << 20, 16 << 10):
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        result = subprocess.run(argv, cwd=cwd, env=environment, preexec_fn=limited, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=60)
        if whole(result):
            return endings
        if not (result.returncode == 127 and b"error while loading shared libraries" in result.stderr
                or b"cannot allocate TLS" in result.stderr):
            endings.append((limit, result))
    raise AssertionError(f"{argv[0]} never ran whole under 64 MiB")


@harness.posix_only("resource limits")
@unittest.skipIf(sanitized(), "the sanitizers need more address space than the limits tried")
@harness.native_only("the emulator's own memory counts against the address-space limit")
class OutOfMemory(unittest.TestCase):
    """On this machine the dynamic loader needs about 5.7 MiB before any of
    a program runs, and a run of zephlist is whole from about 6 MiB: 6000 KiB
    gives the report. The limits run from where nothing loads to where the
    run is whole, so the band in between is met on any build."""

    def test_every_ending_of_a_run_under_an_address_space_limit_is_a_report_never_an_abort(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            drive.host("C:\\FILES").mkdir()
            endings = under_limits([str(harness.program()), *ARGS], drive.host("C:\\BBS"),
                                   dict(os.environ, ZEPHLIST_DRIVE_C=str(drive.root)),
                                   lambda result: result.returncode == 0)
            self.assertGreater(len(endings), 0)
            for limit, result in endings:
                if result.returncode == harness.NOT_ARCHIVED:
                    # The run itself had room, the archiver it started none
                    # to load: no archive, and the run says so.
                    self.assertTrue(result.stderr.endswith(harness.not_archived_line(drive)), (limit, result.stderr))
                    continue
                self.assertEqual(result.returncode, 1, (limit, result.stdout, result.stderr))
                self.assertIn(b"Out of memory in module ZEPHLIST at address 0003:0009",
                              result.stdout + result.stderr, limit)

    def test_the_bundled_interpreter_says_out_of_memory_never_aborts(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            endings = under_limits([str(harness.helper("zcommand")), "/C", "DEL C:\\BBS\\WORK\\ABSENT"],
                                   drive.host("C:\\BBS"), dict(os.environ, ZEPHLIST_DRIVE_C=str(drive.root)),
                                   lambda result: result.stderr == b"File not found\n")
            self.assertGreater(len(endings), 0)
            for limit, result in endings:
                self.assertEqual((result.returncode, result.stderr), (1, b"Out of memory\n"), limit)


@harness.posix_only("mode bits")
class Permissions(unittest.TestCase):
    def test_a_planted_listing_and_archive_pass_on_their_permission_bits_only(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA)
            for name, data in (("QCFILE.DIR", b"An earlier listing\r\n"), ("QCFILE.ZIP", b"PK\x05\x06" + bytes(18))):
                path = drive.write("C:\\FILES\\" + name, data)
                path.chmod(0o6777)
            status, _, stderr = harness.run(drive, ARGS, clock=CLOCK)
            self.assertEqual((status, stderr), (0, b""))
            for name in ("QCFILE.DIR", "QCFILE.ZIP"):
                mode = stat.S_IMODE(drive.host("C:\\FILES\\" + name).stat().st_mode)
                self.assertEqual(oct(mode), oct(0o777), name)


SWAPPING_COMSPEC = """#!/bin/sh
# Before the command naming it runs, a link to the secret replaces the file.
case "$2" in
  PKZIP*{name}*) ln -s "{secret}" "{file_host}.swap" && mv "{file_host}.swap" "{file_host}" ;;
esac
exec "{interpreter}" "$@"
"""


@harness.posix_only("a shell script as COMSPEC")
class SwappedLinks(unittest.TestCase):
    """A link renamed over a file between the program's step and the
    archiver's never puts the linked file's bytes in the archive."""

    def test_a_link_swapped_in_before_the_archiver_reads_the_file_is_not_archived(self):
        for dos_path in ("C:\\BBS\\WORK\\FILE_ID.DIZ", "C:\\FILES\\QCFILE.DIR"):
            with self.subTest(file=dos_path), harness.Drive() as drive:
                drive.build(CONFIG + AREA)
                drive.host("C:\\FILES").mkdir()
                secret = root_only_secret(drive)
                comspec = drive.root.parent / "swapping-comspec"
                comspec.write_text(SWAPPING_COMSPEC.format(
                    name=dos_path.rpartition("\\")[2], secret=secret,
                    file_host=drive.host(dos_path), interpreter=harness.helper("zcommand")))
                comspec.chmod(0o755)
                harness.run(drive, ARGS, clock=CLOCK, comspec=comspec)
                self.assertTrue(drive.host(dos_path).is_symlink() or not drive.host(dos_path).exists())
                assert_nothing_of(self, SECRET, drive)


if __name__ == "__main__":
    unittest.main()
