#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds on a corpus
# seeded by the image builder. Exits non-zero on any finding (the reproducer is left in
# build-fuzz/findings/).
#
#   fuzz/run.sh [SECONDS] [TARGET...]      default: 30 seconds, every target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_reader fuzz_extract fuzz_conv fuzz_write fuzz_formats fuzz_fat fuzz_fat_edit)
build="$PWD/build-fuzz"

CXX=clang++ cmake -S . -B "$build" -DD88_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target make_seeds "${targets[@]}" >/dev/null

mkdir -p "$build/seeds" "$build/findings"
# The targets' scratch files go here, and go with it however a target ends.
export TMPDIR
TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT
"$build/fuzz/make_seeds" "$build/seeds"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  # An NFD r0 header alone is 68,112 bytes: the formats' target takes files a few times that.
  maxLen=65536
  [ "$target" != fuzz_formats ] || maxLen=262144
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$maxLen" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$corpus" "$build/seeds" 2>&1 | grep -a -v -E '^#[0-9]+.*(NEW|REDUCE|pulse)' || true
  if ls "$build/findings/$target-"* >/dev/null 2>&1; then
    echo "$target: finding in $build/findings/" >&2
    exit 1
  fi
done
