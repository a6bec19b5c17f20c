#!/bin/sh
# Builds the benchmarks in Release in their own folder, runs them one after another (each beside
# its anchor, in a fresh private environment through cmake/run-test.sh) and prints one table of
# every row: measure | anchor | ours | ratio | goal | met. Exits non-zero when a bench failed, a
# row is invalid or a goal is missed.
#   BENCH_BUILD_DIR (build-bench)  JOBS  CMAKE_ARGS  BENCH_ONLY="coretools_bench download_bench"
#   BENCH_FILE_MIB (1024): the large file of the MD5 and download benches
#   BENCH_NO_BUILD=1: run what is already built in BENCH_BUILD_DIR
set -u
cd "$(dirname "$0")/.." || exit 1
build=${BENCH_BUILD_DIR:-build-bench}
jobs=${JOBS:-$(nproc)}
big=${BENCH_FILE_MIB:-1024}

# name | arguments | display (x: under Xvfb)
benches="
coretools_bench|--size $big --rounds 3|
download_bench|--size 128 --rounds 5|
download_bench|--size $big --rounds 3|
mediavault_bench||
pdf_render_bench||
pdf_open_bench||
pdf_hotarea_bench||
pdflinks_bench||
player_start_bench|--runs 30|
engine_warmup_bench|--runs 10|
player_manager_bench||
library_query_bench||
goods_pages_bench||
devicehub_latency_bench||
devicehub_idle_bench|20|
pen_road_bench||
pen_ready_bench||
textviewer_bench|--runs 5|
viewer_bench||x
web_bridge_bench||x
tavelo_start_bench|--runs 10|x
"

wanted() {
  [ -z "${BENCH_ONLY:-}" ] && return 0
  for one in $BENCH_ONLY; do [ "$one" = "$1" ] && return 0; done
  return 1
}

targets=
for line in $(printf '%s\n' "$benches" | cut -d'|' -f1 | sort -u); do
  if wanted "$line"; then targets="$targets $line"; fi
done
if [ -z "$targets" ]; then
  echo "no benchmark matches BENCH_ONLY=${BENCH_ONLY:-}" >&2
  exit 2
fi

if [ -z "${BENCH_NO_BUILD:-}" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release ${CMAKE_ARGS:-} >/dev/null || exit 1
  # shellcheck disable=SC2086
  cmake --build "$build" -j"$jobs" --target $targets || exit 1
fi

logs="$build/bench-logs"
mkdir -p "$logs"
rows="$logs/rows.tsv"
: >"$rows"
failed=0
printf '%s\n' "$benches" | while IFS='|' read -r name args display; do
  [ -n "$name" ] || continue
  wanted "$name" || continue
  log="$logs/$name$(printf '%s' "$args" | tr -c 'A-Za-z0-9' '_').log"
  echo "== $name $args" >&2
  runner=cmake/run-test.sh
  set --
  if [ "$display" = x ]; then set -- --xvfb; fi
  # shellcheck disable=SC2086
  timeout 3600 "$runner" "$@" "$build/bench/$name" $args >"$log" 2>&1
  rc=$?
  grep '^@row' "$log" | cut -f2- >>"$rows"
  if [ "$rc" -ne 0 ] && ! grep -q '^@row' "$log"; then
    printf '%s\t(no result: exit status %s, see %s)\t-\t-\t-\t-\tINVALID\n' "$name" "$rc" "$log" >>"$rows"
  fi
  echo "   exit status $rc (log: $log)" >&2
done

printf '\n| bench | measure | anchor | ours | ratio | goal | met |\n|---|---|---|---|---|---|---|\n'
awk -F'\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7 }' "$rows"
bad=$(awk -F'\t' '$7 != "yes" && $7 != "-"' "$rows" | wc -l)
[ -s "$rows" ] || bad=1
if [ "$bad" -ne 0 ]; then
  echo "$bad row(s) invalid or missed their goal" >&2
  failed=1
fi
exit $failed
