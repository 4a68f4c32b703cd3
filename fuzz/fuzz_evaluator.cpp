// The formula evaluator, as formula fields hand it what a person typed.
#include "runtime/Parser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_Parser();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[256] = {};
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  for (size_t i = 0; i < n; ++i) text[i] = char(data[i]);
  double result = 0.0;
  char errorText[256] = {};
  int32_t position = 0;
  StringToReal_Parser(ConstStringRef(text, int32_t(n)), result, errorText, position, EmptyExtensionProc_Parser,
                      nullptr);
  return 0;
}
