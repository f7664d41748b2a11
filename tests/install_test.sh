#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what lands where, checks the manual pages,
# and builds and runs a project outside this tree against the installed library.
#
#   install_test.sh BUILD_DIR SOURCE_DIR CXX
set -euo pipefail
build=$1 source=$2 cxx=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && ls -d lib*/libdiskimage.a | head -n 1 | xargs dirname)
for f in bin/d88extract bin/d88info bin/d88cp share/man/man1/d88extract.1 share/man/man1/d88info.1 \
  share/man/man1/d88cp.1 \
  include/diskimage/disk_image.h include/diskimage/d88_format.h "$libdir/libdiskimage.a" \
  "$libdir/cmake/diskimage/diskimageConfig.cmake" \
  "$libdir/cmake/diskimage/diskimageConfigVersion.cmake"; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done

# The manual pages format without a single warning.
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1; do
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
  done
fi
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
  done
fi

CXX=$cxx cmake -S "$source/tests/consumer" -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null
cmake --build "$prefix/consumer" >/dev/null
out=$("$prefix/consumer/consumer" "$source/examples/sample.d88")
expected="1 image(s); 'SAMPLE DISK', media type 00; 256 bytes of track 1"
[ "$out" = "$expected" ] || { echo "consumer printed: $out" >&2; exit 1; }

# The installed commands run.
"$prefix/bin/d88info" "$source/examples/sample.d88" | grep -q 'SAMPLE DISK'
echo "installed into a temporary prefix, man pages clean, consumer built and ran"
