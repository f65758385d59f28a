"""The run as a sysop starts it: command line, usage screen, configuration,
banner, mail check and the BBS log, checked byte for byte."""

import os
import subprocess
import unittest

import harness

CLOCK = "1994-03-15 21:07:33"
STAMP = b"03-15-1994 21:07:33"
BANNER = [b"ZEPHLIST  3.00  01-03-94", b"Quillcourt FREQ Directory Maintenance",
          b"From: 1:342/17 Tarnweldon", b""]
NO_AREAS = b"File DATABASE.CFG not found or empty - ZEPHLIST.EXE cancelled"

CONFIG = """
bbsdir C:\\BBS
system Harbour Light BBS
mail {mail}
path log  C:\\BBS\\LOGS
path text C:\\BBS\\TEXT
path work C:\\BBS\\WORK
path data C:\\BBS\\DATA
"""

USAGE = [
    b"Command line error in directory name and/or phone number",
    b"",
    b"Format is:",
    b"ZEPHLIST.EXE drive\\path phonenumber",
    b"",
    b" drive\\path is the path to a FREQable file sub-directory",
    b" and phonenumber is the complete number for your BBS",
    b"",
    b"Press <ENTER> to abort",
]


def log_lines(*texts):
    return b"".join(b"CH 0 " + text + b"\r\n" for text in texts)


class CommandLine(unittest.TestCase):
    def test_tail_table(self):
        # (arguments, created-for line); each run stops at the missing catalogue.
        cases = [
            (["c:\\files", "555-1212"], b"C:\\FILES\\QCFILE.DIR created for Harbour Light BBS 555-1212"),
            (["c:\\files", " 555-1212"], b"C:\\FILES\\QCFILE.DIR created for Harbour Light BBS  555-1212"),
            (["c:\\files", "555-1212", "ext", "4"],
             b"C:\\FILES\\QCFILE.DIR created for Harbour Light BBS 555-1212 EXT 4"),
            (["c:\\files", "1-800-555-1212 ext 99"],
             b"C:\\FILES\\QCFILE.DIR created for Harbour Light BBS 1-800-555-1212 EXT"),
            (["c:\\files", ""], b"C:\\FILES\\QCFILE.DIR created for Harbour Light BBS "),
            (["c:\\files\\", "555-1212"], b"C:\\FILES\\\\QCFILE.DIR created for Harbour Light BBS 555-1212"),
        ]
        for args, created_for in cases:
            with self.subTest(args=args), harness.Drive() as drive:
                drive.build(CONFIG.format(mail=1))
                status, stdout, _ = harness.run(drive, args, clock=CLOCK)
                self.assertEqual(status, harness.CANCELLED)
                self.assertEqual(harness.transcript(stdout),
                                 BANNER + [created_for, b"", b"Opening ZEPHLIST at " + STAMP, NO_AREAS])

    def test_usage_paths_read_create_and_log_nothing(self):
        # (arguments, keyboard input, transcript after the usage lines, status)
        cases = [
            (["c:\\files"], b"\n", [b"? "], 0),
            ([], b"plain words\n", [b"? plain words"], 0),
            (["c:\\files\t555-1212"], b"a,b\n\"x\" y\n\n", [b"? a,b", b"Redo from start",
                                                           b"? \"x\" y", b"Redo from start", b"? "], 0),
            # The report's leading line break ends the prompt's line.
            (["   "], b"a,b\nno end", [b"? a,b", b"Redo from start", b"? ",
                                      b"Input past end of file in module ZEPHLIST at address 0001:0003"], 1),
            ([], None, [b"? ", b"Input past end of file in module ZEPHLIST at address 0001:0003"], 1),
        ]
        for args, keyboard, prompt, expected_status in cases:
            with self.subTest(args=args, keyboard=keyboard), harness.Drive() as drive:
                drive.build(CONFIG.format(mail=1))
                before = drive.snapshot()
                status, stdout, _ = harness.run(drive, args, stdin=keyboard)
                self.assertEqual(status, expected_status)
                self.assertEqual(harness.transcript(stdout), USAGE + prompt)
                self.assertEqual(drive.snapshot(), before)


