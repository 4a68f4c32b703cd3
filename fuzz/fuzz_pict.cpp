// Pictures (PICT version 2 opcodes, as the clipboard and files hand them over),
// played into a port of their frame's size.
#include <cstring>

#include "platform/gfx/GfxPict.h"

namespace {
GfxPort* Port = nullptr;
GfxPicture* Closed = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NewGWorld_Gfx(Port, 32, GfxRect{0, 0, 120, 200});
  SetPort_Gfx(Port);
  Closed = OpenPicture_GfxPict(GfxRect{0, 0, 120, 200});
  ClosePicture_GfxPict();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Closed == nullptr) return 0;
  GfxPicture pic = *Closed;
  pic.data.assign(data, data + size);
  SetPort_Gfx(Port);
  DrawPicture_GfxPict(&pic, GfxRect{0, 0, 120, 200});
  // Scaled, as a picture is drawn into another frame.
  DrawPicture_GfxPict(&pic, GfxRect{10, 20, 50, 200});
  return 0;
}
