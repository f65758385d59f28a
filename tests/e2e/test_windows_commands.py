"""Commands on Windows: the four lines reach ZEPHLIST_COMSPEC exactly as the
program forms them, COMSPEC (cmd.exe) is never consulted, characters that
cmd.exe takes as syntax run no other command, and the bundled interpreter
looks for programs on PATH and in its own folder, never in the current one."""

import os
import shutil
import subprocess
import time
import unittest
import zipfile

import harness

CLOCK = "1994-03-15 21:07:33"
# Characters that DOS names may hold and cmd.exe takes as syntax, and a code
# page 437 letter (0x81, the u-umlaut).
# In the folder's Windows name the letter is itself.
DOS_NAME = b"A&B%PATH%^(1)!\x81"
FOLDER_NAME = DOS_NAME.decode("cp437")
TARGET = b"C:\\" + DOS_NAME


def lines_for(target):
    return [
        b"PKZIP " + target + b"\\QCFILE.ZIP C:\\BBS\\WORK\\FILE_ID.DIZ >NUL:",
        b"DEL C:\\BBS\\WORK\\FILE_ID.DIZ",
        b"PKZIP -a " + target + b"\\QCFILE.ZIP " + target + b"\\QCFILE.DIR >NUL:",
        b"PKZIP -z " + target + b"\\QCFILE.ZIP < C:\\BBS\\TEXT\\ZIPCOMNT.TXT >NUL:",
    ]


@unittest.skipUnless(harness.WINDOWS, "Windows only: the Windows build under Wine")
class WindowsCommands(unittest.TestCase):
    def sample(self, drive):
        drive.build()
        (drive.root / FOLDER_NAME).mkdir()
        drive.write("C:\\BBS\\TEXT\\ZIPCOMNT.TXT", b"\xc9\xcd\xbb Harbour Light\r\n")

    def test_zephlist_comspec_receives_the_four_lines_byte_for_byte_and_comspec_is_ignored(self):
        with harness.Drive() as drive:
            self.sample(drive)
            recorder = drive.recorder()
            status, _, stderr = harness.run(drive, [TARGET, "555-0199"], clock=CLOCK, comspec=recorder,
                                            env={"COMSPEC": "C:\\windows\\system32\\cmd.exe"})
            # The recorder makes no archive.
            self.assertEqual((status, stderr), (harness.NOT_ARCHIVED, harness.not_archived_line(drive, TARGET)))
            self.assertEqual(recorder.commands(), lines_for(TARGET))
            self.assertIsNotNone(recorder.description_file())

    def test_a_target_holding_cmd_syntax_runs_no_other_command(self):
        # Without ZEPHLIST_COMSPEC the bundled interpreter and archiver run the
        # lines; COMSPEC, set to cmd.exe, would split them at & and expand %PATH%.
        with harness.Drive() as drive:
            self.sample(drive)
            before = drive.snapshot()
            status, _, stderr = harness.run(drive, [TARGET, "555-0199"], clock=CLOCK,
                                            env={"COMSPEC": "C:\\windows\\system32\\cmd.exe"})
            self.assertEqual((status, stderr), (0, b""))
            folder = drive.root / FOLDER_NAME
            with zipfile.ZipFile(folder / "QCFILE.ZIP") as archive:
                self.assertEqual(archive.namelist(), ["FILE_ID.DIZ", "QCFILE.DIR"])
                self.assertEqual(archive.read("QCFILE.DIR"), (folder / "QCFILE.DIR").read_bytes())
                self.assertEqual(archive.comment, b"\xc9\xcd\xbb Harbour Light\r\n")
            # The listing, the archive and the log line, nothing else.
            self.assertEqual(harness.changes(before, drive.snapshot()),
                             sorted(["BBS/LOGS/bbs.log", f"{FOLDER_NAME}/QCFILE.DIR", f"{FOLDER_NAME}/QCFILE.ZIP"]))


