#!/usr/bin/env bash
# Builds the tools and the whole test suite three times, plainly, under
# AddressSanitizer with UndefinedBehaviorSanitizer, and optimised but
# without the compiler's vectorisation (the scalar code that a machine
# without vector units runs), runs every test, and ends with a short run of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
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
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DDBK_SANITIZE=ON
echo "== portable build: optimised, not vectorised"
run_suite build-portable -DCMAKE_BUILD_TYPE=Release -DDBK_PORTABLE=ON
echo "== short fuzz run"
scripts/fuzz.sh "${DBK_FUZZ_SECONDS:-30}"
echo "== all tests passed"
