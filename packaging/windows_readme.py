#!/usr/bin/env python3
"""Writes the Windows zip's README.txt: the template packaging/README-windows.txt
with each program's arguments and exit statuses taken from the help the
Windows program prints (orv2windowshelp prints it on the build machine from
the same texts), so the README.txt and --help cannot disagree; and with the
README's "Reading the output" and the watch's zone rows as doc_sections.py
makes them for every document.

Usage: windows_readme.py TEMPLATE ORV2WINDOWSHELP VERSION README ORV2ZONEROWS > README.txt
(LF line ends; scripts/package.sh makes them CRLF)."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_sections  # noqa: E402

PROGRAMS = ["ORV2GET.exe", "ORV2SET.exe", "ORV2PARAM.exe", "ORV2DUMP.exe"]


def argument_lines(help_text):
    """The help's argument list: the indented lines after "Arguments"."""
    lines = help_text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Arguments")) + 1
    listed = []
    for line in lines[start:]:
        if not line.startswith("  "):
            break
        listed.append(line)
    return listed


def status_lines(help_text):
    """The help's exit statuses: the lines after "Exit status:", indented ones
    and headings such as "With tempoff=:"."""
    lines = help_text.split("\n")
    start = lines.index("Exit status:") + 1
    listed = []
    for line in lines[start:]:
        if not (line.startswith("  ") or line.endswith(":")):
            break
        listed.append(line)
    return listed


def sections(helps):
    """The two lists of the README.txt, one block per program under its name."""
    arguments = ""
    statuses = ""
    for program in PROGRAMS:
        arguments += program + "\n" + "\n".join(argument_lines(helps[program])) + "\n\n"
        statuses += program + "\n" + "\n".join(status_lines(helps[program])) + "\n\n"
    return arguments, statuses


def listed(readme_text):
    """{program: (argument lines, status lines)} as a README.txt lists them: under
    the headings "Arguments" and "Exit statuses", a block per program that
    starts with its name and ends at a blank line."""
    found = {program: ([], []) for program in PROGRAMS}
    section = None
    block = None
    for line in readme_text.replace("\r\n", "\n").split("\n"):
        if line in ("Arguments", "Exit statuses"):
            section = 0 if line == "Arguments" else 1
        elif section is not None and line in PROGRAMS:
            block = found[line][section]
        elif not line:
            block = None
        elif block is not None:
            block.append(line)
    return found


def main():
    template, helper, version, readme, zonerows = sys.argv[1:6]
    helps = {program: subprocess.run([helper, program], check=True, capture_output=True,
                                     text=True).stdout for program in PROGRAMS}
    arguments, statuses = sections(helps)
    with open(readme, encoding="utf-8") as f:
        reading, zones = doc_sections.windows_sections(f.read(), doc_sections.zone_rows(zonerows))
    with open(template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", version).replace("@ARGUMENTS@\n", arguments)
    text = text.replace("@READING_OUTPUT@\n", reading).replace("@ZONE_ROWS@\n", zones)
    text = text.replace("@EXIT_STATUSES@\n", statuses.rstrip("\n") + "\n")
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
