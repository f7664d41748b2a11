#!/bin/sh
# Runs a Windows program under Wine, quietly, in the prefix WINEPREFIX names (by default one
# beside the build, made on first use). Used as the cross build's CMAKE_CROSSCOMPILING_EMULATOR.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
: "${WINEPREFIX:=${TMPDIR:-/tmp}/d88-wine-prefix}"
export WINEPREFIX WINEDEBUG=-all
exec "$wine" "$@"
