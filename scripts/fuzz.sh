#!/usr/bin/env bash
# Fuzzes the filter through the session harness.
#
#   scripts/fuzz.sh [SECONDS [PROCESSES]]     for a bounded time (default: 90 seconds, one process)
#   scripts/fuzz.sh --runs N [--seed S]       a fixed number of inputs from a fixed seed, one process
#
# Seeds: fuzz/corpus, fuzz/regressions and the real-world files of ../shared/corpus when present.
# A timed run adds new inputs to build/fuzz/corpus and starts from them next time, so it explores
# further each run. A counted run starts from the seeds alone and keeps what it finds apart, so
# each run of a commit tries nearly the same inputs: the test run uses it, and a fault found by a
# timed run goes into fuzz/regressions. An input that crashes, hangs or breaks an invariant is left in
# build/fuzz/artifacts and fails the run. Brings the sanitizer build, which holds the fuzzer, up
# to date first.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

runs=""
seed=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    *) break ;;
  esac
done
seconds="${1:-90}"
processes="${2:-1}"
# A counted run ends by its count; the time is only a bound against a run that could not. Its
# limit for one input is looser, so that a busy machine does not turn a slow input into a
# failure on one run and not the next; the timed runs keep the tight one.
timeout=10
[ -n "$runs" ] && { processes=1; seconds=900; timeout=30; }
ensure_build_tools
build_sanitized "$ROOT/build/asan" >/dev/null
fuzzer="$ROOT/build/asan/fuzz/wpgfilter_session_fuzzer"
[ -x "$fuzzer" ] || { echo "no fuzzer was built (it needs clang with libFuzzer)"; exit 1; }

out="$ROOT/build/fuzz"
mkdir -p "$out/corpus" "$out/artifacts"
seeds=("$ROOT/fuzz/corpus" "$ROOT/fuzz/regressions")
[ -d "$ROOT/../shared/corpus" ] && seeds+=("$ROOT/../shared/corpus")
mode=()
fuzzer_prefix=()
found="$out/corpus"
if [ -n "$runs" ]; then
  found="$out/counted-corpus"
  rm -rf "$found"
  mkdir -p "$found"
  mode=(-runs="$runs" -seed="$seed")
  # Fixed addresses keep the fuzzer's comparison dictionary the same from run to run.
  setarch -R true 2>/dev/null && fuzzer_prefix=(setarch -R)
elif [ "$processes" -gt 1 ]; then
  mode=(-fork="$processes")
fi

log="$out/fuzz.log"
status=0
"${fuzzer_prefix[@]}" "$fuzzer" "${mode[@]}" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$out/artifacts/" "$found" "${seeds[@]}" >"$log" 2>&1 || status=$?
# One process ends with its statistics, several with their last progress line.
grep -E "^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)" "$log" || true
[ "$processes" -gt 1 ] && { grep -E "^#[0-9]+:" "$log" | tail -n 1 || true; }
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzzing failed (exit $status); inputs in $out/artifacts"
  exit 1
fi
if [ -n "$runs" ]; then
  echo "fuzzing passed: $runs inputs from seed $seed"
else
  echo "fuzzing passed: $seconds s with $processes process(es)"
fi
