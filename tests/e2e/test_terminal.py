"""The console on a real terminal: the installed program runs in a tmux pane
and the screen is read back with capture-pane, as the sysop would see it."""

import fcntl
import os
import shlex
import shutil
import signal
import struct
import termios
import time
import unittest

import harness
import mkbbs
import tmux

CLOCK = "1994-03-15 21:07:33"
STAMP = "03-15-1994 21:07:33"
ARGS = ["c:\\files", "555-0199"]
COMPRESSING = "Compressing C:\\FILES\\QCFILE.DIR and creating C:\\FILES\\QCFILE.ZIP"


def header(system_name="Harbour Light BBS"):
    """Rows 1 to 8 after the opening line."""
    return ["ZEPHLIST  3.00  01-03-94", "Quillcourt FREQ Directory Maintenance",
            "From: 1:342/17 Tarnweldon", "",
            f"C:\\FILES\\QCFILE.DIR created for {system_name} 555-0199", "",
            "Opening ZEPHLIST at " + STAMP, ""]


def sample(**replacements):
    """The sample BBS description with lines replaced (old text -> new)."""
    text = harness.SAMPLE.read_text(encoding="utf-8")
    for old, new in replacements.items():
        assert old in text, old
        text = text.replace(old, new)
    return text


# The code page 437 glyphs of the control bytes 0x01..0x1F and of 0x7F;
# Python's cp437 codec leaves those as control characters.
LOW_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyphs(data, utf8=True):
    """What the terminal shows for data bytes."""
    shown = []
    for byte in data:
        if 0x20 <= byte <= 0x7E:
            shown.append(chr(byte))
        elif byte == 0:
            shown.append(" ")
        elif not utf8:
            shown.append("?")
        elif byte < 0x20:
            shown.append(LOW_GLYPHS[byte - 1])
        elif byte == 0x7F:
            shown.append("⌂")
        else:
            shown.append(bytes([byte]).decode("cp437"))
    return "".join(shown)


def text_rows(lines, width=80):
    return [line.ljust(width) for line in lines]


def after_lines(top, lines, last_ended=True):
    """Rows 1 to 25 and the cursor at the end of a run that wrote the header
    rows `top` and then `lines` in the window of rows 9 to 24. Ending the
    window's last row scrolls it, so it then holds the last 15 lines. The
    run leaves the cursor on the row after the last one written."""
    shown = lines[-15:] if last_ended else lines[-16:]
    return text_rows(top + shown + [""] * (17 - len(shown))), (9 + len(shown), 1)


ESCAPE_SYSTEM = b"Harbour \x1b[5mLight"
ESCAPE_AREA = b"Escapes \x1b[2J\x1b[H"
# (name, size, description): retitling, clearing and moving, colours, the
# line-end and other controls, and every byte from 0x80 to 0xFF.
ESCAPE_FILES = [
    ("TITLE.ZIP", 100, b"\x1b]0;PWNED\x07 retitle \x1b]2;PWNED\x1b\\"),
    ("CLEAR.ZIP", 200, b"\x1b[2J\x1b[1;1H\x1b[25;1H\x1b[r\x1bc clear, home, reset"),
    ("COLOUR.ZIP", 300, b"\x1b[31mred \x1b[7mreverse \x1b[?25l\x1b[?1049h hidden"),
    ("CONTROL.ZIP", 400, b"one\rtwo\nthree\bfour\tfive\x00six\x0bseven\x0c"),
    ("LOW.ZIP", 500, bytes(range(1, 32)) + b"\x7f"),
    ("HIGH1.ZIP", 600, bytes(range(0x80, 0xB7))),
    ("HIGH2.ZIP", 700, bytes(range(0xB7, 0xEE))),
    ("HIGH3.ZIP", 800, bytes(range(0xEE, 0x100))),
]


def quoted(data):
    """A description value for mkbbs: every byte as \\xNN."""
    return '"' + "".join(f"\\x{byte:02x}" for byte in data) + '"'


