// Trace math and the build keywords, as a channel's build instruction comes
// from a stimulus file or the editor: checked without data, evaluated over
// the traces of a sweep, and read for every keyword.
#include <cstring>

#include "acquisition/TraceMath.h"
#include "datafiles/Pulsed.h"
#include "runtime/Buffer.h"
#include "runtime/Parser.h"
#include "storage/StimBase.h"

namespace {

constexpr int32_t Points = 16;
constexpr int32_t Traces = 6;
TraceRecord traces[Traces + 1];
float samples[Traces + 1][Points];

bool Resolve(int32_t count, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& points, StringRef message) {
  trace = nullptr;
  data = nullptr;
  if (count < 1 || count > Traces) {
    Assign_Strings(message, "Trace-? not found");
    return false;
  }
  trace = &traces[count];
  data = samples[count];
  // Operands shorter than the target, as a chunk of another length gives them.
  const int32_t available = count == 2 ? Points / 2 : Points;
  if (points == 0 || points > available) points = available;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_Parser();
  State_StimBase.MaxSamplePoints = Points;
  InitModule_TraceMath();
  for (int32_t t = 1; t <= Traces; ++t) traces[t].XInterval = 1e-3;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A build instruction is 128 characters.
  char text[128] = {};
  const size_t n = size < sizeof text ? size : sizeof text;
  std::memcpy(text, data, n);
  const ConstStringRef ref(text, int32_t(sizeof text) - 1);
  for (int32_t t = 1; t <= Traces; ++t)
    for (int32_t j = 0; j < Points; ++j) samples[t][j] = float(t * 3 - j);
  char message[128] = {};
  SweepRecord sweep{};
  Compute_TraceMath(ref, Resolve, 5, nullptr, true, message);
  Compute_TraceMath(ref, Resolve, 5, &sweep, true, message);
  Compute_TraceMath(ref, Resolve, 1, &sweep, false, message);
  TraceRecord trace{};
  GetTraceID_TraceMath(ref, message);
  GetTraceKind_TraceMath(&trace, ref, message);
  GetYRange_TraceMath(&trace, ref, message);
  CopyYRange_TraceMath(nullptr, ref, message);
  GetName_TraceMath(&trace, ref, message);
  IsParametric_TraceMath(&trace, ref, message);
  GetNoCont_TraceMath(&trace, ref);
  GetFlush_TraceMath(ref);
  AllowLockIn_TraceMath(&trace, ref);
  return 0;
}
