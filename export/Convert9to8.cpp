/*
 * Converts the open data set's root, group, series, sweep and stimulation records into
 * generation-8 records created in the trees the caller passes. Each converter gets a zeroed record
 * from NewRecord and then copies or reduces fields. The series converter picks the export traces
 * from the series' first sweep, drops a second trace that disagrees with the first, and builds the
 * matching stimulation from the first trace's DA and AD channels, with one or two segment records
 * per DA segment. The sweep converter takes that stimulation and stores its position as the
 * sweep's StimCount. Failures go through the generation-8 export's message and return false.
 */
#include "export/Convert9to8.h"

#include <cmath>
#include <cstring>

#include "acquisition/StimRun.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedV8.h"
#include "export/ExpVexaV8.h"
#include "platform/sys/SysServices.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimV8.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// A generation-8 sweep written by this program: bits 0, 3 and 6, and bit 4
// when its samples are little-endian.
constexpr uint16_t SweepFlags = 73;
// Generation 8 keeps a continuous first segment as a constant one up to this
// many sample intervals.
constexpr double ContinuousLimit = 16000.0;

// Passes the text with its strlen as length, with both of the message's flags off.
void Message(const char* text) { ErrorMessage_ExpVexaV8(ConstStringRef(text, int32_t(std::strlen(text))), false, false); }

// A text into a generation-8 field, cut to it; a shorter one ends in NUL.
template <size_t N, size_t M>
void Cut(char (&to)[N], const char (&from)[M]) {
  // Zeroing first leaves every byte past the copied text NUL. With N = 4, "mV" gives 'm','V',0,0,
  // while "Volts" gives "Volt" with no NUL at all.
  std::memset(to, 0, N);
  // strnlen is bounded by M, so a source field that fills its array without a NUL is not read past
  // its end.
  size_t n = strnlen(from, M);
  std::memcpy(to, from, n < N ? n : N);
}
template <size_t N>
void CutText(char (&to)[N], const char* from) {
  // The same rule as Cut, for a NUL-terminated text of any length, such as the literal "NIL".
  std::memset(to, 0, N);
  size_t n = std::strlen(from);
  std::memcpy(to, from, n < N ? n : N);
}

template <typename R>
R* NewRecord(TreeDescriptor* tree, void* parent) {
  // The record from Create_Tree is cleared here, so every field a converter does not set holds
  // zero.
  auto* record = static_cast<R*>(Create_Tree(tree, parent));
  if (record != nullptr) std::memset(static_cast<void*>(record), 0, sizeof(R));
  return record;
}

// Compares at most the 32 bytes of the field, so a name that fills it without a NUL still
// compares.
bool SameName(const char (&name)[32], const char* text) { return strncmp(name, text, 32) == 0; }

// Children of a sweep are numbered from 1. Returns the first trace whose TraceCount matches, or
// NIL for a NIL sweep or when none matches.
TraceRecord* TraceWithCount(SweepRecord* sweep, int32_t count) {
  if (sweep == nullptr) return nullptr;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    if (trace != nullptr && trace->TraceCount == count) return trace;
  }
  return nullptr;
}

bool IsLeak(const TraceRecord* trace) { return (trace->DataKind & LeakTrace_Pulsed) != 0; }

// The second export trace of the sweep: "ExpTrace2" when not 0, present and
// not a leak trace; NIL otherwise.
TraceRecord* SecondTrace(SweepRecord* sweep) {
  const int16_t count = Settings_Setup.ExpTrace2;
  if (count == 0) return nullptr;
  TraceRecord* trace = TraceWithCount(sweep, count);
  return trace != nullptr && !IsLeak(trace) ? trace : nullptr;
}

StimulationRecord* StimulationOf(SweepRecord* sweep) {
  // Looks the sweep's StimCount up in the open set's stimulus tree. A NIL result is reported by
  // ConvertStimStimulation.
  return Sequence_Stim(State_StimBase.Trees.StimRoot, sweep->StimCount);
}

// Either a nonzero segment or a nonzero time counts as a data start; it becomes generation 8's
// single trigger.
bool HasDataStart(const StimulationRecord* s) { return s->DataStartSegment != 0 || s->DataStartTime != 0.0; }

