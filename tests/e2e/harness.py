"""Shared helpers for the end-to-end tests: a temporary drive C:, fixtures
written by mkbbs, and runs of the installed program.

    with harness.Drive() as drive:
        drive.build()                     # the bundled sample BBS
        recorder = drive.recorder()
        result = harness.run(drive, ["c:\\files", "555-0199"], comspec=recorder,
                             clock="1994-03-15 21:07:33")
        status, stdout, stderr = result

ZEPHLIST_PREFIX names the installed tree (bin/zephlist, libexec/zephlist/);
ZEPHLIST_SOURCE the repository (defaults to the one holding this file).

ZEPHLIST_EMULATED=<multiarch triple> says the tree is a Linux cross build
whose programs run under QEMU user emulation, started through the kernel's
binfmt handlers; tests that emulation cannot carry are marked native_only.

ZEPHLIST_HOST=windows runs the Windows build instead (bin/zephlist.exe, its
helpers beside it) under Wine through the runner ZEPHLIST_WINE: host paths
handed to the program become Windows paths (on Wine's drive Z:, the host's
root), and byte arguments
reach it as the code page 437 characters they stand for. Tests that need a
POSIX terminal, signals or tmux are marked posix_only.
"""

import atexit
import grp
import functools
import glob
import os
import pwd
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest
from pathlib import Path
from typing import NamedTuple

SOURCE = Path(os.environ.get("ZEPHLIST_SOURCE") or Path(__file__).resolve().parents[2])
sys.path.insert(0, str(SOURCE / "tools" / "mkbbs"))
import mkbbs  # noqa: E402

SAMPLE = SOURCE / "sample" / "bbs.txt"
WINDOWS = os.environ.get("ZEPHLIST_HOST") == "windows"
# The multiarch triple of a Linux cross build whose programs run under QEMU
# user emulation (aarch64-linux-gnu, arm-linux-gnueabihf); empty when native.
EMULATED = os.environ.get("ZEPHLIST_EMULATED", "")
# The transcript's character set follows the locale's: every program the
# tests start runs in a UTF-8 locale unless the test gives another.
os.environ["LC_ALL"] = "C.UTF-8"
# A 32-bit build with a 64-bit time_t (armhf): the library that hands its
# 64-bit clock calls to libfaketime's 32-bit ones (tests/time64).
TIME64_BRIDGE = os.environ.get("ZEPHLIST_TIME64_BRIDGE", "")
# The 32-bit Windows build, whose programs run in 32-bit Wine: i386 Linux
# processes, which preload the i386 libfaketime.
WINE32 = WINDOWS and os.environ.get("ZEPHLIST_WINDOWS_BITS") == "32"


def posix_only(reason):
    """Skips a test or class on the Windows runner, saying why."""
    return unittest.skipIf(WINDOWS, f"POSIX only: {reason}")


def native_only(reason):
    """Skips a test under QEMU user emulation, saying why."""
    return unittest.skipIf(bool(EMULATED), f"not under emulation: {reason}")


def _reachable_by_all(path):
    """Whether every user may reach path: each folder on the way searchable
    by others."""
    for folder in [path, *path.parents]:
        if not os.stat(folder).st_mode & 0o001:
            return False
    return True


@functools.cache
def prefix():
    """The installed tree; the test is skipped when it is not given. A run
    as root may take another user, who must reach the program's helpers: a
    tree in a folder others cannot enter (a clone in root's home, mode 0700)
    is copied for this process into one they can, removed at its end."""
    value = os.environ.get("ZEPHLIST_PREFIX")
    if not value:
        raise unittest.SkipTest("ZEPHLIST_PREFIX is not set (ctest sets it)")
    tree = Path(value)
    if WINDOWS or os.geteuid() != 0 or _reachable_by_all(tree):
        return tree
    reachable = Path(tempfile.mkdtemp(prefix="zephlist-prefix-", dir="/tmp"))
    atexit.register(shutil.rmtree, reachable, ignore_errors=True)
    reachable.chmod(0o755)
    copy = reachable / "installed"
    shutil.copytree(tree, copy, symlinks=True)
    return copy


