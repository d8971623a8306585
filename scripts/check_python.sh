#!/bin/sh
# Checks every Python file of the project: laid out as black lays it out (the pinned black 23.1,
# Debian 12's package: another version lays code out differently; pyproject.toml sets the line
# length), and nothing pyflakes finds (flake8 --select=F, which honours the "# noqa: F401" of the
# harness's re-exports). With --fix, lays the files out. Exits 77 (a skip for ctest) when black
# 23.1 or flake8 is missing.
# Usage: scripts/check_python.sh [--fix] [SOURCE_DIR]
set -eu
fix=no
if [ "${1:-}" = "--fix" ]; then
  fix=yes
  shift
fi
root=${1:-$(dirname "$0")/..}
if ! black --version 2>/dev/null | grep -q '^black, 23\.1\.'; then
  echo "python: skipped, black 23.1 (Debian's black package) is not installed" >&2
  exit 77
fi
if ! command -v flake8 >/dev/null 2>&1; then
  echo "python: skipped, flake8 (Debian's flake8 package) is not installed" >&2
  exit 77
fi
cd "$root"
# Build folders and hidden ones hold no sources of ours.
files=$(find . \( -path ./build -o -name '.*' ! -name . \) -prune -o -type f -name '*.py' -print |
  sort)
if [ "$fix" = yes ]; then
  # shellcheck disable=SC2086
  black --quiet $files
fi
status=0
# shellcheck disable=SC2086
black --check --quiet $files || status=1
# shellcheck disable=SC2086
flake8 --select=F $files || status=1
exit $status
