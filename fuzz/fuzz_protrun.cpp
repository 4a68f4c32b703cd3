// The protocol runner's readers of outside text: times of day (the batch link
// sends them), the "[ICON" reference of a series comment, and the Export
// event's target numbers, which come from a protocol file's line.
#include <cstring>
#include <vector>

#include "protocols/ProtMacros.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    InitModule_Buffer();
    InitModule_StimBase();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    started = true;
  }
  char text[256] = {};
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  const ConstStringRef s(text, int32_t(n));
  double value = 0.0;
  for (int32_t p = -1; p <= int32_t(n) + 1; ++p) TimeToValue_ProtMacros(s, p, value);
  char comment[80] = "";
  InterpretAndAssignComment_ProtMacros(s, comment);
  // An Export event whose second text is the input (no file open: no target exists).
  std::vector<uint8_t> event(304, 0);
  std::memcpy(event.data() + 128, text, n < 79 ? n : 79);
  ExportEvent_ProtRunProcs(reinterpret_cast<const ProtocolEventRecord*>(event.data()));
  return 0;
}
