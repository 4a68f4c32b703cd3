#!/usr/bin/env bash
# Runs every GoogleTest program of a build once, its cases shuffled and the
# whole run repeated, in one process, from the program's own folder as ctest
# runs it. ctest gives each case a fresh process, which hides a case that
# leans on what another left behind; here they share one. The programs are
# the ones ctest knows (their cases carry --gtest_filter), so a new test
# program is never missed. Each program's output goes to
# <build>/test-shuffle/<program>.log; the failing ones are named at the end
# with their seed. Exit 1 when any failed.
#
# SHUFFLE_REPEAT (default 2) repetitions, SHUFFLE_SEED (default: gtest picks
# one from the clock), SHUFFLE_JOBS programs side by side (default: cores),
# SHUFFLE_TIMEOUT seconds per program (default 1800), SHUFFLE_FILTER a regular
# expression on the program names.
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
repeat=${SHUFFLE_REPEAT:-2}
seed=${SHUFFLE_SEED:-0}
jobs=${SHUFFLE_JOBS:-$(nproc)}
limit=${SHUFFLE_TIMEOUT:-1800}
filter=${SHUFFLE_FILTER:-}
logs="$build/test-shuffle"
rm -rf "$logs"
mkdir -p "$logs"

# One line per program: its path, a tab, its working folder, a tab, the
# filter of its cases. The test files of a folder are one program, reached
# through a link per file; each file's cases run alone, as under ctest.
list=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin).get("tests", []):
    command = test.get("command") or []
    filters = [a[len("--gtest_filter="):] for a in command[1:] if a.startswith("--gtest_filter=")]
    if len(command) < 2 or not filters:
        continue
    folder = ""
    for p in test.get("properties", []):
        if p.get("name") == "WORKING_DIRECTORY":
            folder = p.get("value", "")
    seen.setdefault(command[0], [folder, []])[1].append(filters[0])
for program, (folder, cases) in sorted(seen.items()):
    print(program + "\t" + folder + "\t" + ":".join(cases))
') || { echo "test-shuffle: ctest could not list the tests of $build" >&2; exit 1; }
[ -n "$filter" ] && list=$(printf '%s\n' "$list" | awk -F'\t' -v re="$filter" '$1 ~ re')
count=$(printf '%s\n' "$list" | grep -c .)
[ "$count" -gt 0 ] || { echo "test-shuffle: no test programs found in $build" >&2; exit 1; }
echo "test-shuffle: $count programs, shuffled, repeated $repeat times, $jobs side by side"

run_one() {
  local program=$1 folder=$2 cases=$3
  local name log status
  name=$(basename "$program")
  log="$logs/$name.log"
  [ -n "$folder" ] || folder=$(dirname "$program")
  (cd "$folder" && timeout --kill-after=30 "$limit" "$program" --gtest_filter="$cases" --gtest_shuffle \
    --gtest_repeat="$repeat" --gtest_random_seed="$seed") >"$log" 2>&1
  status=$?
  if [ $status -ne 0 ]; then
    local seeds
    seeds=$(grep -o 'with a seed of [0-9]*' "$log" | head -1 | grep -o '[0-9]*$')
    echo "FAILED $name (exit $status, seed ${seeds:-?}): $log"
    touch "$logs/$name.failed"
  fi
}
export -f run_one
export logs repeat seed limit

# The shell's own note on a program killed by a signal would only repeat the log.
printf '%s\n' "$list" | tr '\t' '\n' | xargs -d '\n' -n 3 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" 2>/dev/null'

failed=$(cd "$logs" && ls -- *.failed 2>/dev/null | sed 's/\.failed$//')
if [ -n "$failed" ]; then
  echo "test-shuffle: these programs failed with their cases shuffled:" >&2
  printf '  %s\n' $failed >&2
  exit 1
fi
echo "test-shuffle: all $count programs passed"
