// The escaped serial texts: start-up strings read from the configuration,
// texts typed in and bytes received, resolved, escaped and brought into their
// canonical form.
#include <cstring>

#include "configdialogs/SerialDialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[1025] = {};
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  char bytes[1025];
  const int32_t count = RemoveEscapedChars_SerialDialog(ConstStringRef(text, int32_t(n)), bytes, int32_t(sizeof bytes));
  if (count < 0 || count > int32_t(sizeof bytes) - 1) __builtin_trap();
  char small[7];
  RemoveEscapedChars_SerialDialog(ConstStringRef(text, int32_t(n)), small, int32_t(sizeof small));
  char escaped[1025];
  MakeEscapedString_SerialDialog(text, int32_t(n) + 1, escaped);
  char cut[9];
  MakeEscapedString_SerialDialog(text, int32_t(n) + 1, cut);
  CheckEscapedChars_SerialDialog(text);
  // The canonical form is a fixed point.
  char again[1025];
  std::memcpy(again, text, sizeof again);
  CheckEscapedChars_SerialDialog(again);
  if (std::strcmp(again, text) != 0) __builtin_trap();
  return 0;
}
