/*
 * Converts a version-8 stimulus tree and, if asked, its pulsed data tree into the current tree
 * layouts, then can store the results under the old file names. Convert loads the old stimulus
 * tree and builds the new one through ConvertStimRoot, ConvertStimulus, CreateChannel,
 * ConvertSegment and ConvertTrigger. When data is wanted it then loads the old pulsed tree and
 * converts it through ConvertPulsedRoot, ConvertSeries, ConvertSweep and ConvertTrace. An
 * OldContext carries the old stimulus root and the sweep's old sequence down that chain.
 * Afterwards RepairHoldings and RepairPageWidths link the two new trees, and RenameAndStore swaps
 * the files so that either every file is converted or none is.
 */
#include "datafiles/Convert8to9.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/PulsedFileV8.h"
#include "datafiles/PulsedV8.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimDecodeV8.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimFileV8.h"
#include "stimulus/StimV8.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace {

// ---------------------------------------------------------------- messages

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// An alert and the same text as a notebook line after "  -> ".
void Report(ConstStringRef text) {
  // The alert comes first; the same text then goes to the notebook after the prefix, in a 300-byte
  // line.
  OK_Alert(text);
  char line[300] = "  -> ";
  Concat_Strings(line, text);
  WriteLine_TermIO(line);
}

// The tree module's last error text is appended to the prefix, so the report says what failed and
// why.
void ReportWithTreeError(ConstStringRef prefix) {
  char text[256];
  Assign_Strings(text, prefix);
  Concat_Strings(text, Error_Tree);
  Report(text);
}

// Version 8 is converted without asking. Versions 1 to 7 count as older and pass silently only
// when silentForOlder is set. Any other version, for example 0 or 9, always gets an "Unknown"
// warning with a beep. The result is true only when the user picks "Convert", the first choice.
bool AskConvert(int32_t version, ConstStringRef treeName, bool silentForOlder) {
  if (version == 8) return true;
  const bool older = version >= 1 && version <= 7;
  if (older && silentForOlder) return true;
  char text[160];
  Assign_Strings(text, older ? ConstStringRef("WARNING - Older '") : ConstStringRef("WARNING - Unknown '"));
  Concat_Strings(text, treeName);
  Concat_Strings(text, "'-version: ");
  Integer_Decode(version, text, 0);
  Beep_Alert();
  return Choice_Alert(text, "Convert", "Skip", "", 2) == 1;
}

// ------------------------------------------------------------ sequences

void ConvertIncrementMode(uint8_t oldMode, uint8_t& newMode, bool logarithmic) {
  // Old modes 1 to 4 are kept and any other value becomes 0. Logarithmic adds 5, so old 3 becomes
  // 8, and an out-of-range old 7 becomes 5.
  newMode = oldMode >= 1 && oldMode <= 4 ? oldMode : 0;
  if (logarithmic) newMode = uint8_t(newMode + 5);
}

// n is 1-based, as every loop over Entries_Tree in this file counts from 1.
StimSegmentRecordV8* OldSegment(StimulationRecordV8* old, int32_t n) {
  return static_cast<StimSegmentRecordV8*>(Get_Tree(old, n));
}

// Only the first two bytes of the old four-byte unit are used. An empty unit gets the fallback: ""
// with fallback "A" gives "A", while "mV" stays "mV".
void UnitOrDefault(char (&unit)[8], const char (&oldUnit)[4], const char* fallback) {
  // The old unit is two characters without a NUL when it fills them.
  char two[3] = {oldUnit[0], oldUnit[1], '\0'};
  Assign_Strings(unit, two[0] == '\0' ? Ref(fallback) : ConstStringRef(two));
}

// Creates segment number index of the channel from old segment index. Only the first channel takes
// the old amplitudes and timing. Later channels take only the segment class and stored kind, with
// the voltage zeroed.
bool ConvertSegment(StimulationRecordV8* old, TreeDescriptor* tree, StimulationRecord* sequence,
                    StimChannelRecord* channel, StimSegmentRecord*& segment, int32_t index, bool firstChannel) {
  const StimSegmentRecordV8* o = OldSegment(old, index);
  // This is looked up before Create_Tree adds the new segment, so it is the channel's first
  // segment as it was before this call.
  auto* first = Segment_Stim(channel, 1);
  segment = static_cast<StimSegmentRecord*>(Create_Tree(tree, channel));
  if (segment == nullptr || o == nullptr) {
    WriteLine_TermIO("  -> Error allocating StimSegment ! ");
    return false;
  }
  // Pool defaults are filled first, so any field not set below keeps its default value.
  FillDefaultStimSegment_PgfPool(sequence, segment);
  // On a secondary channel, a segment after the first copies the channel's first segment. Its
  // class is reduced to Continuous (old 3) or Constant, and old class 2 is marked not stored. The
  // amplitude and its increments are cleared so that this channel drives no voltage.
  if (!firstChannel) {
    if (first != nullptr) *segment = *first;
    segment->StoreKind = Stored_Stim;
    if (o->SegmentClass == 3) {
      segment->SegmentClass = Continuous_Stim;
    } else {
      segment->SegmentClass = Constant_Stim;
      if (o->SegmentClass == 2) segment->StoreKind = NotStored_Stim;
    }
    segment->VoltageIncMode = 0;
    segment->Voltage = 0.0;
    segment->VoltageSource = OwnValue_Stim;
    segment->DeltaVFactor = 1.0;
    segment->DeltaVIncrement = 0.0;
    return true;
  }
  segment->VoltageSource = o->IsHolding ? HoldingSource_Stim : OwnValue_Stim;
  segment->StoreKind = Stored_Stim;
  // Old classes 0 to 5 map one to one. Classes 4 and 5 also switch on lock-in for both the
  // sequence and the channel. An unknown class falls back to Constant.
  switch (o->SegmentClass) {
    case 0: segment->SegmentClass = Constant_Stim; break;
    case 1: segment->SegmentClass = Ramp_Stim; break;
    case 2:
      segment->SegmentClass = Constant_Stim;
      segment->StoreKind = NotStored_Stim;
      break;
    case 3: segment->SegmentClass = Continuous_Stim; break;
    case 4:
    case 5:
      segment->SegmentClass = o->SegmentClass == 4 ? Sine_Stim : Square_Stim;
      sequence->HasLockInWave = true;
      channel->LockInSine = true;
      break;
    default: segment->SegmentClass = Constant_Stim; break;
  }
  segment->Voltage = o->Voltage;
  segment->Duration = o->Duration;
  segment->DeltaVFactor = o->DeltaVFactor;
  segment->DeltaVIncrement = o->DeltaVIncrement;
  segment->DeltaTFactor = o->DeltaTFactor;
  segment->DurationSource = 0;
  // In scan-rate mode the old DeltaTIncrement holds the scan rate, so it moves to ScanRate and the
  // time increment becomes a neutral 1.0.
  if ((old->StimFlags & ScanRateMode_StimV8) != 0) {
    segment->ScanRate = o->DeltaTIncrement;
    segment->DeltaTIncrement = 1.0;
  } else {
    segment->ScanRate = 0.0;
    segment->DeltaTIncrement = o->DeltaTIncrement;
  }
  // Logarithmic is chosen only when the old sequence increments exponentially and the factor
  // differs from 1. A factor of exactly 1.0 keeps the linear mode.
  ConvertIncrementMode(old->IncrementMode, segment->VoltageIncMode,
                       old->ExponentialIncrement && segment->DeltaVFactor != 1.0);
  ConvertIncrementMode(old->IncrementMode, segment->DurationIncMode,
                       old->ExponentialIncrement && segment->DeltaTFactor != 1.0);
  return true;
}