// The increment mode generation 8 keeps for the channel (its one mode per
// stimulation): the first mode in use, with the alert lines where segments
// disagree.
uint8_t ConvertIncrement(StimChannelRecord* channel) {
  // retained is -1 until a mode is found. The loop ends at the first missing segment or as soon as
  // a second, different mode appears.
  int32_t retained = -1;
  bool conflict = false;
  for (int32_t n = 1; !conflict; ++n) {
    StimSegmentRecord* s = Segment_Stim(channel, n);
    if (s == nullptr) break;
    // Segment 1 with voltage mode 2 sets retained to 2. Segment 2 with voltage mode 2 matches and
    // changes nothing. Segment 3 with only a duration increment of mode 3 sets conflict, so 2 is
    // returned with the alert.
    if (s->DeltaVIncrement != 0.0 && int32_t(s->VoltageIncMode) != retained) {
      // This alert is written for each segment that brings a new voltage mode alongside a
      // different duration mode.
      if (s->DeltaTIncrement != 0.0 && s->DurationIncMode != s->VoltageIncMode) {
        WriteAlertLine_TermIO("V8 format does not support different increment modes for ");
        WriteAlertLine_TermIO("voltage and duration: converted using voltage increment mode.");
      }
      if (retained >= 0)
        conflict = true;
      else
        retained = s->VoltageIncMode;
    } else if (s->DeltaTIncrement != 0.0 && int32_t(s->DurationIncMode) != retained) {
      if (retained >= 0)
        conflict = true;
      else
        retained = s->DurationIncMode;
    }
  }
  if (conflict) {
    WriteAlertLine_TermIO("V8 format does not support different increment modes in ");
    WriteAlertLine_TermIO("different segments: converted using first increment mode.");
  }
  // A channel with no incremented segment gives mode 0.
  return retained >= 0 ? uint8_t(retained) : uint8_t(0);
}

// Codes: stored constant 0, unstored constant 2, ramp 1, continuous 3, sine 4, square 5, any other
// 0. continuous is only ever set here, so over a channel it records whether any segment was
// continuous.
uint8_t SegmentClass(const StimSegmentRecord* s, bool& continuous) {
  switch (s->SegmentClass) {
    case Constant_Stim: return s->StoreKind == Stored_Stim ? 0 : 2;
    case Ramp_Stim: return 1;
    case Continuous_Stim: continuous = true; return 3;
    case Sine_Stim: return 4;
    case Square_Stim: return 5;
    default: return 0;
  }
}

bool ConvertStimSegment(TreeDescriptor* stimTree, StimChannelRecord* channel, StimulationRecordV8* newStimulation,
                        int32_t n, bool scanRates, bool& continuous) {
  StimSegmentRecord* s = Segment_Stim(channel, n);
  if (s == nullptr) {
    Message("could not get stimulation segment");
    return false;
  }
  auto* v8 = NewRecord<StimSegmentRecordV8>(stimTree, newStimulation);
  if (v8 == nullptr) {
    Message("could not create stimulation segment");
    return false;
  }
  v8->SegmentClass = SegmentClass(s, continuous);
  // IsHolding is true only when the voltage comes from the holding source.
  v8->IsHolding = s->VoltageSource == HoldingSource_Stim;
  v8->Voltage = s->Voltage;
  v8->Duration = s->Duration;
  v8->DeltaVFactor = s->DeltaVFactor;
  v8->DeltaVIncrement = s->DeltaVIncrement;
  v8->DeltaTFactor = s->DeltaTFactor;
  // In scan-rate mode, generation 8's duration increment carries the segment's scan rate instead.
  v8->DeltaTIncrement = scanRates ? s->ScanRate : s->DeltaTIncrement;
  // Only a continuous first segment needs the extra handling below.
  if (n != 1 || v8->SegmentClass != 3) return true;
  // A continuous first segment is recorded as a constant one; beyond the
  // limit its rest follows as a continuous segment of its own.
  v8->SegmentClass = 0;
  const double interval = newStimulation->SampleInterval;
  // With an interval of 1e-5 s the limit is 0.16 s, so a 0.5 s segment becomes a 0.16 s constant
  // plus a 0.34 s continuous rest. A non-positive or NaN interval keeps the segment whole.
  if (!(interval > 0.0) || s->Duration <= ContinuousLimit * interval) return true;
  auto* rest = NewRecord<StimSegmentRecordV8>(stimTree, newStimulation);
  if (rest == nullptr) {
    Message("could not create stimulation segment");
    return false;
  }
  *rest = *v8;
  v8->Duration = ContinuousLimit * interval;
  rest->SegmentClass = 3;
  rest->Duration = s->Duration - v8->Duration;
  // The rest does not grow from sweep to sweep: its increment is 0 and its factor 1.
  rest->DeltaTIncrement = 0.0;
  rest->DeltaTFactor = 1.0;
  return true;
}

