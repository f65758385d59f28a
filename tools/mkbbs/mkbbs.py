#!/usr/bin/env python3
"""Writes a BBS's record files from a short, readable description.

The description is a text file of lines; each line starts with a keyword.
Blank lines and lines starting with '#' are ignored.

  bbsdir C:\\BBS               directory that holds the .cfg files (default C:\\)
  system Harbour Light BBS     main.cfg: the BBS's name
  mail 1                       main.cfg: the mail transfer setting (int16)
  path log C:\\BBS\\LOGS         syspaths.cfg: one directory field; the field is
                               log, text, work, data or its number 0..7; the
                               directory is created unless mkdir=no is given:
                               path log mkdir=no C:\\NOWHERE
  area UTILS DOS Utilities     database.cfg: one area record and its NAME.DAT
                               in the data directory; options after the name:
                                 flag=N    area flag (int16, default 1; 0 = not
                                           listed)
                                 dat=NAME  host file name of the data file
                                           (default the area name + .DAT)
                                 nodat     write no data file
                                 length=N  cut or pad the data file to N bytes
    file TOOLS12.ZIP 202574 Assorted disk tools
                               a file record of the last area: name, size
                               (int32, may be 0 or negative), options, then the
                               description; options:
                                 removed   removal mark 1
                                 offline   status flags 1
                                 removal=N removal mark (int16)
                                 status=N  status flags (int16)
  length main.cfg 347          cut or pad (with 0x00 bytes) syspaths.cfg,
                               main.cfg or database.cfg to exactly N bytes;
                               the file is written even with no other content
  textfile C:\\BBS\\TEXT\\ZIPCOMNT.TXT
    | Welcome to Harbour Light  a text file; each following '|' line is one
    |                           line of it (one blank after the bar is
                               dropped), ended by CR LF
  rawfile C:\\BBS\\LOGS\\bbs.log "CH 0 old line\\x0d\\x0a\\x1a"
                               a file holding exactly these bytes

syspaths.cfg is written when there is a path line, main.cfg when there is a
system or mail line, database.cfg when there is an area line (each also by a
length line). Text fields are filled out with blanks; a longer value is an
error.

Values. An unquoted value is the rest of the line without its surrounding
blanks, taken literally (backslashes included). A value in double quotes is
taken exactly, blanks included; inside it \\xNN is the byte NN, \\\\ a backslash
and \\" a quote, and any other backslash stands for itself. Non-ASCII text is
stored in code page 437. A name or description that starts with an option word
or has blanks of its own is written in quotes:
  file "FOO.ZIP\\x00\\x00\\x00\\x00\\x00" 99 "removed by the sysop"

DOS paths are placed on the host drive directory (drive C:); relative ones are
taken from the BBS directory. Each component is matched case-insensitively
against what is already there, the way the program finds files.

Generator: --generate large writes 1,000 areas of 1,000 file records each,
--generate small 10 areas of 100; one area in fifty is not listed, about one
record in twenty is removed or off-line; the same bytes every time.
"""

import argparse
import os
import random
import struct
import sys
from dataclasses import dataclass, field
from pathlib import Path

PATHS_LENGTH = 360
SYSTEM_LENGTH = 362
AREA_LENGTH = 131
FILE_LENGTH = 582

PATH_FIELDS = {"log": 2, "text": 4, "work": 6, "data": 7}
CONFIG_FILES = ("syspaths.cfg", "main.cfg", "database.cfg")


class BbsError(Exception):
    """A description or a value that cannot be turned into record files."""


def encode(value):
    """Bytes stay as they are; text is stored in code page 437."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    try:
        return value.encode("cp437")
    except UnicodeEncodeError as error:
        raise BbsError(f"{value!r} has a character outside code page 437") from error


def text_field(value, width):
    """A text(width) field: the value's bytes, filled out with blanks."""
    data = encode(value)
    if len(data) > width:
        raise BbsError(f"{data!r} is longer than its {width}-byte field")
    return data.ljust(width, b" ")


def int16(value):
    if not -0x8000 <= value <= 0xFFFF:
        raise BbsError(f"{value} does not fit in 16 bits")
    return struct.pack("<H", value & 0xFFFF)


def int32(value):
    if not -0x80000000 <= value <= 0xFFFFFFFF:
        raise BbsError(f"{value} does not fit in 32 bits")
    return struct.pack("<I", value & 0xFFFFFFFF)


