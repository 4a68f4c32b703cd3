#!/usr/bin/env python3
"""A stand-in for the external imaging program.

It is the controlled side of the batch link in polling mode: it reads the
controlling program's blocks from "K5Batch.In" in the batch folder and answers
each under the block's number in "K5Batch.Out" (signature line "-" + 8 digits
while written, "+" once complete). It answers the version query, records the
frames the simulated camera appends to the frame file after "ImagingStartSeq",
sends their region values with "ImagingSetSeriesROI" (in either byte order),
sends them again for "ImagingRecompute", sends histograms for
"ImagingComputeHisto", obeys "ImagingBreak", sends scripted commands, and falls
silent or quits when its script says so.

Environment:
  QUORIX_IMAGING_BATCH   batch folder (default: the current folder)
  QUORIX_IMAGING_FRAMES  frame file of the simulated camera
  QUORIX_IMAGING_SCRIPT  script file, one directive a line:
      version MAJOR MINOR    the version it reports (default 1 0)
      rois N                 regions it measures per frame (default 2)
      bigendian              blocks in big-endian byte order
      send LINE              a command line sent with the first answer
      silent_after N         stops answering after N answered blocks
      quit_after N           ends the link ("Terminate") with its N-th answer
      maxtime S              ends after S seconds (default 60)
  QUORIX_IMAGING_LOG     file that receives every line read and written; a
                         line read is logged once it has been carried out
  QUORIX_IMAGING_STOP    a file whose appearance ends the stand-in before its
                         next look at the link (it writes nothing after that)
"""

import os
import struct
import sys
import time

IN_NAME = "K5Batch.In"
OUT_NAME = "K5Batch.Out"
MAX_VALUES = 248  # per block; the program keeps at most 255 waiting


def binhex(data):
    """Two characters a byte: the low four bits plus 32, then the high four bits plus 32."""
    return "".join(chr((b & 15) + 32) + chr((b >> 4) + 32) for b in data)


class Script:
    def __init__(self, path):
        self.version = (1, 0)
        self.rois = 2
        self.little = True
        self.sends = []
        self.silent_after = None
        self.quit_after = None
        self.maxtime = 60.0
        if not path:
            return
        with open(path, encoding="latin-1") as f:
            for raw in f:
                line = raw.strip()
                if not line or line.startswith("#"):
                    continue
                word, _, rest = line.partition(" ")
                if word == "version":
                    major, minor = rest.split()
                    self.version = (int(major), int(minor))
                elif word == "rois":
                    self.rois = int(rest)
                elif word == "bigendian":
                    self.little = False
                elif word == "send":
                    self.sends.append(rest)
                elif word == "silent_after":
                    self.silent_after = int(rest)
                elif word == "quit_after":
                    self.quit_after = int(rest)
                elif word == "maxtime":
                    self.maxtime = float(rest)


def split_arguments(text):
    """Comma-separated arguments; a quoted one keeps what stands between its quotes."""
    args, i = [], 0
    while i < len(text):
        while i < len(text) and text[i] == " ":
            i += 1
        if i >= len(text):
            break
        if text[i] == '"':
            end = text.find('"', i + 1)
            if end < 0:
                end = len(text)
            args.append(text[i + 1:end])
            i = end + 1
            if i < len(text) and text[i] == ",":
                i += 1
        else:
            end = text.find(",", i)
            if end < 0:
                end = len(text)
            args.append(text[i:end].strip())
            i = end + 1
    return args


