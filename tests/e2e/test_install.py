"""The installed tree, the manual page and the Debian package, each tried the
way a sysop meets them: the page rendered, the sample BBS run with the
bundled interpreter and archiver (no COMSPEC)."""

import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

import harness
from harness import mkbbs

PAGE = harness.SOURCE / "docs" / "zephlist.1"
# What the documentation folder holds besides the README.
DOCS = ("LICENSE", "copyright", "changelog.gz", "examples/zephlist.service",
        "examples/zephlist.timer")
CLOCK = "1994-03-15 21:07:33"
# The armhf programs hold libzip, built with a 64-bit time_t: the package
# does not depend on Debian's, and its copyright file carries libzip's.
STATIC_LIBZIP = harness.EMULATED == "arm-linux-gnueabihf"


def tool(name):
    path = shutil.which(name)
    if path is None:
        raise unittest.SkipTest(f"{name} is not installed")
    return path


def listable_names():
    """The file names of the sample that the listing must hold, in order."""
    bbs = mkbbs.parse(harness.SAMPLE.read_text(encoding="utf-8"))
    names = []
    for area in bbs.areas:
        for record in area.records if area.flag else []:
            removal = int.from_bytes(record[332:334], "little", signed=True)
            status = int.from_bytes(record[374:376], "little")
            size = int.from_bytes(record[378:382], "little", signed=True)
            if removal == 0 and not status & 1 and size > 0:
                names.append(record[382:394].rstrip(b" "))
    return names


def check_sample_run(test, program_path=None):
    """Runs the program on the sample BBS and checks what a sysop gets."""
    with harness.Drive() as drive:
        home = drive.build()
        (drive.root / "FILES").mkdir()
        before = harness.snapshot(home)
        result = harness.run(drive, ["C:\\FILES", "555-0199"], clock=CLOCK,
                             program_path=program_path)
        test.assertEqual((result.status, result.stderr), (0, b""))
        test.assertEqual(harness.transcript(result.stdout)[-1],
                         b"Closing ZEPHLIST at 03-15-1994 21:07:33")

        listing = drive.read("C:\\FILES\\QCFILE.DIR")
        lines = listing.split(b"\r\n")
        test.assertEqual(lines[:3], [b"Harbour Light BBS 555-0199",
                                     b"Files available using NARV Quillcourt FREQ",
                                     b"Directory created 03-15-1994 at 21:07:33"])
        test.assertEqual([line[2:14].rstrip(b" ") for line in lines if line.startswith(b"  ")
                          and not line.startswith(b"   ")], listable_names())
        test.assertTrue(listing.endswith(b"\r\n \r\n"))

        with zipfile.ZipFile(drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
            test.assertIsNone(archive.testzip())
            test.assertEqual(sorted(archive.namelist()), ["FILE_ID.DIZ", "QCFILE.DIR"])
            test.assertEqual(archive.read("QCFILE.DIR"), listing)
            test.assertTrue(archive.read("FILE_ID.DIZ").startswith(
                b"Harbour Light BBS 555-0199\r\n \r\n"))
            test.assertEqual(archive.comment, drive.read("C:\\BBS\\TEXT\\ZIPCOMNT.TXT"))

        # Only the log changed in the BBS's tree; FILE_ID.DIZ is gone again.
        test.assertEqual(harness.changes(before, harness.snapshot(home)),
                         [os.path.join("LOGS", "bbs.log")])
        test.assertEqual(drive.read("C:\\BBS\\LOGS\\bbs.log"),
                         b"CH 0 *03-15-1994 21:07:33\r\n"
                         b"CH 0 Opening ZEPHLIST at 03-15-1994 21:07:33\r\n"
                         b"CH 0 Closing ZEPHLIST at 03-15-1994 21:07:33\r\n")


class ManualPage(unittest.TestCase):
    def quiet_output(self, command):
        done = subprocess.run(command, capture_output=True,
                              env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ""), command)
        return done.stdout

    def test_groff_warns_about_nothing(self):
        self.quiet_output([tool("groff"), "-ww", "-man", "-z", str(PAGE)])

    def test_mandoc_lint_is_clean(self):
        self.assertEqual(self.quiet_output([tool("mandoc"), "-Tlint", "-Wstyle", str(PAGE)]), b"")

    def test_man_renders_every_section(self):
        text = self.quiet_output([tool("man"), "--warnings", "-l", str(PAGE)])
        for heading in (b"SYNOPSIS", b"DESCRIPTION", b"ENVIRONMENT", b"FILES", b"EXIT STATUS",
                        b"EXAMPLES"):
            self.assertIn(b"\n" + heading + b"\n", text)


