#!/usr/bin/env bash
# The whole job's benchmark: every benchmark file, and an empty letter page, converted by wpgconv
# to SVG and to PNG, each timed against the machine's limits for the same job (reading the input,
# writing an output of that size, and for PNG deflating its rows at libdeflate's fastest level),
# and against peers where they are installed (wpg2svg for SVG, ImageMagick's convert for PNG).
# Runs alternate, so that wpgconv, the limits and the peers meet the same load; the figures are
# medians. Prints a table with the ratios.
#
#   bench/wholejob.sh [--smoke] [--runs N] [--cpu N] WPGCONV WPGFILTER_BENCH DEFLATE_LIMIT
#
# --smoke converts small files once and checks that every output came: a test, not a
# measurement. --cpu pins every run to that core (taskset), but not the batch. --batch N and
# --jobs J size the batch (default 2000 files, 15 at a time); --only-batch times the batch alone.
# Default: 5 runs, not pinned.
set -euo pipefail

smoke=0
runs=5
cpu=""
batch_files=2000
batch_jobs=15
only_batch=0
while [ $# -gt 3 ]; do
  case "$1" in
    --smoke) smoke=1; runs=1; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --batch) batch_files="$2"; shift 2 ;;
    --jobs) batch_jobs="$2"; shift 2 ;;
    --only-batch) only_batch=1; shift ;;
    *) break ;;
  esac
done
if [ $# -ne 3 ]; then
  echo "usage: $0 [--smoke] [--runs N] [--cpu N] [--batch N] [--jobs J] [--only-batch] WPGCONV WPGFILTER_BENCH DEFLATE_LIMIT" >&2
  exit 2
fi
wpgconv="$1"
bench="$2"
deflate_limit="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")

if [ "$smoke" -eq 1 ] || [ "$only_batch" -eq 1 ]; then
  "$bench" --write "$work/in" 0.01
else
  "$bench" --write "$work/in"
fi
# An empty letter page: the prefix header, a start record of 10200 x 13200 units, one line of no
# length, the end record.
printf '\xff\x57\x50\x43\x10\x00\x00\x00\x01\x16\x01\x00\x00\x00\x00\x00' >"$work/in/empty.wpg"
printf '\x0f\x06\x01\x00\xd8\x27\x90\x33\x05\x08\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00' >>"$work/in/empty.wpg"

# Peers are timed only where they are installed; nothing here installs or looks for more.
peer_svg=""
command -v wpg2svg >/dev/null 2>&1 && peer_svg="wpg2svg"
peer_png=""
if dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q "install ok installed"; then
  peer_png="convert"
