#!/usr/bin/env bash
# Benchmarks the writers against mtools and against the floor of the job, side by side:
#   - d88put of the 128 files of the full disk into a blank 2DD image, one command, against
#     mcopy -i of the same files into a blank FAT12 image of 720 KiB with a root directory of 128
#     entries (mformat -C -f 720 -r 8), and against bench/put_floor.cpp (reads the files, writes
#     and renames one image file, flushed as d88put flushes it);
#   - d88rm of all 128 files, one command, against mdel of all of them.
# Each run starts from a fresh copy of the blank (or filled) image, copied untimed.
#
#   bench/write_run.sh [RUNS]        default: 201 runs of each command
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-201}
build="$PWD/build-bench"

cmake -S . -B "$build" -DD88_BENCH=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target d88format d88put d88rm d88extract make_full_disk whole_run put_floor >/dev/null
if ! command -v mformat >/dev/null || ! command -v mcopy >/dev/null || ! command -v mdel >/dev/null
then
  echo "== mtools is not installed: the writers have no peer to be timed against (apt-get install mtools)"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_full_disk" "$work" >/dev/null
# The full disk's 128 files take 2,531 sectors, and a 2DD disk has 2,528 for files: the three
# smallest (908 bytes and up) each lose 256 bytes, so that the files fill the disk exactly.
cp -r "$work/full" "$work/put"
for f in $(cd "$work/put" && ls -S | tail -n 3); do
  truncate -s -256 "$work/put/$f"
done
files=()
for f in "$work/put"/*; do
  files+=("$f")
done
sectors=0
for f in "${files[@]}"; do
  sectors=$((sectors + ($(stat -c %s "$f") + 255) / 256))
done
echo "== ${#files[@]} files, $sectors sectors, $(cat "${files[@]}" | wc -c) bytes"

"$build/d88format" -t 2DD "$work/blank.d88"
mformat -i "$work/blank.img" -C -f 720 -r 8 ::
# Every command must store the same files; the filled images are the removals' inputs.
cp "$work/blank.d88" "$work/filled.d88"
"$build/d88put" -q "$work/filled.d88" "${files[@]}"
mkdir "$work/check-d88" && (cd "$work/check-d88" && "$build/d88extract" "$work/filled.d88" >/dev/null)
diff -r "$work/check-d88" "$work/put"
cp "$work/blank.img" "$work/filled.img"
mcopy -i "$work/filled.img" "${files[@]}" ::
mkdir "$work/check-mcopy" && mcopy -b -n -i "$work/filled.img" '::*' "$work/check-mcopy"
diff -r "$work/check-mcopy" "$work/put"
cp "$work/blank.d88" "$work/floor.d88"
"$build/bench/put_floor" "$work/floor.d88" "${files[@]}"
mkdir "$work/check-floor" && (cd "$work/check-floor" && "$build/d88extract" "$work/floor.d88" >/dev/null)
diff -r "$work/check-floor" "$work/put"

echo "== machine: $(nproc) cores, $(uname -sr), $(mcopy --version | head -n 1)"
echo "== d88put of ${#files[@]} files into a blank 2DD image, against mcopy and the floor"
"$build/bench/whole_run" "$runs" d88put -- "@copy=$work/blank.d88" "$build/d88put" -q blank.d88 \
  "${files[@]}" -- mcopy -- "@copy=$work/blank.img" mcopy -i blank.img "${files[@]}" :: \
  -- floor -- "@copy=$work/blank.d88" "$build/bench/put_floor" blank.d88 "${files[@]}"
echo "== d88rm of all ${#files[@]} files, against mdel"
"$build/bench/whole_run" "$runs" d88rm -- "@copy=$work/filled.d88" "$build/d88rm" filled.d88 '*' \
  -- mdel -- "@copy=$work/filled.img" mdel -i filled.img '::*'
