#!/bin/sh
# Runs one test program in a fresh private environment and removes it afterwards.
set -u
use_xvfb=0
if [ "${1:-}" = "--xvfb" ]; then use_xvfb=1; shift; fi

root=$(mktemp -d "${TMPDIR:-/tmp}/tavelo-test.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT INT TERM
for d in home appdata config data cache state runtime tmp reports; do mkdir -p "$root/$d"; done
chmod 700 "$root/runtime"

export HOME="$root/home" APPDATA="$root/appdata"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
export XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
export TAVELO_TEST_ROOT="$root"
export LC_ALL=C.UTF-8
# Never the caller's session bus: on a desktop the keyring tests would write to the user's real
# keyring. A test that needs a bus starts one of its own (tests/platform/with_keyring.sh).
unset DBUS_SESSION_BUS_ADDRESS

# A device link port pair of its own (below the ephemeral range), so that test runs side by side on
# one machine do not take each other's link; without python3 the programs keep their fixed pair.
if [ -z "${TAVELO_TEST_LINK_PORT:-}" ]; then
  TAVELO_TEST_LINK_PORT=$(python3 "$(dirname "$0")/../scripts/free_port_pair.py" 2>/dev/null) || TAVELO_TEST_LINK_PORT=
  if [ -n "$TAVELO_TEST_LINK_PORT" ]; then export TAVELO_TEST_LINK_PORT; else unset TAVELO_TEST_LINK_PORT; fi
fi

# A whole-tree sanitizer build: stop at the first report; python3 gets the runtime preloaded, so
# that it can load our libraries, and no leak check of its own. Both are its own: its start-up
# hook (python-start/sitecustomize.py) takes them out of what its children inherit.
if [ -n "${TAVELO_SANITIZE:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=${TAVELO_LSAN_SUPPRESSIONS:-}:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}"
  # A child's report stops only the child, and a parent that reads the child's standard error or
  # does not check how it ended would swallow it: every report goes to a file of this run's own,
  # and the run fails when there is one.
  if [ "$TAVELO_SANITIZE" = undefined ]; then
    UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$root/reports/report"
  fi
  case "$(basename "$1")" in
    python3*)
      if [ -n "${TAVELO_SANITIZER_RUNTIME:-}" ]; then export LD_PRELOAD="$TAVELO_SANITIZER_RUNTIME"; fi
      export TAVELO_CHILD_ASAN_OPTIONS="$ASAN_OPTIONS" ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
      export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)/python-start${PYTHONPATH:+:$PYTHONPATH}" ;;
  esac
fi

if [ "$use_xvfb" -eq 1 ]; then
  export QT_QPA_PLATFORM=xcb
  # Address-sanitized programs keep Mesa's GL driver until they exit (cmake/sanitize/KeepLoaded.c).
  if [ "${TAVELO_SANITIZE:-}" = address ] && [ -f "${TAVELO_GL_DRIVER:-}" ]; then
    export TAVELO_KEEP_LOADED="$TAVELO_GL_DRIVER"
  fi
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
else
  export QT_QPA_PLATFORM=offscreen
  "$@"
fi
rc=$?
for report in "$root"/reports/report.*; do
  [ -e "$report" ] || continue
  echo "run-test.sh: sanitizer report of process ${report##*.}:" >&2
  cat "$report" >&2
  if [ "$rc" -eq 0 ]; then rc=1; fi
done
exit $rc
