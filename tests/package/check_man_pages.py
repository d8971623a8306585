"""The manual pages list each program's exit statuses as its --help does: every
status, in order, with its meaning, under "Exit status:" and "With
tempoff=:". The pages are made here as scripts/package.sh makes them
(help2man over the native program, with packaging/man.h2m), since help2man
reads a line that starts with "-1" as an option of its own.

Usage: check_man_pages.py SOURCE_DIR NATIVE_BUILD_DIR   (PYTHONPATH: tests/harness)"""

import os
import shutil
import subprocess
import sys

import readme_statuses


def main():
    source, build = sys.argv[1], sys.argv[2]
    if shutil.which("help2man") is None:
        print("help2man is missing: apt-get install help2man (scripts/common.sh installs it)")
        return 1
    failures = []
    for program in readme_statuses.PROGRAMS:
        path = os.path.join(build, program)
        help_text = subprocess.run([path, "--help"], check=True, capture_output=True,
                                   text=True, timeout=60).stdout
        page = subprocess.run(
            ["help2man", "--no-info", "--section=1", "--name=" + program,
             "--include=" + os.path.join(source, "packaging", "man.h2m"), path],
            check=True, capture_output=True, text=True, timeout=60).stdout
        listed, expected = readme_statuses.man_statuses(page), readme_statuses.help_meanings(help_text)
        if not expected or listed != expected:
            failures.append("%s: the man page lists %s, --help %s" % (program, listed, expected))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
