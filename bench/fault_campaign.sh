#!/bin/sh
# The fault campaign at any size: RUNS seeds per tool (default 100000) from
# FIRST_SEED (default 1000001, past the seeds the test command runs), for the
# tools named in TOOLS (comma-separated: get,get-ntp,set,set-ntp,tempoff,param,dump;
# default all). Prints per tool the runs, the faults played, the failing runs
# and the violations per invariant (the goal is 0 everywhere), and the
# schedule and replay command of the first failing runs.
# Uses the unit tests of build/native (or ORV_NATIVE_BUILD_DIR), brought up to
# date first. Runs the tools one after the other; split them over several
# calls with TOOLS to use more cores.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir="${ORV_NATIVE_BUILD_DIR:-$root/build/native}"
if [ ! -f "$dir/build.ninja" ]; then
  echo "no build in $dir: configure the native build first (see README)" >&2
  exit 2
fi
if ! cmake --build "$dir" --target orv_unit_tests >"$dir/bench-build.log" 2>&1; then
  cat "$dir/bench-build.log" >&2
  exit 2
fi
ORV_CAMPAIGN_RUNS="${1:-100000}" ORV_CAMPAIGN_FIRST_SEED="${2:-1000001}" \
ORV_CAMPAIGN_TOOLS="${3:-}" "$dir/orv_unit_tests" --gtest_brief=1 \
  --gtest_filter='*FaultCampaignTest*' || true
