#!/usr/bin/env bash
# Runs every test: a release build, the web page in headless Chromium, a gcc Release build, then
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer (the fuzz regressions among
# them), as a 32-bit Windows DLL under Wine, then the concurrency test under ThreadSanitizer, the
# plain build on a machine with only a compiler and CMake, the Debian packages' round trip and a bounded fuzz run.
# Warnings are errors in every build. Installs what is missing first.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_build_tools

echo "== release build and tests"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build/release" -j "$JOBS" --output-on-failure

echo "== the page in a browser"
web_start=$SECONDS
"$ROOT/scripts/web.sh"
ensure_web_test_tools
node "$ROOT/tests/web/module_test.js" "$ROOT/build/web" "$ROOT/build/release/tools/wpgconv" "$ROOT"
web_status=0
node "$ROOT/tests/web/browser_test.js" "$ROOT/build/web" "$ROOT/build/release/tools/wpgconv" "$ROOT" \
  "$ROOT/build/web-test" || web_status=$?
# 77: no browser can run here, which the test has said in its own line.
[ "$web_status" -eq 0 ] || [ "$web_status" -eq 77 ] || exit "$web_status"
echo "browser stage: $((SECONDS - web_start)) s"

echo "== gcc Release build and tests"
gcc_start=$SECONDS
configure_and_build "$ROOT/build/gcc-release" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++
ctest --test-dir "$ROOT/build/gcc-release" -j "$JOBS" --output-on-failure
echo "gcc Release stage: $((SECONDS - gcc_start)) s"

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
cmake -S "$ROOT" -B "$ROOT/build/tsan" -G Ninja -DWPGFILTER_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWPGFILTER_SANITIZE=thread -DWPGFILTER_BUILD_TOOLS=OFF \
  -DWPGFILTER_BUILD_FUZZ=OFF -DWPGFILTER_BUILD_BENCH=OFF >/dev/null
cmake --build "$ROOT/build/tsan" -j "$JOBS" --target concurrency_test
ctest --test-dir "$ROOT/build/tsan" -R '^Concurrency\.' --no-tests=error --output-on-failure
echo "ThreadSanitizer stage: $((SECONDS - tsan_start)) s"

echo "== plain build: a minimal Debian root with only g++, make and CMake"
plain_start=$SECONDS
ensure_packaging_tools
as_root "$ROOT/tests/packaging/plain_build.sh" "$ROOT" "$ROOT/build/plain-root"
echo "plain build stage: $((SECONDS - plain_start)) s"

echo "== Debian packages: built, installed, used, removed"
debian_start=$SECONDS
as_root "$ROOT/tests/packaging/debian_packages.sh" "$ROOT" "$ROOT/build/debian"
echo "Debian packages stage: $((SECONDS - debian_start)) s"

echo "== bounded fuzz run"
fuzz_start=$SECONDS
"$ROOT/scripts/fuzz.sh" --runs 200000
echo "Fuzz stage: $((SECONDS - fuzz_start)) s"
