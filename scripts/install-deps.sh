#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when it
# is missing: a C++20 compiler, CMake, GoogleTest, CLI11 for dbkd's command
# line, groff for the manuals, clang with libFuzzer for the fuzz targets, and
# chromium and tidy, the browser and the HTML5 checker of the tests of
# dbkd's exported sites, and cmark-gfm, the Markdown renderer of code hosts
# that the tests of dbkd's Markdown render it with.
set -euo pipefail
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
command -v groff >/dev/null || missing+=(groff-base)
command -v clang++ >/dev/null || missing+=(clang)
[ -f /usr/include/ncursesw/curses.h ] || missing+=(libncurses-dev)
command -v tmux >/dev/null || missing+=(tmux)
command -v chromium >/dev/null || missing+=(chromium)
command -v tidy >/dev/null || missing+=(tidy)
command -v cmark-gfm >/dev/null || missing+=(cmark-gfm)
# libFuzzer and the sanitizer run-times of clang.
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  missing+=(libclang-rt-dev)
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
