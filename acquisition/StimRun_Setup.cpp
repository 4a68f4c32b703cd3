// The series set-up before the first sweep and the sweep set-up before every
// sweep: the data-tree records, their trace IDs and the DA templates.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acquisition/StimRunInternal.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "amplifier/Kova5n.h"
#include "daq/BrioBase.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "runtime/RealTime.h"
#include "datafiles/TreeTools.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/Digitizer.h"
#include "storage/ProbeSelector.h"
#include "storage/Setup.h"

namespace stimrun {
namespace {

// Shorthand for the one acquisition descriptor that every set-up step in this namespace reads and
// fills.
AcquisitionDescriptor& D() { return AqDescr_StimRun; }

// Shows the text in a stop alert and returns false, so a check can report and fail in one return
// statement.
bool Fail(ConstStringRef text) {
  StopAlert(text);
  return false;
}

// A read never starts before an AD buffer: the AD delay and the compression
// offset together must not point before the first sample.
bool CompressionFieldsValid(StimulationRecord* sequence) {
  // Channels are numbered from 1. Channels that are off, or whose AdcMode lies above
  // ModeVirtual_Stim, are skipped.
  for (int32_t i = 1; i <= Channels(sequence); ++i) {
    const StimChannelRecord* c = Channel(sequence, i);
    if (c->AdcMode == ModeOff_Stim || c->AdcMode > ModeVirtual_Stim) continue;
    if (c->CompressionSkip < 0)
      return Fail(ConstStringRef("## CompressionSkip must be >= 0 and < CompressionFactor! ##"));
    // Example: with CompressionSkip 3, offsets 0, -1, -2 and -3 pass, while 1 or -4 raise the
    // alert.
    if (c->CompressionOffset > 0 || c->CompressionOffset < -c->CompressionSkip)
      return Fail(ConstStringRef("## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"));
  }
  return true;
}

// The pool sequence's copy in the data file, with every parameter resolved.
bool CopyStim() {
  AcquisitionDescriptor& d = D();
  TreeHandle& h = State_StimBase.Trees;
  void* stimRoot = h.StimRoot;
  // Copies the pool sequence as a new last child of the stim root, at index entries + 1, and then
  // reads it back by that same index.
  if (!Copy_Tree(h.StimTree, d.PoolStim, stimRoot, Entries_Tree(stimRoot) + 1))
    return Fail(ConstStringRef("Allocation of sequence in StimTree failed"));
  auto* copy = static_cast<StimulationRecord*>(Get_Tree(stimRoot, Entries_Tree(stimRoot)));
  if (copy == nullptr) return Fail(ConstStringRef("No Stimulation added"));
  for (int32_t i = 1; i <= Channels(copy); ++i) {
    StimChannelRecord* channel = Channel(copy, i);
    for (int32_t k = 1; k <= Entries_Tree(channel); ++k) {
      auto* segment = static_cast<StimSegmentRecord*>(Get_Tree(channel, k));
      // A parameter-sourced voltage gets the parameter's present value frozen in and becomes
      // OwnValue, so the stored copy no longer follows the parameter.
      if (segment->VoltageSource >= FirstParam_Stim) {
        segment->Voltage = VoltageParameter_StimDecode(segment->Voltage, segment->VoltageSource);
        segment->VoltageSource = OwnValue_Stim;
      } else if (segment->VoltageSource == HoldingSource_Stim) {
        if (copy->UseScanRates) {
          segment->Voltage = channel->Holding;
          segment->VoltageSource = OwnValue_Stim;
          segment->Duration = SegmentDuration_StimDecode(1, copy, channel, segment);
        }
        if ((channel->StimToDac & Wavelength_Stim) != 0) {
          segment->Voltage = Hook_GetResting_Photometry();
          segment->VoltageSource = OwnValue_Stim;
        }
      }
      // Duration sources above 1 are resolved through DurationParameter_StimDecode and frozen as
      // OwnValue; sources 0 and 1 stay as they are.
      if (segment->DurationSource > 1) {
        segment->Duration = DurationParameter_StimDecode(segment->Duration, segment->DurationSource);
        segment->DurationSource = OwnValue_Stim;
      }
    }
  }
  // FileStim is set only on success; SetupSeries and DoSetupSweep treat a null FileStim as a
  // failed series.
  d.FileStim = copy;
  return true;
}

// Copies the current start and end time into the settings when they differ. The display goes back
// to page 1 when the times differed or the page was past the first; the small tolerance keeps a
// page of 1 with rounding noise from forcing a reset.
void ReconcileDisplayWindow() {
  const bool differ = Settings_Setup.StartTime != State_StimBase.StartTime ||
                      Settings_Setup.EndTime != State_StimBase.EndTime;
  if (differ) {
    Settings_Setup.StartTime = State_StimBase.StartTime;
    Settings_Setup.EndTime = State_StimBase.EndTime;
  }
  if (differ || State_StimBase.DisplayPage > 1.0000001) {
    Hook_AbsolutePageNumber_Display();
    State_StimBase.DisplayPage = 1.0;
    Hook_UpdatePageNumber_Display();
  }
}

}  // namespace

// Runs once for a new series, before its first sweep. It resets the descriptor, checks and expands
// the pool stimulus, and adds a Series record under the last Group. It then copies the stimulus
// into the file and sets up buffers, labels and store flags. A failing step returns false and
// leaves the descriptor partly filled; SetupSweep_StimRun does the clean-up.
bool SetupSeries(StringRef label, bool& removed, bool correctInterval) {
  AcquisitionDescriptor& d = D();
  StimulationRecord* pool = d.PoolStim;
  if (!pool->Valid) return Fail(ConstStringRef("This stimulus template is not valid !"));
  // Clears the per-channel trace pointers and buffer tables so nothing from an earlier series
  // carries over; sizeof covers every slot of each array.
  std::memset(d.ChannelTrace, 0, sizeof d.ChannelTrace);
  std::memset(d.DaBuffers, 0, sizeof d.DaBuffers);
  std::memset(d.AdBuffers, 0, sizeof d.AdBuffers);
  if (correctInterval) CorrectSampleInterval_CheckStim(pool);
  // Group, Series and FileStim are nulled here so that DoSetupSweep's null checks catch a series
  // set-up that failed partway.
  d.Group = nullptr;
  d.Series = nullptr;
  d.FileStim = nullptr;
  d.ImagingState = 0;
  d.NextPending = false;
  d.StartNextEarly = false;
  d.HasLockIn = false;
  d.HasChirp = false;
  d.SwitchChannel = 0;
  d.SwitchSegment = 0;
  d.RunningAverage = Hook_RunningAverage_ControlDialog();

  // A false return here has already reported its own error, so no alert follows.
  if (!SetFirstActiveProbe_ProbeSelector(pool, d.ProbeFirst, d.ProbeIndex, d.ProbeCount, d.ProbeSeries,
                                         d.ProbeSeriesCount))
    return false;
  // With two or more probes or probe series, storing is switched on and then required.
  if (d.ProbeCount >= 2 || d.ProbeSeriesCount >= 2) {
    Hook_ActivateStore_ControlDialog();
    if (!Storing_FileIO()) return Fail(ConstStringRef("HT-Template: Storing must be active to acquire!"));
  }
  char message[128] = "";
  // message is the hook's out-buffer for error text; it is emptied before each reuse so a stale
  // text is never shown.
  if (!Hook_SwitchMode_TraceMath(pool, d.SwitchChannel, d.SwitchSegment, Out(message))) return Fail(In(message));
  message[0] = 0;
  if (!Hook_AdjustStimulus_Photometry(pool, Out(message))) {
    // The notebook says what to set before the alert holds the program.
    WriteAlertLine_TermIO(In(message));
    Hook_AdviseAdjust_Photometry(pool);
    OK_Alert(In(message));
    return false;
  }
  // Ranging and both expansions run before the channel loop, which reads holdings and modes from
  // the expanded pool.
  StimRanging_Amplifier(pool);
  if (!HardLeakComp_ExpandStim_Amplifier())
    return Fail(ConstStringRef("SetupSeries - error expanding leak compensation stimulus."));
  if (!ExpandStim_ProbeSelector(pool, d.ProbeMode != 0))
    return Fail(ConstStringRef("SetupSeries - error expanding ProbeSelector stimuli."));

  bool someStored = false;
  bool lockInSource = false;
  // Each channel's DA source, which may be a linked channel, gets the holding for the current
  // sweep number. Only channels that are not off count toward someStored, HasLockIn and HasChirp.
  for (int32_t i = 1; i <= Channels(pool); ++i) {
    StimChannelRecord* channel = Channel(pool, i);
    StimChannelRecord* source = GetChannelDASource_StimDecode(channel, pool);
    if (source == nullptr) return Fail(ConstStringRef("SetupSeries - linked channel not found."));
    source->Holding = PresentHolding_StimGen(pool, source, d.SweepNumber);
    lockInSource = lockInSource || Hook_IsLockInStimulus_LockIn(source);
    if (channel->AdcMode != ModeOff_Stim) {
      someStored = someStored || channel->StoreAdc;
      if (Hook_IsLockInChannel_LockIn(channel))
        d.HasLockIn = true;
      else if (Hook_IsChirpChannel_Chirp(channel))
        d.HasChirp = true;
    }
  }
  // Example: if every channel has StoreAdc false, the series is unstored and its labels later get
  // a "#" prefix even with file storing active.
  d.Stored = someStored && Storing_FileIO();

  void* root = State_StimBase.Trees.DataRoot;
  // The new series goes under the last Group found at level 1 of the data tree; an empty tree or
  // no group fails.
  d.Group = root == nullptr ? nullptr : static_cast<GroupRecord*>(SearchLast_Tree(root, 1));
  if (d.Group == nullptr) return Fail(ConstStringRef("There is no Group in the Tree !"));

  // Slow acquisition is considered only when the sample interval exceeds 0.999999 and not in demo
  // mode. The potentiostat program also needs an HT template; otherwise d.Slow keeps its earlier
  // value.
  if (pool->SampleInterval > 0.999999 && !d.Demo) {
    if (ProgramKind_StimBase == KindPotentiostat_StimBase)
      d.Slow = State_StimBase.SlowAcqAllowed && pool->HtTemplate != 0;
    else
      d.Slow = State_StimBase.SlowAcqAllowed;
  }

  {
    // Pool channels are 1-based and the array is 0-based. At most Slots_StimRun channels are
    // passed to the amplifier mode check.
    AmplChannel_Kova5n channels[Slots_StimRun];
    const int32_t n = std::min(Channels(pool), Slots_StimRun);
    for (int32_t i = 0; i < n; ++i) channels[i] = AmplChannelOf(Channel(pool, i + 1));
    if (!CheckMode_Kova5n(channels, n)) return false;
  }
  if (!CompressionFieldsValid(pool)) return false;

  // Drops non-stored series still in the group before the new one is added; the per-sweep call in
  // DoSetupSweep passes false instead of true.
  RemoveNonStored_FileIO(d.Group, removed, true);

  void* series = nullptr;
  if (!AddSeries_TreeTools(State_StimBase.Trees.DataTree, d.Group, series, 0) || series == nullptr)
    return Fail(ConstStringRef("No Series added!"));
  d.Series = static_cast<SeriesRecord*>(series);
  Assign_Strings(d.Series->Method, d.MethodName);
  d.Series->MethodTag = d.MethodEntry;

  // When the stimulus copy or the analysis-plot copy fails, PoolStim is cleared;
  // SetupSweep_StimRun clears it again on its own failure path.
  if (!CopyStim()) {
    d.PoolStim = nullptr;
    return false;
  }
  if (!Hook_CopyOnlinePlot_OnlineDialog(In(d.FileStim->AnalysisName))) {
    d.PoolStim = nullptr;
    return Fail(ConstStringRef("Allocation of Analysis-Plot failed"));
  }

  // Continuous mode needs trace math to allow it for the copied stimulus and a successful
  // continuous set-up, after which it must be running. Otherwise ADC and trace buffers are
  // allocated and the display window is reconciled.
  if (Hook_AllowContinuous_TraceMath(d.FileStim) && Hook_SetupSequence_Continuous()) {
    if (!Hook_Running_Continuous()) return false;
  } else {
    if (!AllocateAdcAndTraceBuffers_ContAlloc()) return false;
    ReconcileDisplayWindow();
  }

  // A pending series comment is expanded into the series record; with ClearComment set it is
  // emptied afterwards, so it applies to one series only.
  if (State_StimBase.SeriesComment[0] != 0) {
    Hook_InterpretAndAssignComment_ProtMacros(In(State_StimBase.SeriesComment), Out(d.Series->Comment));
    if (Settings_Setup.ClearComment) {
      State_StimBase.SeriesComment[0] = 0;
      Hook_UpdateComment_ControlDialog();
    }
  }

  // Example: an unstored series with no caller label and stimulus entry "IV" is labelled "#IV". A
  // non-empty caller label replaces the entry name and is cleared, so it is used once.
  Assign_Strings(d.Series->Label, ConstStringRef(d.Stored ? "" : "#", 1));
  if (label.Chars != nullptr && label.Chars[0] != 0) {
    Concat_Strings(d.Series->Label, label);
    Clear_Strings(label);
  } else {
    Concat_Strings(d.Series->Label, d.FileStim->EntryName);
  }

  // The store flags of the series and of its stimulus copy both follow d.Stored.
  SetStore_Tree(d.Series, d.Stored);
  SetStore_Tree(d.FileStim, d.Stored);
  d.Series->PageWidth = GetPageWidth_StimRun(d.FileStim);
  d.Series->Time = GetTime_RealTime();
  State_StimBase.CurrentSeries = reinterpret_cast<TreeNodeHeader*>(d.Series);
  d.Series->AmplStateSeries = AddAmplSeries_Kova5n();
  SetFilterFactor_Kova5n(d.FileStim);

  // Runs only when some DA source is a lock-in stimulus. It checks the file copy's channels, which
  // hold resolved values, and skips off and virtual channels.
  if (lockInSource) {
    for (int32_t i = 1; i <= Channels(pool); ++i) {
      StimChannelRecord* channel = Channel(pool, i);
      if (channel->AdcMode == ModeOff_Stim || channel->AdcMode == ModeVirtual_Stim) continue;
      StimChannelRecord* fileChannel = Channel(d.FileStim, i);
      StimChannelRecord* source = fileChannel == nullptr ? nullptr : GetChannelDASource_StimDecode(fileChannel, d.FileStim);
      if (source == nullptr || !Hook_IsLockInStimulus_LockIn(source)) continue;
      if (!Hook_Verify_LockIn(d.FileStim, source, fileChannel))
        return Fail(ConstStringRef("SetupSeries - illegal LockIn parameters."));
    }
    Hook_StoreValues_LockIn(d.Series, d.FileStim);
  }

  // With FileFlush 2 on a stored series, the append is checked up front, except for probe series
  // after the first. An empty text means the check reported itself, so only false is returned.
  if (d.Stored && Settings_Setup.FileFlush == 2 && !(d.ProbeSeriesCount > 1 && d.ProbeSeries > 1)) {
    char text[256] = "";
    if (!CheckAppend_FileIO(d.Group, d.Series, text)) {
      if (text[0] == 0) return false;
      char shown[300] = "SetupSeries - ";
      Concat_Strings(shown, text);
      return Fail(shown);
    }
  }
  message[0] = 0;
  // Gap-free set-up comes last, after the series record and all its fields exist.
  if (!Hook_SetupSeries_GapFree(Out(message))) return Fail(In(message));
  return true;
}

}  // namespace stimrun