def paths_record(log="", text="", work="", data="", others=None):
    """The 360-byte record of syspaths.cfg. `others` maps the numbers of the
    fields zephlist does not read (0, 1, 3, 5) to their values."""
    fields = dict(others or {})
    fields.update({PATH_FIELDS["log"]: log, PATH_FIELDS["text"]: text,
                   PATH_FIELDS["work"]: work, PATH_FIELDS["data"]: data})
    record = b"".join(text_field(fields.get(number, ""), 40) for number in range(8))
    return record + bytes(PATHS_LENGTH - len(record))


def system_record(name="", mail=0):
    """The 362-byte record of main.cfg."""
    return text_field(name, 40) + bytes(308) + int16(mail) + bytes(12)


def area_record(name, description="", flag=1):
    """A 131-byte record of database.cfg."""
    return (text_field(name, 8) + bytes(32) + text_field(description, 32) + bytes(27)
            + int16(flag) + bytes(30))


def file_record(name, size, description="", removal=0, status=0):
    """A 582-byte record of an area's data file."""
    return (bytes(268) + text_field(description, 64) + int16(removal) + bytes(40)
            + int16(status) + bytes(2) + int32(size) + text_field(name, 12) + bytes(188))


def fit(data, length):
    """The bytes cut or padded with 0x00 to exactly `length`."""
    return data[:length].ljust(length, b"\0")


def trimmed(data):
    """A text field's value without its trailing blanks (only 0x20 counts)."""
    return data.rstrip(b" ")


# ---------------------------------------------------------------------------
# Placing DOS paths on the host drive


def _components(dos_path):
    return [part for part in dos_path.replace(b"/", b"\\").split(b"\\") if part]


def _split(dos_path):
    """Whether a DOS path on drive C: is absolute, and its components."""
    path = encode(dos_path)
    if path[1:2] == b":":
        if path[:1].upper() != b"C":
            raise BbsError(f"{path!r} is not on drive C:")
        path = path[2:]
    return path[:1] in (b"\\", b"/"), _components(path)


def host_path(drive, dos_path, cwd=b"\\"):
    """The host path of a DOS path on drive C:, which is the host directory
    `drive`. `cwd` is the current DOS directory for relative paths."""
    absolute, parts = _split(dos_path)
    if not absolute:
        parts = _split(cwd)[1] + parts
    resolved = []
    for part in parts:
        if part == b"..":
            resolved = resolved[:-1]
        elif part != b".":
            if b"\0" in part:
                raise BbsError(f"{dos_path!r} cannot be placed on the host")
            resolved.append(part)
    current = os.fsencode(drive)
    for part in resolved:
        current = os.path.join(current, _existing_spelling(current, part))
    return Path(os.fsdecode(current))


def _existing_spelling(directory, name):
    """The entry of `directory` that `name` finds: the exact spelling, else the
    first case-insensitive match in byte order, else `name` itself."""
    if os.path.lexists(os.path.join(directory, name)):
        return name
    try:
        matches = sorted(entry for entry in os.listdir(directory) if entry.lower() == name.lower())
    except (FileNotFoundError, NotADirectoryError):
        return name
    return matches[0] if matches else name


# ---------------------------------------------------------------------------
# The description


@dataclass
class Area:
    name: bytes
    description: bytes = b""
    flag: int = 1
    records: list = field(default_factory=list)
    dat_name: bytes | None = None
    write_dat: bool = True
    length: int | None = None


@dataclass
class Bbs:
    bbs_dir: bytes = b"C:\\"
    paths: dict = field(default_factory=dict)
    make_dirs: list = field(default_factory=list)
    system_name: bytes | None = None
    mail: int | None = None
    areas: list | None = None
    lengths: dict = field(default_factory=dict)
    files: list = field(default_factory=list)


