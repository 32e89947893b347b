#!/usr/bin/env bash
# scripts/test.sh        builds the tools and the whole test suite once, in
#                        build/ (Debug), and runs every test: the check to
#                        run while working.
# scripts/test.sh --all  what CI runs: the suite three times, plainly, under
#                        AddressSanitizer with UndefinedBehaviorSanitizer,
#                        and optimised but without the compiler's
#                        vectorisation (the scalar code that a machine
#                        without vector units runs), then a short run of
#                        every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
all=0
case "${1:-}" in
  --all) all=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--all]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== plain build"
run_suite build
if [ "$all" -eq 0 ]; then
  echo "== all tests passed (scripts/test.sh --all adds the sanitizer and portable builds and the fuzz run)"
  exit 0
fi
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DDBK_SANITIZE=ON
echo "== portable build: optimised, not vectorised"
run_suite build-portable -DCMAKE_BUILD_TYPE=Release -DDBK_PORTABLE=ON
echo "== short fuzz run"
scripts/fuzz.sh "${DBK_FUZZ_SECONDS:-30}"
echo "== all tests passed"
