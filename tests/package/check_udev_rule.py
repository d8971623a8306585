"""The access point's udev rule: its file sorts before systemd's
73-seat-late.rules (which turns the uaccess tag into the seat user's access,
so a rule read after it tags in vain), every rule gives the device to dialout
and tags it uaccess, and the README and the install name that file. The
file's own comment, which the package installs with it, names where the
package puts it, and the copy command it gives for a build from the sources
names the file where the sources hold it.

Usage: check_udev_rule.py SOURCE_DIR"""

import glob
import os
import re
import sys

SEAT_RULES = "73-seat-late.rules"
EACH_RULE_HAS = ['GROUP="dialout"', 'MODE="0660"', 'TAG+="uaccess"',
                 'ENV{ID_MM_DEVICE_IGNORE}="1"']


def main():
    source = sys.argv[1]
    rules = glob.glob(os.path.join(source, "packaging", "*.rules"))
    if len(rules) != 1:
        print("packaging/ holds %d rule files, not one: %s" % (len(rules), rules))
        return 1
    name = os.path.basename(rules[0])
    failures = []
    if not name < SEAT_RULES:
        failures.append("%s sorts after %s: its uaccess tag would do nothing" % (name, SEAT_RULES))
    with open(rules[0]) as f:
        text = f.read()
    lines = [line.strip() for line in text.splitlines() if line.strip() and not line.startswith("#")]
    comment = "\n".join(line for line in text.splitlines() if line.startswith("#"))
    if "/usr/lib/udev/rules.d/" + name not in comment:
        failures.append("%s's comment does not say the package installs it as "
                        "/usr/lib/udev/rules.d/%s" % (name, name))
    for copied in re.findall(r"sudo cp (\S+)", comment):
        if not os.path.isfile(os.path.join(source, copied)):
            failures.append("%s's comment copies %s, which the sources do not hold"
                            % (name, copied))
    if not lines:
        failures.append("%s holds no rule" % name)
    for line in lines:
        for part in EACH_RULE_HAS:
            if part not in line:
                failures.append("a rule lacks %s: %s" % (part, line))
    for referrer, paths in (("README.md", ["README.md"]),
                            ("the install (cmake/)", glob.glob(os.path.join(source, "cmake", "*")))):
        text = ""
        for path in paths:
            with open(os.path.join(source, path)) as f:
                text += f.read()
        if name not in text:
            failures.append("%s does not name %s" % (referrer, name))
    for failure in failures:
        print(failure)
    if not failures:
        print("%s: %d rules, each for dialout and the seat (uaccess)" % (name, len(lines)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
