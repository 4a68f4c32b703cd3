// Offline work on stored series: the local recompute of the photometry
// traces of marked targets, the request runs that ask the imaging program to
// evaluate its stored images again (or to send histograms), and the periodic
// task that drives them and watches the link.
#include <cstdio>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryInternal.h"
#include "photometry/PhotometryPgf.h"
#include "platform/sys/SysClock.h"
#include "remote/BatchComm.h"
#include "remote/StelCommIO.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "acquisition/StimRun.h"

// Drives two kinds of offline work on marked series. RecomputeMarked_Photometry walks the selected
// root, group or series with the ForAll walkers and rewrites each photometry or imaging trace from
// its stored samples. If any step fails, every trace and series parameter is put back from the
// Undo lists. ReloadROI_Photometry and GetHistograms_Photometry only set up the Reload_ globals;
// each tick of PeriodicTask_Photometry then calls ProcessReloadOperation_Photometry, which sends
// one request per marked series and waits until the processed count covers that series' images.
// The same task polls the imaging link at most every ten seconds, and a non-null
// Reload_SeriesPtr_Photometry marks a request run as active.
void* Reload_SeriesPtr_Photometry = nullptr;
// Tree level of the selection when the run started (0 root, 1 group, 2 series); GetNextSeries uses
// it to decide how far the run may move.
int32_t Reload_StartLevel_Photometry = 0;
// Images the imaging program should process for the current series, as computed by Request; the
// run moves on once the processed count reaches it.
int32_t Reload_SeriesImages_Photometry = 0;
// 0 for ROI recompute requests, 1 for histogram requests.
int32_t Reload_Operation_Photometry = 0;
int32_t Reload_Status_Photometry = 0;
void* Histo_SeriesPtr_Photometry = nullptr;
StimulationRecord* Histo_SeqPtr_Photometry = nullptr;
// Background values of the series being recomputed, copied from its first four AuxParams before
// its traces are walked; RecomputeTrace adds them back to undo the old background correction.
double OldSeUserParams_Photometry[4] = {0, 0, 0, 0};
// Mirrors Roi_Photometry.TempBlock and its slot length, kept in step by
// CreateTempBuffer_Photometry and DeleteTempBuffer_Photometry.
float* TempBuffer_Photometry = nullptr;
int32_t TempSlotLength_Photometry = 0;

