#!/bin/sh
# Runs a command with a fresh, unlocked gnome-keyring of its own; meant to run under dbus-run-session,
# so the keyring ends with the session bus and the user's own keyring is never touched.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run" "$home/data" "$home/cache"
export XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
printf 'kv-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
export KV_TEST_SECRET_SERVICE=1
"$@"
