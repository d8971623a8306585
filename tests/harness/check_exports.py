"""liborv2link.so exports exactly the RUX_ operations link/rux.h declares (21).

Usage: check_exports.py LIBRARY RUX_H"""

import re
import subprocess
import sys

EXPECTED_COUNT = 21


def declared(header):
    with open(header) as f:
        return set(re.findall(r"^RUX_API\s+\w+\s+(RUX_\w+)\(", f.read(), re.MULTILINE))


def exported(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if fields:
            names.add(fields[-1].split("@")[0])
    return names


def main():
    library, header = sys.argv[1], sys.argv[2]
    wanted = declared(header)
    have = exported(library)
    failures = []
    if len(wanted) != EXPECTED_COUNT:
        failures.append("%s declares %d operations, not %d: %s"
                        % (header, len(wanted), EXPECTED_COUNT, sorted(wanted)))
    if have - wanted:
        failures.append("exported but not declared: %s" % sorted(have - wanted))
    if wanted - have:
        failures.append("declared but not exported: %s" % sorted(wanted - have))
    for failure in failures:
        print(failure)
    if not failures:
        print("%d operations exported, nothing else" % len(have))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
