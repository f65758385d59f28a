"""The fixture tool: record layouts, the description format, the sample and
the benchmark generator."""

import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import harness
from harness import mkbbs

TOOL = harness.SOURCE / "tools" / "mkbbs" / "mkbbs.py"


def text_at(record, offset, width):
    return record[offset:offset + width]


def int16_at(record, offset):
    return struct.unpack_from("<h", record, offset)[0]


def int32_at(record, offset):
    return struct.unpack_from("<i", record, offset)[0]


def records(data, length):
    return [data[at:at + length] for at in range(0, len(data) - length + 1, length)]


def decode_file(record):
    """The fields of a file record that the program reads."""
    return (text_at(record, 382, 12).rstrip(b" "), int32_at(record, 378),
            text_at(record, 268, 64).rstrip(b" "), int16_at(record, 332), int16_at(record, 374))


class RecordLayouts(unittest.TestCase):
    def test_paths_record_places_each_directory_field(self):
        record = mkbbs.paths_record(log="C:\\L", text="C:\\T", work="C:\\W", data="C:\\D",
                                    others={0: "C:\\BBS"})
        self.assertEqual(len(record), 360)
        for offset, value in ((0, b"C:\\BBS"), (80, b"C:\\L"), (160, b"C:\\T"),
                              (240, b"C:\\W"), (280, b"C:\\D"), (40, b"")):
            self.assertEqual(text_at(record, offset, 40), value.ljust(40, b" "), offset)
        self.assertEqual(record[320:], bytes(40))

    def test_system_record_name_and_signed_mail_setting(self):
        for mail, stored in ((1, b"\x01\x00"), (-1, b"\xff\xff"), (-32768, b"\x00\x80"),
                             (0xFFFF, b"\xff\xff")):
            record = mkbbs.system_record("Harbour Light BBS", mail)
            self.assertEqual(len(record), 362)
            self.assertEqual(record[:40], b"Harbour Light BBS".ljust(40))
            self.assertEqual(record[348:350], stored, mail)
            self.assertEqual(record[40:348] + record[350:], bytes(320))

    def test_area_record_fields(self):
        record = mkbbs.area_record("GAMES", "Arcade games", -1)
        self.assertEqual(len(record), 131)
        self.assertEqual(record[0:8], b"GAMES   ")
        self.assertEqual(record[40:72], b"Arcade games".ljust(32))
        self.assertEqual(record[99:101], b"\xff\xff")

    def test_file_record_fields(self):
        record = mkbbs.file_record(b"TOOLS12.ZIP", -2**31, "Assorted tools", removal=256,
                                   status=3)
        self.assertEqual(len(record), 582)
        self.assertEqual(record[382:394], b"TOOLS12.ZIP ")
        self.assertEqual(record[378:382], b"\x00\x00\x00\x80")
        self.assertEqual(record[268:332], b"Assorted tools".ljust(64))
        self.assertEqual(record[332:334], b"\x00\x01")
        self.assertEqual(record[374:376], b"\x03\x00")
        self.assertEqual(int32_at(mkbbs.file_record("A", 2**31 - 1), 378), 2**31 - 1)

    def test_values_that_do_not_fit_are_refused(self):
        for build in (lambda: mkbbs.area_record("TOOLONGNM"),
                      lambda: mkbbs.file_record("A", 2**32),
                      lambda: mkbbs.system_record(mail=-32769),
                      lambda: mkbbs.file_record("A" * 13, 1),
                      lambda: mkbbs.system_record("\u20ac")):
            with self.assertRaises(mkbbs.BbsError):
                build()


