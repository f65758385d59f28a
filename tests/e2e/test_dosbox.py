"""Drives taken from a DOSBox configuration (ZEPHLIST_DOSBOX_CONF): the sample
BBS on a C: that only the configuration maps, its listing written to a D:
given as a quoted folder under ~, through the bundled interpreter and
archiver, which read the same configuration."""

import unittest
import zipfile

import harness

CLOCK = "1994-03-15 21:07:33"

CONF = """\
# This is the configuration file for DOSBox.
[sdl]
fullscreen=false
output=surface

[dosbox]
machine=svga_s3
memsize=16

[serial]
serial1=nullmodem port:5000

[autoexec]
# Lines in this section will be run at startup.
@echo off
MOUNT C "{c}" -freesize 1024\r
mount d: "~/bbs files" -t dir
imgmount e "{c}/../cd.iso" -t iso
mount f {c}/../cdrom -t cdrom
c:
cd \\BBS
call bbs.bat
"""


class DosboxDrives(unittest.TestCase):
    def setUp(self):
        self.drive = harness.Drive()
        self.drive.build()
        self.base = self.drive.root.parent
        self.home = self.base / "home"
        self.d_drive = self.home / "bbs files"
        (self.d_drive / "REQUEST").mkdir(parents=True)
        (self.base / "cdrom").mkdir()
        self.conf = self.base / "dosbox.conf"
        conf = CONF.format(c=harness.path_for_program(self.drive.root))
        if harness.WINDOWS:
            # Wine hands a program neither HOME nor a USERPROFILE of the
            # test's choosing: D: is named in full there.
            conf = conf.replace('"~/bbs files"', f'"{harness.path_for_program(self.d_drive)}"')
        self.conf.write_text(conf)

    def tearDown(self):
        self.drive.__exit__()

    def run_with_conf(self, target, conf=None, **env):
        return harness.run(self.drive, [target, "555-0199"], clock=CLOCK, env={
            "ZEPHLIST_DRIVE_C": None, "ZEPHLIST_DOSBOX_CONF": harness.path_for_program(conf or self.conf),
            "HOME": harness.path_for_program(self.home), **env})

    def test_the_configuration_maps_every_drive_of_the_run(self):
        result = self.run_with_conf("D:\\REQUEST")
        self.assertEqual((result.status, result.stderr), (0, b""))
        listing = (self.d_drive / "REQUEST" / "QCFILE.DIR").read_bytes()
        self.assertTrue(listing.startswith(b"Harbour Light BBS 555-0199\r\n"))
        with zipfile.ZipFile(self.d_drive / "REQUEST" / "QCFILE.ZIP") as archive:
            self.assertEqual(sorted(archive.namelist()), ["FILE_ID.DIZ", "QCFILE.DIR"])
            self.assertEqual(archive.read("QCFILE.DIR"), listing)
        self.assertTrue(self.drive.read("C:\\BBS\\LOGS\\bbs.log").endswith(
            b"CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33\r\n"))

    def test_an_explicit_drive_variable_wins_for_its_letter(self):
        own = self.base / "own d"
        (own / "REQUEST").mkdir(parents=True)
        result = self.run_with_conf("D:\\REQUEST", ZEPHLIST_DRIVE_D=harness.path_for_program(own))
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertEqual(sorted(p.name for p in (own / "REQUEST").iterdir()),
                         ["QCFILE.DIR", "QCFILE.ZIP"])
        self.assertEqual(list((self.d_drive / "REQUEST").iterdir()), [])

    def test_image_and_cdrom_mounts_are_not_drives_of_the_program(self):
        for target in ("E:\\", "F:\\"):
            result = self.run_with_conf(target)
            self.assertEqual(result.status, 1, target)
            self.assertIn(b"Path not found in module ZEPHLIST at address 0030:0001",
                          result.stdout, target)
        self.assertEqual(list((self.base / "cdrom").iterdir()), [])

    def test_an_unusable_configuration_stops_before_anything_is_touched(self):
        missing = self.base / "missing.conf"
        unquoted = self.base / "unquoted.conf"
        unquoted.write_text(CONF.format(c=harness.path_for_program(self.drive.root))
                            .replace('"~/bbs files"', "~/bbs files"))
        overlay = self.base / "overlay.conf"
        srv = "Z:\\srv\\" if harness.WINDOWS else "/srv/"
        overlay.write_text(f"[autoexec]\nmount c {srv}bbs\nmount c {srv}overlay -t overlay\n")
        # Windows cannot open a folder as a file at all.
        a_folder = "Permission denied" if harness.WINDOWS else "Is a directory"

        def where(path):
            return f"zephlist: DOSBox configuration {harness.path_for_program(path)} (ZEPHLIST_DOSBOX_CONF)"

        cases = [
            (missing, where(missing) + " cannot be read: No such file or directory"),
            (self.base, where(self.base) + " cannot be read: " + a_folder),
            (unquoted, where(unquoted) + ", line 17: more than one folder (put a folder"
             " holding blanks in double quotes): mount d: ~/bbs files -t dir"),
            (overlay, where(overlay) + ", line 3: overlay mounts are not supported:"
             f" mount c {srv}overlay -t overlay"),
        ]
        before = harness.snapshot(self.base)
        for conf, message in cases:
            status, stdout, stderr = self.run_with_conf("D:\\REQUEST", conf=conf)
            # Standard error on Windows may end its lines in CR LF.
            self.assertEqual((status, stdout, stderr.replace(b"\r\n", b"\n")), (2, b"", message.encode() + b"\n"))
        self.assertEqual(harness.changes(before, harness.snapshot(self.base)), [])


if __name__ == "__main__":
    unittest.main()
