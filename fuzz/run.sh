#!/usr/bin/env bash
# Builds the fuzz configuration and runs every harness on a copy of its corpus for a
# bounded time, a few at once. Fails when a harness finds a crash, a hang, a leak or
# a round-trip difference; the input that caused it is kept in the work folder.
#   fuzz/run.sh [SECONDS-PER-HARNESS] [HARNESSES-AT-ONCE]
# LX4_FUZZ_LEAKS=0 runs without leak detection.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
parallel=${2:-4}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target fuzzers
bin=build/fuzz/fuzz
work=$(mktemp -d "${TMPDIR:-/tmp}/lx4-fuzz-run-XXXXXX")
harnesses=()
for exe in "$bin"/fuzz_*; do
  name=$(basename "$exe")
  [ "$name" = fuzz_seed_maker ] && continue
  harnesses+=("$name")
  mkdir -p "$work/$name/corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/$name/corpus/"; fi
done

run_one() {
  local name=$1
  # The sanitizer's own check at exit follows the same switch as libFuzzer's.
  if ASAN_OPTIONS="detect_leaks=${LX4_FUZZ_LEAKS:-1}${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
     "$bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -detect_leaks="${LX4_FUZZ_LEAKS:-1}" \
       -artifact_prefix="$work/$name/" "$work/$name/corpus" >"$work/$name/log" 2>&1; then
    echo "$name: passed, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$') runs," \
         "$(grep 'cov:' "$work/$name/log" | tail -1 | grep -o 'cov: [0-9]*')"
  else
    echo "$name: FAILED (log and input in $work/$name)"
    grep -E 'round-trip difference|ERROR:|SUMMARY' "$work/$name/log" | head -5
    return 1
  fi
}
export -f run_one
export bin work seconds LX4_FUZZ_LEAKS
if printf '%s\n' "${harnesses[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'; then
  rm -rf "$work"
  echo "fuzz: every harness passed"
else
  echo "fuzz: a harness failed; see $work"
  exit 1
fi
