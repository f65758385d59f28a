"""The package stage: FILE_ID.DIZ, the four command lines and the archive,
through a recording interpreter and through the bundled ones."""

import shutil
import unittest
import zipfile

import harness

CLOCK = "1994-03-15 21:07:33"
CONFIG = """
bbsdir C:\\BBS
system Harbour Light BBS
mail 1
path log  C:\\BBS\\LOGS
path text {text}
path work {work}
path data C:\\BBS\\DATA
area UTILS DOS Utilities
  file EDIT45.ZIP 9413 Small text editor
"""
DESCRIPTION = (b"Harbour Light BBS 555-0199\r\n"
               b" \r\n"
               b"The file QCFILE.ZIP contains a directory\r\n"
               b"of all files available for download using\r\n"
               b"NARV Quillcourt FREQ.  The directory file\r\n"
               b"QCFILE.DIR is in ASCII text.\r\n"
               b" \r\n"
               b"                           ZEPHLIST 3.00\r\n")


def build(drive, text="C:\\BBS\\TEXT", work="C:\\BBS\\WORK", extra=""):
    drive.build(CONFIG.format(text=text, work=work) + extra)


def stage_lines(stdout):
    lines = harness.transcript(stdout)
    return lines[lines.index(b"Building output files"):]


class RecordedCommands(unittest.TestCase):
    def run_recorded(self, drive, target="c:\\files"):
        recorder = drive.recorder()
        result = harness.run(drive, [target, "555-0199"], clock=CLOCK, comspec=recorder)
        return result, recorder

    def test_plain_run_with_a_comment(self):
        for comment in (b"\x1a", b"Welcome\r\n\xb0\xb1\xb2\r\n"):
            with self.subTest(comment=comment), harness.Drive() as drive:
                build(drive, extra="")
                drive.host("C:\\FILES").mkdir()
                drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", comment)
                (status, stdout, _), recorder = self.run_recorded(drive)
                self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
                self.assertEqual(recorder.commands(), [
                    b"PKZIP C:\\FILES\\QCFILE.ZIP C:\\BBS\\WORK\\FILE_ID.DIZ >NUL:",
                    b"DEL C:\\BBS\\WORK\\FILE_ID.DIZ",
                    b"PKZIP -a C:\\FILES\\QCFILE.ZIP C:\\FILES\\QCFILE.DIR >NUL:",
                    b"PKZIP -z C:\\FILES\\QCFILE.ZIP < C:\\BBS\\TEXT\\ZIPCOMNT.TXT >NUL:",
                ])
                self.assertEqual(recorder.description_file(), DESCRIPTION)
                self.assertEqual(stage_lines(stdout), [
                    b"Building output files",
                    b"Creating PKZIP command strings",
                    b"",
                    b"Compressing C:\\FILES\\QCFILE.DIR and creating C:\\FILES\\QCFILE.ZIP",
                    b"",
                    b"Checking C:\\BBS\\TEXT\\ZIPCOMNT.TXT",
                    b"C:\\BBS\\TEXT\\ZIPCOMNT.TXT found",
                    b"Updating C:\\FILES\\QCFILE.ZIP with C:\\BBS\\TEXT\\ZIPCOMNT.TXT",
                    b"",
                    b"Closing ZEPHLIST at 03-15-1994 21:07:33",
                ])
                self.assertEqual(drive.read("C:\\BBS\\TEXT\\ZIPCOMNT.TXT"), comment)

    def test_missing_comment_file_is_created_and_command_4_not_run(self):
        with harness.Drive() as drive:
            build(drive)
            drive.host("C:\\FILES").mkdir()
            for _ in range(2):  # the second run finds the empty file
                (status, stdout, _), recorder = self.run_recorded(drive)
                self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
                self.assertEqual(len(recorder.commands()), 3)
                self.assertIn(b"C:\\BBS\\TEXT\\ZIPCOMNT.TXT not found or has 0 bytes", stage_lines(stdout))
                self.assertEqual(drive.read("C:\\BBS\\TEXT\\ZIPCOMNT.TXT"), b"")

    def test_blank_work_directory_uses_the_drive_root(self):
        with harness.Drive() as drive:
            build(drive, work='""')
            drive.host("C:\\FILES").mkdir()
            (status, _, _), recorder = self.run_recorded(drive)
            self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
            self.assertEqual(recorder.commands()[:2], [b"PKZIP C:\\FILES\\QCFILE.ZIP \\FILE_ID.DIZ >NUL:",
                                                       b"DEL \\FILE_ID.DIZ"])
            self.assertEqual(recorder.description_file(), DESCRIPTION)

    def test_overlong_command_lines(self):
        long_45 = "C:\\" + "T" * 41      # target_dir of 45 characters with its backslash
        long_80 = "C:\\" + "T" * 76      # T + W above 90
        for target, commands_run in ((long_45, 2), (long_80, 0)):
            with self.subTest(target=target), harness.Drive() as drive:
                build(drive)
                drive.host(target).mkdir()
                (status, stdout, _), recorder = self.run_recorded(drive, target)
                self.assertEqual(status, 1)
                self.assertEqual(len(recorder.commands()), commands_run)
                site = b"0053" if commands_run else b"0051"
                self.assertEqual(harness.transcript(stdout)[-1],
                                 b"Illegal function call in module ZEPHLIST at address " + site + b":0008")
                self.assertTrue(drive.host("C:\\BBS\\WORK\\FILE_ID.DIZ").exists())
                self.assertNotIn(b"Closing", drive.read("C:\\BBS\\LOGS\\bbs.log"))

    def test_missing_text_directory(self):
        with harness.Drive() as drive:
            build(drive, text="mkdir=no C:\\BBS\\NOTEXT")
            drive.host("C:\\FILES").mkdir()
            (status, stdout, _), recorder = self.run_recorded(drive)
            self.assertEqual(status, 1)
            self.assertEqual(len(recorder.commands()), 3)
            lines = harness.transcript(stdout)
            self.assertEqual(lines[-1], b"Path not found in module ZEPHLIST at address 0041:0001")
            self.assertFalse(any(line.startswith(b"Checking") for line in lines))

    def test_interpreter_that_cannot_be_started(self):
        with harness.Drive() as drive:
            build(drive)
            drive.host("C:\\FILES").mkdir()
            status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], comspec=drive.root / "NOSUCH")
            self.assertEqual(status, 1)
            self.assertEqual(harness.transcript(stdout)[-1],
                             b"Illegal function call in module ZEPHLIST at address 0051:0007")