class InstalledTree(unittest.TestCase):
    @harness.posix_only("the POSIX tree: libexec/, the gzipped page, the Debian documents")
    def test_layout(self):
        prefix = harness.prefix()
        for program in ("bin/zephlist", "libexec/zephlist/zcommand", "libexec/zephlist/pkzip"):
            self.assertTrue(os.access(prefix / program, os.X_OK), program)
        self.assertEqual(gzip.decompress((prefix / "share/man/man1/zephlist.1.gz").read_bytes()),
                         PAGE.read_bytes())
        docs = prefix / "share/doc/zephlist"
        for name in ("README.md", "LICENSE"):
            self.assertEqual((docs / name).read_bytes(), (harness.SOURCE / name).read_bytes())
        for name in DOCS:
            self.assertTrue((docs / name).is_file(), name)

    @harness.posix_only("systemd units")
    def test_systemd_examples_verify(self):
        analyze = tool("systemd-analyze")
        prefix = harness.prefix()
        examples = prefix / "share/doc/zephlist/examples"
        with tempfile.TemporaryDirectory() as units:
            # The service as installed from this tree: systemd would find
            # the bare name in /usr/local/bin or /usr/bin, where this tree
            # is not.
            service = (examples / "zephlist.service").read_text()
            self.assertIn("\nExecStart=zephlist ", service)
            service = service.replace("\nExecStart=zephlist ", f"\nExecStart={prefix / 'bin/zephlist'} ")
            Path(units, "zephlist.service").write_text(service)
            shutil.copy(examples / "zephlist.timer", units)
            done = subprocess.run(
                [analyze, "verify", "zephlist.service", "zephlist.timer"], cwd=units,
                capture_output=True, env={**os.environ, "MANPATH": str(prefix / "share/man")})
            self.assertEqual((done.returncode, done.stdout + done.stderr), (0, b""))

    def test_installed_program_runs_the_sample(self):
        check_sample_run(self)


@harness.posix_only("the Debian package")
class DebianPackage(unittest.TestCase):
    def test_package_installs_a_program_that_runs_the_sample(self):
        build = os.environ.get("ZEPHLIST_BUILD")
        if not build:
            self.skipTest("ZEPHLIST_BUILD (the build directory) is not set")
        dpkg_deb = tool("dpkg-deb")
        with tempfile.TemporaryDirectory() as out:
            made = subprocess.run([tool("cpack"), "-G", "DEB", "-B", out], cwd=build,
                                  capture_output=True)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            (package,) = glob.glob(os.path.join(out, "*.deb"))
            info = subprocess.run([dpkg_deb, "--info", package], capture_output=True, check=True)
            depends = self.assertNotRegex if STATIC_LIBZIP else self.assertRegex
            depends(info.stdout, rb"\n Depends: .*libzip")
            self.assertIn(b"\n Section: utils\n", info.stdout)
            root = Path(out) / "root"
            subprocess.run([dpkg_deb, "-x", package, str(root)], check=True)
            self.assertTrue((root / "usr/share/man/man1/zephlist.1.gz").is_file())
            for name in DOCS:
                self.assertTrue((root / "usr/share/doc/zephlist" / name).is_file(), name)
            copyright = (root / "usr/share/doc/zephlist/copyright").read_bytes()
            self.assertEqual(b"\nFiles: libzip/*\n" in copyright, STATIC_LIBZIP)
            check_sample_run(self, root / "usr" / "bin" / "zephlist")
            self.lintian_reports_nothing(package)

    def lintian_reports_nothing(self, package):
        lintian = shutil.which("lintian")
        if lintian is None:
            self.skipTest("lintian is not installed (package lintian)")
        checked = subprocess.run([lintian, "--fail-on", "error,warning", package],
                                 capture_output=True)
        self.assertEqual((checked.returncode, checked.stdout), (0, b""))


# A Windows program's kind from its headers: the optional header's magic and
# the machine, as the 32-bit and the 64-bit zip must hold them.
PE_KINDS = {"32": ("PE32", 0x14C), "64": ("PE32+", 0x8664)}


