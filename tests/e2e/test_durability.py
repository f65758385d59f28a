"""QCFILE.DIR and QCFILE.ZIP survive a power cut: under strace, each new file
is flushed before it is linked or renamed into place, and its directory after,
by the program and by the bundled archiver alike."""

import os
import re
import shutil
import subprocess
import unittest

import harness

PLACING = ("link", "linkat", "rename", "renameat", "renameat2")
# A traced call, with -f -y: "PID name(args) = result".
CALL = re.compile(r"^(\d+) +(\w+)\((.*)\) += (-?\d+)")
FD = re.compile(r"^(\d+)<(.*)>(?:\(deleted\))?$")


def traced_calls(log):
    """(pid, name, arguments, result) of each finished call in a strace log."""
    calls = []
    for line in log.splitlines():
        found = CALL.match(line)
        if found:
            pid, name, arguments, result = found.groups()
            calls.append((int(pid), name, arguments, int(result)))
    return calls


def flushed_path(arguments):
    """The path strace -y shows for the descriptor a flush names."""
    found = FD.match(arguments.strip())
    return found.group(2) if found else ""


@harness.posix_only("strace traces Linux system calls")
class FlushOrder(unittest.TestCase):
    def trace_run(self, drive, log):
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("COMSPEC", "LD_PRELOAD")}
        environment["ZEPHLIST_DRIVE_C"] = str(drive.root)
        # LeakSanitizer cannot work under a tracer.
        environment["ASAN_OPTIONS"] = ":".join(filter(None, [environment.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        command = ["strace", "-f", "-y", "-qq", "-o", str(log),
                   "-e", "trace=fsync,fdatasync," + ",".join(PLACING),
                   str(harness.program()), "C:\\FILES", "555-0199"]
        done = subprocess.run(command, cwd=drive.host("C:\\BBS"), env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return traced_calls(log.read_text())

    def test_the_new_file_is_flushed_before_it_is_placed_and_the_directory_after(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (package strace)")
        with harness.Drive() as drive:
            drive.build()
            drive.host("C:\\FILES").mkdir()
            target = os.path.realpath(drive.host("C:\\FILES"))
            # The first run links new files straight to their names; the
            # second renames them over the old ones.
            for run in ("first", "second"):
                with self.subTest(run=run):
                    calls = self.trace_run(drive, drive.root.parent / f"strace-{run}")
                    placed = []
                    for pid in sorted({call[0] for call in calls}):
                        mine = [call for call in calls if call[0] == pid]
                        file_flushed = False
                        waiting = None  # a placing call whose directory is not flushed yet
                        for _, name, arguments, result in mine:
                            if name in ("fsync", "fdatasync"):
                                path = flushed_path(arguments)
                                if path == target:
                                    waiting = None
                                elif os.path.dirname(path) == target:
                                    file_flushed = True
                                continue
                            if result != 0 or target not in arguments:
                                continue
                            public = re.search(r'"(QCFILE\.(DIR|ZIP))"', arguments)
                            if public is None:
                                continue  # a temporary name given on the way
                            self.assertIsNone(waiting, f"directory not flushed after {waiting}")
                            self.assertTrue(file_flushed, f"not flushed before {name}({arguments})")
                            file_flushed = False
                            waiting = f"{name}({arguments})"
                            placed.append(public.group(1))
                        self.assertIsNone(waiting, f"directory not flushed after {waiting}")
                    # The listing once; the archive by commands 1, 3 and 4.
                    self.assertEqual(sorted(placed), ["QCFILE.DIR"] + ["QCFILE.ZIP"] * 3)
                    self.assertEqual(sorted(os.listdir(target)), ["QCFILE.DIR", "QCFILE.ZIP"])


if __name__ == "__main__":
    unittest.main()
