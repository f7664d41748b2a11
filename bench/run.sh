#!/usr/bin/env bash
# Benchmarks d88extract against its peers and against the floor of the job:
#   - whole runs on a full disk and on a one-file disk: d88extract, GNU tar on the same files,
#     mtools' mcopy on a FAT12 floppy image of the same files (when mtools is installed), and the
#     floor (bench/floor.cpp: one read of the image, one call each to create, write, close a file),
#     side by side, with the ratios of the medians;
#   - the cost per image of 1,000 images extracted in a loop, against 1,000 tar archives;
#   - the system calls of one full-disk run by kind, against the floor's;
#   - the instructions of one full-disk run and its top functions (valgrind's callgrind);
#   - the worst case of the sector walk (bench/make_full_disk.cpp's worst.d88), timed once;
#   - the worst case of d88info -c (check.d88), median of 5;
#   - micro-benchmarks of the reader (Google Benchmark);
#   - then bench/read_run.sh (the readers against the safe floor) and bench/write_run.sh (the
#     writers and d88conv against their floors and peers).
#
#   bench/run.sh [RUNS] [BASE]   default: 201 runs of each command; BASE, a build tree of
#                                another commit, is timed beside the readers and the writers
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-201}
build="$PWD/build-bench"

cmake -S . -B "$build" -DD88_BENCH=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target d88extract d88info make_full_disk whole_run floor reader_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_full_disk" "$work"
have_mtools=0
if command -v mformat >/dev/null && command -v mcopy >/dev/null; then
  have_mtools=1
else
  echo "== mtools is not installed: mcopy is left out (apt-get install mtools)"
fi
for disk in full small; do
  (cd "$work/$disk" && tar -cf "../$disk.tar" -- *)
  if [ $have_mtools = 1 ]; then
    mformat -i "$work/$disk.img" -C -f 1440 ::
    mcopy -i "$work/$disk.img" "$work/$disk"/* ::
  fi
  # Every command must give exactly the same files.
  for tool in d88 tar floor mcopy; do
    [ $tool != mcopy ] || [ $have_mtools = 1 ] || continue
    mkdir "$work/check-$tool-$disk"
    case $tool in
      d88) (cd "$work/check-$tool-$disk" && "$build/d88extract" "$work/$disk.d88" >/dev/null) ;;
      tar) (cd "$work/check-$tool-$disk" && tar -xf "$work/$disk.tar") ;;
      floor) (cd "$work/check-$tool-$disk" && "$build/bench/floor" "$work/$disk.d88" "$work/$disk.list") ;;
      mcopy) (cd "$work/check-$tool-$disk" && mcopy -b -n -i "$work/$disk.img" '::*' .) ;;
    esac
    diff -r "$work/check-$tool-$disk" "$work/$disk"
  done
done

echo "== machine: $(nproc) cores, $(uname -sr), $(tar --version | head -n 1)"
for disk in full small; do
  echo "== whole runs: $disk disk ($(ls "$work/$disk" | wc -l) files)"
  peers=(-- "tar -xf" -- tar -xf "$work/$disk.tar" -- floor -- "$build/bench/floor" "$work/$disk.d88"
    "$work/$disk.list")
  if [ $have_mtools = 1 ]; then
    peers+=(-- mcopy -- mcopy -b -n -i "$work/$disk.img" '::*' .)
  fi
  "$build/bench/whole_run" "$runs" d88extract -- "$build/d88extract" "$work/$disk.d88" "${peers[@]}"
done

echo "== 1,000 one-file images in a loop, each into its own directory"
mkdir "$work/loop"
for i in $(seq 1000); do
  cp "$work/small.d88" "$work/loop/$i.d88"
  cp "$work/small.tar" "$work/loop/$i.tar"
done
loop() {  # COMMAND-WORDS... ; the image is appended, run in a fresh directory per image
  local start end
  rm -rf "$work/out" && mkdir "$work/out"
  start=$(date +%s%N)
  for i in $(seq 1000); do
    mkdir "$work/out/$i" && (cd "$work/out/$i" && "$@" "$work/loop/$i.${ext}" >/dev/null)
  done
  end=$(date +%s%N)
  # Nanoseconds over 1,000 images: the milliseconds in all are the microseconds per image.
  echo "$(((end - start) / 1000000)) ms for 1,000 images: $(((end - start) / 1000000)) us each"
}
for round in 1 2 3; do
  ext=d88 && printf 'd88extract  round %d: ' $round && loop "$build/d88extract"
  ext=tar && printf 'tar -xf     round %d: ' $round && loop tar -xf
done

if command -v strace >/dev/null; then
  echo "== system calls of one full-disk run: d88extract, then the floor"
  for tool in d88extract floor; do
    mkdir "$work/strace-$tool"
    if [ $tool = d88extract ]; then
      (cd "$work/strace-$tool" && strace -c -f -o "$work/strace-$tool.txt" "$build/d88extract" \
        "$work/full.d88" >/dev/null)
    else
      (cd "$work/strace-$tool" && strace -c -f -o "$work/strace-$tool.txt" "$build/bench/floor" \
        "$work/full.d88" "$work/full.list")
    fi
    echo "-- $tool"
    grep -E 'syscall|---|lseek|read|write|openat|close|rename|link|stat|chmod|total' "$work/strace-$tool.txt"
  done
else
  echo "== strace is not installed: no system-call counts (apt-get install strace)"
fi

if command -v valgrind >/dev/null; then
  echo "== instructions of one full-disk run (callgrind)"
  mkdir "$work/callgrind"
  (cd "$work/callgrind" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$build/d88extract" "$work/full.d88" >/dev/null 2>"$work/callgrind.log")
  grep -E 'Collected' "$work/callgrind.log"
  callgrind_annotate "$work/callgrind.out" 2>/dev/null | grep -E '^ *[0-9,]+ .*[:(]' | sed -n 1,12p
else
  echo "== valgrind is not installed: no instruction counts"
fi

echo "== the worst case: 164 track entries on one track of 65,535 records, 128 full files"
mkdir "$work/worst"
start=$(date +%s%N)
(cd "$work/worst" && timeout 600 "$build/d88extract" "$work/worst.d88" >/dev/null)
end=$(date +%s%N)
echo "$(((end - start) / 1000000)) ms"

echo "== the worst case of the check: d88info -c on 64 images whose 10,496 entries lead into one track"
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  timeout 600 "$build/d88info" -c "$work/check.d88" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000))"
done | sort -n | sed -n '3s/$/ ms (median of 5)/p'

echo "== micro-benchmarks"
"$build/bench/reader_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  2>&1 | grep -E 'Benchmark|---|_median|_cv'

echo "== the readers side by side, against the safe floor (bench/read_run.sh)"
bench/read_run.sh "$runs" ${2:+"$2"}
echo "== the writers and d88conv against their floors and mtools (bench/write_run.sh)"
bench/write_run.sh "$runs" ${2:+"$2"}