namespace {

// States of the request run; the values index StatusNames, so they must stay 0 to 3.
constexpr int32_t StatusDone = 0, StatusStart = 1, StatusWait = 2, StatusNext = 3;
const char* const StatusNames[] = {"   reload_done  ", "   reload_start ", "   reload_wait  ", "   reload_next  "};

BufferDescriptor* TempBufferHandle() { return static_cast<BufferDescriptor*>(Roi_Photometry.TempBuffer); }

void Debug(const std::string& line) {
  if (DebugMode_Photometry >= 1) WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
}

void DebugStatus(const char* label) {
  // Masking with 3 keeps the index inside the four names.
  if (DebugMode_Photometry >= 1) Debug(std::string(label) + StatusNames[Reload_Status_Photometry & 3]);
}

void AlertLine(const std::string& text) { WriteAlertLine_TermIO(ConstStringRef(text.c_str(), int32_t(text.size()))); }

// Null when there is no stimulus tree or no sweep; otherwise the sweep's sequence is looked up by
// its StimCount.
StimulationRecord* StimulationOf(SweepRecord* sweep) {
  TreeHandle& h = State_StimBase.Trees;
  return h.StimRoot != nullptr && sweep != nullptr ? Sequence_Stim(h.StimRoot, sweep->StimCount) : nullptr;
}

// ---- the local recompute, all or nothing

// What a recompute changed, so that a failure anywhere puts every stored
// trace and every series back: a half-done recompute would leave traces
// corrected with the old backgrounds in a series that records the new ones,
// and the next recompute would correct them wrongly.
struct Undo {
  TraceRecord* trace;
  std::vector<float> samples;
};
struct SeriesUndo {
  SeriesRecord* series;
  ParamDescr descr[6];
  double values[6];
};
// Filled during one recompute and cleared before and after it, so RollBack only ever sees the
// current walk.
std::vector<Undo> Changed;
std::vector<SeriesUndo> ChangedSeries;
// Set for the length of a recompute so that a second call during the walk returns at once.
bool Walking = false;

// Traces whose stimulus channel is neither a photo nor an imaging channel are left alone and count
// as success. The samples go into Changed before anything is written, so RollBack can restore
// them; a failed load returns false and stops the walk.
bool RecomputeTrace(void* group, void* series, void* sweep, void* trace) {
  (void)group;
  auto* sw = static_cast<SweepRecord*>(sweep);
  auto* se = static_cast<SeriesRecord*>(series);
  auto* t = static_cast<TraceRecord*>(trace);
  StimulationRecord* stimulation = StimulationOf(sw);
  StimChannelRecord* channel = GetTraceADSource_StimDecode(t, stimulation);
  if (channel == nullptr || !(IsPhotoChannel_Photometry(channel) || IsImagingChannel_Photometry(channel))) return true;
  if (!LoadTrace_Display(se, sw, t, true) || t->SampleBuffer == nullptr) return false;
  const int32_t points = t->LoadedPoints;
  Changed.push_back(Undo{t, std::vector<float>(t->SampleBuffer, t->SampleBuffer + points)});
  const int32_t kind = channel->PhotoKind;
  // PhotoKind 1 to 3 and 11 to 13 map to background index 0 to 2: kind 12 gives index 1, so the
  // stored samples get AuxParams[1] added back before ComputePhotoTraces_Photometry corrects them
  // afresh. Other kinds are recomputed without adding a background.
  const int32_t index = kind >= 11 ? kind - 11 : kind - 1;
  if (index >= 0 && index <= 2)
    for (int32_t i = 0; i < points; ++i) t->SampleBuffer[i] = float(t->SampleBuffer[i] + OldSeUserParams_Photometry[index]);
  int32_t count = points;
  ComputePhotoTraces_Photometry(stimulation, channel, se, sw, t, count, false);
  char message[80] = "";
  // A failed store returns false, which stops the walk and makes RecomputeMarked_Photometry roll
  // back.
  if (!StoreToDisk_Photometry(t, true, StringRef(message))) {
    if (message[0] != 0) WriteAlertLine_TermIO(ConstStringRef(message));
    return false;
  }
  return true;
}

bool RecomputeSweep(void* group, void* series, void* sweep, bool flag) {
  // Unmarked sweeps are skipped without error; RecomputeMarked_Photometry forces MarkedOnly on for
  // the walk.
  if (State_StimBase.MarkedOnly && !GetMark_Tree(sweep)) return true;
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  (void)flag;
  return InSweep_ForAll(group, series, sweep, RecomputeTrace, false);
}

bool RecomputeSeries(void* group, void* series, bool flag) {
  MoveSelection_TreeProcs(group, series, 2);
  auto* se = static_cast<SeriesRecord*>(series);
  // All six parameters and their descriptions are saved before the series is walked, since the
  // recompute may change them.
  SeriesUndo undo{se, {}, {}};
  for (int32_t k = 0; k < 6; ++k) {
    undo.descr[k] = se->AuxParamDescr[k];
    undo.values[k] = se->AuxParams[k];
  }
  ChangedSeries.push_back(undo);
  for (int32_t k = 0; k < 4; ++k) OldSeUserParams_Photometry[k] = se->AuxParams[k];
  return InSeries_ForAll(group, series, RecomputeSweep, flag);
}

bool RecomputeGroup(void* group, bool flag) {
  MoveSelection_TreeProcs(State_StimBase.Trees.DataRoot, group, 1);
  return InGroup_ForAll(group, RecomputeSeries, flag);
}

// Puts back what a failed recompute changed, the last change first.
void RollBack() {
  // Traces are restored newest change first.
  for (auto it = Changed.rbegin(); it != Changed.rend(); ++it) {
    TraceRecord* t = it->trace;
    float* buffer = t->SampleBuffer;
    BufferDescriptor* heap = t->SampleHeap;
    const int32_t loaded = t->LoadedPoints;
    // The saved copy is swapped in only for the store, with no heap attached, and then the trace's
    // own buffer, heap and point count are put back so its loaded state is unchanged. A failed
    // store here only alerts, and the rollback goes on.
    t->SampleBuffer = it->samples.data();
    t->SampleHeap = nullptr;
    t->LoadedPoints = int32_t(it->samples.size());
    char message[80] = "";
    if (!StoreToDisk_Photometry(t, true, StringRef(message)) && message[0] != 0)
      WriteAlertLine_TermIO(ConstStringRef(message));
    t->SampleBuffer = buffer;
    t->SampleHeap = heap;
    t->LoadedPoints = loaded;
  }
  for (const SeriesUndo& s : ChangedSeries)
    for (int32_t k = 0; k < 6; ++k) {
      s.series->AuxParamDescr[k] = s.descr[k];
      s.series->AuxParams[k] = s.values[k];
    }
}

// ---- requests to the imaging program

bool GetNextSeries() {
  // A start level above 1 means a single series was selected, so there is no next one. From a
  // group selection only sisters in the same group are searched; from the root the search
  // continues through later groups, each from its first series. The first marked series found
  // becomes the current one.
  if (Reload_StartLevel_Photometry > 1 || Reload_SeriesPtr_Photometry == nullptr) return false;
  void* series = Reload_SeriesPtr_Photometry;
  void* group = GetParent_Tree(series);
  for (;;) {
    series = NextSister_Tree(series);
    while (series == nullptr) {
      if (Reload_StartLevel_Photometry == 1) {
        Debug("GetNextSeries       done");
        return false;
      }
      group = NextSister_Tree(group);
      if (group == nullptr) {
        Debug("GetNextSeries       done");
        return false;
      }
      series = Get_Tree(group, 1);
    }
    if (GetMark_Tree(series)) {
      Reload_SeriesPtr_Photometry = series;
      Debug("GetNextSeries       found");
      return true;
    }
  }
}

// Sends one request line for a series and returns in images how many images the imaging program is
// expected to process.
bool Request(void* seriesPtr, int32_t& images, bool histograms) {
  auto* series = static_cast<SeriesRecord*>(seriesPtr);
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  StimulationRecord* stimulation = StimulationOf(sweep);
  StimChannelRecord* camera = nullptr;
  int32_t position = 0;
  if (stimulation == nullptr || !GetTargetDASource_PhotometryPgf(stimulation, Imaging_Stim, camera, position)) {
    OK_Alert(Text_Photometry(histograms ? "Loading histograms: target DA-channel not found."
                                        : "Relading ROI: target DA-channel not found."));
    return false;
  }
  // Example: 10 sweeps, 4 cycles per sweep and 2 frames per cycle give 80 images.
  images = series->NumberSweeps * camera->PhotoCyclesPerSweep * GetFramesPerCycle_PhotometryPgf(stimulation, camera);
  auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
  const std::string name(stimulation->EntryName, size_t(Length_Strings(stimulation->EntryName)));
  const TreeHandle& h = State_StimBase.Trees;
  const std::string file(h.FileName, size_t(Length_Strings(h.FileName)));
  // A name holding a double quote or a line end would break the command's
  // syntax on the other side: such a request is not sent.
  for (const std::string* text : {&name, &file})
    if (text->find_first_of("\"\r\n") != std::string::npos) {
      AlertLine("Imaging: the name " + *text + " cannot be sent to the imaging program");
      return false;
    }
  // Example line: ImagingRecompute "name", 80, 2, 5, "file", where 2 and 5 are the group and
  // series counts; the group count is 0 when the series has no parent group.
  const std::string line = std::string(histograms ? "ImagingComputeHisto" : "ImagingRecompute") + " \"" + name +
                           "\", " + std::to_string(images) + ", " + std::to_string(group != nullptr ? group->GroupCount : 0) +
                           ", " + std::to_string(series->SeriesCount) + ", \"" + file + "\"";
  // At debug level 2 and above a ROI request is not sent; instead the values are simulated for
  // each sweep of the series through AddDebugData_Photometry, each sweep starting from a zero
  // counter.
  if (!histograms && DebugMode_Photometry >= 2) {
    Debug("RequestSeriesROI - debug");
    for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
      int32_t counter = 0;
      AddDebugData_Photometry(group, series, Get_Tree(series, n), stimulation, true, counter);
    }
  } else {
    WriteToOutFile_StelCommIO(ConstStringRef(line.c_str(), int32_t(line.size())), false, State_StimBase.CommTarget);
  }
  Debug(std::string(histograms ? "RequestHistograms   " : "RequestSeriesROI    ") + line);
  return true;
}

