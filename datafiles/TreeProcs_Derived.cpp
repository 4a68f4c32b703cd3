// Derived data from the marked traces of the Replay target: zero offsets
// recomputed, averages of sweeps and series, duplicates, single-sweep series
// collapsed into one, and compression. New records are appended to the open
// set; a read-only set keeps their samples in the temporary data file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "appenv/Mouse.h"
#include "datafiles/AmplTree.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeProcsInternal.h"
#include "datafiles/TreeTools.h"
#include "datafiles/VectorUt.h"
#include "dialogs/DialogUt.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "runtime/VectorReal.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

namespace {

TreeHandle& Trees() { return State_StimBase.Trees; }
TraceRecord* AsTrace(void* record) { return static_cast<TraceRecord*>(record); }
SweepRecord* AsSweep(void* record) { return static_cast<SweepRecord*>(record); }
SeriesRecord* AsSeries(void* record) { return static_cast<SeriesRecord*>(record); }

// Writes the message to the notebook and answers FALSE, so a failing step can end with return
// Fail(...).
bool Fail(ConstStringRef message) {
  WriteAlertLine_TermIO(message);
  return false;
}

// The sweep's StimCount is the entry of its stimulation sequence under StimRoot; NIL for a NIL
// sweep.
StimulationRecord* SequenceOf(void* sweep) {
  if (sweep == nullptr) return nullptr;
  return Sequence_Stim(Trees().StimRoot, AsSweep(sweep)->StimCount);
}

// TRUE only when the facts can be read and they mark the trace as a lock-in or chirp result.
bool IsComputedResult(TraceRecord* trace) {
  StimTraceFacts facts{};
  return Hook_TraceFacts_Pulsed(trace, facts) && (facts.lockInResult || facts.chirpResult);
}

// ---- Building blocks.

bool CreateTrace(TraceRecord* source, void* sweep, TraceRecord*& trace, bool store, bool clear) {
  // The display's buffer for the source's DisplayIndex; it becomes the new trace's samples when
  // clear is asked, and without it no trace is made.
  float* slot = nullptr;
  if (!Hook_AllocateTempBuffer_Display(source->DisplayIndex, slot)) return false;
  void* record = nullptr;
  if (!AddTrace_TreeTools(Trees().DataTree, sweep, record, source->DisplayIndex)) return Fail("No Trace added");
  trace = AsTrace(record);
  // The new record starts as a full copy of the source; the lines after it reset what must not be
  // shared: mark, heap and loaded samples.
  std::memcpy(trace, source, sizeof(TraceRecord));
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  trace->InTempFile = useTemp;
  trace->Mark = 0;
  trace->SampleHeap = nullptr;
  trace->FirstLoaded = 0;
  trace->BufferBytes = 0;
  // The source's loaded samples stay the source's: a copy never borrows them.
  trace->SampleBuffer = nullptr;
  trace->LoadedPoints = 0;
  // clear gives a trace of zeros in Real32 with neutral scaling, capped at MaxSamplePoints: a
  // 50000-point source with a cap of 32768 gets 32768 zeros and AverageCount 0.
  if (clear) {
    trace->DataPoints = std::min(trace->DataPoints, State_StimBase.MaxSamplePoints);
    trace->FileOffset = 0;
    trace->DataChecksum = 0;
    trace->AverageCount = 0;
    trace->DataFormat = Real32_VectorUt;
    trace->ZeroOffset = 0.0;
    trace->SampleBuffer = slot;
    trace->DataScaler = 1.0;
    trace->DataFactor = 1.0;
    trace->DataOffset = 0.0;
    trace->LoadedPoints = trace->DataPoints;
    Set_VectorReal(slot, trace->DataPoints, 0.0);
  }
  // Without store and clear the copy still names the source's FileOffset; Duplicate relies on that
  // and copies the samples itself.
  if (store && !StoreTrace_DataFile(trace, 0, false, true)) return Fail("Storing trace failed.");
  return true;
}

bool CreateTraces(void* sourceSweep, void* sweep, bool store, bool clear) {
  // One trace per source trace, in order; the first failure stops the loop and the traces made
  // before it stay.
  for (int32_t n = 1; n <= Entries_Tree(sourceSweep); ++n) {
    TraceRecord* trace = nullptr;
    if (!CreateTrace(AsTrace(Get_Tree(sourceSweep, n)), sweep, trace, store, clear)) return false;
  }
  return true;
}

bool CreateSweep(void* sourceSweep, void* series, void* stimulation, int32_t count, void*& sweep) {
  if (!AddSweep_TreeTools(Trees().DataTree, series, sweep, count)) return false;
  std::memcpy(sweep, sourceSweep, sizeof(SweepRecord));
  AsSweep(sweep)->Mark = 0;
  // The sweep points at the new sequence by its entry number, not at the source's sequence.
  AsSweep(sweep)->StimCount = GetEntry_Tree(stimulation);
  return true;
}

bool CreateSeries(void* sourceGroup, void* sourceSeries, int32_t sweeps, ConstStringRef prefix, bool newGroup,
                  void*& group, void*& series, void*& stimulation) {
  TreeHandle& t = Trees();
  series = nullptr;
  stimulation = nullptr;
  // The target group is the root's last group, unless a new one is made below.
  group = Get_Tree(t.DataRoot, Entries_Tree(t.DataRoot));
  // A new group labelled "TempData", with the source group's experiment number, is added only when
  // one is asked for, the last group is not empty and the set is neither read-write nor has an
  // open temporary file.
  if (group != nullptr && newGroup && Entries_Tree(group) > 0 && !t.ReadWrite && !t.TempFile.open) {
    if (!AddGroup_TreeTools(t.DataTree, t.DataRoot, group,
                            static_cast<GroupRecord*>(sourceGroup)->ExperimentNumber, 0))
      group = nullptr;
    if (group != nullptr) Assign_Strings(static_cast<GroupRecord*>(group)->Label, "TempData");
  }
  if (group == nullptr) return Fail("No Group found!");
  void* firstSweep = Get_Tree(sourceSeries, 1);
  if (firstSweep == nullptr) return Fail("No Sweep found!");
  void* sourceStim = SequenceOf(firstSweep);
  if (sourceStim == nullptr) return Fail("No Stimulation found!");
  // After this point a failure leaves the new series in the tree; the callers remove it with
  // RemoveMade.
  if (!AddSeries_TreeTools(t.DataTree, group, series, 0)) {
    series = nullptr;
    return Fail("No Series added!");
  }
  // The source's sequence is appended as the last entry of StimRoot and fetched back from that
  // entry.
  const int32_t entry = Entries_Tree(t.StimRoot) + 1;
  if (!Copy_Tree(t.StimTree, sourceStim, t.StimRoot, entry)) return Fail("Allocation of sequence in StimTree failed");
  stimulation = Get_Tree(t.StimRoot, entry);
  if (stimulation == nullptr) return Fail("No Stimulation added");
  std::memcpy(series, sourceSeries, sizeof(SeriesRecord));
  SeriesRecord* s = AsSeries(series);
  s->Mark = 0;
  s->NumberSweeps = sweeps;
  const int32_t count = Entries_Tree(group);
  // The series number continues from the series before it in the group; a first series keeps the
  // source's number.
  if (count > 1) s->SeriesCount = AsSeries(Get_Tree(group, count - 1))->SeriesCount + 1;
  // The prefix is skipped when the label already starts with its first character, so averaging an
  // average does not give "**".
  if (Length_Strings(prefix) > 0 && prefix.Chars[0] != s->Label[0]) Insert_Strings(s->Label, prefix, 0);
  if (s->AmplStateSeries > 0 && t.AmplTree != nullptr) {
    AmplSeriesRecord* states = GetSeries_AmplTree(sourceSeries);
    if (states != nullptr &&
        !Copy_Tree(t.AmplTree, states, t.AmplRoot, Entries_Tree(t.AmplRoot) + 1))
      return Fail("Allocation of amplifier records failed");
  }
  return true;
}

// Removes a record with everything below it. The operations run in
// marked-targets mode, where a removal leaves unmarked traces behind: what
// they made, and a sweep collapse has moved, holds none that are marked.
void RemoveWhole(void* record) {
  // Remove_FileIO is run with marked-targets mode off, so the whole record goes; the mode is
  // restored after it.
  bool& markedOnly = State_StimBase.MarkedOnly;
  const bool saved = markedOnly;
  markedOnly = false;
  Remove_FileIO(record, true, false);
  markedOnly = saved;
}

// Also sets the caller's variable to NIL, so the removed series is not used again.
void RemoveMade(void*& series) {
  if (series != nullptr) RemoveWhole(series);
  series = nullptr;
}

bool CreateSeriesAndSweep(void* sourceGroup, void* sourceSeries, ConstStringRef prefix, bool newGroup, void*& group,
                          void*& series, bool allSweeps, bool store, bool clear) {
  // All source sweeps, or only the first one when a single sweep is made.
  const int32_t sweeps = allSweeps ? Entries_Tree(sourceSeries) : 1;
  void* stimulation = nullptr;
  bool ok = CreateSeries(sourceGroup, sourceSeries, sweeps, prefix, newGroup, group, series, stimulation);
  for (int32_t i = 1; ok && i <= sweeps; ++i) {
    void* sourceSweep = Get_Tree(sourceSeries, i);
    void* sweep = nullptr;
    ok = sourceSweep != nullptr ? true : Fail("Sweep not found!");
    ok = ok && CreateSweep(sourceSweep, series, stimulation, i, sweep) &&
         CreateTraces(sourceSweep, sweep, store, clear);
  }
  // Any failure removes the partly made series.
  if (!ok) RemoveMade(series);
  return ok;
}

bool AverageTraces(void* sourceSweep, TraceRecord* source, void* sweep, TraceRecord* trace) {
  // Only the samples both traces have are averaged.
  const int32_t n = std::min(source->DataPoints, trace->DataPoints);
  float* from = nullptr;
  float* into = nullptr;
  // A trace whose samples cannot be loaded is passed over, and the walk goes on.
  if (!LoadTempTrace_DataFile(sourceSweep, source, 0, from, n, 0, true, false)) return true;
  if (!LoadTempTrace_DataFile(sweep, trace, trace->DisplayIndex, into, n, 0, true, false)) return true;
  const double ns = source->AverageCount;
  const double nd = trace->AverageCount;
  if (nd < 1) {
    Copy_VectorReal(from, into, n);
  } else {
    // With ns source and nd earlier sweeps the result is (from*ns + into*nd)/(ns+nd): ns 1 and nd
    // 3 give into = from/3 + into, then times 3/4, that is from/4 + into*3/4.
    ScaleAndAdd_VectorReal(from, into, into, n, ns / nd);
    Scale_VectorReal(into, into, n, nd / (ns + nd), 0.0);
  }
  // The averaged samples are lent to the record only for storing; its own buffer and count are put
  // back after the store.
  float* const own = trace->SampleBuffer;
  const int32_t ownPoints = trace->LoadedPoints;
  trace->SampleBuffer = into;
  trace->LoadedPoints = n;
  trace->DataFormat = Real32_VectorUt;
  trace->DataFactor = trace->DataScaler = 1.0;
  trace->DataOffset = 0.0;
  const bool stored = StoreTrace_DataFile(trace, 0, false, true);
  trace->SampleBuffer = own;
  trace->LoadedPoints = own != nullptr ? ownPoints : 0;
  if (!stored) return Fail("Storing traces failed.");
  // The zero offset gets the same weights as the samples, and the counts add up.
  if (ns + nd > 0) trace->ZeroOffset = (source->ZeroOffset * ns + trace->ZeroOffset * nd) / (ns + nd);
  trace->AverageCount += source->AverageCount;
  return true;
}

// ---- The common frame.

struct Frame {
  // The cursor shape before the operation, restored by ProcessFinish.
  int32_t cursor;
  // The token of the blocked asynchronous updates, handed back by ProcessFinish.
  bool updates;
};

// Without marks, or when no group is found, it answers FALSE before updates are blocked, and the
// callers then return without ProcessFinish.
bool ProcessPrepare(Frame& frame) {
  if (!TargetHasMarks_TreeProcs()) return false;
  ForgetNodes_TreeProcs();
  frame.cursor = GetCursorShape_Mouse();
  TreeHandle& t = Trees();
  void* last = SearchLast_Tree(t.DataRoot, 1);
  if (last == nullptr) return Fail("No Group found!");
  BlockAsyncUpdates_DialogUt(frame.updates);
  Hook_StartRunning_ControlDialog(ConstStringRef("computing"));
  Hook_Wipe_Display();
  bool selectionChanged = false;
  // Records below the last group that were never stored are removed, and the write position of the
  // data file is reset, before new records are appended.
  RemoveNonStored_FileIO(last, selectionChanged, true);
  ResetCurrWritePos_DataFile();
  // Marked-targets mode with sweep marks ignored lasts until ProcessFinish.
  State_StimBase.MarkedOnly = true;
  State_StimBase.SweepMarksIgnored = true;
  return true;
}

void ProcessFinish(const Frame& frame) {
  State_StimBase.MarkedOnly = false;
  State_StimBase.SweepMarksIgnored = false;
  Hook_FlushTraces_Display();
  UpdateTreeWindow_TreeProcs();
  Hook_StopRunning_ControlDialog();
  SetCursorShape_Mouse(frame.cursor);
  RestoreAsyncUpdates_DialogUt(frame.updates);
}

// The walk of a target down to its traces, each marked one handed to TraceStep.
TraceProc_ForAll TraceStep = nullptr;

// Unmarked traces answer TRUE, so the walk goes on past them.
bool MarkedTrace(void* group, void* series, void* sweep, void* trace) {
  if (!GetMark_Tree(trace)) return true;
  return TraceStep(group, series, sweep, trace);
}
bool SweepWalk(void* group, void* series, void* sweep, bool) {
  return InSweep_ForAll(group, series, sweep, MarkedTrace, false);
}
bool SeriesWalk(void* group, void* series, bool flag) { return InSeries_ForAll(group, series, SweepWalk, flag); }
bool GroupWalk(void* group, bool flag) { return InGroup_ForAll(group, SeriesWalk, flag); }

// The step is kept in TraceStep for MarkedTrace. Sweep and trace targets are refused unless
// sweepsAndTraces: Average and Duplicate pass FALSE, Compress passes TRUE.
bool WalkTarget(TraceProc_ForAll step, bool sweepsAndTraces) {
  TreeHandle& t = Trees();
  TraceStep = step;
  if (t.Level >= 3 && !sweepsAndTraces) {
    OK_Alert("The selection in the tree must be a series, group, or root!");
    return false;
  }
  switch (t.Level) {
    case 0:
      return InRoot_ForAll(t.Root, GroupWalk, false);
    case 1:
      return GroupWalk(t.Group, false);
    case 2:
      return SeriesWalk(t.Group, t.Series, false);
    case 3:
      return SweepWalk(t.Group, t.Series, t.Sweep, false);
    case 4:
      return MarkedTrace(t.Group, t.Series, t.Sweep, t.Trace);
    // Level -1, no target, walks nothing and answers FALSE.
    default:
      return false;
  }
}

// ---- Averages.

bool averageAllSweeps = false;

// The sweep of the average series with the source sweep's number: the one
// at the same index when its number matches, else the first with it.
void* AverageSweepFor(void* sourceSweep) {
  // A sweep average adds every source sweep into the one average sweep.
  if (!averageAllSweeps) return AverageSweepPtr_TreeProcs;
  void* series = AverageSeriesPtr_TreeProcs;
  const int32_t count = AsSweep(sourceSweep)->SweepCount;
  void* same = Get_Tree(series, GetEntry_Tree(sourceSweep));
  // Example: a source sweep at entry 2 with SweepCount 2 goes into entry 2 when that has count 2;
  // otherwise the first average sweep with count 2 is searched, and with none the trace is passed
  // over.
  if (same != nullptr && AsSweep(same)->SweepCount == count) return same;
  for (int32_t n = 1; n <= Entries_Tree(series); ++n)
    if (AsSweep(Get_Tree(series, n))->SweepCount == count) return Get_Tree(series, n);
  return nullptr;
}

bool AverageStep(void* group, void* series, void* sweep, void* trace) {
  // The first marked trace makes the "*" series with cleared, stored traces of AverageCount 0, so
  // its first contribution is a plain copy.
  if (AverageSeriesPtr_TreeProcs == nullptr) {
    void* newGroup = nullptr;
    void* made = nullptr;
    if (!CreateSeriesAndSweep(group, series, "*", true, newGroup, made, averageAllSweeps, true, true)) return false;
    AverageSeriesPtr_TreeProcs = made;
    AverageSweepPtr_TreeProcs = Get_Tree(made, 1);
  }
  void* into = AverageSweepFor(sweep);
  if (into == nullptr) return true;
  // The average's trace is found by the source trace's DisplayIndex; without one the trace is
  // passed over.
  auto* counterpart = static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(into, AsTrace(trace)->DisplayIndex));
  if (counterpart == nullptr) return true;
  return AverageTraces(sweep, AsTrace(trace), into, counterpart);
}

