"""The exit statuses each program's lists name, as the README's table ("### Exit
statuses"), a --help text and a manual page made from it give them, in one
form for comparing them: {list: [status, ...]}, the list "" for a program's
own statuses, "tempoff=" for those ORV2SET has with tempoff= and "--report"
for those of ORV2GET --report. The help
lists the tables of sync/exit_status.h (tests/unit/help_test.cpp holds it to
them); the README and the manual pages are held to the help."""

import os
import re

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
PROGRAMS = ["orv2get", "orv2set", "orv2param", "orv2dump"]


def _list_name(heading):
    """ "" for none, "tempoff=" for "With tempoff=:", "--report" for "With --report:"."""
    return heading[len("With "):-1] if heading else ""


def readme_statuses():
    """{native program name: {list: [status, ...]}} from the README's table; a
    row names a program (`ORV2SET.exe`) or a program and its list
    (`ORV2SET.exe tempoff=`, `ORV2GET.exe --report`), and its cell "0 done; −1 ...;
    −2 ..."."""
    with open(README, encoding="utf-8") as f:
        section = f.read().split("\n### Exit statuses\n", 1)[1]
    lines = section.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("|---"))
    named = {program: {} for program in PROGRAMS}
    for line in lines[start + 1:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        row = re.fullmatch(r"`([A-Z0-9]+)\.exe(?: (\w+=|--\w+))?`", cells[0])
        if row is None:
            continue  # every program's --help and --version
        statuses = [int(status.replace("\u2212", "-"))
                    for status in re.findall(r"(?:^|; )([\u2212-]?\d+) ", cells[1])]
        named[row.group(1).lower()][row.group(2) or ""] = statuses
    return named


def help_statuses(help_text):
    """The statuses a --help text lists after "Exit status:", in order."""
    return {name: [status for status, _ in rows] for name, rows in help_meanings(help_text).items()}


def _roff_text(line):
    """A man page line as it reads: no font changes, "\\-" as "-"."""
    return re.sub(r"\\f[BIRP]|\\/|\\,", "", line).replace("\\-", "-")


def man_statuses(roff):
    """The statuses of a manual page help2man made from a --help: in the
    subsections "Exit status:" and "With ...:" (tempoff=, --report), each
    status the first line after ".TP", its meaning the lines after it; {list:
    [(status, meaning)]}."""
    lists = {}
    current = None
    lines = roff.split("\n")
    for i, line in enumerate(lines):
        heading = re.fullmatch(r'\.SS "(.*:)"', line)
        if heading:
            current = None
            if heading.group(1) == "Exit status:":
                current = lists.setdefault("", [])
            elif heading.group(1).startswith("With "):
                current = lists.setdefault(_list_name(heading.group(1)), [])
        elif line.startswith(".SH") or line.startswith(".PP"):
            current = None
        elif current is not None and line == ".TP":
            meaning = []
            for text in lines[i + 2:]:
                if text.startswith("."):
                    break
                meaning.append(_roff_text(text))
            current.append((int(_roff_text(lines[i + 1])), " ".join(meaning)))
    return lists


def help_meanings(help_text):
    """The statuses a --help text lists after "Exit status:", each with its
    meaning, its lines joined: "  N      meaning" starts a status, a line
    indented further goes on with it, "With tempoff=:" or "With --report:"
    starts the second list; {list: [(status, meaning)]}."""
    lists = {}
    current = None
    for line in help_text.split("\n"):
        if line == "Exit status:":
            current = lists.setdefault("", [])
        elif current is None:
            continue
        elif line.startswith("   "):
            status, meaning = current[-1]
            current[-1] = (status, meaning + " " + line.strip())
        elif line.startswith("  "):
            status, meaning = line.strip().split(None, 1)
            current.append((int(status), meaning))
        elif line.endswith(":"):
            current = lists.setdefault(_list_name(line), [])
        else:
            break
    return lists
