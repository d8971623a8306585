"""The manual pages say what --help and the README say: every exit status, in
order, with its meaning, under "Exit status:" and "With ...:"; the program's
part of the README's "Reading the output" under READING THE OUTPUT; and for
orv2set every zone row of the program's own tables under WATCH ZONE ROWS. The
pages are made here as scripts/package.sh makes them (help2man over the native
program, with packaging/man.h2m and the sections of packaging/doc_sections.py),
since help2man reads a line that starts with "-1" as an option of its own.
orv2sim's page (with packaging/orv2sim.h2m) carries the suite's version and
lists the options a newcomer needs before the faults.

Usage: check_man_pages.py SOURCE_DIR NATIVE_BUILD_DIR   (PYTHONPATH: tests/harness)"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import readme_statuses

SOURCE = sys.argv[1] if len(sys.argv) > 1 else "."
sys.path.insert(0, os.path.join(SOURCE, "packaging"))
import doc_sections  # noqa: E402


def words(text):
    """The words of a text, whatever marks it: roff's fonts and escapes, Markdown's code."""
    text = re.sub(r"\\f[BIRP]|\\&", "", text).replace("\\ ", " ")
    text = re.sub(r"\\\(bu", " ", text).replace("\\-", "-").replace("\\e", "\\")
    text = re.sub(r"^\.\S*.*$", " ", text, flags=re.M)  # requests
    return re.sub(r'[`"]', "", text).split()


def readme_words(markdown):
    """The words of a README section as its page shows them: a list item's term
    (its `code`: at the start) without the colon, links as their text."""
    found = []
    for _, term, text in doc_sections.blocks(markdown):
        found += words(doc_sections.plain("`%s`" % term)) if term else []
        found += words(doc_sections.plain(text))
    return found


def section_of(roff, name):
    """A page's section from its .SH to the next."""
    match = re.search(r'^\.SH "?%s"?\n(.*?)(?=^\.SH |\Z)' % re.escape(name), roff, re.M | re.S)
    return match.group(1) if match else ""


def make_page(source, build, program, folder):
    base = os.path.join(folder, program + ".h2m")
    with open(os.path.join(source, "packaging", "man.h2m"), encoding="utf-8") as f:
        shared = f.read().replace(".BR %s (1),\n" % program, "")
    with open(base, "w", encoding="utf-8") as f:
        f.write(shared)
    sections = os.path.join(folder, program + "-sections.h2m")
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    rows = doc_sections.zone_rows(os.path.join(build, "orv2zonerows"))
    with open(sections, "w", encoding="utf-8") as f:
        f.write(doc_sections.man_sections(program, readme, rows))
    page = subprocess.run(
        ["help2man", "--no-info", "--section=1", "--name=" + program, "--include=" + base,
         "--include=" + sections, os.path.join(build, program)],
        check=True, capture_output=True, text=True, timeout=60).stdout
    return page, readme, rows


def main():
    source, build = sys.argv[1], sys.argv[2]
    if shutil.which("help2man") is None:
        print("help2man is missing: apt-get install help2man (scripts/common.sh installs it)")
        return 1
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for program in readme_statuses.PROGRAMS:
            path = os.path.join(build, program)
            help_text = subprocess.run([path, "--help"], check=True, capture_output=True,
                                       text=True, timeout=60).stdout
            page, readme, rows = make_page(source, build, program, folder)
            listed = readme_statuses.man_statuses(page)
            expected = readme_statuses.help_meanings(help_text)
            if not expected or listed != expected:
                failures.append("%s: the man page lists %s, --help %s" % (program, listed, expected))
            opening, programs = doc_sections.reading_sections(readme)
            told = readme_words(opening) + readme_words(programs[program][1])
            shown = words(section_of(page, "READING THE OUTPUT"))
            if told != shown:
                failures.append("%s: READING THE OUTPUT says %r, the README %r"
                                % (program, " ".join(shown), " ".join(told)))
            zones = section_of(page, "WATCH ZONE ROWS").replace("\\-", "-")
            for table, row, label, offset, _, zone in rows:
                wanted = program == "orv2set"
                line = re.compile(r"^ *%d  %s  %s .*%s" % (row, re.escape(label),
                                                          re.escape(offset), re.escape(zone)),
                                  re.M)
                if bool(line.search(zones)) != wanted or (wanted and "Table %d" % table not in zones):
                    failures.append("%s: zone row %d of table %d %s" % (
                        program, row, table, "missing" if wanted else "shown"))

    page = subprocess.run(
        ["help2man", "--no-info", "--section=1", "--name=orv2sim",
         "--include=" + os.path.join(source, "packaging", "orv2sim.h2m"),
         os.path.join(build, "orv2sim")],
        check=True, capture_output=True, text=True, timeout=60).stdout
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
