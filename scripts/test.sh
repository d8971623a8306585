#!/usr/bin/env bash
# The test command: installs what is missing (Debian packages), builds both
# trees, then runs every test: the native unit tests and simulator tests
# (under AddressSanitizer and UBSan), the fuzz targets for a fixed budget each
# (scripts/fuzz.sh), then the end-to-end tests, which run the real .exe files
# under Wine against the simulator, one at a time, and the native programs
# against it (label native-e2e), and last the releases (scripts/package.sh,
# tests/package/test_release.sh).
# Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

orv_setup
orv_unpack_chronyd

cd "$ORV_NATIVE_BUILD_DIR"
status=0
orv_step "Unit and simulator tests"
ctest --output-on-failure -j2 --label-exclude e2e --no-tests=error </dev/null || status=1
"$ORV_ROOT/scripts/fuzz.sh" </dev/null || status=1
orv_step "End-to-end tests: under Wine, and the native programs"
ctest --output-on-failure --label-regex e2e --no-tests=error </dev/null || status=1
orv_step "Releases: made, then installed and used in a throwaway Debian root"
if ORV_PACKAGE_WIN_BUILD_DIR="$ORV_WIN_BUILD_DIR" "$ORV_ROOT/scripts/package.sh" </dev/null; then
  "$ORV_ROOT/tests/package/test_release.sh" </dev/null || status=1
else
  status=1
fi

if [ "$status" -ne 0 ]; then
  orv_step "FAILED (details above; run files of the end-to-end tests in $ORV_NATIVE_BUILD_DIR/e2e-runs and native-e2e-runs)"
else
  orv_step "All tests passed"
fi
exit "$status"
