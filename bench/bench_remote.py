#!/usr/bin/python3
"""The batch link's throughput: the real quorix (headless, simulated
potentiostat) as a polling receiver at "SetSleep 0.001" with its traffic
lines kept out of the notebook ("WriteToTermIO FALSE"), driven through its
batch files by a controlling program written from the link's rules. Blocks of
100 commands (Query, GetParameters, Get, SetValue) measure commands per
second; one-line blocks measure the round trip. The goal is 10,000 commands/s.

Usage: bench_remote.py QUORIX BATCH_CONFIGURATION [BLOCKS]"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "remote", "tests"))
from batch_peer import start_program  # noqa: E402

# Absolute: the program and its configurer run in the temporary home.
quorix, configure = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
blocks = int(sys.argv[3]) if len(sys.argv) > 3 else 50
mix = ["Query", "GetParameters Value-1, AD-0", "Get \"Control\" 1", "SetValue 1 2.5"]
lines = [mix[i % len(mix)] for i in range(100)]

with tempfile.TemporaryDirectory() as home:
    c, proc, _ = start_program(quorix, configure, home)
    c.poll = 0.0002
    try:
        if c.wait_answer(0, timeout=60) != ["Started"]:
            sys.exit("bench_remote: the link did not start")
        number = 2
        c.ask(number, ["SetSleep 0.001", "WriteToTermIO FALSE"])
        # Commands per second over blocks of 100.
        t0 = time.perf_counter()
        for _ in range(blocks):
            number += 2
            if c.ask(number, lines) is None:
                sys.exit("bench_remote: no answer to block %d" % number)
        elapsed = time.perf_counter() - t0
        # One-line round trips.
        trips = []
        for _ in range(50):
            number += 2
            t = time.perf_counter()
            c.ask(number, ["Query"])
            trips.append(time.perf_counter() - t)
        number += 2
        c.ask(number, ["Shutdown"])
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    rate = blocks * 100 / elapsed
    print("bench_remote: %d blocks of 100 commands: %.0f commands/s (goal >= 10000): %s" %
          (blocks, rate, "met" if rate >= 10000 else "not met"))
    print("bench_remote: one-line round trip: median %.2f ms, max %.2f ms" %
          (statistics.median(trips) * 1000, max(trips) * 1000))
