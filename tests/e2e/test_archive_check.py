"""The archive read back after the last command: a run whose archive does not
hold this run's files ends with status 3 and one line on standard error,
the console and the log exactly as after a run that archived."""

import os
import shutil
import subprocess
import sys
import unittest
import warnings
import zipfile

import harness
from test_package import CLOCK, build

ARGS = ["c:\\files", "555-0199"]
COMMENT = b"Harbour Light\r\n"

# Damages the listing in the archive named by argv[1] as argv[2] says: a
# byte of its deflated data flipped, 40 bytes of it zeroed, or its local
# header's signature broken.
DAMAGE = """
import struct, sys, zipfile
path, how = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as archive:
    info = archive.getinfo("QCFILE.DIR")
with open(path, "r+b") as file:
    file.seek(info.header_offset + 26)
    name_length, extra_length = struct.unpack("<HH", file.read(4))
    data = info.header_offset + 30 + name_length + extra_length
    middle = data + info.compress_size // 2
    if how == "flip":
        file.seek(middle)
        byte = file.read(1)[0]
        file.seek(middle)
        file.write(bytes([byte ^ 0xFF]))
    elif how == "zero":
        assert info.compress_size > 60
        file.seek(middle - 20)
        file.write(bytes(40))
    else:
        file.seek(info.header_offset)
        file.write(b"PK\\0\\0")
"""


