"""Bad input: damaged configuration and catalogue files, forbidden characters
in paths, record counts past 16 bits, control and high bytes in the texts, and
directories that a shell would take apart. The program ends with 0 or 1 and
the right message, never by a signal; it changes no BBS file beyond creating
an absent one empty and appending to the log; and nothing from the files runs
as a command."""

import os
import random
import re
import shutil
import unittest
import zipfile

import harness
from harness import mkbbs

SAMPLE = harness.SAMPLE.read_text(encoding="utf-8")
PATHS = dict(log=b"C:\\BBS\\LOGS", text=b"C:\\BBS\\TEXT", work=b"C:\\BBS\\WORK", data=b"C:\\BBS\\DATA")
REPORT = re.compile(rb"(.+) in module ZEPHLIST at address ([0-9A-F]{4}):([0-9A-F]{4})")
MESSAGES = {
    b"Path not found", b"Bad file name", b"Path/File access error", b"Permission denied",
    b"Too many files", b"Disk full", b"Advanced feature unavailable", b"Disk not ready",
    b"Disk-media error", b"Device unavailable", b"Device fault", b"Device timeout",
    b"Out of paper", b"Device I/O error", b"Out of memory", b"Illegal function call",
    b"Input past end of file", b"Unprintable error"}
SITES = {"paths": 0x10, "log": 0x12, "catalogue": 0x20, "area data": 0x21, "listing": 0x30,
         "description": 0x40, "comment": 0x41}
CANCEL_PATHS = b"File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled"
CANCEL_SYSTEM = b"File MAIN.CFG not found - ZEPHLIST.EXE cancelled"
CANCEL_MAIL = b"ZEPHLIST.EXE Cancelled = Quillcourt not configured in NARVSET"
CANCEL_AREAS = b"File DATABASE.CFG not found or empty - ZEPHLIST.EXE cancelled"


def noise(seed, length):
    return random.Random(seed).randbytes(length)


def report_of(stdout):
    """(message, site) of the fatal report ending the transcript, or None."""
    lines = harness.transcript(stdout)
    match = REPORT.fullmatch(lines[-1]) if lines else None
    return None if match is None else (match[1], int(match[2], 16))


def listing_line(record):
    """The listing line of a listable file record, built from its bytes."""
    size = int.from_bytes(record[378:382], "little", signed=True)
    return (b"  " + record[382:394] + (b" %d" % size).rjust(9) + b" "
            + record[268:332].rstrip(b" ")[:55])


def counting_comspec(drive):
    """A command interpreter that only counts the lines it is handed (a shell
    script: quicker than the harness's recorder over a hundred runs)."""
    if harness.WINDOWS:
        recorder = drive.recorder()
        return recorder, recorder.log
    script = drive.root.parent / "count-comspec"
    log = drive.root.parent / "commands"
    script.write_text(f'#!/bin/sh\necho >>"{log}"\n')
    script.chmod(0o755)
    return script, log


class BadInput(unittest.TestCase):

    def sample(self, drive):
        home = drive.build()
        (drive.root / "FILES").mkdir()
        return home

    def run_kept(self, drive, args=("C:\\FILES", "555-0199"), quiet=True, **options):
        """Runs the program and checks what every bad input must keep: an end
        by exit, not by signal, and the BBS's files as they were, but for
        log lines appended and absent files created empty. Nothing on
        standard error when quiet (the bundled tools may speak there) but,
        after a run that reached its end, the line saying that its commands
        (which do nothing) made no archive."""
        home = drive.host("C:\\BBS")
        before = harness.snapshot(home)
        options.setdefault("comspec", harness.program_doing_nothing())
        result = harness.run(drive, list(args), **options)
        self.assertIn(result.status, (0, 1, harness.NOT_ARCHIVED, harness.CANCELLED), result.stdout[-300:])
        if quiet:
            self.assertEqual(result.stderr, harness.not_archived_line(drive, args[0])
                             if result.status == harness.NOT_ARCHIVED else b"")
        after = harness.snapshot(home)
        for path in harness.changes(before, after):
            if os.path.basename(path) == "FILE_ID.DIZ":
                continue  # the program's own, deleted by a command that may not run
            if os.path.basename(path) == "bbs.log":
                self.assertTrue(after[path].startswith(before.get(path) or b""), path)
            else:
                self.assertNotIn(path, before, f"{path} was changed")
                self.assertEqual(after[path], b"", f"{path} was created with content")
        report = report_of(result.stdout)
        self.assertEqual(result.status == 1, report is not None, result.stdout[-300:])
        if report is not None:
            self.assertIn(report[0], MESSAGES)
        return result