// Sets up a request run whose work happens on later ticks of PeriodicTask_Photometry. Setting
// Reload_SeriesPtr_Photometry is what makes the task pick the run up, and the ROI counters are
// cleared so the first series starts from zero.
void StartRequestRun(int32_t operation) {
  if (!AllowNewAction_Photometry()) return;
  StartRunning_ControlDialog(Text_Photometry(operation == 0 ? "reloading ROI" : "histogram transfer"));
  SetWatchCursor_Mouse();
  TreeHandle& h = State_StimBase.Trees;
  Reload_SeriesPtr_Photometry = h.Series;
  Reload_StartLevel_Photometry = h.Level;
  Reload_SeriesImages_Photometry = 0;
  Roi_Photometry.RoiCount = 0;
  Roi_Photometry.PendingCount = 0;
  DebugRoi_Photometry.RoiCount = 0;
  DebugRoi_Photometry.ProcessedCount = 0;
  Reload_Operation_Photometry = operation;
  // A marked selected series is requested first; otherwise the first tick looks for the next
  // marked one.
  Reload_Status_Photometry = h.Series != nullptr && GetMark_Tree(h.Series) ? StatusStart : StatusNext;
  DebugStatus(operation == 0 ? "ReloadROI          " : "GetHistograms      ");
}

}  // namespace

