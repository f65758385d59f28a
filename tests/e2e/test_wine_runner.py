"""The Windows runner itself: a probe program started through harness.run
under Wine receives its arguments, working directory, drive and clock the way
the Windows build of the program will read them. And every program of the
Windows build needs only the DLLs that Windows itself ships."""

import os
import subprocess
import unittest
from pathlib import Path

import harness

PROBE = os.environ.get("ZEPHLIST_WINE_PROBE")


@unittest.skipUnless(harness.WINDOWS and PROBE, "the Windows runner (tests/run --windows)")
class WineRunner(unittest.TestCase):
    def test_a_run_hands_over_dos_bytes_windows_paths_clock_and_input(self):
        with harness.Drive() as drive:
            drive.host("C:\\").joinpath("BBS").mkdir()
            args = [b"C:\\FILES\\\x81BER \xc9", "555-0199"]
            result = harness.run(drive, args, clock="1994-03-15 21:07:33.42",
                                 stdin=b"typed\r\n", program_path=PROBE)
            root = harness.path_for_program(drive.root).encode()
            self.assertEqual((result.status, result.stderr), (len(args), b""))
            self.assertEqual(result.stdout, b"".join([
                b"arg C:\\FILES\\\x81BER \xc9\n",
                b"arg 555-0199\n",
                b"cwd " + root + b"\\BBS\n",
                b"drive " + root + b"\n",
                b"time 1994-03-15 21:07:33.42\n",
                b"stdin typed\r\n\n",
            ]))

    def test_the_programs_import_only_system_dlls(self):
        system = {"kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll", "shell32.dll",
                  "ws2_32.dll", "bcrypt.dll", "ntdll.dll"}
        programs = sorted((Path(os.environ["ZEPHLIST_BUILD"]) / "bin").glob("*.exe"))
        self.assertIn(Path(PROBE), programs)
        for program in programs:
            with self.subTest(program=program.name):
                headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(program)],
                                         capture_output=True, check=True, text=True).stdout
                imported = {line.split()[-1].lower() for line in headers.splitlines()
                            if line.strip().startswith("DLL Name:")}
                self.assertLessEqual(imported, system)

    def test_host_paths_become_windows_paths(self):
        self.assertEqual(harness.path_for_program("/tmp/a b/c"), "Z:\\tmp\\a b\\c")


if __name__ == "__main__":
    unittest.main()
