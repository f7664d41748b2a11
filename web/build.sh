#!/usr/bin/env bash
# Builds the page into OUT (default web/dist): the library and web/d88web.cpp compiled to
# WebAssembly with Debian's emscripten, the page's own files, and fflate's browser build taken
# from web/node_modules (npm ci in web/ puts it there). Serve OUT from any static host.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$here/dist}
# Debian's emscripten runs its optimiser under node with Debian's own node modules (acorn and
# others); a node that is not Debian's does not look there unless told.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
command -v em++ >/dev/null || { echo "build.sh: em++ not found (apt-get install emscripten)" >&2; exit 77; }
command -v node >/dev/null || { echo "build.sh: node not found (apt-get install nodejs)" >&2; exit 77; }
fflate=$here/node_modules/fflate/umd/index.js
[ -f "$fflate" ] || { echo "build.sh: $fflate not found (run npm ci in web/)" >&2; exit 77; }
mkdir -p "$out"
# The reader's sources but those for Windows; both file systems (filesystem/, runs/ and fat/); of
# the views the programs share (view/), the written names, d88info's files view, image table and
# check (with the choice of file system and FAT's views), the writers' messages and FAT lookup, d88conv's words for
# the other formats and those of FAT's refused edits; of the programs' code (tool/), the readers'
# way into files of other formats (with the choice of a raw image's geometry) and the blank disks
# d88format makes; with the browser's
# conversion of Shift_JIS (web/shift_jis_web.cpp) in place of the C library's.
reader=()
for source in "$root"/diskimage/*.cpp; do
  case $source in *_windows.cpp) ;; *) reader+=("$source") ;; esac
done
em++ -std=c++17 -O2 -fno-exceptions -fno-rtti -I"$root" \
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror \
  "${reader[@]}" \
  "$root"/filesystem/*.cpp "$root"/filesystem/runs/*.cpp "$root"/filesystem/fat/*.cpp "$root"/host/host_name_posix.cpp "$root"/host/shift_jis.cpp \
  "$root"/host/escaped_text.cpp "$root"/host/host_path_posix.cpp "$root"/host/console_text.cpp \
  "$root"/host/console_text_posix.cpp "$root"/view/written_names.cpp "$root"/view/files_view.cpp \
  "$root"/view/check_report.cpp "$root"/view/disk_map.cpp "$root"/view/file_system_choice.cpp \
  "$root"/view/file_system_finding_text.cpp "$root"/view/tree_view.cpp "$root"/view/finding_text.cpp "$root"/view/text_sink.cpp \
  "$root"/view/image_table.cpp "$root"/view/media_name.cpp "$root"/view/not_d88_text.cpp "$root"/view/writer_messages.cpp \
  "$root"/tool/image_input.cpp "$root"/tool/raw_layout.cpp "$root"/tool/command_line.cpp "$root"/view/format_text.cpp \
  "$root"/tool/blank_disk.cpp "$root"/view/file_system_refusal_text.cpp "$root"/view/fat_entry_line.cpp \
  "$root"/host/memory_stream_posix.cpp "$here"/d88web_write.cpp \
  "$here"/shift_jis_web.cpp "$here"/host_file_web.cpp "$here"/json_text.cpp "$here"/page_text.cpp "$here"/d88web.cpp \
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createD88Web -sALLOW_MEMORY_GROWTH=1 \
  -sEXPORTED_RUNTIME_METHODS=FS,cwrap,UTF8ToString,HEAPU8 \
  -o "$out/d88web.js"
cp "$here"/index.html "$here"/style.css "$here"/page.js "$here"/manifest.webmanifest "$out"/
cp "$root"/examples/sample.d88 "$out"/sample.d88
cp "$fflate" "$out"/fflate.js
node "$here"/make_icons.js "$out"
# The service worker's cache is named after the files it keeps, so that a page built anew is
# taken whole in place of the old one.
build=$(cat "$out"/index.html "$out"/style.css "$out"/page.js "$out"/manifest.webmanifest \
  "$out"/d88web.js "$out"/d88web.wasm "$out"/fflate.js "$out"/sample.d88 | sha256sum | cut -c1-16)
sed "s/@BUILD@/$build/" "$here"/sw.js >"$out"/sw.js
echo "built $out"
