// A Zento 70 calibration script: the macro-file header, the script-version
// line and the command lines. The lines are handed to a player that only
// takes them in, so every path of the reader runs without a window.
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "platform/ui/UiResponder.h"
#include "potservice/PotCalib.h"
#include "protocols/ProtMacros.h"
#include "remote/MacrosTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 200000) return 0;
  static const bool ready = [] {
    Reset_UiResponder();
    InitModule_MacrosTools();
    Hook_ExecuteString_MacrosTools = [](ConstStringRef line) { return std::memchr(line.Chars, 0, 256) != nullptr; };
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::AsFile(data, size, "CalZento74_USB.ZN7");
  RunScript_PotCalib(fuzz::Ref(path));
  return 0;
}