class DescriptionFormat(unittest.TestCase):
    def setUp(self):
        self._temporary = tempfile.TemporaryDirectory()
        self.drive = Path(self._temporary.name)

    def tearDown(self):
        self._temporary.cleanup()

    def build(self, text, bbs_dir=None):
        return mkbbs.build(text, self.drive, bbs_dir)

    def test_quoted_values_give_exact_bytes(self):
        text = ('system "  Caf\u00e9\\x1b[1m \\"Q\\" \\\\x "\n'
                'area "MY\\x00FILE" nodat "removed"\n'
                '  file "FOO.ZIP\\x00\\x00\\x00\\x00\\x00" 99 removal=-1 status=0xfe "\\xff"\n')
        record = mkbbs.parse(text).areas[0].records[0]
        self.assertEqual(record[382:394], b"FOO.ZIP\0\0\0\0\0")
        self.assertEqual(decode_file(record), (b"FOO.ZIP\0\0\0\0\0", 99, b"\xff", -1, 0xfe))
        home = self.build(text)
        self.assertEqual((home / "main.cfg").read_bytes()[:40],
                         b'  Caf\x82\x1b[1m "Q" \\x '.ljust(40))
        area = (home / "database.cfg").read_bytes()
        self.assertEqual(area[:8], b"MY\x00FILE ")
        self.assertEqual(area[40:72], b"removed".ljust(32))
        self.assertEqual(sorted(p.name for p in home.iterdir()), ["database.cfg", "main.cfg"])

    def test_unquoted_values_keep_backslashes_and_options_are_read(self):
        home = self.build("bbsdir C:\\BBS\n"
                          "path log C:\\BBS\\LOGS\\\n"
                          "path data DATA\n"
                          "path 0 mkdir=no C:\\MISSING\n"
                          "area GAMES flag=-1 length=1200  Arcade games \n"
                          "  file GOOD.ZIP 1 A game\n"
                          "  file GONE.ZIP 0 removed offline  Gone\n"
                          "  file ODD.ZIP -5 status=2 removal=7\n")
        self.assertEqual(home, self.drive / "BBS")
        paths = (home / "syspaths.cfg").read_bytes()
        self.assertEqual(paths[80:120], b"C:\\BBS\\LOGS\\".ljust(40))
        self.assertEqual(paths[0:40], b"C:\\MISSING".ljust(40))
        self.assertTrue((home / "LOGS").is_dir())
        self.assertFalse((self.drive / "MISSING").exists())
        area = (home / "database.cfg").read_bytes()
        self.assertEqual((area[40:72], int16_at(area, 99)), (b"Arcade games".ljust(32), -1))
        data = (home / "DATA" / "GAMES.DAT").read_bytes()
        self.assertEqual(len(data), 1200)
        self.assertEqual([decode_file(r) for r in records(data, 582)],
                         [(b"GOOD.ZIP", 1, b"A game", 0, 0), (b"GONE.ZIP", 0, b"Gone", 1, 1)])
        self.assertEqual(data[1164:], bytes(36))

    def test_file_lengths_data_file_names_and_extra_files(self):
        home = self.build("path log \\LOGS\n"
                          "system X\n"
                          "length main.cfg 347\n"
                          "length database.cfg 0\n"
                          "area EMPTY dat=empty.dat\n"
                          "area NONE nodat\n"
                          "textfile C:\\TEXT\\ZIPCOMNT.TXT\n"
                          "  | first\n"
                          "  |\n"
                          "  |  indented\n"
                          'rawfile LOGS\\bbs.log "CH 0 x\\x0d\\x0a\\x1a"\n')
        self.assertEqual(home, self.drive)
        self.assertEqual(len((home / "main.cfg").read_bytes()), 347)
        self.assertEqual((home / "database.cfg").read_bytes(), b"")
        self.assertEqual(len((home / "syspaths.cfg").read_bytes()), 360)
        self.assertEqual((home / "empty.dat").read_bytes(), b"")
        self.assertFalse((home / "NONE.DAT").exists())
        self.assertEqual((home / "TEXT" / "ZIPCOMNT.TXT").read_bytes(),
                         b"first\r\n\r\n indented\r\n")
        self.assertEqual((home / "LOGS" / "bbs.log").read_bytes(), b"CH 0 x\r\n\x1a")

    def test_paths_are_matched_case_insensitively_and_the_bbs_dir_can_be_overridden(self):
        (self.drive / "Bbs" / "Data").mkdir(parents=True)
        home = self.build("bbsdir C:\\NOTHERE\npath data c:\\bbs\\data\narea A\n",
                          bbs_dir="C:\\bbs")
        self.assertEqual(home, self.drive / "Bbs")
        self.assertTrue((self.drive / "Bbs" / "Data" / "A.DAT").is_file())
        self.assertFalse((self.drive / "NOTHERE").exists())

    def test_errors_name_the_line(self):
        for text, message in (("area TOOLONGNAME\n", ":1:"),
                              ("system X\nfile A.ZIP 1\n", ":2: a file line before"),
                              ("mail one\n", "not a number"),
                              ("path nine C:\\\n", "path field"),
                              ("bogus\n", "unknown keyword"),
                              ('system "open\n', "closing quote"),
                              ("area A\n  file A.ZIP 99999999999\n", "32 bits"),
                              ("path log D:\\LOGS\n", "not on drive C:")):
            with self.subTest(text=text), self.assertRaisesRegex(mkbbs.BbsError, message):
                self.build(text)