class TestUsers:
    """Users and groups made for one test case with useradd and groupadd
    (names of this process alone: other worktrees run the same tests at the
    same time), removed at its end. The case is skipped, with the reason,
    where they cannot be made."""

    _made = 0

    def __init__(self, test):
        if WINDOWS or os.geteuid() != 0:
            test.skipTest("needs root, to make users and run as root")
        self._tools = {name: shutil.which(name) for name in ("useradd", "userdel", "groupadd", "groupdel")}
        missing = [name for name, path in self._tools.items() if path is None]
        if missing:
            test.skipTest(f"{', '.join(missing)} not installed (package passwd)")
        self._test = test

    def _name(self, kind):
        TestUsers._made += 1
        return f"zl{kind}{os.getpid()}x{TestUsers._made}"

    def _tool(self, name, *args):
        # The user database's lock may be held by another worktree's run.
        for _ in range(20):
            result = subprocess.run([self._tools[name], *args], capture_output=True, timeout=60)
            if result.returncode != 10:  # 10: the files could not be locked
                break
        if result.returncode != 0:
            raise AssertionError(f"{name} {' '.join(args)}: {result.stderr.decode(errors='replace')}")

    def user(self):
        """A new user with a group of its own: its pwd entry."""
        name = self._name("u")
        self._tool("useradd", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name)
        self._test.addCleanup(self._tool, "userdel", name)
        return pwd.getpwnam(name)

    def group(self):
        """A new group no user is in: its number."""
        name = self._name("g")
        self._tool("groupadd", name)
        self._test.addCleanup(self._tool, "groupdel", name)
        return grp.getgrnam(name).gr_gid


def program():
    return prefix() / "bin" / ("zephlist.exe" if WINDOWS else "zephlist")


def helper_dir():
    return prefix() / "bin" if WINDOWS else prefix() / "libexec" / "zephlist"


def helper(name):
    """A bundled helper program of the installed tree."""
    return helper_dir() / (name + ".exe" if WINDOWS else name)


def wine():
    """The Wine runner of the Windows build (tests/wine)."""
    return os.environ.get("ZEPHLIST_WINE") or str(SOURCE / "tests" / "wine")


def path_for_program(path):
    """A host path as the program under test takes it: unchanged on POSIX, the
    Windows path on the Windows runner, where drive Z: is the host's root."""
    if not WINDOWS:
        return str(path)
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# What Wine, or tests/wine readying it, writes when it could not start a
# program at all, before the program ran (their own words; the programs
# under test never write these).
WINE_START_FAILED = re.compile(rb"^(wine: |wine client error|Application could not be started|"
                               rb"ShellExecuteEx failed|tests/wine: )", re.MULTILINE)
WINE_START_ATTEMPTS = 3


def _wine_did_not_start(argv, attempt, status, errors):
    """Whether a Wine start failed before the program ran; if so, says why."""
    if isinstance(errors, str):
        errors = errors.encode()
    if not WINDOWS or status == 0 or not WINE_START_FAILED.search(errors or b""):
        return False
    print(f"harness: Wine did not start {argv[1] if len(argv) > 1 else argv[0]} "
          f"(attempt {attempt} of {WINE_START_ATTEMPTS}, status {status}): "
          f"{errors.decode(errors='replace').strip()}", file=sys.stderr)
    return True


def run_to_end(argv, *, speaks=False, **options):
    """subprocess.run(argv, **options) with standard error captured. Under
    Wine a start that failed before the program ran is made again, up to
    three times in all, each failure's reason printed. speaks: the program
    writes on standard output or error whenever it ends by itself, so a
    failed run that wrote on neither was ended by Wine, not by it."""
    if not options.get("capture_output"):
        options.setdefault("stderr", subprocess.PIPE)
    for attempt in range(1, WINE_START_ATTEMPTS + 1):
        done = _run(argv, **options)
        errors = done.stderr
        if speaks and done.returncode != 0 and not done.stdout and not errors:
            errors = b"wine: the run ended in failure without a word on either stream"
        if not _wine_did_not_start(argv, attempt, done.returncode, errors):
            break
    return done