// channelNumber 1 builds the stimulated channel, which has an ADC, a DAC, leak and lock-in
// settings. channelNumber 2 builds a recording-only channel with its DAC off. Both channels then
// get one segment per old segment, and the fixed flags are computed once all segments exist.
bool CreateChannel(StimulationRecordV8* old, TreeDescriptor* tree, StimulationRecord* sequence,
                   StimChannelRecord*& channel, int32_t channelNumber) {
  channel = static_cast<StimChannelRecord*>(Create_Tree(tree, sequence));
  if (channel == nullptr) {
    WriteLine_TermIO("  -> Error allocating StimChannel ! ");
    return false;
  }
  FillDefaultChannel_PgfPool(channel);
  StimChannelRecord& c = *channel;
  // Old amplifier mode 1 maps to mode 1 with volts, modes 2 and 3 map to mode 2 with amperes, and
  // anything else maps to mode 0 with volts.
  switch (old->AmplifierMode) {
    case 1: c.AmplMode = 1; Assign_Strings(c.DacUnit, "V"); break;
    case 2:
    case 3: c.AmplMode = 2; Assign_Strings(c.DacUnit, "A"); break;
    default: c.AmplMode = 0; Assign_Strings(c.DacUnit, "V"); break;
  }
  // Old write modes 1 and 2 mean the ADC data is not stored; every other mode stores it.
  c.StoreAdc = !(old->WriteMode == 1 || old->WriteMode == 2);
  c.OwnSegmentTime = false;
  c.SetLastSegAmpl = old->SetLastSegAmplitude == 3;
  c.CompressionMode = 0;
  c.CompressionFactor = 1;
  c.CompressionSkip = 0;
  c.CompressionOffset = 0;
  c.LinkChannel = 1;
  c.RelevantXSegment = old->RelevantXSegment;
  c.RelevantYSegment = old->RelevantYSegment;
  c.StimToDac = 0;
  c.BreakLevel = 0.0;
  c.BreakMode = 0;
  // The ADC is off when the old sequence records at most one trace. A second ADC channel number
  // above 7 is replaced by the setup's VoltageIn channel.
  if (channelNumber == 2) {
    if (old->NumberAdcTraces <= 1) {
      c.AdcMode = ModeOff_Stim;
      c.AdcChannel = 0;
    } else if (old->SecondAdcChannel <= 7) {
      c.AdcMode = ModeAnalog_Stim;
      c.AdcChannel = old->SecondAdcChannel;
    } else {
      c.AdcMode = ModeAnalog_Stim;
      c.AdcChannel = Settings_Setup.VoltageIn;
    }
    UnitOrDefault(c.AdcUnit, old->SecondAdcUnit, "V");
    c.DacMode = ModeOff_Stim;
    c.DacChannel = 0;
    c.DacBit = 0;
    Assign_Strings(c.DacUnit, "V");
    c.ZeroOffsetSegment = 0;
  } else {
    c.AdcMode = ModeAnalog_Stim;
    // An old ADC channel above 7, or a DAC channel above 3 further down, is replaced by the
    // channel named in the setup.
    c.AdcChannel = old->AdcChannel <= 7 ? old->AdcChannel : Settings_Setup.CurrentIn;
    UnitOrDefault(c.AdcUnit, old->AdcUnit, "A");
    // Segment 1 is the zero-offset segment only for a current unit in the patch-clamp program
    // kind; otherwise the value is 0.
    c.ZeroOffsetSegment = c.AdcUnit[0] == 'A' && ProgramKind_StimBase == KindPatchClamp_StimBase ? 1 : 0;
    c.Holding = 0.0;
    c.LeakSize = old->LeakSize;
    c.LeakHolding = old->LeakHolding;
    c.LeakAlternate = old->LeakAlternate;
    c.AltLeakAverage = old->AltLeakAverage != 0;
    c.LeakHoldMode = 0;
    c.LeakOn = old->NumberLeaks > 0;
    c.LeakStoreMode = old->NumberLeaks > 0 ? 1 : 0;
    // Only scale modes 0 and 1 set scaling bits. Any other mode leaves StimToDac at 0 before the
    // template bit is added.
    if (old->StimScaleMode == 0) c.StimToDac = UseStimScale_Stim;
    if (old->StimScaleMode == 1) c.StimToDac = UseStimScale_Stim | RelativeToVmemb_Stim;
    if (old->FileTemplate) c.StimToDac |= FileTemplate_Stim;
    c.DacMode = ModeAnalog_Stim;
    c.DacBit = 0;
    c.DacChannel = old->DacChannel <= 3 ? old->DacChannel : Settings_Setup.HoldOut;
    // Either bit 1 of StimFlags or a nonzero LockInOn routes lock-in to the DAC and selects
    // SineKind 2; otherwise SineKind is 1.
    if ((old->StimFlags & (1u << 1)) != 0 || old->LockInOn != 0) {
      c.StimToDac |= LockInStim_Stim;
      c.SineKind = 2;
    } else {
      c.SineKind = 1;
    }
    c.SineCycle = old->LockInPeriod;
    c.SquareCycle = old->LockInPeriod;
    c.SineAmplitude = old->LockInAmplitude;
    c.LockInVRev = old->LockInVRev;
    c.LockInSkip = old->LockInSkip;
  }
  const int32_t segments = Entries_Tree(old);
  for (int32_t n = 1; n <= segments; ++n) {
    StimSegmentRecord* segment = nullptr;
    // Only channel 1 passes firstChannel, so the second channel gets the same number of segments
    // with zeroed amplitudes.
    if (!ConvertSegment(old, tree, sequence, channel, segment, n, channelNumber == 1)) return false;
  }
  ComputeChannelIsFixed_CheckStim(sequence, channel);
  return true;
}

