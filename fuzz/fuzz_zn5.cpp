// The Zento 50 readers: the 1024-byte scale image of a board's EEPROM (empty
// flag, byte order, checksum, identifier), its version page, and the 200-byte
// state images of the data files, one or two, in either byte order and of
// any length.
#include <cstring>
#include <vector>

#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/ZentoTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096) return 0;
  InitModule_ZentoTypes();
  std::vector<uint8_t> image(ScaleImageSize_Z5EEPROM, 0);
  std::memcpy(image.data(), data, size < image.size() ? size : image.size());
  Z5ScaleRecord scale{};
  char message[256] = {};
  ImageToScale_Z5EEPROM(image.data(), scale, message);
  // The exact bytes, so that a reader looking past the input is caught.
  std::vector<uint8_t> block(data, data + size);
  ZentoState states[2];
  for (const bool swap : {false, true}) {
    FileToState_Z5EEPROM(block.data(), int32_t(block.size()), states, swap, true);
    FileToState_Z5EEPROM(block.data(), int32_t(block.size()), states, swap, false);
  }
  IsZento50StateFile_Z5EEPROM(image.data());
  return 0;
}
