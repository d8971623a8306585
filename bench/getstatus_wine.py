"""Runs bench_getstatus.exe under Wine against the simulator (bench/getstatus.sh)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


def main():
    count = sys.argv[1] if len(sys.argv) > 1 else "1000"
    status = 1
    try:
        harness.session()
        sim = harness.start_sim()
        result = harness.run_exe("bench_getstatus.exe",
                                 [r"\\.\COM%d" % harness.DEFAULT_PORT, count],
                                 stdout_mode="pipe", timeout=900)
        sys.stdout.write(result.stdout)
        sys.stderr.write(result.stderr)
        sim.stop()
        status = result.exit_code
    finally:
        harness.teardown()
    return status


if __name__ == "__main__":
    sys.exit(main())