void Average(bool allSweeps) {
  Frame frame{};
  if (!ProcessPrepare(frame)) return;
  averageAllSweeps = allSweeps;
  // A failed walk removes the partly made average series, so no half average stays in the tree.
  if (!WalkTarget(AverageStep, false) && AverageSeriesPtr_TreeProcs != nullptr) {
    RemoveMade(AverageSeriesPtr_TreeProcs);
    AverageSweepPtr_TreeProcs = nullptr;
  }
  ProcessFinish(frame);
}

// ---- Duplicates.

bool DuplicateStep(void* group, void* series, void* sweep, void* trace) {
  TreeHandle& t = Trees();
  // The last source nodes tell when a new group, series or sweep is reached: each new source
  // series gets a new target series, each new source sweep a new target sweep.
  if (group != LastSourceGroup_TreeProcs) {
    LastSourceGroup_TreeProcs = group;
    LastSourceSeries_TreeProcs = nullptr;
  }
  if (series != LastSourceSeries_TreeProcs) {
    LastSourceSeries_TreeProcs = series;
    LastSourceSweep_TreeProcs = nullptr;
    void* made = nullptr;
    if (!CreateSeries(group, series, AsSeries(series)->NumberSweeps, "", true, LastTargetGroup_TreeProcs, made,
                      LastTargetStim_TreeProcs)) {
      RemoveMade(made);
      return false;
    }
    LastTargetSeries_TreeProcs = made;
  }
  if (sweep != LastSourceSweep_TreeProcs) {
    LastSourceSweep_TreeProcs = sweep;
    // The copy of the sweep keeps the source's SweepCount.
    if (!CreateSweep(sweep, LastTargetSeries_TreeProcs, LastTargetStim_TreeProcs, AsSweep(sweep)->SweepCount,
                     LastTargetSweep_TreeProcs))
      return false;
  }
  TraceRecord* copy = nullptr;
  // The copy is neither stored nor cleared: it still names the source's samples until
  // CopyTrace_DataFile moves them.
  if (!CreateTrace(AsTrace(trace), LastTargetSweep_TreeProcs, copy, false, false)) return false;
  // The samples go to the end of the temporary file or of the data file, as the copy's InTempFile
  // says; a negative position stops the walk.
  int32_t position = copy->InTempFile ? GetWritePos_DataTempFile() : t.WritePosition;
  if (position < 0) return false;
  const int32_t before = position;
  // The copy's record, still naming the source's samples, is the one told
  // where they now lie and in which byte order: the source's stays as it is.
  if (!CopyTrace_DataFile(copy, !IsLittleEndian(), position, GetCurrFileHandle_DataFile(AsTrace(trace)),
                          GetCurrFileHandle_DataFile(copy)))
    return false;
  copy->FileOffset = before;
  // Only the data file's write position is kept in the handle; the temporary file keeps its own.
  if (!copy->InTempFile) t.WritePosition = position;
  return true;
}

