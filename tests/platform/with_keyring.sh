#!/bin/sh
# Runs a program on a session bus of its own with a real, unlocked GNOME Keyring serving the
# Secret Service; the keyring's files go below XDG_DATA_HOME (a fresh folder under CTest).
#   with_keyring.sh PROGRAM [ARGS...]     (under dbus-run-session, as CTest starts it)
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi
printf 'test-password' | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"${TMPDIR:-/tmp}/keyring.log" 2>&1 &
keyring=$!
# The name appears once the daemon serves it; no activation of a second one.
if ! gdbus wait --session --timeout 60 org.freedesktop.secrets; then
  echo "with_keyring.sh: the keyring did not start" >&2
  cat "${TMPDIR:-/tmp}/keyring.log" >&2
  kill "$keyring" 2>/dev/null
  exit 1
fi
TAVELO_TEST_KEYRING=1 "$@"
status=$?
kill "$keyring" 2>/dev/null
wait "$keyring" 2>/dev/null
exit $status