// The checks run in order: another task or acquisition, an open data file, a running request run,
// a histogram transfer, marked targets, and a selection at root, group or series level. A
// read-only file is accepted only after the user agrees.
bool AllowNewAction_Photometry() {
  ProgramState& s = State_StimBase;
  if (s.ControlRunning || s.Acquiring) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot compute while performing another task such as acquiring! "));
    return false;
  }
  if (!s.Trees.DataFile.open) {
    OK_Alert(ConstStringRef("No open data file!"));
    return false;
  }
  if (Reload_SeriesPtr_Photometry != nullptr) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot compute while reloading ROIs "));
    return false;
  }
  if (Histo_SeriesPtr_Photometry != nullptr) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot compute while transfering histograms "));
    return false;
  }
  if (!TargetHasMarks_TreeProcs()) return false;
  if (s.Trees.Level >= 3) {
    OK_Alert(ConstStringRef("Selection must be Root, Group, or Series."));
    return false;
  }
  if (s.Trees.ReadWrite) return true;
  return YesNo_Alert(ConstStringRef("Data file opened read-only. New ROI values will not be stored. Continue?"), true);
}

// Returns false without a message for a null trace or buffer and when the temp-file query fails;
// only a failed store fills message.
bool StoreToDisk_Photometry(TraceRecord* trace, bool replace, StringRef message) {
  if (trace == nullptr || trace->SampleBuffer == nullptr) return false;
  // The Y range is recomputed from the current samples before the store.
  trace->YRangeValid = false;
  GetTraceYrange_DataFile(trace, trace->SampleBuffer, trace->LoadedPoints);
  bool useTemp = false;
  if (!UseIt_DataTempFile(useTemp)) return false;
  // When the temp file is in use and the trace is not yet in it, the trace is written anew rather
  // than replaced; once set, InTempFile stays set.
  if (useTemp && !trace->InTempFile) replace = false;
  trace->InTempFile = trace->InTempFile || useTemp;
  if (!StoreTrace_DataFile(trace, replace ? 1 : 0, true, true)) {
    Assign_Strings(message, Text_Photometry(TitleText_Photometry()));
    Concat_Strings(message, ConstStringRef(": could not store Trace"));
    return false;
  }
  return true;
}