// ---- Compression.

void DecideFactors(void* sweep) {
  // The factors are decided once per series from its first walked sweep; unmarked traces and
  // traces without a source channel get 0.
  StimulationRecord* sequence = SequenceOf(sweep);
  LastTargetStim_TreeProcs = sequence;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    TraceRecord* t = AsTrace(Get_Tree(sweep, n));
    StimChannelRecord* channel = GetTraceADSource_StimDecode(t, sequence);
    int32_t factor = 0;
    if (channel != nullptr && GetMark_Tree(t)) {
      if (MaxCompression_TreeProcs > 0) {
        const int32_t done = channel->CompressionFactor;
        // With a maximum the factor is what is left of it after the channel's earlier compression,
        // rounded up: a maximum of 10 and 3 done give 4.
        factor = (MaxCompression_TreeProcs + done - 1) / done;
      } else {
        factor = Compression_TreeProcs;
        // Without a maximum each marked trace gets the given factor, and the channel's factor
        // grows by it unless the trace is a computed result, so a later maximum sees the total.
        if (!IsComputedResult(t)) channel->CompressionFactor *= Compression_TreeProcs;
      }
    }
    // Display indices outside 0..32 are not recorded, and CompressStep then uses 0 for them.
    if (t->DisplayIndex >= 0 && t->DisplayIndex <= 32) TraceCommpression_TreeProcs[t->DisplayIndex] = factor;
  }
}

