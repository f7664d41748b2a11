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
#   - on a FAT disk (d88format -t 2HD -F fat: 1,221 clusters of 1,024 bytes, 192 root entries):
#     d88put of a full set (111 files of 10,241 to 11,263 bytes, 11 clusters each, that fill it)
#     against bench/fat_floor.cpp put --hold (and without --hold) and mcopy into the raw image of
#     the same blank disk; d88rm of all of them against fat_floor rm and mdel; d88mv of one
#     against fat_floor mv and mren; d88format -t 2HD -F fat against bench/bytes_floor.cpp
#     writing the same bytes, and mformat; d88cp of the full disk against bench/floor.cpp --safe
#     (each file made unnamed and linked into place, as d88cp makes them) and mcopy -s;
#   - d88conv of that 2HD D88 file to FDI, HDM, NFD and IMD and of each back to D88, against
#     bench/bytes_floor.cpp writing as many bytes with the same flush and link, and cp;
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
  rm_floor mv_floor format_floor conv_floor bytes_floor fat_floor floor d88cp >/dev/null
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
  # Each other format written from that D88 file, and read back to the same D88 file.
  for format in fdi hdm nfd imd; do
    "$build/d88conv" disk.d88 "disk.$format" && "$build/d88conv" "disk.$format" back.d88
    cmp back.d88 disk.d88 && rm back.d88
  done
)
# The FAT disk: a blank 2HD and 111 files that fill its 1,221 clusters, 11 each.
"$build/d88format" -t 2HD -F fat "$work/fat-blank.d88" >/dev/null
"$build/d88conv" "$work/fat-blank.d88" "$work/fat-blank.img" >/dev/null
mkdir "$work/fat-set"
for k in $(seq 0 110); do
  head -c $((10241 + k * 97 % 1023)) /dev/urandom >"$work/fat-set/$(printf 'F%03d.DAT' "$k")"