def _run(argv, *, input=None, timeout=None, capture_output=False, **options):
    """subprocess.run(argv, ...), then the libfaketime pair that the program
    may have made under its own process id removed (remove_faketime_pair_of)."""
    if capture_output:
        options["stdout"] = options["stderr"] = subprocess.PIPE
    if input is not None:
        options["stdin"] = subprocess.PIPE
    with subprocess.Popen(argv, **options) as process:
        try:
            stdout, stderr = process.communicate(input, timeout=timeout)
        except BaseException:
            process.kill()
            process.wait()
            raise
        finally:
            remove_faketime_pair_of(process, options.get("env"))
    return subprocess.CompletedProcess(argv, process.returncode, stdout, stderr)


def start_running(argv, running, **options):
    """(process, whether it runs): subprocess.Popen(argv, **options) with
    standard error a pipe, and running(process), which tells once the
    program is seen running (True) or has ended (False). Under Wine a start
    that ended with Wine's words for a failed start is made again, as by
    run_to_end."""
    options["stderr"] = subprocess.PIPE
    for attempt in range(1, WINE_START_ATTEMPTS + 1):
        process = subprocess.Popen(argv, **options)
        if running(process):
            return process, True
        if process.poll() is None or not _wine_did_not_start(argv, attempt, process.wait(),
                                                               process.stderr.read()):
            break
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream is not None:
                stream.close()
    return process, False


def command(path, args):
    """The argument vector that starts the program at `path` with `args`
    (str or bytes)."""
    if not WINDOWS:
        return [str(path), *args]
    return [wine(), str(path), *(arg.decode("cp437") if isinstance(arg, bytes) else arg
                                 for arg in args)]


_RECORDER = """\
#!{python} -I
# Records the command line handed to the interpreter ("/C", line) and keeps a
# copy of the FILE_ID.DIZ it names, found on drive C: like the program finds it.
import os, shutil, sys
sys.path.insert(0, {tools!r})
import mkbbs
line = os.fsencode(sys.argv[2]) if len(sys.argv) > 2 else b""
with open({log!r}, "ab") as log:
    log.write(line + b"\\n")
drive = os.environ["ZEPHLIST_DRIVE_C"]
cwd = b"\\\\" + os.fsencode(os.path.relpath(os.getcwd(), os.path.realpath(drive)))
for word in line.split(b" "):
    if word.upper().endswith(b"FILE_ID.DIZ"):
        try:
            path = mkbbs.host_path(drive, word, cwd)
        except mkbbs.BbsError:
            continue
        if path.is_file():
            shutil.copyfile(path, {diz!r})
"""


class Recorder:
    """A command interpreter that only records what it is asked: a script for
    COMSPEC on POSIX; on Windows the record_command program built for
    ZEPHLIST_COMSPEC (ZEPHLIST_RECORDER), told by the run's environment where
    to record."""

    def __init__(self, directory):
        self.log = directory / "commands"
        self.diz = directory / "FILE_ID.DIZ"
        if WINDOWS:
            self.path = Path(os.environ["ZEPHLIST_RECORDER"])
            return
        self.path = directory / "record-comspec"
        self.path.write_text(_RECORDER.format(
            python=sys.executable, tools=str(SOURCE / "tools" / "mkbbs"), log=str(self.log),
            diz=str(self.diz)))
        self.path.chmod(0o755)

    def environment(self):
        """What the recorder needs in the environment of the run."""
        if not WINDOWS:
            return {}
        return {"ZEPHLIST_RECORD_LOG": path_for_program(self.log),
                "ZEPHLIST_RECORD_DIZ": path_for_program(self.diz)}

    def commands(self):
        """The command lines received so far, as bytes, in order."""
        return self.log.read_bytes().splitlines() if self.log.exists() else []

    def description_file(self):
        """The last FILE_ID.DIZ named in a command, as it was then; or None."""
        return self.diz.read_bytes() if self.diz.exists() else None