bool ConvertStimChannel(TreeDescriptor* stimTree, StimChannelRecord* channel, StimulationRecordV8* newStimulation,
                        bool scanRates, bool& continuous) {
  // Segments 1 to Entries_Tree in order; the first failure stops the channel.
  for (int32_t n = 1; n <= Entries_Tree(channel); ++n)
    if (!ConvertStimSegment(stimTree, channel, newStimulation, n, scanRates, continuous)) {
      Message("failed to convert segment");
      return false;
    }
  return true;
}

bool ConvertStimStimulation(TraceRecord* first, TraceRecord* second, StimulationRecord* s, TreeDescriptor* stimTree,
                            void* stimRoot, StimulationRecordV8*& newStimulation) {
  // newStimulation is set as soon as the record exists, so on a later failure the caller still
  // holds the partly filled record.
  newStimulation = nullptr;
  if (s == nullptr) {
    Message("could not get original stimulation");
    return false;
  }
  StimChannelRecord* da = GetTraceDASource_StimDecode(first, s);
  if (da == nullptr) {
    Message("could not get LINK channel");
    return false;
  }
  StimChannelRecord* ad = GetTraceADSource_StimDecode(first, s);
  if (ad == nullptr) {
    Message("could not get source channel");
    return false;
  }
  auto* v = NewRecord<StimulationRecordV8>(stimTree, stimRoot);
  if (v == nullptr) {
    Message("could not create stimulation record");
    return false;
  }
  newStimulation = v;
  Cut(v->SecondName, s->SecondName);
  Cut(v->EntryName, s->EntryName);
  v->SampleInterval = first->XInterval;
  // A zero filter factor is written as 5.
  v->FilterFactor = s->FilterFactor == 0.0 ? 5.0 : s->FilterFactor;
  v->SweepInterval = s->SweepInterval;
  v->NumberSweeps = s->NumberSweeps;
  v->CarriedInt1 = 1;
  v->CarriedReal1 = 0.0;
  CutText(v->CarriedText1, "NIL");
  v->CarriedReal2 = 0.0;
  v->NumberLeaks = s->NumberLeaks;
  v->LeakSize = da->LeakSize;
  v->LeakHolding = da->LeakHolding;
  v->LeakAlternate = da->LeakAlternate;
  v->AltLeakAverage = da->AltLeakAverage ? 1 : 0;
  v->LeakDelay = s->LeakDelay;
  const bool dataStart = HasDataStart(s);
  if (dataStart) {
    v->Triggers[0].TriggerSegment = int16_t(s->DataStartSegment);
    v->Triggers[0].TriggerTime = s->DataStartTime;
    // The trigger lasts one sample interval at amplitude 5.
    v->Triggers[0].TriggerLength = s->SampleInterval;
    v->Triggers[0].TriggerAmplitude = 5.0;
  }
  v->TriggerCount = dataStart ? 1 : 0;
  v->CarriedInts[0] = dataStart ? 1 : 0;
  v->RelevantXSegment = int16_t(ad->RelevantXSegment);
  v->RelevantYSegment = int16_t(ad->RelevantYSegment);
  // Generation 8 reads 1 and 2 as "not written", 0 as written.
  v->WriteMode = ad->StoreAdc ? 0 : 1;
  bool factor = false;
  // ConvertIncrement collapses the per-segment modes to one. A log mode, such as LogIncrease_Stim
  // + 1, becomes mode 1 with ExponentialIncrement set.
  ConvertIncrementMode_Convert9to8(ConvertIncrement(da), v->IncrementMode, factor);
  v->ExponentialIncrement = factor;
  v->SweepPoints = MaxSweepPoints_StimDecode(s);
  // Page width in samples, rounded: 0.2 s at 1e-4 s gives 2000. It is 0 when the interval is not
  // positive.
  v->PagePoints = s->SampleInterval > 0.0 ? int32_t(std::lround(PageWidth_StimDecode(s) / s->SampleInterval)) : 0;
  v->NumberAdcTraces = second != nullptr ? 2 : 1;
  v->CarriedByte1 = 0;
  // StimScaleMode is 2 without stim scaling, 1 when scaling relative to Vmemb, and 0 otherwise.
  if ((da->StimToDac & UseStimScale_Stim) == 0)
    v->StimScaleMode = 2;
  else
    v->StimScaleMode = (da->StimToDac & RelativeToVmemb_Stim) != 0 ? 1 : 0;
  v->DacChannel = da->DacChannel;
  v->AdcChannel = ad->AdcChannel;
  Cut(v->AdcUnit, ad->AdcUnit);
  // Only two unit characters are kept; bytes 2 and 3 are cleared after the copy.
  v->AdcUnit[2] = v->AdcUnit[3] = '\0';
  if (second != nullptr) {
    // When the second trace's AD channel is not found, the second channel and unit stay zero.
    if (StimChannelRecord* ad2 = GetTraceADSource_StimDecode(second, s)) {
      v->SecondAdcChannel = ad2->AdcChannel;
      Cut(v->SecondAdcUnit, ad2->AdcUnit);
      v->SecondAdcUnit[2] = v->SecondAdcUnit[3] = '\0';
    }
  }
  v->CarriedReal3 = 0.0;
  v->TriggerMode = s->TriggerMode;
  v->FileTemplate = (da->StimToDac & FileTemplate_Stim) != 0;
  v->StimFlags = 0;
  if (s->UseScanRates) v->StimFlags |= ScanRateMode_StimV8;
  // Bit 1 marks a lock-in stimulus.
  if (Hook_IsLockInStimulus_LockIn(da)) v->StimFlags |= uint16_t(1u << 1);
  v->LockInPeriod = da->SineCycle;
  v->LockInAmplitude = da->SineAmplitude;
  v->CarriedFlag2 = false;
  // A set last-segment amplitude is written as 3, otherwise 1.
  v->SetLastSegAmplitude = da->SetLastSegAmpl ? 3 : 1;
  v->LockInSkip = da->LockInSkip;
  v->LockInVRev = da->LockInVRev;
  v->CarriedByte2 = 0;
  // Amplifier modes other than 1 and 2 are written as 0.
  v->AmplifierMode = da->AmplMode == 1 || da->AmplMode == 2 ? da->AmplMode : 0;
  v->NoStartWait = s->NoStartWait ? 1 : 0;
  // Only the low 16 bits of the channel counts are kept.
  v->AdcChannelCount = int16_t(s->AdcChannelCount & 0xFFFF);
  v->DacChannelCount = int16_t(s->DacChannelCount & 0xFFFF);
  v->CarriedInt3 = v->AdcChannel;
  v->CarriedInt4 = v->SecondAdcChannel;
  bool continuous = false;
  // Segments are converted last because ConvertStimSegment reads the SampleInterval set above.
  if (!ConvertStimChannel(stimTree, da, v, s->UseScanRates, continuous)) {
    Message("failed to convert channel");
    return false;
  }
  v->CarriedFlag1 = continuous;
  return true;
}