ESCAPES = f"""
bbsdir C:\\BBS
system {quoted(ESCAPE_SYSTEM)}
mail 1
path log  C:\\BBS\\LOGS
path text C:\\BBS\\TEXT
path work C:\\BBS\\WORK
path data C:\\BBS\\DATA
area ESCAPES {quoted(ESCAPE_AREA)}
""" + "".join(f"  file {name} {size} {quoted(description)}\n"
              for name, size, description in ESCAPE_FILES)


def wait_for_file(session, path, timeout=30):
    """Polls for a file that a command creates, while the program runs."""
    deadline = time.monotonic() + timeout
    while not path.exists():
        if session.exited() or time.monotonic() > deadline:
            raise AssertionError(f"{path.name} not created:\n" + "\n".join(session.screen()))
        time.sleep(0.02)


def tty_state(session):
    """(echo, canonical input, bytes waiting to be read) of the pane's
    terminal, as a process started on it would find it."""
    fd = os.open(session.pane("#{pane_tty}"), os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        local_modes = termios.tcgetattr(fd)[3]
        pending = struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        os.close(fd)
    return bool(local_modes & termios.ECHO), bool(local_modes & termios.ICANON), pending


# Command interpreters for COMSPEC, as shell scripts; $2 is the command line.
# They record nothing: the program's lines are known from a transcript run.
PRINT_OPEN_LINE = 'printf "%s" "$2"\n'
PRINT_MANY_LINES = 'i=1; while [ $i -le 20 ]; do printf "%02d %s\\n" $i "$2"; i=$((i+1)); done\n'
PRINT_ON_ROW_25 = 'printf "\\033[25;1H\\033[K%s\\r" "$2"\n'
# Waits, when the command line holds $PAUSE_AT, until the test lets it go;
# the screen is complete when it says it has started.
PAUSE = tmux.SYNC_TERMINAL + """case "$2" in *"$PAUSE_AT"*)
  sync_terminal; : >"$PAUSE_DIR/started"
  while [ ! -e "$PAUSE_DIR/go" ]; do sleep 0.02; done;;
esac
"""


@harness.posix_only("a POSIX terminal in a tmux pane")
@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.drive = harness.Drive()
        self.addCleanup(self.drive.__exit__, None, None, None)
        self.scratch = self.drive.root.parent / "terminal"
        self.scratch.mkdir()

    def build(self, description=None):
        self.drive.build(description)
        self.drive.host("C:\\").joinpath("FILES").mkdir()

    def build_large(self, areas, per_area):
        """A generated BBS whose areas all share one data file (the sysop's
        own links: a run as root reads no file with a second name), so that
        a long listing takes little disk."""
        home = mkbbs.generate_bbs(self.drive.root, 1, per_area)
        self.drive.host("C:\\").joinpath("FILES").mkdir()
        data = self.drive.host("C:\\BBS\\DATA")
        (generated,) = data.iterdir()
        shared = generated.rename(data / "shared.records")
        records = []
        for number in range(areas):
            name = b"AREA%04d" % number
            records.append(mkbbs.area_record(name, b"Copy %d" % number))
            (data / (name.decode() + ".DAT")).symlink_to(shared.name)
        (home / "database.cfg").write_bytes(b"".join(records))

    def comspec(self, body, name="comspec"):
        """An interpreter that runs body, then has the bundled interpreter
        run the line, so that the run brings the archive up to date."""
        path = self.scratch / name
        path.write_text("#!/bin/sh\n" + body + f'exec "{harness.helper("zcommand")}" "$@"\n')
        path.chmod(0o755)
        return path

    def environment(self, comspec, term="xterm-256color", lang="C.UTF-8", extra=None):
        env = {"ZEPHLIST_DRIVE_C": str(self.drive.root), "TERM": term, "LANG": lang}
        if comspec is not None:
            env["COMSPEC"] = str(comspec)
        env.update(harness._frozen_clock(CLOCK, os.environ.get("ASAN_OPTIONS")))
        env.update(extra or {})
        return env

    def session(self, comspec, width=80, height=25, shell=False, command=None, **environment):
        """A pane running the program (or `command`) in C:\\BBS with the
        fixed clock; COMSPEC unset when comspec is None."""
        unset = ["LC_ALL", "LC_CTYPE", "COMSPEC"] + [name for name in os.environ
                                                     if name.startswith("ZEPHLIST_DRIVE_")]
        command = command or [str(harness.program()), *ARGS]
        session = tmux.TmuxSession(command, width, height,
                                   env=self.environment(comspec, **environment), unset=unset,
                                   cwd=self.drive.host("C:\\BBS"), shell=shell)
        session.start()
        self.addCleanup(session.close)
        return session

    def transcript(self):
        """The console lines of the same run in transcript mode."""
        result = harness.run(self.drive, ARGS, clock=CLOCK, comspec=self.drive.recorder())
        return [line.decode("cp437") for line in harness.transcript(result.stdout)]

    def assert_restored(self, session, height=25):
        self.assertEqual(session.scroll_region(), (1, height))
        before, after = session.terminal_modes()
        self.assertEqual(after, before, "terminal modes")

    def assert_interrupted(self, session, system_name):
        """The terminal restored, the header in place, and the shell's prompt
        alone on the row below the output, usable. Returns the rows as they
        were with the prompt, and its row."""
        self.assert_restored(session)
        session.wait_for_text(tmux.PROMPT)
        rows = session.screen()
        self.assertEqual(rows[:8], text_rows(header(system_name)))
        # The window was full: the program's last row was 23 or 24.
        row, column = session.cursor()
        self.assertIn(row, (24, 25))
        self.assertEqual((rows[row - 1], column), (tmux.PROMPT.ljust(80), len(tmux.PROMPT) + 1))
        self.assertEqual([text for text in rows[row:] if text.strip()], [])
        # What is typed there is echoed, and runs.
        session.send_keys("echo us''able", "Enter")
        session.wait_for_text("usable")
        after = session.screen()
        typed = after.index((tmux.PROMPT + "echo us''able").ljust(80))
        self.assertEqual(after[typed + 1], "usable".ljust(80))
        return rows, row

    def test_normal_run_keeps_the_header_and_leaves_the_terminal_as_found(self):
        self.build()
        window = self.transcript()[7:]
        self.assertGreater(len(window), 16, "the sample must scroll the window")
        self.assertEqual(window[-2:], ["", "Closing ZEPHLIST at " + STAMP])
        expected, cursor = after_lines(header(), window)
        comspec = self.comspec(":\n")
        for width, height, term in [(80, 25, "xterm-256color"), (100, 40, "screen")]:
            with self.subTest(size=f"{width}x{height}", term=term):
                session = self.session(comspec, width, height, term=term)
                self.assertEqual(session.wait_for_exit(), 0)
                rows = session.screen()
                self.assertEqual([row[:80] for row in rows[:25]], expected)
                # Nothing outside the top-left 80x25 cells.
                self.assertEqual([row[80:] for row in rows if row[80:].strip()], [])
                self.assertEqual([row for row in rows[25:] if row.strip()], [])
                self.assertEqual(session.cursor(), cursor)
                self.assert_restored(session, height)

    def test_escape_sequences_in_data_are_shown_as_glyphs(self):
        self.build(ESCAPES)
        for lang, utf8 in [("C.UTF-8", True), ("C", False)]:
            with self.subTest(lang=lang):
                pause = self.scratch / lang
                pause.mkdir()
                comspec = self.comspec(PAUSE, "pause")
                session = self.session(comspec, lang=lang, extra={
                    "PAUSE_AT": "PKZIP C:", "PAUSE_DIR": str(pause)})
                # Command 1 waits: the listing's lines are all in the window.
                wait_for_file(session, pause / "started")

                def shown(data):
                    return glyphs(data, utf8)
                window = ["", "  ESCAPES  " + shown(ESCAPE_AREA)]
                window += [f"{name:<12}{size:>9} {shown(description)}"
                           for name, size, description in ESCAPE_FILES]
                window += ["Building output files", "Creating PKZIP command strings"]
                rows = session.screen()
                self.assertEqual(rows[:8], text_rows(header(shown(ESCAPE_SYSTEM))))
                self.assertEqual(rows[8:8 + len(window)], text_rows(window))
                self.assertEqual(session.cursor(), (9 + len(window), 1))
                (pause / "go").touch()
                self.assertEqual(session.wait_for_exit(), 0)
                rows = session.screen()
                self.assertEqual(rows[:8], text_rows(header(shown(ESCAPE_SYSTEM))))
                self.assertEqual(rows[22], ("Closing ZEPHLIST at " + STAMP).ljust(80))
                self.assertNotIn("PWNED", session.pane("#{pane_title}"))
                # The cursor still shows; the main screen is still in use.
                self.assertEqual(session.pane("#{cursor_flag} #{alternate_on}"), "1 0")
                # No colour or attribute was ever applied.
                self.assertNotIn("\x1b", "".join(session.screen(escapes=True)))
                self.assert_restored(session)

    def test_output_of_commands_is_kept_and_the_run_goes_on_below_it(self):
        self.build()
        recorder = self.drive.recorder()
        result = harness.run(self.drive, ARGS, clock=CLOCK, comspec=recorder)
        lines = [line.decode("cp437") for line in harness.transcript(result.stdout)][7:]
        commands = [line.decode("cp437") for line in recorder.commands()]
        self.assertEqual(len(commands), 4)

        def with_output(output):
            """The window's lines with each command's own rows after the line
            written before it (commands 1 and 2 run back to back)."""
            after = {"Creating PKZIP command strings": commands[0:2], COMPRESSING: commands[2:3],
                     lines[lines.index("Closing ZEPHLIST at " + STAMP) - 2]: commands[3:4]}
            window = []
            for line in lines:
                window.append(line)
                for command in after.get(line, []):
                    window += output(command)
            return window

        cases = [
            # A message without a line end: the program's next line goes below it.
            ("open line", PRINT_OPEN_LINE, lambda command: [command], None),
            # More lines than the window holds: they scroll the window only.
            ("many lines", PRINT_MANY_LINES,
             lambda command: [f"{number:02d} {command}" for number in range(1, 21)], None),
            # A message on row 25, the cursor left at its start, below the
            # window: a line break first, which scrolls the full window.
            ("row 25", PRINT_ON_ROW_25, lambda command: [""], commands[3]),
        ]
        for name, script, output, row_25 in cases:
            with self.subTest(name):
                session = self.session(self.comspec(script, name.replace(" ", "-")))
                self.assertEqual(session.wait_for_exit(), 0)
                expected, cursor = after_lines(header(), with_output(output))
                if row_25 is not None:
                    expected[24] = row_25.ljust(80)
                self.assertEqual(session.screen(), expected)
                self.assertEqual(session.cursor(), cursor)
                self.assert_restored(session)

    def test_usage_screen_starts_at_the_cursor_and_shows_typed_lines_once(self):
        self.build()
        usage = ["Command line error in directory name and/or phone number", "", "Format is:",
                 "ZEPHLIST.EXE drive\\path phonenumber", "",
                 " drive\\path is the path to a FREQable file sub-directory",
                 " and phonenumber is the complete number for your BBS", "",
                 "Press <ENTER> to abort", "? a,b", "Redo from start", "? fine"]
        # Output already on the terminal: two lines, or in the larger one
        # more than 24, which the run first scrolls up to its window.
        for width, height, earlier in [(80, 25, 2), (100, 40, 30)]:
            with self.subTest(size=f"{width}x{height}"):
                before = [f"earlier line {number}" for number in range(1, earlier + 1)]
                command = ["sh", "-c", 'printf "%s\\n" "$@"; exec "$0" "c:\\\\files"',
                           str(harness.program()), *before]
                session = self.session(None, width, height, command=command)
                session.wait_for_text("? ")
                session.send_keys("a,b", "Enter")
                session.wait_for_text("Redo from start")
                session.send_keys("fine", "Enter")
                self.assertEqual(session.wait_for_exit(), 0)
                lines = (before + usage)[-23:]
                rows = session.screen()
                self.assertEqual([row[:80] for row in rows[:25]],
                                 text_rows(lines + [""] * (25 - len(lines))))
                self.assertEqual([row for row in rows if row[80:].strip()], [])
                self.assertEqual([row for row in rows[25:] if row.strip()], [])
                self.assertEqual(session.cursor(), (len(lines) + 1, 1))
                self.assert_restored(session, height)

    def test_fatal_report_waits_for_one_key_without_echo(self):
        # The text directory is missing: "Path not found" after command 3.
        self.build(sample(**{
            "path text  C:\\BBS\\TEXT": "path text  mkdir=no C:\\BBS\\NOTEXT",
            "textfile C:\\BBS\\TEXT\\ZIPCOMNT.TXT\n": "",
            "  | Harbour Light BBS - file list for request\n": "",
            "  | Call 555-0199, 24 hours, up to 14400 bps\n": ""}))
        lines = self.transcript()[7:]
        self.assertRegex(lines[-1],
                         r"^Path not found in module ZEPHLIST at address [0-9A-F]{4}:[0-9A-F]{4}$")
        typed = lines.index(COMPRESSING) + 1
        lines[typed:typed] = ["typed ahead"]
        lines += ["", "Hit any key to return to system"]
        # A key ends the wait and its line. An interrupt there ends the run
        # as one, the line left open.
        for key, status in [("x", 1), ("C-c", 128 + signal.SIGINT)]:
            with self.subTest(key=key):
                pause = self.scratch / key
                pause.mkdir()
                session = self.session(self.comspec(PAUSE), extra={"PAUSE_AT": "PKZIP -a",
                                                                   "PAUSE_DIR": str(pause)})
                wait_for_file(session, pause / "started")
                # Keys typed while command 3 runs do not answer the report's
                # prompt. The terminal echoes them where the command's output
                # would go.
                session.send_keys("typed ahead", literal=True)
                session.wait_for_text("typed ahead")
                (pause / "go").touch()
                session.wait_for_text("Hit any key to return to system")
                # The prompt is up: the terminal is in the key wait's mode,
                # nothing typed is left to read, and the run waits.
                self.assertEqual(tty_state(session), (False, False, 0))
                self.assertFalse(session.exited())
                session.send_keys(key)
                self.assertEqual(session.wait_for_exit(), status)
                # The key was not echoed.
                expected, cursor = after_lines(header(), lines, last_ended=key == "x")
                self.assertEqual(session.screen(), expected)
                self.assertEqual(session.cursor(), cursor)
                self.assert_restored(session)

    def test_interrupt_during_the_listing_restores_the_terminal(self):
        # A million file lines: the interrupt comes long before the end.
        self.build_large(areas=200, per_area=5000)
        session = self.session(self.comspec(":\n"), shell=True)
        session.wait_for_text(".ZIP ")
        session.send_keys("C-c")
        self.assertEqual(session.wait_for_exit(), 128 + signal.SIGINT)
        rows, _ = self.assert_interrupted(session, "Generated Test BBS")
        self.assertFalse(any("Building output files" in row for row in rows))

    def test_interrupt_during_a_command_restores_the_terminal(self):
        self.build()
        pause = self.scratch / "pause"
        pause.mkdir()
        session = self.session(self.comspec(PAUSE), shell=True,
                               extra={"PAUSE_AT": "PKZIP -a", "PAUSE_DIR": str(pause)})
        wait_for_file(session, pause / "started")
        session.send_keys("C-c")
        self.assertEqual(session.wait_for_exit(), 128 + signal.SIGINT)
        rows, prompt_row = self.assert_interrupted(session, "Harbour Light BBS")
        # The output up to the command, undisturbed; then at most the
        # terminal's echo of the interrupt, where the command's output went.
        lines = self.transcript()[7:]
        end = rows.index(COMPRESSING.ljust(80)) + 1
        self.assertEqual(rows[8:end], text_rows(lines[:lines.index(COMPRESSING) + 1][8 - end:]))
        self.assertEqual([row for row in rows[end:prompt_row - 1]
                          if row.strip() not in ("", "^C")], [])

    def test_ctrl_z_gives_the_terminal_back_and_fg_draws_the_screen_again(self):
        # Stopped during a command, from a shell with job control.
        self.build()
        window = self.transcript()[7:]
        expected, (end_row, _) = after_lines(header(), window)
        pause = self.scratch / "pause"
        pause.mkdir()
        session = self.session(self.comspec(PAUSE), command=["sh", "-i"],
                               extra={"PAUSE_AT": "PKZIP -a", "PAUSE_DIR": str(pause), "PS1": tmux.PROMPT})
        session.wait_for_text(tmux.PROMPT)
        session.send_keys(shlex.join([str(harness.program()), *ARGS]), literal=True)
        session.send_keys("Enter")
        wait_for_file(session, pause / "started")
        session.send_keys("C-z")
        session.wait_for_text("Stopped")
        self.assertEqual(session.scroll_region(), (1, 25))
        session.send_keys("fg", "Enter")
        (pause / "go").touch()
        session.wait_for_text("Closing ZEPHLIST at " + STAMP)
        deadline = time.monotonic() + 30
        while session.cursor() != (end_row, len(tmux.PROMPT) + 1):
            self.assertLess(time.monotonic(), deadline, "\n".join(session.screen()))
            time.sleep(0.05)
        rows = session.screen()
        self.assertEqual(rows[:end_row - 1], expected[:end_row - 1])
        self.assertEqual(rows[end_row - 1], tmux.PROMPT.ljust(80))
        self.assertEqual(session.scroll_region(), (1, 25))


    def test_ctrl_z_in_the_key_wait_and_fg_draw_the_screen_and_wait_for_one_key_again(self):
        # The text directory is missing: the report waits for a key.
        self.build(sample(**{
            "path text  C:\\BBS\\TEXT": "path text  mkdir=no C:\\BBS\\NOTEXT",
            "textfile C:\\BBS\\TEXT\\ZIPCOMNT.TXT\n": "",
            "  | Harbour Light BBS - file list for request\n": "",
            "  | Call 555-0199, 24 hours, up to 14400 bps\n": ""}))
        lines = self.transcript()[7:] + ["", "Hit any key to return to system"]
        expected, (end_row, _) = after_lines(header(), lines)
        session = self.session(self.comspec(":\n"), command=["sh", "-i"], extra={"PS1": tmux.PROMPT})
        session.wait_for_text(tmux.PROMPT)
        session.send_keys(shlex.join([str(harness.program()), *ARGS]), literal=True)
        session.send_keys("Enter")
        session.wait_for_text("Hit any key to return to system")
        waiting = session.screen()
        self.assertEqual(tty_state(session), (False, False, 0))
        session.send_keys("C-z")
        session.wait_for_text("Stopped")
        # The shell has the terminal as it was: whole, echoing, by lines.
        self.assertEqual(session.scroll_region(), (1, 25))
        self.assertEqual(tty_state(session)[:2], (True, True))
        session.send_keys("fg", "Enter")
        deadline = time.monotonic() + 30
        while session.screen() != waiting:
            self.assertLess(time.monotonic(), deadline, "\n".join(session.screen()))
            time.sleep(0.05)
        self.assertEqual(tty_state(session), (False, False, 0))
        # One key, not echoed, ends the wait; nothing of it reaches the shell.
        session.send_keys("x")
        rows = self.wait_for_prompt(session)
        self.assertEqual(rows[:end_row - 1], expected[:end_row - 1])
        self.assertEqual(session.cursor(), (end_row, len(tmux.PROMPT) + 1))
        session.send_keys("echo us''able", "Enter")
        session.wait_for_text("usable")
        after = session.screen()
        self.assertEqual(after[after.index((tmux.PROMPT + "echo us''able").ljust(80)) + 1], "usable".ljust(80))

    def wait_for_prompt(self, session):
        """The rows once the shell's prompt stands alone at the cursor."""
        deadline = time.monotonic() + 30
        while True:
            rows = session.screen()
            row, column = session.cursor()
            if rows[row - 1] == tmux.PROMPT.ljust(80) and column == len(tmux.PROMPT) + 1:
                return rows
            self.assertLess(time.monotonic(), deadline, "\n".join(rows))
            time.sleep(0.05)

if __name__ == "__main__":
    unittest.main()
