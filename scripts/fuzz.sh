#!/usr/bin/env bash
# Fuzzes the filter through the session harness for a bounded time.
#
#   scripts/fuzz.sh [SECONDS [PROCESSES]]     (default: 90 seconds, one process)
#
# Seeds: fuzz/corpus, fuzz/regressions and the real-world files of ../shared/corpus when present.
# New inputs go to build/fuzz/corpus; an input that crashes, hangs or breaks an invariant is left in
# build/fuzz/artifacts and fails the run. Brings the sanitizer build, which holds the fuzzer, up to
# date first.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

seconds="${1:-90}"
processes="${2:-1}"
ensure_build_tools
build_sanitized "$ROOT/build/asan" >/dev/null
fuzzer="$ROOT/build/asan/fuzz/wpgfilter_session_fuzzer"
[ -x "$fuzzer" ] || { echo "no fuzzer was built (it needs clang with libFuzzer)"; exit 1; }

out="$ROOT/build/fuzz"
mkdir -p "$out/corpus" "$out/artifacts"
seeds=("$ROOT/fuzz/corpus" "$ROOT/fuzz/regressions")
[ -d "$ROOT/../shared/corpus" ] && seeds+=("$ROOT/../shared/corpus")
mode=()
[ "$processes" -gt 1 ] && mode=(-fork="$processes")

log="$out/fuzz.log"
status=0
"$fuzzer" "${mode[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$out/corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
# One process ends with its statistics, several with their last progress line.
grep -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$log" || true
[ "$processes" -gt 1 ] && { grep -E "^#[0-9]+:" "$log" | tail -n 1 || true; }
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzzing failed (exit $status); inputs in $out/artifacts"
  exit 1
fi
echo "fuzzing passed: $seconds s with $processes process(es)"
