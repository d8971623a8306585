#!/bin/sh
# Checks that every C and C++ file of the project is laid out as .clang-format says, with the
# pinned clang-format-14; with --fix, lays them out so. Exits 77 (a skip for ctest) when
# clang-format-14 is missing: another version would lay the code out differently.
# Usage: scripts/check_format.sh [--fix] [SOURCE_DIR]
set -eu
mode=--dry-run
if [ "${1:-}" = "--fix" ]; then
  mode=-i
  shift
fi
root=${1:-$(dirname "$0")/..}
formatter=${ORV_CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "format: skipped, $formatter (Debian's clang-format-14 package) is not installed" >&2
  exit 77
fi
cd "$root"
# Build folders and hidden ones hold no sources of ours.
find . \( -path ./build -o -name '.*' ! -name . \) -prune -o -type f \
  \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \) -print | sort |
  if [ "$mode" = -i ]; then
    xargs "$formatter" -i --style=file
  else
    xargs "$formatter" --dry-run -Werror --style=file
  fi
