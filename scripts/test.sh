#!/usr/bin/env bash
# Runs every test: a release build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzz regressions among them), as a 32-bit Windows DLL under Wine,
# then the concurrency test under ThreadSanitizer and a bounded fuzz run. Installs what is missing
# first.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_build_tools

echo "== release build and tests"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build/release" -j "$JOBS" --output-on-failure

echo "== address and undefined-behaviour sanitizer build and tests"
build_sanitized "$ROOT/build/asan"
ctest --test-dir "$ROOT/build/asan" -j "$JOBS" --output-on-failure

echo "== 32-bit Windows DLL, its exports, and the tests under Wine"
windows_start=$SECONDS
ensure_windows_tools
ensure_wine
configure_and_build "$ROOT/build/windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-i686.cmake" \
  -DWPGFILTER_BUILD_TOOLS=OFF -DWPGFILTER_BUILD_FUZZ=OFF -DWPGFILTER_BUILD_BENCH=OFF
ctest --test-dir "$ROOT/build/windows" -j "$JOBS" --output-on-failure
echo "Windows stage: $((SECONDS - windows_start)) s"

# Only the test that reads on several threads: the rest are single-threaded, and one replaces
# operator new, which ThreadSanitizer's runtime defines itself.
echo "== thread sanitizer build and the concurrency test"
tsan_start=$SECONDS
cmake -S "$ROOT" -B "$ROOT/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DWPGFILTER_SANITIZE=thread -DWPGFILTER_BUILD_TOOLS=OFF \
  -DWPGFILTER_BUILD_FUZZ=OFF -DWPGFILTER_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build/tsan" -j "$JOBS" --target concurrency_test
ctest --test-dir "$ROOT/build/tsan" -R '^Concurrency\.' --no-tests=error --output-on-failure
echo "ThreadSanitizer stage: $((SECONDS - tsan_start)) s"

echo "== bounded fuzz run"
fuzz_start=$SECONDS
"$ROOT/scripts/fuzz.sh" 90
echo "Fuzz stage: $((SECONDS - fuzz_start)) s"