def interpreter_environment(comspec):
    """The variables that make comspec (a Recorder or a program path) the
    run's command interpreter: COMSPEC on POSIX; ZEPHLIST_COMSPEC on Windows,
    where COMSPEC names cmd.exe and is not consulted."""
    name = "ZEPHLIST_COMSPEC" if WINDOWS else "COMSPEC"
    if isinstance(comspec, Recorder):
        return {name: path_for_program(comspec.path), **comspec.environment()}
    return {name: path_for_program(comspec)}


def shell_script(path, body):
    """`path` made an executable POSIX shell script running `body`."""
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(0o755)
    return path


def program_doing_nothing():
    """An interpreter that runs nothing and succeeds."""
    if WINDOWS:
        return os.environ["ZEPHLIST_RECORDER"]  # records nowhere when not told where
    return shutil.which("true") or "/bin/true"


class Drive:
    """A temporary host directory that plays drive C:, removed at the end.
    native: the drive is for a program of this host even on the Windows
    runner (the parity tests' Linux reference): its names are the DOS bytes
    and the program gets host paths."""

    def __init__(self, native=False):
        self.windows = WINDOWS and not native
        self._temporary = tempfile.TemporaryDirectory(prefix="zephlist-e2e-")
        base = Path(self._temporary.name)
        self.root = base / "c"
        self.root.mkdir()
        self._scratch = base / "scratch"
        self._scratch.mkdir()
        self._recorders = 0

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self._temporary.cleanup()

    def host(self, dos_path, cwd="\\"):
        """The host path of a DOS path on this drive. Under Wine a host name
        is UTF-8, so a DOS name byte stands for its code page 437 letter."""
        if self.windows and isinstance(dos_path, bytes):
            dos_path = dos_path.decode("cp437").encode("utf-8")
        return mkbbs.host_path(self.root, dos_path, cwd)

    def build(self, description=None, bbs_dir=None):
        """Writes a BBS from description text (the sample when None); returns
        the BBS directory's host path."""
        text = SAMPLE.read_text(encoding="utf-8") if description is None else description
        return mkbbs.build(text, self.root, bbs_dir)

    def write(self, dos_path, data):
        path = self.host(dos_path)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    def read(self, dos_path):
        return self.host(dos_path).read_bytes()

    def recorder(self):
        directory = self._scratch / f"recorder{self._recorders}"
        self._recorders += 1
        directory.mkdir()
        return Recorder(directory)

    def snapshot(self):
        return snapshot(self.root)


class Result(NamedTuple):
    status: int
    stdout: bytes
    stderr: bytes


# The status of a run that ended as designed but whose commands did not
# bring the archive up to date, as an interpreter that only records its
# command lines or does nothing leaves it.
NOT_ARCHIVED = 3
# The status of a run that was cancelled: it showed and logged a cancel
# message and listed nothing.
CANCELLED = 4


def not_archived_line(drive, target="C:\\FILES", fault=b"is missing"):
    """The line on standard error of a run whose archive in the target
    directory was not brought up to date for the reason `fault`."""
    # Under Wine the host root is drive Z:, and the program writes "/".
    archive = (b"Z:" if WINDOWS else b"") + os.fsencode(str(drive.host(target))) + b"/QCFILE.ZIP"
    return b"zephlist: the archive was not brought up to date: " + archive + b" " + fault + b"\n"


