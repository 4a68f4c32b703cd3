#pragma once
#include <cstdint>

#include "stimulus/StimV8.h"

// Timing queries on a generation-8 sequence, as its conversion to the
// current generation needs them.

double IncrementedValue_StimDecodeV8(int32_t sweep, const StimulationRecordV8* stimulation, double value,
                                     double increment, double factor);
double SegmentDuration_StimDecodeV8(int32_t sweep, const StimulationRecordV8* stimulation,
                                    const StimSegmentRecordV8* segment);
void GetSegmentIndex_StimDecodeV8(int32_t sweep, StimulationRecordV8* stimulation, int32_t segmentNumber,
                                  int32_t& start, int32_t& length);
int32_t DataDelay_StimDecodeV8(int32_t sweep, StimulationRecordV8* stimulation);
int32_t GetAdcChannels_StimDecodeV8(const StimulationRecordV8* stimulation);
