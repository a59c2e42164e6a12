#!/bin/sh
# Plays the user's browser in the sign-in tests. KV_TEST_BROWSER_MODE says what the "user" does;
# the page the program answers lands in KV_TEST_BROWSER_PAGE once it is complete, the address the
# browser was given in KV_TEST_BROWSER_URL.
page=${KV_TEST_BROWSER_PAGE:-/dev/null}
[ -n "$KV_TEST_BROWSER_URL" ] && printf '%s' "$1" > "$KV_TEST_BROWSER_URL"
get() { curl -s --max-time 60 -o "$page.part" "$@"; mv -f "$page.part" "$page"; }
# KV_TEST_BROWSER_WAIT_FOR: the "user" acts once this file exists (a test readies something first).
if [ -n "$KV_TEST_BROWSER_WAIT_FOR" ]; then
  tries=0
  while [ ! -e "$KV_TEST_BROWSER_WAIT_FOR" ] && [ $tries -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done
fi
case "${KV_TEST_BROWSER_MODE:-follow}" in
  follow)      get -L "$1" ;;
  deny)        get "$KV_TEST_REDIRECT/?error=access_denied&error_description=Zugriff%20verweigert" ;;
  wrong-state) get "$KV_TEST_REDIRECT/?code=abc&state=falsch" ;;
  no-state)    get "$KV_TEST_REDIRECT/?code=abc" ;;
  *)           exit 1 ;;
esac
