// Photometry channels of a stimulus sequence: the wavelength channel must
// drive the configured light source and have its segments; every photometry
// trace channel is linked to it and compresses its samples to one point per
// cycle of wavelengths.
#include <cmath>
#include <cstdio>

#include "appenv/Alert.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryInternal.h"
#include "photometry/PhotometryPgf.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

namespace {

constexpr char Quote[] = "\"";

// Say replaces the message with the translated text; Add appends to it.
void Say(StringRef message, const char* text) { Assign_Strings(message, Text_Photometry(text)); }
void Add(StringRef message, const char* text) { Concat_Strings(message, Text_Photometry(text)); }
void AddNumber(StringRef message, int64_t n) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
  Add(message, digits);
}

void TooFewSegments(StringRef message, const char* option, const StimChannelRecord* channel) {
  Say(message, option);
  Add(message, ": The stimulus has ");
  AddNumber(message, Entries_Tree(const_cast<StimChannelRecord*>(channel)));
  Add(message, " segments but requires at least ");
  AddNumber(message, channel->PhotoCycleSegments);
  Add(message, ".");
}

void AddQuotedName(StringRef message, int32_t kind) {
  char name[9] = "";
  // GetName_Photometry writes into a 9-character buffer.
  GetName_Photometry(kind, StringRef(name));
  Add(message, Quote);
  Add(message, name);
  Add(message, Quote);
}

// 1-based position of channel in the sequence, or 0 when absent.
int32_t EntryOf(StimulationRecord* stimulation, StimChannelRecord* channel) {
  for (int32_t n = 1; StimChannelRecord* c = Channel_Stim(stimulation, n); ++n)
    if (c == channel) return n;
  return 0;
}

}  // namespace

int32_t GetCyclesPerSweep_Photometry(const StimChannelRecord* da) { return da != nullptr ? da->PhotoCyclesPerSweep : 0; }

int32_t GetRoiCount_Photometry(const StimChannelRecord* da) { return da != nullptr ? da->PhotoRoiCount : 0; }

// Sums sweep-1 durations of segments 1 to n, stopping at the first missing one.
double GetTotDuration_Photometry(StimulationRecord* stimulation, StimChannelRecord* da, int32_t n) {
  double total = 0.0;
  for (int32_t k = 1; k <= n; ++k) {
    StimSegmentRecord* s = Segment_Stim(da, k);
    if (s == nullptr) break;
    total += SegmentDuration_StimDecode(1, stimulation, da, s);
  }
  return total;
}

// Only wavelength channels pass. For a channel with output, Device 2 or 3 requires DacMode 2 on
// DAC 0, and Device 1 or 4 requires DacMode 1 on DacFilter. A wrong setting is corrected on the
// channel but still reported as failure, so a second call passes that check. Other devices are not
// checked.
bool ValidStimChannel_Photometry(StimChannelRecord* channel, StringRef message) {
  if (channel == nullptr || (channel->StimToDac & Wavelength_Stim) == 0) return false;
  const PhotometryParameters& p = *Params_Photometry;
  if (channel->DacMode != 0) {
    bool corrected = false;
    if (p.Device == 2 || p.Device == 3) {
      if (channel->DacMode != 2) {
        channel->DacMode = 2;
        channel->DacChannel = 0;
        corrected = true;
      }
    } else if (p.Device == 1 || p.Device == 4) {
      if (channel->DacMode != 1 || channel->DacChannel != p.DacFilter) {
        channel->DacMode = 1;
        channel->DacChannel = p.DacFilter;
        corrected = true;
      }
    }
    if (corrected) {
      Say(message, "Photometry: Incorrect DA-channel!");
      return false;
    }
  }
  if (!EnoughSegments_PhotometryPgf(channel)) {
    TooFewSegments(message, "Photometry", channel);
    return false;
  }
  return true;
}

bool ValidADSource_Photometry(const StimChannelRecord* channel, int32_t kind) {
  return channel != nullptr && channel->PhotoKind == kind;
}

// Imaging takes precedence over photometry; with both off, the result is false and the message
// untouched. The message starts as the option name and is cleared on success. tooFewSegments is
// set only when the channel carries the bit but lacks segments.
bool ValidDASource_Photometry(StimChannelRecord* da, bool& tooFewSegments, StringRef message) {
  uint16_t bit = 0;
  const char* option = "";
  if (ImagingOn_Photometry()) {
    bit = Imaging_Stim;
    option = "Imaging";
  } else if (PhotometryOn_Photometry()) {
    bit = Wavelength_Stim;
    option = "Photometry";
  } else {
    return false;
  }
  Say(message, option);
  if (da == nullptr || (da->StimToDac & bit) == 0) return false;
  if (EnoughSegments_PhotometryPgf(da)) {
    Clear_Strings(message);
    return true;
  }
  tooFewSegments = true;
  TooFewSegments(message, option, da);
  return false;
}

