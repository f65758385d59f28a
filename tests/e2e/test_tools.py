"""The bundled command interpreter and archiver, run as installed."""

import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

import harness


# Code page 437 box art with ANSI colours, CR LF line ends and an end-of-file
# mark, as a sysop's ZIPCOMNT.TXT often holds it.
ART = (b"\x1b[1;33m\xc9\xcd\xcd\xcd\xbb\x1b[0m\r\n"
       b"\xba \x80\x81\xe1 \xba\r\n"
       b"\x1b[1;33m\xc8\xcd\xcd\xcd\xbc\x1b[0m\r\n")

# 12 May 1996 10:20:30 local time: an even second, as DOS times keep them.
OLD_TIME = time.mktime((1996, 5, 12, 10, 20, 30, 0, 0, -1))
FUTURE_TIME = time.mktime((2040, 2, 29, 12, 0, 0, 0, 0, -1))


def sanitized():
    """Whether the tools under test were built with the sanitizers, which
    reserve more address space than any small limit allows."""
    cache = os.path.join(os.environ.get("ZEPHLIST_BUILD", ""), "CMakeCache.txt")
    return os.path.exists(cache) and "ZEPHLIST_SANITIZE:BOOL=ON" in open(cache).read()


class ToolTest(unittest.TestCase):
    """Drive C: is a fresh directory; the working directory is its root."""

    def setUp(self):
        self.drive = tempfile.mkdtemp(prefix="zephlist-tools-")
        self.addCleanup(shutil.rmtree, self.drive)
        self.env = {name: value for name, value in os.environ.items()
                    if not name.startswith("ZEPHLIST_DRIVE_") and name != "COMSPEC"}
        self.env["ZEPHLIST_DRIVE_C"] = harness.path_for_program(self.drive)
        self.env["PATH"] = "/usr/bin:/bin"

    def host(self, *parts):
        return os.path.join(self.drive, *parts)

    def write(self, relative, data, mtime=None):
        path = self.host(*relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
        return path

    def read(self, relative):
        with open(self.host(*relative.split("/")), "rb") as file:
            return file.read()

    def zcommand(self, line, stdin=b""):
        # Under Wine one argument per word, which Wine joins with blanks into
        # the command line: an argument with blanks would arrive in quotes.
        arguments = ["/C", *line.split(" ")] if harness.WINDOWS else ["/C", line]
        return harness.run_to_end(harness.command(harness.helper("zcommand"), arguments), input=stdin,
                                  capture_output=True, cwd=self.drive, env=self.env, timeout=60)

    def pkzip(self, *arguments, stdin=b"", processors=None, timeout=60):
        """processors: the set of processors it may run on (all by default)."""
        pin = None if processors is None else (lambda: os.sched_setaffinity(0, processors))
        return harness.run_to_end(harness.command(harness.helper("pkzip"), arguments), input=stdin, capture_output=True,
                                  cwd=self.drive, env=self.env, timeout=timeout, preexec_fn=pin)

    def program(self, directory, name, script):
        path = os.path.join(directory, name)
        os.makedirs(directory, exist_ok=True)
        with open(path, "w") as file:
            file.write("#!/bin/sh\n" + script)
        os.chmod(path, 0o755)
        return path


class InterpreterTest(ToolTest):

    @harness.posix_only("POSIX programs (echo, cat, sh scripts) as the commands")
    def test_redirections_with_dos_paths(self):
        os.makedirs(self.host("bbs", "text"))
        result = self.zcommand(r"ECHO a & b; $HOME `id` %PATH% | x > C:\BBS\TEXT\OUT.TXT")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(self.read("bbs/text/OUT.TXT"), b"a & b; $HOME `id` %PATH% | x\n")

        self.write("bbs/text/in.txt", b"from input\n")
        result = self.zcommand(r"cat<c:\bbs\text\IN.TXT>>C:\BBS\TEXT\OUT.TXT")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("bbs/text/OUT.TXT"), b"a & b; $HOME `id` %PATH% | x\nfrom input\n")

    @harness.posix_only("POSIX programs (echo, cat, sh scripts) as the commands")
    def test_the_null_device(self):
        for line in ["ECHO quiet >NUL:", "ECHO quiet > nul", r"ECHO quiet >C:\NUL.TXT", "CAT <NUL: >NUL"]:
            with self.subTest(line=line):
                result = self.zcommand(line)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertEqual(os.listdir(self.drive), [])

    def test_a_redirection_that_cannot_be_opened_runs_nothing(self):
        for line in [r"TOUCH marker <C:\MISSING.TXT", r"TOUCH marker >C:\NODIR\OUT.TXT",
                     "TOUCH marker >C:\\BAD*NAME"]:
            with self.subTest(line=line):
                result = self.zcommand(line)
                self.assertNotEqual(result.returncode, 0)
                self.assertNotEqual(result.stderr, b"")
        self.assertEqual(os.listdir(self.drive), [])

    def test_a_redirection_without_a_file_name(self):
        result = self.zcommand("TOUCH marker >")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"Syntax error", result.stderr)
        self.assertEqual(os.listdir(self.drive), [])

    @harness.posix_only("FIFOs, symbolic and hard links")
    def test_a_redirection_is_a_regular_file_of_its_own(self):
        self.write("bbs/main.cfg", b"the BBS's own file")
        text = self.host("bbs", "text")
        os.makedirs(text)
        for line, make in [
                # The comment file swapped for a FIFO: command 4 must not wait.
                (r"PKZIP -z C:\FILES\QCFILE.ZIP < C:\BBS\TEXT\ZIPCOMNT.TXT", os.mkfifo),
                (r"ECHO x > C:\BBS\TEXT\ZIPCOMNT.TXT", os.mkfifo),
                (r"ECHO x >> C:\BBS\TEXT\ZIPCOMNT.TXT", os.mkfifo),
                (r"CAT < C:\BBS\TEXT\ZIPCOMNT.TXT", lambda path: os.symlink("/dev/zero", path))]:
            with self.subTest(line=line):
                path = os.path.join(text, "ZIPCOMNT.TXT")
                make(path)
                try:
                    result = self.zcommand(line)  # times out if it waits
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (1, b"", b"Not a regular file - C:\\BBS\\TEXT\\ZIPCOMNT.TXT\n"))
                finally:
                    os.unlink(path)
        # An output is never written through a symbolic or a hard link.
        for line in [r"ECHO x > C:\BBS\TEXT\OUT.TXT", r"ECHO x >> C:\BBS\TEXT\OUT.TXT"]:
            for link in (lambda path: os.symlink(os.path.join("..", "main.cfg"), path),
                         lambda path: os.link(self.host("bbs", "main.cfg"), path)):
                with self.subTest(line=line, link=link):
                    path = os.path.join(text, "OUT.TXT")
                    link(path)
                    try:
                        result = self.zcommand(line)
                        self.assertEqual((result.returncode, result.stdout, result.stderr),
                                         (1, b"", b"Path/File access error - C:\\BBS\\TEXT\\OUT.TXT\n"))
                        self.assertEqual(self.read("bbs/main.cfg"), b"the BBS's own file")
                    finally:
                        os.unlink(path)
        self.assertEqual(os.listdir(text), [])

    def test_del(self):
        self.write("bbs/work/file_id.diz", b"description\r\n")
        result = self.zcommand(r"DEL C:\BBS\WORK\FILE_ID.DIZ")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        self.assertEqual(os.listdir(self.host("bbs", "work")), [])

        result = self.zcommand(r"del \BBS\WORK\FILE_ID.DIZ")
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stderr.strip(), b"File not found")
        result = self.zcommand(r"DEL C:\NODIR\FILE_ID.DIZ")
        self.assertIn(b"Path not found", result.stderr)

    @harness.posix_only("POSIX programs (echo, cat, sh scripts) as the commands")
    def test_programs_come_from_path_and_never_from_the_current_directory(self):
        tools = os.path.join(self.drive, "tools")
        self.program(tools, "probe", 'for a in "$@"; do printf "[%s]" "$a"; done; exit 7\n')
        # The working directory holds a program of that name too: it is never run.
        self.program(self.drive, "probe", "echo wrong program; exit 0\n")

        self.env["PATH"] = ":.:tools:" + os.environ.get("PATH", "/usr/bin:/bin")
        result = self.zcommand("PROBE x")
        self.assertEqual(result.returncode, 127)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.strip(), b"Bad command or file name")

        self.env["PATH"] = tools + ":/usr/bin:/bin"
        result = self.zcommand(r"PROBE C:\FILES\QCFILE.ZIP -z a;b $x `id` 'q'")
        self.assertEqual(result.returncode, 7)
        self.assertEqual(result.stdout, b"[C:\\FILES\\QCFILE.ZIP][-z][a;b][$x][`id`]['q']")

    @unittest.skipIf(sanitized(), "the sanitizers' runtime must be the first library loaded")
    @harness.posix_only("a library preloaded into the interpreter")
    @unittest.skipUnless(os.environ.get("ZEPHLIST_ENOMEM_PRELOAD"), "no preload library in a cross build")
    def test_a_host_call_short_of_memory_is_out_of_memory_alone(self):
        # The call fails with ENOMEM, as a C library call whose allocation
        # failed does: whichever it was, the message names no file.
        self.write("bbs/work/file_id.diz", b"description\r\n")
        tools = os.path.join(self.drive, "tools")
        self.program(tools, "probe", "exit 0\n")
        self.env["PATH"] = tools + ":/usr/bin:/bin"
        self.env["LD_PRELOAD"] = os.environ["ZEPHLIST_ENOMEM_PRELOAD"]
        for call, line in [("unlinkat", r"DEL C:\BBS\WORK\FILE_ID.DIZ"),  # the file
                           ("fdopendir", r"DEL C:\BBS\WORK\FILE_ID.DIZ"),  # finding it
                           ("fdopendir", "PROBE"),                           # finding the program
                           ("execv", "PROBE")]:                             # starting a program
            with self.subTest(call=call, line=line):
                self.env["ZEPHLIST_ENOMEM"] = call
                result = self.zcommand(line)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", b"Out of memory\n"))
        self.assertEqual(os.listdir(self.host("bbs", "work")), ["file_id.diz"])

    def test_a_command_not_found(self):
        for line in ["NOSUCHCOMMAND a b", r"C:\TOOLS\PROBE", "tools/probe"]:
            with self.subTest(line=line):
                result = self.zcommand(line)
                self.assertEqual(result.returncode, 127)
                self.assertEqual(result.stderr.strip(), b"Bad command or file name")


