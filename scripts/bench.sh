#!/usr/bin/env bash
# Runs every benchmark program of a bench build (with the arguments given
# after the build folder), then the measurements of the whole program, and
# ends with the table of goals: each line a bench printed beside its goal,
# "met" or "not met", gathered from the run's log <build>/bench.log, so that
# one look at the end shows which goal a change missed. Exit 1 when a bench
# failed to run.
set -uo pipefail

build=$1
shift
log="$build/bench.log"
: >"$log"
status=0

run() {
  local name=$1
  shift
  echo "== $name" | tee -a "$log"
  "$@" 2>&1 | tee -a "$log"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "bench: $name failed" | tee -a "$log" >&2
    status=1
  fi
}

for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  run "$(basename "$b")" "$b" "$@"
done
run bench_remote python3 bench/bench_remote.py "$build/app/quorix" "$build/remote/quorix_batch_configuration"
run idle_cpu bash bench/idle_cpu.sh "$build/app/quorix"
run quit_on_signal python3 bench/quit_on_signal.py "$build/app/quorix"

echo "== goals"
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E ': (met|not met)$' | sed 's/^/  /' || echo "  (no bench printed a goal)"
exit $status
