#!/usr/bin/env bash
# Benchmarks the readers on the full disk side by side (whole_run: the commands take turns, each
# run in a fresh scratch directory on the worktree's own file system):
#   - d88extract against its safe floor (bench/floor.cpp --safe: each file made without a name
#     and linked into place whole, as d88extract makes it), the plain floor (each file created
#     under its name) and, when BASE is given, BASE's d88extract;
#   - d88cp against d88extract and BASE's d88cp;
#   - d88info -f against d88extract and BASE's d88info -f.
#
#   bench/read_run.sh [RUNS] [BASE]    default: 201 runs of each command; BASE, a build tree of
#                                      another commit (with the same targets), is timed beside
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-201}
base=${2:-}
build="$PWD/build-bench"

cmake -S . -B "$build" -DD88_BENCH=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target d88extract d88cp d88info make_full_disk whole_run \
  floor >/dev/null

work=$(mktemp -d "$PWD/build-bench/read-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
"$build/bench/make_full_disk" "$work" >/dev/null
for tool in d88extract d88cp floor safe; do
  mkdir "$work/check-$tool"
  case $tool in
    d88extract) (cd "$work/check-$tool" && "$build/d88extract" "$work/full.d88" >/dev/null) ;;
    d88cp) (cd "$work/check-$tool" && "$build/d88cp" "$work/full.d88" >/dev/null) ;;
    floor) (cd "$work/check-$tool" && "$build/bench/floor" "$work/full.d88" "$work/full.list") ;;
    safe) (cd "$work/check-$tool" && "$build/bench/floor" --safe "$work/full.d88" "$work/full.list") ;;
  esac
  diff -r "$work/check-$tool" "$work/full"
done

echo "== machine: $(nproc) cores, $(uname -sr), $(df -T "$work" | awk 'NR == 2 {print $2}') at $work"
extract=("$build/d88extract" "$work/full.d88")
with_base() {  # PROGRAM ARGS...: the words for BASE's program, when BASE is given
  [ -z "$base" ] || printf '%s\n' -- "base $1" -- "$base/$1" "${@:2}"
}
echo "== d88extract of the full disk (128 files)"
mapfile -t extra < <(with_base d88extract "$work/full.d88")
"$build/bench/whole_run" "$runs" d88extract -- "${extract[@]}" \
  -- "safe floor" -- "$build/bench/floor" --safe "$work/full.d88" "$work/full.list" \
  -- floor -- "$build/bench/floor" "$work/full.d88" "$work/full.list" "${extra[@]}"
echo "== d88cp of the full disk"
mapfile -t extra < <(with_base d88cp "$work/full.d88")
"$build/bench/whole_run" "$runs" d88cp -- "$build/d88cp" "$work/full.d88" \
  -- d88extract -- "${extract[@]}" "${extra[@]}"
echo "== d88info -f of the full disk"
mapfile -t extra < <(with_base d88info -f "$work/full.d88")
"$build/bench/whole_run" "$runs" "d88info -f" -- "$build/d88info" -f "$work/full.d88" \
  -- d88extract -- "${extract[@]}" "${extra[@]}"