class _Line:
    """The words and values of one description line, read left to right."""

    def __init__(self, text, where):
        self.text = text
        self.at = 0
        self.where = where

    def fail(self, message):
        raise BbsError(f"{self.where}: {message}")

    def _skip_blanks(self):
        while self.at < len(self.text) and self.text[self.at] in " \t":
            self.at += 1

    def done(self):
        self._skip_blanks()
        return self.at >= len(self.text)

    def _quoted(self):
        out = bytearray()
        at = self.at + 1
        text = self.text
        while True:
            if at >= len(text):
                self.fail("a quoted value has no closing quote")
            char = text[at]
            if char == '"':
                self.at = at + 1
                return bytes(out)
            if char == "\\" and text[at + 1:at + 2] in ('\\', '"'):
                out += text[at + 1].encode()
                at += 2
            elif (char == "\\" and text[at + 1:at + 2] == "x"
                  and len(text[at + 2:at + 4]) == 2
                  and all(c in "0123456789abcdefABCDEF" for c in text[at + 2:at + 4])):
                out.append(int(text[at + 2:at + 4], 16))
                at += 4
            else:
                out += self.to_bytes(char)
                at += 1

    def to_bytes(self, text):
        try:
            return encode(text)
        except BbsError as error:
            self.fail(str(error))

    def peek(self):
        """The next unquoted word, not consumed ('' when quoted or at the end)."""
        self._skip_blanks()
        if self.text[self.at:self.at + 1] in ('"', ""):
            return ""
        end = self.at
        while end < len(self.text) and self.text[end] not in " \t":
            end += 1
        return self.text[self.at:end]

    def word(self, what):
        """The next word, or a quoted value, as bytes."""
        if self.done():
            self.fail(f"{what} is missing")
        if self.text[self.at] == '"':
            return self._quoted()
        word = self.peek()
        self.at += len(word)
        return self.to_bytes(word)

    def number(self, what, text=None):
        if text is None:
            text = self.word(what).decode("latin-1")
        try:
            return int(text, 16 if text.lstrip("+-").lower().startswith("0x") else 10)
        except ValueError:
            self.fail(f"{what} {text!r} is not a number")

    def options(self, flags, keys):
        """Leading option words: bare flags, and key=value pairs."""
        found = {}
        while True:
            word = self.peek()
            key, equals, value = word.partition("=")
            if word in flags:
                found[word] = True
            elif equals and key in keys:
                found[key] = value
            else:
                return found
            self.at += len(word)

    def rest(self):
        """The rest of the line: one quoted value, or the literal text."""
        if self.done():
            return b""
        if self.text[self.at] == '"':
            value = self._quoted()
            if not self.done():
                self.fail("text follows a quoted value")
            return value
        value = self.to_bytes(self.text[self.at:].rstrip(" \t"))
        self.at = len(self.text)
        return value


def parse(text, origin="description"):
    """Reads a description into a Bbs."""
    bbs = Bbs()
    area = None
    text_file = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = _Line(raw, f"{origin}:{number}")
        if line.done() or raw.lstrip(" \t").startswith("#"):
            continue
        if raw.lstrip(" \t").startswith("|"):
            if text_file is None:
                line.fail("a '|' line outside a textfile")
            content = raw.lstrip(" \t")[1:]
            text_file[1].extend(line.to_bytes(content[1:] if content.startswith(" ") else content)
                                + b"\r\n")
            continue
        text_file = None
        keyword = line.word("keyword").decode("latin-1")
        if keyword == "bbsdir":
            bbs.bbs_dir = line.rest()
        elif keyword == "system":
            bbs.system_name = line.rest()
            _check(line, text_field, bbs.system_name, 40)
        elif keyword == "mail":
            bbs.mail = line.number("mail setting")
            _check(line, int16, bbs.mail)
        elif keyword == "path":
            name = line.word("path field").decode("latin-1")
            slot = PATH_FIELDS.get(name)
            if slot is None:
                slot = line.number("path field", name)
                if not 0 <= slot <= 7:
                    line.fail(f"path field {name!r} is not log, text, work, data or 0..7")
            options = line.options((), ("mkdir",))
            if options.get("mkdir", "yes") not in ("yes", "no"):
                line.fail("mkdir is yes or no")
            bbs.paths[slot] = line.rest()
            _check(line, text_field, bbs.paths[slot], 40)
            if options.get("mkdir", "yes") == "yes" and trimmed(bbs.paths[slot]):
                bbs.make_dirs.append(trimmed(bbs.paths[slot]))
        elif keyword == "area":
            name = line.word("area name")
            options = line.options(("nodat",), ("flag", "dat", "length"))
            area = Area(name=name, flag=line.number("flag", options.get("flag", "1")),
                        write_dat="nodat" not in options,
                        dat_name=line.to_bytes(options["dat"]) if "dat" in options else None,
                        length=line.number("length", options["length"]) if "length" in options
                        else None)
            area.description = line.rest()
            _check(line, area_record, area.name, area.description, area.flag)
            if bbs.areas is None:
                bbs.areas = []
            bbs.areas.append(area)
        elif keyword == "file":
            if area is None:
                line.fail("a file line before any area line")
            name = line.word("file name")
            size = line.number("file size")
            options = line.options(("removed", "offline"), ("removal", "status"))
            removal = line.number("removal", options["removal"]) if "removal" in options \
                else int("removed" in options)
            status = line.number("status", options["status"]) if "status" in options \
                else int("offline" in options)
            area.records.append(_check(line, file_record, name, size, line.rest(), removal, status))
        elif keyword == "length":
            name = line.word("file name").decode("latin-1")
            if name not in CONFIG_FILES:
                line.fail(f"length applies to {', '.join(CONFIG_FILES)}")
            bbs.lengths[name] = line.number("length")
            if not line.done():
                line.fail("text follows the length")
        elif keyword == "textfile":
            text_file = (line.rest(), bytearray())
            bbs.files.append(text_file)
        elif keyword == "rawfile":
            path = line.word("file path")
            bbs.files.append((path, line.rest()))
        else:
            line.fail(f"unknown keyword {keyword!r}")
    return bbs


