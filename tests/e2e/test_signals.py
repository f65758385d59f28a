"""SIGTERM, SIGINT, SIGHUP and SIGQUIT in the middle of a large listing: the
run ends with 128 + the signal, the earlier listing and archive left exactly
as they were with nothing beside them, the log holding only the opening
lines, the BBS's files unchanged, nothing packed.

Two ways to be in the middle: working freely (standard output a file), and
held by a standard output that nobody reads (a full pipe). Also: a file-size
limit, the dispositions a command starts with, and no command outliving a
run that was killed."""

import os
import shlex
import shutil
import signal
import time
import unittest
from unittest import mock

import harness
import tmux
from harness import mkbbs
from test_concurrency import CLOCK, TIMEOUT, Child, build, shell_true
from test_disk_full import REPORT as LISTING_DISK_FULL

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT)
OLD_LOG = b"CH 0 an earlier line\r\n"
# A file-size limit for `ulimit -f`, which counts in the shell's 512-byte blocks.
LIMIT_BLOCKS = 64
LIMIT_BYTES = LIMIT_BLOCKS * 512
# What an earlier run left in the target directory.
OLD_TARGET = {"QCFILE.DIR": b"An earlier listing\r\n", "QCFILE.ZIP": b"PK\x05\x06" + bytes(18)}


@harness.posix_only("signals sent to the run")
class Signals(unittest.TestCase):

    def reference(self, drive):
        """Listing and transcript of a whole run on the drive's BBS. Its
        commands do nothing, so the FILE_ID.DIZ it leaves is removed, and
        no archive is made."""
        result = harness.run(drive, ["C:\\FILES", "555-0199"], clock=CLOCK, comspec=shell_true())
        self.assertEqual((result.status, result.stderr), (harness.NOT_ARCHIVED, harness.not_archived_line(drive)))
        drive.host("C:\\BBS\\WORK\\FILE_ID.DIZ").unlink()  # the same in both layouts
        return drive.read("C:\\FILES\\QCFILE.DIR"), result.stdout

    def set_old_target(self, drive):
        for name, data in OLD_TARGET.items():
            drive.write("C:\\FILES\\" + name, data)

    def check_stopped(self, drive, child, number, before, reference, transcript, log_dir):
        """What a run stopped by signal `number` must leave."""
        self.assertEqual(child.process.wait(timeout=TIMEOUT), 128 + number)
        self.assertEqual(child.errors(), b"")
        self.assertEqual(harness.snapshot(drive.host("C:\\FILES")), OLD_TARGET)
        full_transcript = reference[1]
        self.assertEqual(transcript, full_transcript[:len(transcript)])
        self.assertNotIn(b"Building output files", transcript)

        home = drive.host("C:\\BBS")
        after = harness.snapshot(home)
        log = os.path.join(log_dir, "bbs.log")
        self.assertEqual(harness.changes(before, after), [log])
        lines = after[log][len(OLD_LOG):].split(b"\r\n")
        self.assertTrue(after[log].startswith(OLD_LOG))
        self.assertEqual(lines, [b"CH 0 *03-15-1994 21:07:33",
                                 b"CH 0 Opening ZEPHLIST at 03-15-1994 21:07:33", b""])

    def test_working(self):
        with harness.Drive() as drive:
            mkbbs.generate_bbs(drive.root, 250, 1000)  # a listing of ~1.5 s here
            (drive.root / "FILES").mkdir()
            log = drive.host("C:\\BBS\\LOG\\bbs.log")
            reference = self.reference(drive)
            for number in SIGNALS:
                with self.subTest(signal=number.name):
                    log.write_bytes(OLD_LOG)
                    self.set_old_target(drive)
                    before = harness.snapshot(drive.host("C:\\BBS"))
                    transcript = drive.root.parent / "transcript"
                    recorder = drive.recorder()
                    with open(transcript, "wb") as stdout, \
                            Child(drive, stdout=stdout, comspec=recorder.path) as child:
                        # In the middle of the listing: the first areas' lines shown.
                        deadline = time.monotonic() + TIMEOUT
                        while transcript.stat().st_size < 64 * 1024:
                            self.assertIsNone(child.process.poll(), "the run ended first")
                            self.assertLess(time.monotonic(), deadline)
                            time.sleep(0.002)
                        child.process.send_signal(number)
                        self.check_stopped(drive, child, number, before, reference,
                                           transcript.read_bytes(), "LOG")
                    self.assertEqual(recorder.commands(), [])

    def test_held_by_unread_output(self):
        with harness.Drive() as drive:
            build(drive)
            reference = self.reference(drive)
            for number in SIGNALS:
                with self.subTest(signal=number.name):
                    drive.write("C:\\BBS\\LOGS\\bbs.log", OLD_LOG)
                    self.set_old_target(drive)
                    before = harness.snapshot(drive.host("C:\\BBS"))
                    with Child(drive) as child:
                        child.read_until(b"\nB0000001.ZIP")
                        child.process.send_signal(number)
                        # Nothing more is read until the program has ended.
                        status = child.process.wait(timeout=TIMEOUT)
                        child.finish()
                        self.assertEqual(status, 128 + number)
                        self.check_stopped(drive, child, number, before, reference,
                                           bytes(child.output), "LOGS")

    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        # As under nohup: the hang-up does not end the run.
        with harness.Drive() as drive:
            build(drive)
            reference = self.reference(drive)
            for number in (signal.SIGHUP, signal.SIGQUIT):
                with self.subTest(signal=number.name), \
                        Child(drive, preexec_fn=lambda: signal.signal(number, signal.SIG_IGN)) as child:
                    child.read_until(b"\nB0000001.ZIP")
                    child.process.send_signal(number)
                    self.assertEqual(child.finish(), harness.NOT_ARCHIVED)
                    self.assertEqual(bytes(child.output), reference[1])
                self.assertEqual(drive.read("C:\\FILES\\QCFILE.DIR"), reference[0])

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_quit_while_a_command_runs_restores_the_terminal(self):
        with harness.Drive() as drive:
            drive.build()
            drive.host("C:\\FILES").mkdir()
            comspec, pid_file = blocking_comspec(drive.root.parent)
            environment = {"ZEPHLIST_DRIVE_C": str(drive.root), "COMSPEC": str(comspec),
                           "TERM": "xterm-256color"}
            with tmux.TmuxSession([str(harness.program()), "C:\\FILES", "555-0199"], env=environment,
                                  cwd=drive.host("C:\\BBS")) as session:
                wait_for_pid(self, pid_file, session.exited)
                session.kill(signal.SIGQUIT)
                self.assertEqual(session.wait_for_exit(), 128 + signal.SIGQUIT)
                self.assertEqual(session.scroll_region(), (1, 25))
                before, after = session.terminal_modes()
                self.assertEqual(after, before)