namespace {

using stimrun::Channel;
using stimrun::Channels;
using stimrun::Fail;
using stimrun::In;
using stimrun::Out;
using stimrun::AmplChannelOf;

// Tables are indexed by channel number 1 to MaxTraces_StimRun; slot 0 is left unused and 0 marks
// "no ID".
constexpr int32_t IdEntries = MaxTraces_StimRun + 1;

// Scans slots 1 to MaxTraces_StimRun only.
bool TraceIDIsUsed(const uint16_t* table, int32_t id) {
  for (int32_t i = 1; i <= MaxTraces_StimRun; ++i)
    if (table[i] == id) return true;
  return false;
}

// ADC modes from ModeAnalog_Stim to ModeVirtual_Stim inclusive get a main trace.
bool Measured(const StimChannelRecord* c) { return c->AdcMode >= ModeAnalog_Stim && c->AdcMode <= ModeVirtual_Stim; }

// Explicit IDs from build instructions win, automatic main IDs fill the gaps
// from 1, leak IDs follow above the highest main ID. Every ID, the single
// leaks of a leak-mode-2 channel included, must stay within 32.
bool ComputeTraceID(uint16_t* mainIds, uint16_t* leakIds) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  std::fill(mainIds, mainIds + IdEntries, 0);
  std::fill(leakIds, leakIds + IdEntries, 0);
  const int32_t channels = std::min(Channels(seq), MaxTraces_StimRun);
  int32_t highest = 0;
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(seq, i);
    if (!Measured(c)) continue;
    char message[128] = "";
    // An ID from the build instruction may be changed by the probe selector; below 1 means no
    // explicit ID.
    int32_t id = Hook_GetTraceID_TraceMath(In(c->BuildInstruction), Out(message));
    if (message[0] != 0) WriteAlertLine_TermIO(In(message));
    GetTraceID_ProbeSelector(seq, c, id);
    if (id < 1) continue;
    if (id > MaxTraces_StimRun) return Fail(ConstStringRef("TraceCount value in build instruction too large!"));
    if (TraceIDIsUsed(mainIds, id)) return Fail(ConstStringRef("Duplicated TraceCount definition in build instruction!"));
    mainIds[i] = uint16_t(id);
    highest = std::max(highest, id);
  }
  for (int32_t i = 1; i <= channels; ++i) {
    if (!Measured(Channel(seq, i)) || mainIds[i] != 0) continue;
    // Example: three measured channels, with channel 2 asking for ID 2, give channel 1 ID 1,
    // channel 3 ID 3, and highest 3.
    int32_t id = 1;
    while (id <= MaxTraces_StimRun && TraceIDIsUsed(mainIds, id)) ++id;
    if (id > MaxTraces_StimRun) return false;
    mainIds[i] = uint16_t(id);
    highest = std::max(highest, id);
  }
  // A negative leak count counts as zero.
  const int32_t leaks = std::max(seq->NumberLeaks, 0);
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(seq, i);
    // Continuing the example: channel 1 with leak mode 2 and four leaks gets leak ID 4 and
    // reserves 5 to 8 for single leaks, so the next leak channel starts at 9.
    if (c->AdcMode != ModeAnalog_Stim || (c->LeakStoreMode != 1 && c->LeakStoreMode != 2)) continue;
    int32_t id = highest + 1;
    GetTraceIDLeak_ProbeSelector(seq, c, id);
    if (id > MaxTraces_StimRun) return Fail(ConstStringRef("TraceCount for Leak Trace too large!"));
    leakIds[i] = uint16_t(id);
    highest = id;
    if (c->LeakStoreMode == 2) {
      // The single leaks take the IDs after the averaged one, and the next
      // leak ID follows them; none of them may pass 32.
      highest = id + leaks;
      if (highest > MaxTraces_StimRun) return Fail(ConstStringRef("TraceCount for Leak Trace too large!"));
    }
  }
  return true;
}