bool CompressStep(void* group, void* series, void* sweep, void* trace) {
  TraceRecord* t = AsTrace(trace);
  // A stored trace of a read-only set stops the walk with a message naming it by group, series,
  // sweep and display index.
  if (!t->InTempFile && !Trees().ReadWrite) {
    char line[128] = "Trace is read-only: TRACE_";
    Integer_Decode(static_cast<GroupRecord*>(group)->GroupCount, line, 0);
    Concat_Strings(line, "_");
    Integer_Decode(AsSeries(series)->SeriesCount, line, 0);
    Concat_Strings(line, "_");
    Integer_Decode(AsSweep(sweep)->SweepCount, line, 0);
    Concat_Strings(line, "_");
    Integer_Decode(t->DisplayIndex, line, 0);
    Concat_Strings(line, " - Series: ");
    Concat_Strings(line, AsSeries(series)->Label);
    return Fail(line);
  }
  // Later sweeps of the same series reuse the factors decided at its first sweep.
  if (series != LastTargetSeries_TreeProcs) {
    LastTargetSeries_TreeProcs = series;
    DecideFactors(sweep);
  }
  const int32_t factor =
      t->DisplayIndex >= 0 && t->DisplayIndex <= 32 ? TraceCommpression_TreeProcs[t->DisplayIndex] : 0;
  // Factors of 0 and 1 leave the trace as it is and count as success.
  return factor <= 1 || CompressTrace_DataFile(t, factor);
}

