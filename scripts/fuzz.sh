#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz) and runs each for a fixed budget, two
# at a time, starting from its corpus in tests/fuzz/corpus/<target>/. Exits
# non-zero when any target finds a crash, a leak, a broken property or a hang
# (an input running longer than ORV_FUZZ_TIMEOUT seconds).
#
#   scripts/fuzz.sh                      # every target, ORV_FUZZ_SECONDS (20) each
#   ORV_FUZZ_SECONDS=300 scripts/fuzz.sh fuzz_heq_ini
#
# New inputs go to build/fuzz/corpus/<target>/ (the repository's corpus is only
# read); a failing input is kept as build/fuzz/artifacts/<target>-crash-...
# (or leak-, timeout-, oom-), which the target replays when given the file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${ORV_FUZZ_SECONDS:-20}"
timeout_s="${ORV_FUZZ_TIMEOUT:-10}"
jobs="${ORV_FUZZ_JOBS:-2}"
seeds="$ORV_ROOT/tests/fuzz/corpus"

if [ "${ORV_FUZZ_NO_BUILD:-0}" != 1 ]; then
  orv_build_fuzz
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$ORV_ROOT"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

logs="$ORV_FUZZ_BUILD_DIR/logs"
mkdir -p "$logs" "$ORV_FUZZ_BUILD_DIR/artifacts"

run_target() {
  local target=$1 work="$ORV_FUZZ_BUILD_DIR/corpus/$1" code=0
  mkdir -p "$work" "$seeds/$target"
  # The outer time-out only guards against a fuzzer that cannot stop itself.
  timeout --kill-after=10 $((seconds + 120)) nice \
    "$ORV_FUZZ_BUILD_DIR/$target" -max_total_time="$seconds" -timeout="$timeout_s" \
    -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$ORV_FUZZ_BUILD_DIR/artifacts/$target-" \
    "$work" "$seeds/$target" >"$logs/$target.log" 2>&1 || code=$?
  echo "$code" >"$logs/$target.rc"
}

orv_step "Fuzzing ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
status=0
for target in "${targets[@]}"; do
  rm -f "$logs/$target.rc"
  if [ ! -x "$ORV_FUZZ_BUILD_DIR/$target" ]; then
    echo "  $target: no such fuzz target in $ORV_FUZZ_BUILD_DIR" >&2
    status=1
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
done
wait

for target in "${targets[@]}"; do
  [ -x "$ORV_FUZZ_BUILD_DIR/$target" ] || continue
  code=$(cat "$logs/$target.rc" 2>/dev/null || echo "?")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$target.log" | tail -1)
  if [ "$code" = 0 ]; then
    printf '  %-24s clean, %s inputs run\n' "$target" "${runs:-?}"
  else
    status=1
    printf '  %-24s FAILED (exit %s), log %s:\n' "$target" "$code" "$logs/$target.log"
    # From the first report line on (a broken property, a sanitizer's report,
    # libFuzzer's own), then where the input was kept.
    sed -n '/property broken\|runtime error\|ERROR/,$p' "$logs/$target.log" | grep -v '^#[0-9]' |
      head -40 | sed 's/^/    /'
    grep -h 'Test unit written' "$logs/$target.log" | sed 's/^/    /' || true
  fi
done
exit "$status"