class Configuration(unittest.TestCase):
    def test_missing_paths_file_cancels_into_the_current_directory(self):
        with harness.Drive() as drive:
            drive.host("C:\\BBS").mkdir()
            for _ in range(2):  # the second run finds the empty file and does the same
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-1212"])
                self.assertEqual(status, harness.CANCELLED)
                self.assertEqual(stdout, b"File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled\n")
            self.assertEqual(drive.read("C:\\BBS\\SYSPATHS.CFG"), b"")
            self.assertEqual(drive.read("C:\\BBS\\bbs.log"),
                             log_lines(b"File SYSPATHS.CFG not found - ZEPHLIST.EXE cancelled") * 2)
            self.assertEqual(sorted(harness.snapshot(drive.host("C:\\BBS"))), ["bbs.log", "syspaths.cfg"])

    def test_missing_system_file_cancels_into_the_configured_log(self):
        with harness.Drive() as drive:
            drive.build(CONFIG.format(mail=1).replace("system Harbour Light BBS\nmail 1\n", ""))
            status, stdout, _ = harness.run(drive, ["c:\\files", "555-1212"])
            self.assertEqual((status, stdout), (harness.CANCELLED, b"File MAIN.CFG not found - ZEPHLIST.EXE cancelled\n"))
            self.assertEqual(drive.read("C:\\BBS\\main.cfg"), b"")
            self.assertEqual(drive.read("C:\\BBS\\LOGS\\bbs.log"),
                             log_lines(b"File MAIN.CFG not found - ZEPHLIST.EXE cancelled"))
            self.assertFalse(drive.host("C:\\BBS\\bbs.log").exists())

    def test_mail_setting(self):
        cancelled = BANNER + [b"ZEPHLIST.EXE Cancelled = Quillcourt not configured in NARVSET",
                              b"Closing ZEPHLIST at " + STAMP]
        # (description addition, cancelled?)
        cases = [("mail 1", False), ("mail 0", True), ("mail -1", True), ("mail -32768", True),
                 ("mail 257\nlength main.cfg 349", False),  # the low byte alone: 1
                 ("mail 1\nlength main.cfg 348", True)]     # the field lies beyond the end: 0
        for extra, is_cancelled in cases:
            with self.subTest(extra=extra), harness.Drive() as drive:
                drive.build(CONFIG.replace("mail {mail}\n", "") + extra + "\n")
                drive.host("C:\\FILES").mkdir()
                before = drive.snapshot()
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-1212"], clock=CLOCK)
                self.assertEqual(status, harness.CANCELLED)  # the rest stop at the missing catalogue
                log = drive.read("C:\\BBS\\LOGS\\bbs.log")
                if is_cancelled:
                    self.assertEqual(harness.transcript(stdout), cancelled)
                    self.assertEqual(log, log_lines(cancelled[4][:], cancelled[5]))
                    self.assertEqual(harness.changes(before, drive.snapshot()), ["BBS/LOGS/bbs.log"])
                else:
                    self.assertEqual(harness.transcript(stdout)[-2:], [b"Opening ZEPHLIST at " + STAMP, NO_AREAS])
                    self.assertEqual(log, log_lines(b"*" + STAMP, b"Opening ZEPHLIST at " + STAMP, NO_AREAS))

    def test_log_with_an_end_of_file_mark_and_a_blank_log_directory(self):
        with harness.Drive() as drive:
            drive.build(CONFIG.format(mail=0) + 'rawfile C:\\BBS\\LOGS\\bbs.log "CH 0 old\\x0d\\x0a\\x1a"\n')
            harness.run(drive, ["c:\\files", "555-1212"], clock=CLOCK)
            self.assertEqual(drive.read("C:\\BBS\\LOGS\\bbs.log"), b"CH 0 old\r\n" + log_lines(
                b"ZEPHLIST.EXE Cancelled = Quillcourt not configured in NARVSET", b"Closing ZEPHLIST at " + STAMP))
        with harness.Drive() as drive:
            drive.build(CONFIG.format(mail=0).replace("path log  C:\\BBS\\LOGS", 'path log ""'))
            harness.run(drive, ["c:\\files", "555-1212"], clock=CLOCK)
            self.assertEqual(drive.read("C:\\bbs.log"), log_lines(
                b"ZEPHLIST.EXE Cancelled = Quillcourt not configured in NARVSET", b"Closing ZEPHLIST at " + STAMP))

    def test_one_stamp_for_the_star_and_opening_lines_and_a_later_closing_one(self):
        with harness.Drive() as drive:
            drive.build(CONFIG.format(mail=1) + "area UTILS DOS Utilities\n  file A.ZIP 10 One\n")
            drive.host("C:\\FILES").mkdir()
            status, stdout, _ = harness.run(drive, ["c:\\files", "555-1212"], comspec=drive.recorder(),
                                            clock="1994-03-15 23:59:59.60")
            self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
            self.assertEqual(drive.read("C:\\BBS\\LOGS\\bbs.log"), log_lines(
                b"*03-15-1994 23:59:59", b"Opening ZEPHLIST at 03-15-1994 23:59:59",
                b"Closing ZEPHLIST at 03-15-1994 23:59:59"))