// ---- Collapse.

bool RejectStimForCollapse(void* sweep) {
  // Answers TRUE to refuse the collapse. Up to 64 source channels are remembered for dropping
  // increments.
  StimulationRecord* sequence = SequenceOf(sweep);
  StimChannelRecord* channels[64] = {};
  int32_t count = 0;
  bool increments = false;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    StimChannelRecord* channel = GetTraceDASource_StimDecode(Get_Tree(sweep, n), sequence);
    if (channel == nullptr) {
      WriteAlertLine_TermIO("Source stimulus channel not found.");
      return true;
    }
    if (count < 64) channels[count++] = channel;
    for (int32_t s = 1; s <= Entries_Tree(channel); ++s) {
      const StimSegmentRecord* segment = Segment_Stim(channel, s);
      if (segment->DeltaVIncrement != 0.0 || segment->DeltaTIncrement != 0.0) increments = true;
    }
  }
  if (!increments) return false;
  // Increments are refused in any sweep but the first; in a first sweep they are set to 0.
  if (AsSweep(sweep)->SweepCount > 1) {
    WriteAlertLine_TermIO("Only Series without stimulus increments can be collapsed.");
    return true;
  }
  // The first sweep of a sequence does not see its increments: drop them.
  for (int32_t c = 0; c < count; ++c)
    for (int32_t s = 1; s <= Entries_Tree(channels[c]); ++s) {
      StimSegmentRecord* segment = Segment_Stim(channels[c], s);
      segment->DeltaVIncrement = 0.0;
      segment->DeltaTIncrement = 0.0;
    }
  return false;
}

