#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on a
# copy of its seed corpus. Usage: scripts/fuzz.sh [seconds per target] [target...]
# Any crash, leak, hang or sanitizer report fails the run; its input is left
# in out/fuzz/<target>/ as crash-*, leak-* or timeout-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_dbkc_source fuzz_dbkl_objects fuzz_dbkl_link_file fuzz_ilcv_setup fuzz_ilcv_input fuzz_byte_scan fuzz_dbkd_reader)

build=${FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBK_FUZZ=ON -DDBK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

top=$PWD
status=0
for target in "${targets[@]}"; do
  work=${FUZZ_OUT:-$top/out/fuzz}/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if [ -d "tests/fuzz/corpus/$target" ]; then cp -R "tests/fuzz/corpus/$target"/. "$work/corpus"/; fi
  echo "== $target: $seconds s"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$top/$build/bin/$target" corpus \
        -dict="$top/tests/fuzz/fuzz.dict" -max_total_time="$seconds" -max_len=70000 -timeout=20 \
        -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=1 2>fuzz.log); then
    status=1
    echo "!! $target found a problem; see $work/fuzz.log"
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov: ' "$work/fuzz.log" | tail -3 || true
done
exit $status
