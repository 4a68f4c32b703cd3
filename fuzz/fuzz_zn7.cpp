// The Zento 70 ".ZN7" readers: state blocks of one or two images and scale
// images of one or two amplifiers, in either byte order, of any length (the
// input laid into the family's 1024-byte buffer as the file loader does).
#include <cstring>
#include <initializer_list>

#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > BufferSize_Z7Files) return 0;
  InitModule_ZentoTypes();
  InitModule_Z7Scale();
  uint8_t* buffer = GetBufferAdr_Z7Files();
  std::memset(buffer, 0, BufferSize_Z7Files);
  std::memcpy(buffer, data, size);
  bool swap = false;
  ZentoState states[2];
  if (CheckStateHeader_Z7Files(buffer, swap) && !IsZento50Block_Z7Files(buffer, int32_t(size), swap))
    FileToState_Z7Files(buffer, int32_t(size), states, swap, true);
  FileToState_Z7Files(buffer, int32_t(size), states, !swap, true);
  Z7ScaleRecord scale;
  for (const bool two : {false, true}) {
    State_ZentoTypes.HasSecondAmpl = two;
    State_ZentoTypes.IsSecondAmpl = two;
    if (CheckScaleHeader_Z7Files(buffer, swap)) FileToScale_Z7Files(buffer, scale, swap);
  }
  return 0;
}
