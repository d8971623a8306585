"""The end-to-end soak (tests/harness/soak.py) on both builds (e2e_build.py): a handful of the
fault campaign's seeds per tool played by the simulators, every run judged by the campaign's
invariants from their logs; and the judge itself, tested on logs it must fail.
bench/e2e_soak.py runs any number."""

import e2e_build
import soak
import soak_builds

# Seeds in the test command: about a minute and a half of wall time on either build.
FIRST_SEED = 1
SEEDS_PER_TOOL = {
    e2e_build.NATIVE: {"get": 2, "get-ntp": 1, "set": 1, "set-ntp": 1, "tempoff": 2, "param": 2,
                       "dump": 2},
    e2e_build.WINE: {"get": 1, "get-ntp": 1, "set": 1, "tempoff": 2, "param": 2, "dump": 1},
}


class Soak(e2e_build.TestCase):

    def test_every_invariant_holds_for_the_seeds(self):
        build, run_dir = soak_builds.for_build(e2e_build.BUILD)
        failures = []
        figures = {}
        for tool, count in SEEDS_PER_TOOL[e2e_build.BUILD].items():
            figures.update(soak.soak(build, soak_builds.unit_tests(), [tool], FIRST_SEED, count,
                                     run_dir, say=failures.append))
        soak.print_figures(figures, build.name)
        self.assertEqual(failures, [], "\n".join(failures))


# Logs of runs the soak must fail, each with the invariant it breaks: the judge
# itself is tested on the simulator's log lines, without a program.
START = ["[0.001] EVENT start pty=/dev/pts/1 link=x"]
LINK = ["[0.100] RX ff 01 04 00", "[1.600] RX ff 07 03"]
CLEAN_UP = ["[9.000] RX ff 31 16 07" + " 00" * 18, "[9.001] RX ff 09 03", "[9.002] RX ff 01 04 00"]
WRONG_WRITE = "[5.000] RX ff 31 16 50" + " 00" * 16 + " 04 5a"  # tempoff 0, not 12
JUDGED = [
    # (what, tool, status, stopped at s, log lines, stdout, the invariant broken or None)
    ("a clean tempoff run", "tempoff", 0, None,
     LINK + ["[5.000] RX ff 31 16 50 00 00 00 00 00 0c 00" + " 00" * 10 + " 04 5a",
             "[5.010] EVENT tempoff 12"] + CLEAN_UP, "", None),
    ("a write the inputs do not fix", "tempoff", -4, None, LINK + [WRONG_WRITE] + CLEAN_UP, "",
     soak.INVARIANTS[3]),
    ("status 0 without the offset stored", "tempoff", 0, None, LINK + CLEAN_UP, "",
     soak.INVARIANTS[2]),
    ("a status --help does not list", "dump", 7, None, LINK + CLEAN_UP, "", soak.INVARIANTS[1]),
    ("no link stop at the end", "dump", -1, None, LINK + CLEAN_UP[:1] + CLEAN_UP[2:], "",
     soak.INVARIANTS[5]),
    ("the reset and close left out after the final test failed", "dump", -1, None,
     LINK + CLEAN_UP[:2], "Communication error!\n", None),
    ("frames after the stop", "dump", "signal 2", 2.0,
     LINK + ["[4.000] RX ff 33 03"] + CLEAN_UP, "", soak.INVARIANTS[4]),
    ("a frame within the stop's grace, then the clean-up", "dump", "signal 2", 2.0,
     LINK + ["[2.050] RX ff 33 03"] + CLEAN_UP, "", None),
    # The opening reset in flight as the signal came, then the clean-up's reset.
    ("a stop as the first frame went out", "dump", "signal 2", 0.09,
     ["[0.100] RX ff 01 04 00", "[0.150] RX ff 01 04 00"], "", None),
    ("two resets well after the stop", "dump", "signal 2", 0.09,
     ["[0.100] RX ff 01 04 00", "[1.150] RX ff 01 04 00", "[1.160] RX ff 01 04 00"], "",
     soak.INVARIANTS[4]),
    ("a get whose average misses the truth", "get", 0, None,
     LINK + ["[5.000] TRUTH 250.000"] + CLEAN_UP, "average diff = 200\n",
     soak.INVARIANTS[2]),
]



@e2e_build.only_on(e2e_build.NATIVE, "the judge reads logs; no program runs")
class SoakJudge(e2e_build.TestCase):

    def test_the_judge_finds_what_each_log_breaks(self):
        build = soak_builds.NativeBuild()
        for what, tool, status, stop_s, lines, out, broken in JUDGED:
            with self.subTest(what):
                path = e2e_build.next_name("judged", ".log")
                with open(path, "w") as f:
                    f.write("\n".join(START + lines) + "\n")
                schedule = soak.Schedule(tool, 0, 0.0, 0, [], "")
                run = soak.Run(schedule, soak.Play(schedule), status, stop_s is not None, 10.0,
                               stop_s, out, "", soak.Log(path))
                self.assertEqual(list(soak.judge(run, build)), [broken] if broken else [])


if __name__ == "__main__":
    e2e_build.main()
