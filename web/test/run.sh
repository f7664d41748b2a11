#!/usr/bin/env bash
# The page's tests in a real browser: builds the page, and runs web/test/run.js in headless
# Chromium against it, with the programs of the native build BUILD (d88extract, d88cp, d88info,
# the writers and the helpers of web/CMakeLists.txt) as the reference. Exits 77, saying what is missing, when
# a tool is not there (em++, chromium, node, web/node_modules): the tests are then skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(dirname "$here")
build=$(cd "${1:?usage: run.sh BUILD}" && pwd)
skip() { echo "SKIP web page tests: $*"; exit 77; }
command -v node >/dev/null || skip "node not found"
chromium=${CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] && [ -x "$chromium" ] || skip "chromium not found (apt-get install chromium)"
[ -d "$web/node_modules/puppeteer-core" ] || skip "web/node_modules is missing (npm ci in web/)"
for program in d88extract d88cp d88info d88format d88put d88rm d88mv d88mkdir d88conv web/web_fixtures \
  web/web_name_table; do
  [ -x "$build/$program" ] || skip "$build/$program not built"
done
work=$build/web-test
rm -rf "$work"
mkdir -p "$work"
status=0
"$web/build.sh" "$work/dist" >/dev/null || status=$?
[ "$status" -ne 77 ] || skip "the page can't be built here"
[ "$status" -eq 0 ] || exit "$status"
CHROMIUM=$chromium exec node "$here/run.js" "$work/dist" "$build" "$work"