class DamagedFiles(BadInput):
    """Each BBS file truncated, oversized or made of noise, one at a time."""

    # (case, file, new bytes from the old, expected end): the end is
    # ("cancel", text), ("fatal", message, site) or "done" (closing line).
    # Noise comes from fixed seeds, so its end is known too.
    CASES = [
        ("paths empty", "syspaths.cfg", lambda old: b"", ("cancel", CANCEL_PATHS)),
        ("paths of 1 byte", "syspaths.cfg", lambda old: old[:1], ("fatal", b"Bad file name", "log")),
        ("paths cut in the log field", "syspaths.cfg", lambda old: old[:100],
         ("fatal", b"Bad file name", "log")),
        ("paths cut in the data field", "syspaths.cfg", lambda old: old[:300],
         ("fatal", b"Bad file name", "area data")),
        ("paths cut in its last, unused field", "syspaths.cfg", lambda old: old[:359], "done"),
        ("paths oversized", "syspaths.cfg", lambda old: old + noise(1, 100_000), "done"),
        # Noise in a path field holds control bytes; the log's is used first.
        ("paths of noise", "syspaths.cfg", lambda old: noise(2, mkbbs.PATHS_LENGTH), ("fatal", b"Bad file name", "log")),
        ("paths of more noise", "syspaths.cfg", lambda old: noise(3, 5000),
         ("fatal", b"Bad file name", "log")),
        ("system empty", "main.cfg", lambda old: b"", ("cancel", CANCEL_SYSTEM)),
        ("system of 1 byte", "main.cfg", lambda old: old[:1], ("cancel", CANCEL_MAIL)),
        ("system of 347 bytes", "main.cfg", lambda old: old[:347], ("cancel", CANCEL_MAIL)),
        ("system of 348 bytes", "main.cfg", lambda old: old[:348], ("cancel", CANCEL_MAIL)),
        ("system of 349 bytes", "main.cfg", lambda old: old[:349], "done"),
        ("system of 349 bytes, setting 256", "main.cfg",
         lambda old: mkbbs.system_record(b"Harbour Light BBS", 256)[:349], ("cancel", CANCEL_MAIL)),
        ("system oversized", "main.cfg", lambda old: old + noise(4, 1000), "done"),
        ("system of noise", "main.cfg", lambda old: noise(5, mkbbs.SYSTEM_LENGTH), "done"),  # a setting above 0
        ("catalogue empty", "database.cfg", lambda old: b"", ("cancel", CANCEL_AREAS)),
        ("catalogue of 130 bytes", "database.cfg", lambda old: old[:130], ("cancel", CANCEL_AREAS)),
        ("catalogue cut in an area's record", "database.cfg", lambda old: old[:2 * mkbbs.AREA_LENGTH + 50], "done"),
        ("catalogue with a partial record after", "database.cfg", lambda old: old + noise(6, 130),
         "done"),
        # The first area flagged for the listing has control bytes in its name.
        ("catalogue of noise", "database.cfg", lambda old: noise(7, mkbbs.AREA_LENGTH * 30),
         ("fatal", b"Bad file name", "area data")),
        ("data file empty", "DATA\\UTILS.DAT", lambda old: b"", "done"),
        ("data file of 581 bytes", "DATA\\UTILS.DAT", lambda old: old[:581], "done"),
        ("data file cut in a record", "DATA\\UTILS.DAT", lambda old: old[:2 * mkbbs.FILE_LENGTH + 400], "done"),
        ("data file with a partial record after", "DATA\\UTILS.DAT",
         lambda old: old + noise(8, 300), "done"),
        ("data file of noise", "DATA\\UTILS.DAT", lambda old: noise(9, mkbbs.FILE_LENGTH * 40), "done"),
    ]

    def test_table(self):
        for case, name, damage, expected in self.CASES:
            with self.subTest(case), harness.Drive() as drive:
                self.sample(drive)
                path = drive.host("C:\\BBS\\" + name)
                path.write_bytes(damage(path.read_bytes()))
                result = self.run_kept(drive)
                lines = harness.transcript(result.stdout)
                if expected == "done":
                    self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stdout[-400:])  # its commands do nothing
                    self.assertTrue(lines[-1].startswith(b"Closing ZEPHLIST at "), lines[-3:])
                elif expected[0] == "cancel":
                    self.assertEqual(result.status, harness.CANCELLED)
                    self.assertIn(expected[1], lines)
                else:
                    self.assertEqual(result.status, 1)
                    self.assertEqual(report_of(result.stdout), (expected[1], SITES[expected[2]]))

    def test_data_files_past_16_bit_counts_are_read_whole(self):
        records = [mkbbs.file_record(b"F%07d.ZIP" % n, n, b"File %d" % n) for n in range(1, 40_001)]
        with harness.Drive() as drive:
            self.sample(drive)
            drive.write("C:\\BBS\\database.cfg", mkbbs.area_record(b"HUGE", b"Many files"))
            path = drive.host("C:\\BBS\\DATA\\HUGE.DAT")
            for count in (40_000, 32_768, 32_767):
                with self.subTest(count=count):
                    path.write_bytes(b"".join(records[:count]))
                    result = self.run_kept(drive)
                    self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stdout[-400:])  # its commands do nothing
                    listing = drive.read("C:\\FILES\\QCFILE.DIR").split(b"\r\n")
                    names = [line[2:14] for line in listing if line.startswith(b"  F")]
                    self.assertEqual(names, [b"F%07d.ZIP" % n for n in range(1, count + 1)])
                    self.assertEqual(sum(re.match(rb"F\d{7}\.ZIP ", line) is not None
                                         for line in harness.transcript(result.stdout)), count)

    def test_a_catalogue_past_16_bit_counts_is_read_whole(self):
        with harness.Drive() as drive:
            self.sample(drive)
            drive.write("C:\\BBS\\database.cfg", mkbbs.area_record(b"NONE", b"", 0) * 39_999
                        + mkbbs.area_record(b"UTILS", b"The last area"))
            result = self.run_kept(drive)
            self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stdout[-400:])  # its commands do nothing
            self.assertIn(b"The last area\r\n" + b"*" * 34 + b"\r\n  TOOLS12.ZIP",
                          drive.read("C:\\FILES\\QCFILE.DIR"))


