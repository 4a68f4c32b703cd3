#pragma once
#include <cstdint>

#include "ampcalibration/K5Protocol.h"

// The results buffers of every amplifier board and probe-selector position:
// the multiplexer test, the self-test results record and the high-frequency
// calibration record of each unit, allocated on first use; and the switch
// that enables the self-test.

constexpr int32_t Boards_K5TestUt = 8;
constexpr int32_t Selectors_K5TestUt = 16;

struct K5ResultsBuffer {
  TransferResult MuxTest[4];
  K5TestResults Results;
  K5HFResults HF;
  bool Copied;
  uint8_t Spare;
};

extern K5ResultsBuffer* Buffers_K5TestUt[Boards_K5TestUt][Selectors_K5TestUt];

bool ExecuteTests_K5TestUt();
// FALSE, with the three parts of the static buffer, when the unit's buffer
// cannot be had.
bool SetResultsPointers_K5TestUt(int32_t board, int32_t position, TransferResult*& muxTest,
                                 K5TestResults*& results, K5HFResults*& hf);
void CopyProtocols_K5TestUt(const TransferResult (&muxTest)[4], const K5TestResults& results,
                            const K5HFResults& hf);
void InitModule_K5TestUt();
void Shutdown_K5TestUt();