void Star(char* label) {
  // Adds "*" only once; the label is taken as 31 characters long.
  if (label[0] != '*') Insert_Strings(StringRef(label, 31), "*", 0);
}

// One series of a collapse; removed tells the group's walk that it went.
bool CollapseSeries(void* series, bool& removed) {
  removed = false;
  // Unmarked series and series whose only sweep is unmarked are passed over without error.
  if (!GetMark_Tree(series)) return true;
  if (Entries_Tree(series) != 1) return Fail("Only Series with 1 sweep can be collapsed.");
  void* sweep = Get_Tree(series, 1);
  if (!GetMark_Tree(sweep)) return true;
  if (RejectStimForCollapse(sweep)) return false;
  // The first series collapsed becomes the destination: its one sweep stays, its sequence gets one
  // sweep and its label a "*".
  if (LastTargetSeries_TreeProcs == nullptr) {
    LastTargetSeries_TreeProcs = series;
    LastTargetSweep_TreeProcs = sweep;
    auto* sequence = SequenceOf(sweep);
    LastTargetStim_TreeProcs = sequence;
    if (sequence != nullptr) sequence->NumberSweeps = 1;
    Star(AsSeries(series)->Label);
  } else {
    void* destination = LastTargetSeries_TreeProcs;
    const int32_t position = Entries_Tree(destination) + 1;
    // Later sweeps are copied to the end of the destination and take the stimulation of its first
    // sweep and the next sweep number, so the destination's sequence counts one sweep more.
    if (!Copy_Tree(Trees().DataTree, sweep, destination, position)) return Fail("Moving Sweep failed.");
    SweepRecord* copy = AsSweep(Get_Tree(destination, position));
    SweepRecord* previous = AsSweep(LastTargetSweep_TreeProcs);
    copy->SweepFlags |= 1u;
    copy->Mark = 0;
    copy->StimCount = AsSweep(Get_Tree(destination, 1))->StimCount;
    copy->SweepCount = previous->SweepCount + 1;
    LastTargetSweep_TreeProcs = copy;
    AsSeries(destination)->NumberSweeps = Entries_Tree(destination);
    if (auto* sequence = static_cast<StimulationRecord*>(LastTargetStim_TreeProcs)) sequence->NumberSweeps += 1;
    // The samples stay where they are: the copy names the same file positions.
    RemoveWhole(sweep);
    // After the removal the caller does not advance to the next series.
    removed = true;
  }
  Star(AsSweep(LastTargetSweep_TreeProcs)->Label);
  return true;
}

bool CollapseGroup(void* group) {
  // Entries are read again on each pass, since a collapsed series leaves the group.
  for (int32_t n = 1; n <= Entries_Tree(group);) {
    bool removed = false;
    if (!CollapseSeries(Get_Tree(group, n), removed)) return false;
    if (!removed) ++n;
  }
  return true;
}

