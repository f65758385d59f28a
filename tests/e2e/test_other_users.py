"""Runs as root, and as the BBS's user, against what other users of the
machine plant in the BBS's folders: links they made, hard links, devices,
files no one may write. Nothing they could not read reaches the listing or
the archive, and each run ends with its documented message. The users are
made for each case and removed after it."""

import os
import shutil
import subprocess
import unittest
import zipfile

import harness
from test_listing import CONFIG
from test_planted_files import ARGS, AREA, assert_nothing_of
from test_public_files import report

SECRET = b"the private text: the modem's admin password is swordfish\r\n"
SECRET_AREA = """area UTILS DOS utilities
  file SWORD.ZIP 1000 swordfish is the modem's admin password
"""
ACCESS = b"Path/File access error"


def secret_records():
    """A data file's records whose one description is the secret."""
    with harness.Drive() as other:
        other.build(CONFIG + SECRET_AREA)
        return other.host("C:\\BBS\\DATA\\UTILS.DAT").read_bytes()


@harness.posix_only("users, owners and modes")
class OtherUsersFiles(unittest.TestCase):

    def setUp(self):
        users = harness.TestUsers(self)
        self.bbs = users.user()
        self.other = users.user()
        self.users = users
        self.drive = harness.Drive()
        self.addCleanup(self.drive.__exit__)
        self.drive.build(CONFIG + AREA)
        self.drive.host("C:\\FILES").mkdir()
        self.drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", b"The BBS's own comment\r\n")
        self.outside = self.drive.root.parent
        self.outside.chmod(0o755)  # a temporary directory, private to root

    def private(self, name, data, owner=0, group=0, mode=0o600):
        path = self.outside / name
        path.write_bytes(data)
        os.chown(path, owner, group)
        path.chmod(mode)
        return path

    def hand_over(self, user):
        for directory, subdirectories, files in os.walk(self.drive.root):
            for name in [directory] + [os.path.join(directory, entry) for entry in subdirectories + files]:
                os.lchown(name, user.pw_uid, user.pw_gid)

    def open_to(self, dos_folder, user, mode=0o2775):
        """The folder's group becomes the user's, who may then write there."""
        folder = self.drive.host(dos_folder)
        os.chown(folder, os.stat(folder).st_uid, user.pw_gid)
        folder.chmod(mode)

    def link(self, dos_path, target, owner):
        path = self.drive.host(dos_path)
        path.unlink(missing_ok=True)
        path.symlink_to(target)
        os.lchown(path, owner.pw_uid if owner else 0, owner.pw_gid if owner else 0)
        return path

    def assert_refused(self, site, secret=b"swordfish", message=ACCESS, starter=()):
        status, stdout, stderr = harness.run(self.drive, ARGS, starter=starter)
        self.assertEqual((status, harness.transcript(stdout)[-1], stderr), (1, report(message, site), b""))
        assert_nothing_of(self, secret, self.drive)

    def test_a_root_run_in_a_root_owned_bbs_follows_no_link_a_user_made(self):
        secret = self.private("secret", SECRET)
        records = self.private("records", secret_records())
        for where, target, site in (("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", secret, b"0041:0001"),
                                    ("C:\\BBS\\DATA\\UTILS.DAT", records, b"0021:0001")):
            with self.subTest(link=where):
                self.open_to(where.rpartition("\\")[0], self.other)
                self.link(where, target, self.other)
                self.assert_refused(site)
                self.assertEqual(secret.read_bytes(), SECRET)
                self.link(where, target, None)  # the sysop's own: followed
                status, _, stderr = harness.run(self.drive, ARGS)
                self.assertEqual((status, stderr), (0, b""))
                self.drive.host(where).unlink()
                self.drive.write(where, b"")
                shutil.rmtree(self.drive.host("C:\\FILES"))
                self.drive.host("C:\\FILES").mkdir()

    def test_a_run_as_the_bbs_user_follows_no_link_another_user_made_to_its_own_files(self):
        self.hand_over(self.bbs)
        own = self.private("own", SECRET, self.bbs.pw_uid, self.bbs.pw_gid)
        self.open_to("C:\\BBS\\TEXT", self.other)
        self.link("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", own, self.other)
        # Started as root, which takes the user, and started as the user.
        setpriv = shutil.which("setpriv")
        as_user = [setpriv, f"--reuid={self.bbs.pw_uid}", f"--regid={self.bbs.pw_gid}", "--init-groups"]
        for starter in ([], as_user) if setpriv else ([],):
            with self.subTest(started_as="the user" if starter else "root"):
                self.assert_refused(b"0041:0001", starter=starter)
        # The same link made by the BBS's user is the sysop's own.
        self.link("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", own, self.bbs)
        status, _, stderr = harness.run(self.drive, ARGS)
        self.assertEqual((status, stderr), (0, b""))
        with zipfile.ZipFile(self.drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
            self.assertEqual(archive.comment, SECRET)

    def test_the_run_takes_the_users_own_groups_never_the_folders(self):
        group = self.users.group()  # the BBS's user is not in it
        self.hand_over(self.bbs)
        os.chown(self.drive.host("C:\\BBS"), self.bbs.pw_uid, group)
        records = self.private("records", secret_records(), 0, group, 0o640)
        self.link("C:\\BBS\\DATA\\UTILS.DAT", records, self.bbs)
        self.assert_refused(b"0021:0001")

    def test_a_root_run_reads_no_file_with_a_second_name(self):
        # As a user could with fs.protected_hardlinks=0.
        secret = self.private("secret", SECRET)
        records = self.private("records", secret_records())
        for where, target, site in (("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", secret, b"0041:0001"),
                                    ("C:\\BBS\\DATA\\UTILS.DAT", records, b"0021:0001")):
            with self.subTest(link=where):
                before = self.drive.read(where)
                self.drive.host(where).unlink()
                os.link(target, self.drive.host(where))
                self.assert_refused(site)
                self.drive.host(where).unlink()
                self.drive.write(where, before)

    def test_no_device_is_opened_where_a_file_belongs(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is not installed (package strace)")
        for device in ("/dev/zero", "/dev/full"):
            if not os.path.exists(device):
                self.skipTest(f"{device} is missing")
        trace = self.outside / "trace"
        for where, device, site in (("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", "/dev/zero", b"0041:0001"),
                                    ("C:\\BBS\\DATA\\UTILS.DAT", "/dev/full", b"0021:0001")):
            with self.subTest(link=where):
                self.link(where, device, None)  # the sysop's own link: followed to the device
                # LeakSanitizer, in a sanitized build, cannot run under ptrace.
                leaks_off = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
                status, stdout, _ = harness.run(self.drive, ARGS, env={"ASAN_OPTIONS": leaks_off}, starter=[
                    strace, "-f", "-y", "-qq", "-o", str(trace), "-e", "trace=open,openat,openat2"])
                self.assertEqual((status, harness.transcript(stdout)[-1]),
                                 (1, report(b"Device unavailable", site)))
                opened = [line for line in trace.read_text().splitlines() if f"<{device}>" in line]
                self.assertEqual(opened, [])
                self.drive.host(where).unlink()
                self.drive.write(where, b"")

    def test_a_file_no_one_may_write_is_read_only_to_a_root_run(self):
        cases = [("C:\\BBS\\LOGS\\bbs.log", b"0012:0001"), ("C:\\FILES\\QCFILE.DIR", b"0030:0001"),
                 ("C:\\BBS\\WORK\\FILE_ID.DIZ", b"0040:0001"), ("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", b"0041:0001")]
        for where, site in cases:
            with self.subTest(file=where):
                path = self.drive.write(where, b"Kept as it is\r\n")
                path.chmod(0o444)
                status, stdout, _ = harness.run(self.drive, ARGS)
                self.assertEqual((status, harness.transcript(stdout)[-1]), (1, report(ACCESS, site)))
                self.assertEqual((path.read_bytes(), path.stat().st_mode & 0o777), (b"Kept as it is\r\n", 0o444))
                path.unlink()
                if where.endswith("ZIPCOMNT.TXT"):
                    self.drive.write(where, b"")

    @harness.native_only("QEMU works out the running program's own path through folders, which the user"
                         " taken cannot enter here, and names another interpreter")
    def test_a_root_run_says_when_the_user_it_took_cannot_start_the_interpreter(self):
        private = self.outside / "private"
        private.mkdir(mode=0o700)
        tree = private / "installed"
        shutil.copytree(harness.prefix(), tree, symlinks=True)
        self.hand_over(self.bbs)
        status, stdout, stderr = harness.run(self.drive, ARGS, program_path=tree / "bin" / "zephlist")
        self.assertEqual((status, harness.transcript(stdout)[-1]),
                         (1, report(b"Illegal function call", b"0051:0007")))
        self.assertEqual(stderr, b"zephlist: user %s, whom a run as root takes as the owner of the working"
                                 b" directory, cannot start the command interpreter %s: Permission denied\n"
                         % (self.bbs.pw_name.encode(), bytes(tree / "libexec" / "zephlist" / "zcommand")))

    def test_a_link_to_the_bbs_above_a_drive_is_the_sysops_configuration(self):
        self.hand_over(self.bbs)
        for owner in (None, self.other):
            with self.subTest(owner=owner and "another user"):
                # The BBS's folder, the drive's parent, as /srv/bbs.
                link = self.outside / "srv" / "bbs"
                link.parent.mkdir(exist_ok=True)
                link.unlink(missing_ok=True)
                link.symlink_to(self.outside)
                os.lchown(link, owner.pw_uid if owner else 0, owner.pw_gid if owner else 0)
                mapped = link / self.drive.root.name
                status, stdout, stderr = harness.run(self.drive, ARGS, cwd=mapped / "BBS",
                                                     env={"ZEPHLIST_DRIVE_C": str(mapped)})
                self.assertEqual((status, stderr), (0, b""), harness.transcript(stdout)[-3:])

    def test_a_link_another_user_swaps_in_between_two_commands_never_gets_through(self):
        """The interpreter reads the comment file for command 4: a wrapper
        swaps in another user's link first, at the file and at its folder.
        A sysop's own interpreter sets the comment by its own rules, so the
        run ends as a whole one; the interpreter says why it set none."""
        secret = self.private("secret", SECRET)
        elsewhere = self.outside / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / "ZIPCOMNT.TXT").symlink_to(secret)
        text = self.drive.host("C:\\BBS\\TEXT")
        for swapped, target in ((text / "ZIPCOMNT.TXT", secret), (text, elsewhere)):
            with self.subTest(swapped=swapped.name):
                comspec = self.outside / "swapping-comspec"
                comspec.write_text(f"""#!/bin/sh
case "$2" in
  *"PKZIP -z"*) ln -s "{target}" "{swapped}.swap" && chown -h {self.other.pw_uid} "{swapped}.swap" &&
                rm -rf "{swapped}" && mv "{swapped}.swap" "{swapped}" ;;
esac
exec "{harness.helper('zcommand')}" "$@"
""")
                comspec.chmod(0o755)
                status, _, stderr = harness.run(self.drive, ARGS, comspec=comspec)
                self.assertTrue(swapped.is_symlink())
                self.assertEqual((status, stderr), (0, b"Path/File access error - C:\\BBS\\TEXT\\ZIPCOMNT.TXT\n"))
                assert_nothing_of(self, SECRET, self.drive)
                with zipfile.ZipFile(self.drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
                    self.assertEqual(archive.comment, b"")
                swapped.unlink()
                if swapped == text:
                    text.mkdir()
                self.drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", b"The BBS's own comment\r\n")


if __name__ == "__main__":
    unittest.main()
