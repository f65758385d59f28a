"""The Windows build's file layer where Windows differs: another program's
sharing mode, Windows drive letters, code page 437 names in a Windows folder,
names that Windows folds or takes for devices, and a working folder on no
drive. Each run is compared byte for byte."""

import os
import subprocess
import unittest

import harness
import test_listing

CLOCK = "1994-03-15 21:07:33"
STAMP = b"03-15-1994 21:07:33"
HOLDER = os.environ.get("ZEPHLIST_WINE_HOLDER")
PROBE = os.environ.get("ZEPHLIST_WINE_PROBE")
# The Linux build as tests/run installs it.
LINUX_PROGRAM = harness.SOURCE / "build" / "tests" / "installed" / "bin" / "zephlist"

# BBSes both builds list: the sample, one with odd records and bytes, and a
# generated one of many areas.
FIXTURES = [
    None,
    test_listing.CONFIG + r"""
area GAMES "Games \xb0\xb1\xb2 for DOS"
    file DOOM.ZIP 2345678 "Doom \x81ber alles\x1b[2J"
    file EMPTY.ZIP 0
area NEG flag=-1 Negative
area OFF flag=0 Left out
    file HIDDEN.ZIP 1 not listed
""",
    (40, 60),
]


def holding(path):
    """Another Windows program holding `path`, letting others only read it;
    it lets go when its standard input is closed."""
    holder, held = harness.start_running([harness.wine(), HOLDER, harness.path_for_program(path)],
                                         lambda holder: holder.stdout.readline().rstrip() == b"held",
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if not held:
        let_go(holder)
        raise AssertionError(f"the holder could not open {path}")
    return holder


def let_go(holder):
    holder.stdin.close()
    holder.wait(timeout=60)
    holder.stdout.close()
    holder.stderr.close()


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
            self.assertIn(harness.shown(b"C:\\M\x81LLER\\QCFILE.DIR created for"), stdout)
            self.assertTrue((drive.root / "M\u00fcller" / "QCFILE.DIR").is_file())
            self.assertEqual(list((drive.root / "\u00dcBER").iterdir()), [])

    def test_a_stored_name_windows_folds_but_dos_does_not_is_neither_read_nor_changed(self):
        # Windows finds capital sigma X (0xE4) for sigma X (0xE5), which DOS
        # takes for another file; test_listing has e-acute, which both fold.
        with harness.Drive() as drive:
            drive.build(test_listing.CONFIG + test_listing.AREA_SIGMA)
            other = drive.write(test_listing.DATA_CAPITAL_SIGMA, test_listing.OTHER_RECORD)
            drive.host("C:\\FILES").mkdir()
            status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
            self.assertEqual(status, 1)
            self.assertEqual(harness.transcript(stdout)[-1],
                             b"Path/File access error in module ZEPHLIST at address 0021:0001")
            self.assertEqual(other.read_bytes(), test_listing.OTHER_RECORD)
            self.assertEqual([path.name for path in other.parent.iterdir()], [other.name])

    def test_a_windows_device_where_a_file_belongs_is_device_unavailable(self):
        # An area, or a directory of syspaths.cfg, named after a device in
        # any of the forms Windows takes; NUL is the null device, an empty area.
        devices = ["CON", "PRN", "AUX", "COM1", "COM0", "LPT1", "lpt9.x", "CONIN$", "CONOUT$", "CON..", "COM\\xFD"]
        cases = [(test_listing.CONFIG + f'area "{name}" nodat x\n', b"0021:0001") for name in devices]
        cases.append((test_listing.CONFIG.replace("C:\\BBS\\WORK", "C:\\BBS\\AUX") + "area A x\n", b"0040:0001"))
        for description, where in cases:
            with self.subTest(description=description.splitlines()[-1]), harness.Drive() as drive:
                drive.build(description)
                drive.host("C:\\FILES").mkdir()
                status, stdout, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
                self.assertEqual((status, harness.transcript(stdout)[-1]),
                                 (1, b"Device unavailable in module ZEPHLIST at address " + where))
        with harness.Drive() as drive:
            drive.build(test_listing.CONFIG + "area NUL nodat x\n")
            drive.host("C:\\FILES").mkdir()
            status, _, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=drive.recorder())
            self.assertEqual(status, harness.NOT_ARCHIVED)
            self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"), test_listing.HEADER + test_listing.TRAILER)

    @unittest.skipUnless(LINUX_PROGRAM.exists() and PROBE, "the Linux build installed by tests/run")
    def test_the_same_listing_description_and_log_as_the_linux_build(self):
        # Commands that do nothing, so FILE_ID.DIZ stays to be compared.
        for fixture in FIXTURES:
            with self.subTest(fixture=str(fixture)[:40]):
                trees = []
                for windows in (False, True):
                    with harness.Drive() as drive:
                        if isinstance(fixture, tuple):
                            harness.mkbbs.generate_bbs(drive.root, *fixture)
                        else:
                            drive.build(fixture)
                        drive.host("C:\\FILES").mkdir(exist_ok=True)
                        if windows:
                            probe = harness.path_for_program(PROBE)
                            status, _, _ = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK,
                                                       comspec=PROBE, env={"ZEPHLIST_COMSPEC": probe})
                        else:
                            status, _, _ = self.run_linux(drive)
                        self.assertEqual(status, harness.NOT_ARCHIVED)  # its commands make no archive
                        trees.append(drive.snapshot())
                self.assertIn("FILES/QCFILE.DIR", trees[0])
                self.assertIn("BBS/WORK/FILE_ID.DIZ", trees[0])
                self.assertEqual(trees[1], trees[0])

    @staticmethod
    def run_linux(drive):
        environment = {key: value for key, value in os.environ.items()
                       if not key.startswith("ZEPHLIST_") and key != "COMSPEC"}
        environment.update(harness._frozen_clock(CLOCK, None, native=True))
        environment.update({"ZEPHLIST_DRIVE_C": str(drive.root), "COMSPEC": "/bin/true"})
        done = subprocess.run([str(LINUX_PROGRAM), "c:\\files", "555-0199"], cwd=drive.host("C:\\BBS"),
                              env=environment, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        return harness.Result(done.returncode, done.stdout, done.stderr)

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
