#pragma once
#include <cstdint>

// The stimulus offsets of current clamp: the offset DAC of each current-clamp
// gain on newer boards, the stimulus DAC offsets of the x1 and x10 scales,
// judged by the switch's time course, on older ones.

// Newer boards (hardware version bit 0x100) the offset DAC per gain, the
// others the stimulus DAC offsets.
void CCStimOffsets_K5CCTest();
// offset: the multiplexer's offset (V), taken off every mean.
void NewCCStimOffsets_K5CCTest(double offset);
// The response value of a switch time course: point 30, or point 12 when
// point 30 is saturated.
int32_t ResponseValue_K5CCTest(const int16_t* record);
