"""The Windows zip holds exactly the four programs, README.txt, the sample
ORV2PARAM.INI and the licence LICENSE.txt (the three with CRLF line ends) in
one folder, and each program in it exports the operations link/rux.h
declares.

Usage: PYTHONPATH=tests/harness check_zip.py ZIP RUX_H"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

import check_exports  # tests/harness: the operations link/rux.h declares

PROGRAMS = ["ORV2GET.exe", "ORV2SET.exe", "ORV2PARAM.exe", "ORV2DUMP.exe"]
TEXTS = ["README.txt", "ORV2PARAM.INI", "LICENSE.txt"]
FILES = PROGRAMS + TEXTS


def exported(exe):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], check=True,
                          capture_output=True, text=True).stdout
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) != 2:
        return set()
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table[1], re.M))


def main():
    zip_path, header = sys.argv[1], sys.argv[2]
    folder = os.path.basename(zip_path)[:-len(".zip")]
    failures = []
    with zipfile.ZipFile(zip_path) as archive:
        names = {name for name in archive.namelist() if not name.endswith("/")}
        wanted = {"%s/%s" % (folder, name) for name in FILES}
        if names != wanted:
            failures.append("the zip holds %s, not %s" % (sorted(names), sorted(wanted)))
        for name in TEXTS:
            member = "%s/%s" % (folder, name)
            if member in names:
                text = archive.read(member)
                if text.count(b"\n") != text.count(b"\r\n") or not text.endswith(b"\r\n"):
                    failures.append("%s has line ends other than CRLF" % name)
        operations = check_exports.declared(header)
        with tempfile.TemporaryDirectory() as scratch:
            for program in PROGRAMS:
                member = "%s/%s" % (folder, program)
                if member not in names:
                    continue
                archive.extract(member, scratch)
                missing = operations - exported(os.path.join(scratch, member))
                if missing:
                    failures.append("%s does not export %s" % (program, sorted(missing)))
    for failure in failures:
        print(failure)
    if not failures:
        print("%s: %d files; each program exports the %d operations"
              % (os.path.basename(zip_path), len(FILES), len(operations)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