def _check(line, build, *arguments):
    try:
        return build(*arguments)
    except BbsError as error:
        line.fail(str(error))


def write_bbs(bbs, drive, bbs_dir=None):
    """Writes the described BBS into the host directory `drive` (drive C:).
    `bbs_dir` overrides the description's BBS directory. Returns the BBS
    directory's host path."""
    home_dos = encode(bbs_dir) if bbs_dir is not None else bbs.bbs_dir
    home = host_path(drive, home_dos)
    home.mkdir(parents=True, exist_ok=True)

    def place(dos_path):
        return host_path(drive, dos_path, home_dos)

    for directory in bbs.make_dirs:
        place(directory).mkdir(parents=True, exist_ok=True)

    contents = {}
    if bbs.paths:
        contents["syspaths.cfg"] = paths_record(
            log=bbs.paths.get(2, b""), text=bbs.paths.get(4, b""), work=bbs.paths.get(6, b""),
            data=bbs.paths.get(7, b""),
            others={n: v for n, v in bbs.paths.items() if n not in PATH_FIELDS.values()})
    if bbs.system_name is not None or bbs.mail is not None:
        contents["main.cfg"] = system_record(bbs.system_name or b"", bbs.mail or 0)
    if bbs.areas is not None:
        contents["database.cfg"] = b"".join(
            area_record(a.name, a.description, a.flag) for a in bbs.areas)
    for name in CONFIG_FILES:
        if name in contents or name in bbs.lengths:
            data = contents.get(name, b"")
            if name in bbs.lengths:
                data = fit(data, bbs.lengths[name])
            (home / name).write_bytes(data)

    data_dir = trimmed(bbs.paths.get(7, b""))
    for area in bbs.areas or []:
        if not area.write_dat:
            continue
        path = place(data_dir + b"\\" + trimmed(area.name) + b".DAT")
        if area.dat_name is not None:
            path = path.parent / os.fsdecode(area.dat_name)
        data = b"".join(area.records)
        if area.length is not None:
            data = fit(data, area.length)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)

    for dos_path, data in bbs.files:
        path = place(dos_path)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(bytes(data))
    return home


def build(description, drive, bbs_dir=None):
    """Parses a description text and writes it into `drive`; returns the BBS
    directory's host path."""
    return write_bbs(parse(description), drive, bbs_dir)


# ---------------------------------------------------------------------------
# The benchmark BBS

GENERATED_SIZES = {"large": (1000, 1000), "small": (10, 100)}

_TOPICS = [
    (b"UTIL", b"DOS utilities"), (b"COMM", b"Communications"), (b"GAME", b"Games"),
    (b"PROG", b"Programming"), (b"TEXT", b"Text files"), (b"GRAF", b"Graphics"),
    (b"MUSI", b"Music and sound"), (b"HAMR", b"Amateur radio"), (b"BUSI", b"Business"),
    (b"EDUC", b"Education"), (b"NEWS", b"Newsletters"), (b"WIND", b"Windows programs"),
]
_STEMS = [b"TOOLS", b"EDIT", b"TERM", b"CHESS", b"ASTRO", b"CALC", b"DISK", b"FONT", b"MAIL",
          b"QUIZ", b"TIDE", b"LOG", b"CAT", b"SORT", b"VIEW", b"PAINT", b"TAX", b"MAP",
          b"SHELL", b"SCAN", b"FAX", b"TYPE", b"BAND", b"STAR"]
_EXTENSIONS = [b"ZIP", b"ZIP", b"ZIP", b"ARJ", b"LZH", b"EXE", b"TXT"]
_ADJECTIVES = [b"Small", b"Fast", b"Colourful", b"Shareware", b"Freeware", b"Handy", b"New",
               b"Improved", b"Classic", b"Tiny", b"Menu-driven", b"Full-screen"]
