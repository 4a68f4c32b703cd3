#pragma once
#include <cstdint>

#include "potentiostat/Z7Set.h"
#include "potentiostat/ZentoTypes.h"

// The few steps the disk and ring setters share: a switch bit, sending a
// switch pair, the version letter and the range check of a table code.
namespace z7set {

inline void Bit(uint16_t address, int32_t bit, bool on) { Set1Switch_Z7Set(address, bit, on); }
inline void Send(uint16_t address) { SendSwitchValue_Z7Set(address); }
// One bit, then its pair out.
inline void BitSend(uint16_t address, int32_t bit, bool on) {
  Bit(address, bit, on);
  Send(address);
}
inline char Letter() { return State_ZentoTypes.VersionLetter; }
// A table code outside its range is refused with the range error.
inline bool Bad(bool bad) {
  if (bad) Error_ZentoTypes = RangeError_ZentoTypes;
  return bad;
}

}  // namespace z7set
