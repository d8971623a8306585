"""The zip's README.txt lists each Windows program's arguments and exit statuses
as the program's own --help under Wine does, and carries the README's
"Reading the output" and every zone row of the program's tables: the
README.txt scripts/package.sh writes (packaging/windows_readme.py over
orv2windowshelp and orv2zonerows of the native build), and not the template
alone."""

import os
import re
import subprocess
import sys

import wine_e2e

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "packaging"))
import doc_sections  # noqa: E402
import windows_readme  # noqa: E402

TEMPLATE = os.path.join(ROOT, "packaging", "README-windows.txt")
README = os.path.join(ROOT, "README.md")


class ReadmeTxtAgainstHelp(wine_e2e.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        helper = os.path.join(wine_e2e.native_build_dir(), "orv2windowshelp")
        cls.zonerows = os.path.join(wine_e2e.native_build_dir(), "orv2zonerows")
        cls.readme = subprocess.run(
            [sys.executable, os.path.join(ROOT, "packaging", "windows_readme.py"), TEMPLATE,
             helper, "0.0.0", README, cls.zonerows], check=True, capture_output=True,
            text=True).stdout

    def test_each_program_lists_what_its_help_lists(self):
        listed = windows_readme.listed(self.readme)
        for program in windows_readme.PROGRAMS:
            with self.subTest(program=program):
                result = self.run_exe(program, ["--help"])
                self.assertEqual(result.exit_code, 0, result.stderr)
                arguments, statuses = listed[program]
                self.assertEqual(arguments, windows_readme.argument_lines(result.stdout))
                self.assertEqual(statuses, windows_readme.status_lines(result.stdout))

    def test_it_explains_each_programs_output_and_lists_every_zone_row(self):
        self.assertNotIn("@", self.readme)  # every part of the template filled in
        for program in windows_readme.PROGRAMS:
            self.assertIn("\n" + program + "\n\n  - ", self.readme)
        for heading in ("Reading the output\n---", "The watch's zone rows (tz=)\n---"):
            self.assertIn(heading, self.readme)
        for table, row, label, offset, _, zone in doc_sections.zone_rows(self.zonerows):
            with self.subTest(table=table, row=row):
                self.assertRegex(self.readme, r"(?m)^ *%d  %s  %s .*%s" % (
                    row, re.escape(label), re.escape(offset), re.escape(zone)))


if __name__ == "__main__":
    wine_e2e.main()