done
fat_files=("$work/fat-set"/*)
(
  cd "$work"
  cp fat-blank.d88 fat-full.d88 && "$build/d88put" -q fat-full.d88 "${fat_files[@]}"
  cp fat-blank.d88 floor.d88 && "$build/bench/fat_floor" put floor.d88 "${fat_files[@]}" &&
    cmp floor.d88 fat-full.d88
  cp fat-blank.d88 floor.d88 && "$build/bench/fat_floor" put --hold floor.d88 "${fat_files[@]}" &&
    cmp floor.d88 fat-full.d88
  cp fat-full.d88 floor.d88 && "$build/bench/fat_floor" rm floor.d88
  cp fat-full.d88 ours.d88 && "$build/d88rm" ours.d88 '*' >/dev/null && cmp floor.d88 ours.d88
  cp fat-full.d88 floor.d88 && "$build/bench/fat_floor" mv floor.d88 F000.DAT RENAMED.DAT
  cp fat-full.d88 ours.d88 && "$build/d88mv" ours.d88 F000.DAT RENAMED.DAT >/dev/null &&
    cmp floor.d88 ours.d88
  rm floor.d88 ours.d88
  cp fat-blank.img fat-full.img && mcopy -i fat-full.img "${fat_files[@]}" ::
  "$build/bench/fat_floor" list fat-full.d88 >fat-full.list
  mkdir out-d88cp out-floor out-mcopy
  (cd out-d88cp && "$build/d88cp" ../fat-full.d88 >/dev/null)
  (cd out-floor && "$build/bench/floor" --safe ../fat-full.d88 ../fat-full.list)
  mcopy -s -m -n -i fat-full.img '::*' out-mcopy
  diff -r out-d88cp fat-set && diff -r out-floor fat-set && diff -r out-mcopy fat-set
  rm -r out-d88cp out-floor out-mcopy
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

fat_blank=$(stat -c %s "$work/fat-blank.d88")
ours=("@copy=$work/fat-blank.d88" "$build/d88put" -q fat-blank.d88 "${fat_files[@]}")
job "FAT: d88put of ${#fat_files[@]} files that fill a blank 2HD disk" d88put \
  -- floor -- "@copy=$work/fat-blank.d88" "$build/bench/fat_floor" put fat-blank.d88 \
  "${fat_files[@]}" \
  -- "floor --hold" -- "@copy=$work/fat-blank.d88" "$build/bench/fat_floor" put --hold \
  fat-blank.d88 "${fat_files[@]}" \
  -- mcopy -- "@copy=$work/fat-blank.img" mcopy -i fat-blank.img "${fat_files[@]}" ::
ours=("@copy=$work/fat-full.d88" "$build/d88rm" fat-full.d88 '*')
job "FAT: d88rm of all ${#fat_files[@]} files" d88rm \
  -- floor -- "@copy=$work/fat-full.d88" "$build/bench/fat_floor" rm fat-full.d88 \
  -- mdel -- "@copy=$work/fat-full.img" mdel -i fat-full.img '::*'
ours=("@copy=$work/fat-full.d88" "$build/d88mv" fat-full.d88 F000.DAT RENAMED.DAT)
job "FAT: d88mv of one file" d88mv \
  -- floor -- "@copy=$work/fat-full.d88" "$build/bench/fat_floor" mv fat-full.d88 F000.DAT \
  RENAMED.DAT \
  -- mren -- "@copy=$work/fat-full.img" mren -i fat-full.img ::F000.DAT ::RENAMED.DAT
ours=("$build/d88format" -t 2HD -F fat new.d88)
job "FAT: d88format -t 2HD -F fat" d88format \
  -- floor -- "$build/bench/bytes_floor" "$work/fat-blank.d88" new.d88 "$fat_blank" \
  -- mformat -- mformat -i new.img -C -t 77 -h 2 -s 8 -S 3 -M 1024 -c 1 -r 6 ::
ours=("$build/d88cp" "$work/fat-full.d88")
job "FAT: d88cp of the full 2HD disk" d88cp \
  -- floor -- "$build/bench/floor" --safe "$work/fat-full.d88" "$work/fat-full.list" \
  -- mcopy -- mcopy -s -m -n -i "$work/fat-full.img" '::*' .
d88_size=$(stat -c %s "$work/disk.d88")
for format in fdi hdm nfd imd; do
  ours=("$build/d88conv" "$work/disk.d88" "out.$format")
  job "d88conv of the 2HD D88 file to ${format^^}" d88conv \
    -- floor -- "$build/bench/bytes_floor" "$work/disk.d88" "out.$format" \
    "$(stat -c %s "$work/disk.$format")" \
    -- cp -- cp "$work/disk.d88" "out.$format"
  ours=("$build/d88conv" "$work/disk.$format" out.d88)
  job "d88conv of that ${format^^} file to D88" d88conv \
    -- floor -- "$build/bench/bytes_floor" "$work/disk.$format" out.d88 "$d88_size" \
    -- cp -- cp "$work/disk.$format" out.d88
done

if command -v valgrind >/dev/null; then
  echo "== instructions of one run of each (callgrind)"
  count() {  # NAME COMMAND...: run in $work/cg on a fresh copy of the inputs
    rm -rf "$work/cg" && mkdir "$work/cg" &&
      cp "$work/blank.d88" "$work/filled.d88" "$work/fat-blank.d88" "$work/fat-full.d88" "$work/cg"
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
    count "${label}FAT d88put" "$tree/d88put" -q fat-blank.d88 "${fat_files[@]}"
    count "${label}FAT d88rm" "$tree/d88rm" fat-full.d88 '*'
    count "${label}FAT d88mv" "$tree/d88mv" fat-full.d88 F000.DAT RENAMED.DAT
    count "${label}FAT d88cp" "$tree/d88cp" "$work/fat-full.d88"
    for format in fdi nfd imd; do
      count "${label}d88conv D88 to $format" "$tree/d88conv" "$work/disk.d88" "out.$format"
      count "${label}d88conv $format to D88" "$tree/d88conv" "$work/disk.$format" out.d88
    done
  done
  count "put_floor" "$build/bench/put_floor" blank.d88 "${files[@]}"
  count "fat_floor put" "$build/bench/fat_floor" put fat-blank.d88 "${fat_files[@]}"
  count "fat_floor rm" "$build/bench/fat_floor" rm fat-full.d88
  count "fat_floor mv" "$build/bench/fat_floor" mv fat-full.d88 F000.DAT RENAMED.DAT
  count "rm_floor" "$build/bench/rm_floor" filled.d88
  count "conv_floor to-d88" "$build/bench/conv_floor" to-d88 "$work/disk.2hd" out.d88
  count "conv_floor to-raw" "$build/bench/conv_floor" to-raw "$work/disk.d88" out.2hd
else
  echo "== valgrind is not installed: no instruction counts"
fi
