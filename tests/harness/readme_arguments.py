"""The arguments the README's table ("### Arguments") names for each program,
and those a program's --help lists, in one spelling for comparing the two:
"port=" for "port=PATH", flags as they are."""

import os
import re

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
PROGRAMS = ["orv2get", "orv2set", "orv2param", "orv2dump"]


def _name(token):
    return token[:token.index("=") + 1] if "=" in token else token


def readme_arguments(windows):
    """{native program name: set of argument names} from the README's table;
    "/?" only for the Windows build."""
    with open(README, encoding="utf-8") as f:
        section = f.read().split("\n### Arguments\n", 1)[1]
    lines = section.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("|---"))
    named = {program: set() for program in PROGRAMS}
    for line in lines[start + 1:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        names = {_name(t) for t in re.findall(r"`([^`]+)`", cells[0])}
        if not windows:
            names.discard("/?")
        if cells[1] == "all four":
            programs = PROGRAMS
        else:
            programs = [t.lower()[:-len(".exe")] for t in re.findall(r"`([^`]+)`", cells[1])]
        for program in programs:
            named[program] |= names
    return named


def help_arguments(help_text):
    """The argument names a --help text lists between "Arguments" and "Other arguments"."""
    names = set()
    listing = False
    for line in help_text.split("\n"):
        if line.startswith("Arguments"):
            listing = True
        elif line.startswith("Other arguments"):
            break
        elif listing and line.startswith("  ") and not line.startswith("   "):
            spec = line[2:].split("  ")[0]
            names |= {_name(part) for part in spec.split(", ")}
    return names
