#!/bin/sh
# check-private-env.sh <runner...>: the test runner gives its program folders of its own and none
# of the caller's session: no home, XDG folder or session bus of the person running the suite.
set -u
HOME=/nonexistent/caller-home XDG_CONFIG_HOME=/nonexistent/caller-config \
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/caller-bus "$@" /bin/sh -c '
  for d in "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"; do
    case "$d" in "$TAVELO_TEST_ROOT"/*) ;; *) echo "not private: $d"; exit 1 ;; esac
    [ -d "$d" ] || { echo "missing: $d"; exit 1; }
  done
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then echo "caller bus kept: $DBUS_SESSION_BUS_ADDRESS"; exit 1; fi
'
