#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"

// What the sequence check and the timing checks share: the message of
// ComposeMessage_CheckStim (CheckStim.h), shown with a beep in an "OK" alert
// when interactive.
void Inform_CheckStim(StimulationRecord* sequence, int32_t channel, ConstStringRef text, bool interactive);
// Inform_CheckStim, then FALSE.
bool Refuse_CheckStim(StimulationRecord* sequence, int32_t channel, ConstStringRef text, bool interactive);
