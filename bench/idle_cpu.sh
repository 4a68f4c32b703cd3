#!/usr/bin/env bash
# The CPU share of an idle program with its window: the real quorix under
# xvfb-run, in its main loop with nothing to do, measured as the process's CPU
# time (user + system, from /proc) over 20 seconds. The goal is below 2% of
# one core.
#
# Usage: bench/idle_cpu.sh QUORIX [SECONDS]
# The program runs on a user's folder of its own: a first, headless run there
# answers the first start's questions with their defaults and stores the
# configuration; the measured run then starts straight into its main loop,
# and Return answers what it still asks at start-up (the missing help file).
set -euo pipefail
quorix=$(realpath "${1:?usage: idle_cpu.sh QUORIX [SECONDS]}")
seconds=${2:-20}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "idle_cpu: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORIX_HOME=$work/home
"$quorix" --headless --screenshot "$work/first.png" >"$work/first.out" 2>&1 </dev/null || true
[ -f "$QUORIX_HOME/Quorix.set" ] || { echo "idle_cpu: the first run stored no configuration" >&2; exit 1; }

export IDLE_QUORIX=$quorix IDLE_SECONDS=$seconds IDLE_WORK=$work
xvfb-run -a -s "-noreset -screen 0 1440x900x24" bash -c '
  set -u
  "$IDLE_QUORIX" >"$IDLE_WORK/run.out" 2>&1 </dev/null & pid=$!
  ticks=$(getconf CLK_TCK)
  cpu() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
  for i in $(seq 1 100); do xdotool search --name "^Quorix$" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 3
  for i in 1 2 3; do xdotool key Return; sleep 1; done
  sleep 2
  kill -0 $pid 2>/dev/null || { echo "idle_cpu: the program ended before the measurement" >&2; exit 1; }
  start=$(cpu); sleep "$IDLE_SECONDS"; end=$(cpu)
  kill -TERM $pid; wait $pid || true
  awk -v t=$((end - start)) -v hz=$ticks -v s=$IDLE_SECONDS \
    "BEGIN { share = 100 * t / hz / s; printf \"idle CPU: %.2f%% of one core over %d s (%s CPU seconds; goal below 2%%): %s\n\", share, s, t / hz, share < 2 ? \"met\" : \"NOT met\" }"
'
