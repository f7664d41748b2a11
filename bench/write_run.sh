#!/usr/bin/env bash
# Benchmarks the writers against the floor of each job and against their peers, side by side
# (whole_run: the commands take turns, each run in a fresh scratch directory, each starting from
# a fresh copy of its image, copied untimed):
#   - d88put of the 128 files of the full disk into a blank 2DD image, one command, against
#     bench/put_floor.cpp (the job with plain system calls and the same lock, re-check, metadata
#     calls and flushes: floor_envelope.h), put_floor --hold (the same, every file held in memory
#     of its own before the image is locked, as d88put holds them) and mcopy -i of the same files
#     into a blank FAT12 image of 720 KiB with a root directory of 128 entries;
#   - d88rm of all 128 files against bench/rm_floor.cpp and mdel;
#   - d88mv of one file against bench/mv_floor.cpp and mren;
#   - d88format -t 2DD against bench/format_floor.cpp and mformat -C -f 720;
#   - d88conv of a 2HD raw image (1,261,568 random bytes) to D88 and of that D88 file back to raw,
#     against bench/conv_floor.cpp and cp (which doesn't flush);
#   - the instructions of one run of each (valgrind's callgrind), when valgrind is installed.
# Every floor's file is checked to be the writer's byte for byte (cmp) before anything is timed.
#
#   bench/write_run.sh [RUNS] [BASE]   default: 201 runs of each command; BASE, a build tree of
#                                      another commit (with the same targets), is timed beside
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-201}
base=${2:-}
build="$PWD/build-bench"

cmake -S . -B "$build" -DD88_BENCH=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target d88format d88put d88rm d88mv d88conv d88extract make_full_disk whole_run put_floor \
  rm_floor mv_floor format_floor conv_floor >/dev/null
if ! command -v mformat >/dev/null || ! command -v mcopy >/dev/null || ! command -v mdel >/dev/null
then
  echo "== mtools is not installed: the writers have no peer to be timed against (apt-get install mtools)"
  exit 0
fi