// Returns nullptr when allocation fails and leaves the reporting to the caller.
StimSegmentRecord* AppendSegment(TreeDescriptor* tree, StimulationRecord* sequence, StimChannelRecord* channel,
                                 double duration, double voltage) {
  auto* segment = static_cast<StimSegmentRecord*>(Create_Tree(tree, channel));
  if (segment == nullptr) return nullptr;
  FillDefaultStimSegment_PgfPool(sequence, segment);
  segment->Duration = duration;
  segment->Voltage = voltage;
  return segment;
}

// Trigger i drives channel i + 2, so trigger 0 goes to channel 2 and trigger 1 to channel 3. If
// that channel already exists, such as the second recording channel, its DAC side is overwritten;
// otherwise it is created with its ADC off. The low byte of TriggerOutput chooses the output: 0 to
// 3 are analog DAC channels, 5 to 12 are digital bits 0 to 7 (code 7 gives bit 2), 16 takes the
// setup's test trigger, and any other code means off.
bool ConvertTrigger(StimulationRecordV8* old, TreeDescriptor* tree, StimulationRecord* sequence,
                    int32_t triggerIndex) {
  StimTriggerV8& trigger = old->Triggers[triggerIndex];
  const int32_t code = trigger.TriggerOutput[0] & 0xFF;
  uint8_t dacMode = ModeOff_Stim;
  int16_t dacChannel = 0;
  int16_t dacBit = 0;
  if (code >= 0 && code <= 3) {
    dacMode = ModeAnalog_Stim;
    dacChannel = int16_t(code);
  } else if (code >= 5 && code <= 12) {
    dacMode = ModeDigitalBit_Stim;
    dacBit = int16_t(code - 5);
  } else if (code == 16) {
    dacMode = Settings_Setup.TestTrigMode;
    dacChannel = Settings_Setup.TestTrigChannel;
    dacBit = Settings_Setup.TestTrigBit;
  }
  StimChannelRecord* channel = Channel_Stim(sequence, triggerIndex + 2);
  if (channel == nullptr) {
    // A trigger that is off needs no channel, so none is created for it.
    if (dacMode == ModeOff_Stim) return true;
    channel = static_cast<StimChannelRecord*>(Create_Tree(tree, sequence));
    if (channel == nullptr) {
      WriteLine_TermIO("  -> Error allocating StimChannel ! ");
      return false;
    }
    FillDefaultChannel_PgfPool(channel);
    channel->StoreAdc = false;
    channel->AdcMode = ModeOff_Stim;
    channel->AdcChannel = 0;
    Assign_Strings(channel->AdcUnit, "V");
    channel->ZeroOffsetSegment = 0;
    channel->CompressionMode = 0;
    channel->CompressionFactor = 1;
    channel->CompressionSkip = 0;
    channel->CompressionOffset = 0;
    channel->LinkChannel = 1;
    channel->RelevantXSegment = 1;
    channel->RelevantYSegment = 1;
  }
  channel->AmplMode = 0;
  channel->SetLastSegAmpl = false;
  channel->StimToDac = 0;
  channel->DacMode = dacMode;
  channel->DacChannel = dacChannel;
  channel->DacBit = dacBit;
  Assign_Strings(channel->DacUnit, "V");
  channel->OwnSegmentTime = true;
  // The channel's current segments are deleted from the highest index down, so each remaining
  // index stays valid. The old sequence's segment count sets the upper bound.
  for (int32_t n = Entries_Tree(old); n >= 1; --n) {
    void* segment = Get_Tree(channel, n);
    if (segment != nullptr) Delete_Tree(tree, segment);
  }
  int32_t start = 0;
  int32_t length = 0;
  // start is the first sample of the trigger segment, so the leading delay is TriggerTime plus
  // start samples. For example, start 100 with a 1e-4 s interval and TriggerTime 0.002 gives 0.012
  // s. After that come the pulse at TriggerAmplitude and one sample back at 0. Because of &&, the
  // first failed allocation stops the chain.
  GetSegmentIndex_StimDecodeV8(1, old, trigger.TriggerSegment, start, length);
  return AppendSegment(tree, sequence, channel, trigger.TriggerTime + start * old->SampleInterval, 0.0) != nullptr &&
         AppendSegment(tree, sequence, channel, trigger.TriggerLength, trigger.TriggerAmplitude) != nullptr &&
         AppendSegment(tree, sequence, channel, old->SampleInterval, 0.0) != nullptr;
}

