#!/bin/sh
# check-reports-fail.sh <program> <runner...>: a run through the test runner fails, and shows the
# report, when undefined behaviour is reported in the test program or in a child it started.
set -u
program=$1
shift
failed=0
for mode in self child; do
  out=$("$@" "$program" "$mode" 2>&1)
  rc=$?
  if [ "$rc" -eq 0 ]; then
    echo "$mode: the run passed"; failed=1
  elif ! printf '%s\n' "$out" | grep -q "signed integer overflow"; then
    echo "$mode: failed ($rc) without the report"; failed=1
  else
    echo "$mode: failed ($rc) with the report"
  fi
  [ "$failed" -eq 0 ] || printf '%s\n' "$out"
done
exit $failed
