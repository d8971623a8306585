"""The zone catalogue and the watch zone matching on Wine's own registry.

zonetest.exe (tests/e2e/windows_programs/zonetest.cpp) loads the catalogue from the prefix's
registry and matches the zone in force, which follows the TZ variable, against
both watch tables. Wine names the zone in force after the first registry zone
with the same rules, so several TZ values reach a zone whose name stands in no
row (Europe/Paris comes back as "Central Europe Standard Time") and the rules
step decides.

The rows expected are worked out below from the registry data; the test also
works them out again from the prefix's system.reg (read here directly, not
through the program) with the matching rules, so a change of Wine's zone data
shows up as a disagreement with the table rather than as a silent pass.
"""

import os
import re

import wine_e2e

# Zone names of the watch tables, row by row.
TABLE1 = [
    "Samoa Standard Time", "Hawaiian Standard Time", "Alaskan Standard Time",
    "Pacific Standard Time", "Mountain Standard Time", "Central Standard Time",
    "Eastern Standard Time", "Venezuela Standard Time", "Newfoundland Standard Time",
    "E. South America Standard Time", "UTC", "GMT Standard Time", "Romance Standard Time",
    "GTB Standard Time", "Russian Standard Time", "Iran Standard Time", "Arabian Standard Time",
    "Afghanistan Standard Time", "Pakistan Standard Time", "India Standard Time",
    "Nepal Standard Time", "Bangladesh Standard Time", "Myanmar Standard Time",
    "SE Asia Standard Time", "China Standard Time", "Tokyo Standard Time",
    "Cen. Australia Standard Time", "AUS Eastern Standard Time", "Central Pacific Standard Time",
    "New Zealand Standard Time",
]
TABLE2 = [
    "Samoa Standard Time", "Hawaiian Standard Time", "Alaskan Standard Time", "(GMT-09)",
    "Pacific Standard Time", "(GMT-08)", "Mountain Standard Time", "(GMT-07)",
    "Central Standard Time", "(GMT-06)", "Eastern Standard Time", "(GMT-05)",
    "Venezuela Standard Time", "(GMT-04)", "Newfoundland Standard Time",
    "E. South America Standard Time", "(GMT-02)", "(GMT-01)", "UTC", "GMT Standard Time",
    "Romance Standard Time", "(GMT+01)", "GTB Standard Time", "(GMT+02)",
    "Russian Standard Time", "(GMT+03)", "Iran Standard Time", "Arabian Standard Time",
    "Afghanistan Standard Time", "Pakistan Standard Time", "India Standard Time",
    "Nepal Standard Time", "Bangladesh Standard Time", "Myanmar Standard Time",
    "SE Asia Standard Time", "China Standard Time", "Tokyo Standard Time",
    "Cen. Australia Standard Time", "AUS Central Standard Time", "AUS Eastern Standard Time",
    "E. Australia Standard Time", "Central Pacific Standard Time", "New Zealand Standard Time",
]

# The cases, shared with the native zone test: tests/data/zone_cases.txt.
ZONE_CASES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                               "zone_cases.txt")


