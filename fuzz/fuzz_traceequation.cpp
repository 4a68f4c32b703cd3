// The trace equation of the online analysis, as an analysis file or a trace
// buffer hands it an equation text: the evaluator with the trace variables,
// the other traces (tr[i]) and the trace buffers (tb[i]) indexed per sample.
#include <cstring>

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineFit.h"
#include "runtime/Buffer.h"
#include "runtime/Parser.h"

namespace {

float OtherTrace[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Trace 1 has eight samples, every other count is missing.
bool Resolver(int32_t traceCount, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& points,
              StringRef message) {
  trace = nullptr;
  data = nullptr;
  if (traceCount != 1) {
    Assign_Strings(message, "Trace not found");
    return false;
  }
  data = OtherTrace;
  points = 8;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_Parser();
  InitModule_TraceBuffer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The equation field of a function holds 64 characters.
  char equation[64] = {};
  const size_t n = size < sizeof equation - 1 ? size : sizeof equation - 1;
  std::memcpy(equation, data, n);
  float samples[12];
  for (int32_t i = 0; i < 12; ++i) samples[i] = float(i) - 3.5f;
  char error[128] = {};
  auto* source = reinterpret_cast<SweepRecord*>(OtherTrace);  // only passed on to the resolver
  ComputeTraceEquation_OnlineFit(source, 0.0, 1e-3, 12, 0, samples, equation, Resolver, error);
  ComputeTraceEquation_OnlineFit(nullptr, 0.0, 0.0, 1, 0, nullptr, equation, nullptr, error);
  return 0;
}