// ---- Zero offsets.

bool ZeroTraceStep(void*, void*, void* sweep, void* trace) {
  TraceRecord* t = AsTrace(trace);
  // Only the marked, visible trace with the chosen display index, whose loaded part starts at
  // sample 0, is recomputed; the others are passed over.
  if (!GetMark_Tree(t) || !Hook_IsVisible_Display(t) || t->DisplayIndex != ZeroTrace_TreeProcs ||
      t->FirstLoaded != 0)
    return true;
  StimulationRecord* sequence = SequenceOf(sweep);
  StimChannelRecord* channel = IsComputedResult(t) ? Hook_GetSelfChannel_LockIn(t, sequence)
                                                   : GetTraceADSource_StimDecode(t, sequence);
  if (channel == nullptr) return true;
  // A nonzero segment from the dialog wins over the channel's zero segment and is written back
  // into the channel; a segment of 0 or less clears the offset.
  const int32_t segment = ZeroSegment_TreeProcs != 0 ? ZeroSegment_TreeProcs : channel->ZeroOffsetSegment;
  if (segment > 0) {
    ComputeZeroData_VectorUt(sweep, t, sequence, segment, ZeroLeftBound_TreeProcs, ZeroRightBound_TreeProcs);
    channel->ZeroOffsetSegment = segment;
  } else {
    t->ZeroOffset = 0.0;
  }
  return true;
}

bool ZeroSweepStep(void* group, void* series, void* sweep, bool) {
  // The sweep is drawn first, so its traces are loaded before visibility is asked.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return true;  // a sweep that cannot be shown is passed over
  return InSweep_ForAll(group, series, sweep, ZeroTraceStep, false);
}
bool ZeroSeriesStep(void* group, void* series, bool flag) {
  // The tree selection follows the walk, so the series and group being worked on are the current
  // ones.
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, ZeroSweepStep, flag);
}
bool ZeroGroupStep(void* group, bool flag) {
  MoveSelection_TreeProcs(Trees().Root, group, 1);
  return InGroup_ForAll(group, ZeroSeriesStep, flag);
}

// The bounds asked until they make sense; FALSE when cancelled.
bool AskZeroBounds() {
  int32_t trace = ZeroTrace_TreeProcs;
  // The bounds are kept as fractions and asked as percent: 0.25 is shown as 25.
  int32_t left = int32_t(std::lround(ZeroLeftBound_TreeProcs * 100.0));
  int32_t right = int32_t(std::lround(ZeroRightBound_TreeProcs * 100.0));
  int32_t segment = ZeroSegment_TreeProcs;
  int32_t refused[4] = {};
  bool wasRefused = false;
  for (;;) {
    if (!Four_InputDialog("Recompute zero offset of visible traces:", "target trace (1..32)", &trace,
                          Int32_InputDialog, "left bound [%] (0..99)", &left, Int32_InputDialog,
                          "right bound [%] (1..100)", &right, Int32_InputDialog, "segment (0 = use zero seg.)",
                          &segment, Int32_InputDialog))
      return false;
    const char* refusal = trace < 1      ? "Index of Target Trace must be >= 1 !"
                          : trace > 32   ? "Index of Target Trace must be <= 32 !"
                          : left < 0     ? "Left bound must be >= 0 % !"
                          : left > 99    ? "Left bound must be <= 99 % !"
                          : right < 1    ? "Right bound must be >= 1 % !"
                          : right > 100  ? "Right bound must be <= 100 % !"
                          : left >= right ? "Left bound must be < right bound!"
                                          : nullptr;
    if (refusal == nullptr) break;
    // Without a person the same refused values would come back for ever.
    const bool again = wasRefused && refused[0] == trace && refused[1] == left && refused[2] == right &&
                       refused[3] == segment;
    // Only a scripted run gives up on a repeat of the refused values; a person is asked again.
    if (again && Scripted_UiResponder()) {
      WriteLine_TermIO("Recompute zero offset: the bounds were refused again; cancelled.");
      return false;
    }
    OK_Alert(ConstStringRef(refusal, 63));
    refused[0] = trace;
    refused[1] = left;
    refused[2] = right;
    refused[3] = segment;
    wasRefused = true;
  }
  // The values are stored only once they pass every check.
  ZeroLeftBound_TreeProcs = left / 100.0;
  ZeroRightBound_TreeProcs = right / 100.0;
  ZeroSegment_TreeProcs = segment;
  ZeroTrace_TreeProcs = trace;
  return true;
}