class ForbiddenCharacters(BadInput):
    """Every character that no DOS file name may hold, in each path the program
    builds from the files or the command line: "Bad file name", at the file
    that path names and nowhere earlier."""

    CHARACTERS = [bytes([c]) for c in (0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1B, 0x1F)] \
        + [bytes([c]) for c in b'*?"+,;<=>[]|:']

    def place(self, drive, where, character):
        """Puts the character into one path; returns the args and the site."""
        args = ["C:\\FILES", "555-0199"]
        if where in PATHS:
            fields = dict(PATHS)
            fields[where] = fields[where][:-2] + character + fields[where][-2:]
            drive.write("C:\\BBS\\syspaths.cfg", mkbbs.paths_record(**fields))
        elif where == "area name":
            areas = mkbbs.parse(SAMPLE).areas
            areas[1].name = b"CO" + character + b"MS"
            drive.write("C:\\BBS\\database.cfg",
                        b"".join(mkbbs.area_record(a.name, a.description, a.flag) for a in areas))
        else:
            args[0] = "C:\\FI" + os.fsdecode(character) + "LES"
        return args

    # where: (site, the last line shown before the report, commands run)
    WHERE = {
        "log": ("log", b"C:\\FILES\\QCFILE.DIR created for Harbour Light BBS 555-0199", 0),
        "target": ("listing", b"Opening ZEPHLIST at 03-15-1994 21:07:33", 0),
        "data": ("area data", b"  UTILS    DOS Utilities", 0),
        "area name": ("area data", None, 0),
        "work": ("description", b"Building output files", 0),
        "text": ("comment", b"Compressing C:\\FILES\\QCFILE.DIR and creating C:\\FILES\\QCFILE.ZIP", 3),
    }

    def test_each_character_in_each_path(self):
        for where, (site, last_line, commands) in self.WHERE.items():
            for character in self.CHARACTERS:
                if where == "target" and character == b"\0":
                    continue  # no argument can hold it
                with self.subTest(where=where, character=character), harness.Drive() as drive:
                    self.sample(drive)
                    args = self.place(drive, where, character)
                    comspec, commands_run = counting_comspec(drive)
                    result = self.run_kept(drive, args, comspec=comspec, clock="1994-03-15 21:07:33")
                    self.assertEqual((result.status, report_of(result.stdout)),
                                     (1, (b"Bad file name", SITES[site])))
                    # Names may hold a line feed: the text before the report, as bytes.
                    shown = result.stdout[:result.stdout.rindex(b"\n", 0, -1)].rstrip(b"\n")
                    expected = last_line or b"\n  CO" + harness.shown(character) + b"MS    Communications"
                    self.assertTrue(shown.endswith(expected), shown[-100:])
                    self.assertEqual(commands_run.read_bytes().count(b"\n")
                                     if commands_run.exists() else 0, commands)
                    log = drive.host("C:\\BBS\\LOGS\\bbs.log")
                    self.assertEqual(log.read_bytes().count(b"\r\n") if log.exists() else 0,
                                     0 if where == "log" else 2)

    def test_a_path_too_long(self):
        with harness.Drive() as drive:
            self.sample(drive)
            result = self.run_kept(drive, ["C:\\" + "F" * 115, "555-0199"])
            self.assertEqual(report_of(result.stdout), (b"Bad file name", SITES["listing"]))


