"""Runs bench_getstatus.exe under Wine against the simulator (bench/getstatus.sh)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import wine_e2e  # noqa: E402


def main():
    count = sys.argv[1] if len(sys.argv) > 1 else "1000"
    status = 1
    try:
        wine_e2e.session()
        sim = wine_e2e.start_sim()
        result = wine_e2e.run_exe("bench_getstatus.exe",
                                  [r"\\.\COM%d" % wine_e2e.DEFAULT_PORT, count],
                                  stdout_mode="pipe", timeout=900)
        sys.stdout.write(result.stdout)
        sys.stderr.write(result.stderr)
        sim.stop()
        status = result.exit_code
    finally:
        wine_e2e.teardown()
    return status


if __name__ == "__main__":
    sys.exit(main())