_NOUNS = [b"text editor", b"disk cataloguer", b"terminal program", b"chess game",
          b"star chart", b"calculator", b"font pack", b"mail reader", b"quiz game",
          b"tide tables", b"log analyser", b"file finder", b"directory sorter", b"picture viewer",
          b"paint program", b"tax helper", b"map of the county", b"command shell", b"virus scanner"]
_TAILS = [b"", b" for DOS", b", version 2", b" with source code", b" (needs EGA)",
          b" - registered version, includes printed manual order form and support",
          b", updated for this month", b" by a local author"]


def _descriptions(rng):
    """A pool of descriptions from blank to the full 64 bytes, blank-filled."""
    pool = [b""]
    while len(pool) < 997:
        text = b" ".join((rng.choice(_ADJECTIVES), rng.choice(_NOUNS))) + rng.choice(_TAILS)
        pool.append(text[:64])
    return [text.ljust(64, b" ") for text in pool]


def generate(kind, drive, bbs_dir=b"C:\\BBS"):
    """Writes the benchmark BBS `kind` ('large' or 'small') into `drive`."""
    area_count, per_area = GENERATED_SIZES[kind]
    return generate_bbs(drive, area_count, per_area, bbs_dir)


def generate_bbs(drive, area_count, per_area, bbs_dir=b"C:\\BBS"):
    """Writes a generated BBS of `area_count` areas of `per_area` records."""
    rng = random.Random(1994)
    home_dos = encode(bbs_dir).rstrip(b"\\")
    layout = {name: home_dos + b"\\" + name.upper().encode() for name in PATH_FIELDS}
    description = [f"bbsdir {home_dos.decode('cp437')}", "system Generated Test BBS", "mail 1"]
    description += [f"path {name} {path.decode('cp437')}" for name, path in layout.items()]
    description += [f"textfile {layout['text'].decode('cp437')}\\ZIPCOMNT.TXT",
                    "| Generated Test BBS - file list archive"]
    bbs = parse("\n".join(description), "generated")
    home = write_bbs(bbs, drive)

    areas = []
    for number in range(area_count):
        code, topic = _TOPICS[number % len(_TOPICS)]
        name = code + b"%04d" % number
        flag = 0 if number % 50 == 49 else 1
        areas.append((name, area_record(name, topic + b", volume %d" % (number + 1), flag)))
    (home / "database.cfg").write_bytes(b"".join(record for _, record in areas))

    descriptions = _descriptions(rng)
    data_dir = host_path(drive, layout["data"])
    tail = struct.Struct("<64sh40xh2xi12s")
    random_number = rng.random
    for name, _ in areas:
        buffer = bytearray(per_area * FILE_LENGTH)
        stems = [rng.choice(_STEMS) for _ in range(10)]
        for index in range(per_area):
            roll = random_number()
            removal = 1 if roll < 0.025 else 0
            status = 1 if 0.025 <= roll < 0.05 else 0
            size = int(10 ** (2 + 5.5 * random_number()))
            file_name = b"%s%d.%s" % (stems[index % 10], index, _EXTENSIONS[index % 7])
            tail.pack_into(buffer, index * FILE_LENGTH + 268,
                           descriptions[int(random_number() * len(descriptions))],
                           removal, status, size, file_name.ljust(12, b" "))
        with open(data_dir / (name.decode() + ".DAT"), "wb") as out:
            out.write(buffer)
    return home


# ---------------------------------------------------------------------------


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="mkbbs.py", formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Writes a BBS's configuration and file-area records.",
        epilog=__doc__)
    parser.add_argument("description", nargs="?", help="the BBS description file")
    parser.add_argument("--drive", required=True, metavar="HOSTDIR",
                        help="host directory that plays drive C:")
    parser.add_argument("--bbs-dir", metavar="DOSDIR",
                        help="the BBS directory, overriding the description's bbsdir")
    parser.add_argument("--generate", choices=sorted(GENERATED_SIZES),
                        help="write the generated benchmark BBS instead of a description")
    options = parser.parse_args(argv)
    if (options.description is None) == (options.generate is None):
        parser.error("give either a description file or --generate")
    drive = Path(options.drive)
    drive.mkdir(parents=True, exist_ok=True)
    try:
        if options.generate:
            generate(options.generate, drive, options.bbs_dir or b"C:\\BBS")
        else:
            text = Path(options.description).read_text(encoding="utf-8")
            write_bbs(parse(text, options.description), drive, options.bbs_dir)
    except BbsError as error:
        print(f"mkbbs.py: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