// Builds new sequence index from old sequence index, with the new sequence appended under newRoot.
// The channels are made first, then the triggers, because ConvertTrigger looks up the channels by
// number.
bool ConvertStimulus(void* oldRoot, TreeDescriptor* tree, void* newRoot, int32_t index) {
  auto* old = static_cast<StimulationRecordV8*>(Get_Tree(oldRoot, index));
  auto* s = static_cast<StimulationRecord*>(Create_Tree(tree, newRoot));
  if (s == nullptr || old == nullptr) {
    WriteLine_TermIO("  -> Error allocating Stimulus ! ");
    return false;
  }
  Hook_SetWaitOrWatchCursor_Mouse();
  // The zeroed buffer supplies the terminating NUL when the old name fills its field.
  char name[15] = {};
  std::memcpy(name, old->EntryName, sizeof old->EntryName);
  FillDefaultStimulation_PgfPool(s, ConstStringRef(name));
  std::memcpy(s->SecondName, old->SecondName, sizeof old->SecondName);
  s->SecondName[sizeof old->SecondName] = '\0';
  s->SampleInterval = old->SampleInterval;
  s->SweepInterval = old->SweepInterval;
  s->LeakDelay = old->LeakDelay;
  s->FilterFactor = old->FilterFactor;
  s->NumberSweeps = old->NumberSweeps;
  s->NumberLeaks = old->NumberLeaks;
  s->Averages = 0;
  // The data start comes from the first trigger, and is zero when there are no triggers.
  if (old->TriggerCount > 0) {
    s->DataStartSegment = old->Triggers[0].TriggerSegment;
    s->DataStartTime = old->Triggers[0].TriggerTime;
  } else {
    s->DataStartSegment = 0;
    s->DataStartTime = 0.0;
  }
  s->TriggerMode = old->TriggerMode;
  s->UseScanRates = (old->StimFlags & ScanRateMode_StimV8) != 0;
  s->NoStartWait = old->NoStartWait != 0;
  s->AdcChannelCount = old->AdcChannelCount;
  s->DacChannelCount = old->DacChannelCount;
  // When the old record gives no ADC count, both counts are derived from the old sequence instead.
  if (s->AdcChannelCount == 0) {
    s->DacChannelCount = GetAdcChannels_StimDecodeV8(old);
    s->AdcChannelCount = old->NumberAdcTraces;
  }
  StimChannelRecord* channel = nullptr;
  if (!CreateChannel(old, tree, s, channel, 1)) return false;
  if (old->NumberAdcTraces > 1 && !CreateChannel(old, tree, s, channel, 2)) return false;
  // This writes back into the loaded old record, so at most two triggers are converted and only
  // channels 2 and 3 can be trigger channels.
  if (old->TriggerCount > 2) old->TriggerCount = 2;
  for (int32_t i = 0; i < old->TriggerCount; ++i)
    if (!ConvertTrigger(old, tree, s, i)) return false;
  return true;
}

// Old sequences are converted in order, so new sequence n corresponds to old sequence n.
// RepairHoldings and RepairPageWidths rely on this when they look up a new sequence by a sweep's
// StimCount.
bool ConvertStimRoot(void* oldRoot, TreeDescriptor* newTree, void*& newRoot) {
  newRoot = Create_Tree(newTree, nullptr);
  if (newRoot == nullptr) {
    WriteLine_TermIO("  -> Error allocating StimRoot ! ");
    return false;
  }
  FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(newRoot));
  const int32_t count = Entries_Tree(oldRoot);
  for (int32_t n = 1; n <= count; ++n)
    if (!ConvertStimulus(oldRoot, newTree, newRoot, n)) return false;
  return true;
}

// ------------------------------------------------------------ data tree

// An old text fills its field without a NUL when it is as long.
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
  // A source shorter than the target is copied whole with a NUL after it. Otherwise the copy stops
  // at N - 1 bytes. For example, M 20 and N 32 copy 20 bytes and put the NUL at index 20; M 32 and
  // N 32 copy 31 bytes.
  const size_t n = M < N ? M : N - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The lock-in block of a series: seven reals, two booleans, two bytes.
constexpr size_t LockInFlagsOffset = 7 * sizeof(double);

// This state is shared down the data-tree conversion. ConvertSweep sets sequence for each sweep
// before ConvertTrace reads it, so a trace always sees its own sweep's sequence.
struct OldContext {
  void* oldStimRoot;
  TreeDescriptor* tree;
  StimulationRecordV8* sequence;  // of the sweep being converted; may be NIL
};

StimulationRecordV8* OldSequence(void* oldStimRoot, int32_t stimCount) {
  // StimCount is 1-based; 0 or a negative value yields null instead of a lookup.
  return stimCount >= 1 ? static_cast<StimulationRecordV8*>(Get_Tree(oldStimRoot, stimCount)) : nullptr;
}

// The four old bytes are copied into a five-byte zeroed buffer so that they are terminated. When
// labelled, an ampere unit marks the trace as a current monitor and a volt unit marks it as a
// voltage monitor.
void SetUnit(TraceRecord& t, const char (&oldUnit)[4], const char* fallback, bool labelled) {
  char unit[5] = {};
  std::memcpy(unit, oldUnit, 4);
  Assign_Strings(t.YUnit, unit[0] == '\0' ? Ref(fallback) : ConstStringRef(unit));
  if (!labelled) return;
  if (t.YUnit[0] == 'A') {
    Assign_Strings(t.Label, "Current");
    t.DataKind |= CurrentMonitor_Pulsed;
  } else if (t.YUnit[0] == 'V') {
    Assign_Strings(t.Label, "Voltage");
    t.DataKind |= VoltageMonitor_Pulsed;
  }
}

enum class TraceKind { main, second, photo, leak };