class BundledPrograms(unittest.TestCase):
    """COMSPEC unset: the bundled interpreter and archiver do the work."""

    def test_archive_holds_both_files_and_the_comment_byte_for_byte(self):
        comment = b"\xc9\xcd\xcd\xbb Harbour Light \x1b[1;33mBBS\x1b[0m\r\n\xc8\xcd\xcd\xbc\r\n"
        with harness.Drive() as drive:
            build(drive)
            drive.host("C:\\FILES").mkdir()
            drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", comment + b"\x1aafter the mark")
            for run in range(2):
                status, _, stderr = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
                self.assertEqual((status, stderr), (0, b""))
                archive_path = drive.host("C:\\FILES\\QCFILE.ZIP")
                with zipfile.ZipFile(archive_path) as archive:
                    self.assertEqual(archive.namelist(), ["FILE_ID.DIZ", "QCFILE.DIR"])  # replaced, no duplicates
                    self.assertIsNone(archive.testzip())
                    self.assertEqual(archive.read("FILE_ID.DIZ"), DESCRIPTION)
                    self.assertEqual(archive.read("QCFILE.DIR"), drive.read("C:\\FILES\\QCFILE.DIR"))
                    self.assertEqual(archive.comment, comment)
                self.assertFalse(drive.host("C:\\BBS\\WORK\\FILE_ID.DIZ").exists())
            harness.check_archive_readers(self, archive_path)

    def test_a_relative_target_that_starts_with_a_dash(self):
        # The archiver takes the target's archive as a name, not an option.
        with harness.Drive() as drive:
            build(drive)
            target = drive.host("C:\\BBS\\-X")  # the run's working directory is the BBS's
            target.mkdir()
            status, _, stderr = harness.run(drive, ["-X", "555-0199"], clock=CLOCK)
            self.assertEqual((status, stderr), (0, b""))
            with zipfile.ZipFile(target / "QCFILE.ZIP") as archive:
                self.assertEqual(archive.namelist(), ["FILE_ID.DIZ", "QCFILE.DIR"])
                self.assertEqual(archive.read("QCFILE.DIR"), (target / "QCFILE.DIR").read_bytes())

    @harness.posix_only("a POSIX shell closes the program's standard streams")
    def test_closed_standard_streams(self):
        # Started without standard input (and output): the comment still
        # reaches the archive through the interpreter's redirection, and no
        # console text lands in a file opened in their place.
        comment = b"Harbour Light\r\n"
        for closing in ("<&-", "<&- >&-"):
            with self.subTest(closing=closing), harness.Drive() as drive:
                build(drive)
                drive.host("C:\\FILES").mkdir()
                drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", comment)
                before = {path: data for path, data in drive.snapshot().items() if path.endswith(".cfg")}
                status, _, _ = harness.run(
                    drive, ["-c", f'exec "$0" "$@" {closing}', str(harness.program()), "c:\\files", "555-0199"],
                    program_path="/bin/sh", clock=CLOCK, stdin=None)
                self.assertEqual(status, 0)
                with zipfile.ZipFile(drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
                    self.assertEqual(archive.comment, comment)
                    self.assertEqual(archive.namelist(), ["FILE_ID.DIZ", "QCFILE.DIR"])
                after = drive.snapshot()
                self.assertEqual({path: after[path] for path in before}, before)

    @harness.posix_only("symbolic links and FIFOs swapped in by a POSIX shell wrapper")
    def test_files_swapped_before_the_archiver_runs_are_never_read(self):
        # A wrapper around the bundled interpreter swaps, as a hostile user
        # racing the run would: FILE_ID.DIZ and QCFILE.DIR for links to a
        # secret just before they are packed, ZIPCOMNT.TXT for a FIFO just
        # before command 4.
        secret = b"root-only secret bytes"
        with harness.Drive() as drive:
            build(drive)
            drive.host("C:\\FILES").mkdir()
            drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", b"Harbour Light\r\n")
            drive.write("C:\\SECRET.TXT", secret)
            wrapper = drive.root.parent / "swapping-interpreter"
            wrapper.write_text(
                "#!/bin/sh\n"
                'case "$2" in\n'
                '  *-z*) rm "$TEXT/ZIPCOMNT.TXT" && mkfifo "$TEXT/ZIPCOMNT.TXT" ;;\n'
                '  DEL*) ;;\n'
                '  *FILE_ID.DIZ*) ln -sf "$SECRET" "$WORK/FILE_ID.DIZ" ;;\n'
                '  *QCFILE.DIR*) ln -sf "$SECRET" "$FILES/QCFILE.DIR" ;;\n'
                "esac\n"
                'exec "$ZCOMMAND" "$@"\n')
            wrapper.chmod(0o755)
            status, _, stderr = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=wrapper, env={
                "TEXT": str(drive.host("C:\\BBS\\TEXT")), "WORK": str(drive.host("C:\\BBS\\WORK")),
                "FILES": str(drive.host("C:\\FILES")), "SECRET": str(drive.host("C:\\SECRET.TXT")),
                "ZCOMMAND": str(harness.helper("zcommand"))})  # times out if command 4 waits
            # No archive was made: the run says so.
            self.assertEqual(status, harness.NOT_ARCHIVED, stderr)
            self.assertEqual(stderr, b"pkzip: C:\\BBS\\WORK\\FILE_ID.DIZ: is a symbolic link; not read\n"
                                     b"pkzip: C:\\FILES\\QCFILE.DIR: is a symbolic link; not read\n"
                                     b"Not a regular file - C:\\BBS\\TEXT\\ZIPCOMNT.TXT\n"
                             + harness.not_archived_line(drive))
            self.assertFalse(drive.host("C:\\FILES\\QCFILE.ZIP").exists())
            self.assertEqual(drive.read("C:\\SECRET.TXT"), secret)

    def test_archiver_missing_ends_the_run_as_designed_but_not_archived(self):
        with harness.Drive() as drive:
            build(drive)
            drive.host("C:\\FILES").mkdir()
            empty = drive.root.parent / "empty-libexec"
            empty.mkdir()
            interpreter = empty / harness.helper("zcommand").name
            shutil.copy(harness.helper("zcommand"), interpreter)
            status, stdout, stderr = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK,
                                                 comspec=interpreter, env={"PATH": "/usr/bin:/bin"})
            self.assertEqual(status, harness.NOT_ARCHIVED)
            self.assertEqual(harness.transcript(stdout)[-1], b"Closing ZEPHLIST at 03-15-1994 21:07:33")
            self.assertEqual(stderr, b"Bad command or file name\n" * 2 + harness.not_archived_line(drive))
            self.assertFalse(drive.host("C:\\FILES\\QCFILE.ZIP").exists())
            self.assertFalse(drive.host("C:\\BBS\\WORK\\FILE_ID.DIZ").exists())  # DEL ran all the same


if __name__ == "__main__":
    unittest.main()
