#!/bin/sh
# Runs a Windows program under Wine, quietly: wine-run.sh PREFIX PROGRAM [ARG...]. The Wine prefix
# is the one WINEPREFIX names, or else PREFIX, which the cross build gives as one inside its build
# directory (made on first use, about 700 MB), so that it goes with the build and is never left
# behind in the temporary directory. Used as the cross build's CMAKE_CROSSCOMPILING_EMULATOR.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
prefix=$1
shift
: "${WINEPREFIX:=$prefix}"
export WINEPREFIX WINEDEBUG=-all
exec "$wine" "$@"
