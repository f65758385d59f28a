"""The Windows build's file layer where Windows differs: another program's
sharing mode, Windows drive letters, code page 437 names in a Windows folder,
and a working folder on no drive. Each run is compared byte for byte."""

import os
import subprocess
import unittest

import harness

CLOCK = "1994-03-15 21:07:33"
STAMP = b"03-15-1994 21:07:33"
HOLDER = os.environ.get("ZEPHLIST_WINE_HOLDER")


def holding(path):
    """Another Windows program holding `path`, letting others only read it;
    it lets go when its standard input is closed."""
    holder = subprocess.Popen([harness.wine(), HOLDER, harness.path_for_program(path)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if holder.stdout.readline().rstrip() != b"held":
        let_go(holder)
        raise AssertionError(f"the holder could not open {path}")
    return holder


def let_go(holder):
    holder.stdin.close()
    holder.wait(timeout=60)
    holder.stdout.close()


@unittest.skipUnless(harness.WINDOWS, "Windows only: the Windows build under Wine")
class WindowsFiles(unittest.TestCase):
    @unittest.skipUnless(HOLDER, "the holder program of the Windows build")
    def test_a_file_held_with_a_sharing_mode_that_denies_writing_is_permission_denied(self):
        with harness.Drive() as drive:
            drive.build()
            log = drive.host("C:\\BBS\\LOGS\\bbs.log")
            log.parent.mkdir(parents=True, exist_ok=True)
            log.write_bytes(b"CH 0 held by the BBS\r\n")
            holder = holding(log)
            try:
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
            finally:
                let_go(holder)
            lines = harness.transcript(stdout)
            self.assertEqual(status, 1)
            self.assertRegex(lines[-1], rb"^Permission denied in module ZEPHLIST at address [0-9A-F]{4}:[0-9A-F]{4}$")
            self.assertEqual(log.read_bytes(), b"CH 0 held by the BBS\r\n")

    def test_an_unmapped_letter_is_the_windows_drive_of_that_letter(self):
        # Wine's Z: is the host's root; the target directory is named on it.
        with harness.Drive() as drive:
            drive.build()
            target = drive.root.parent / "on-z"
            target.mkdir()
            windows_target = harness.path_for_program(target)
            self.assertTrue(windows_target.startswith("Z:\\"), windows_target)
            status, stdout, _ = harness.run(drive, [windows_target, "555-0199"], clock=CLOCK)
            self.assertEqual(status, 0, stdout)
            self.assertTrue((target / "QCFILE.DIR").is_file())
            self.assertIn(windows_target.upper().encode() + b"\\QCFILE.DIR created for", stdout)

    def test_code_page_437_names_are_the_letters_the_folder_shows(self):
        # 0x81 is the u-umlaut, 0x9A the capital one: two different folders,
        # found and created in DOS's spelling.
        with harness.Drive() as drive:
            drive.build()
            (drive.root / "M\u00fcller").mkdir()
            (drive.root / "\u00dcBER").mkdir()
            status, stdout, _ = harness.run(drive, [b"C:\\M\x81LLER", "555-0199"], clock=CLOCK)
            self.assertEqual(status, 0, stdout)
            self.assertIn(b"C:\\M\x81LLER\\QCFILE.DIR created for", stdout)
            self.assertTrue((drive.root / "M\u00fcller" / "QCFILE.DIR").is_file())
            self.assertEqual(list((drive.root / "\u00dcBER").iterdir()), [])

    def test_a_working_folder_on_no_drive_is_the_setup_error(self):
        # Every letter is a Windows drive unless mapped, so the folder is on
        # no drive only when its own letter is mapped elsewhere.
        with harness.Drive() as drive:
            outside = drive.root.parent / "elsewhere"
            outside.mkdir()
            windows_outside = harness.path_for_program(outside)
            status, stdout, stderr = harness.run(
                drive, ["c:\\files", "555"], cwd=outside,
                env={f"ZEPHLIST_DRIVE_{windows_outside[0]}": harness.path_for_program(drive.root)})
            self.assertEqual((status, stdout), (2, b""))
            self.assertIn(windows_outside.encode(), stderr)
            self.assertEqual(sorted(harness.snapshot(outside)), [])


if __name__ == "__main__":
    unittest.main()
