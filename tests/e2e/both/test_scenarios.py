"""The scenarios both builds share (tests/harness/scenarios.py), found by discovery: under Wine
the .exe files find the simulator's COM port; natively the simulator's pseudo-terminal is named
with port=, in the middle of the program's own arguments (any position counts)."""

import e2e_build
import scenarios
from e2e_build import PORT


class SharedScenarios(e2e_build.TestCase):
    pass


def run_scenario(test, item):
    sim = test.start_sim(item.sim)
    cwd = scenarios.prepare_folder(e2e_build.run_dir(), item)
    args = item.args[:1] + [PORT] + item.args[1:]
    result = test.run_tool(item.program, args, sim, stdin=item.stdin, cwd=cwd)
    return result, sim


scenarios.add_tests(SharedScenarios, run_scenario)

if __name__ == "__main__":
    e2e_build.main()
