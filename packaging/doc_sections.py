#!/usr/bin/env python3
"""The user's sections that the README, the man pages and the zip's README.txt
share, each made from one source so that they cannot disagree:

- reading the output: the README's section "## Reading the output", a
  subsection per program ("### ORV2GET.exe and orv2get"); each man page
  carries its program's subsection as READING THE OUTPUT, README.txt all of
  them as text;
- the watch's zone rows for tz=: printed by orv2zonerows from the program's
  own tables (zones/watch_zone_tables.cpp); the README holds them as tables
  between the lines "<!-- zone rows -->" and "<!-- end of zone rows -->",
  the man page of orv2set as WATCH ZONE ROWS, README.txt as text.

The README's sections are written in a small part of Markdown: paragraphs,
lists whose items start with "- " (an item may start with a `term`:), and
`code` and [links](...) in the text.

Usage:
  doc_sections.py h2m PROGRAM README ORV2ZONEROWS   the man page's sections, for
                                                    help2man --include (stdout)
  doc_sections.py check README ORV2ZONEROWS         exit 1 when the README's zone
                                                    rows are not the program's
  doc_sections.py fix README ORV2ZONEROWS           write them into the README
"""

import re
import subprocess
import sys
import textwrap

READING = "## Reading the output"
ROWS_START = "<!-- zone rows -->"
ROWS_END = "<!-- end of zone rows -->"
TABLES = {1: "Table 1 (the second firmware byte's bit 0x10 clear), 30 rows",
          2: "Table 2 (the second firmware byte's bit 0x10 set), 43 rows"}
TEXT_WIDTH = 76


# ---- the zone rows

def zone_rows(zonerows_program):
    """[(table, row, label, offset, dst rule or None, zone)] as orv2zonerows prints them."""
    printed = subprocess.run([zonerows_program], check=True, capture_output=True, text=True,
                             timeout=60).stdout
    rows = []
    for line in printed.rstrip("\n").split("\n"):
        table, row, label, quarters, dst, zone = line.split("\t")
        rows.append((int(table), int(row), label, offset_text(int(quarters)),
                     None if int(dst) < 0 else int(dst), zone))
    return rows


def offset_text(quarters):
    """ "UTC-11:00", "UTC+05:45", "UTC+00:00"."""
    minutes = abs(quarters) * 15
    return "UTC%s%02d:%02d" % ("-" if quarters < 0 else "+", minutes // 60, minutes % 60)


def zone_name(zone):
    """The Windows zone the row stands for; a fixed-offset row's placeholder
    "(GMT-09)" says what it is."""
    return zone + ": a fixed offset alone" if zone.startswith("(GMT") else zone


def markdown_rows(rows):
    """The README's tables, between the marker lines."""
    text = ""
    for table in (1, 2):
        dst = table == 2
        text += "\n%s:\n\n" % TABLES[table]
        text += "| Row | Label | Offset |%s Zone (Windows name) |\n" % (" DST rule |" if dst else "")
        text += "|---:|---|---|%s---|\n" % ("---|" if dst else "")
        for t, row, label, offset, rule, zone in rows:
            if t != table:
                continue
            rule_cell = (" %s |" % ("none" if rule is None else rule)) if dst else ""
            text += "| %d | `%s` | %s |%s %s |\n" % (row, label, offset, rule_cell,
                                                      zone_name(zone))
    return text + "\n"


def text_rows(rows, table):
    """One table as fixed columns, for the man page and README.txt."""
    lines = []
    for t, row, label, offset, rule, zone in rows:
        if t != table:
            continue
        rule_text = "" if table == 1 else ("DST -   " if rule is None else "DST %d   " % rule)
        lines.append("%3d  %-4s  %s  %s%s" % (row, label, offset, rule_text, zone_name(zone)))
    return lines


def readme_rows(readme_text):
    start = readme_text.index(ROWS_START) + len(ROWS_START) + 1
    return readme_text[start:readme_text.index(ROWS_END)]


# ---- the README's sections in a small part of Markdown

def section(readme_text, heading):
    """The text under `heading` up to the next heading of its level or above."""
    level = heading.split(" ")[0]
    lines = readme_text.split("\n")
    start = lines.index(heading) + 1
    end = start
    while end < len(lines):
        mark = lines[end].split(" ")[0]
        if mark.startswith("#") and len(mark) <= len(level) and set(mark) == {"#"}:
            break
        end += 1
    return "\n".join(lines[start:end]).strip("\n")


def reading_sections(readme_text):
    """{native program name: (Windows name, its subsection's text)} and the
    section's opening text."""
    text = section(readme_text, READING)
    opening = text.split("\n### ", 1)[0]
    programs = {}
    for heading in re.findall(r"^### (.+)$", text, re.M):
        windows, native = re.fullmatch(r"(\S+\.exe) and (\S+)", heading).groups()
        programs[native] = (windows, section(text, "### " + heading))
    return opening, programs


def blocks(markdown):
    """[("p", text)] for paragraphs and [("li", term or None, text)] for list items."""
    found = []
    for block in re.split(r"\n\s*\n", markdown.strip("\n")):
        if block.startswith("- "):
            for item in re.split(r"\n(?=- )", block):
                text = " ".join(line.strip() for line in item[2:].split("\n"))
                term = re.match(r"`([^`]+)`( to `[^`]+`)?: ", text)
                if term and term.group(2) is None:
                    found.append(("li", term.group(1), text[term.end():]))
                else:
                    found.append(("li", None, text))
        else:
            found.append(("p", None, " ".join(line.strip() for line in block.split("\n"))))
    return found


def wrap(text, width, **options):
    """Lines of at most `width` that never break inside `code` or "quoted"
    text, whose spaces are kept as printed."""
    kept = re.sub(r'`[^`]*`|"[^"]*"', lambda m: m.group(0).replace(" ", "\0"), text)
    return [line.replace("\0", " ") for line in
            textwrap.wrap(kept, width, break_on_hyphens=False, break_long_words=False,
                          **options)]


def plain(text):
    """Markdown text as plain text: links as their text, code in double quotes."""
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    return re.sub(r"`([^`]+)`", r'"\1"', text)


def roff(text):
    """Markdown text as roff: code in bold, its hyphens as hyphen-minus and its
    spaces kept as printed (unpaddable, so that no line breaks inside it)."""
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text).replace("\\", "\\e")
    text = re.sub(r"`([^`]+)`", lambda m: "\\fB" + m.group(1).replace("-", "\\-").replace(
        " ", "\0") + "\\fR", text)
    lines = textwrap.wrap(text, 78, break_on_hyphens=False, break_long_words=False)
    return "\n".join(("\\&" + line if line[:1] in (".", "'") else line).replace("\0", "\\ ")
                     for line in lines)