@functools.lru_cache(maxsize=None)
def _foreign_preload(target_triple):
    """A folder where $LIB/libfaketime.so.1 is the libfaketime of another
    architecture (the target's, or i386 for 32-bit Wine) for the programs
    under test, and for the host's own programs that they or a test start
    (shells, recorders) the C library they load anyway: each loader puts its
    own multiarch folder in place of $LIB. The host's programs keep the real
    clock, and none of them shares libfaketime's state with a program of
    another architecture, whose semaphores are laid out otherwise (32-bit
    armhf and i386)."""
    target = f"/usr/lib/{target_triple}/faketime/libfaketime.so.1"
    if not os.path.exists(target):
        raise unittest.SkipTest(f"libfaketime is not installed for {target_triple} (package libfaketime)")
    folder = tempfile.mkdtemp(prefix="zephlist-preload-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    host = sysconfig.get_config_var("MULTIARCH")
    bridge = TIME64_BRIDGE if target_triple == EMULATED else ""
    for triple, library, bridged in ((target_triple, target, bridge),
                                     (host, f"/lib/{host}/libc.so.6", f"/lib/{host}/libc.so.6" if bridge else "")):
        os.makedirs(os.path.join(folder, "lib", triple))
        os.symlink(library, os.path.join(folder, "lib", triple, "libfaketime.so.1"))
        if bridged:
            os.symlink(bridged, os.path.join(folder, "lib", triple, "time64_bridge.so"))
    return folder


@functools.lru_cache(maxsize=None)
def _wine32_preload():
    """The LD_PRELOAD value for 32-bit Wine: the i386 libfaketime, and before
    it the bridge of tests/time64 that answers glibc's 64-bit-time clock
    reads, which libfaketime does not replace, built here for i386 (the
    host's own programs load the C library for both)."""
    folder = Path(_foreign_preload("i386-linux-gnu"))
    host = sysconfig.get_config_var("MULTIARCH")
    source = Path(__file__).resolve().parent.parent / "time64" / "time64_bridge.c"
    built = subprocess.run(["gcc", "-m32", "-shared", "-fPIC", "-ffreestanding", "-nostdlib", "-O2", "-o",
                            str(folder / "lib" / "i386-linux-gnu" / "time64_bridge.so"), str(source)],
                           capture_output=True)
    if built.returncode != 0:
        raise RuntimeError("cannot build time64_bridge.so: " + (built.stdout + built.stderr).decode(errors="replace"))
    os.symlink(f"/lib/{host}/libc.so.6", folder / "lib" / host / "time64_bridge.so")
    return f"{folder}/$LIB/time64_bridge.so {folder}/$LIB/libfaketime.so.1"


def faketime_library(native=False):
    """The LD_PRELOAD value that freezes the clock of the programs under
    test; with native set, of the host's own programs."""
    if EMULATED and not native:
        preload = _foreign_preload(EMULATED)
        bridge = " " + preload + "/$LIB/time64_bridge.so" if TIME64_BRIDGE else ""
        return preload + "/$LIB/libfaketime.so.1" + bridge
    if WINE32 and not native:
        return _wine32_preload()
    # The library of this machine's architecture: other architectures' copies
    # may be installed beside it (multiarch) and cannot be preloaded.
    library = Path("/usr/lib") / (sysconfig.get_config_var("MULTIARCH") or "") / "faketime/libfaketime.so.1"
    if library.is_file():
        return str(library)
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    if not found:
        raise unittest.SkipTest("libfaketime is not installed (package faketime)")
    return found[0]


def check_archive_readers(test, path):
    """unzip and 7z each test the archive, in a subtest of its own that is
    skipped with the reason when the reader is not installed."""
    for reader in (["unzip", "-tqq", str(path)], ["7z", "t", str(path)]):
        with test.subTest(reader=reader[0]):
            if shutil.which(reader[0]) is None:
                test.skipTest(reader[0] + " is not installed")
            result = subprocess.run(reader, capture_output=True, stdin=subprocess.DEVNULL, timeout=60)
            test.assertEqual(result.returncode, 0, result.stdout + result.stderr)


def run(drive, args, *, cwd="C:\\BBS", clock=None, comspec=None, stdin=b"", env=None,
        timeout=60, program_path=None, processors=None, starter=()):
    """Runs the installed program with ZEPHLIST_DRIVE_C = the drive.

    args: the arguments (str or bytes). cwd: a DOS path on the drive, or a
    pathlib.Path on the host. clock: "YYYY-MM-DD HH:MM:SS[.cc]", a clock
    that stands still at that local time (hundredths optional). comspec: a
    Recorder or a program path; None leaves the interpreter variable
    unset (COMSPEC; ZEPHLIST_COMSPEC on Windows). stdin: bytes, or
    None for /dev/null. env: extra variables; a value of None removes one.
    program_path: another copy of the program to run instead of the installed one.
    processors: the set of processors it may run on (all by default).
    starter: a POSIX program and its arguments that start the program (strace, setpriv).
    """
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("ZEPHLIST_DRIVE_")
                   and key not in ("COMSPEC", "ZEPHLIST_COMSPEC")}
    environment["ZEPHLIST_DRIVE_C"] = path_for_program(drive.root) if drive.windows else str(drive.root)
    if comspec is not None:
        environment.update(interpreter_environment(comspec))
    if clock is not None:
        environment.update(_frozen_clock(clock, environment.get("ASAN_OPTIONS")))
    for key, value in (env or {}).items():
        if value is None:
            environment.pop(key, None)
        else:
            environment[key] = value
    directory = cwd if isinstance(cwd, Path) else drive.host(cwd)
    path = program_path or program()
    completed = run_to_end(
        [*starter, *(command(path, args) if drive.windows else [str(path), *args])], speaks=True, cwd=directory,
        env=environment,
        timeout=timeout,
        input=stdin, stdin=subprocess.DEVNULL if stdin is None else None,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        preexec_fn=None if processors is None else (lambda: os.sched_setaffinity(0, processors)))
    return Result(completed.returncode, completed.stdout, completed.stderr)


