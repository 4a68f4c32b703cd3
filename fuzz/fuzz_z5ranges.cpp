// The Zento 50 range file (".ZN5"): its version line, the "Test Results:"
// mark, every section's limit lines in their grammar and the end mark.
// Headless, the version question takes its default.
#include <cstdint>

#include "ampcalibration/Protocol.h"
#include "fuzz/FuzzInput.h"
#include "platform/ui/UiResponder.h"
#include "potservice/Z5Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 200000) return 0;
  static const bool ready = [] {
    Reset_UiResponder();
    InitModule_Protocol();
    InitModule_Z5Protocol();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::AsFile(data, size, "Ranges_1x0.ZN5");
  Results_Z5Protocol.VersionLetter = 'B';
  Read_Z5Protocol(fuzz::Ref(path));
  return 0;
}