class Sample(unittest.TestCase):
    def test_sample_round_trip(self):
        description = mkbbs.parse(harness.SAMPLE.read_text(encoding="utf-8"))
        with harness.Drive() as drive:
            home = drive.build()
            self.assertEqual(home, drive.root / "BBS")
            system = (home / "main.cfg").read_bytes()
            self.assertEqual((system[:40].rstrip(b" "), int16_at(system, 348)),
                             (description.system_name, 1))
            paths = (home / "syspaths.cfg").read_bytes()
            self.assertEqual([paths[o:o + 40].rstrip(b" ") for o in (80, 160, 240, 280)],
                             [b"C:\\BBS\\LOGS", b"C:\\BBS\\TEXT", b"C:\\BBS\\WORK",
                              b"C:\\BBS\\DATA"])
            for name in ("LOGS", "TEXT", "WORK", "DATA"):
                self.assertTrue((home / name).is_dir(), name)
            self.assertGreater(len((home / "TEXT" / "ZIPCOMNT.TXT").read_bytes()), 0)

            areas = records((home / "database.cfg").read_bytes(), 131)
            self.assertEqual([a[:8].rstrip(b" ") for a in areas],
                             [a.name for a in description.areas])
            listed_kinds = set()
            for area, described in zip(areas, description.areas):
                files = [decode_file(r) for r in records(
                    (home / "DATA" / (described.name.decode() + ".DAT")).read_bytes(), 582)]
                self.assertEqual(files, [decode_file(r) for r in described.records])
                self.assertEqual(area[40:72].rstrip(b" "), described.description)
                if int16_at(area, 99) == 0:
                    listed_kinds.add("unmarked")
                elif not files:
                    listed_kinds.add("empty")
                listed_kinds.update("removed" for f in files if f[3])
                listed_kinds.update("offline" for f in files if f[4] & 1)
            self.assertEqual(listed_kinds, {"unmarked", "empty", "removed", "offline"})


class CommandLine(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run([sys.executable, str(TOOL), *args], capture_output=True)

    def test_writes_a_description_into_a_drive(self):
        with tempfile.TemporaryDirectory() as drive:
            done = self.run_tool(str(harness.SAMPLE), "--drive", drive, "--bbs-dir", "C:\\SAMPLE")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(len((Path(drive) / "SAMPLE" / "main.cfg").read_bytes()), 362)

    def test_a_bad_description_is_reported_with_its_line(self):
        with tempfile.TemporaryDirectory() as drive:
            description = Path(drive) / "bad.txt"
            description.write_text("system X\nfile A 1\n")
            done = self.run_tool(str(description), "--drive", drive)
            self.assertEqual(done.returncode, 2)
            self.assertIn(b"bad.txt:2:", done.stderr)
            self.assertNotEqual(self.run_tool("--drive", drive).returncode, 0)


class Generator(unittest.TestCase):
    def test_generated_bbs_is_deterministic_with_the_stated_mix(self):
        with harness.Drive() as first, harness.Drive() as second:
            home = mkbbs.generate_bbs(first.root, 100, 40)
            mkbbs.generate_bbs(second.root, 100, 40)
            self.assertEqual(first.snapshot(), second.snapshot())
            areas = records((home / "database.cfg").read_bytes(), 131)
            self.assertEqual(len(areas), 100)
            self.assertEqual([i for i, a in enumerate(areas) if int16_at(a, 99) == 0], [49, 99])
            files = [decode_file(r) for a in areas for r in records(
                (home / "DATA" / (a[:8].decode() + ".DAT")).read_bytes(), 582)]
            self.assertEqual(len(files), 4000)
            withdrawn = sum(1 for f in files if f[3] or f[4] & 1)
            self.assertTrue(0.03 < withdrawn / len(files) < 0.07, withdrawn)
            self.assertTrue(all(0 < f[1] <= 99_999_999 for f in files))
            self.assertGreater(len({f[1] for f in files}), 3000)
            self.assertGreater(len({f[2] for f in files}), 100)
            self.assertIn(b"", {f[2] for f in files})
            self.assertGreater((home / "TEXT" / "ZIPCOMNT.TXT").stat().st_size, 0)

    def test_command_line_writes_the_small_benchmark_bbs(self):
        with harness.Drive() as drive:
            done = subprocess.run([sys.executable, str(TOOL), "--generate", "small",
                                   "--drive", str(drive.root)], capture_output=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            home = drive.root / "BBS"
            areas = records((home / "database.cfg").read_bytes(), 131)
            self.assertEqual(sum(len((home / "DATA" / (a[:8].decode() + ".DAT")).read_bytes())
                                 for a in areas), 1000 * 582)

if __name__ == "__main__":
    unittest.main()
