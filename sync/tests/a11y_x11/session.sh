#!/bin/sh
# Runs inside dbus-run-session: starts the accessibility bus, prints the session bus address once
# the accessibility bus answers, and keeps both up until standard input closes (the test ends or
# dies); then stops the launcher, and dbus-run-session stops the session bus.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
tries=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ] || ! kill -0 "$launcher" 2>/dev/null; then
    echo "no accessibility bus" >&2
    kill "$launcher" 2>/dev/null
    exit 1
  fi
  sleep 0.1
done
echo "$DBUS_SESSION_BUS_ADDRESS"
cat >/dev/null
kill "$launcher" 2>/dev/null
wait "$launcher"