// snprintf cuts the text to fit size.
void FormatInt(char* text, size_t size, const char* prefix, int32_t n) { std::snprintf(text, size, "%s%d", prefix, n); }

// Fills the trace at the given 1-based position, reinitialising a record already there with
// traceId or adding a new one. out is set once the record exists. The leak flag suppresses the
// monitor DataKind bits.
bool AppendTrace(SweepRecord* sweep, StimChannelRecord* channel, int32_t entry, int32_t traceId, double xStart,
                 TraceRecord*& out, int32_t position, bool stored, bool leak) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimulationRecord* seq = d.FileStim;
  StimChannelRecord* source = GetChannelDASource_StimDecode(channel, seq);
  if (source == nullptr) {
    WriteAlertLine_TermIO(ConstStringRef("AppendTrace - linked channel not found."));
    return false;
  }
  if (Hook_IsLockInChannel_LockIn(channel) && !Hook_IsLockInStimulus_LockIn(source)) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot generate LockIn Trace: \"Use for LockIn\" not activated."));
    return false;
  }
  if (Hook_IsChirpChannel_Chirp(channel) && (source->StimToDac & Spectroscopy_Stim) == 0) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot generate Spectroscopy Trace: not a \"Spectroscopy Chirp\" channel."));
    return false;
  }
  void* record = Get_Tree(sweep, position);
  if (record == nullptr) {
    if (!AddTrace_TreeTools(State_StimBase.Trees.DataTree, sweep, record, traceId) || record == nullptr) return false;
  } else {
    InitializeTrace_TreeTools(*static_cast<TraceRecord*>(record), traceId);
  }
  auto* t = static_cast<TraceRecord*>(record);
  out = t;
  SetStore_Tree(t, stored);
  Assign_Strings(t->YUnit, channel->AdcUnit);
  // StoreAsReal gives DataFormat 2, anything else 0.
  t->DataFormat = (channel->CompressionMode & StoreAsReal_Stim) != 0 ? 2 : 0;
  if (!leak) {
    AmplChannel_Kova5n a = AmplChannelOf(channel);
    if (channel->AdcMode == ModeAnalog_Stim && IsImonAdc_Kova5n(a))
      t->DataKind |= CurrentMonitor_Pulsed;
    else if (channel->AdcMode == ModeAnalog_Stim && IsVmonAdc_Kova5n(a))
      t->DataKind |= VoltageMonitor_Pulsed;
  }
  t->SourceKind = channel->AdcMode;
  t->SourceNumber = channel->AdcChannel;
  t->DAChannel = channel->LinkChannel;
  t->ADChannel = entry;
  t->TraceAuxInt2 = entry;
  t->YOffset = 0.0;
  t->XStart = xStart;
  // Example: compression factor 4 at a sample interval of 2e-5 gives 8e-5; a factor of 0 or less
  // counts as 1.
  t->XInterval = std::max(channel->CompressionFactor, 1) * seq->SampleInterval;
  const int32_t adc = channel->AdcChannel;
  switch (channel->AdcMode) {
    case ModeAnalog_Stim: {
      t->YRange = GetYRange_Amplifier(adc);
      // Later sweeps take YRange from the trace at the same position in the series' first sweep,
      // so all sweeps share one range.
      if (sweep->SweepCount > 1 && d.Series != nullptr) {
        auto* first = static_cast<SweepRecord*>(Get_Tree(d.Series, 1));
        TraceRecord* same = first == nullptr || first == sweep ? nullptr : stimrun::TraceAt(first, position);
        if (same != nullptr) t->YRange = same->YRange;
      }
      // ADCs 0 to 15 scale by the digitizer's factor over the units table and take its name.
      // Indices 16 to 21 scale by 1 / units, and any other index gets 1. A zero units entry always
      // gives a scaler of 1.
      if (adc >= 0 && adc < 16) {
        const double units = AdcUnitsPerVolt_BrioBase[adc];
        t->DataScaler = units == 0.0 ? 1.0 : std::abs(IO_Digitizer.adChannels[adc].factor / units);
        Assign_Strings(t->Label, IO_Digitizer.adChannels[adc].name);
      } else {
        const double units = adc >= 0 && adc < 22 ? AdcUnitsPerVolt_BrioBase[adc] : 0.0;
        t->DataScaler = units == 0.0 ? 1.0 : 1.0 / units;
        if (adc == 18)
          Assign_Strings(t->Label, ConstStringRef("MuxAdc"));
        else if (adc == 21)
          Assign_Strings(t->Label, ConstStringRef("MuxAdc2"));
        else
          FormatInt(t->Label, sizeof t->Label, "Adc-", adc);
      }
      t->RawOffset = 0.0;
      // The amplifier's leak compensation may adjust the scaler; real-valued formats 2 and 3 then
      // override it back to 1.
      HardLeakComp_GetDataScaler_Amplifier(t->DataScaler);
      if (t->DataFormat == 2 || t->DataFormat == 3) {
        t->DataScaler = 1.0;
        t->RawOffset = 0.0;
      }
      break;
    }
    case ModeDigitalPort_Stim:
      t->DataScaler = 1.0;
      t->RawOffset = 0.0;
      t->YRange = 32768.0;
      Assign_Strings(t->Label, ConstStringRef("Digital"));
      break;
    case ModeDigitalBit_Stim:
      t->DataScaler = 1.0;
      t->RawOffset = 0.0;
      // Example: bit 3 gives 8; bits above 14 give 32768, and a negative bit gives 1.
      t->YRange = adc > 14 ? 32768.0 : double(1 << std::max(int32_t(adc), int32_t(0)));
      FormatInt(t->Label, sizeof t->Label, "Dig-", adc);
      break;
    case ModeVirtual_Stim:
      t->DataScaler = 1.0;
      t->RawOffset = 0.0;
      t->YRange = 1.024;
      t->DataKind |= ComputedTrace_Pulsed;
      if (Hook_IsLockInChannel_LockIn(channel))
        Hook_FillTraceFields_LockIn(t, channel);
      else if (Hook_IsChirpChannel_Chirp(channel))
        Hook_FillTraceFields_Chirp(sweep, t, seq);
      else
        Hook_FillTraceFields_SqVoltammetry(t, seq);
      break;
    default:
      t->DataScaler = 1.0;
      t->RawOffset = 0.0;
      t->YRange = 1.024;
      Assign_Strings(t->Label, ConstStringRef("empty"));
      break;
  }
  Hook_GetDataFactor_Amplifier(t);  // the amplifier installs GetDataFactor here
  char message[128] = "";
  // Build-instruction warnings are printed to the terminal but never fail the trace.
  Hook_GetYRange_TraceMath(t, In(channel->BuildInstruction), Out(message));
  if (message[0] != 0) WriteAlertLine_TermIO(In(message));
  Hook_GetNoCont_TraceMath(t, In(channel->BuildInstruction));
  message[0] = 0;
  Hook_GetName_TraceMath(t, In(channel->BuildInstruction), Out(message));
  if (message[0] != 0) WriteAlertLine_TermIO(In(message));
  message[0] = 0;
  Hook_IsParametric_TraceMath(t, In(channel->BuildInstruction), Out(message));
  if (message[0] != 0) WriteAlertLine_TermIO(In(message));
  Hook_FillTraceFields_Photometry(d.Series, sweep, t, seq, channel);
  // The "#" prefix goes on after every hook has set the label.
  if (!stored) Insert_Strings(t->Label, ConstStringRef("#"), 0);
  return true;
}