// All or nothing: the selection's level picks the walk, MarkedOnly is forced on for it, and any
// false result rolls back every saved trace and series. The previous MarkedOnly value is restored
// in every case and the display is redrawn.
void RecomputeMarked_Photometry() {
  if (!AllowNewAction_Photometry() || Walking) return;
  ProgramState& state = State_StimBase;
  TreeHandle& h = state.Trees;
  const int32_t level = h.Level;
  const bool markedOnly = state.MarkedOnly;
  state.MarkedOnly = true;
  StartRunning_ControlDialog(ConstStringRef("recalculating"));
  SetWatchCursor_Mouse();
  MoveTreeLevel_TreeProcs();
  Walking = true;
  Changed.clear();
  ChangedSeries.clear();
  bool result = false;
  // Level 1 and 2 recompute only the selected group or series; any other level leaves result
  // false, and the rollback then finds nothing to undo.
  switch (level) {
    case 0: result = InRoot_ForAll(h.DataRoot, RecomputeGroup, true); break;
    case 1: result = RecomputeGroup(h.Group, true); break;
    case 2: result = RecomputeSeries(h.Group, h.Series, true); break;
    default: OK_Alert(ConstStringRef("Selection must be Root, Group, or Series.")); break;
  }
  if (result)
    MoveLeft_TreeProcs(level);
  else
    RollBack();
  Changed.clear();
  ChangedSeries.clear();
  Walking = false;
  state.MarkedOnly = markedOnly;
  FlushTraces_Display();
  Wipe_Display();
  UpdateTreeWindow_TreeProcs();
  ShowTarget_TreeProcs();
  StopRunning_ControlDialog();
  SetArrowCursor_Mouse();
}

void ReloadROI_Photometry() { StartRequestRun(0); }

void GetHistograms_Photometry() { StartRequestRun(1); }

void ProcessReloadOperation_Photometry() {
  // A control status above 3 aborts the run; the Done state then ends it at the bottom of this
  // call.
  if (State_StimBase.ControlStatus > 3) {
    Reload_Status_Photometry = StatusDone;
    AlertLine(Reload_Operation_Photometry == 0 ? "Imaging: Recompute aborted" : "Imaging: Histogram transfer aborted");
  }
  int32_t processed = -1;
  if (Reload_Status_Photometry != StatusDone) {
    // Progress is counted in images: ProcessedCount values divided by RoiCount, so 240 values for
    // 3 ROIs are 80 images. At debug level 2 and above the simulated record is read instead. With
    // no ROI count the result is -1, so the run keeps waiting.
    const RoiTransferRecord& r = DebugMode_Photometry >= 2 ? DebugRoi_Photometry : Roi_Photometry;
    processed = r.RoiCount >= 1 ? r.ProcessedCount / r.RoiCount : -1;
    if (DebugMode_Photometry >= 1) {
      std::string line = "PeriodicTask        series_images = " + std::to_string(Reload_SeriesImages_Photometry) +
                         ", processed = " + std::to_string(processed);
      if (processed >= Reload_SeriesImages_Photometry) line += " => NEXT";
      Debug(line);
    }
  }
  // The states are checked in order, so one call can go from Wait to Next to Start and send the
  // next request in the same tick.
  if (Reload_Status_Photometry == StatusWait && processed >= Reload_SeriesImages_Photometry) {
    Reload_Status_Photometry = StatusNext;
    DebugStatus("PeriodicTask-1     ");
  }
  if (Reload_Status_Photometry == StatusNext) {
    if (GetNextSeries()) {
      // The ROI counts are cleared so progress reads -1 until the next series' first values set
      // them again.
      Roi_Photometry.RoiCount = 0;
      DebugRoi_Photometry.RoiCount = 0;
      Reload_Status_Photometry = StatusStart;
    } else {
      Reload_Status_Photometry = StatusDone;
    }
    DebugStatus("PeriodicTask-2     ");
  }
  if (Reload_Status_Photometry == StatusStart) {
    int32_t images = 0;
    const bool sent = Request(Reload_SeriesPtr_Photometry, images, Reload_Operation_Photometry == 1);
    Reload_SeriesImages_Photometry = images;
    // A request that could not be sent ends the run.
    Reload_Status_Photometry = sent ? StatusWait : StatusDone;
    DebugStatus("PeriodicTask-3     ");
  }
  if (Reload_Status_Photometry == StatusDone) TerminateReloading_Photometry();
}

