#!/bin/sh
# RUX_GetStatus round trip under Wine against the simulator: 1000 calls (or
# the count given), median and 99th percentile beside the channel's bound.
# Uses the builds in build/native and build/win unless ORV_NATIVE_BUILD_DIR and
# ORV_WIN_BUILD_DIR name others; brings them up to date first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
export ORV_NATIVE_BUILD_DIR="${ORV_NATIVE_BUILD_DIR:-$root/build/native}"
export ORV_WIN_BUILD_DIR="${ORV_WIN_BUILD_DIR:-$root/build/win}"
for dir in "$ORV_NATIVE_BUILD_DIR" "$ORV_WIN_BUILD_DIR"; do
  if [ ! -f "$dir/build.ninja" ]; then
    echo "no build in $dir: configure the native and Windows builds first (see README)" >&2
    exit 2
  fi
  if ! cmake --build "$dir" >"$dir/bench-build.log" 2>&1; then
    cat "$dir/bench-build.log" >&2
    exit 2
  fi
done
exec python3 "$root/bench/getstatus_wine.py" "${1:-1000}"
