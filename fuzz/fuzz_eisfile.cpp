// The ".EIS" impedance calibration file: its lines as the loader splits them,
// converted into the table.
#include <cstring>

#include "echem/EIS_Method.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Load.h"
#include "storage/Setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static bool started = false;
  if (!started) {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    started = true;
  }
  if (size > 1 << 20) return 0;
  BufferDescriptor* buffer = Create_Buffer("FuzzEIS", BufferOrganization::text);
  if (buffer == nullptr) return 0;
  if (BlockToText_Load(data, int32_t(size), buffer, 0, false)) ConvertTextToBinary_EIS_Method(buffer);
  Delete_Buffer(buffer);
  return 0;
}
