#!/usr/bin/env bash
# Benchmarks d88extract: whole runs against GNU tar on the same files, the system calls of one
# full-disk run, and micro-benchmarks of the reader and the directory stage.
#
#   bench/run.sh [RUNS]        default: 201 runs of each command
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-201}
build="$PWD/build-bench"

cmake -S . -B "$build" -DD88_BENCH=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target d88extract make_full_disk whole_run reader_bench \
  >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_full_disk" "$work"
for disk in full small; do
  (cd "$work/$disk" && tar -cf "../$disk.tar" -- *)
  # Both must give exactly the same files.
  mkdir "$work/check-d88-$disk" "$work/check-tar-$disk"
  (cd "$work/check-d88-$disk" && "$build/d88extract" "$work/$disk.d88" >/dev/null)
  (cd "$work/check-tar-$disk" && tar -xf "$work/$disk.tar")
  diff -r "$work/check-d88-$disk" "$work/check-tar-$disk"
  diff -r "$work/check-d88-$disk" "$work/$disk"
done
echo "== machine: $(nproc) cores, $(uname -sr), $(tar --version | head -n 1)"
echo "== whole runs: full disk, 128 files"
"$build/bench/whole_run" "$runs" d88extract -- "$build/d88extract" "$work/full.d88" \
  -- "tar -xf" -- tar -xf "$work/full.tar"
echo "== whole runs: one small file"
"$build/bench/whole_run" "$runs" d88extract -- "$build/d88extract" "$work/small.d88" \
  -- "tar -xf" -- tar -xf "$work/small.tar"

if command -v strace >/dev/null; then
  echo "== system calls of one full-disk run"
  mkdir "$work/strace"
  (cd "$work/strace" && strace -c -f -o "$work/strace.txt" "$build/d88extract" "$work/full.d88" \
    >/dev/null)
  grep -E 'syscall|---|lseek|read|write|openat|close|total' "$work/strace.txt"
fi

echo "== micro-benchmarks"
"$build/bench/reader_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  2>&1 | grep -E 'Benchmark|---|_median|_cv'
