#!/usr/bin/env bash
# Source checks run by .ci/run: every project include names its folder, no files include each other
# around a circle, every C++ file is formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
mapfile -t sources < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'tools/*.h' 'tools/*.cpp')

# A quoted include without a folder (moc output of a test aside).
if bare=$(grep -nE '^\s*#\s*include\s+"[^/"]+"' "${sources[@]}" | grep -vE '"[^"]+\.moc"'); then
  echo "Includes without their folder:" >&2
  echo "$bare" >&2
  status=1
fi

if ! ./scripts/check-include-cycles.py; then
  status=1
fi

if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "Unformatted files: run 'make format'." >&2
  status=1
fi
exit $status