def roff_blocks(markdown):
    out = []
    for kind, term, text in blocks(markdown):
        if kind == "p":
            out += [".PP", roff(text)]
        elif term is not None:
            out += [".TP", roff("`%s`" % term), roff(text)]
        else:
            out += [".IP \\(bu 2", roff(text)]
    return "\n".join(out)


def text_blocks(markdown, indent=""):
    out = []
    for kind, term, text in blocks(markdown):
        if kind == "p":
            out.append("\n".join(wrap(plain(text), TEXT_WIDTH, initial_indent=indent,
                                      subsequent_indent=indent)))
        else:
            head = plain("`%s`: " % term + text if term else text)
            out.append("\n".join(wrap(head, TEXT_WIDTH, initial_indent=indent + "- ",
                                      subsequent_indent=indent + "  ")))
    return "\n\n".join(out)


# ---- what each document gets

def man_sections(program, readme_text, rows):
    """help2man's include text: READING THE OUTPUT, and for orv2set WATCH ZONE ROWS."""
    opening, programs = reading_sections(readme_text)
    text = "[READING THE OUTPUT]\n" + roff_blocks(opening) + "\n" + \
        roff_blocks(programs[program][1]) + "\n"
    if program == "orv2set":
        opening_rows = section(readme_text, "## The watch's zone rows (`tz=`)").split(
            "\n<!--", 1)[0]
        text += "\n[WATCH ZONE ROWS]\n" + roff_blocks(opening_rows) + "\n"
        for table in (1, 2):
            text += '.SS "%s"\n.nf\n%s\n.fi\n' % (TABLES[table], "\n".join(
                line.replace("-", "\\-") for line in text_rows(rows, table)))
    return text


def windows_sections(readme_text, rows):
    """README.txt's two sections: reading each program's output, and the zone rows."""
    opening, programs = reading_sections(readme_text)
    reading = text_blocks(opening) + "\n"
    for native in ("orv2get", "orv2set", "orv2param", "orv2dump"):
        windows, body = programs[native]
        reading += "\n" + windows + "\n\n" + text_blocks(body, "  ") + "\n"
    opening_rows = section(readme_text, "## The watch's zone rows (`tz=`)").split("\n<!--", 1)[0]
    zones = text_blocks(opening_rows) + "\n"
    for table in (1, 2):
        zones += "\n" + TABLES[table] + ":\n\n" + "\n".join("  " + line for line in
                                                              text_rows(rows, table)) + "\n"
    return reading, zones


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "h2m" and len(sys.argv) == 5:
        with open(sys.argv[3], encoding="utf-8") as f:
            sys.stdout.write(man_sections(sys.argv[2], f.read(), zone_rows(sys.argv[4])))
        return 0
    if command in ("check", "fix") and len(sys.argv) == 4:
        path = sys.argv[2]
        with open(path, encoding="utf-8") as f:
            text = f.read()
        made = markdown_rows(zone_rows(sys.argv[3]))
        if readme_rows(text) == made:
            return 0
        if command == "check":
            print("%s: the zone rows are not the program's: run %s fix %s %s"
                  % (path, sys.argv[0], path, sys.argv[3]))
            return 1
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(ROWS_START + "\n" + readme_rows(text),
                                 ROWS_START + "\n" + made))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
