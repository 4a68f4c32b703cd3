#!/usr/bin/env bash
# The CPU share of an idle program with its window, for every program kind
# that reaches its main loop: the real quorix under xvfb-run, in its main loop
# with nothing to do, measured as the process's CPU time (user + system, from
# /proc) over 20 seconds. The goal is below 2% of one core for each kind.
#
# Usage: bench/idle_cpu.sh QUORIX [SECONDS]
# Each kind runs as `make run` starts it, on the simulated world (--sim), in
# a user's folder of its own: a first, headless run there answers the first
# start's questions with their defaults and stores the configuration; the
# measured run then starts straight into its main loop, and Return answers
# what it still asks at start-up (a missing help file). The measurement waits
# for the end of the start-up (the menu bar shows its menus): the patch-clamp
# kind sets its hardware up for seconds longer than the others, and that work
# is not the idle program's.
# The analysis kind ends its start-up early (it needs the companion fitting
# program), so it has no idle main loop to measure.
set -euo pipefail
quorix=$(realpath "${1:?usage: idle_cpu.sh QUORIX [SECONDS]}")
seconds=${2:-20}
for tool in xvfb-run xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "idle_cpu: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure NAME [OPTION]: one kind; prints its line, fails when it cannot be measured.
measure() {
  local name=$1 option=${2:-}
  local folder=$work/$name
  mkdir -p "$folder"
  export QUORIX_HOME=$folder/home
  "$quorix" --sim --headless --screenshot "$folder/first.png" $option >"$folder/first.out" 2>&1 </dev/null || true
  [ -f "$QUORIX_HOME/Quorix.set" ] || { echo "idle_cpu: $name: the first run stored no configuration" >&2; return 1; }
  IDLE_QUORIX=$quorix IDLE_OPTION=$option IDLE_SECONDS=$seconds IDLE_WORK=$folder IDLE_NAME=$name \
  xvfb-run -a -s "-noreset -screen 0 1440x900x24" bash -c '
    set -u
    "$IDLE_QUORIX" --sim $IDLE_OPTION >"$IDLE_WORK/run.out" 2>&1 </dev/null & pid=$!
    ticks=$(getconf CLK_TCK)
    cpu() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    for i in $(seq 1 100); do xdotool search --name "^Quorix$" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 3
    for i in 1 2 3; do xdotool key Return; sleep 1; done
    # The menus come with the last start-up steps: until then the bar holds
    # the application menu alone.
    menus() { import -window root -crop 240x14+70+2 +repage ppm:- 2>/dev/null |
              convert - -format "%[fx:minima<0.5]" info: 2>/dev/null; }
    for i in $(seq 1 120); do [ "$(menus)" = 1 ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.5; done
    [ "$(menus)" = 1 ] || { echo "idle_cpu: $IDLE_NAME: the start-up did not end within 60 s" >&2; kill -TERM $pid; exit 1; }
    sleep 3
    kill -0 $pid 2>/dev/null || { echo "idle_cpu: $IDLE_NAME: the program ended before the measurement" >&2; exit 1; }
    start=$(cpu); sleep "$IDLE_SECONDS"; end=$(cpu)
    kill -TERM $pid; wait $pid || true
    awk -v t=$((end - start)) -v hz=$ticks -v s=$IDLE_SECONDS -v name="$IDLE_NAME" \
      "BEGIN { share = 100 * t / hz / s; printf \"idle CPU %-14s %5.2f%% of one core over %d s (%s CPU seconds; goal below 2%%): %s\n\", name \":\", share, s, t / hz, share < 2 ? \"met\" : \"not met\" }"
  '
}

failed=0
measure delivered || failed=1
measure patch-clamp --patch-clamp || failed=1
measure potentiostat --potentiostat || failed=1
measure chart --chart || failed=1
echo "idle CPU analysis:       not measured (its start-up ends early: it needs the companion fitting program)"
exit $failed
