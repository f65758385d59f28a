"""QCFILE.DIR and the listing stage's console lines, byte for byte."""

import unittest

import harness

CLOCK = "1994-03-15 21:07:33"
CONFIG = """
bbsdir C:\\BBS
system Harbour Light BBS
mail 1
path log  C:\\BBS\\LOGS
path text C:\\BBS\\TEXT
path work C:\\BBS\\WORK
path data C:\\BBS\\DATA
"""
HEADER = (b"Harbour Light BBS 555-0199\r\n"
          b"Files available using NARV Quillcourt FREQ\r\n"
          b"Directory created 03-15-1994 at 21:07:33\r\n"
          b" \r\n")
TRAILER = (b" \r\n \r\n \r\n"
           b"              ZEPHLIST   3.00  01-03-94 from 1:342/17 Tarnweldon\r\n"
           b" \r\n")
STARS = b"*" * 34
OPENING = b"Opening ZEPHLIST at 03-15-1994 21:07:33"

# Area names in code page 437: e-acute T e-acute, whose data file is
# spelled in capitals, and sigma X, beside the data file of capital sigma X.
AREA_ETE = 'area "\\x82T\\x82" nodat Summer\n'
DATA_ETE = b"C:\\BBS\\DATA\\\x90T\x90.DAT"
AREA_SIGMA = 'area "\\xE5X" nodat Sigma\n'
DATA_CAPITAL_SIGMA = b"C:\\BBS\\DATA\\\xE4X.DAT"
OTHER_RECORD = harness.mkbbs.file_record(name=b"OTHER.ZIP", size=7, description=b"capital sigma's")


def file_line(name, size, description):
    """A listing line: the name padded to 12 bytes, the size field of 9."""
    return b"  " + name.ljust(12) + f"{size:9d}".encode() + b" " + description


def block(description, *lines):
    return b"".join(line + b"\r\n" for line in [b" ", STARS, description, STARS, *lines])


def run_listing(areas):
    """Runs on CONFIG plus the area lines; returns (status, listing or None,
    the listing stage's console lines, the drive's files before and after)."""
    with harness.Drive() as drive:
        drive.build(CONFIG + areas)
        drive.host("C:\\FILES").mkdir()
        before = drive.snapshot()
        status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK,
                                        comspec=drive.recorder())
        lines = harness.transcript(stdout)
        stage = lines[lines.index(OPENING) + 1:]
        if b"Building output files" in stage:
            stage = stage[:stage.index(b"Building output files")]
        path = drive.host("C:\\FILES\\QCFILE.DIR")
        listing = path.read_bytes() if path.exists() else None
        return status, listing, stage, before, drive.snapshot()