// Returns the 1-based position of record among parent's children, or 0 when it is not one of them.
int32_t PositionIn(void* parent, void* record) {
  for (int32_t n = 1; n <= Entries_Tree(parent); ++n)
    if (Get_Tree(parent, n) == record) return n;
  return 0;
}

}  // namespace

// Modes up to Alternate_Stim are kept as they are. Log modes shift down with factor set, so
// LogIncrease_Stim + 2 gives 2 with factor true.
void ConvertIncrementMode_Convert9to8(uint8_t mode, uint8_t& v8Mode, bool& factor) {
  if (mode <= Alternate_Stim) {
    v8Mode = mode;
    factor = false;
  } else if (mode >= LogIncrease_Stim && mode <= LogIncrease_Stim + Alternate_Stim) {
    v8Mode = uint8_t(mode - LogIncrease_Stim);
    factor = true;
  } else {
    v8Mode = 0;
    factor = false;
    WriteAlertLine_TermIO("Unsupported increment mode: changed to \"Increase\". ");
  }
}

bool ConvertPulsedRoot_Convert9to8(DataRootRecord* root, TreeDescriptor* tree, void*& newRoot) {
  newRoot = nullptr;
  if (root == nullptr) return false;
  auto* v = NewRecord<DataRootRecordV8>(tree, nullptr);
  if (v == nullptr) return false;
  v->Version = 8;
  Cut(v->VersionName, root->VersionName);
  Cut(v->AuxText, root->AuxText);
  Cut(v->RootText, root->RootText);
  v->StartTime = root->StartTime;
  newRoot = v;
  return true;
}