def _frozen_clock(clock, asan_options, shared=None, native=False):
    """libfaketime settings for a clock frozen at `clock`; shared: the
    FAKETIME_SHARED value of a pair of the run's own (own_faketime_pair), by
    default the pair this test process shares; with native set, for a
    program of this host run beside the programs under test (the Linux
    build)."""
    stamp, _, hundredths = clock.partition(".")
    if hundredths and len(hundredths) != 2:
        raise ValueError(f"clock {clock!r}: give hundredths as two digits")
    # Half a hundredth more, so the library's binary fraction never truncates
    # to the hundredth below.
    fraction = f".{int(hundredths or 0):02d}5"
    settings = {
        "LD_PRELOAD": faketime_library(native),
        "FAKETIME": stamp + fraction,
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        # The sanitizers' allocator reads the clock while it holds a lock;
        # libfaketime's first call would deadlock there.
        "ASAN_OPTIONS": ":".join(filter(None, [asan_options,
                                               "allocator_release_to_os_interval_ms=-1"])),
    }
    # Under emulation only a pair of the run's own: the test process's
    # would be shared with the host's programs, of another architecture,
    # whose semaphore is laid out differently. Without one each program
    # makes its own pair under its process id (remove_faketime_pair_of). For
    # the same reason a host program beside 32-bit Wine's makes its own.
    if shared:
        settings["FAKETIME_SHARED"] = shared
    elif not EMULATED and not (native and WINE32):
        settings["FAKETIME_SHARED"] = _faketime_shared()
    return settings


def _unlink_shared_objects(*names):
    for name in names:
        try:
            os.unlink(os.path.join("/dev/shm", name))
        except FileNotFoundError:
            pass


def _make_faketime_pair():
    """A libfaketime semaphore and shared memory: (their FAKETIME_SHARED
    value, a function that removes them). Without them libfaketime makes a
    pair in /dev/shm for each process, which a process ending without
    running its destructors (every one under Wine) leaves behind. A pair
    that a process which died left under the same process id makes
    libfaketime fail: the pair is then made by another process."""
    # Each try meets a left pair with the chance that the process ids of
    # dead processes fill the id space; enough tries make that negligible.
    for _ in range(50):
        pid, said = _pair_maker()
        names = (f"sem.faketime_sem_{pid}", f"faketime_shm_{pid}")
        if said is None:
            break
        # The pair under the maker's process id is a dead process's (that id
        # was the maker's): remove it, so the next maker that gets the id
        # does not meet it again.
        _unlink_shared_objects(*names)
    else:
        raise RuntimeError(f"libfaketime could not make its shared objects in 50 tries: {said}")
    return f"/faketime_sem_{pid} /faketime_shm_{pid}", functools.partial(_unlink_shared_objects, *names)


