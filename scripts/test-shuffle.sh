#!/usr/bin/env bash
# Runs every folder's GoogleTest program of a build once with all its cases,
# shuffled and the whole run repeated, in one process, from one of the folders
# ctest runs it in (that of its first test file, through that file's link).
# ctest gives each case a fresh process, and each test file a folder of its
# own, which hides a case that leans on what another left behind; here every
# case of the folder shares one process and one folder. The programs are the
# ones ctest knows (their cases carry --gtest_filter), so a new test program
# is never missed. Each program's output goes to
# <build>/test-shuffle/<program>.log; the failing ones are named at the end
# with their seed. Exit 1 when any failed.
#
# SHUFFLE_REPEAT (default 3) repetitions, SHUFFLE_SEED (default: gtest picks
# one from the clock), SHUFFLE_JOBS programs side by side (default: cores),
# SHUFFLE_TIMEOUT seconds per program (default 1800), SHUFFLE_FILTER a regular
# expression on the program names (quorix_<folder>_tests).
set -uo pipefail

build=$(cd "${1:-build}" && pwd)
repeat=${SHUFFLE_REPEAT:-3}
seed=${SHUFFLE_SEED:-0}
jobs=${SHUFFLE_JOBS:-$(nproc)}
limit=${SHUFFLE_TIMEOUT:-1800}
filter=${SHUFFLE_FILTER:-}
logs="$build/test-shuffle"
rm -rf "$logs"
mkdir -p "$logs"

# One line per folder program: its name, a tab, the link it runs through, a
# tab, that link's working folder. A folder's test files are one program,
# reached through a hard link per file in the file's own folder
# (<build>/<folder>/tests/<File>/<library>_<File>); the program is the file
# of that name one folder up. The programs with the most cases come first, so
# that the long runs do not end up last.
list=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, sys
programs = {}
for test in json.load(sys.stdin).get("tests", []):
    command = test.get("command") or []
    if len(command) < 2 or not any(a.startswith("--gtest_filter=") for a in command[1:]):
        continue
    link = command[0]
    folder = ""
    for p in test.get("properties", []):
        if p.get("name") == "WORKING_DIRECTORY":
            folder = p.get("value", "")
    folder = folder or os.path.dirname(link)
    up = os.path.dirname(os.path.dirname(link))
    name = os.path.basename(link)
    try:
        same = [f for f in os.listdir(up) if f.endswith("_tests")
                and os.path.samefile(os.path.join(up, f), link)]
    except OSError:
        same = []
    if same:
        name = same[0]
    entry = programs.setdefault(name, {"links": {}, "cases": 0})
    entry["links"][link] = folder
    entry["cases"] += 1
for name, entry in sorted(programs.items(), key=lambda item: (-item[1]["cases"], item[0])):
    link = sorted(entry["links"])[0]
    print(name + "\t" + link + "\t" + entry["links"][link])
') || { echo "test-shuffle: ctest could not list the tests of $build" >&2; exit 1; }
[ -n "$filter" ] && list=$(printf '%s\n' "$list" | awk -F'\t' -v re="$filter" '$1 ~ re')
count=$(printf '%s\n' "$list" | grep -c .)
[ "$count" -gt 0 ] || { echo "test-shuffle: no test programs found in $build" >&2; exit 1; }
echo "test-shuffle: $count folder programs, every case shuffled, repeated $repeat times, $jobs side by side"

run_one() {
  local name=$1 link=$2 folder=$3
  local log status
  log="$logs/$name.log"
  echo "cd $folder && $link --gtest_shuffle --gtest_repeat=$repeat --gtest_random_seed=$seed" >"$log"
  (cd "$folder" && timeout --kill-after=30 "$limit" "$link" --gtest_shuffle \
    --gtest_repeat="$repeat" --gtest_random_seed="$seed") >>"$log" 2>&1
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
