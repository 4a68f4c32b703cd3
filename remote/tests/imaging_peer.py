#!/usr/bin/python3
"""The imaging program's side of the batch link, written from the link's
rules alone: it drives the real quorix (headless, simulated potentiostat,
imaging not configured) as a polling receiver and uses the commands an
imaging program and a controlling program send about sequences: versions,
ROI values and histograms as blocks of two characters a byte, the imaging
parameters of a sequence, sequence records read and written as blocks, a new
sequence made and checked, and the pool listed."""
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from batch_peer import start_program  # noqa: E402

QUORIX = sys.argv[1]
CONFIGURE = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def binhex(data):
    """Two characters a byte: the low four bits first, each plus 32."""
    return "".join(chr((b & 15) + 32) + chr((b >> 4) + 32) for b in data)


def unbinhex(text):
    return bytes(((ord(text[2 * i]) + 16 * ord(text[2 * i + 1]) - 32 * 17) % 256) for i in range(len(text) // 2))


def main():
    with tempfile.TemporaryDirectory() as home:
        c, proc, _ = start_program(QUORIX, CONFIGURE, home)
        try:
            check(c.wait_answer(0, timeout=60) == ["Started"], "the link starts")
            number = 2

            def ask(lines):
                nonlocal number
                number += 2
                answer = c.ask(number, lines)
                check(answer is not None, "an answer to %r" % lines)
                return answer or []

            answer = ask(["ImagingGetVersion", "Reply_ImagingGetVersion 2, 0", "ImagingSetOverlapReadout 1",
                          "ImagingSetOverlapReadout 3", "ImagingSetRange 0.5"])
            check(answer[:2] == ["Reply_ImagingGetVersion  1, 0", "Reply_ImagingSetOverlapReadout 1, Done"],
                  "versions and overlap readout: %r" % answer)
            check(len(answer) == 3 and answer[2].startswith("error_range"), "overlap readout 3: %r" % answer)

            # Imaging is not configured: photometry refuses the values, but a
            # block of the wrong size never reaches it.
            values = binhex(struct.pack("<3f", 1.0, 2.0, 3.0))
            counts = binhex(struct.pack(">4i", 1, 2, 3, 4))
            answer = ask(["ImagingSetSeriesROI 1, 1, 0, 3, 0, 3, 1, 24," + values,
                          "ImagingSetSeriesROI 1, 1, 0, 3, 0, 3, 1, 24," + values[:-1],
                          "ImagingSetSeriesROI 1, 1, 0, 3, 0, 4, 1, 24," + values,
                          "ImagingSetHisto 1, 1, 2, 0, 1, 2, 1, 2, 100, 0, 32," + counts])
            check(len(answer) == 4, "four answers: %r" % answer)
            if len(answer) == 4:
                check(answer[0] == "Reply_ImagingSetSeriesROI  failed (not active)", "ROI values: %r" % answer[0])
                check(answer[1].startswith("error_range") and answer[2].startswith("error_range"),
                      "blocks of the wrong size: %r" % answer[1:3])
                check(answer[3] == "Reply_ImagingSetHisto  failed (not active)", "histograms: %r" % answer[3])

            answer = ask(["ListSequences"])
            check(len(answer) == 1 and answer[0].startswith('Reply_ListSequences  "'), "the pool: %r" % answer)
            first = answer[0].split('"')[1] if answer and '"' in answer[0] else ""

            answer = ask(['NewSequence "%s", Imaged, 0, 0, 3, 2, 0.01, 0, 0.02, -0.05' % first,
                          "ImagingPrimeSeq Imaged, ET1=0.01, WL1=340",
                          "ImagingPrimeSeq Imaged, ET1=0, ET2=0, ET3=0",
                          "ImagingGetParams Imaged",
                          "GetSeqBlock 1, 1, 1, 3"])
            check(len(answer) == 5, "five answers: %r" % answer)
            if len(answer) == 5:
                check(answer[0] == "Reply_NewSequence  Done", "a new sequence: %r" % answer[0])
                check(answer[1] == "Reply_ImagingPrimeSeq  Done", "priming expands the sequence: %r" % answer[1])
                check(answer[2] == "Reply_ImagingPrimeSeq  Done", "no exposure removes imaging again: %r" % answer[2])
                check(answer[3].startswith('Reply_ImagingGetParams  "Imaged",'), "parameters: %r" % answer[3])
                head = "Reply_GetSeqBlock   1, 160,"
                check(answer[4].startswith(head) and len(answer[4]) == len(head) + 160, "a segment: %r" % answer[4])
                block = answer[4][len(head):]
                check(binhex(unbinhex(block)) == block, "the block decodes")
                answer = ask(["SetSeqBlock 1, 1, 1, 3, 1, 160," + block,
                              "SetSeqBlock 1, 1, 1, 3, 1, 158," + block[:158],
                              "CheckStimulus Imaged",
                              "DeleteSequence Imaged",
                              "DeleteSequence Imaged"])
                check(answer[:1] == ["Reply_SetSeqBlock  3, Done"], "the segment written back: %r" % answer)
                check(len(answer) == 5 and answer[1].startswith("error_range"), "a short block: %r" % answer)
                if len(answer) == 5:
                    check(answer[2] in ("Reply_CheckStimulus  Passed", "Reply_CheckStimulus  Modified"),
                          "the new sequence checks: %r" % answer[2])
                    check(answer[3:] == ["Reply_DeleteSequence  Done", "Reply_DeleteSequence  not_found"],
                          "deleted once: %r" % answer[3:])

            answer = ask(["GetTarget", "GetMarker 0", "HardwareAccess open", "GetVersion"])
            check(answer[:3] == ["Reply_GetTarget  invalid (no file)", "Reply_GetMarker  0",
                                 "Reply_HardwareAccess  Done"], "target, markers, hardware: %r" % answer)
            check(len(answer) == 4 and answer[3].startswith("Version "), "the version: %r" % answer)

            answer = ask(["Shutdown"])
            check(answer == ["Reply_Shutdown Done"], "shutdown: %r" % answer)
            check(proc.wait(timeout=60) == 0, "exit status 0")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.log.seek(0)
            if failures:
                print(proc.log.read())
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("imaging peer: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