# The work is done in a directory on the worktree's own file system (a local disk), not in a
# tmpfs: the flushes are what a floor costs there.
work=$(mktemp -d "$PWD/build-bench/write-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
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
# Each floor gives the writer's file byte for byte, so that both do the same job.
(
  cd "$work"
  cp blank.d88 floor.d88 && "$build/bench/put_floor" floor.d88 "${files[@]}" && cmp floor.d88 filled.d88
  cp blank.d88 floor.d88 && "$build/bench/put_floor" --hold floor.d88 "${files[@]}" &&
    cmp floor.d88 filled.d88
  cp filled.d88 floor.d88 && "$build/bench/rm_floor" floor.d88
  cp filled.d88 ours.d88 && "$build/d88rm" ours.d88 '*' >/dev/null && cmp floor.d88 ours.d88
  cp filled.d88 floor.d88 && "$build/bench/mv_floor" floor.d88 FILE000.DAT RENAMED.DAT
  cp filled.d88 ours.d88 && "$build/d88mv" ours.d88 FILE000.DAT RENAMED.DAT >/dev/null &&
    cmp floor.d88 ours.d88
  rm -f floor.d88 ours.d88
  "$build/bench/format_floor" floor.d88 && cmp floor.d88 blank.d88 && rm floor.d88
  head -c 1261568 /dev/urandom >disk.2hd
  "$build/d88conv" disk.2hd disk.d88 && "$build/bench/conv_floor" to-d88 disk.2hd floor.d88
  cmp floor.d88 disk.d88
  "$build/d88conv" disk.d88 back.2hd && cmp back.2hd disk.2hd
  "$build/bench/conv_floor" to-raw disk.d88 floor.2hd && cmp floor.2hd disk.2hd
  rm floor.d88 floor.2hd back.2hd
)

echo "== machine: $(nproc) cores, $(uname -sr), $(df -T "$work" | awk 'NR == 2 {print $2}') at $work," \
  "$(mcopy --version | head -n 1)"
# One job: NAME, the writer's command, then the others (name -- command ...), and BASE's own
# program of the same name beside them when BASE is given.
job() {
  local title=$1 program=$2
  shift 2
  echo "== $title"
  local extra=()
  if [ -n "$base" ]; then
    # The writer's words with BASE's program in place of this build's.
    local words=("${ours[@]}")
    for i in "${!words[@]}"; do
      [ "${words[$i]}" != "$build/$program" ] || words[$i]="$base/$program"
    done
    extra=(-- "base $program" -- "${words[@]}")
  fi
  "$build/bench/whole_run" "$runs" "$program" -- "${ours[@]}" "$@" "${extra[@]}"
}
ours=("@copy=$work/blank.d88" "$build/d88put" -q blank.d88 "${files[@]}")
job "d88put of ${#files[@]} files into a blank 2DD image" d88put \
  -- floor -- "@copy=$work/blank.d88" "$build/bench/put_floor" blank.d88 "${files[@]}" \
  -- "floor --hold" -- "@copy=$work/blank.d88" "$build/bench/put_floor" --hold blank.d88 \
  "${files[@]}" \
  -- mcopy -- "@copy=$work/blank.img" mcopy -i blank.img "${files[@]}" ::
ours=("@copy=$work/filled.d88" "$build/d88rm" filled.d88 '*')
job "d88rm of all ${#files[@]} files" d88rm \
  -- floor -- "@copy=$work/filled.d88" "$build/bench/rm_floor" filled.d88 \
  -- mdel -- "@copy=$work/filled.img" mdel -i filled.img '::*'
ours=("@copy=$work/filled.d88" "$build/d88mv" filled.d88 FILE000.DAT RENAMED.DAT)
job "d88mv of one file" d88mv \
  -- floor -- "@copy=$work/filled.d88" "$build/bench/mv_floor" filled.d88 FILE000.DAT RENAMED.DAT \
  -- mren -- "@copy=$work/filled.img" mren -i filled.img ::FILE000.DAT ::RENAMED.DAT
ours=("$build/d88format" -t 2DD new.d88)
job "d88format -t 2DD" d88format \
  -- floor -- "$build/bench/format_floor" new.d88 \
  -- mformat -- mformat -i new.img -C -f 720 -r 8 ::
ours=("$build/d88conv" "$work/disk.2hd" out.d88)
job "d88conv of a 2HD raw image (1,261,568 bytes) to D88" d88conv \
  -- floor -- "$build/bench/conv_floor" to-d88 "$work/disk.2hd" out.d88 \
  -- cp -- cp "$work/disk.2hd" out.d88
ours=("$build/d88conv" "$work/disk.d88" out.2hd)
job "d88conv of that D88 file (1,281,968 bytes) to raw" d88conv \
  -- floor -- "$build/bench/conv_floor" to-raw "$work/disk.d88" out.2hd \
  -- cp -- cp "$work/disk.d88" out.2hd

if command -v valgrind >/dev/null; then
  echo "== instructions of one run of each (callgrind)"
  count() {  # NAME COMMAND...: run in $work/cg on a fresh copy of the inputs
    rm -rf "$work/cg" && mkdir "$work/cg" && cp "$work/blank.d88" "$work/filled.d88" "$work/cg"
    local name=$1
    shift
    (cd "$work/cg" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" \
      >/dev/null 2>"$work/cg.log")
    printf '%-28s %s\n' "$name" "$(grep -o 'Collected : [0-9]*' "$work/cg.log" | cut -d' ' -f3)"
  }
  for tree in "$build" ${base:+"$base"}; do
    label=$([ "$tree" = "$build" ] && echo "" || echo "base ")
    count "${label}d88put" "$tree/d88put" -q blank.d88 "${files[@]}"
    count "${label}d88rm" "$tree/d88rm" filled.d88 '*'
    count "${label}d88mv" "$tree/d88mv" filled.d88 FILE000.DAT RENAMED.DAT
    count "${label}d88format" "$tree/d88format" -t 2DD new.d88
    count "${label}d88conv raw to D88" "$tree/d88conv" "$work/disk.2hd" out.d88
    count "${label}d88conv D88 to raw" "$tree/d88conv" "$work/disk.d88" out.2hd
  done
  count "put_floor" "$build/bench/put_floor" blank.d88 "${files[@]}"
  count "rm_floor" "$build/bench/rm_floor" filled.d88
  count "conv_floor to-d88" "$build/bench/conv_floor" to-d88 "$work/disk.2hd" out.d88
  count "conv_floor to-raw" "$build/bench/conv_floor" to-raw "$work/disk.d88" out.2hd
else
  echo "== valgrind is not installed: no instruction counts"
fi
