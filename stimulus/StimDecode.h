#pragma once
#include <cstdint>

#include "stimulus/Stim.h"

// Queries of the stimulus tree on behalf of the data a sequence produced:
// which channel of the sequence recorded a data trace.

// The data tree reads the AD-channel field of its trace records (the entry,
// from 1, of the channel that recorded the trace) and installs this. Without
// a data tree no trace names a channel (0).
extern int32_t (*Hook_TraceADChannel_Pulsed)(void* trace);

// The channel of the sequence whose entry number is the trace's AD-channel
// field; NIL for a NIL trace or sequence and when the sequence has no such entry.
StimChannelRecord* GetTraceADSource_StimDecode(void* trace, StimulationRecord* stimulation);
