#!/usr/bin/env bash
# Checks an installation of the build, one check a run:
#
#   install_test.sh cmake BUILD_DIR SOURCE_DIR CXX       install into a temporary prefix, check what
#                                                        lands where, build a project outside the
#                                                        tree with find_package and run it
#   install_test.sh pkg-config BUILD_DIR SOURCE_DIR CXX  the same project built by a plain compiler
#                                                        command with pkg-config's flags
#   install_test.sh man BUILD_DIR SOURCE_DIR CXX         the manual pages format without a warning
#
# Exits 77, which CTest reports as skipped, when a tool a check needs is not installed; the reason
# goes to the file D88_SKIP_FILE names too, "NAME: REASON", for ctest to show after its summary.
set -euo pipefail
check=$1 build=$2 source=$3 cxx=$4
skip() {
  echo "skipped: $*"
  [ -z "${D88_SKIP_FILE:-}" ] || echo "${D88_SKIP_FILE##*/}: $*" >"$D88_SKIP_FILE" || true
  exit 77
}

case $check in
  man)
    command -v groff >/dev/null || skip "groff is not installed (apt-get install groff-base)"
    command -v man >/dev/null || skip "man is not installed (apt-get install man-db)"
    for page in "$build"/man/*.1; do
      warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
      [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
      warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
      [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
    done
    echo "manual pages clean: $(cd "$build/man" && echo *.1)"
    exit 0
    ;;
  pkg-config)
    command -v pkg-config >/dev/null || skip "pkg-config is not installed (apt-get install pkgconf)"
    ;;
  cmake) ;;
  *) echo "unknown check $check" >&2; exit 2 ;;
esac

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && ls -d lib*/libdiskimage.a | head -n 1 | xargs dirname)
expected="1 image(s); 'SAMPLE DISK', media type 00; 256 bytes of track 1; blank 2D of 348848 bytes"

if [ "$check" = pkg-config ]; then
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  [ "$(pkg-config --modversion diskimage)" = "$(sed -n 's/^Version: //p' "$build/diskimage.pc")" ]
  # The flags name the installed directories as plain paths, as a compiler line shows them.
  cflags=$(echo $(pkg-config --cflags diskimage))
  [ "$cflags" = "-I$prefix/include" ] || { echo "pkg-config --cflags: $cflags" >&2; exit 1; }
  libs=$(echo $(pkg-config --libs diskimage))
  [ "$libs" = "-L$prefix/$libdir -ldiskimage" ] || { echo "pkg-config --libs: $libs" >&2; exit 1; }
  # shellcheck disable=SC2046
  "$cxx" -std=c++17 -o "$prefix/consumer" "$source/tests/consumer/main.cpp" \
    $(pkg-config --cflags --libs diskimage)
  out=$("$prefix/consumer" "$source/examples/sample.d88")
  [ "$out" = "$expected" ] || { echo "consumer printed: $out" >&2; exit 1; }
  echo "built with pkg-config's flags and ran"
  exit 0
fi

for f in bin/d88extract bin/d88info bin/d88cp bin/d88conv bin/d88format bin/d88put bin/d88rm \
  bin/d88mv share/man/man1/d88extract.1.gz share/man/man1/d88info.1.gz \
  share/man/man1/d88cp.1.gz share/man/man1/d88conv.1.gz share/man/man1/d88format.1.gz \
  share/man/man1/d88put.1.gz share/man/man1/d88rm.1.gz share/man/man1/d88mv.1.gz \
  bin/d88mkdir share/man/man1/d88mkdir.1.gz \
  share/doc/d88extract/copyright \
  share/doc/d88extract/changelog.gz share/doc/d88extract/README.md share/doc/d88extract/LICENSE \
  share/doc/libdiskimage-dev/copyright include/diskimage/disk_image.h \
  include/diskimage/d88_format.h "$libdir/libdiskimage.a" \
  "$libdir/cmake/diskimage/diskimageConfig.cmake" \
  "$libdir/cmake/diskimage/diskimageConfigVersion.cmake" "$libdir/pkgconfig/diskimage.pc"; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
CXX=$cxx cmake -S "$source/tests/consumer" -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null
cmake --build "$prefix/consumer" >/dev/null
out=$("$prefix/consumer/consumer" "$source/examples/sample.d88")
[ "$out" = "$expected" ] || { echo "consumer printed: $out" >&2; exit 1; }
# The installed commands run, and say the one version.
"$prefix/bin/d88info" "$source/examples/sample.d88" | grep -q 'SAMPLE DISK'
version=$("$prefix/bin/d88cp" --version)
[ "$version" = "d88cp $(sed -n 's/^Version: //p' "$build/diskimage.pc")" ] || {
  echo "version: $version" >&2; exit 1; }
echo "installed into a temporary prefix; consumer built with find_package and ran"
