// The lookup-table reader, as a table file chosen in the configuration or
// named by an amplifier's defaults hands it text: factor line, comments, any
// line ends, too many or too few entries, long lines and NUL bytes.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "tools/Lookups.h"

namespace {
std::string Path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitSettings_SetupProcs(false);
  Path = "/tmp/fuzz_lookuptable_" + std::to_string(::getpid()) + ".txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Reset_UiResponder();  // the alerts answered headless are not kept across inputs
  for (bool isGain : {false, true}) {
    char name[256] = "";
    Assign_Strings(name, ConstStringRef(Path.c_str(), int32_t(Path.size())));
    LookupTable table{};
    if (LoadTable_Lookups(name, table, isGain)) {
      volatile double clamped = CheckBounds_Lookups(0.0, table);
      (void)clamped;
    }
  }
  return 0;
}
