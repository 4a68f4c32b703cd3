/*
 * Recomputes a sweep's CV and GP lock-in result traces from the Real(Y) and Imag(Y) traces that
 * share their AD source channel. ComputeCVSweep_LockInCV picks each such trace, and ComputeTrace
 * finds its two operands through FindRealAndImagTrace. It then fills the samples point by point,
 * and StoreTrace writes the result and frees its samples.
 */
#include "lockin/LockInCV.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "datafiles/VectorUt.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

// Fits the node's tree position into 64 characters for the alert texts.
std::string Position(void* node) {
  char text[64] = "";
  AppendLabel_TreeTools(node, StringRef(text));
  return text;
}

void Alert(const std::string& text) { WriteAlertLine_TermIO(ConstStringRef(text.c_str(), int32_t(text.size()))); }

// When several match, the last Real(Y) and Imag(Y) trace in sweep order with the same AD source
// wins. A missing one is alerted; one found without samples fails without an alert.
bool FindRealAndImagTrace(SweepRecord* sweep, StimulationRecord* sequence, TraceRecord* trace, TraceRecord*& real,
                          TraceRecord*& imag) {
  StimChannelRecord* source = GetTraceADSource_StimDecode(trace, sequence);
  real = imag = nullptr;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    if (!IsLockInTrace_LockIn(t) || GetTraceADSource_StimDecode(t, sequence) != source) continue;
    if (t->SourceNumber == RealY_LockIn) real = t;
    if (t->SourceNumber == ImagY_LockIn) imag = t;
  }
  if (real == nullptr) Alert("LockIn Real Trace not found for: " + Position(trace));
  if (imag == nullptr) Alert("LockIn Imaginary Trace not found for: " + Position(trace));
  return real != nullptr && imag != nullptr && real->SampleBuffer != nullptr && imag->SampleBuffer != nullptr;
}

// A trace without samples counts as zero points, so it empties the loop in ComputeTrace.
int32_t Points(const TraceRecord* t) { return t->SampleBuffer != nullptr ? t->LoadedPoints : 0; }

bool StoreTrace(SweepRecord* sweep, TraceRecord* trace, StimulationRecord* sequence) {
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  // The stored copy is overwritten unless the trace is moving into the temp file for the first
  // time; in that case it is stored anew.
  const bool overwrite = !(useTemp && !trace->InTempFile);
  trace->InTempFile = useTemp;
  SetYrange_LockInCalc(trace);
  ComputeYrange_LockInCalc(trace);
  StimChannelRecord* self = GetSelfChannel_LockIn(trace, sequence);
  if (self != nullptr) ComputeZeroData_VectorUt(sweep, trace, sequence, self->ZeroOffsetSegment, 0.0, 1.0);
  const bool stored = StoreTrace_DataFile(trace, overwrite ? 1 : 0, true, true);
  if (!stored) Alert(std::string("LockIn: could not store Trace ") + trace->Label + ", " + Position(trace));
  // The trace leaves with its samples freed, whether or not storing succeeded.
  DeallocateTrace_DataFile(trace);
  return stored;
}

void ComputeTrace(SweepRecord* sweep, StimulationRecord* sequence, TraceRecord* trace, bool cv) {
  TraceRecord* real = nullptr;
  TraceRecord* imag = nullptr;
  if (!FindRealAndImagTrace(sweep, sequence, trace, real, imag)) return;
  double omega = 0.0;
  if (cv) {
    StimChannelRecord* d = GetTraceDASource_StimDecode(trace, sequence);
    if (d == nullptr) {
      Alert("LockIn Source DA-Channel not found for CV-trace: " + Position(trace));
      return;
    }
    // Example: a cycle of 1 ms gives omega = 2000π ≈ 6283.2 rad/s.
    omega = 2.0 * M_PI / GetLockInCycle_LockIn(d);
  }
  // Only points that all three traces hold are written; later points keep their values.
  const int32_t n = std::min({Points(trace), Points(real), Points(imag)});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int32_t i = 0; i < n; ++i) {
    const double a = real->SampleBuffer[i];
    const double b = imag->SampleBuffer[i];
    // Example: a = 3 and b = 4 give m = 25, so GP = 25/3 ≈ 8.33; with omega 6283.2, CV =
    // 25/(6283.2·4) ≈ 9.95e-4. A zero denominator yields NaN.
    const double m = a * a + b * b;
    if (cv)
      trace->SampleBuffer[i] = b != 0.0 ? float(m / (omega * b)) : nan;
    else
      trace->SampleBuffer[i] = a != 0.0 ? float(m / a) : nan;
  }
  StoreTrace(sweep, trace, sequence);
}

}  // namespace

void ComputeCVSweep_LockInCV(SeriesRecord*, SweepRecord* sweep, StimulationRecord* sequence) {
  if (sweep == nullptr || sequence == nullptr) return;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    if (!IsLockInTrace_LockIn(t) || t->SampleBuffer == nullptr) continue;
    if (t->SourceNumber == CV_LockIn) ComputeTrace(sweep, sequence, t, true);
    if (t->SourceNumber == GP_LockIn) ComputeTrace(sweep, sequence, t, false);
  }
}
