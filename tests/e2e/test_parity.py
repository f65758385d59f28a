"""The same bytes on every architecture: a cross build's installed programs,
run on the parity fixtures under emulation (the ARM builds under QEMU, the
64-bit and the 32-bit Windows builds under Wine), write what the native
(amd64) Linux build writes, on one processor and on several.

ZEPHLIST_REFERENCE names the native build's installed tree, the reference;
without it (the native build is the reference itself) the tests are
skipped."""

import os
import random
import struct
import unittest
import zipfile
from pathlib import Path

import harness
from harness import mkbbs

CLOCK = "1996-05-12 23:59:58.99"
ARGUMENTS = ["C:\\FILES", "555-0199"]

# Code page 437 text with escape sequences, control bytes and bytes 0x80-0xFF
# in every text the program copies or measures, and records of noise: where
# a char's sign or a field's width differs, the listing does.
AREAS = [
    (b"\x80\xe9\xff\xb0", b"\x1b[2J\x1b[1;31mRed\rCR\nLF\x80\xff\x07"),
    (b"BOXES", b"\xc9\xcd\xbb \xb0\xb1\xb2\xdb \xc8\xcd\xbc"),
    (b"NOISE", b"Noise \x9b\xfe"),
]
FILES = [
    (b"\x1b[2J\r\nA\x80\xff.Z", 123, b"\x1b[6n\x1b]0;title\x07 \r\n\x00\x1a\x7f\x80\x9b\xff tail"),
    (b"\x1b]0;pwn\x07\x9b1m", 99_999_999, b"\xc9\xcd\xbb box \xb0\xb1\xb2\xdb" * 4),
    (b"\xe4\xf6\xfc\x81\x94\x84.ZIP", 65_535, b"\xff" * 45),
]
COMMENT = b"\x1b[1;33m\xc9\xcd\xcd\xbb\x1b[0m\r\n\xba \x80\xff \xba\r\n\x1b[2J\xdb\xdb\r\n"


def noise_records(count):
    rng = random.Random(24)
    records = []
    for number in range(count):
        record = bytearray(rng.randbytes(mkbbs.FILE_LENGTH))
        if number % 2:
            record[332:334] = bytes(2)  # no removal mark
        if number % 3:
            record[374] &= 0xFE  # on-line
        records.append(bytes(record))
    return records


def build_sample(drive):
    return drive.build()


def build_code_page_437(drive):
    home = drive.build()
    drive.write("C:\\BBS\\database.cfg", b"".join(mkbbs.area_record(name, text) for name, text in AREAS))
    drive.write(b"C:\\BBS\\DATA\\" + AREAS[0][0] + b".DAT",
                b"".join(mkbbs.file_record(name, size, text) for name, size, text in FILES))
    drive.write("C:\\BBS\\DATA\\BOXES.DAT", b"".join(
        mkbbs.file_record(b"BOX%d.ZIP" % i, 1 << i, bytes(range(128 + i, 128 + i + 40)))
        for i in range(31)))
    drive.write("C:\\BBS\\DATA\\NOISE.DAT", b"".join(noise_records(300)))
    drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", COMMENT)
    return home


def build_generated(drive):
    # Many areas: a listing of many deflate pieces.
    return mkbbs.generate_bbs(drive.root, 200, 60)


FIXTURES = {"sample": build_sample, "code page 437": build_code_page_437, "generated": build_generated}


def archive_facts(path):
    """What an archive holds, its deflate data included, but not its entries'
    times (the times of files the run wrote): for each entry its name, method,
    CRC, sizes, raw compressed bytes and contents; and the comment."""
    data = Path(path).read_bytes()
    entries = []
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
            start = info.header_offset + 30 + name_length + extra_length
            entries.append((info.filename, info.compress_type, info.CRC, info.compress_size,
                            info.file_size, data[start:start + info.compress_size],
                            archive.read(info)))
        return entries, archive.comment


def outcome(build, program_path=None, processors=None):
    """Builds a fixture, runs a program on it and returns what it wrote."""
    with harness.Drive(native=program_path is not None) as drive:
        home = build(drive)
        (drive.root / "FILES").mkdir()
        # The reference is a host program: its clock is frozen by the
        # host's libfaketime, with state of its own (the pair the programs
        # under test share may be laid out for another architecture).
        env = ({"LD_PRELOAD": harness.faketime_library(native=True), "FAKETIME_SHARED": None}
               if program_path else {})
        result = harness.run(drive, ARGUMENTS, cwd=home, clock=CLOCK, program_path=program_path,
                             processors=processors, env=env)
        if result.status != 0 or result.stderr:
            raise AssertionError((result.status, result.stderr))
        return {
            "QCFILE.DIR": drive.read("C:\\FILES\\QCFILE.DIR"),
            "bbs.log": next(home.rglob("bbs.log")).read_bytes(),
            "QCFILE.ZIP": archive_facts(drive.host("C:\\FILES\\QCFILE.ZIP")),
        }


class SameBytes(unittest.TestCase):
    def setUp(self):
        reference = os.environ.get("ZEPHLIST_REFERENCE")
        if not reference:
            self.skipTest("ZEPHLIST_REFERENCE is not set: this build is the reference")
        self.reference = Path(reference) / "bin" / "zephlist"

    def test_every_fixture_on_one_processor_and_on_several(self):
        everyone = os.sched_getaffinity(0)
        for name, build in FIXTURES.items():
            with self.subTest(fixture=name):
                expected = outcome(build, self.reference)
                self.assertTrue(expected["QCFILE.ZIP"][0], "the reference archive is empty")
                for processors in (everyone, {min(everyone)}):
                    with self.subTest(processors=len(processors)):
                        got = outcome(build, processors=processors)
                        for part in ("QCFILE.DIR", "bbs.log"):
                            self.assertTrue(got[part] == expected[part], f"{part} differs")
                        entries, comment = got["QCFILE.ZIP"]
                        self.assertEqual([entry[:5] for entry in entries],
                                         [entry[:5] for entry in expected["QCFILE.ZIP"][0]])
                        self.assertTrue(entries == expected["QCFILE.ZIP"][0], "the entries' bytes differ")
                        self.assertEqual(comment, expected["QCFILE.ZIP"][1])


if __name__ == "__main__":
    unittest.main()
