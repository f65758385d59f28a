"""Runs a command in a detached tmux session of a given size, for end-to-end
tests that look at the screen as a person would.

    with TmuxSession(["zephlist", "c:\\files", "555"], width=80, height=25,
                     env={"TERM": "xterm"}, cwd=bbs) as session:
        session.wait_for_exit()
        rows = session.screen()

Each session has its own tmux server (its own socket) and no status line.
The pane stays open after the command has ended, with the screen, cursor and
scrolling region as the command left them: a shell waits in it, silent, or
with shell=True an interactive one whose prompt PROMPT appears where the
command left the cursor. (tmux's own remain-on-exit notice would scroll the
pane and reset its scrolling region.) The terminal's modes (stty -g) are
recorded before and after the command, and the exit status only once tmux
has drawn all the command's output.
"""

import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import uuid

# A shell function for scripts in the pane: returns once tmux has drawn
# everything written to the pane before, by asking for the cursor position
# (tmux answers in order) and reading the answer up to its final R. A
# program's helper that has not quite ended yet (Wine's console, on a busy
# machine) may still read the terminal or set its modes back: then no answer
# comes, and the modes are set and the question asked again every two
# seconds; answers to questions asked more than once are read to their end.
SYNC_TERMINAL = """sync_terminal() {
  saved=$(stty -g); asked=0
  until [ "${c:-}" = R ]; do
    stty -echo -icanon min 1 time 0
    printf '\\033[6n'; asked=$((asked + 1))
    while c=$(timeout --foreground 2 dd bs=1 count=1 2>/dev/null) && [ -n "$c" ] && [ "$c" != R ]; do :; done
  done
  if [ $asked -gt 1 ]; then
    stty min 0 time 10
    while [ -n "$(dd bs=64 count=1 2>/dev/null)" ]; do :; done
  fi
  c=; stty "$saved"
}
"""

# Runs the command (its pid written first, by exec'ing from a shell that
# knows it), writes the terminal modes and its exit status, then waits. Ctrl-C
# in the pane must not end the waiting shell, so it traps SIGINT with a
# handler (an ignored signal would be inherited by the command).
_WRAPPER = SYNC_TERMINAL + """d=$1; shift
trap : INT
stty -g >"$d/modes.before"
sh -c 'echo $$ >"$0/pid"; exec "$@"' "$d" "$@"
status=$?
stty -g >"$d/modes.after"
sync_terminal
echo $status >"$d/status.part"; mv "$d/status.part" "$d/status"
"""
_WAIT = "exec sleep 1000000\n"
PROMPT = "prompt> "
_SHELL = f"export PS1='{PROMPT}'; unset ENV; exec sh -i\n"


class TmuxSession:
    def __init__(self, command, width=80, height=25, env=None, unset=(), cwd=None,
                 shell=False):
        """command: a list of arguments. env: variables set for the command
        (added to the environment tmux gives it, which sets TERM itself).
        unset: names removed from it. shell: an interactive shell follows."""
        self.command = list(command)
        self.width = width
        self.height = height
        self.env = dict(env or {})
        self.unset = list(unset)
        self.cwd = cwd
        self.shell = shell
        self.socket = "zephlist-" + uuid.uuid4().hex[:12]
        self._dir = None
        self._socket_path = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def tmux(self, *arguments, check=True):
        result = subprocess.run(
            ["tmux", "-L", self.socket, *arguments],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            check=False)
        if check and result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def start(self):
        self._dir = tempfile.mkdtemp(prefix="tmux-session-")
        config = os.path.join(self._dir, "tmux.conf")
        with open(config, "w") as handle:
            handle.write("set -g status off\n"
                         "set -g remain-on-exit on\n"
                         "set -g history-limit 5000\n")
        command = ["env"]
        for name in self.unset:
            command += ["-u", name]
        command += [f"{name}={value}" for name, value in self.env.items()]
        command += self.command
        arguments = ["-f", config, "new-session", "-d", "-s", "main",
                     "-x", str(self.width), "-y", str(self.height)]
        if self.cwd is not None:
            arguments += ["-c", str(self.cwd)]
        wrapper = _WRAPPER + (_SHELL if self.shell else _WAIT)
        arguments.append(shlex.join(["sh", "-c", wrapper, "sh", self._dir, *command]))
        self.tmux(*arguments)
        self._socket_path = self.pane("#{socket_path}")

    def pane(self, format_text):
        """A tmux format of the pane, e.g. "#{cursor_y}"."""
        return self.tmux("display-message", "-p", "-t", "main", format_text).strip()

    def exited(self):
        return os.path.exists(os.path.join(self._dir, "status"))

    def wait_for_exit(self, timeout=30):
        """The command's exit status (128 + N for signal N), once it has ended."""
        deadline = time.monotonic() + timeout
        while not self.exited():
            if time.monotonic() > deadline:
                raise TimeoutError(f"still running after {timeout}s:\n" + "\n".join(self.screen()))
            time.sleep(0.05)
        with open(os.path.join(self._dir, "status")) as handle:
            return int(handle.read())

    def terminal_modes(self):
        """The terminal's modes (stty -g) before and after the command, once
        it has ended."""
        def read(name):
            with open(os.path.join(self._dir, name)) as handle:
                return handle.read().strip()
        return read("modes.before"), read("modes.after")

    def pid(self, timeout=10):
        """The command's process id."""
        path = os.path.join(self._dir, "pid")
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(path) as handle:
                    text = handle.read().strip()
                if text:
                    return int(text)
            except FileNotFoundError:
                pass
            if time.monotonic() > deadline:
                raise TimeoutError("the command did not start")
            time.sleep(0.02)

    def kill(self, signal_number=signal.SIGTERM):
        os.kill(self.pid(), signal_number)

    def wait_for_text(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while not any(text in row for row in self.screen()):
            if time.monotonic() > deadline:
                raise TimeoutError(f"{text!r} not shown after {timeout}s:\n" + "\n".join(self.screen()))
            time.sleep(0.05)

    def send_keys(self, *keys, literal=False):
        """tmux key names ("Enter", "C-c"), or literal text with literal=True."""
        self.tmux("send-keys", "-t", "main", *(["-l"] if literal else []), *keys)

    def screen(self, escapes=False):
        """The visible rows, each padded to the width (trailing blanks kept),
        with the colour and attribute sequences too when escapes is set."""
        arguments = ["capture-pane", "-p", "-N", "-t", "main"]
        if escapes:
            arguments.append("-e")
        rows = self.tmux(*arguments).split("\n")[:self.height]
        rows += [""] * (self.height - len(rows))
        return rows if escapes else [row.ljust(self.width) for row in rows]

    def cursor(self):
        """(row, column), counted from 1."""
        x, y = self.pane("#{cursor_x} #{cursor_y}").split()
        return int(y) + 1, int(x) + 1

    def scroll_region(self):
        """(first row, last row) of the scrolling region, counted from 1."""
        upper, lower = self.pane("#{scroll_region_upper} #{scroll_region_lower}").split()
        return int(upper) + 1, int(lower) + 1

    def close(self):
        self.tmux("kill-server", check=False)
        # The server leaves its socket behind.
        if self._socket_path:
            try:
                os.unlink(self._socket_path)
            except FileNotFoundError:
                pass
            self._socket_path = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None
