// The result kinds, the questions asked of lock-in channels and traces, and
// the stimulus parameters of a lock-in stimulus channel.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "datafiles/Pulsed.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

// name feeds GetName_LockIn, label feeds trace labels, and the two units are chosen by clamp mode
// in Unit_LockIn.
struct KindText {
  const char* name;
  const char* label;
  const char* unitVC;
  const char* unitCC;
};

// "\xBD" is the Mac OS Roman Omega, "\xA1" the degree sign. In current clamp
// the parent is a voltage: Real/Imag/Admit(Y) then hold admittances, Real/Imag
// Z and Imp|Z| impedances, in both modes, so those units do not swap.
const KindText Kinds[Kinds_LockIn] = {
    {"LockIn_CM", "CM", "F", "F"},
    {"LockIn_GM", "GM", "S", "\xBD"},
    {"LockIn_GS", "GS", "S", "\xBD"},
    {"LockIn_Real(Y)", "Real(Y)", "S", "S"},
    {"LockIn_Imag(Y)", "Imag(Y)", "S", "S"},
    {"LockIn_DC", "DC", "S", "\xBD"},
    {"LockIn_Avg", "Avg", "A", "V"},
    {"LockIn_CV", "CV", "F", "F"},
    {"LockIn_GP", "GP", "S", "\xBD"},
    {"LockIn_Admit(Y)", "Admit(Y)", "S", "S"},
    {"LockIn_Phase", "Phase", "\xA1", "\xA1"},
    {"LockIn_Real(Z)", "Real(Z)", "\xBD", "\xBD"},
    {"LockIn_Imag(Z)", "Imag(Z)", "\xBD", "\xBD"},
    {"LockIn_Imp|Z|", "Imp|Z|", "\xBD", "\xBD"},
};

// Kinds are numbered from 1, so kind k reads Kinds[k - 1]; 0 and anything above Kinds_LockIn are
// rejected.
bool ValidKind(int32_t kind) { return kind >= 1 && kind <= Kinds_LockIn; }

// "%s" through snprintf truncates to capacity - 1 characters and terminates the field whenever
// capacity is above 0.
void Copy(char* field, size_t capacity, const char* text) { std::snprintf(field, capacity, "%s", text); }

}  // namespace

void GetName_LockIn(int32_t kind, StringRef name) {
  // An invalid kind is named "-".
  const char* text = ValidKind(kind) ? Kinds[kind - 1].name : "-";
  Assign_Strings(name, ConstStringRef(text, int32_t(std::strlen(text))));
}

const char* Unit_LockIn(int32_t kind, bool currentClamp) {
  // An invalid kind has an empty unit.
  if (!ValidKind(kind)) return "";
  return currentClamp ? Kinds[kind - 1].unitCC : Kinds[kind - 1].unitVC;
}

void GetLabel_LockIn(TraceRecord* trace, int32_t kind) {
  if (trace == nullptr || !ValidKind(kind)) return;
  // A nonzero amplifier index is appended, for example "CM_2" for index 2.
  if (trace->AmplIndex != 0)
    std::snprintf(trace->Label, sizeof trace->Label, "%s_%d", Kinds[kind - 1].label, int(trace->AmplIndex));
  else
    Copy(trace->Label, sizeof trace->Label, Kinds[kind - 1].label);
  // RecordingMode 4 selects the current-clamp unit.
  Copy(trace->YUnit, sizeof trace->YUnit, Unit_LockIn(kind, trace->RecordingMode == 4));
}

void FillTraceFields_LockIn(TraceRecord* trace, StimChannelRecord* channel) {
  if (trace == nullptr || channel == nullptr) return;
  // The channel's AdcChannel holds the result kind, which also selects the label and unit.
  GetLabel_LockIn(trace, channel->AdcChannel);
  // Only the Avg result trace is marked Delayed.
  trace->Delayed = trace->SourceNumber == Avg_LockIn;
}

bool IsLockInChannel_LockIn(const StimChannelRecord* channel) {
  // A result channel is a virtual input whose AdcChannel is a valid kind.
  return channel != nullptr && channel->AdcMode == ModeVirtual_Stim && ValidKind(channel->AdcChannel);
}

bool IsLockInTrace_LockIn(const TraceRecord* trace) {
  return trace != nullptr && (trace->DataKind & ComputedTrace_Pulsed) != 0 && ValidKind(trace->SourceNumber);
}