enum class LeakKind { Averaged = 1, Single = 2, NotStored = 3 };

// Needs the channel's main trace already in ChannelTrace[entry], so main traces must be appended
// first. Single leaks take the base leak ID plus the index (base 4, index 2 gives 6); averaged and
// not-stored leaks use the base.
bool AppendOneLeak(SweepRecord* sweep, StimChannelRecord* channel, const uint16_t* leakIds, int32_t entry,
                   int32_t leakIndex, LeakKind kind, double xStart, TraceRecord*& out, int32_t position, bool stored) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const int32_t id = leakIds[entry] + (kind == LeakKind::Single ? leakIndex : 0);
  TraceRecord* main = d.ChannelTrace[entry];
  if (main == nullptr) {
    d.PoolStim = nullptr;
    return false;
  }
  if (!AppendTrace(sweep, channel, entry, id, xStart, out, position, stored, true)) {
    d.PoolStim = nullptr;
    return false;
  }
  // Every leak's LeakCount points back to the main trace's TraceCount. The main trace gets the
  // newest index in LeakTraces, and on index 1 of a non-single leak it gets that leak's TraceCount
  // as LeakCount.
  if (kind == LeakKind::Single) {
    out->LeakTraces = leakIndex;
  } else {
    if (leakIndex == 1) main->LeakCount = out->TraceCount;
    out->LeakTraces = 0;
  }
  main->LeakTraces = leakIndex;
  out->LeakCount = main->TraceCount;
  out->DataKind |= LeakTrace_Pulsed;
  char label[32];
  // Single leaks are relabelled by the caller right after this.
  std::snprintf(label, sizeof label, "%sLeak_%d", stored ? "" : "#", main->TraceCount);
  Assign_Strings(out->Label, label);
  return true;
}

