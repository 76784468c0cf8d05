#!/usr/bin/env bash
# Runs every test: a release build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzz regressions among them) and under ThreadSanitizer, then a
# bounded fuzz run. Installs what is missing first.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_build_tools

echo "== release build and tests"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build/release" -j "$JOBS" --output-on-failure

echo "== address and undefined-behaviour sanitizer build and tests"
build_sanitized "$ROOT/build/asan"
ctest --test-dir "$ROOT/build/asan" -j "$JOBS" --output-on-failure

echo "== thread sanitizer build and tests"
configure_and_build "$ROOT/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DWPGFILTER_SANITIZE=thread -DWPGFILTER_BUILD_BENCH=OFF
ctest --test-dir "$ROOT/build/tsan" -j "$JOBS" --output-on-failure

echo "== bounded fuzz run"
"$ROOT/scripts/fuzz.sh" 90
