"""What docs/simulator.md says of the simulators' options: orv2sim's, then
from "## orv2ntpsim" the scripted NTP server's; each program's part lists the
options its --help lists."""

import os
import re

SIMULATOR_DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                              "simulator.md")


def help_options(text):
    """{name: takes a value} of "  --name VALUE   help" lines."""
    return {name: bool(value) for name, value in re.findall(r"^  --([a-z0-9-]+)( \S+)?", text, re.M)}


def documented_options(program):
    documented = {}
    in_part = program == "orv2sim"
    with open(SIMULATOR_DOCS) as text:
        for line in text:
            if line.startswith("## orv2ntpsim"):
                in_part = program == "orv2ntpsim"
            # Option rows of the tables: the first cell names one or more options.
            if in_part and line.startswith("| `--"):
                first_cell = line.split(" | ")[0]
                documented.update(re.findall(r"`--([a-z0-9-]+)( [^`]+)?`", first_cell))
    return {name: bool(value) for name, value in documented.items()}