// Tries the linked channel first. If it failed for any reason other than too few segments and
// search is set, all channels are scanned and LinkChannel is relinked to the first valid one. The
// flag is reset per channel, so after the scan it reflects the last channel tried. The generic
// not-found message is written only when that flag is clear.
bool FindDASource_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, StimChannelRecord*& da,
                             bool& tooFewSegments, bool search, StringRef message) {
  tooFewSegments = false;
  da = Channel_Stim(stimulation, channel->LinkChannel);
  if (ValidDASource_Photometry(da, tooFewSegments, message)) return true;
  if (!tooFewSegments && search) {
    for (int32_t n = 1; StimChannelRecord* c = Channel_Stim(stimulation, n); ++n) {
      tooFewSegments = false;
      if (ValidDASource_Photometry(c, tooFewSegments, message)) {
        channel->LinkChannel = n;
        da = c;
        return true;
      }
    }
  }
  da = nullptr;
  if (!tooFewSegments) {
    Say(message, "DA channel with activated ");
    Add(message, Quote);
    Add(message, "use for ");
    Add(message, ImagingOn_Photometry() ? "Wavelength" : TitleText_Photometry());
    Add(message, Quote);
    Add(message, " not found!");
  }
  return false;
}

// The compression factor is the cycle in points. For kinds 1 to 3, skip is the cycle minus the
// segment's duration after dead time, and offset is the segment's end minus the cycle. For
// example, with 1 ms intervals, a 30 ms cycle, a 10 ms segment ending at 20 ms and 2 ms dead time,
// the factor is 30, skip 22 and offset −10.
void SetPhotoDefaults_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel) {
  StimChannelRecord* da = Channel_Stim(stimulation, channel->LinkChannel);
  double cycle = 0.0;
  if (da != nullptr) GetCycleLength_PhotometryPgf(stimulation, da, false, cycle);
  const double si = stimulation->SampleInterval;
  channel->CompressionFactor = int32_t(std::lround(cycle / si));
  channel->CompressionMode = 3;
  channel->CompressionSkip = 0;
  channel->CompressionOffset = 0;
  channel->AdcUnit[0] = 0;
  channel->LeakStoreMode = 0;
  const int32_t kind = channel->PhotoKind;
  if (kind == 4 || kind == 5) {
    channel->AdcMode = 4;
    channel->AdcChannel = 0;
    if (kind == 5) Assign_Strings(channel->AdcUnit, ConstStringRef("M"));
  } else if (kind >= 1 && kind <= 3) {
    channel->AdcMode = 1;
    channel->AdcChannel = Params_Photometry->Adc1Signal;
    StimSegmentRecord* s = Segment_Stim(da, kind);
    const double d = s != nullptr ? SegmentDuration_StimDecode(1, stimulation, da, s) : 0.0;
    const double t = GetTotDuration_Photometry(stimulation, da, kind);
    channel->CompressionSkip = int32_t(std::lround((cycle - (d - Params_Photometry->DeadTime)) / si));
    channel->CompressionOffset = int32_t(std::lround((t - cycle) / si));
  }
}

bool CheckPhotoChannel_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, bool checkProperties,
                                  bool search, StringRef message) {
  const int32_t kind = channel->PhotoKind;
  // Kinds 4 and 5 need a kind-2 channel earlier in the sequence, and a kind-1 channel before that
  // one.
  if (kind == 4 || kind == 5) {
    const int32_t self = EntryOf(stimulation, channel);
    int32_t w2 = 0;
    for (int32_t n = 1; n < self && w2 == 0; ++n)
      if (ValidADSource_Photometry(Channel_Stim(stimulation, n), 2)) w2 = n;
    if (w2 == 0) {
      Say(message, "Preceding ");
      AddQuotedName(message, 2);
      Add(message, " channel not found!");
      return false;
    }
    bool w1 = false;
    for (int32_t n = 1; n < w2 && !w1; ++n) w1 = ValidADSource_Photometry(Channel_Stim(stimulation, n), 1);
    if (!w1) {
      Clear_Strings(message);
      AddQuotedName(message, 1);
      Add(message, " channel must precede ");
      AddQuotedName(message, 2);
      Add(message, "!");
      return false;
    }
  }
  StimChannelRecord* da = nullptr;
  bool tooFew = false;
  if (!FindDASource_Photometry(stimulation, channel, da, tooFew, search, message)) return false;
  // checkProperties requires a defined cycle on the DA channel. Kinds 1 to 3 also need at least
  // kind segments, since segment kind is that trace's wavelength.
  if (checkProperties && da->PhotoCycleSegments < 1) {
    Say(message, TitleText_Photometry());
    Add(message, " Properties of the DA-channel are not defined!");
    return false;
  }
  if (kind >= 1 && kind <= 3 && Entries_Tree(da) < kind) {
    Say(message, "The stimulus has ");
    AddNumber(message, Entries_Tree(da));
    Add(message, " segments but ");
    Add(message, Quote);
    Add(message, "Photo_W");
    AddNumber(message, kind);
    Add(message, Quote);
    Add(message, " requires at least ");
    AddNumber(message, kind);
    Add(message, ".");
    return false;
  }
  // On success, the link is set to the DA channel's position and compression is recomputed.
  channel->LinkChannel = EntryOf(stimulation, da);
  SetPhotoDefaults_Photometry(stimulation, channel);
  return true;
}