class Setup(unittest.TestCase):
    # On Windows every letter is a drive: test_windows_files has that case.
    @harness.posix_only("only C: is a drive unless mapped")
    def test_no_drive_contains_the_working_directory(self):
        with harness.Drive() as drive:
            outside = drive.root.parent / "elsewhere"
            outside.mkdir()
            status, stdout, stderr = harness.run(drive, ["c:\\files", "555"], cwd=outside,
                                                 env={"ZEPHLIST_DRIVE_C": str(drive.root)})
            self.assertEqual(status, 2)
            self.assertEqual(stdout, b"")
            self.assertIn(str(outside).encode(), stderr)
            self.assertEqual(sorted(harness.snapshot(outside)), [])



class Output(unittest.TestCase):
    def run_into(self, drive, stdout):
        """A run of the drive's BBS with standard output the given file."""
        environment = {key: value for key, value in os.environ.items() if key != "COMSPEC"}
        environment["ZEPHLIST_DRIVE_C"] = harness.path_for_program(drive.root)
        return harness.run_to_end(harness.command(harness.program(), ["c:\\files", "555-0199"]), cwd=drive.host("C:\\BBS"),
                                  env=environment, stdin=subprocess.DEVNULL, stdout=stdout,
                                  stderr=subprocess.PIPE, timeout=60)

    def test_a_report_standard_output_cannot_take_goes_to_standard_error(self):
        with harness.Drive() as drive, open("/dev/full", "wb") as full:
            drive.build()
            drive.host("C:\\FILES").mkdir()
            result = self.run_into(drive, full)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, b"Disk full in module ZEPHLIST at address 0002:0004\n")

    def test_control_bytes_of_the_data_reach_a_transcript_in_caret_notation(self):
        # A caller's upload description that would retitle and clear the
        # terminal of whoever follows the cron log.
        hostile = b"\x1b]0;owned\x07\x1b[2J\x1b[31mred\x7f\x00"
        description = "".join(f"\\x{byte:02x}" for byte in hostile)
        with harness.Drive() as drive:
            drive.build(CONFIG.format(mail=1) + f'area UTILS Utilities\n  file EVIL.ZIP 1 "{description}"\n')
            drive.host("C:\\FILES").mkdir()
            transcript = drive.root.parent / "cron.log"
            with open(transcript, "wb") as stdout:
                self.assertEqual(self.run_into(drive, stdout).returncode, 0)
            shown = subprocess.run(["tail", "-n", "30", str(transcript)], capture_output=True, check=True).stdout
            self.assertIn(b"EVIL.ZIP            1 ^[]0;owned^G^[[2J^[[31mred^?^@\n", shown)
            self.assertEqual([byte for byte in shown if byte < 0x20 and byte != 0x0A or byte == 0x7F], [])
            # The files keep the bytes exactly.
            self.assertIn(b"  EVIL.ZIP            1 " + hostile + b"\r\n", drive.read("C:\\FILES\\QCFILE.DIR"))


if __name__ == "__main__":
    unittest.main()
