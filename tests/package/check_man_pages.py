"""The manual pages list each program's exit statuses as its --help does: every
status, in order, with its meaning, under "Exit status:" and "With
tempoff=:". The pages are made here as scripts/package.sh makes them
(help2man over the native program, with packaging/man.h2m), since help2man
reads a line that starts with "-1" as an option of its own. orv2sim's page
(with packaging/orv2sim.h2m) carries the suite's version and lists the options
a newcomer needs before the faults.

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

    def man_page(program, include):
        return subprocess.run(
            ["help2man", "--no-info", "--section=1", "--name=" + program,
             "--include=" + os.path.join(source, "packaging", include),
             os.path.join(build, program)],
            check=True, capture_output=True, text=True, timeout=60).stdout

    for program in readme_statuses.PROGRAMS:
        help_text = subprocess.run([os.path.join(build, program), "--help"], check=True,
                                   capture_output=True, text=True, timeout=60).stdout
        page = man_page(program, "man.h2m")
        listed, expected = readme_statuses.man_statuses(page), readme_statuses.help_meanings(help_text)
        if not expected or listed != expected:
            failures.append("%s: the man page lists %s, --help %s" % (program, listed, expected))

    page = man_page("orv2sim", "orv2sim.h2m")
    with open(os.path.join(build, "orv2-version.txt")) as f:
        version = f.read().strip()
    if '"ORV2 watch tools %s"' % version not in page.split("\n")[1]:
        failures.append("orv2sim: the man page's header does not name version %s" % version)
    options = page.replace("\\-", "-")
    first_fault = options.find("--ap-status")
    for option in ("--pty-link", "--offset-ms", "--rate-ppm", "--no-sync", "--max-seconds"):
        if not 0 <= options.find(option) < first_fault:
            failures.append("orv2sim: the man page lists %s after the faults" % option)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
