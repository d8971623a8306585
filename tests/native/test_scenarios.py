"""The scenarios both builds share (tests/e2e/scenarios.py), with the native
programs, the simulator's pseudo-terminal named with port=."""

import native_harness
import scenarios


class SharedScenariosNatively(native_harness.NativeTestCase):
    pass


def run_natively(test, item):
    sim = test.start_sim(item.sim)
    cwd = scenarios.prepare_folder(native_harness.run_dir(), item)
    # port= in the middle of the program's own arguments: any position counts.
    args = item.args[:1] + ["port=" + sim.link] + item.args[1:]
    result = test.run_program(item.program, args, stdin=item.stdin, cwd=cwd)
    return result, sim


scenarios.add_tests(SharedScenariosNatively, run_natively)

if __name__ == "__main__":
    native_harness.main()
