#!/usr/bin/env python3
"""A slave acquisition program on the batch link, written from the link's
description alone: a polling receiver on connection 1 that reads the
sender's blocks from "K5Batch.In" and answers each under its number in
"K5Batch.Out". It keeps its own data file of float32 samples and answers
"GetParameters DataFile" with that file's name and "SweepInfoExt" with the
description of its last sweep (thirteen fields per trace).

Usage: slave_peer.py FOLDER DATAFILE [options]
  --traces SPEC      one trace per SPEC "points:offset[:format[:little]]", each
                     field written as given
                     (default one trace of the file's samples at offset 0)
  --each SPEC...     one trace a "SweepInfoExt", the next SPEC each time (the
                     last one stays); "N=SPEC" gives it the trace number N
  --interval S       sample interval written for every trace
  --acquiring N      answer the first N "SweepInfoExt" with "Query_Acquiring"
  --status WORD      status word instead of "Query_Idle" (e.g. error_nil)
  --trace-number N   trace number written for the first trace (default 1)
  --seconds S        give up after S seconds (default 20)
  --start-delay S    sleep S seconds before anything else, as a start on a
                     loaded machine may take
  --log FILE         write every line received, one a line
"""

import argparse
import os
import sys
import time

PREFIX = "Reply_"


def read_block(path):
    """The in-file's signature number and its lines, or None while it is
    being written or not there."""
    try:
        with open(path, "rb") as f:
            data = f.read(1 << 20)
    except OSError:
        return None
    if not data:
        return None
    text = data.decode("mac_roman").replace("\r\n", "\n")
    lines = []
    current = ""
    for ch in text:
        if ch in "\r\n\0":
            lines.append(current)
            current = ""
            if ch == "\0":
                break
        else:
            current += ch
    if current:
        lines.append(current)
    head = lines[0] if lines else ""
    if not head or head[0] == "-" or head == "+":
        return None
    digits = head.lstrip("+")
    if not digits.isdigit():
        return None
    body = []
    for line in lines[1:]:
        if line == "":
            break
        body.append(line)
    return int(digits), body


def write_block(path, number, lines):
    """A block under number: "-" first, the lines, the file cut, then "+"."""
    signature = "%08d" % number
    with open(path, "r+b") as f:
        f.seek(0)
        f.write(("-" + signature + "\n").encode("mac_roman"))
        f.flush()
        for line in lines:
            f.write((line + "\n").encode("mac_roman"))
        f.truncate()
        f.seek(0)
        f.write(("-" + signature + "\n").encode("mac_roman"))
        f.seek(0)
        f.write(b"+")
        f.flush()


def sweep_info(args, state):
    status = "Query_Idle"
    if state["acquiring"] > 0:
        state["acquiring"] -= 1
        status = "Query_Acquiring"
    if args.status:
        return PREFIX + "SweepInfoExt " + args.status
    parts = [PREFIX + "SweepInfoExt " + status + ", 1_1_1"]
    traces = args.traces
    if args.each:
        # One trace a request, the next one each time; the last one stays.
        traces = [args.each[min(state["asked"], len(args.each) - 1)]]
        state["asked"] += 1
    for n, spec in enumerate(traces):
        number = args.trace_number if n == 0 else str(n + 1)
        if "=" in spec:
            number, spec = spec.split("=", 1)
        # The fields go out as written, so that a test can hand the sender
        # numbers no slave should send.
        fields = spec.split(":")
        points = fields[0]
        offset = fields[1]
        fmt = fields[2] if len(fields) > 2 else "2"
        little = fields[3] if len(fields) > 3 else "1"
        values = [number, points, "%13.5E" % args.interval, "%13.5E" % 1.0,
                  "%13.5E" % 0.0, "%13.5E" % 10.0, "%13.5E" % 0.0, offset, "0", "0",
                  fmt, little, "0"]
        parts.append(" " + ", ".join(v.strip() for v in values))
    return ";".join(parts)


def answer(line, args, state):
    word = line.split(" ", 1)[0] + (" " if " " in line else "")
    if line == "Heartbeat":
        return ["Heartbeat " + time.strftime("%H:%M:%S") + ".000"], False
    if line == "SweepInfoExt":
        return [sweep_info(args, state)], False
    if line.startswith("GetParameters ") and "DataFile" in line:
        return [PREFIX + 'GetParameters "' + args.datafile + '"'], False
    if line in ("Started", "Terminated"):
        return ["acknowledged"], True
    if line == "acknowledged" or line.startswith("Reply_") or "error_" in line:
        return [], False
    return ['error_not_found: "' + word + '"'], False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("datafile")
    parser.add_argument("--traces", nargs="*", default=None)
    parser.add_argument("--each", nargs="*", default=None)
    parser.add_argument("--interval", type=float, default=1e-4)
    parser.add_argument("--acquiring", type=int, default=0)
    parser.add_argument("--status", default="")
    parser.add_argument("--trace-number", default="1")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--log", default="")
    parser.add_argument("--start-delay", type=float, default=0.0)
    args = parser.parse_args()
    time.sleep(args.start_delay)
    if args.traces is None:
        args.traces = ["%d:0" % (os.path.getsize(args.datafile) // 4)]
    inpath = os.path.join(args.folder, "K5Batch.In")
    outpath = os.path.join(args.folder, "K5Batch.Out")
    deadline = time.time() + args.seconds
    # The sender makes both files; the slave waits for them.
    while not (os.path.exists(inpath) and os.path.exists(outpath)):
        if time.time() > deadline:
            return 1
        time.sleep(0.005)
    first = read_block(inpath)
    last = first[0] if first else None
    write_block(outpath, 0, ["Started"])
    state = {"acquiring": args.acquiring, "asked": 0}
    log = open(args.log, "a") if args.log else None
    while time.time() < deadline:
        block = read_block(inpath)
        if block is None or block[0] == last:
            time.sleep(0.005)
            continue
        number, lines = block
        last = number
        replies = []
        for line in lines:
            if log:
                log.write(line + "\n")
                log.flush()
            out, stop = answer(line, args, state)
            replies.extend(out)
            if line == "Terminated":
                write_block(outpath, number, replies)
                return 0
            if stop:
                break
        write_block(outpath, number, replies)
    return 0


if __name__ == "__main__":
    sys.exit(main())