@harness.posix_only("FIFOs, links, a tmpfs and shell scripts as archivers")
class ArchiveCheck(unittest.TestCase):
    def setUp(self):
        self.drive = harness.Drive()
        self.addCleanup(self.drive.__exit__, None, None, None)
        build(self.drive)
        self.drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", COMMENT)
        self.target = self.drive.host("C:\\FILES")
        self.target.mkdir()
        self.archive = self.target / "QCFILE.ZIP"
        self.log = self.drive.host("C:\\BBS\\LOGS\\bbs.log")
        # A run with the bundled interpreter and archiver that brought the
        # archive up to date: what every other run must show and log.
        self.normal = self.run_once()
        self.assertEqual((self.normal.status, self.normal.stderr), (0, b""))
        self.normal_log = self.log.read_bytes()
        with zipfile.ZipFile(self.archive) as archive:
            self.assertEqual(archive.comment, COMMENT)
        self.clear()

    def run_once(self, **options):
        self.log.unlink(missing_ok=True)
        return harness.run(self.drive, ARGS, clock=CLOCK, **options)

    def clear(self):
        for path in self.target.iterdir():
            if path.is_dir() and not path.is_symlink():
                shutil.rmtree(path)
            else:
                path.unlink()

    def check_not_archived(self, result, fault, stderr_before=None):
        """Status 3, the line saying why last on standard error (after what
        the bundled tools said, stderr_before when given), the transcript and
        the log as after the normal run."""
        self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stderr)
        line = harness.not_archived_line(self.drive, fault=fault)
        self.assertTrue(result.stderr.endswith(line), result.stderr)
        if stderr_before is not None:
            self.assertEqual(result.stderr, stderr_before + line)
        self.assertEqual(result.stdout, self.normal.stdout)
        self.assertEqual(self.log.read_bytes(), self.normal_log)

    def copied_prefix(self, archiver=None):
        """The program and its bundled interpreter copied into a prefix of
        their own, with `archiver` (a shell script body) as the bundled
        archiver, or none."""
        prefix = self.drive.root.parent / "prefix"
        helpers = prefix / harness.helper_dir().relative_to(harness.prefix())
        helpers.mkdir(parents=True)
        (prefix / "bin").mkdir(exist_ok=True)
        shutil.copy(harness.program(), prefix / "bin")
        shutil.copy(harness.helper("zcommand"), helpers)
        if archiver is not None:
            harness.shell_script(helpers / "pkzip", archiver)
        return prefix / "bin" / harness.program().name

    def test_what_stands_at_the_archive_ends_the_run_with_status_3(self):
        elsewhere = self.drive.root.parent / "elsewhere.zip"
        cases = [
            ("a directory", lambda: self.archive.mkdir(), b"is not a file"),
            ("a FIFO", lambda: os.mkfifo(self.archive), b"is not a file"),
            ("a link to an archive", lambda: (shutil.copy(self.normal_archive(), elsewhere),
                                              self.archive.symlink_to(elsewhere)), b"is a symbolic link"),
            ("a text file", lambda: self.archive.write_bytes(b"not an archive\r\n"), b"is not a zip archive"),
        ]
        for name, plant, fault in cases:
            with self.subTest(name):
                self.clear()
                plant()
                result = self.run_once()
                # The bundled archiver refused it and said why, once for
                # each of its commands.
                self.assertEqual(result.stderr.count(b"\n"), 4, result.stderr)
                self.check_not_archived(result, fault)

    def normal_archive(self):
        """An archive as a normal run leaves it, made once."""
        kept = self.drive.root.parent / "normal.zip"
        if not kept.exists():
            self.run_once()
            shutil.move(self.archive, kept)
            self.clear()
        return kept

    def test_an_archiver_that_cannot_be_started_makes_no_archive(self):
        program = self.copied_prefix()
        result = self.run_once(program_path=program, env={"PATH": "/usr/bin:/bin"})
        self.check_not_archived(result, b"is missing", b"Bad command or file name\n" * 3)

    def test_a_target_disk_too_small_for_the_archive(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a size-limited tmpfs needs root")
        self.target.rmdir()
        self.target.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", str(self.target)],
                                 capture_output=True, text=True, check=False)
        if mounted.returncode != 0:
            self.skipTest("mounting a tmpfs is not allowed here: " + " ".join(mounted.stderr.split()))
        self.addCleanup(subprocess.run, ["umount", str(self.target)], check=True)
        result = self.run_once()
        # The listing fits in the disk's one page, the archive does not.
        self.assertEqual(sorted(os.listdir(self.target)), ["QCFILE.DIR"])
        self.assertIn(b"QCFILE.ZIP", result.stderr)
        self.check_not_archived(result, b"is missing")

    def test_a_comment_the_bundled_archiver_refuses_ends_the_run_with_status_3(self):
        # One holding the end record's signature, which readers would misread.
        comment_file = self.drive.host("C:\\BBS\\TEXT\\ZIPCOMNT.TXT")
        comment_file.write_bytes(b"Welcome\r\nPK\x05\x06 art\r\n")
        result = self.run_once()
        self.check_not_archived(result, b"does not have the text of " + os.fsencode(str(comment_file))
                                + b" as its comment")
        self.assertIn(b"end-of-archive signature", result.stderr)
        with zipfile.ZipFile(self.archive) as archive:
            self.assertEqual((sorted(archive.namelist()), archive.comment), (["FILE_ID.DIZ", "QCFILE.DIR"], b""))

    def test_damage_to_the_listing_after_the_last_command_ends_the_run_with_status_3(self):
        # A COMSPEC wrapper that runs the bundled interpreter, then damages
        # the listing in the archive once the comment is set.
        damage = self.drive.root.parent / "damage.py"
        damage.write_text(DAMAGE)
        zcommand = harness.helper("zcommand")
        cases = [
            ("a byte of the deflated data flipped", "flip", b"holds a QCFILE.DIR whose data does not match its CRC-32"),
            ("40 bytes of it zeroed", "zero", b"holds a QCFILE.DIR whose data does not match its CRC-32"),
            ("the local header's signature broken", "signature",
             b"holds a QCFILE.DIR without a local header where its central record says"),
        ]
        for name, how, fault in cases:
            with self.subTest(name):
                self.clear()
                wrapper = harness.shell_script(
                    self.drive.root.parent / f"wrapper-{how}",
                    f'"{zcommand}" "$@"; status=$?\n'
                    f'case "$*" in *" -z "*) "{sys.executable}" "{damage}" "{self.archive}" {how} ;; esac\n'
                    'exit $status\n')
                result = self.run_once(comspec=wrapper)
                self.check_not_archived(result, fault, b"")
                readers = subprocess.run(["unzip", "-tqq", str(self.archive)], capture_output=True, check=False)
                self.assertNotEqual(readers.returncode, 0, "unzip finds no damage")

    def test_two_entries_of_one_name_are_healed_by_the_next_run(self):
        self.run_once()
        listing = (self.target / "QCFILE.DIR").read_bytes()
        for names in (["QCFILE.DIR", "qcfile.dir"], ["QCFILE.DIR", "QCFILE.DIR"]):
            with self.subTest(names=names):
                self.archive.unlink()
                with warnings.catch_warnings(), zipfile.ZipFile(self.archive, "w") as archive:
                    warnings.simplefilter("ignore")  # zipfile warns of the second name
                    archive.writestr("FILE_ID.DIZ", b"an old description\r\n")
                    for name in names:
                        archive.writestr(name, b"an old listing\r\n")
                result = self.run_once()
                self.assertEqual((result.status, result.stderr), (0, b""))
                self.assertEqual(result.stdout, self.normal.stdout)
                with zipfile.ZipFile(self.archive) as archive:
                    self.assertEqual(archive.namelist(), ["FILE_ID.DIZ", "QCFILE.DIR"])
                    self.assertEqual(archive.read("QCFILE.DIR"), listing)
                for reader in (["unzip", "-p", str(self.archive), "QCFILE.DIR"],
                               ["7z", "e", "-so", str(self.archive), "QCFILE.DIR"]):
                    shown = subprocess.run(reader, capture_output=True, check=False)
                    self.assertEqual((shown.returncode, shown.stdout), (0, listing), reader[0])

    def test_an_old_comment_holding_the_end_record_signature_ends_the_run_with_status_3(self):
        # With ZIPCOMNT.TXT empty no run replaces the archive's comment.
        self.run_once()
        with zipfile.ZipFile(self.archive, "a") as archive:
            archive.comment = b"art PK\x05\x06 more art\r\n"
        comment_file = self.drive.host("C:\\BBS\\TEXT\\ZIPCOMNT.TXT")
        comment_file.write_bytes(b"")
        normal = self.run_once()
        self.assertEqual(normal.status, harness.NOT_ARCHIVED)
        self.assertEqual(normal.stderr, harness.not_archived_line(
            self.drive, fault=b"has a comment holding the end-of-archive signature PK\\5\\6, which hides its "
            b"entries from some readers: give C:\\BBS\\TEXT\\ZIPCOMNT.TXT a text without it, or remove the archive"))
        # Mended as the line says, the next run is a whole one.
        comment_file.write_bytes(COMMENT)
        self.assertEqual(self.run_once().status, 0)
        with zipfile.ZipFile(self.archive) as archive:
            self.assertEqual(archive.comment, COMMENT)

    def test_the_comment_is_checked_where_the_bundled_archiver_set_it(self):
        # An archiver that adds files as the bundled one does and takes no
        # comment: as the bundled archiver, the missing comment is a fault;
        # first on PATH, it is a sysop's own and only the entries count.
        real = harness.helper("pkzip")
        dropping = f'[ "$1" = -z ] && exec cat >/dev/null\nexec "{real}" "$@"\n'
        program = self.copied_prefix(dropping)
        result = self.run_once(program_path=program)
        self.check_not_archived(result, b"does not have the text of "
                                + os.fsencode(str(self.drive.host("C:\\BBS\\TEXT\\ZIPCOMNT.TXT")))
                                + b" as its comment", b"")
        self.clear()
        path = self.drive.root.parent / "bin"
        path.mkdir()
        harness.shell_script(path / "PKZIP", dropping)
        result = self.run_once(env={"PATH": f"{path}:/usr/bin:/bin"})
        self.assertEqual((result.status, result.stderr), (0, b""))
        with zipfile.ZipFile(self.archive) as archive:
            self.assertEqual(archive.comment, b"")
        # COMSPEC naming an interpreter, even the bundled one: the entries only.
        self.clear()
        interpreter = program.parent.parent / harness.helper_dir().relative_to(harness.prefix()) / "zcommand"
        result = self.run_once(comspec=interpreter)
        self.assertEqual((result.status, result.stderr), (0, b""))
        with zipfile.ZipFile(self.archive) as archive:
            self.assertEqual(archive.comment, b"")


if __name__ == "__main__":
    unittest.main()
