#!/bin/sh
# start_wine.sh WINESERVER WINE: makes the Wine prefix named by WINEPREFIX if it is missing and
# starts its server, which stays up between the test programs until the wine_stop test ends it.
# Programs that find a server running start none of their own, which would hold their output open
# for the seconds it lingers after them.
set -e
mkdir -p "$WINEPREFIX"
"$1" -p15 </dev/null >/dev/null 2>&1 || true  # fails when one is running already
if ! "$2" wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1; then
  cat "$WINEPREFIX.log"
  exit 1
fi
