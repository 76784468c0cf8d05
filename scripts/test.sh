#!/usr/bin/env bash
# Runs every test: a release build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer. Installs what is missing first.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_build_tools

echo "== release build and tests"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build/release" -j "$JOBS" --output-on-failure

echo "== address and undefined-behaviour sanitizer build and tests"
configure_and_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DWPGFILTER_SANITIZE=address,undefined
ctest --test-dir "$ROOT/build/asan" -j "$JOBS" --output-on-failure
