// The amplifier-state block of a series, as the data files hand it over: two
// records of either family in either byte order, and the older generation's
// one record of any length up to a whole one.
#include <cstring>

#include "amplifier/Amplifier.h"
#include "potentiostat/ZentoTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > size_t(StateBlockSize_Amplifier)) return 0;
  uint8_t block[StateBlockSize_Amplifier] = {};
  std::memcpy(block, data, size);
  ZentoState states[2];
  for (const bool swap : {false, true}) {
    FileToState_Amplifier(block, states, swap);
    FileV8ToStateV9_Amplifier(data, int32_t(size), states[0], swap);
  }
  return 0;
}