// Prepares one sweep: it sets up the series if new, picks or adds the sweep record, regenerates
// the stimulus when needed, and builds the traces in a fixed order. It then trims leftover traces
// and records holdings.
bool DoSetupSweep(StringRef label, StimulationRecord* pool, bool newSeries, int32_t sweepNumber, bool interactive,
                  bool correctInterval, bool demo, bool& removed) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Sweep numbers below 1 become 1.
  sweepNumber = std::max(sweepNumber, int32_t(1));
  d.PoolStim = pool;
  d.SweepRead = false;
  d.SweepNumber = sweepNumber;
  d.Interactive = interactive;
  d.Demo = demo;
  if (newSeries && !stimrun::SetupSeries(label, removed, correctInterval)) return false;
  if (d.Group == nullptr) return Fail(ConstStringRef("Group of Sweep not defined !"));
  if (d.Series == nullptr) return Fail(ConstStringRef("Series of Sweep not defined !"));
  if (d.FileStim == nullptr) return Fail(ConstStringRef("Stim of Sweep not defined !"));
  if (!newSeries && d.Stored && GetStore_Tree(d.Series)) RemoveNonStored_FileIO(d.Group, removed, false);

  // The stimulus is regenerated when the probe selector changed channels, for a new series, or
  // while no main points exist yet.
  bool regenerate = DisableChannels_ProbeSelector(pool, d.FileStim, d.ProbeMode != 0);
  regenerate = regenerate || newSeries || d.MainPoints <= 0;

  // A continuing stored series gets a new sweep record. Otherwise the series' first sweep is
  // reused, or added when missing, so each sweep of an unstored series overwrites sweep 1.
  if (!newSeries && d.Stored)
    d.Sweep = nullptr;
  else
    d.Sweep = static_cast<SweepRecord*>(Get_Tree(d.Series, 1));

  uint16_t mainIds[IdEntries];
  uint16_t leakIds[IdEntries];
  if (!ComputeTraceID(mainIds, leakIds)) return Fail(ConstStringRef("Error computing TraceCount !"));

  if (d.Sweep == nullptr) {
    void* sweep = nullptr;
    if (!AddSweep_TreeTools(State_StimBase.Trees.DataTree, d.Series, sweep, sweepNumber) || sweep == nullptr)
      return Fail(ConstStringRef("No Sweep added"));
    d.Sweep = static_cast<SweepRecord*>(sweep);
  } else {
    InitializeSweep_TreeTools(*d.Sweep, sweepNumber);
  }
  SweepRecord* sweep = d.Sweep;
  SetSweepLabel_ProbeSelector(pool, reinterpret_cast<TreeNodeHeader*>(sweep), d.ProbeMode != 0);
  // A pending sweep label is appended once and then cleared.
  if (State_StimBase.SweepLabel[0] != 0) {
    Concat_Strings(sweep->Label, State_StimBase.SweepLabel);
    State_StimBase.SweepLabel[0] = 0;
  }
  if (!d.Stored) Insert_Strings(sweep->Label, ConstStringRef("#"), 0);

  if (regenerate && !Hook_BuildStimulus_GapFree()) return false;
  if (regenerate || !ValidSeq_StimGen(pool, d.SweepNumber)) {
    if (!Stimulus_StimGen(pool, sweepNumber, d.MainPoints, d.LeakPoints, d.SwitchChannel, d.SwitchSegment,
                          Hook_IsGapFree_GapFree()))
      return false;
  }

  double segmentStart = 0.0;
  // One x start, taken from the data delay for this sweep number, is shared by every trace of the
  // sweep.
  const double xStart = DataDelay_StimDecode(d.SweepNumber, d.FileStim, segmentStart);
  sweep->Acquiring = true;
  sweep->StimCount = Entries_Tree(State_StimBase.Trees.StimRoot);
  sweep->Time = 0.0;
  sweep->Timer = 0.0;

  StimulationRecord* seq = d.FileStim;
  const int32_t channels = std::min(Channels(seq), MaxTraces_StimRun);
  const int32_t leaks = std::max(seq->NumberLeaks, 0);
  // Traces go in this order: stored mains, stored leaks (averaged, then singles), unstored mains,
  // then not-stored leaks. position counts from 1 and must stay within MaxTraces_StimRun.
  std::memset(d.ChannelTrace, 0, sizeof d.ChannelTrace);
  int32_t position = 0;
  TraceRecord* trace = nullptr;
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(seq, i);
    if (!c->StoreAdc || !Measured(c)) continue;
    if (++position > MaxTraces_StimRun) return false;
    if (!AppendTrace(sweep, c, i, mainIds[i], xStart, trace, position, d.Stored, false)) return false;
    // Only channels below Slots_StimRun are remembered; a leak on any other channel finds no main
    // trace and fails.
    if (i < Slots_StimRun) d.ChannelTrace[i] = trace;
  }
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(seq, i);
    if (!c->StoreAdc || c->AdcMode != ModeAnalog_Stim || (c->LeakStoreMode != 1 && c->LeakStoreMode != 2)) continue;
    if (++position > MaxTraces_StimRun) return false;
    if (!AppendOneLeak(sweep, c, leakIds, i, 1, LeakKind::Averaged, xStart, trace, position, d.Stored)) return false;
    if (c->LeakStoreMode != 2) continue;
    // Single leaks stop being added once position reaches MaxTraces_StimRun.
    for (int32_t leak = 1; leak <= leaks && position < MaxTraces_StimRun; ++leak) {
      ++position;
      if (!AppendOneLeak(sweep, c, leakIds, i, leak, LeakKind::Single, xStart, trace, position, d.Stored))
        return false;
      char text[32];
      // Example: the second single leak of main trace 1 on a stored series is labelled "Leak2_1".
      std::snprintf(text, sizeof text, "%sLeak%d_%d", d.Stored ? "" : "#", leak, trace->LeakCount);
      Assign_Strings(trace->Label, text);
    }
  }
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(seq, i);
    if (c->StoreAdc || !Measured(c)) continue;
    if (++position > MaxTraces_StimRun) return false;
    if (!AppendTrace(sweep, c, i, mainIds[i], xStart, trace, position, false, false)) return false;
    if (i < Slots_StimRun) d.ChannelTrace[i] = trace;
  }
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(seq, i);
    // Takes analog channels with a nonzero leak mode whose ADC is not stored, or whose leak mode
    // is 3.
    if (c->AdcMode != ModeAnalog_Stim || c->LeakStoreMode == 0 || (c->StoreAdc && c->LeakStoreMode != 3)) continue;
    if (++position > MaxTraces_StimRun) return false;
    if (!AppendOneLeak(sweep, c, leakIds, i, 1, LeakKind::NotStored, xStart, trace, position, false)) return false;
  }
  // A sweep record reused from before may hold more traces than this sweep makes.
  while (stimrun::Traces(sweep) > position) {
    // Deletes from the end so the remaining positions stay valid.
    void* extra = Get_Tree(sweep, stimrun::Traces(sweep));
    Delete_Tree(State_StimBase.Trees.DataTree, extra);
  }

  // On the first sweep, the file copy takes the holdings that SetupSeries wrote into the pool's DA
  // sources.
  if (d.SweepNumber < 2) {
    const int32_t n = std::min(Channels(pool), Channels(seq));
    for (int32_t i = 1; i <= n; ++i) Channel(seq, i)->Holding = Channel(pool, i)->Holding;
  }
  // The generator keeps a holding per DA channel it drives; the sweep has room for 16.
  for (int32_t k = 0; k < 16; ++k) sweep->DAHolding[k] = k < Slots_StimGen ? StimHolding_StimGen[k] : 0.0;
  // Running averaging is set up for this sweep, told whether continuous mode is running.
  return Hook_InitAverage_TraceBuffer(d.RunningAverage, Hook_Running_Continuous());
}

}  // namespace

// Public entry point. On failure it collapses the probe sequence, removes the partly built sweep
// of a stored series, and clears PoolStim. It resets the tree selection when anything was removed.
bool SetupSweep_StimRun(StringRef label, StimulationRecord* pool, bool newSeries, int32_t sweepNumber,
                        bool interactive, bool correctSampleInterval, bool demo) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // A probe index past the probe count wraps back to 1.
  if (d.ProbeIndex > d.ProbeCount) d.ProbeIndex = 1;
  bool removed = false;
  if (DoSetupSweep(label, pool, newSeries, sweepNumber, interactive, correctSampleInterval, demo, removed)) return true;
  int32_t count = d.ProbeMode;
  CollapseStimSeq_ProbeSelector(pool, count, false);
  if (d.Group != nullptr && d.Series != nullptr && d.Stored) {
    stimrun::RemoveSweep();
    removed = true;
  }
  d.PoolStim = nullptr;
  if (removed) stimrun::ResetTreeSelection();
  return false;
}
