"""The Windows console under Wine, in a tmux pane that Wine makes a console:
terminal mode is chosen in a window of at least 80x25 and the transcript in
a smaller one, and the fatal report's key wait reads one key from the
console input. Wine's console reports the cursor imprecisely after
virtual-terminal sequences, so the layout of rows is not compared here; the
renderer's output is tested through its seam in the unit tests."""

import shutil
import time
import unittest

import harness
from tmux import TmuxSession


@unittest.skipUnless(harness.WINDOWS, "Windows only: the Windows build under Wine")
@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class WindowsConsole(unittest.TestCase):
    def session(self, drive, target, width, height):
        return TmuxSession(harness.command(harness.program(), [target, "555-0199"]), width=width,
                           height=height, cwd=drive.host("C:\\BBS"),
                           env={"TERM": "xterm", "ZEPHLIST_DRIVE_C": harness.path_for_program(drive.root),
                                **harness.interpreter_environment(harness.program_doing_nothing())})

    def test_terminal_mode_in_a_window_of_80x25_and_the_transcript_in_a_smaller_one(self):
        for width, windowed in ((100, True), (70, False)):
            with self.subTest(width=width), harness.Drive() as drive:
                drive.build()
                (drive.root / "FILES").mkdir()
                with self.session(drive, "C:\\FILES", width, 40) as session:
                    # Its commands make no archive.
                    self.assertEqual(session.wait_for_exit(timeout=120), harness.NOT_ARCHIVED)
                    screen = "\n".join(session.screen())
                    # The sample's first area scrolls out of rows 9 to 24 in
                    # terminal mode; a transcript keeps every line.
                    self.assertIn("Closing ZEPHLIST at", screen)
                    self.assertEqual("STARTREK.ZIP" in screen, not windowed)

    def test_the_key_wait_reads_one_key_from_the_console(self):
        with harness.Drive() as drive:
            drive.build()
            with self.session(drive, "C:\\NOWHERE", 100, 30) as session:
                session.wait_for_text("Hit any key to return to system", timeout=120)
                time.sleep(1)
                self.assertFalse(session.exited(), "the run ended without a key")
                session.send_keys("x", literal=True)
                self.assertEqual(session.wait_for_exit(timeout=60), 1)


if __name__ == "__main__":
    unittest.main()