class ArchiverTest(ToolTest):

    def archive(self):
        return zipfile.ZipFile(self.host("files", "QCFILE.ZIP"))

    def check_readers_accept(self, path):
        with zipfile.ZipFile(path) as archive:
            self.assertIsNone(archive.testzip())
        harness.check_archive_readers(self, path)

    def test_adds_upper_case_base_names_deflated_with_their_times(self):
        description = b"BBS 1-555-0100\r\n \r\n" * 3
        self.write("bbs/work/file_id.diz", description, OLD_TIME)
        listing = b"".join(b"GAME%04d.ZIP  12345  05-12-96  A game\r\n" % i for i in range(300))
        # After 2038-01-19, where a 32-bit time_t ends.
        self.write("files/qcfile.dir", listing, FUTURE_TIME)
        os.makedirs(self.host("files"), exist_ok=True)

        result = self.zcommand(r"PKZIP C:\FILES\QCFILE.ZIP C:\BBS\WORK\FILE_ID.DIZ >NUL:")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        result = self.zcommand(r"PKZIP -a C:\FILES\QCFILE.ZIP C:\FILES\QCFILE.DIR >NUL:")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

        with self.archive() as archive:
            self.assertEqual(archive.namelist(), ["FILE_ID.DIZ", "QCFILE.DIR"])
            self.assertEqual(archive.read("FILE_ID.DIZ"), description)
            self.assertEqual(archive.read("QCFILE.DIR"), listing)
            for info, mtime in zip(archive.infolist(), (OLD_TIME, FUTURE_TIME)):
                self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
                self.assertEqual(info.date_time, time.localtime(mtime)[:6])
        self.check_readers_accept(self.host("files", "QCFILE.ZIP"))

    @unittest.skipUnless(harness.WINE32, "the ZIP64 sizes of a 32-bit build (deflating 4 GiB takes half a minute)")
    def test_a_file_past_4_gib_gets_zip64_sizes(self):
        # Sparse: 4 GiB of zeros and one byte more, whose sizes only ZIP64's
        # extra field holds.
        size = (1 << 32) + 1
        os.makedirs(self.host("files"))
        with open(self.host("files", "BIG.DAT"), "wb") as file:
            file.truncate(size)
        result = self.pkzip(r"C:\FILES\BIG.ZIP", r"C:\FILES\BIG.DAT", timeout=600)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with zipfile.ZipFile(self.host("files", "BIG.ZIP")) as archive:
            (info,) = archive.infolist()
            self.assertEqual((info.filename, info.compress_type, info.file_size), ("BIG.DAT", zipfile.ZIP_DEFLATED, size))
            self.assertEqual(info.CRC, 0x41D912FF)  # zlib.crc32 of the 2**32 + 1 zero bytes
            self.assertEqual(struct.unpack_from("<HHQ", info.extra)[::2], (0x0001, size))
            with archive.open(info) as data:
                self.assertEqual(data.read(1 << 20), bytes(1 << 20))

    @harness.posix_only("the processor affinity of the started archiver")
    def test_a_listing_of_many_pieces_gives_the_same_archive_on_one_processor_and_on_several(self):
        # Ten times the pieces a file is deflated in, with repeats across
        # their ends, as in a listing. The archive's bytes are a function of
        # the input alone.
        listing = b"".join(b"FILE%05d.ZIP  %7d  05-12-96  Area %d upload, part %d\r\n"
                           % (i * 7919 % 100000, i * 104729 % 9999991, i % 37, i % 11) for i in range(24000))
        self.assertGreater(len(listing), 10 * 128 * 1024)
        self.write("files/QCFILE.DIR", listing, OLD_TIME)
        if len(os.sched_getaffinity(0)) < 2:
            self.skipTest("one processor: several cannot be compared with one")
        archives = []
        for processors in (os.sched_getaffinity(0), {min(os.sched_getaffinity(0))}):
            with self.subTest(processors=len(processors)):
                archive_path = self.host("files", "QCFILE.ZIP")
                if os.path.exists(archive_path):
                    os.remove(archive_path)
                result = self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR", processors=processors)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                with self.archive() as archive:
                    self.assertEqual(archive.read("QCFILE.DIR"), listing)
                self.check_readers_accept(archive_path)
                with open(archive_path, "rb") as made:
                    archives.append(made.read())
        self.assertTrue(archives[0] == archives[1], "the archives differ")

    def test_dates_past_2107_or_before_1980_are_held_to_the_dates_an_entry_keeps(self):
        late = time.mktime((2110, 6, 1, 12, 0, 0, 0, 0, -1))
        early = time.mktime((1975, 6, 15, 12, 0, 0, 0, 0, -1))
        self.write("files/LATE.TXT", b"late\r\n", late)
        self.write("files/EARLY.TXT", b"early\r\n", early)
        result = self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\LATE.TXT", r"C:\FILES\EARLY.TXT")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with self.archive() as archive:
            self.assertEqual([info.date_time for info in archive.infolist()],
                             [(2107, 12, 31, 23, 59, 58), (1980, 1, 1, 0, 0, 0)])

    def test_a_second_add_replaces_the_entries(self):
        self.write("work/FILE_ID.DIZ", b"first\r\n")
        self.write("files/QCFILE.DIR", b"first listing\r\n")
        for _ in range(2):
            self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\WORK\FILE_ID.DIZ").returncode, 0)
            self.assertEqual(self.pkzip("-a", r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        self.write("work/FILE_ID.DIZ", b"second\r\n")
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"work\file_id.diz").returncode, 0)
        with self.archive() as archive:
            self.assertEqual(archive.namelist(), ["FILE_ID.DIZ", "QCFILE.DIR"])
            self.assertEqual(archive.read("FILE_ID.DIZ"), b"second\r\n")
        self.assertEqual(sorted(os.listdir(self.host("files"))), ["QCFILE.DIR", "QCFILE.ZIP"])

    def test_the_comment_arrives_byte_for_byte(self):
        self.write("files/QCFILE.DIR", b"listing\r\n")
        self.write("bbs/text/ZIPCOMNT.TXT", ART + b"\x1a" + b"left out\x1a")
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        result = self.zcommand(r"PKZIP -z C:\FILES\QCFILE.ZIP < C:\BBS\TEXT\ZIPCOMNT.TXT >NUL:")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        with self.archive() as archive:
            self.assertEqual(archive.comment, ART)
            self.assertEqual(archive.namelist(), ["QCFILE.DIR"])
        self.check_readers_accept(self.host("files", "QCFILE.ZIP"))

        # Adding again keeps the comment; a new one replaces it.
        self.assertEqual(self.pkzip("-a", r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        with self.archive() as archive:
            self.assertEqual(archive.comment, ART)
        self.assertEqual(self.pkzip("-z", r"C:\FILES\QCFILE.ZIP", stdin=b"\x1b[2J" * 20000).returncode, 0)
        with self.archive() as archive:
            self.assertEqual(archive.comment, (b"\x1b[2J" * 20000)[:65535])
            self.assertEqual(archive.read("QCFILE.DIR"), b"listing\r\n")
        self.check_readers_accept(self.host("files", "QCFILE.ZIP"))

    @harness.posix_only("POSIX permissions")
    def test_the_archive_is_replaced_whole_or_not_at_all(self):
        self.write("files/QCFILE.DIR", b"old listing\r\n")
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        old = self.read("files/QCFILE.ZIP")
        os.chmod(self.host("files", "QCFILE.ZIP"), 0o640)

        # A reader that has the old archive open goes on reading all of it.
        with open(self.host("files", "QCFILE.ZIP"), "rb") as reader:
            self.write("files/QCFILE.DIR", b"new listing\r\n" * 1000)
            self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
            self.assertEqual(reader.read(), old)
        self.assertEqual(os.stat(self.host("files", "QCFILE.ZIP")).st_mode & 0o777, 0o640)
        replaced = self.read("files/QCFILE.ZIP")

        # Failures leave the archive as it was, and no temporary file.
        for arguments in [(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR", r"C:\FILES\MISSING.TXT"),
                          (r"C:\FILES\QCFILE.ZIP", r"C:\NODIR\QCFILE.DIR"),
                          (r"C:\FILES\QCFILE.ZIP", r"C:\FILES")]:
            with self.subTest(arguments=arguments):
                result = self.pkzip(*arguments)
                self.assertEqual(result.returncode, 1)
                self.assertNotEqual(result.stderr, b"")
                self.assertEqual(self.read("files/QCFILE.ZIP"), replaced)
        self.write("files/BROKEN.ZIP", b"not an archive at all")
        self.assertEqual(self.pkzip(r"C:\FILES\BROKEN.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 1)
        self.assertEqual(self.read("files/BROKEN.ZIP"), b"not an archive at all")
        self.assertEqual(self.pkzip("-z", r"C:\FILES\NEW.ZIP", stdin=b"comment").returncode, 1)
        self.assertEqual(sorted(os.listdir(self.host("files"))), ["BROKEN.ZIP", "QCFILE.DIR", "QCFILE.ZIP"])

    def test_other_options_are_refused(self):
        self.write("files/QCFILE.DIR", b"listing\r\n")
        for arguments in [("-a", "-z", r"C:\FILES\QCFILE.ZIP"),
                          ("-z", r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR"),
                          (r"C:\FILES\QCFILE.ZIP",),
                          ()]:
            with self.subTest(arguments=arguments):
                result = self.pkzip(*arguments)
                self.assertEqual(result.returncode, 16)
                self.assertNotEqual(result.stderr, b"")
        self.assertEqual(os.listdir(self.host("files")), ["QCFILE.DIR"])

    def test_only_the_option_words_are_options(self):
        # A relative target directory may start with a dash, as zephlist -X
        # hands it on; -a and -z count in either case.
        self.write("-X/.keep", b"")
        self.write("files/QCFILE.DIR", b"listing\r\n")
        result = self.pkzip("-X\\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.pkzip("-A", "-x\\qcfile.zip", r"C:\FILES\QCFILE.DIR").returncode, 0)
        self.assertEqual(self.pkzip("-Z", "-x\\QCFILE.ZIP", stdin=b"comment").returncode, 0)
        with zipfile.ZipFile(self.host("-X", "QCFILE.ZIP")) as archive:
            self.assertEqual((archive.namelist(), archive.comment), (["QCFILE.DIR"], b"comment"))
        self.assertEqual(sorted(os.listdir(self.host("-X"))), [".keep", "QCFILE.ZIP"])

    @harness.posix_only("FIFOs and symbolic links")
    def test_refuses_anything_but_a_regular_archive_at_once(self):
        self.write("files/QCFILE.DIR", b"listing\r\n")
        self.write("bbs/main.cfg", b"the BBS's own file")
        files = self.host("files")
        places = {
            "a FIFO": lambda path: os.mkfifo(path),
            "a directory": lambda path: os.mkdir(path),
            "a link to a file": lambda path: os.symlink(os.path.join("..", "bbs", "main.cfg"), path),
            "a dangling link": lambda path: os.symlink(os.path.join("..", "bbs", "NEW.ZIP"), path),
        }
        for what, make in places.items():
            for arguments, stdin in [((r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR"), b""),
                                     (("-z", r"C:\FILES\QCFILE.ZIP"), b"comment")]:
                with self.subTest(what=what, arguments=arguments):
                    make(os.path.join(files, "QCFILE.ZIP"))
                    try:
                        result = self.pkzip(*arguments, stdin=stdin)  # times out if it waits
                        self.assertEqual(result.returncode, 1)
                        self.assertIn(b"QCFILE.ZIP: ", result.stderr)
                        self.assertEqual(sorted(os.listdir(files)), ["QCFILE.DIR", "QCFILE.ZIP"])
                        self.assertEqual(sorted(os.listdir(self.host("bbs"))), ["main.cfg"])
                        self.assertEqual(self.read("bbs/main.cfg"), b"the BBS's own file")
                    finally:
                        path = os.path.join(files, "QCFILE.ZIP")
                        os.rmdir(path) if what == "a directory" else os.unlink(path)

    def test_the_interpreter_writes_and_appends_the_archivers_output(self):
        self.write("files/QCFILE.DIR", b"listing\r\n")
        for line, output in [
                (r"PKZIP C:\FILES\QCFILE.ZIP C:\FILES\QCFILE.DIR > C:\OUT.TXT", b"Added QCFILE.DIR\n"),
                (r"PKZIP -z C:\FILES\QCFILE.ZIP < C:\FILES\QCFILE.DIR >> C:\OUT.TXT",
                 b"Added QCFILE.DIR\nComment set, 9 bytes\n"),
                (r"PKZIP C:\FILES\QCFILE.ZIP C:\FILES\QCFILE.DIR > C:\OUT.TXT", b"Added QCFILE.DIR\n")]:
            with self.subTest(line=line):
                result = self.zcommand(line)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
                self.assertEqual(self.read("OUT.TXT"), output)

    @harness.posix_only("FIFOs and symbolic links")
    def test_never_reads_a_file_through_a_symbolic_link_or_waits_on_one(self):
        self.write("secret/KEY.TXT", b"root only")
        self.write("files/QCFILE.DIR", b"listing\r\n")
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        archived = self.read("files/QCFILE.ZIP")
        work = self.host("work")
        os.makedirs(work)
        for what, make, message in [
                ("a link", lambda path: os.symlink(os.path.join("..", "secret", "KEY.TXT"), path),
                 b"is a symbolic link; not read"),
                ("a FIFO", os.mkfifo, b"is not a regular file")]:
            with self.subTest(what=what):
                path = os.path.join(work, "FILE_ID.DIZ")
                make(path)
                try:
                    result = self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR", r"C:\WORK\FILE_ID.DIZ")
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (1, b"", b"pkzip: C:\\WORK\\FILE_ID.DIZ: " + message + b"\n"))
                    self.assertEqual(self.read("files/QCFILE.ZIP"), archived)
                finally:
                    os.unlink(path)
        self.assertEqual(sorted(os.listdir(self.host("files"))), ["QCFILE.DIR", "QCFILE.ZIP"])

    def test_a_comment_holding_the_end_record_signature_is_refused(self):
        self.write("files/QCFILE.DIR", b"listing\r\n")
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        self.assertEqual(self.pkzip("-z", r"C:\FILES\QCFILE.ZIP", stdin=b"old comment").returncode, 0)
        archived = self.read("files/QCFILE.ZIP")
        for comment in [b"PK\x05\x06", b"Welcome\r\nPK\x05\x06" + bytes(18) + b"\r\n"]:
            with self.subTest(comment=comment):
                result = self.pkzip("-z", r"C:\FILES\QCFILE.ZIP", stdin=comment)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr,
                                 b"pkzip: C:\\FILES\\QCFILE.ZIP: the comment holds the end-of-archive signature "
                                 b"PK\\5\\6, which makes common readers see an archive without entries; "
                                 b"nothing changed\n")
                self.assertEqual(self.read("files/QCFILE.ZIP"), archived)
        # What was kept reads as it was, in unzip and Python's reader alike.
        with self.archive() as archive:
            self.assertEqual((archive.namelist(), archive.comment), (["QCFILE.DIR"], b"old comment"))
        if shutil.which("unzip") and not harness.WINDOWS:
            listed = subprocess.run(["unzip", "-Z1", self.host("files", "QCFILE.ZIP")], capture_output=True)
            self.assertEqual((listed.returncode, listed.stdout), (0, b"QCFILE.DIR\n"))
        self.assertEqual(sorted(os.listdir(self.host("files"))), ["QCFILE.DIR", "QCFILE.ZIP"])

    @harness.posix_only("signals")
    @harness.native_only("/proc shows the emulator's executable and signal handlers, not the archiver's")
    def test_an_interrupt_ends_it_as_it_ends_the_program(self):
        # The archiver waits for its comment on a pipe that the test holds
        # open; once it has its handlers (as /proc tells), each interrupt the
        # program takes, SIGQUIT too, ends it with 128 + the signal and the
        # archive as it was.
        self.write("files/QCFILE.DIR", b"listing\r\n")
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        archived = self.read("files/QCFILE.ZIP")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=number.name):
                process = subprocess.Popen([str(harness.helper_dir() / "pkzip"), "-z", r"C:\FILES\QCFILE.ZIP"],
                                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           cwd=self.drive, env=self.env)
                try:
                    while not self.catches(process.pid, number):
                        time.sleep(0.01)
                    process.send_signal(number)
                    process.stdin.write(b"new comment")
                    _, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                    process.wait()
                self.assertEqual(process.returncode, 128 + number, stderr)
                self.assertTrue(stderr.startswith(b"pkzip: ") and stderr.endswith(b"interrupted\n"), stderr)
                self.assertEqual(self.read("files/QCFILE.ZIP"), archived)
                self.assertEqual(sorted(os.listdir(self.host("files"))), ["QCFILE.DIR", "QCFILE.ZIP"])

    @staticmethod
    def catches(pid, number):
        """Whether the process runs the archiver (no longer the forked test
        before its exec) and has a handler for the signal."""
        if not os.readlink(f"/proc/{pid}/exe").endswith("/pkzip"):
            return False
        with open(f"/proc/{pid}/status") as status:
            caught = next(line for line in status if line.startswith("SigCgt:"))
        return int(caught.split()[1], 16) & (1 << (number - 1)) != 0

    def limited(self, limit, value, *arguments):
        """Runs the archiver with the resource limit set to value."""
        def set_limit():
            resource.setrlimit(limit, (value, value))
        return subprocess.run([str(harness.helper_dir() / "pkzip"), *arguments], capture_output=True, stdin=subprocess.DEVNULL,
                              cwd=self.drive, env=self.env, timeout=60, preexec_fn=set_limit)

    @harness.posix_only("resource limits")
    def test_a_file_size_limit_fails_the_write_and_keeps_the_archive(self):
        self.write("files/QCFILE.DIR", b"old listing\r\n")
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        old = self.read("files/QCFILE.ZIP")
        self.write("files/QCFILE.DIR", random.Random(5).randbytes(1 << 20))
        result = self.limited(resource.RLIMIT_FSIZE, 64 * 1024, r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR")
        self.assertEqual(result.returncode, 1, result.stderr)
        # The host's error in the program's words: a file too large for the
        # limit is a full disk to DOS.
        self.assertEqual(result.stderr, b"pkzip: C:\\FILES\\QCFILE.ZIP: cannot write the archive: Disk full\n")
        self.assertEqual(self.read("files/QCFILE.ZIP"), old)
        self.assertEqual(sorted(os.listdir(self.host("files"))), ["QCFILE.DIR", "QCFILE.ZIP"])

    @unittest.skipIf(sanitized(), "the sanitizers need more address space than the limits tried")
    @harness.posix_only("resource limits")
    @harness.native_only("the emulator's own memory counts against the address-space limit")
    def test_running_out_of_memory_is_reported(self):
        self.write("files/QCFILE.DIR", b"listing\r\n" * 10000)
        self.assertEqual(self.pkzip(r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR").returncode, 0)
        old = self.read("files/QCFILE.ZIP")
        # Address space limits from where the program cannot even be loaded
        # up to where it succeeds: in between, every ending is a report.
        reported = 0
        for limit in range(4 << 20, 64 << 20, 64 << 10):
            result = self.limited(resource.RLIMIT_AS, limit, r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR")
            if result.returncode == 0:
                break
            # The dynamic loader itself failing (its messages have no
            # "pkzip:"), before any of the archiver runs.
            if result.returncode == 127 and not result.stderr.startswith(b"pkzip:"):
                continue
            self.assertEqual(result.returncode, 1, (limit, result.stderr))
            self.assertTrue(result.stderr.endswith(b": Out of memory\n"), (limit, result.stderr))
            self.assertEqual(self.read("files/QCFILE.ZIP"), old)
            reported += 1
        else:
            self.fail("the archiver never ran under 64 MiB")
        self.assertGreater(reported, 0)
        self.assertEqual(sorted(os.listdir(self.host("files"))), ["QCFILE.DIR", "QCFILE.ZIP"])

    @harness.posix_only("unnamed temporary files; on Windows the next run removes a killed one")
    def test_a_kill_at_any_moment_leaves_no_temporary_file(self):
        lines = random.Random(9)
        self.write("files/QCFILE.DIR", b"".join(b"FILE%06d.ZIP %8d  A file\r\n" % (i, lines.randrange(10 ** 8))
                                                for i in range(200000)))
        files = self.host("files")
        arguments = [str(harness.helper_dir() / "pkzip"), r"C:\FILES\QCFILE.ZIP", r"C:\FILES\QCFILE.DIR"]
        start = time.monotonic()
        self.assertEqual(subprocess.run(arguments, cwd=self.drive, env=self.env, timeout=60).returncode, 0)
        whole = time.monotonic() - start
        moments = random.Random(17)
        for _ in range(25):
            process = subprocess.Popen(arguments, cwd=self.drive, env=self.env, stdout=subprocess.DEVNULL)
            time.sleep(moments.uniform(0, whole * 1.2))
            process.send_signal(signal.SIGKILL)
            process.wait()
            # A kill between giving the new archive its hidden name and
            # renaming it into place (two system calls) can leave that name;
            # nothing else may be left.
            left = [name for name in os.listdir(files) if name not in ("QCFILE.DIR", "QCFILE.ZIP")]
            self.assertTrue(all(re.fullmatch(r"\.QCFILE\.ZIP\.[A-Za-z0-9]{6}", name) for name in left), left)
            with zipfile.ZipFile(os.path.join(files, "QCFILE.ZIP")) as archive:
                self.assertEqual(archive.namelist(), ["QCFILE.DIR"])
        # The next whole run removes what a kill left.
        self.assertEqual(subprocess.run(arguments, cwd=self.drive, env=self.env, timeout=60).returncode, 0)
        self.assertEqual(sorted(os.listdir(files)), ["QCFILE.DIR", "QCFILE.ZIP"])


class PathTest(ToolTest):
    """Both tools apply "." and ".." to the directories that exist."""

    def setUp(self):
        super().setUp()
        self.write("secret/KEY.TXT", b"the key\n")
        self.write("bbs/work/FILE_ID.DIZ", b"description\r\n")

    def test_dots_through_a_missing_directory_or_a_file_reach_nothing(self):
        through_missing = r"C:\BBS\WORK\NOPE\..\..\..\SECRET\KEY.TXT"
        through_file = r"\SECRET\KEY.TXT\..\..\BBS\WORK"
        runs = [
            lambda: self.zcommand("CAT <" + through_missing),
            lambda: self.zcommand("ECHO x >" + through_file + r"\OUT.TXT"),
            lambda: self.zcommand("DEL " + through_missing),
            lambda: self.pkzip(r"C:\BBS\WORK\OUT.ZIP", through_missing),
            lambda: self.pkzip(through_file + r"\OUT.ZIP", r"C:\BBS\WORK\FILE_ID.DIZ"),
        ]
        if harness.WINDOWS:
            runs = runs[2:]  # the first two need POSIX cat and echo
        for number, run in enumerate(runs):
            with self.subTest(run=number):
                result = run()
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"Path not found", result.stderr)
        self.assertEqual(sorted(os.listdir(self.host("bbs", "work"))), ["FILE_ID.DIZ"])
        self.assertEqual(self.read("secret/KEY.TXT"), b"the key\n")

    @harness.posix_only("POSIX cat as the command")
    def test_dots_through_existing_directories(self):
        result = self.zcommand(r"CAT <C:\BBS\WORK\..\..\SECRET\.\KEY.TXT")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"the key\n", b""))


if __name__ == "__main__":
    unittest.main()
