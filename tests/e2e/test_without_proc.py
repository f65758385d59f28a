"""Where /proc is missing (a chroot, some containers) the program still finds
its bundled interpreter and archiver, from the path it was started by."""

import os
import subprocess
import unittest
import zipfile

import harness
from test_tools import sanitized

HIDE_PROC = 'mount -t tmpfs none /proc && exec "$0" "$@"'


@harness.posix_only("a private /proc needs a Linux mount namespace")
@unittest.skipIf(sanitized(), "the sanitizers' runtime itself needs /proc")
class WithoutProc(unittest.TestCase):
    def test_a_run_archives_as_usual(self):
        if os.geteuid() != 0 or subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
            self.skipTest("hiding /proc needs a mount namespace")
        program = harness.program()
        for started_as in ("a relative path", "a name found on PATH"):
            with self.subTest(started_as=started_as), harness.Drive() as drive:
                drive.build()
                drive.host("C:\\FILES").mkdir()
                cwd = drive.host("C:\\BBS")
                environment = {key: value for key, value in os.environ.items()
                               if key not in ("COMSPEC", "LD_PRELOAD")}
                environment["ZEPHLIST_DRIVE_C"] = str(drive.root)
                if started_as == "a relative path":
                    name = os.path.relpath(program, cwd)
                else:
                    name = program.name
                    environment["PATH"] = f"{program.parent}:{environment.get('PATH', '/usr/bin:/bin')}"
                command = ["unshare", "--mount", "sh", "-c", HIDE_PROC, name, "C:\\FILES", "555-0199"]
                done = subprocess.run(command, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=120)
                self.assertEqual((done.returncode, done.stderr), (0, b""), done.stdout)
                with zipfile.ZipFile(drive.host("C:\\FILES\\QCFILE.ZIP")) as archive:
                    self.assertEqual(sorted(archive.namelist()), ["FILE_ID.DIZ", "QCFILE.DIR"])
                    self.assertEqual(archive.read("QCFILE.DIR"), drive.read("C:\\FILES\\QCFILE.DIR"))


if __name__ == "__main__":
    unittest.main()
