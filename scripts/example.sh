#!/usr/bin/env bash
# Builds the four programs and runs the main job on the bundled examples:
# the example guide is compiled and linked, the example interrupt list is
# converted, compiled and linked, and the tool set's own manual dbkmake.ng
# is built from its sources. Work happens in out/; the sources stay as they
# are. It ends with the commands that open the guides it made with dbkd.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDBK_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)" --target dbkc dbkl ilcv dbkd >/dev/null
bin=$PWD/build-release/bin

# Runs a tool, shows what it prints, and stops unless it succeeded cleanly.
step() {
  echo "\$ $*"
  local code=0
  "$@" || code=$?
  if [ "$code" -ne 0 ]; then
    echo "example failed: '$*' ended with exit code $code" >&2
    exit 1
  fi
}

fresh() { rm -rf "out/$1"; mkdir -p "out/$1"; cp -R "$2"/. "out/$1"/; }
# The site that the closing lines suggest is made again from the new guide.
rm -rf out/site

echo "== The example guide: examples/guide -> out/guide/guide.ng"
fresh guide examples/guide
(cd out/guide && step "$bin/dbkc" '*.txt' && step "$bin/dbkl" guide.lnk)

if [ -d examples/interrupts ]; then
  echo "== The example interrupt list: examples/interrupts -> out/interrupts/zovo.ng"
  fresh interrupts examples/interrupts
  (cd out/interrupts && step "$bin/ilcv" && step "$bin/dbkc" /S 'rb*.asc' && step "$bin/dbkl" zovo.lcf)
fi

if [ -d docs/dbkmake ]; then
  echo "== The manual: docs/dbkmake -> out/dbkmake/dbkmake.ng"
  fresh dbkmake docs/dbkmake
  (cd out/dbkmake && step "$bin/dbkc" /S '*.txt' && step "$bin/dbkl" dbkmake.lnk)
fi
echo "== done: out/guide/guide.ng$( [ -d examples/interrupts ] && echo ', out/interrupts/zovo.ng')$( [ -d docs/dbkmake ] && echo ', out/dbkmake/dbkmake.ng')"

# How to read them, with the programs just built: the paths are made safe
# for the shell, and the page's address for a browser.
dbkd=$(printf '%q' "$bin/dbkd")
site=$PWD/out/site/index.html
echo "== To read them:"
echo "  cd $(printf '%q' "$PWD")"
echo "  # every guide in out/ on a shelf in the terminal; Enter opens one, q quits"
echo "  $dbkd view out/"
echo "  # the example guide as a web site, then file://${site// /%20} in a browser"
echo "  $dbkd html out/guide/guide.ng -o out/site"