void TerminateReloading_Photometry() {
  // Taken before the pointer is cleared, only for the debug line.
  const bool histograms = Histo_SeriesPtr_Photometry != nullptr;
  Reload_SeriesPtr_Photometry = nullptr;
  Reload_Status_Photometry = StatusDone;
  Histo_SeriesPtr_Photometry = nullptr;
  Histo_SeqPtr_Photometry = nullptr;
  FlushTraces_Display();
  LastSweep_Display();
  UpdateTreeWindow_TreeProcs();
  StopRunning_ControlDialog();
  SetArrowCursor_Mouse();
  DebugStatus(histograms ? "TerminateHistogram " : "TerminateReloading ");
}

// Holds five float slots of n points each, so the block is n * 20 bytes. A buffer that is already
// large enough is kept whatever n is. n is limited to 1 .. 2^26, so the size stays below 2^31
// (2^26 * 20 = 1342177280).
bool CreateTempBuffer_Photometry(int32_t n) {
  RoiTransferRecord& r = Roi_Photometry;
  if (r.TempBuffer != nullptr && r.TempSlotLength < n) DeleteTempBuffer_Photometry();
  if (r.TempBuffer != nullptr) return true;
  if (n < 1 || n > (1 << 26)) return false;
  BufferDescriptor* handle = Create_Buffer(ConstStringRef("ImigingTempBuffer"), BufferOrganization::block);
  if (handle == nullptr) return false;
  void* block = nullptr;
  AllocateBlock_Buffer(handle, n * 20, block);
  if (block == nullptr) {
    Delete_Buffer(handle);
    return false;
  }
  r.TempBuffer = handle;
  r.TempBlock = static_cast<float*>(block);
  r.TempSlotLength = n;
  TempBuffer_Photometry = r.TempBlock;
  TempSlotLength_Photometry = n;
  return true;
}

void DeleteTempBuffer_Photometry() {
  RoiTransferRecord& r = Roi_Photometry;
  BufferDescriptor* handle = TempBufferHandle();
  if (handle != nullptr) Delete_Buffer(handle);
  r.TempBuffer = nullptr;
  r.TempBlock = nullptr;
  r.TempSlotLength = 0;
  TempBuffer_Photometry = nullptr;
  TempSlotLength_Photometry = 0;
}

// At most one piece of data work is done per call: simulated values while acquiring at debug level
// 2 and above, else a step of a request run, else pending online ROI values, which are dropped if
// processing fails. The link check after that runs at most every ten seconds.
void PeriodicTask_Photometry() {
  if (!ImagingOn_Photometry()) return;
  ProgramState& s = State_StimBase;
  if (s.Acquiring) {
    if (DebugMode_Photometry >= 2) {
      AcquisitionDescriptor& d = AqDescr_StimRun;
      int32_t counter = DebugRoi_Photometry.ProcessedCount;
      AddDebugData_Photometry(d.Group, d.Series, d.Sweep, d.FileStim, false, counter);
    }
  } else if (Reload_SeriesPtr_Photometry != nullptr) {
    ProcessReloadOperation_Photometry();
  } else if (Roi_Photometry.PendingCount >= 1 && !Roi_Photometry.Offline) {
    if (!ImagingProcessData_Photometry(false)) Roi_Photometry.PendingCount = 0;
  }
  const double now = Now_SysClock();
  if (now < ImagingReadTime_Photometry) return;
  // Mode 1 sends the first version query and becomes 2. In mode 2 a timeout alerts once and
  // switches to 3; otherwise a query is sent when no poll is outstanding and debugging is off.
  // Mode 3 returns to 2 once the timeout clears.
  switch (ImagingCommMode_Photometry) {
    case 2:
      if (GetTimeout_BatchComm()) {
        WriteAlertLine_TermIO(ConstStringRef("Imaging: communication breakdown! "));
        ImagingCommMode_Photometry = 3;
      } else if (!GetPolling_BatchComm() && DebugMode_Photometry == 0) {
        WriteToOutFile_StelCommIO(ConstStringRef("ImagingGetVersion"), true, s.CommTarget);
      }
      break;
    case 3:
      if (!GetTimeout_BatchComm()) ImagingCommMode_Photometry = 2;
      break;
    case 1:
      ImagingCommMode_Photometry = 2;
      WriteToOutFile_StelCommIO(ConstStringRef("ImagingGetVersion"), true, s.CommTarget);
      break;
    default: break;
  }
  ImagingReadTime_Photometry = now + 10.0;
}