bool IsLockInAverage_LockIn(const TraceRecord* trace) {
  return IsLockInTrace_LockIn(trace) && trace->SourceNumber == Avg_LockIn;
}

bool IsLockInStimulus_LockIn(const StimChannelRecord* channel) {
  return channel != nullptr && (channel->StimToDac & LockInStim_Stim) != 0;
}

// LMode 0 means the lock-in is off.
bool IsOff_LockIn() { return LockInPtr_LockInCalc->LMode == 0; }

bool UseSineParameters_LockIn(const StimChannelRecord* channel) {
  // The square takes the sine's cycle and amplitude only when both kinds are 2.
  return channel->SineKind == 2 && channel->SquareKind == 2;
}

bool UseDurationFactor_LockIn(const StimChannelRecord* channel) {
  // Factors below 0.001, including 0, are ignored, so GetDurationFactor_LockIn falls back to 0.5.
  return channel->SquareKind != 2 && channel->SquareDurationFactor >= 0.001;
}

double GetSineAmplitude_LockIn(StimChannelRecord* channel) {
  return VoltageParameter_StimDecode(channel->SineAmplitude, channel->SineAmplSource);
}

double GetSquarePosAmplitude_LockIn(StimChannelRecord* channel) {
  if (UseSineParameters_LockIn(channel)) return GetSineAmplitude_LockIn(channel);
  return VoltageParameter_StimDecode(channel->SquarePosAmplitude, channel->SquarePosSource);
}

double GetSquareNegAmplitude_LockIn(StimChannelRecord* channel) {
  if (UseSineParameters_LockIn(channel)) return -GetSineAmplitude_LockIn(channel);
  // Without a duration factor the square is symmetric: the positive field
  // read through the negative amplitude's source.
  if (!UseDurationFactor_LockIn(channel))
    return -VoltageParameter_StimDecode(channel->SquarePosAmplitude, channel->SquareNegSource);
  return VoltageParameter_StimDecode(channel->SquareNegAmplitude, channel->SquareNegSource);
}

double GetLockInAmplitude_LockIn(StimChannelRecord* channel) {
  // SineKind 2 picks the sine amplitude; any other value picks the square's positive amplitude.
  return channel->SineKind == 2 ? GetSineAmplitude_LockIn(channel) : GetSquarePosAmplitude_LockIn(channel);
}

double GetDurationFactor_LockIn(const StimChannelRecord* channel) {
  return UseDurationFactor_LockIn(channel) ? channel->SquareDurationFactor : 0.5;
}

double GetSineCycleDuration_LockIn(const StimChannelRecord* channel, double duration) {
  // SineKind 1 makes the cycle the duration passed in; any other value uses SineCycle.
  return channel->SineKind == 1 ? duration : channel->SineCycle;
}

double GetSquareCycleDuration_LockIn(const StimChannelRecord* channel, double duration) {
  if (UseSineParameters_LockIn(channel)) return channel->SineCycle;
  return channel->SquareKind == 1 ? duration : channel->SquareCycle;
}

double GetLockInCycle_LockIn(StimChannelRecord* channel) {
  // Chosen by SineKind alone: 2 reads SineCycle, anything else SquareCycle.
  return channel->SineKind == 2 ? channel->SineCycle : channel->SquareCycle;
}

StimChannelRecord* GetSelfChannel_LockIn(TraceRecord* trace, StimulationRecord* sequence) {
  if (trace == nullptr || sequence == nullptr) return nullptr;
  const int32_t channels = Entries_Tree(sequence);
  // The self-channel field; the link channel is the trace's DA channel field.
  if (trace->TraceAuxInt2 >= 1)
    return trace->TraceAuxInt2 <= channels ? static_cast<StimChannelRecord*>(Get_Tree(sequence, trace->TraceAuxInt2))
                                           : nullptr;
  // Otherwise the first channel with the trace's kind, source mode and DA channel link is
  // returned.
  for (int32_t i = 1; i <= channels; ++i) {
    auto* c = static_cast<StimChannelRecord*>(Get_Tree(sequence, i));
    if (c->AdcChannel == trace->SourceNumber && c->AdcMode == trace->SourceKind &&
        c->LinkChannel == trace->DAChannel)
      return c;
  }
  return nullptr;
}
