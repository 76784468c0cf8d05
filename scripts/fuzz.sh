#!/usr/bin/env bash
# Fuzzes the filter through the session harness for a bounded time.
#
#   scripts/fuzz.sh [SECONDS [PROCESSES]]     (default: 90 seconds, one process)
#
# Seeds: fuzz/corpus, fuzz/regressions and the real-world files of ../shared/corpus when present.
# New inputs go to build/fuzz/corpus; an input that crashes, hangs or breaks an invariant is left in
# build/fuzz/artifacts and fails the run. Builds the sanitizer build first when it is missing.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

seconds="${1:-90}"
processes="${2:-1}"
fuzzer="$ROOT/build/asan/fuzz/wpgfilter_session_fuzzer"
if [ ! -x "$fuzzer" ]; then
  ensure_build_tools
  build_sanitized "$ROOT/build/asan"
fi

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
grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|#[0-9]+ +DONE)" "$log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzzing failed (exit $status); inputs in $out/artifacts"
  exit 1
fi
echo "fuzzing passed: $seconds s with $processes process(es)"