bool ConvertPulsedGroup_Convert9to8(GroupRecord* group, TreeDescriptor* tree, void* parent, void*& newGroup) {
  newGroup = nullptr;
  if (group == nullptr) return false;
  auto* v = NewRecord<GroupRecordV8>(tree, parent);
  if (v == nullptr) return false;
  Cut(v->Label, group->Label);
  Cut(v->Text, group->Text);
  v->ExperimentNumber = group->ExperimentNumber;
  newGroup = v;
  return true;
}

bool ConvertPulsedSeries_Convert9to8(SeriesRecord* series, TreeDescriptor* tree, void* parent,
                                     TreeDescriptor* stimTree, void* stimRoot, StimulationRecordV8*& newStimulation,
                                     SeriesRecordV8*& newSeries) {
  newStimulation = nullptr;
  newSeries = nullptr;
  // The series is converted from its first sweep; a series without sweeps fails without a message.
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  if (sweep == nullptr) return false;
  TraceRecord* first = TraceWithCount(sweep, Settings_Setup.ExpTrace1);
  if (first == nullptr) {
    Message("could not get selected first trace");
    return false;
  }
  TraceRecord* second = SecondTrace(sweep);
  // A second trace that differs from the first in X interval, point count or DA channel is dropped
  // with a message, and the series is still converted with one trace.
  if (second != nullptr) {
    const char* refusal = nullptr;
    if (second->XInterval != first->XInterval)
      refusal = "the 2. trace differs in its X-interval";
    else if (second->DataPoints != first->DataPoints)
      refusal = "the 2. trace differs in its number of data points";
    else if (second->DAChannel != first->DAChannel)
      refusal = "the 2. trace must have the same LINK channel";
    if (refusal != nullptr) {
      Message(refusal);
      second = nullptr;
    }
  }
  auto* v = NewRecord<SeriesRecordV8>(tree, parent);
  if (v == nullptr) return false;
  newSeries = v;
  StimulationRecord* stimulation = StimulationOf(sweep);
  StimChannelRecord* da = stimulation != nullptr ? GetTraceDASource_StimDecode(first, stimulation) : nullptr;
  v->Time = series->Time;
  v->Bandwidth = first->Bandwidth;
  // Holding is set only when the DA channel is found. Recording modes above 1 keep its sign; other
  // modes negate it.
  if (da != nullptr) v->Holding = first->RecordingMode > 1 ? da->Holding : -da->Holding;
  v->CellPotential = first->CellPotential;
  v->PipetteResistance = first->PipetteResistance;
  v->SealResistance = first->SealResistance;
  // Aux parameter 2 goes to BackgroundNoise or to PipettePressure, depending on its name, or to
  // neither.
  if (SameName(series->AuxParamDescr[2].Name, "BackgroundNoise")) v->BackgroundNoise = series->AuxParams[2];
  v->Temperature = sweep->Temperature;
  if (SameName(series->AuxParamDescr[2].Name, "PipettePressure")) v->PipettePressure = series->AuxParams[2];
  v->UserParam1Value = series->AuxParams[0];
  Cut(v->UserParam1Name, series->AuxParamDescr[0].Name);
  Cut(v->UserParam1Unit, series->AuxParamDescr[0].Unit);
  v->UserParam2Value = series->AuxParams[1];
  Cut(v->UserParam2Name, series->AuxParamDescr[1].Name);
  Cut(v->UserParam2Unit, series->AuxParamDescr[1].Unit);
  v->RecordingMode = first->RecordingMode;
  v->CarriedSeriesByte = 0;
  Cut(v->Comment, series->Comment);
  static_assert(sizeof v->AmplifierState == sizeof series->AmplifierState);
  std::memcpy(v->AmplifierState, series->AmplifierState, sizeof v->AmplifierState);
  v->InternalSolution = first->InternalSolution;
  v->ExternalSolution = first->ExternalSolution;
  // Two characters reach the file; the four-character copies follow them.
  Cut(v->Trace1Unit, first->YUnit);
  Cut(v->ExtraUnit1, first->YUnit);
  if (second != nullptr) {
    Cut(v->Trace2Unit, second->YUnit);
    Cut(v->ExtraUnit2, second->YUnit);
  }
  v->SweepCarryReal = sweep->SweepCarryReal;
  // The series' carried real takes the Timer of the first sweep.
  v->CarriedSeriesReal = sweep->Timer;
  // LockInReals fills from the start of LockInParams, and element 80 becomes the first lock-in
  // flag.
  std::memcpy(v->LockInReals, series->LockInParams, sizeof v->LockInReals);
  v->LockInFlags[0] = series->LockInParams[80];
  // The stimulation is converted last; if it fails, newSeries is already set.
  return ConvertStimStimulation(first, second, stimulation, stimTree, stimRoot, newStimulation);
}