class Listing(unittest.TestCase):
    def test_the_worked_example(self):
        status, listing, stage, before, after = run_listing("""
area UTILS DOS Utilities
  file GONE.ZIP 5000 removed Gone
  file TOOLS12.ZIP 202574 Assorted disk and directory tools
  file EDIT45.ZIP 9413 Small text editor
area ARCHIVE flag=0 Old things
  file OLD.ZIP 100 Old
area GAMES Arcade games
  file A.ZIP 100 removed One
  file B.ZIP 100 offline Two
area NEW New uploads
""")
        self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
        self.assertEqual(listing, HEADER + block(
            b"DOS Utilities",
            b"  TOOLS12.ZIP    202574 Assorted disk and directory tools",
            b"  EDIT45.ZIP       9413 Small text editor") + TRAILER)
        self.assertEqual(stage, [
            b"", b"  UTILS    DOS Utilities",
            b"TOOLS12.ZIP    202574 Assorted disk and directory tools",
            b"EDIT45.ZIP       9413 Small text editor",
            b"", b"  GAMES    Arcade games",
            b"DB  GAMES contains all deleted or off-line files.",
            b"", b"  NEW      New uploads",
            b"DB  NEW Empty",
        ])
        # The BBS's files are only read; the run adds the log, the comment file and its outputs.
        changed = harness.changes(before, after)
        # (The recording interpreter does not carry out DEL, so FILE_ID.DIZ stays.)
        self.assertEqual([path for path in changed if path.startswith("BBS/") and "LOGS" not in path],
                         ["BBS/TEXT/ZIPCOMNT.TXT", "BBS/WORK/FILE_ID.DIZ"])

    def test_cases(self):
        d55 = "d" * 54 + " "
        # (area lines, expected blocks after the header, expected stage console lines)
        cases = [
            ("all areas unmarked",
             "area A flag=0 One\n  file X.ZIP 1 x\narea B flag=0 Two\n", b"", []),
            ("negative flag, blank descriptions, short name fill bytes",
             'area NEG flag=-1 ""\n  file "F\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00" 1 ""\n',
             block(b"", b"  F" + b"\0" * 11 + b"        1 "),
             [b"", b"  NEG      ", b"F" + b"^@" * 11 + b"        1 "]),
            ("sizes and the 55-character cut",
             f'area S Sizes\n  file ONE.ZIP 1 one\n  file NINES.ZIP 99999999 n\n'
             f'  file HUGE.ZIP 100000000 h\n  file MAX.ZIP 2147483647 m\n'
             f'  file CUT.ZIP 7 "{d55}and more"\n',
             block(b"Sizes", b"  ONE.ZIP" + b" " * 13 + b"1 one",
                   b"  NINES.ZIP    99999999 n", b"  HUGE.ZIP     100000000 h",
                   b"  MAX.ZIP      2147483647 m", b"  CUT.ZIP" + b" " * 13 + b"7 " + d55.encode()),
             None),
            ("eligibility: removal mark, status bit 0, size sign",
             "area E Eligible\n"
             "  file R1.ZIP 5 removal=1 x\n  file R2.ZIP 5 removal=-1 x\n  file R3.ZIP 5 removal=256 x\n"
             "  file S1.ZIP 5 status=1 x\n  file S3.ZIP 5 status=3 x\n  file SM.ZIP 5 status=-1 x\n"
             "  file Z.ZIP 0 x\n  file N.ZIP -1 x\n  file MIN.ZIP -2147483648 x\n"
             "  file S2.ZIP 5 status=2 two\n  file S254.ZIP 5 status=254 many\n",
             block(b"Eligible", file_line(b"S2.ZIP", 5, b"two"), file_line(b"S254.ZIP", 5, b"many")),
             None),
            ("partial trailing records are ignored",
             "area P length=1164 Partial\n  file A.ZIP 1 a\n  file B.ZIP 2 b\n  file C.ZIP 3 c\n"
             "area Q length=581 Short\n  file D.ZIP 4 d\nlength database.cfg 300\n",
             block(b"Partial", file_line(b"A.ZIP", 1, b"a"), file_line(b"B.ZIP", 2, b"b")),
             [b"", b"  P        Partial", file_line(b"A.ZIP", 1, b"a")[2:], file_line(b"B.ZIP", 2, b"b")[2:],
              b"", b"  Q        Short", b"DB  Q Empty"]),
        ]
        for name, areas, blocks, stage_lines in cases:
            with self.subTest(name):
                status, listing, stage, before, after = run_listing(areas)
                self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
                self.assertEqual(listing, HEADER + blocks + TRAILER)
                if stage_lines is not None:
                    self.assertEqual(stage, stage_lines)
                for path, data in before.items():
                    if path.endswith((".cfg", ".DAT")):
                        self.assertEqual(after[path], data, path)

    def test_no_areas_leaves_an_older_listing_and_logs_no_closing_line(self):
        with harness.Drive() as drive:
            drive.build(CONFIG)
            drive.write("C:\\FILES\\QCFILE.DIR", b"older listing")
            status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
            self.assertEqual(status, harness.CANCELLED)
            self.assertEqual(harness.transcript(stdout)[-1],
                             b"File DATABASE.CFG not found or empty - ZEPHLIST.EXE cancelled")
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"), b"older listing")
            self.assertEqual(drive.read("C:\\BBS\\database.cfg"), b"")
            self.assertNotIn(b"Closing", drive.read("C:\\BBS\\LOGS\\bbs.log"))

    def test_a_longer_older_listing_is_replaced_entirely(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + "area A flag=0 x\n")
            drive.write("C:\\FILES\\QCFILE.DIR", b"x" * 100000)
            harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=drive.recorder())
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"), HEADER + TRAILER)

    def test_data_files_of_more_than_32767_records_are_listed_in_full(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + "area BIG Big area\n")
            drive.host("C:\\FILES").mkdir()
            record = harness.mkbbs.file_record(name=b"F.ZIP", size=1, description=b"x")
            drive.write("C:\\BBS\\DATA\\BIG.DAT", record * 40000)
            status, _, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=drive.recorder())
            self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR").count(b"  F.ZIP"), 40000)

    def test_data_files_are_found_in_any_letter_case(self):
        with harness.Drive() as drive:
            drive.build(CONFIG + "area LOW dat=low.dat Lower\n  file L.ZIP 1 lower\n"
                                 "area TIE dat=Tie.dat Tie\n  file T.ZIP 2 first\n"
                                 "area GONE nodat Missing\narea gone nodat Missing again\n")
            other = harness.mkbbs.file_record(name=b"W.ZIP", size=3, description=b"wrong")
            drive.host("C:\\BBS\\DATA").joinpath("tie.DAT").write_bytes(other)
            drive.host("C:\\FILES").mkdir()
            status, _, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=drive.recorder())
            self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
            # The first spelling in byte order; the missing file created once
            # (empty areas are not listed), and found under the other spelling
            # of the area after it.
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"),
                             HEADER + block(b"Lower", file_line(b"L.ZIP", 1, b"lower"))
                             + block(b"Tie", file_line(b"T.ZIP", 2, b"first")) + TRAILER)
            self.assertEqual(sorted(path.name for path in drive.host("C:\\BBS\\DATA").iterdir()),
                             ["GONE.DAT", "Tie.dat", "low.dat", "tie.DAT"])

    def test_accented_letters_fold_as_dos_folds_them(self):
        # The area e-acute T e-acute (0x82) finds the data file with capitals
        # E-acute (0x90) on every build, and makes no file of its own.
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA_ETE)
            drive.write(DATA_ETE, harness.mkbbs.file_record(name=b"SUN.ZIP", size=5, description=b"sunny"))
            drive.host("C:\\FILES").mkdir()
            status, _, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=drive.recorder())
            self.assertEqual(status, harness.NOT_ARCHIVED)  # the recorder makes no archive
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"),
                             HEADER + block(b"Summer", file_line(b"SUN.ZIP", 5, b"sunny")) + TRAILER)
            self.assertEqual([path.name for path in drive.host("C:\\BBS\\DATA").iterdir()],
                             [drive.host(DATA_ETE).name])

    @unittest.skipIf(harness.WINDOWS, "Windows cannot hold both names: test_windows_files")
    def test_a_name_that_differs_beyond_the_fold_is_another_file(self):
        # Sigma (0xE5) is not capital sigma (0xE4): the other file stays as
        # it was, and the area's own is made empty beside it.
        with harness.Drive() as drive:
            drive.build(CONFIG + AREA_SIGMA)
            other = drive.write(DATA_CAPITAL_SIGMA, OTHER_RECORD)
            drive.host("C:\\FILES").mkdir()
            status, _, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=drive.recorder())
            self.assertEqual(status, harness.NOT_ARCHIVED)
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"), HEADER + TRAILER)
            self.assertEqual(other.read_bytes(), OTHER_RECORD)
            self.assertEqual(drive.read(b"C:\\BBS\\DATA\\\xE5X.DAT"), b"")

    def test_failures(self):
        # (area lines or config change, message with code location)
        cases = [
            (CONFIG.replace("path data C:\\BBS\\DATA", "path data mkdir=no C:\\BBS\\NODATA") +
             "area A flag=0 nodat x\narea B nodat y\n", b"Path not found in module ZEPHLIST at address 0021:0001"),
            (CONFIG + 'area "        " blank\n', b"Bad file name in module ZEPHLIST at address 0021:0001"),
            (CONFIG + 'area "AB\\x00" nodat nul\n', b"Bad file name in module ZEPHLIST at address 0021:0001"),
        ]
        for description, report in cases:
            with self.subTest(report=report, description=description[-30:]), harness.Drive() as drive:
                drive.build(description)
                drive.host("C:\\FILES").mkdir()
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
                self.assertEqual(status, 1)
                self.assertEqual(harness.transcript(stdout)[-2:], [b"", report])
                self.assertNotIn(b"Closing", drive.read("C:\\BBS\\LOGS\\bbs.log"))
        with harness.Drive() as drive:  # the target directory does not exist
            drive.build(CONFIG + "area A x\n")
            status, stdout, _ = harness.run(drive, ["c:\\nowhere", "555-0199"], clock=CLOCK)
            self.assertEqual(status, 1)
            self.assertEqual(harness.transcript(stdout)[-1], b"Path not found in module ZEPHLIST at address 0030:0001")


if __name__ == "__main__":
    unittest.main()