def read_zone_cases():
    """(TZ, the name Wine gives the zone in force, row of table 1, row of table 2)."""
    cases = []
    with open(ZONE_CASES_FILE, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            tz, standard, row1, row2 = [field.strip() for field in line.split("|")][:4]
            cases.append((tz, standard, int(row1), int(row2)))
    return cases


CASES = read_zone_cases()

ZONES_KEY = r"Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\"


def _unescape(text):
    return re.sub(r'\\(.)', r'\1', text)


def registry_zones():
    """{key name: {"Std": str, "Display": str, "TZI": bytes, "order": n}} from
    the prefix's system.reg."""
    with open(os.path.join(wine_e2e.prefix_dir(), "system.reg"), encoding="latin-1") as f:
        text = f.read().replace("\\\n", "")
    zones = {}
    current = None
    for line in text.split("\n"):
        if line.startswith("["):
            current = None
            match = re.match(r"\[(.*)\] \d+$", line)
            if match and match.group(1).startswith(ZONES_KEY):
                name = match.group(1)[len(ZONES_KEY):]
                if "\\\\" not in name:
                    current = zones.setdefault(_unescape(name), {"order": len(zones)})
            continue
        if current is None:
            continue
        match = re.match(r'"(Std|Display)"="(.*)"$', line)
        if match:
            current[match.group(1)] = _unescape(match.group(2))
        match = re.match(r'"TZI"=hex:([0-9a-f, ]*)$', line)
        if match:
            current["TZI"] = bytes(int(b, 16) for b in match.group(1).replace(" ", "").split(","))
    return zones


def tzi_fields(tzi):
    """Bias, StandardBias, DaylightBias, then the two dates' 8 members each."""
    signed = [int.from_bytes(tzi[i:i + 4], "little", signed=True) for i in (0, 4, 8)]
    words = [int.from_bytes(tzi[i:i + 2], "little") for i in range(12, 44, 2)]
    return signed + words


def fold(name):
    return "".join(c.upper() if "a" <= c <= "z" else c for c in name)


def expected_row(table, full, standard, rules, zones):
    """The matching rules: the name, then the key name, then the rules."""
    for row, zone in enumerate(table):
        if fold(zone) == fold(standard):
            return row
    keys = [k for k, z in sorted(zones.items(), key=lambda kv: kv[1]["order"])
            if z.get("Std") == standard]
    if keys:
        for row, zone in enumerate(table):
            if fold(zone) == fold(keys[0]):
                return row
    for row, zone in enumerate(table):
        if zone in zones and "TZI" in zones[zone]:
            theirs = tzi_fields(zones[zone]["TZI"])
            if theirs[0] == rules[0] and (not full or theirs == rules):
                return row
    return -2


def gmt_offset(display):
    """The catalogue's sort key of a display text."""
    at = display.find("(GMT")
    if at < 0:
        return -6000
    sign = display[at + 4:at + 5]
    if sign == ")":
        return 0

    def number(pos):
        match = re.match(r"[ \t\n\v\f\r]*([+-]?)(\d*)", display[pos:])
        value = int(match.group(2) or "0")
        return -value if match.group(1) == "-" else value

    hours, minutes = number(at + 5), number(at + 8)
    return 60 * hours + minutes if sign == "+" else -(60 * hours) - minutes


class ZoneMatchTest(wine_e2e.WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.zones = registry_zones()

    def zonetest(self, tz, args=()):
        result = self.run_exe("zonetest.exe", args, env={"TZ": tz})
        self.assertEqual(result.exit_code, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr, "")
        return result.stdout

    def test_registry_holds_the_zones(self):
        self.assertEqual(len(self.zones), 139)
        for name in set(TABLE1 + TABLE2):
            if not name.startswith("(GMT"):
                self.assertIn(name, self.zones)
                self.assertEqual(len(self.zones[name]["TZI"]), 44, name)

    def test_zone_in_force_matches_the_rows_the_rules_give(self):
        for tz, standard, row1, row2 in CASES:
            with self.subTest(tz=tz):
                out = self.zonetest(tz)
                fields = dict(line.split("=", 1) for line in out.splitlines()[:4])
                self.assertEqual(fields["count"], "139")
                self.assertEqual(fields["standard"], standard, "Wine's naming changed")
                self.assertEqual(fields["key"], standard)
                rules = [int(v) for v in fields["rules"].split()]
                self.assertEqual(len(rules), 19)
                # The expectations above, worked out again from system.reg.
                self.assertEqual(expected_row(TABLE1, False, standard, rules, self.zones), row1)
                self.assertEqual(expected_row(TABLE2, True, standard, rules, self.zones), row2)
                self.assertEqual(out.splitlines()[4:],
                                 ["type1=%d name=%s" % (row1, standard),
                                  "type2=%d name=%s" % (row2, standard)])

    def test_list_has_every_zone_with_its_display_in_offset_order(self):
        out = self.zonetest("UTC", ["list"])
        listing, _, tail = out.rpartition("\r")
        self.assertEqual(tail, "count=139\n")
        lines = listing.split("\r")
        self.assertEqual(len(lines), 139)
        listed = [line.split("\t\t\t\t") for line in lines]
        for key, display in listed:
            self.assertEqual(display, self.zones[key]["Display"], key)
        self.assertEqual(sorted(k for k, _ in listed), sorted(self.zones))
        # Sorted by the offset after "(GMT"; equal keys keep the registry's order.
        expected = sorted(self.zones, key=lambda k: (gmt_offset(self.zones[k]["Display"]),
                                                      self.zones[k]["order"]))
        self.assertEqual([k for k, _ in listed], expected)


if __name__ == "__main__":
    wine_e2e.main()