def _pair_maker():
    """Runs a process that makes a libfaketime pair under its process id and
    ends without removing it: (its process id, None once it has made the
    pair, else what it said)."""
    environment = {"LD_PRELOAD": faketime_library(), "FAKETIME": "2000-01-01 00:00:00"}
    if WINE32:
        # Under 32-bit Wine the pair is laid out as i386 has it, so an i386
        # process makes it: Wine's command interpreter, which tells the names
        # libfaketime gave it.
        maker = subprocess.Popen([wine(), "cmd", "/c", "echo %FAKETIME_SHARED%"], env={**os.environ, **environment},
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        said = maker.communicate(timeout=60)[0].decode(errors="replace")
        made = re.search(r"/faketime_sem_(\d+) /faketime_shm_\1", said)
        if maker.returncode == 0 and made:
            return int(made.group(1)), None
        return int(made.group(1)) if made else maker.pid, said.strip()
    if not EMULATED:
        maker = subprocess.Popen([sys.executable, "-I", "-c", "import os; os._exit(0)"], env=environment,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        said = maker.communicate(timeout=60)[0]
        return maker.pid, None if maker.returncode == 0 else said.decode(errors="replace").strip()
    # Under emulation a program of the target's architecture, which lays the
    # semaphore out as the programs under test do: the usage screen (one
    # argument), which waits for ENTER once libfaketime has made its pair, is
    # killed there.
    maker = subprocess.Popen([str(program()), "usage"], env=environment, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    shown = os.read(maker.stdout.fileno(), 4096)
    maker.kill()
    said = shown + maker.communicate(timeout=60)[0]
    made = maker.returncode == -9 and shown and said.startswith(b"Command line error")
    return maker.pid, None if made else said.decode(errors="replace").strip()


@functools.lru_cache(maxsize=None)
def _faketime_shared():
    """The pair that every faked clock of this test process shares unless a
    run has its own, removed when the process ends."""
    shared, remove = _make_faketime_pair()
    atexit.register(remove)
    return shared


def own_faketime_pair():
    """For a run that may be killed: (the FAKETIME_SHARED value of a pair of
    its own, the function that removes it after the run). A kill inside
    libfaketime's critical section leaves its semaphore taken, and every
    later run that shared it would hang; a kill while libfaketime makes a
    pair (under emulation) would leave a semaphore under a name of chance."""
    return _make_faketime_pair()


def remove_faketime_pair_of(process, environment):
    """Removes the pair that libfaketime, preloaded without a pair given,
    made under the process id of `process`, which has ended: a process ended
    by a signal (a kill, or the re-raised signal of an interrupted run)
    leaves it behind."""
    environment = environment if environment is not None else os.environ
    if "faketime" in environment.get("LD_PRELOAD", "") and "FAKETIME_SHARED" not in environment:
        _unlink_shared_objects(f"sem.faketime_sem_{process.pid}", f"faketime_shm_{process.pid}")


def shown(data, utf8=True):
    """Bytes of the BBS's data as a transcript shows them: the control bytes
    0x00-0x1F and 0x7F in caret notation, printable ASCII as itself, every
    other byte as its code page 437 character in UTF-8, or "?" when the
    locale's character set is not UTF-8 (never on Windows)."""
    def one(byte):
        if byte < 0x20 or byte == 0x7F:
            return b"^" + bytes([byte ^ 0x40])
        if byte < 0x7F:
            return bytes([byte])
        return bytes([byte]).decode("cp437").encode() if utf8 or WINDOWS else b"?"
    return b"".join(one(byte) for byte in data)


def transcript(stdout):
    """The console lines of a run in transcript mode."""
    return stdout.split(b"\n")[:-1] if stdout.endswith(b"\n") else stdout.split(b"\n")


def snapshot(root):
    """Every file and directory under `root`: relative path -> bytes (None
    for a directory)."""
    root = Path(root)
    tree = {}
    for directory, subdirectories, files in os.walk(root):
        base = Path(directory)
        for name in subdirectories:
            tree[str((base / name).relative_to(root))] = None
        for name in files:
            tree[str((base / name).relative_to(root))] = (base / name).read_bytes()
    return tree


def changes(before, after):
    """Paths added, removed or changed between two snapshots, sorted."""
    return sorted(path for path in before.keys() | after.keys()
                  if before.get(path, ...) != after.get(path, ...))