bool ConvertPulsedSweep_Convert9to8(SweepRecord* sweep, TreeDescriptor* tree, SeriesRecordV8* series,
                                    StimulationRecordV8* stimulation, void*& newSweep) {
  newSweep = nullptr;
  TraceRecord* first = TraceWithCount(sweep, Settings_Setup.ExpTrace1);
  if (first == nullptr) {
    Message("could not get selected trace");
    return false;
  }
  // A leak trace chosen as the first trace fails here without a message.
  if (IsLeak(first)) return false;
  auto* v = NewRecord<SweepRecordV8>(tree, series);
  if (v == nullptr) return false;
  newSweep = v;
  // Each converted sweep overwrites the series' pipette pressure, so the last sweep's seal
  // resistance stands.
  if (ProgramKind_StimBase == KindPotentiostat_StimBase) series->PipettePressure = first->SealResistance;
  // Only formats 0 and 2 pass, and they keep their codes; 1 and 3 are refused by name.
  switch (first->DataFormat) {
    case 0: v->DataFormatCode = 0; break;
    case 2: v->DataFormatCode = 2; break;
    case 1: Message("Dataformat \"int32\" is not supported in v8.60!"); return false;
    case 3: Message("Dataformat \"real64\" is not supported in v8.60!"); return false;
    default: Message("supported Dataformat!"); return false;
  }
  v->Time = sweep->Time;
  // StimCount is the stimulation's 1-based position under its parent, or 0 without one.
  v->StimCount = stimulation != nullptr ? PositionIn(GetParent_Tree(stimulation), stimulation) : 0;
  v->SweepCount = sweep->SweepCount;
  v->AverageCount = first->AverageCount;
  Cut(v->Label, sweep->Label);
  v->DataFactor1 = first->DataScaler;
  v->CSlow = first->CSlow;
  v->GSeries = first->GSeries;
  v->RsValue = first->RsValue;
  v->MConductance = first->MConductance;
  v->ZeroOffset = first->ZeroOffset;
  v->DataPoints = first->DataPoints;
  v->SweepFlags = uint16_t(SweepFlags | (IsLittleEndian() ? LittleEndian_PulsedV8 : 0));
  v->CarriedSweepByte = 0;
  v->Timer = sweep->Timer;
  v->User1 = sweep->User1;
  v->User2 = sweep->User2;
  return true;
}

bool ConvertStimRoot_Convert9to8(TreeDescriptor* stimTree, void*& newRoot) {
  // newRoot is assigned even when creation fails, so the caller sees NIL then.
  auto* v = NewRecord<StimRootRecordV8>(stimTree, nullptr);
  newRoot = v;
  if (v == nullptr) {
    Message("could not create stim tree root");
    return false;
  }
  v->Version = 8;
  return true;
}
