#pragma once
#include <cstdint>

#include "stimulus/Stim.h"

// What the template generator and the segment writers share.

// The generator's state of one channel while its segments are written.
struct SegmentWriter {
  float* samples;         // analog working buffer (reals), else nullptr
  uint16_t* words;        // digital slot-8 buffer, else nullptr
  int32_t capacity;       // samples the buffer holds for this sweep
  int32_t position;       // the write position, in samples
  double lastAmplitude;   // of the previous segment
  bool continuous;        // the channel reached a Continuous segment
};

// Writes one segment of a channel in sweep n; FALSE only for an illegal class.
bool Segment_StimGen(StimulationRecord* sequence, StimChannelRecord* channel, StimSegmentRecord* segment,
                     int32_t sweep, double holding, bool gapFree, SegmentWriter& writer);
// The digital words of one channel: a bit set, cleared or kept, or the port's
// usable bits replaced.
void MakeDigitalPulse_StimGen(const StimChannelRecord* channel, double level, uint16_t* words, int32_t n);