// Adds one trace to a new sweep. The old sweep stores its blocks back to back from FileOffset:
// main, then leak if present, then second, then photo, with DataPoints * 2 bytes per block. With
// 1000 points each block is 2000 bytes, so a second trace after a leak starts at FileOffset +
// 4000.
bool ConvertTrace(const OldContext& c, const SeriesRecordV8& os, const SweepRecordV8& ow, void* sweep,
                  TraceKind kind) {
  void* record = nullptr;
  if (!AddTrace_TreeTools(c.tree, sweep, record, 0)) {
    WriteLine_TermIO("  -> Error allocating PulsedTrace ! ");
    return false;
  }
  auto* t = static_cast<TraceRecord*>(record);
  const StimulationRecordV8* seq = c.sequence;
  const int32_t block = ow.DataPoints * 2;
  t->FileOffset = ow.FileOffset;
  t->DataPoints = ow.DataPoints;
  t->AverageCount = ow.AverageCount;
  t->DataKind = (ow.SweepFlags & LittleEndian_PulsedV8) != 0 ? LittleEndian_Pulsed : 0;
  t->RecordingMode = os.RecordingMode;
  t->AmplIndex = 0;
  t->DataFormat = (ow.SweepFlags & FormatCodeValid_PulsedV8) != 0 ? ow.DataFormatCode : 0;
  t->TraceAuxByte = 1;
  t->DataScaler = 1.0;
  Assign_Strings(t->YUnit, "V");
  t->XInterval = seq != nullptr ? seq->SampleInterval : 0.0;
  // When seq is null XInterval is 0.0, so XStart comes out as 0.
  t->XStart = DataDelay_StimDecodeV8(1, const_cast<StimulationRecordV8*>(seq)) * t->XInterval;
  Assign_Strings(t->XUnit, "s");
  t->Bandwidth = 1.0e6;
  t->PipetteResistance = os.PipetteResistance;
  t->CellPotential = os.CellPotential;
  // In the potentiostat program kind this field carries the pipette pressure instead of the seal
  // resistance.
  t->SealResistance = ProgramKind_StimBase == KindPotentiostat_StimBase ? os.PipettePressure : os.SealResistance;
  t->CSlow = ow.CSlow;
  t->GSeries = ow.GSeries;
  t->RsValue = ow.RsValue;
  t->MConductance = ow.MConductance;
  t->SourceKind = 1;
  t->DAChannel = 1;
  t->ADChannel = 1;
  t->TraceAuxInt2 = 0;
  t->InternalSolution = os.InternalSolution;
  t->ExternalSolution = os.ExternalSolution;
  const int32_t adcCount = seq != nullptr ? seq->AdcChannelCount : 0;
  switch (kind) {
    case TraceKind::main:
      t->DataScaler = ow.DataFactor1;
      t->ZeroOffset = ow.ZeroOffset;
      SetUnit(*t, os.Trace1Unit, "A", true);
      if (ow.HasLeak) {
        t->LeakTraces = 1;
        // This counts the main trace and the second and photo traces that ConvertSweep adds before
        // the leak trace, so it lands past them.
        t->LeakCount = t->TraceCount + 1 + (ow.HasSecondTrace ? 1 : 0) + (ow.PhotoPoints > 0 ? 1 : 0);
      }
      t->Bandwidth = os.Bandwidth;
      break;
    case TraceKind::leak:
      Assign_Strings(t->Label, "Leak_1");
      t->FileOffset += block;
      t->DataKind |= LeakTrace_Pulsed;
      t->DataScaler = ow.DataFactor1;
      // The product is formed in 64 bits and clamped to the int32 range. For example, 4 leaks at
      // 10 averages gives 40.
      t->AverageCount = int32_t(std::clamp<int64_t>(int64_t(seq != nullptr ? seq->NumberLeaks : 0) * ow.AverageCount,
                                                    INT32_MIN, INT32_MAX));
      SetUnit(*t, os.Trace1Unit, "A", false);
      t->LeakCount = 1;
      t->LeakTraces = 0;
      t->Bandwidth = os.Bandwidth;
      break;
    case TraceKind::second:
      t->FileOffset += block + (ow.HasLeak ? block : 0);
      t->ADChannel = 2;
      t->DataScaler = ow.DataFactor2;
      // The sample interval is split among the ADC channels. With 1e-4 s and two channels the
      // second trace is offset by 5e-5 s, and the photo trace further down by 1e-4 s.
      if (adcCount > 0) t->TimeOffset = seq->SampleInterval / adcCount;
      SetUnit(*t, os.Trace2Unit, "V", true);
      break;
    case TraceKind::photo:
      Assign_Strings(t->Label, "Photo");
      t->FileOffset += block + (ow.HasLeak ? block : 0) + (ow.HasSecondTrace ? block : 0);
      t->DataPoints = ow.PhotoPoints;
      t->DataFormat = 2;
      if (adcCount > 0) t->TimeOffset = 2.0 * seq->SampleInterval / adcCount;
      break;
  }
  // Non-photo traces span the full 16-bit count, 32768, times the scaler. Photo traces use 10.24
  // times the scaler.
  t->YRange = (kind == TraceKind::photo ? 10.24 : 32768.0) * t->DataScaler;
  t->DataFactor = t->DataScaler;
  t->DataOffset = 0.0;
  Fill_TcKind_DialogUt(t);
  return true;
}

// The sweep's blocks must lie where a trace can point: from a position not
// below 0 to an end not beyond the raw data file's limit.
bool BlocksWithinLimit(const SweepRecordV8& ow) {
  // Negative positions or counts are rejected before any arithmetic is done.
  if (ow.FileOffset < 0 || ow.DataPoints < 0 || ow.PhotoPoints < 0) return false;
  const int64_t blocks = 1 + (ow.HasLeak ? 1 : 0) + (ow.HasSecondTrace ? 1 : 0);
  // The sum is done in 64 bits so that large counts cannot overflow. For example, offset 100 with
  // 1000 points and both leak and second trace gives 100 + 3 * 2000 = 6100, plus 4 bytes for each
  // photo point.
  const int64_t end = int64_t(ow.FileOffset) + blocks * 2 * int64_t(ow.DataPoints) + 4 * int64_t(ow.PhotoPoints);
  return end <= MaxFileEnd_DataFile;
}

// The file bounds are checked before anything is allocated. Traces are then added in the order
// main, second, photo, leak, which differs from the order of their blocks in the file.
bool ConvertSweep(OldContext& c, const SeriesRecordV8& os, const SweepRecordV8& ow, void* series) {
  if (!BlocksWithinLimit(ow)) {
    WriteLine_TermIO("  -> PulsedSweep points beyond the data file limit ! ");
    return false;
  }
  void* record = nullptr;
  if (!AddSweep_TreeTools(c.tree, series, record, ow.SweepCount)) {
    WriteLine_TermIO("  -> Error allocating PulsedSweep ! ");
    return false;
  }
  auto* w = static_cast<SweepRecord*>(record);
  // An empty old label keeps the label the new sweep was given.
  if (ow.Label[0] != '\0') CopyText(w->Label, ow.Label);
  w->StimCount = ow.StimCount;
  w->SweepCount = ow.SweepCount;
  w->Time = ow.Time;
  w->Timer = ow.Timer;
  w->User1 = ow.User1;
  w->User2 = ow.User2;
  w->Temperature = os.Temperature;
  w->SweepCarryReal = os.SweepCarryReal;
  // This must come before the ConvertTrace calls, which read the sequence from the context.
  c.sequence = OldSequence(c.oldStimRoot, ow.StimCount);
  if (!ConvertTrace(c, os, ow, w, TraceKind::main)) return false;
  if (ow.HasSecondTrace && !ConvertTrace(c, os, ow, w, TraceKind::second)) return false;
  if (ow.PhotoPoints > 0 && !ConvertTrace(c, os, ow, w, TraceKind::photo)) return false;
  if (ow.HasLeak && !ConvertTrace(c, os, ow, w, TraceKind::leak)) return false;
  return true;
}