def pe_kind(program):
    """(format, machine) from a program's PE headers."""
    assert program[:2] == b"MZ", "no DOS header"
    (header,) = struct.unpack_from("<I", program, 0x3C)
    assert program[header:header + 4] == b"PE\0\0", "no PE signature"
    (machine,) = struct.unpack_from("<H", program, header + 4)
    (magic,) = struct.unpack_from("<H", program, header + 24)
    return {0x10B: "PE32", 0x20B: "PE32+"}.get(magic, hex(magic)), machine


@unittest.skipUnless(harness.WINDOWS, "Windows only: the Windows release")
class WindowsRelease(unittest.TestCase):
    PROGRAMS = ("bin/zephlist.exe", "bin/zcommand.exe", "bin/pkzip.exe")
    TROFF_PAGE = "doc/man1/zephlist.1"
    TEXTS = ("README.md", "LICENSE", "WINDOWS.txt", "doc/zephlist.txt", "licences/libzip.txt",
             "licences/zlib.txt", "licences/mingw-w64-runtime.txt", "licences/gcc-runtime.txt")

    def assert_rendered_page(self, text):
        """The manual page as plain text: in ASCII, every section of the
        troff page as a heading in its order, no request left over, and no
        backspace or escape sequence of a terminal's bold or underline."""
        self.assertNotRegex(text, rb"[^\r\n\x20-\x7e]")
        lines = text.decode("ascii").split("\r\n")
        self.assertRegex(lines[0], r"^ZEPHLIST\(1\) +User Commands +ZEPHLIST\(1\)$")
        headings = [line for line in lines if re.fullmatch(r"[A-Z][A-Z ]*", line)]
        sections = re.findall(r"^\.SH (.*)$", PAGE.read_text(encoding="ascii"), re.MULTILINE)
        self.assertEqual(headings, sections)
        self.assertIn("       zephlist directory phone", lines)
        self.assertFalse([line for line in lines if re.match(r"\s*\.[A-Za-z]{1,2}(\s|$)", line)])

    def test_the_zip_holds_the_tree_a_sysop_unpacks_and_it_runs(self):
        build = os.environ.get("ZEPHLIST_BUILD")
        if not build:
            self.skipTest("ZEPHLIST_BUILD (the build directory) is not set")
        with tempfile.TemporaryDirectory() as out:
            made = subprocess.run([tool("cpack"), "-G", "ZIP", "-B", out], cwd=build, capture_output=True)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            bits = os.environ.get("ZEPHLIST_WINDOWS_BITS", "64")
            (package,) = glob.glob(os.path.join(out, f"zephlist-*-win{bits}.zip"))
            top = Path(package).stem
            with zipfile.ZipFile(package) as release:
                self.assertIsNone(release.testzip())
                files = sorted(name for name in release.namelist() if not name.endswith("/"))
                self.assertEqual(files, sorted(f"{top}/{name}"
                                               for name in self.PROGRAMS + (self.TROFF_PAGE,) + self.TEXTS))
                # The text files as Windows editors show them: every line
                # ends in CR LF. The troff page keeps its line feeds (troff
                # takes no CR), byte for byte.
                for name in self.TEXTS:
                    with self.subTest(name=name):
                        text = release.read(f"{top}/{name}")
                        self.assertTrue(text.endswith(b"\r\n"))
                        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
                        self.assertEqual(text.count(b"\r"), text.count(b"\r\n"))
                for name, source in (("LICENSE", "LICENSE"), ("README.md", "README.md"),
                                     ("WINDOWS.txt", "docs/WINDOWS.txt")):
                    self.assertEqual(release.read(f"{top}/{name}"),
                                     (harness.SOURCE / source).read_bytes().replace(b"\n", b"\r\n"))
                self.assertEqual(release.read(f"{top}/{self.TROFF_PAGE}"), PAGE.read_bytes())
                self.assert_rendered_page(release.read(f"{top}/doc/zephlist.txt"))
                for name in self.PROGRAMS:
                    with self.subTest(name=name):
                        self.assertEqual(pe_kind(release.read(f"{top}/{name}")), PE_KINDS[bits])
                release.extractall(Path(out) / "unpacked")
            # The unpacked program finds its helpers beside itself.
            check_sample_run(self, Path(out) / "unpacked" / top / "bin" / "zephlist.exe")


if __name__ == "__main__":
    unittest.main()