class VanishedReader(unittest.TestCase):
    def test_a_reader_that_goes_away_ends_the_run_as_a_failure_with_files_closed(self):
        # `zephlist ... | head`: the console write fails instead of the pipe
        # signal killing the run with the listing's last buffer unwritten.
        with harness.Drive() as drive:
            build(drive)
            full_listing = Signals.reference(self, drive)[0]
            drive.write("C:\\BBS\\LOGS\\bbs.log", OLD_LOG)
            with Child(drive) as child:
                child.read_until(b"\nB0000001.ZIP")
                os.close(child._read_end)
                child._read_end = None
                self.assertEqual(child.process.wait(timeout=TIMEOUT), 1)
            # The earlier listing stays, as the new one was not complete.
            self.assertEqual(harness.snapshot(drive.host("C:\\FILES")), {"QCFILE.DIR": full_listing})
            self.assertEqual(drive.read("C:\\BBS\\LOGS\\bbs.log"), OLD_LOG + (
                b"CH 0 *03-15-1994 21:07:33\r\nCH 0 Opening ZEPHLIST at 03-15-1994 21:07:33\r\n"))


@harness.posix_only("a file-size limit (ulimit -f) and SIGXFSZ")
class FileSizeLimit(unittest.TestCase):
    def test_a_listing_past_the_limit_is_disk_full(self):
        # 32 KiB, far below the listing; the log's few lines stay within it.
        with harness.Drive() as drive:
            mkbbs.generate_bbs(drive.root, 30, 100)
            drive.host("C:\\FILES").mkdir()
            whole = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK, comspec=shell_true())
            self.assertEqual(whole.status, harness.NOT_ARCHIVED)
            drive.host("C:\\BBS\\WORK\\FILE_ID.DIZ").unlink()
            full_listing = drive.read("C:\\FILES\\QCFILE.DIR")
            self.assertGreater(len(full_listing), 64 * 1024)
            drive.host("C:\\BBS\\LOG\\bbs.log").unlink()
            before = drive.snapshot()
            recorder = drive.recorder()
            status, stdout, stderr = harness.run(
                drive, ["-c", f'ulimit -f {LIMIT_BLOCKS} && exec "$0" "$@"', str(harness.program()), "c:\\files",
                        "555-0199"], program_path="/bin/sh", clock=CLOCK, comspec=recorder)
            self.assertEqual((status, stderr), (1, b""))
            self.assertEqual(harness.transcript(stdout)[-2:], [b"", LISTING_DISK_FULL])
            self.assertEqual(recorder.commands(), [])
            # Nothing else changed (no core file, no temporary file, the
            # earlier listing as it was) but the log's opening lines.
            self.assertEqual(harness.changes(before, drive.snapshot()), ["BBS/LOG/bbs.log"])
            self.assertEqual(drive.read("C:\\BBS\\LOG\\bbs.log"),
                             b"CH 0 *03-15-1994 21:07:33\r\nCH 0 Opening ZEPHLIST at 03-15-1994 21:07:33\r\n")

    def test_a_log_line_past_the_limit_is_taken_back_out(self):
        # The log ends 10 bytes short of the limit: the first line of the
        # run gets only that far before the write fails.
        with harness.Drive() as drive:
            drive.build()
            old_log = OLD_LOG * (LIMIT_BYTES // len(OLD_LOG) - 1)
            old_log += b"x" * (LIMIT_BYTES - 10 - len(old_log) - 2) + b"\r\n"
            drive.write("C:\\BBS\\LOGS\\bbs.log", old_log)
            before = drive.snapshot()
            status, stdout, stderr = harness.run(
                drive, ["-c", f'ulimit -f {LIMIT_BLOCKS} && exec "$0" "$@"', str(harness.program()), "c:\\files",
                        "555-0199"], program_path="/bin/sh", clock=CLOCK, comspec=drive.recorder())
            self.assertEqual((status, stderr), (1, b""))
            self.assertEqual(harness.transcript(stdout)[-2:],
                             [b"", b"Disk full in module ZEPHLIST at address 0012:0004"])
            self.assertEqual(harness.changes(before, drive.snapshot()), [])


@harness.posix_only("POSIX scripts as commands, signal dispositions and pids")
class Commands(unittest.TestCase):
    """What the archiver, started through the bundled interpreter or through
    COMSPEC, inherits from the run."""

    def on_path(self, drive):
        """A directory of stand-in archivers put first on PATH."""
        directory = drive.root.parent / "bin"
        directory.mkdir()
        patcher = mock.patch.dict(os.environ, PATH=f"{directory}:{os.environ.get('PATH', '/usr/bin:/bin')}")
        patcher.start()
        self.addCleanup(patcher.stop)
        return directory

    def test_the_archiver_starts_with_the_default_dispositions(self):
        # The run and the interpreter ignore SIGPIPE and SIGXFSZ for
        # themselves only.
        with harness.Drive() as drive:
            drive.build()
            drive.host("C:\\FILES").mkdir()
            seen = drive.root.parent / "sigign"
            harness.shell_script(self.on_path(drive) / "pkzip", f'grep SigIgn /proc/$$/status >>"{seen}"\n')
            status, _, stderr = harness.run(drive, ["c:\\files", "555-0199"], clock=CLOCK)
            # The stand-in makes no archive.
            self.assertEqual((status, stderr), (harness.NOT_ARCHIVED, harness.not_archived_line(drive)))
            masks = [int(line.split()[1], 16) for line in seen.read_text().splitlines()]
            self.assertEqual(len(masks), 3)
            for mask in masks:
                for number in (signal.SIGPIPE, signal.SIGXFSZ):
                    self.assertFalse(mask & (1 << (number - 1)), f"{number.name} ignored: {mask:x}")

    def test_no_command_outlives_a_run_killed_outright(self):
        # The interpreter (a script in COMSPEC) or the archiver the bundled
        # one execs in its place blocks; the run gets SIGKILL meanwhile.
        with harness.Drive() as drive:
            drive.build()
            drive.host("C:\\FILES").mkdir()
            comspec, pid_file = blocking_comspec(drive.root.parent)
            harness.shell_script(self.on_path(drive) / "pkzip", noting_pid(pid_file) + "exec sleep 600\n")
            for name, interpreter in (("COMSPEC", comspec), ("bundled", harness.helper_dir() / "zcommand")):
                with self.subTest(interpreter=name), open(os.devnull, "wb") as null, \
                        Child(drive, comspec=interpreter, stdout=null) as child:
                    command = wait_for_pid(self, pid_file, lambda: child.process.poll() is not None)
                    self.assertTrue(alive(command))
                    child.process.kill()
                    self.assertEqual(child.process.wait(timeout=TIMEOUT), -signal.SIGKILL)
                    deadline = time.monotonic() + 5
                    while alive(command) and time.monotonic() < deadline:
                        time.sleep(0.02)
                    if alive(command):
                        os.kill(command, signal.SIGKILL)
                        self.fail(f"the command ({name}) outlived the run")


@harness.posix_only("POSIX scripts as commands, signals and /proc")
@harness.native_only("QEMU user emulation refuses PR_SET_CHILD_SUBREAPER, on which the run's ending of its"
                     " commands' descendants relies; orphans there are the host's init's, out of the run's reach")
class Descendants(unittest.TestCase):
    """A sysop's COMSPEC script that starts each command as its child, and a
    slow archiver first on PATH that replaces the archive after a while: no
    process of the run is left once it has ended, so nothing changes the
    archive afterwards."""

    SLOW = 1.5  # how long the stand-in archiver sleeps before it writes

    def prepare(self, drive, comspec_body):
        drive.build()
        drive.write("C:\\FILES\\QCFILE.ZIP", OLD_TARGET["QCFILE.ZIP"])
        scratch = drive.root.parent
        self.pid_file = scratch / "pid"
        directory = scratch / "bin"
        directory.mkdir()
        archive = drive.host("C:\\FILES\\QCFILE.ZIP")
        harness.shell_script(directory / "pkzip", noting_pid(self.pid_file) +
                             f'sleep {self.SLOW}\nprintf replaced >"{archive}"\n')
        # Every process of the run inherits the mark, whatever group or
        # session it moves to; the test's own processes (tmux's) do not.
        self.marking = {"ZEPHLIST_RUN_MARK": f"{os.getpid()}-{id(drive)}"}
        self.mark = f"ZEPHLIST_RUN_MARK={self.marking['ZEPHLIST_RUN_MARK']}".encode()
        patcher = mock.patch.dict(os.environ, PATH=f"{directory}:{os.environ.get('PATH', '/usr/bin:/bin')}")
        patcher.start()
        self.addCleanup(patcher.stop)
        return harness.shell_script(scratch / "comspec", comspec_body)

    def marked(self):
        """The living processes that carry this run's mark."""
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if self.mark in environ.read().split(b"\0") and alive(int(entry)):
                        found.append(int(entry))
            except (OSError, ValueError):
                pass  # not a process, gone meanwhile, or another user's
        return found

    def check_nothing_left(self, drive):
        left = self.marked()
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(left, [], "processes of the run are left")
        # Longer than the stand-in would have slept, had it been left.
        time.sleep(self.SLOW + 1)
        self.assertEqual(drive.read("C:\\FILES\\QCFILE.ZIP"), OLD_TARGET["QCFILE.ZIP"])
        self.assertEqual(self.marked(), [])

    def test_a_signal_ends_every_process_of_the_run(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number.name), harness.Drive() as drive:
                comspec = self.prepare(drive, 'pkzip "$2"\n')  # a child of the script, no exec
                with open(os.devnull, "wb") as null, mock.patch.dict(os.environ, self.marking), \
                        Child(drive, comspec=comspec, stdout=null) as child:
                    wait_for_pid(self, self.pid_file, lambda: child.process.poll() is not None)
                    child.process.send_signal(number)
                    self.assertEqual(child.process.wait(timeout=TIMEOUT), 128 + number)
                    self.assertEqual(child.errors(), b"")
                self.check_nothing_left(drive)

    def test_what_a_command_leaves_running_is_ended_with_it(self):
        # In the command's group, and in a session of its own.
        with harness.Drive() as drive:
            comspec = self.prepare(drive, 'pkzip "$2" &\nsetsid pkzip "$2" &\n')
            result = harness.run(drive, ["C:\\FILES", "555-0199"], clock=CLOCK, comspec=comspec, env=self.marking)
            self.assertEqual(result.status, harness.NOT_ARCHIVED, result.stderr)
            self.check_nothing_left(drive)

    def in_tmux(self, drive, comspec):
        environment = {"ZEPHLIST_DRIVE_C": str(drive.root), "COMSPEC": str(comspec), "PATH": os.environ["PATH"],
                       "TERM": "xterm-256color", **self.marking}
        return tmux.TmuxSession([str(harness.program()), "C:\\FILES", "555-0199"], env=environment,
                                cwd=drive.host("C:\\BBS"))

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_a_command_reads_the_terminal(self):
        # In a group of its own, it holds the terminal's foreground meanwhile
        # (in the background it would be stopped at its first read).
        with harness.Drive() as drive:
            answers = drive.root.parent / "answers"
            comspec = self.prepare(drive, noting_pid(drive.root.parent / "pid") +
                                   f'read line && echo "$line" >>"{answers}"\n')
            with self.in_tmux(drive, comspec) as session:
                for number in range(4):  # one for each command
                    wait_for_pid(self, self.pid_file, session.exited)
                    session.send_keys(f"answer {number}", "Enter")
                self.assertEqual(session.wait_for_exit(), harness.NOT_ARCHIVED)
            self.assertEqual(answers.read_text(), "".join(f"answer {number}\n" for number in range(4)))

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_ctrl_z_and_fg_at_a_shell_stop_and_continue_the_run_with_the_command(self):
        with harness.Drive() as drive:
            scratch = drive.root.parent
            answers, status = scratch / "answers", scratch / "status"
            comspec = self.prepare(drive, noting_pid(scratch / "pid") + f'read line && echo "$line" >>"{answers}"\n')
            environment = {"ZEPHLIST_DRIVE_C": str(drive.root), "COMSPEC": str(comspec), "PATH": os.environ["PATH"],
                           "TERM": "xterm-256color", "PS1": tmux.PROMPT, "ENV": ""}
            with tmux.TmuxSession(["sh", "-i"], env=environment, cwd=drive.host("C:\\BBS")) as session:
                session.wait_for_text(tmux.PROMPT)
                session.send_keys(shlex.join([str(harness.program()), "C:\\FILES", "555-0199"]), literal=True)
                session.send_keys("Enter")
                command = wait_for_pid(self, self.pid_file, session.exited)
                shell = session.pid()
                with open(f"/proc/{shell}/task/{shell}/children") as children:
                    run = int(children.read().split()[0])
                session.send_keys("C-z")
                deadline = time.monotonic() + TIMEOUT
                while state(run) != "T" or state(command) != "T":
                    self.assertLess(time.monotonic(), deadline, "the run was not stopped")
                    time.sleep(0.02)
                session.send_keys("fg", "Enter")
                session.send_keys("answer 0", "Enter")
                for number in range(1, 4):
                    wait_for_pid(self, self.pid_file, session.exited)
                    session.send_keys(f"answer {number}", "Enter")
                while alive(run):
                    self.assertLess(time.monotonic(), deadline + TIMEOUT, "the run did not end")
                    time.sleep(0.02)
                session.send_keys(f'echo $? >"{status}"', "Enter")
                while not status.exists() or not status.read_text().endswith("\n"):
                    self.assertLess(time.monotonic(), deadline + TIMEOUT, "the shell did not answer")
                    time.sleep(0.02)
            self.assertEqual(status.read_text(), f"{harness.NOT_ARCHIVED}\n")
            self.assertEqual(answers.read_text(), "".join(f"answer {number}\n" for number in range(4)))

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_ctrl_c_at_the_terminal_ends_the_run_and_every_process_of_it(self):
        # The terminal's SIGINT reaches the command's group only.
        with harness.Drive() as drive:
            comspec = self.prepare(drive, 'pkzip "$2"\n')
            with self.in_tmux(drive, comspec) as session:
                wait_for_pid(self, self.pid_file, session.exited)
                session.send_keys("C-c")
                self.assertEqual(session.wait_for_exit(), 128 + signal.SIGINT)
                self.check_nothing_left(drive)


def noting_pid(pid_file):
    """A shell line that writes the shell's pid to pid_file, whole at once."""
    return f'echo $$ >"{pid_file}.part" && mv "{pid_file}.part" "{pid_file}"\n'


def blocking_comspec(directory):
    """A COMSPEC that notes its pid and then blocks opening a FIFO that
    nobody writes; and the pid file."""
    fifo = directory / "blocked"
    os.mkfifo(fifo)
    pid_file = directory / "pid"
    return harness.shell_script(directory / "comspec", noting_pid(pid_file) + f'read line <"{fifo}"\n'), pid_file


def wait_for_pid(test, pid_file, ended):
    """The pid a command notes in pid_file (then removed), once it has."""
    deadline = time.monotonic() + TIMEOUT
    while not pid_file.exists():
        test.assertFalse(ended(), "the run ended first")
        test.assertLess(time.monotonic(), deadline)
        time.sleep(0.01)
    pid = int(pid_file.read_text())
    pid_file.unlink()
    return pid

def state(pid):
    """The process's state letter in /proc ("T" when stopped)."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def alive(pid):
    """Whether the process runs: it exists and has not ended as a zombie
    (whose reaping is up to whoever adopted it)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


if __name__ == "__main__":
    unittest.main()
