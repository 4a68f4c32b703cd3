#pragma once
#include <cstdint>

#include "potentiostat/Z5Scale.h"
#include "potentiostat/ZentoTypes.h"

// What the front panel's sources share: the records of amplifier i (the
// active ones when i is the active amplifier, else its stored copies) and
// the offset DACs that several settings update.

ZentoState& StateOf_Z5Panel(int32_t i);
Z5ScaleRecord& ScaleOf_Z5Panel(int32_t i);
void UpdateCoAmpOffsetDac_Z5Panel();
void UpdateWorkElectrOffsetDac_Z5Panel();