void AuxParam(SeriesRecord& s, int32_t n, ConstStringRef name, ConstStringRef unit, double value) {
  Assign_Strings(s.AuxParamDescr[n].Name, name);
  Assign_Strings(s.AuxParamDescr[n].Unit, unit);
  s.AuxParams[n] = value;
}

// The series label and sweep count come from the old sequence used by the first sweep; a series
// without sweeps keeps its defaults. The user parameters use fixed 14-byte names and 2-byte units
// copied into zeroed buffers. The buffers are reused for the second parameter, and their last byte
// stays NUL.
bool ConvertSeries(OldContext& c, void* oldSeries, void* group) {
  const auto& os = *static_cast<SeriesRecordV8*>(oldSeries);
  void* record = nullptr;
  if (!AddSeries_TreeTools(c.tree, group, record, 0)) {
    WriteLine_TermIO("  -> Error allocating PulsedSeries ! ");
    return false;
  }
  auto* s = static_cast<SeriesRecord*>(record);
  const auto* firstSweep = static_cast<const SweepRecordV8*>(Get_Tree(oldSeries, 1));
  if (const StimulationRecordV8* seq =
          firstSweep != nullptr ? OldSequence(c.oldStimRoot, firstSweep->StimCount) : nullptr) {
    CopyText(s->Label, seq->EntryName);
    s->NumberSweeps = seq->NumberSweeps;
  }
  CopyText(s->Comment, os.Comment);
  s->Time = os.Time;
  char name[15] = {};
  char unit[3] = {};
  std::memcpy(name, os.UserParam1Name, 14);
  std::memcpy(unit, os.UserParam1Unit, 2);
  AuxParam(*s, 0, name, unit, os.UserParam1Value);
  std::memcpy(name, os.UserParam2Name, 14);
  std::memcpy(unit, os.UserParam2Unit, 2);
  AuxParam(*s, 1, name, unit, os.UserParam2Value);
  // Slots 2 and 3 are filled only for positive values. The pressure slot is also limited to
  // program kinds up to the analysis kind.
  if (os.BackgroundNoise > 0.0) AuxParam(*s, 2, "BackgroundNoise", "A", os.BackgroundNoise);
  if (ProgramKind_StimBase <= KindAnalysis_StimBase && os.PipettePressure > 0.0)
    AuxParam(*s, 3, "PipettePressure", "cm", os.PipettePressure);
  std::memcpy(s->LockInParams, os.LockInReals, sizeof os.LockInReals);
  // The two old flags are stored as 0 or 1 bytes directly after the copied reals.
  for (int32_t i = 0; i < 2; ++i) s->LockInParams[LockInFlagsOffset + size_t(i)] = os.LockInFlags[i] != 0;
  std::memcpy(s->AmplifierState, os.AmplifierState, sizeof s->AmplifierState);
  const int32_t sweeps = Entries_Tree(oldSeries);
  // Every sweep goes through the same context, so c.sequence follows the sweep currently being
  // converted.
  for (int32_t n = 1; n <= sweeps; ++n)
    if (!ConvertSweep(c, os, *static_cast<SweepRecordV8*>(Get_Tree(oldSeries, n)), s)) return false;
  return true;
}

// Builds the new data root and then each group with its series. The old stimulus root is passed in
// so that each sweep's old sequence can be found while its traces are built.
bool ConvertPulsedRoot(void* oldStimRoot, void* oldRoot, TreeDescriptor* tree, void*& newRoot) {
  newRoot = Create_Tree(tree, nullptr);
  if (newRoot == nullptr) {
    WriteLine_TermIO("  -> Error allocating PulsedRoot ! ");
    return false;
  }
  const auto& o = *static_cast<DataRootRecordV8*>(oldRoot);
  auto& r = *static_cast<DataRootRecord*>(newRoot);
  r.Mark = 0;
  r.Version = Version_Pulsed;
  CopyText(r.VersionName, o.VersionName);
  CopyText(r.AuxText, o.AuxText);
  // All bytes are copied and the last byte is forced to NUL, so the text is terminated even if the
  // old text fills the field.
  std::memcpy(r.RootText, o.RootText, sizeof r.RootText);
  r.RootText[sizeof r.RootText - 1] = '\0';
  r.StartTime = o.StartTime;
  // The sample limit comes from the running program's state, not from the old file.
  r.MaxSamples = State_StimBase.MaxSamplePoints;
  OldContext c{oldStimRoot, tree, nullptr};
  const int32_t groups = Entries_Tree(oldRoot);
  for (int32_t g = 1; g <= groups; ++g) {
    const auto* og = static_cast<GroupRecordV8*>(Get_Tree(oldRoot, g));
    void* record = nullptr;
    // Each group keeps its old experiment number.
    if (!AddGroup_TreeTools(tree, newRoot, record, og->ExperimentNumber, 0)) {
      WriteLine_TermIO("  -> Error allocating PulsedGroup ! ");
      return false;
    }
    auto* group = static_cast<GroupRecord*>(record);
    CopyText(group->Label, og->Label);
    CopyText(group->Text, og->Text);
    const int32_t series = Entries_Tree(const_cast<GroupRecordV8*>(og));
    for (int32_t s = 1; s <= series; ++s)
      if (!ConvertSeries(c, Get_Tree(const_cast<GroupRecordV8*>(og), s), group)) return false;
  }
  return true;
}

// Every series of a data tree (level 2), group by group.
template <typename Visit>
void ForEachSeries(void* root, Visit visit) {
  // Entries_Tree is read on every pass. Series are visited in tree order, so a later series sees
  // the effects of the earlier ones.
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) visit(Get_Tree(group, s));
  }
}