@unittest.skipUnless(harness.WINDOWS, "Windows only: the Windows build under Wine")
class RunEnds(unittest.TestCase):
    def test_no_command_outlives_a_run_killed_outright(self):
        # The interpreter never ends by itself; the run is killed meanwhile.
        with harness.Drive() as drive:
            drive.build()
            drive.host("C:\\FILES").mkdir()
            recorder = drive.recorder()
            heartbeat = drive.root.parent / "heartbeat"
            environment = dict(os.environ, ZEPHLIST_DRIVE_C=harness.path_for_program(drive.root),
                               ZEPHLIST_RECORD_HEARTBEAT=harness.path_for_program(heartbeat),
                               **harness.interpreter_environment(recorder))

            def beating(run):
                deadline = time.monotonic() + 60
                while not heartbeat.exists():
                    if run.poll() is not None or time.monotonic() > deadline:
                        return False
                    time.sleep(0.05)
                return True

            run, beats = harness.start_running(harness.command(harness.program(), ["C:\\FILES", "555-0199"]),
                                               beating, cwd=drive.host("C:\\BBS"), env=environment,
                                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            try:
                self.assertTrue(beats, "the command never ran, or the run ended first: status "
                                f"{run.poll()}, {run.stderr.read() if run.poll() is not None else b''!r}")
            finally:
                run.kill()
                run.wait(timeout=60)
                run.stderr.close()
            time.sleep(2)  # Wine ends the job's processes once the run's handles are gone
            size = heartbeat.stat().st_size
            time.sleep(1)
            self.assertEqual(heartbeat.stat().st_size, size, "the command outlived the run")

    def test_what_a_command_leaves_running_ends_with_it(self):
        # The interpreter starts a copy of itself that beats, trying first to
        # break away from the job, and returns.
        with harness.Drive() as drive:
            drive.build()
            drive.host("C:\\FILES").mkdir()
            heartbeat = drive.root.parent / "heartbeat"
            result = harness.run(drive, ["C:\\FILES", "555-0199"], comspec=drive.recorder(),
                                 env={"ZEPHLIST_RECORD_DESCENDANT": harness.path_for_program(heartbeat)})
            self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stderr)
            self.assertTrue(heartbeat.exists(), "no descendant was started")
            time.sleep(2)  # Wine ends the job's processes a moment later
            size = heartbeat.stat().st_size
            time.sleep(1)
            self.assertEqual(heartbeat.stat().st_size, size, "a descendant outlived its command")


@unittest.skipUnless(harness.WINDOWS, "Windows only: the Windows build under Wine")
class BundledInterpreterSearch(unittest.TestCase):
    """PROBE is a copy of the recording program: it notes its command tail."""

    def setUp(self):
        self.drive = harness.Drive()
        self.addCleanup(self.drive.__exit__, None, None, None)
        self.recorder = self.drive.recorder()
        self.root = self.drive.root

    def probe_in(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy(os.environ["ZEPHLIST_RECORDER"], folder / "PROBE.EXE")

    def zcommand(self, line, path_folders=()):
        environment = dict(os.environ, ZEPHLIST_DRIVE_C=harness.path_for_program(self.root),
                           **self.recorder.environment())
        environment["WINEPATH"] = ";".join(harness.path_for_program(folder) for folder in path_folders)
        # One argument per word: Wine joins them with blanks into the line.
        return harness.run_to_end(harness.command(harness.helper_dir() / "zcommand.exe", ["/C", *line.split(" ")]),
                                  cwd=self.root, env=environment, capture_output=True, timeout=120)

    def test_the_current_folder_is_never_searched(self):
        self.probe_in(self.root)
        result = self.zcommand("PROBE x")
        self.assertIn(b"Bad command or file name", result.stderr)
        self.assertEqual(self.recorder.commands(), [])

    def test_path_first_and_words_handed_over_unchanged(self):
        tools = self.root / "TOOLS"
        self.probe_in(tools)
        self.probe_in(self.root)
        result = self.zcommand("probe C:\\FILES\\QCFILE.ZIP -z a&b %PATH% ^x (y)! >NUL:", [tools])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.recorder.commands(), [b"C:\\FILES\\QCFILE.ZIP -z a&b %PATH% ^x (y)!"])


if __name__ == "__main__":
    unittest.main()