class UnusualBytes(BadInput):
    """Escape sequences, CR, LF, NUL and bytes 0x80-0xFF in the BBS's texts
    reach the listing exactly as stored, and the transcript on a pipe with
    the control bytes in caret notation and the others as code page 437
    characters in UTF-8, or "?" when the locale's character set is not
    UTF-8."""

    AREA_NAME = b"\x80\xe9\xff\xb0"  # names a data file, so no control bytes
    AREA_TEXT = b"\x1b[2J\x1b[1;31mRed\rCR\nLF\x80\xff\x07"
    FILES = [
        (b"\x1b[2J\r\nA\x80\xff.Z", 123, b"\x1b[6n\x1b]0;title\x07 \r\n\x00\x1a\x7f\x80\x9b\xff tail"),
        (b"\x1b]0;pwn\x07\x9b1m", 99_999_999, b"\xc9\xcd\xbb box \xb0\xb1\xb2\xdb" * 4),
        (b"\r\r\n\n\x1b\x1b\x00\x00\xfe\xff\x7f\x08", 1, b"\x08\x08\x08\x1b[K erased?   "),
    ]

    def test_texts_reach_the_listing_unchanged_and_the_transcript_harmless(self):
        # Windows has no locale's character set: its transcript is UTF-8.
        for locale, utf8 in (("C.UTF-8", True),) if harness.WINDOWS else (("C.UTF-8", True), ("C", False)):
            with self.subTest(locale=locale), harness.Drive() as drive:
                self.sample(drive)
                records = [mkbbs.file_record(name, size, text) for name, size, text in self.FILES]
                drive.write("C:\\BBS\\database.cfg", mkbbs.area_record(self.AREA_NAME, self.AREA_TEXT))
                drive.write(b"C:\\BBS\\DATA\\" + self.AREA_NAME + b".DAT", b"".join(records))
                result = self.run_kept(drive, env={"LC_ALL": locale})
                self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stdout[-400:])  # its commands do nothing

                lines = [listing_line(record) for record in records]
                block = (b" \r\n" + b"*" * 34 + b"\r\n" + self.AREA_TEXT + b"\r\n" + b"*" * 34 + b"\r\n"
                         + b"".join(line + b"\r\n" for line in lines) + b" \r\n \r\n \r\n")
                self.assertIn(block, drive.read("C:\\FILES\\QCFILE.DIR"))
                shown = (b"\n  " + harness.shown(self.AREA_NAME, utf8) + b"     "
                         + harness.shown(self.AREA_TEXT, utf8) + b"\n"
                         + b"".join(harness.shown(line[2:], utf8) + b"\n" for line in lines)
                         + b"Building output files\n")
                self.assertIn(shown, result.stdout)
                if utf8:
                    self.assertIn("\u2554\u2550\u2557 box \u2591\u2592\u2593\u2588".encode(), result.stdout)
                    text = result.stdout.decode("utf-8")  # valid UTF-8, or this fails
                    self.assertFalse([c for c in text if "\x80" <= c <= "\x9f"], "a C1 control")
                else:
                    self.assertNotRegex(result.stdout, rb"[^\n\x20-\x7e]")

    def test_noise_records_are_listed_by_the_rule_as_stored(self):
        rng = random.Random(10)
        records = []
        for number in range(300):
            record = bytearray(rng.randbytes(mkbbs.FILE_LENGTH))
            if number % 2:
                record[332:334] = bytes(2)  # no removal mark
            if number % 3:
                record[374] &= 0xFE  # on-line
            records.append(bytes(record))
        listable = [record for record in records
                    if record[332:334] == bytes(2) and not record[374] & 1
                    and int.from_bytes(record[378:382], "little", signed=True) > 0]
        self.assertGreater(len(listable), 50)
        with harness.Drive() as drive:
            self.sample(drive)
            drive.write("C:\\BBS\\database.cfg", mkbbs.area_record(b"NOISE", b"Noise"))
            drive.write("C:\\BBS\\DATA\\NOISE.DAT", b"".join(records))
            result = self.run_kept(drive)
            self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stdout[-400:])  # its commands do nothing
            lines = [listing_line(record) for record in listable]
            self.assertIn(b"Noise\r\n" + b"*" * 34 + b"\r\n" + b"".join(line + b"\r\n" for line in lines)
                          + b" \r\n \r\n \r\n", drive.read("C:\\FILES\\QCFILE.DIR"))
            self.assertIn(b"  NOISE    Noise\n" + b"".join(harness.shown(line[2:]) + b"\n" for line in lines)
                          + b"Building output files\n", result.stdout)