fi
[ -z "$peer_svg" ] && echo "wpg2svg is not installed: no SVG peer timed"
[ -z "$peer_png" ] && echo "ImageMagick is not installed: no PNG peer timed"

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds
# timed CMD...: the microseconds CMD takes, its output thrown away.
timed() {
  local start end
  start=$(now)
  "${pin[@]}" "$@" >/dev/null 2>&1 || return 1
  end=$(now)
  echo $((end - start))
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
seconds() { awk -v us="$1" 'BEGIN {printf "%.3f", us / 1e6}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.1f", a / b; else printf "-"}'; }

failures=0
if [ "$only_batch" -eq 0 ]; then
  printf '\n| file | to | wpgconv | memory | output | limit | wpgconv/limit | peer | peer/wpgconv |\n'
  printf '|---|---|---|---|---|---|---|---|---|\n'
fi
for input in "$work"/in/*.wpg; do
  [ "$only_batch" -eq 1 ] && break
  name="$(basename "$input" .wpg)"
  for format in svg png; do
    out="$work/out/$name.$format"
    own=() limit=() peer=()
    memory=0
    for ((i = 0; i < runs; i++)); do
      rm -f "$out"
      if ! t=$(timed "$wpgconv" -f "$format" "$input" -o "$out") || [ ! -s "$out" ]; then
        echo "$name to $format: wpgconv failed" >&2
        failures=$((failures + 1))
        continue 2
      fi
      own+=("$t")
      # The limits: the input read, the output written once more, its rows deflated.
      read_us=$(timed cat "$input")
      write_us=$(timed cp "$out" "$work/out/copy")
      deflate_us=0
      if [ "$format" = png ]; then
        deflate_us=$(awk -v s="$("${pin[@]}" "$deflate_limit" "$out")" 'BEGIN {printf "%d", s * 1e6}')
      fi
      limit+=($((read_us + write_us + deflate_us)))
      if [ "$format" = svg ] && [ -n "$peer_svg" ]; then
        peer+=("$(timed sh -c 'wpg2svg "$1" >"$2"' sh "$input" "$work/out/peer.svg" || echo 0)")
      elif [ "$format" = png ] && [ -n "$peer_png" ]; then
        peer+=("$(timed convert "$input" "$work/out/peer.png" || echo 0)")
      fi
    done
    if [ "$smoke" -eq 0 ]; then
      memory=$( { "${pin[@]}" /usr/bin/time -f '%M' "$wpgconv" -f "$format" "$input" -o "$out" >/dev/null; } 2>&1 | tail -1)
    fi
    own_m=$(median "${own[@]}")
    limit_m=$(median "${limit[@]}")
    peer_text="-" peer_ratio="-"
    if [ ${#peer[@]} -gt 0 ]; then
      peer_m=$(median "${peer[@]}")
      peer_text="$(seconds "$peer_m") s"
      peer_ratio=$(ratio "$peer_m" "$own_m")
    fi
    size=$(stat -c %s "$out")
    printf '| %s | %s | %s s | %s MB | %s MB | %s s | %s | %s | %s |\n' "$name" "$format" "$(seconds "$own_m")" \
      "$(awk -v k="$memory" 'BEGIN {printf "%.0f", k / 1024}')" "$(awk -v b="$size" 'BEGIN {printf "%.2f", b / 1e6}')" \
      "$(seconds "$limit_m")" "$(ratio "$own_m" "$limit_m")" "$peer_text" "$peer_ratio"
  done
done

# The batch: the inputs are small files, so the time is what a file costs apart from its picture:
# starting its conversion, reading, writing, reporting.
[ "$smoke" -eq 1 ] && batch_files=40 batch_jobs=4
mkdir -p "$work/batch/in" "$work/batch/small"
"$bench" --write "$work/batch/small" 0.01
cp "$work/in/empty.wpg" "$work/batch/small/"
small=()
for input in "$work"/batch/small/*.wpg; do
  [ "$(stat -c %s "$input")" -le 4096 ] && small+=("$input")
done
for ((i = 0; i < batch_files; i++)); do
  cp "${small[i % ${#small[@]}]}" "$work/batch/in/$i.wpg"
done
batch_times=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/batch/out"
  mkdir "$work/batch/out"
  start=$(now)
  if ! "$wpgconv" -q -j "$batch_jobs" -o "$work/batch/out/" "$work"/batch/in/*.wpg; then
    echo "the batch failed" >&2
    failures=$((failures + 1))
    break
  fi
  end=$(now)
  batch_times+=($((end - start)))
  written=$(find "$work/batch/out" -type f | wc -l)
  if [ "$written" -ne "$batch_files" ]; then
    echo "the batch wrote $written of $batch_files files" >&2
    failures=$((failures + 1))
    break
  fi
done
if [ ${#batch_times[@]} -gt 0 ]; then
  batch_m=$(median "${batch_times[@]}")
  printf '\n| batch | files | jobs | wpgconv | files/s |\n|---|---|---|---|---|\n'
  printf '| %d small files | %d | %d | %s s | %s |\n' "${#small[@]}" "$batch_files" "$batch_jobs" "$(seconds "$batch_m")" \
    "$(awk -v n="$batch_files" -v us="$batch_m" 'BEGIN {printf "%.0f", n / (us / 1e6)}')"
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures conversions failed" >&2
  exit 1
fi
echo "all conversions written"
