// What the potentiostat's automatics need of a stimulus sequence, summed up
// from its records: the sample interval and compression (the automatic
// sample interval), the stimulus span (stimulus ranging) and the filters.
// The automatics themselves live in the amplifier layer; it reaches these
// walkers through its hooks, installed when this module starts.
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/PotAuto.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "potentiostat/ZentoTypes.h"

namespace {

// Collects the channel records numbered from 1 until Channel_Stim returns null; the automatics
// address channels by their index in this list, and results are written back to records in the
// same order.
std::vector<StimChannelRecord*> Channels(StimulationRecord* s) {
  std::vector<StimChannelRecord*> list;
  for (int32_t n = 1; StimChannelRecord* c = Channel_Stim(s, n); ++n) list.push_back(c);
  return list;
}

// The same walk over a channel's segments, numbered from 1 until Segment_Stim returns null.
std::vector<StimSegmentRecord*> Segments(StimChannelRecord* c) {
  std::vector<StimSegmentRecord*> list;
  for (int32_t n = 1; StimSegmentRecord* g = Segment_Stim(c, n); ++n) list.push_back(g);
  return list;
}

bool LockInStimulus(const StimChannelRecord* c) { return (c->StimToDac & LockInStim_Stim) != 0; }

// The lock-in cycle of the channel's first sine segment, or square segment of
// a lock-in stimulus, in sweep 1; 0 without one.
double LockInCycle(StimulationRecord* s, StimChannelRecord* c) {
  for (StimSegmentRecord* g : Segments(c)) {
    // A sine segment always counts; a square segment counts only when StimToDac carries the
    // lock-in stimulus bit. Only the first match is used.
    if (g->SegmentClass == Sine_Stim || (g->SegmentClass == Square_Stim && LockInStimulus(c)))
      return Hook_GetSineCycleDuration_LockIn(c, SegmentDuration_StimDecode(1, s, c, g));
  }
  return 0.0;
}

// The DA scale of a channel: the configured factor of the amplifiers' own
// stimulus outputs, else what the DA's scaling makes of 1 V.
double DaScale(const StimChannelRecord* c) {
  // A DAC is the amplifier's own when it is the setup's HoldOut channel or, with a second
  // amplifier, the StimDac of the other entry (AmplIndex 0 picks entry 1, any other index picks
  // entry 0).
  const int16_t dac = c->DacChannel;
  const bool ownDac = dac == Settings_Setup.HoldOut ||
                      (State_ZentoTypes.HasSecondAmpl && dac == States_ZentoTypes[State_ZentoTypes.AmplIndex == 0 ? 1 : 0].StimDac);
  // The range check guards the daChannels index; an own DAC outside it falls through to the DA
  // scaling, which without the DacScaling bit returns 1 unchanged.
  if (ownDac && dac >= 0 && dac < DacChannels_Setup) return IO_Digitizer.daChannels[dac].factor;
  return ScaledDacValue_StimGen(1.0, dac, (c->StimToDac & DacScaling_Stim) != 0);
}

// The sequence whose interval the automatics are choosing; the interface's
// nearest interval depends on its channels.
StimulationRecord* Choosing = nullptr;

// Outside SetAutoSample the candidate comes back unchanged; inside, it is stored into the sequence
// so NearestSampleInterval_StimGen judges it with that sequence's channels, and it stays there
// until SetAutoSample restores or replaces it.
double NearestForSequence(double interval) {
  if (Choosing == nullptr) return interval;
  Choosing->SampleInterval = interval;
  return NearestSampleInterval_StimGen(Choosing);
}

void StimRanging(StimulationRecord* s) {
  if (s == nullptr) return;
  std::vector<StimChannelRecord*> records = Channels(s);
  std::vector<StimRangeChannel_PotAuto> channels;
  channels.reserve(records.size());
  for (StimChannelRecord* c : records)
    channels.push_back({c->DacMode, c->DacChannel, (c->StimToDac & UseStimScale_Stim) != 0});
  // The context lives on this stack frame, so the callback is valid only during
  // StimRanging_PotAuto; the lambda captures nothing, so it converts to a plain function pointer,
  // and its channel argument indexes records.
  struct Context {
    StimulationRecord* sequence;
    std::vector<StimChannelRecord*>* records;
  } context{s, &records};
  StimRangeSequence_PotAuto sequence{channels.data(), int32_t(channels.size()), &context,
                                     [](void* p, int32_t channel, double holding, double& min, double& max) {
                                       auto* x = static_cast<Context*>(p);
                                       GetVoltRange_StimDecode(x->sequence, (*x->records)[size_t(channel)], holding,
                                                               min, max);
                                     }};
  StimRanging_PotAuto(sequence);
}

bool SetAutoSample(StimulationRecord* s, bool doStimRanging, bool allowContinuous, StringRef errorText) {
  if (s == nullptr) {
    Assign_Strings(errorText, "AutoSample: no segments found to use.");
    return false;
  }
  if (doStimRanging) StimRanging(s);
  std::vector<StimChannelRecord*> records = Channels(s);
  // Sized once and never grown, so each inner vector's data pointer stays valid for the call; it
  // is taken only after all of that channel's segments are pushed.
  std::vector<std::vector<AutoSampleSegment_PotAuto>> segments(records.size());
  std::vector<AutoSampleChannel_PotAuto> channels(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    StimChannelRecord* c = records[i];
    AutoSampleChannel_PotAuto& a = channels[i];
    bool ramp = false;
    for (StimSegmentRecord* g : Segments(c)) {
      segments[i].push_back({g->SegmentClass, SegmentDuration_StimDecode(1, s, c, g)});
      ramp = ramp || g->SegmentClass == Ramp_Stim;
    }
    a.StimToDacMode = c->DacMode;
    a.AmplMode = c->AmplMode;
    a.AdcMode = c->AdcMode;
    a.LockInStimulus = LockInStimulus(c);
    a.SineCycle = c->DacMode != ModeOff_Stim ? LockInCycle(s, c) : 0.0;
    // The top scan rate is set only for a channel with a ramp and a DA not off, from the range at
    // its sweep-1 holding, multiplied by the channel's DA scale.
    if (ramp && c->DacMode != ModeOff_Stim) {
      double minRate = 0.0, maxRate = 0.0;
      GetScanrateRange_StimDecode(s, c, PresentHolding_StimGen(s, c, 1), minRate, maxRate);
      a.MaxScanRate = maxRate * DaScale(c);
    }
    a.Segments = segments[i].data();
    a.SegmentCount = int32_t(segments[i].size());
    a.CompressionFactor = c->CompressionFactor;
    a.CompressionSkip = c->CompressionSkip;
    // CompressionOffset goes out as CompressionPoints and comes back the same way.
    a.CompressionPoints = c->CompressionOffset;
    a.CompressionMode = c->CompressionMode;
  }
  AutoSampleSequence_PotAuto sequence{MaxSweepTemplateLength_StimDecode(s), s->SampleInterval, s->FilterFactor,
                                      channels.data(), int32_t(channels.size())};
  // A refused sequence keeps its interval and compression.
  const double interval = s->SampleInterval;
  Choosing = s;
  const bool found = SetAutoSample_PotAuto(sequence, allowContinuous, errorText);
  Choosing = nullptr;
  if (!found) {
    // NearestForSequence may have left a candidate in SampleInterval, so a refusal puts the saved
    // one back; filter factor and compression stay untouched.
    s->SampleInterval = interval;
    return false;
  }
  s->SampleInterval = sequence.SampleInterval;
  s->FilterFactor = sequence.FilterFactor;
  for (size_t i = 0; i < records.size(); ++i) {
    StimChannelRecord* c = records[i];
    const AutoSampleChannel_PotAuto& a = channels[i];
    c->CompressionFactor = a.CompressionFactor;
    c->CompressionSkip = a.CompressionSkip;
    c->CompressionOffset = a.CompressionPoints;
    c->CompressionMode = a.CompressionMode;
  }
  return true;
}

// A null sequence yields 0; only analog DA channels contribute a lock-in cycle.
int32_t SetFilterFactor(StimulationRecord* s) {
  if (s == nullptr) return 0;
  std::vector<FilterChannel_PotAuto> channels;
  for (StimChannelRecord* c : Channels(s))
    channels.push_back({c->DacMode, c->DacChannel, c->AdcMode, c->AdcChannel,
                        c->DacMode == ModeAnalog_Stim ? LockInCycle(s, c) : 0.0});
  const FilterSequence_PotAuto sequence{s->SampleInterval, s->FilterFactor, channels.data(), int32_t(channels.size())};
  return SetFilterFactor_Kova5n(sequence);
}

}  // namespace

// Points the amplifier layer's four StimGen hooks at this module's walkers.
void InstallAmplifier_StimGen() {
  Hook_NearestSampleInterval_StimGen = NearestForSequence;
  Hook_SetAutoSample_StimGen = SetAutoSample;
  Hook_StimRanging_StimGen = StimRanging;
  Hook_SetFilterFactor_StimGen = SetFilterFactor;
}
