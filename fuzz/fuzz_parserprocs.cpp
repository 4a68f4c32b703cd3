// The program's extension of the evaluator, as an equation field hands it a
// text: every name (x, y, Q, dt, i, tr[], tb[], f[], p[], v[], icon[], ampl)
// with any bracket content, trace names included.
#include <cstring>

#include "acquisition/TraceBuffer.h"
#include "runtime/Buffer.h"
#include "runtime/Parser.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "tools/ParserProcs.h"

namespace {

float Samples[4] = {1, 2, 3, 4};
SweepRecord* const Sweep = reinterpret_cast<SweepRecord*>(&Samples);

bool Traces(int32_t count, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& points, StringRef message) {
  trace = nullptr;
  data = nullptr;
  if (count != 1) {
    Assign_Strings(message, "Trace-2 not found");
    return false;
  }
  data = Samples;
  points = 4;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitSettings_SetupProcs(false);
  InitModule_Parser();
  InitModule_TraceBuffer();
  Settings_Setup.ShownTraces = 4;
  Settings_Setup.OnlineResults = 8;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[256] = {};
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  for (int variant = 0; variant < 2; ++variant) {
    ParserExtensionArgs args;
    InitExtensionArgs_ParserProcs(args);
    args.traceVars = variant == 1;
    args.inRange = variant == 1;
    args.rangeXGiven = true;
    args.amplGiven = true;
    args.index = n > 0 ? int32_t(data[0]) - 128 : -1;
    args.traceContext = Sweep;
    args.traceCountToData = Traces;
    double result = 0.0;
    char errorText[256] = {};
    int32_t position = 0;
    StringToReal_Parser(ConstStringRef(text, int32_t(n)), result, errorText, position, ParserExtension_ParserProcs,
                        &args);
  }
  return 0;
}
