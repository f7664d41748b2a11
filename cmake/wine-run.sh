#!/bin/sh
# Runs a Windows program under Wine, quietly: wine-run.sh PREFIX PROGRAM [ARG...]. The Wine prefix
# is the one WINEPREFIX names, or else PREFIX, which the cross build gives as one inside its build
# directory (made on first use, about 700 MB), so that it goes with the build and is never left
# behind in the temporary directory. Used as the cross build's CMAKE_CROSSCOMPILING_EMULATOR.
#
# On a loaded machine Wine now and then fails to start a program at all: it ends at once, with an
# error status and not a byte on standard output. The programs run here are the test programs,
# whose main prints a line before anything else, so a run that failed and printed nothing never
# reached the program: it is started again, up to five times. A program that ran and failed
# prints its failures and is never run twice.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
prefix=$1
shift
: "${WINEPREFIX:=$prefix}"
export WINEPREFIX WINEDEBUG=-all
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT
trap 'exit 130' INT TERM
attempt=1
while :; do
  "$wine" "$@" >"$out"
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -ge 5 ]; then
    break
  fi
  echo "wine-run.sh: Wine ended with status $status before the program printed anything;" \
    "starting it again" >&2
  attempt=$((attempt + 1))
  sleep 1
done
cat "$out"
exit "$status"