// The channels recording a current get the holding of the last old series
// that used their sequence.
void RepairHoldings(void* oldDataRoot, void* newStimRoot) {
  // Each series writes its holding into every current-recording channel of the new sequence named
  // by its first sweep. Because a later series overwrites an earlier one, the last series to use a
  // sequence decides the value. Channels whose ADC unit does not start with 'A' are left alone.
  ForEachSeries(oldDataRoot, [&](void* series) {
    const double holding = SeriesHolding_StimDecodeV8(static_cast<SeriesRecordV8*>(series));
    const auto* sweep = static_cast<SweepRecordV8*>(Get_Tree(series, 1));
    StimulationRecord* seq = sweep != nullptr ? Sequence_Stim(newStimRoot, sweep->StimCount) : nullptr;
    for (int32_t n = 1; seq != nullptr && n <= Entries_Tree(seq); ++n) {
      StimChannelRecord* channel = Channel_Stim(seq, n);
      if (channel->AdcUnit[0] == 'A') channel->Holding = holding;
    }
  });
}

void RepairPageWidths(void* newDataRoot, void* newStimRoot) {
  // A series without sweeps, or whose StimCount finds no new sequence, keeps its page width.
  ForEachSeries(newDataRoot, [&](void* series) {
    const auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
    StimulationRecord* seq = sweep != nullptr ? Sequence_Stim(newStimRoot, sweep->StimCount) : nullptr;
    if (seq != nullptr) static_cast<SeriesRecord*>(series)->PageWidth = PageWidth_StimDecode(seq);
  });
}

// ------------------------------------------------------------ the driver

// "Cell.pul" -> "Cell_v8.pul".
void OldName(ConstStringRef name, StringRef result) {
  // Only a dot after the last '/' counts as the extension. Without one, "_v8" goes at the end, so
  // "dir.x/Cell" becomes "dir.x/Cell_v8".
  Assign_Strings(result, name);
  const int32_t length = Length_Strings(result);
  int32_t dot = length;
  for (int32_t i = length - 1; i >= 0 && result.Chars[i] != '/'; --i)
    if (result.Chars[i] == '.') {
      dot = i;
      break;
    }
  char extension[256] = {};
  Assign_Strings(extension, ConstStringRef(result.Chars + dot, result.High - dot));
  result.Chars[dot] = '\0';
  Concat_Strings(result, "_v8");
  Concat_Strings(result, extension);
}

// The reason text is taken from the last file-system error, so this must be called right after the
// failing call.
void FileError(ConstStringRef prefix) {
  char reason[128] = {};
  Message_IOFiles(GetError_IOFiles(), reason);
  char text[256];
  Assign_Strings(text, prefix);
  Concat_Strings(text, reason);
  Report(text);
}

// The converted trees are written under temporary names first and take the
// old files' names only once all of them are complete; the old files keep
// their contents under the "_v8." names. A failure leaves the old files where
// they were, so a set never holds a converted tree beside an old one.
void TemporaryName(ConstStringRef name, StringRef temporary) {
  // For example, "Cell.pgf" becomes "Cell.pgf.new".
  Assign_Strings(temporary, name);
  Concat_Strings(temporary, ".new");
}

// Any leftover temporary file is removed before storing. A failed store removes the partial file,
// and Store_TreeFiles returning 0 means success.
bool StoreTemporary(TreeDescriptor* tree, ConstStringRef name) {
  char temporary[300];
  TemporaryName(name, temporary);
  Delete_IOFiles(temporary);
  if (Store_TreeFiles(temporary, nullptr, tree, true) == 0) return true;
  Delete_IOFiles(temporary);
  ReportWithTreeError("Error storing file - ");
  return false;
}

// The old file is renamed to its "_v8" name first, then the temporary file takes the original
// name. If the second rename fails, the first is reversed so that the name again holds the old
// file.
bool PutInPlace(ConstStringRef name) {
  char temporary[300];
  char renamed[300];
  TemporaryName(name, temporary);
  OldName(name, renamed);
  if (!Rename_IOFiles(name, renamed)) {
    FileError("Error renaming file - ");
    return false;
  }
  if (!Rename_IOFiles(temporary, name)) {
    FileError("Error renaming file - ");
    Rename_IOFiles(renamed, name);
    return false;
  }
  return true;
}

// Undoes PutInPlace.
void TakeBack(ConstStringRef name) {
  // The converted file is deleted and the old file takes its name back.
  char renamed[300];
  OldName(name, renamed);
  Delete_IOFiles(name);
  Rename_IOFiles(renamed, name);
}

bool RenameAndStore(TreeDescriptor* stimTree, ConstStringRef pgfName, TreeDescriptor* dataTree,
                    ConstStringRef pulName, bool withData) {
  // Both temporary files are written before any rename, so a storage failure leaves every original
  // untouched. The pgf is swapped first; if the pul swap then fails, the pgf swap is undone.
  bool ok = StoreTemporary(stimTree, pgfName) && (!withData || StoreTemporary(dataTree, pulName));
  ok = ok && PutInPlace(pgfName);
  if (ok && withData && !PutInPlace(pulName)) {
    TakeBack(pgfName);
    ok = false;
  }
  // The temporary files are deleted on every path. After a successful swap they no longer exist
  // under these names.
  char temporary[300];
  TemporaryName(pgfName, temporary);
  Delete_IOFiles(temporary);
  if (withData) {
    TemporaryName(pulName, temporary);
    Delete_IOFiles(temporary);
  }
  return ok;
}

// Defines a tree and loads a file into it, with the notebook line's start.
bool LoadOld(ConstStringRef bufferName, int32_t levels, const int32_t* ramSizes, const int32_t* fileSizes,
             TreeFileToRamProc fileToRam, TreeRamToFileProc ramToFile, TreeRecordInitProc init, ConstStringRef name,
             ConstStringRef treeWord, TreeDescriptor*& tree, void*& root, bool stimulus) {
  // ramSizes and fileSizes must each hold at least levels entries, because both spans are built
  // with that length.
  tree = Define_Tree(bufferName, levels, std::span<const int32_t>(ramSizes, size_t(levels)),
                     std::span<const int32_t>(fileSizes, size_t(levels)), fileToRam, ramToFile, init);
  if (tree == nullptr) {
    char text[128];
    if (stimulus) {
      Assign_Strings(text, "Could not define StimTree: ");
      Concat_Strings(text, Error_Tree);
      OK_Alert(text);
    } else {
      Assign_Strings(text, "Could not define PulsedTree - ");
      ReportWithTreeError(text);
    }
    return false;
  }
  // The file name starts the notebook line. Errors end it with WriteLn before their own line,
  // while on success WriteVersion continues it.
  WriteString_TermIO(name);
  int32_t loadedLevels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  root = nullptr;
  if (Load_TreeFiles(name, nullptr, tree, loadedLevels, sizes, root) != 0) {
    WriteLn_TermIO();
    char text[128];
    Assign_Strings(text, "Error loading ");
    Concat_Strings(text, treeWord);
    Concat_Strings(text, "Tree - ");
    ReportWithTreeError(text);
    return false;
  }
  if (root == nullptr) {
    WriteLn_TermIO();
    char text[64];
    Assign_Strings(text, treeWord);
    Concat_Strings(text, "Root not allocated!");
    OK_Alert(text);
    char line[80] = "  -> ";
    Concat_Strings(line, text);
    WriteLine_TermIO(line);
    return false;
  }
  return true;
}

