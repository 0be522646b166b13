#!/usr/bin/env bash
# usage: tools/fuzz.sh [SECONDS]
#
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz, makes a seed corpus with the
# instrumented kom program, then runs every target for SECONDS (default 60),
# side by side. Prints the executions of each run; exits non-zero on any
# finding (crash, sanitizer report, leak, timeout, memory limit). A finding's
# input is kept in build-fuzz/run/artifacts.
set -euo pipefail

seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
work=$build/run
targets=(archive_reader_fuzzer table_parser_fuzzer preview_fuzzer)

"$root/tools/install-deps.sh" clang-14 libclang-rt-14-dev cmake pkg-config zlib1g-dev libpugixml-dev libexpat1-dev \
  libdeflate-dev libpng-dev libjpeg62-turbo-dev libgif-dev libsquish-dev python3

cc=$(command -v clang || command -v clang-14 || true)
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz: clang is needed (Debian: clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi

generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
CC=$cc CXX=$cxx cmake -S "$root/fuzz" -B "$build" "${generator[@]}" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# Seeds: archives the kom program writes, the test archives, hostile tables,
# and the preview's pictures and texts (tests/data/fuzz/preview).
python3 "$root/fuzz/make_seeds.py" "$build/src/cli/kom" "$work/seeds" "$root"/tests/data/*.kom

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

rm -rf "$work/artifacts" "$work/logs"
mkdir -p "$work/artifacts" "$work/logs"
declare -A pids seeds=([archive_reader_fuzzer]=reader [table_parser_fuzzer]=table [preview_fuzzer]=preview)
declare -A dicts=([archive_reader_fuzzer]=kom.dict [table_parser_fuzzer]=kom.dict [preview_fuzzer]=preview.dict)
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  mkdir -p "$corpus"
  # New inputs go to the corpus (kept between runs); the seeds are read only.
  "$build/$target" "$corpus" "$work/seeds/${seeds[$target]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$root/fuzz/${dicts[$target]}" -artifact_prefix="$work/artifacts/$target-" \
    >"$work/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  result=0
  wait "${pids[$target]}" || result=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$target.log" | tail -n 1)
  if [ "$result" -eq 0 ]; then
    echo "fuzz: $target: ${runs:-?} executions in ${seconds} s, no findings"
  else
    status=1
    echo "fuzz: $target: FAILED (exit $result) after ${runs:-?} executions; log $work/logs/$target.log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|broken rule|.*runtime error)' "$work/logs/$target.log" | head -n 20 >&2 || true
    tail -n 40 "$work/logs/$target.log" >&2
  fi
done
if [ "$status" -ne 0 ]; then
  echo "fuzz: inputs that failed:" >&2
  find "$work/artifacts" -type f >&2
fi
exit "$status"
