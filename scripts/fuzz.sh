#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_SECONDS each, seeded with the
# files the program writes. Each target keeps its corpus in
# <build>/corpus/<target>; an input that crashes, hangs or runs out of memory is
# kept in <build>/crashes/<target>/ and named at the end. Exit 1 when any target
# found one.
set -uo pipefail

# Absolute: a target may make its program's folder the current one.
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-}

# The font libraries keep caches for the whole run; LeakSanitizer is told so.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

rm -rf "$build/seeds"
"$build/fuzz/fuzz_seeds" "$build/seeds" || { echo "fuzz: the seed writer failed" >&2; exit 1; }

found=()
for program in "$build"/fuzz/fuzz_*; do
  name=$(basename "$program")
  [ "$name" = fuzz_seeds ] && continue
  [ -x "$program" ] || continue
  short=${name#fuzz_}
  if [ -n "$targets" ] && [[ " $targets " != *" $short "* ]]; then continue; fi
  corpus="$build/corpus/$short"
  crashes="$build/crashes/$short"
  mkdir -p "$corpus" "$crashes"
  echo "== $short: ${seconds}s"
  "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$crashes/" "$corpus" "$build/seeds/$short" >"$build/$short.log" 2>&1
  status=$?
  grep -E "^#[0-9]+ +DONE|cov: .*ft:" "$build/$short.log" | tail -1
  if [ $status -ne 0 ]; then
    echo "   FAILED (exit $status): see $build/$short.log"
    for input in "$crashes"/*; do [ -e "$input" ] && echo "   kept: $input"; done
    found+=("$short")
  fi
done

if [ ${#found[@]} -gt 0 ]; then
  echo "fuzz: ${found[*]} found failures; inputs kept under $build/crashes/" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a failure"
