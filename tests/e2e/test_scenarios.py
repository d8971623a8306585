"""The scenarios both builds share (scenarios.py), with the Windows programs
under Wine, found by discovery."""

import harness
import scenarios


class SharedScenariosUnderWine(harness.WineTestCase):
    pass


def run_under_wine(test, item):
    sim = test.start_sim(item.sim)
    cwd = scenarios.prepare_folder(harness.run_dir(), item)
    result = test.run_exe(item.program.upper() + ".exe", item.args, stdin=item.stdin, cwd=cwd)
    return result, sim


scenarios.add_tests(SharedScenariosUnderWine, run_under_wine)

if __name__ == "__main__":
    harness.main()