bool ValidPhotoChannel_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, bool search,
                                  StringRef message) {
  // Channels that are not photometry channels pass unchecked.
  if (!IsPhotoChannel_Photometry(channel)) return true;
  return CheckPhotoChannel_Photometry(stimulation, channel, true, search, message);
}

bool SetPhotoChannel_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, int32_t kind, bool alert) {
  if (kind < 1 || kind > 5 || stimulation == nullptr || channel == nullptr) return false;
  // Only one channel of each kind is allowed.
  for (int32_t n = 1; StimChannelRecord* c = Channel_Stim(stimulation, n); ++n) {
    if (c != channel && c->PhotoKind == kind) {
      if (alert) OK_Alert(ConstStringRef("Photometry: there is already a Photo Channel of this type!"));
      return false;
    }
  }
  char message[256] = "";
  StimChannelRecord* da = nullptr;
  bool tooFew = false;
  if (!FindDASource_Photometry(stimulation, channel, da, tooFew, true, StringRef(message))) {
    OK_Alert(ConstStringRef(message));
    return false;
  }
  // What a refusal puts back.
  const int32_t segments = da->PhotoCycleSegments, cycles = da->PhotoCyclesPerSweep;
  const uint8_t flags = da->PhotoAdaptLength;
  const int32_t oldKind = channel->PhotoKind;
  const int16_t oldAdc = channel->AdcChannel;
  const uint8_t oldMode = channel->AdcMode;
  // A DA channel without a cycle gets 2 segments, adaptive length and 0 cycles, so the check can
  // run without the property test. On success its settings window is shown.
  const bool hadSettings = da->PhotoCycleSegments >= 1;
  channel->PhotoKind = kind;
  if (!hadSettings) {
    da->PhotoCycleSegments = 2;
    da->PhotoCyclesPerSweep = 0;
    da->PhotoAdaptLength = 1;
  }
  if (CheckPhotoChannel_Photometry(stimulation, channel, false, true, StringRef(message))) {
    if (!hadSettings) Show_PhotometryPgf();
    return true;
  }
  // On refusal, the DA cycle settings and the channel's kind, ADC channel and ADC mode are
  // restored.
  OK_Alert(ConstStringRef(message));
  da->PhotoCycleSegments = segments;
  da->PhotoCyclesPerSweep = cycles;
  da->PhotoAdaptLength = flags;
  channel->PhotoKind = oldKind;
  channel->AdcChannel = oldAdc;
  channel->AdcMode = oldMode;
  return false;
}

bool AdjustStimulus_Photometry(StimulationRecord* sequence, StringRef message) {
  return AdjustStimulus_PhotometryPgf(sequence, message);
}

void AdviseAdjust_Photometry(StimulationRecord* sequence) {
  // Advice is given only in plain photometry mode, for a wavelength channel whose cycle has no
  // segments.
  if (sequence == nullptr || ImagingOn_Photometry() || !PhotometryOn_Photometry()) return;
  StimChannelRecord* wave = nullptr;
  int32_t position = 0;
  if (!GetTargetDASource_PhotometryPgf(sequence, Wavelength_Stim, wave, position)) return;
  if (wave->PhotoCycleSegments > 0) return;
  // A channel marked "use for Wavelength" has no cycle until its window sets
  // one; nothing else on the screen says where that window is. A notebook
  // line holds 255 characters.
  char line[160];
  // %.32s bounds the sequence name so the line fits in 160 characters.
  std::snprintf(line, sizeof line,
                "Photometry: channel %d of \"%.32s\" is \"use for Wavelength\" but has no cycle of wavelengths yet.",
                int(position), sequence->EntryName);
  WriteLine_TermIO(Text_Photometry(line));
  WriteLine_TermIO(Text_Photometry("  Set it in \"Photometry Parameters\" (the channel's \"Photometry Wave\" button):"));
  WriteLine_TermIO(Text_Photometry(
      "  \"Number of Segments\" (the segments of one cycle) and \"Number of Cycles\" (the cycles of a sweep)."));
  if (position > 1)
    WriteLine_TermIO(Text_Photometry(
        "  A wavelength channel after the first keeps its own segments (\"Separate Timing\")."));
}
