#!/usr/bin/env python3
"""Rewrites the zip files named on the command line so that their bytes
depend on their contents alone: the entries in order of name, each stamped
with SOURCE_DATE_EPOCH (1980-01-01 without it), with fixed permissions
(programs 755, other files 644) and no owner, deflated at level 9."""

import os
import sys
import time
import zipfile


def rewrite(path):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    stamp = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(path) as old:
        entries = sorted((info.filename, info.is_dir(), old.read(info)) for info in old.infolist())
    written = path + ".part"
    with zipfile.ZipFile(written, "w") as new:
        for name, is_dir, data in entries:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix permissions
            mode = 0o40755 if is_dir else 0o100755 if name.lower().endswith(".exe") else 0o100644
            info.external_attr = mode << 16 | (0x10 if is_dir else 0)
            info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
            new.writestr(info, data, compresslevel=9)
    os.replace(written, path)


if __name__ == "__main__":
    for argument in sys.argv[1:]:
        rewrite(argument)
