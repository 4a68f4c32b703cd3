#include <algorithm>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"

static_assert(2 * StateImageSize_Z5EEPROM <= StateBlockSize_Amplifier);
static_assert(2 * StateImageSize_Z7Files <= StateBlockSize_Amplifier);

void StateToFile_Amplifier(const ZentoState* states, uint8_t* buffer) {
  std::memset(buffer, 0, StateBlockSize_Amplifier);
  if (Settings_Setup.ActiveAmpl == 1)
    StateToFile_Z5EEPROM(states, buffer, true);
  else
    StateToFile_Z7Files(states, buffer, true);
}

void FileToState_Amplifier(const uint8_t* buffer, ZentoState* states, bool swap) {
  // Both families write "Z7STATE": the block names its family by the kind
  // byte, and failing that by the record size of two records.
  if (IsZento50Block_Z7Files(buffer, StateBlockSize_Amplifier, swap))
    FileToState_Z5EEPROM(buffer, StateBlockSize_Amplifier, states, swap, true);
  else
    FileToState_Z7Files(buffer, StateBlockSize_Amplifier, states, swap, true);
}

void FileV8ToStateV9_Amplifier(const uint8_t* buffer, int32_t size, ZentoState& state, bool swap) {
  // The older series record may keep less than a whole record: what it does
  // not keep reads as zero.
  uint8_t image[StateImageSize_Z7Files] = {};
  std::memcpy(image, buffer, size_t(std::clamp(size, 0, StateImageSize_Z7Files)));
  FileToState_Z7Files(image, StateImageSize_Z7Files, &state, swap, false);
}

void StateV9ToFileV8_Amplifier(const ZentoState& state, uint8_t* buffer, int32_t size) {
  uint8_t image[StateImageSize_Z7Files] = {};
  StateToFile_Z7Files(&state, image, false);
  std::memcpy(buffer, image, size_t(std::clamp(size, 0, StateImageSize_Z7Files)));
}