@harness.posix_only("POSIX shell traps; test_windows_commands tries cmd.exe's syntax")
class ShellCharacters(BadInput):
    """Target, work and text directories holding blanks or characters that a
    shell would act on, run with the bundled interpreter (no COMSPEC). Trap
    programs on PATH note any run; none may happen. Characters that DOS
    forbids end the run with "Bad file name" before a command is built; a
    blank in the work or text directory refuses the command naming it."""

    TRAPS = ("zltrap", "ZLTRAP", "sh", "bash", "touch", "rm", "echo", "cat", "id")
    NAMES = {
        "ampersand": "A&ZLTRAP&B",
        "dollar": "A$(ZLTRAP)B",
        "backquote": "A`ZLTRAP`B",
        "semicolon": "A;ZLTRAP;B",
        "blank": "MY ZLTRAP",
    }

    def setUp(self):
        if shutil.which("pkzip", path=os.environ.get("PATH")):
            self.skipTest("a pkzip on PATH would stand in for the bundled archiver")

    def traps(self, drive):
        directory = drive.root.parent / "traps"
        directory.mkdir()
        log = drive.root.parent / "trapped"
        for name in self.TRAPS:
            trap = directory / name
            trap.write_text(f'#!/bin/sh\necho "$0 $*" >>"{log}"\n')
            trap.chmod(0o755)
        return str(directory) + ":" + os.environ.get("PATH", "/usr/bin:/bin"), log

    def test_nothing_but_the_intended_commands_runs(self):
        comment = b"Shell characters BBS\r\n"
        for where in ("target", "work", "text"):
            for kind, name in self.NAMES.items():
                if where == "target" and kind == "blank":
                    continue  # a blank ends the target directory on the command line
                with self.subTest(where=where, kind=kind), harness.Drive() as drive:
                    self.sample(drive)
                    path, trapped = self.traps(drive)
                    fields = dict(PATHS)
                    target = "C:\\FILES"
                    if where == "target":
                        target = "C:\\" + name
                        (drive.root / name).mkdir()
                    else:
                        fields[where] = b"C:\\BBS\\" + name.encode()
                        (drive.root / "BBS" / name).mkdir()
                        drive.write("C:\\BBS\\syspaths.cfg", mkbbs.paths_record(**fields))
                    drive.write(fields["text"] + b"\\ZIPCOMNT.TXT", comment)
                    # What a word of a split path names: a decoy that must stay.
                    drive.write("C:\\BBS\\MY", b"decoy\r\n")
                    result = self.run_kept(drive, [target, "555-0199"], quiet=False, comspec=None,
                                           env={"PATH": path})
                    self.assertFalse(trapped.exists(), trapped.exists() and trapped.read_text())
                    self.assertEqual(drive.read("C:\\BBS\\MY"), b"decoy\r\n")
                    archive = drive.host(target + "\\QCFILE.ZIP")
                    work_file = drive.host(fields["work"] + b"\\FILE_ID.DIZ")
                    if kind == "semicolon":
                        self.assertEqual(report_of(result.stdout)[0], b"Bad file name")
                        self.assertEqual(archive.exists(), where == "text")
                        continue
                    if kind == "blank":
                        # The interpreter would split the path into two words,
                        # C:\BBS\MY among them: the first command line naming
                        # the directory is refused before it runs.
                        site = b"0051" if where == "work" else b"0054"
                        self.assertEqual((result.status, harness.transcript(result.stdout)[-1]), (
                            1, b"Illegal function call in module ZEPHLIST at address " + site + b":0008"))
                        if where == "work":
                            self.assertFalse(archive.exists())
                            self.assertTrue(work_file.exists())
                            continue
                    else:
                        self.assertEqual(result.status, 0)
                    with zipfile.ZipFile(archive) as zipped:
                        names = sorted(zipped.namelist())
                        listing = zipped.read("QCFILE.DIR")
                        archive_comment = zipped.comment
                    self.assertEqual(listing, drive.read(target + "\\QCFILE.DIR"))
                    self.assertEqual(names, ["FILE_ID.DIZ", "QCFILE.DIR"])
                    self.assertFalse(work_file.exists())
                    # No comment from C:\BBS\MY, nor any for a refused command.
                    self.assertEqual(archive_comment,
                                     b"" if kind == "blank" and where == "text" else comment)


if __name__ == "__main__":
    unittest.main()
