#pragma once
#include <cstdint>

struct TraceRecord;

// Shared by the sources of module Chirp.
namespace chirp {
// Label (with "_" and the amplifier index), Y unit and X unit of a result kind.
void LabelAndUnits(TraceRecord* trace, int32_t kind, bool logAxis);
}  // namespace chirp

// Releases the template and analysis buffers.
void ShutdownTemplate_Chirp();
void ShutdownAnalysis_Chirp();