void WriteVersion(int32_t version) {
  WriteString_TermIO(" - V");
  WriteInt_TermIO(version, 0);
  WriteString_TermIO("..  ");
}

// The outputs are cleared first, so trees never reached stay null. The stimulus tree is converted
// before the data tree because the data conversion and both repairs read it. The old trees are
// shut down on every path; the new trees stay with the caller. The cursor is restored to its saved
// shape before returning.
bool Convert(ConstStringRef pgfName, ConstStringRef stimBuffer, ConstStringRef pulName, TreeDescriptor*& stimTree,
             void*& stimRoot, TreeDescriptor*& dataTree, void*& dataRoot, bool withData, bool renameAndStore) {
  const int32_t cursor = Hook_GetCursorShape_Mouse();
  stimTree = nullptr;
  stimRoot = nullptr;
  dataTree = nullptr;
  dataRoot = nullptr;
  Hook_SetCursorShape_Mouse(1);
  TreeDescriptor* oldStim = nullptr;
  TreeDescriptor* oldData = nullptr;
  void* oldStimRoot = nullptr;
  void* oldDataRoot = nullptr;
  bool ok = LoadOld("OldStimBuf.VN", Levels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8, FileToRam_StimFileV8,
                    RamToFile_StimFileV8, RecordInit_StimFile, pgfName, "Stim", oldStim, oldStimRoot, true);
  if (ok) {
    WriteVersion(static_cast<StimRootRecordV8*>(oldStimRoot)->Version);
    stimTree = Define_StimFile(stimBuffer);
    ok = stimTree != nullptr;
  }
  ok = ok && ConvertStimRoot(oldStimRoot, stimTree, stimRoot);
  if (ok && withData) {
    ok = LoadOld("OldPulsedBuf.VN", Levels_PulsedV8, RamSizes_PulsedV8, FileSizes_PulsedFileV8,
                 FileToRam_PulsedFileV8, RamToFile_PulsedFileV8, RecordInit_PulsedFile, pulName, "Pulsed", oldData,
                 oldDataRoot, false);
    if (ok) {
      WriteVersion(static_cast<DataRootRecordV8*>(oldDataRoot)->Version);
      dataTree = Define_PulsedFile("NewPulsedBuf.VN");
      ok = dataTree != nullptr;
    }
    // The old stimulus root lets each sweep find its old sequence through its StimCount.
    ok = ok && ConvertPulsedRoot(oldStimRoot, oldDataRoot, dataTree, dataRoot);
    if (ok) {
      // Both repairs need the finished new stimulus and data trees, so they run only after a
      // successful data conversion.
      RepairHoldings(oldDataRoot, stimRoot);
      RepairPageWidths(dataRoot, stimRoot);
    }
  }
  // Files are written and swapped only when every conversion step succeeded.
  if (ok && renameAndStore) ok = RenameAndStore(stimTree, pgfName, dataTree, pulName, withData);
  Shutdown_Tree(oldStim);
  Shutdown_Tree(oldData);
  if (ok) WriteLine_TermIO("  successfully converted ! ");
  Hook_SetCursorShape_Mouse(cursor);
  return ok;
}

// The version check used through the hook never stays silent for older versions.
bool IsOldPgfForPool(int32_t version, ConstStringRef treeName) { return AskConvert(version, treeName, false); }

// The hook's backup flag decides whether the converted tree is stored and swapped into place.
bool PgfForPool(ConstStringRef path, ConstStringRef bufferName, TreeDescriptor*& tree, void*& root, bool backup) {
  return Pgf_Convert8to9(path, bufferName, tree, root, backup);
}

}  // namespace

// The old-format modules are initialized and the pool hooks installed. This must run before
// anything calls those hooks.
void InitOldModules_Convert8to9() {
  InitModule_PulsedFileV8();
  InitModule_PulsedV8();
  InitModule_StimFileV8();
  InitModule_StimV8();
  Hook_IsOldPgfVersion_Convert8to9 = IsOldPgfForPool;
  Hook_Pgf_Convert8to9 = PgfForPool;
}

bool IsOldPgfVersion_Convert8to9(int32_t version, ConstStringRef treeName, bool silentForOlder) {
  return AskConvert(version, treeName, silentForOlder);
}

bool IsOldPulVersion_Convert8to9(int32_t version, ConstStringRef treeName, bool silentForOlder) {
  return AskConvert(version, treeName, silentForOlder);
}

// This converts only the stimulus tree: the data name is empty and withData is false, so the data
// outputs stay null.
bool Pgf_Convert8to9(ConstStringRef pgfName, ConstStringRef bufferName, TreeDescriptor*& stimTree, void*& stimRoot,
                     bool renameAndStore) {
  TreeDescriptor* dataTree = nullptr;
  void* dataRoot = nullptr;
  return Convert(pgfName, bufferName, "", stimTree, stimRoot, dataTree, dataRoot, false, renameAndStore);
}

// Both trees are converted, and the new stimulus tree uses a fixed buffer name.
bool PulAndPgf_Convert8to9(ConstStringRef pgfName, ConstStringRef pulName, TreeDescriptor*& stimTree,
                           void*& stimRoot, TreeDescriptor*& dataTree, void*& dataRoot, bool renameAndStore) {
  return Convert(pgfName, "NewStimBuf.VN", pulName, stimTree, stimRoot, dataTree, dataRoot, true, renameAndStore);
}