class Peer:
    def __init__(self):
        self.folder = os.environ.get("QUORIX_IMAGING_BATCH", ".")
        self.frames_path = os.environ.get("QUORIX_IMAGING_FRAMES", "")
        self.script = Script(os.environ.get("QUORIX_IMAGING_SCRIPT", ""))
        log = os.environ.get("QUORIX_IMAGING_LOG", "")
        self.log = open(log, "a", encoding="latin-1") if log else None
        self.stop_path = os.environ.get("QUORIX_IMAGING_STOP", "")
        self.in_path = os.path.join(self.folder, IN_NAME)
        self.out_path = os.path.join(self.folder, OUT_NAME)
        self.last_in = -1
        self.answered = 0
        self.queue = list(self.script.sends)
        self.recording = None  # the series being recorded
        self.stored = {}  # (group, series) -> its values
        self.frames_seen = 0
        self.done = False

    def note(self, text):
        if self.log:
            self.log.write(text + "\n")
            self.log.flush()

    # ---- the frame file

    def frames(self):
        """Region values of every frame in the file so far."""
        rows = []
        if not self.frames_path or not os.path.exists(self.frames_path):
            return rows
        with open(self.frames_path, encoding="latin-1") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 4 and parts[0] == "frame" and line.endswith("\n"):
                    rows.append([float(v) for v in parts[4:]])
        return rows

    # ---- region values

    def block_lines(self, group, series, offline, values, offset):
        r = self.script.rois
        lines = []
        fmt = ("<" if self.script.little else ">") + "f"
        for start in range(0, len(values), MAX_VALUES):
            chunk = values[start:start + MAX_VALUES]
            data = b"".join(struct.pack(fmt, v) for v in chunk)
            text = binhex(data)
            lines.append("ImagingSetSeriesROI %d, %d, %d, %d, %d, %d, %d, %d,%s" % (
                group, series, 1 if offline else 0, r, offset + start, len(chunk),
                1 if self.script.little else 0, len(text), text))
        return lines

    def poll_frames(self):
        rec = self.recording
        if rec is None:
            return
        rows = self.frames()
        new = rows[rec["first"] + rec["taken"]:rec["first"] + rec["frames"]]
        if not new:
            return
        values = []
        for row in new:
            values.extend((row + [0.0] * 6)[:self.script.rois])
        self.queue.extend(self.block_lines(rec["group"], rec["series"], False, values, len(rec["values"])))
        rec["values"].extend(values)
        rec["taken"] += len(new)
        if rec["taken"] >= rec["frames"]:
            self.recording = None

    # ---- commands

    def execute(self, line):
        word, _, rest = line.partition(" ")
        args = split_arguments(rest)
        if word == "Heartbeat":
            t = time.time()
            return "Heartbeat " + time.strftime("%H:%M:%S", time.localtime(t)) + ".%03d" % int((t % 1) * 1000)
        if word in ("Started", "Terminated"):
            if word == "Terminated":
                self.done = True
            return "acknowledged"
        if word == "Terminate":
            self.done = True
            return "Terminated"
        if word == "ImagingGetVersion":
            return "Reply_ImagingGetVersion %d, %d" % self.script.version
        if word == "ImagingStartSeq" and len(args) >= 4:
            key = (int(args[2]), int(args[3]))
            self.recording = {"group": key[0], "series": key[1], "frames": int(args[1]),
                              "first": len(self.frames()), "taken": 0, "values": []}
            self.stored[key] = self.recording["values"]
            return None
        if word == "ImagingBreak":
            self.recording = None
            return None
        if word == "ImagingRecompute" and len(args) >= 4:
            key = (int(args[2]), int(args[3]))
            values = self.stored.get(key, [])
            self.queue.extend(self.block_lines(key[0], key[1], True, values, 0))
            return None
        if word == "ImagingComputeHisto" and len(args) >= 4:
            self.queue.extend(self.histograms(int(args[2]), int(args[3])))
            return None
        return None  # replies of the program and notices: nothing to answer

    def histograms(self, group, series):
        """One histogram of 16 bins per region over the recorded values."""
        values = self.stored.get((group, series), [])
        r, bins = self.script.rois, 16
        counts = []
        for region in range(r):
            own = values[region::r] or [0.0]
            low, high = min(own), max(own)
            width = (high - low) / bins or 1.0
            h = [0] * bins
            for v in own:
                h[min(bins - 1, int((v - low) / width))] += 1
            counts.extend(h)
        fmt = ("<" if self.script.little else ">") + "i"
        data = b"".join(struct.pack(fmt, c) for c in counts)
        text = binhex(data)
        return ["ImagingSetHisto %d, %d, %d, 0, %d, %d, 1, %d, 1.0, %d, %d,%s" % (
            group, series, r, r, r, bins, 1 if self.script.little else 0, len(text), text)]

    # ---- the link

    def read_block(self):
        try:
            with open(self.in_path, "rb") as f:
                content = f.read().decode("latin-1")
        except OSError:
            return None
        lines = content.replace("\r\n", "\n").replace("\r", "\n").split("\n")
        header = lines[0].split("\0")[0] if lines else ""
        if not header or header.startswith("-") or header == "+":
            return None
        try:
            number = int(header.lstrip("+").split()[0])
        except ValueError:
            return None
        body = []
        for line in lines[1:]:
            line = line.split("\0")[0]
            if not line:
                break
            body.append(line)
        return number, body

    def write_block(self, number, lines):
        signature = "-%08d\n" % number
        text = signature + "".join(line + "\n" for line in lines)
        with open(self.out_path, "r+b" if os.path.exists(self.out_path) else "w+b") as f:
            f.write(text.encode("latin-1"))
            f.truncate()
            f.flush()
            f.seek(0)
            f.write(b"+")
            f.flush()
        for line in lines:
            self.note("out: " + line)

    def start(self):
        block = self.read_block()
        if block is not None:
            self.last_in = block[0]  # what is already there is never executed
        self.write_block(0, ["Started"])

    def step(self):
        block = self.read_block()
        if block is None or block[0] == self.last_in:
            return
        number, body = block
        self.last_in = number
        silent = self.script.silent_after is not None and self.answered >= self.script.silent_after
        replies = []
        for line in body:
            if silent:
                self.note("in: " + line)
                continue
            reply = self.execute(line)
            # Logged once carried out: a test that waits for the line knows
            # the command has taken effect (the frames counted at a start).
            self.note("in: " + line)
            if reply:
                replies.append(reply)
            if line.split(" ")[0] in ("Started", "Terminated", "Terminate"):
                break
        if silent:
            return
        self.poll_frames()
        replies.extend(self.queue)
        self.queue = []
        quitting = self.script.quit_after is not None and self.answered + 1 >= self.script.quit_after
        if quitting:
            replies.append("Terminate")  # the controlling program ends its side of the link
        self.write_block(number, replies)
        self.answered += 1
        if quitting:
            self.done = True

    def stopped(self):
        return bool(self.stop_path) and os.path.exists(self.stop_path)

    def run(self):
        if self.stopped():
            return
        self.start()
        begin = time.time()
        parent = os.getppid()
        while not self.done and time.time() - begin < self.script.maxtime and os.getppid() == parent:
            if self.stopped():
                return
            self.step()
            time.sleep(0.02)


if __name__ == "__main__":
    Peer().run()
    sys.exit(0)
