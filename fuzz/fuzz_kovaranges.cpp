// The Kova self-test range file (".KOVA"): its version line, the C-fast noise
// and HF limits, the test results' limit lines in their grammar and the
// interface corrections. Headless, the version question takes its default.
#include <cstdint>

#include "ampcalibration/K5Protocol.h"
#include "ampcalibration/K5Tester.h"
#include "ampcalibration/Protocol.h"
#include "fuzz/FuzzInput.h"
#include "platform/ui/UiResponder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 200000) return 0;
  static const bool ready = [] {
    Reset_UiResponder();
    InitModule_Protocol();
    InitAllModules_K5Tester();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::AsFile(data, size, "ranges.KOVA");
  TransferResult mux[4] = {};
  K5TestResults results{};
  K5HFResults hf{};
  ReadProtocol_K5Protocol(fuzz::Ref(path), mux, results, hf);
  return 0;
}
