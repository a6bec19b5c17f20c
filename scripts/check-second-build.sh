#!/usr/bin/env bash
# An unchanged tree builds nothing twice: configures the build folder again (as `make build` does,
# with its cached arguments) and builds it; fails, naming them, when anything was compiled or
# linked. Run on a finished build (CTest runs it alone, after the build `make test` made).
#   scripts/check-second-build.sh BUILD_DIR [JOBS]
set -uo pipefail
build=${1:?build folder}
jobs=${2:-4}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
log=$(mktemp "${TMPDIR:-/tmp}/second-build.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! cmake -S "$source_dir" -B "$build" >"$log" 2>&1; then
  cat "$log" >&2
  echo "check-second-build: the second configure failed" >&2
  exit 1
fi
if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
  cat "$log" >&2
  echo "check-second-build: the second build failed" >&2
  exit 1
fi
if built=$(grep -E '(Building (C|CXX) object|Linking (C|CXX) (executable|shared library|static library)|Generating )' "$log"); then
  echo "check-second-build: the second build of an unchanged tree did work again:" >&2
  echo "$built" | head -50 >&2
  echo "($(echo "$built" | wc -l) steps)" >&2
  exit 1
fi
echo "check-second-build: nothing was built again"