StimChannelRecord* ChannelOfResult(TraceRecord* trace, StimulationRecord* sequence) {
  // The default finds the channel by the source channel TreeTools gives for the trace.
  return Channel_Stim(sequence, GetSourceChannel_TreeTools(sequence, trace));
}

}  // namespace

StimChannelRecord* (*Hook_GetSelfChannel_LockIn)(TraceRecord* trace, StimulationRecord* sequence) = ChannelOfResult;

// Each operation starts from NIL, so no node of an earlier run is reused.
void ForgetNodes_TreeProcs() {
  AverageSeriesPtr_TreeProcs = AverageSweepPtr_TreeProcs = nullptr;
  LastSourceGroup_TreeProcs = LastSourceSeries_TreeProcs = LastSourceSweep_TreeProcs = nullptr;
  LastTargetGroup_TreeProcs = LastTargetSeries_TreeProcs = LastTargetSweep_TreeProcs = nullptr;
  LastTargetStim_TreeProcs = nullptr;
}

void AverageSweep_TreeProcs() { Average(false); }
void AverageSeries_TreeProcs() { Average(true); }

void Duplicate_TreeProcs() {
  Frame frame{};
  if (!ProcessPrepare(frame)) return;
  // The walk's result is not checked: copies made before a failure stay.
  WalkTarget(DuplicateStep, false);
  ProcessFinish(frame);
}

void Compress_TreeProcs() {
  // A cancelled dialog ends the operation before the frame is set up.
  if (!Two_InputDialog("Compress marked traces:", "factor:", &Compression_TreeProcs, Int16_InputDialog,
                       "max. compression (0: off):", &MaxCompression_TreeProcs, Int16_InputDialog))
    return;
  Frame frame{};
  if (!ProcessPrepare(frame)) return;
  WalkTarget(CompressStep, true);
  ProcessFinish(frame);
}

void Collapse_TreeProcs() {
  Frame frame{};
  if (!ProcessPrepare(frame)) return;
  TreeHandle& t = Trees();
  // Sweep and trace targets are refused after ProcessPrepare, so the frame is still finished.
  if (t.Level >= 3) {
    OK_Alert("The selection in the tree must be a series, group, or root!");
  } else if (t.Level == 2) {
    bool removed = false;
    CollapseSeries(t.Series, removed);
  } else if (t.Level == 1) {
    CollapseGroup(t.Group);
  } else {
    // The root's groups are collapsed in turn until one fails.
    for (int32_t n = 1; n <= Entries_Tree(t.Root); ++n)
      if (!CollapseGroup(Get_Tree(t.Root, n))) break;
  }
  ProcessFinish(frame);
}

void ZeroOffset_TreeProcs() {
  if (!TargetHasMarks_TreeProcs()) return;
  if (!AskZeroBounds()) return;
  ConfigurationRecord& settings = Settings_Setup;
  const bool subtractLeak = settings.SubtractLeak;
  const bool subtractZero = settings.SubtractZero;
  // Leak and zero subtraction are off during the walk and restored afterwards.
  settings.SubtractLeak = settings.SubtractZero = false;
  State_StimBase.MarkedOnly = State_StimBase.SweepMarksIgnored = true;
  const int32_t cursor = GetCursorShape_Mouse();
  Hook_StartRunning_ControlDialog(ConstStringRef("computing"));
  TreeHandle& t = Trees();
  const int32_t level = t.Level;
  // The level is kept before the move, for the switch and for the final MoveLeft.
  MoveTreeLevel_TreeProcs();
  switch (level) {
    case 0:
      InRoot_ForAll(t.Root, ZeroGroupStep, false);
      break;
    case 1:
      ZeroGroupStep(t.Group, false);
      break;
    case 2:
      ZeroSeriesStep(t.Group, t.Series, false);
      break;
    case 3:
      ZeroSweepStep(t.Group, t.Series, t.Sweep, false);
      break;
    case 4:
      // A trace target is drawn first, so its samples are loaded before its offset is recomputed.
      Hook_Trace_Display(t.Group, t.Series, t.Sweep, t.Trace, true);
      ZeroTraceStep(t.Group, t.Series, t.Sweep, t.Trace);
      break;
    default:
      break;
  }
  State_StimBase.MarkedOnly = State_StimBase.SweepMarksIgnored = false;
  settings.SubtractLeak = subtractLeak;
  settings.SubtractZero = subtractZero;
  Hook_Wipe_Display();
  MoveLeft_TreeProcs(level);
  Hook_StopRunning_ControlDialog();
  SetCursorShape_Mouse(cursor);
}
