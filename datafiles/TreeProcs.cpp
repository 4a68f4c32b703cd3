/*
 * Replays the open data tree by walking root, groups, series, sweeps and traces through the ForAll
 * iterators. At each step it moves the selection, draws traces and runs online or offline analysis
 * per sweep. The window, display, listing and analysis modules are reached only through hook
 * pointers. Their defaults here still let a program without those modules keep a selection and a
 * target. Replaying_TreeProcs blocks nested replays, Interrupt_TreeProcs with
 * OfflineMode_TreeProcs lets a step give way, and every selection move ends in
 * UpdateParameters_TreeProcs, which passes the target to the listing, title and dialog hooks.
 */
#include "datafiles/TreeProcs.h"

#include "datafiles/DataFile.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcsInternal.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// TRUE while a replay runs. DisplaySweep_TreeProcs and ShowAndAnalyze_TreeProcs refuse to start
// while it is set.
bool Replaying_TreeProcs = false;
// FALSE only during DisplayOnlineSweep_TreeProcs. It picks the analysis hook a sweep calls and
// whether the sweep total comes from the tree or from the sequence.
bool OfflineMode_TreeProcs = true;
bool DoAnalyze_TreeProcs = true;
// GivesWay stops a step only while this and OfflineMode_TreeProcs are both TRUE. The replay entry
// points clear it when they start.
bool Interrupt_TreeProcs = false;
char LabelToMark_TreeProcs[32] = "";
double ZeroLeftBound_TreeProcs = 0.1;
double ZeroRightBound_TreeProcs = 0.9;
int32_t ZeroSegment_TreeProcs = 0;
int32_t ZeroTrace_TreeProcs = 1;
int16_t Compression_TreeProcs = 2;
int16_t MaxCompression_TreeProcs = 0;
int32_t TraceCommpression_TreeProcs[33] = {};
void* AverageSeriesPtr_TreeProcs = nullptr;
void* AverageSweepPtr_TreeProcs = nullptr;
void* LastSourceGroup_TreeProcs = nullptr;
void* LastSourceSeries_TreeProcs = nullptr;
void* LastSourceSweep_TreeProcs = nullptr;
void* LastTargetGroup_TreeProcs = nullptr;
void* LastTargetSeries_TreeProcs = nullptr;
void* LastTargetSweep_TreeProcs = nullptr;
void* LastTargetStim_TreeProcs = nullptr;

namespace {

// Heap for the display slot buffers, used when the program state has no ScratchHeap. It is made on
// first need and deleted by Shutdown_TreeProcs.
BufferDescriptor* SlotHeap = nullptr;

// ---- The defaults of a program without the tree window, the display and the
// listings.

// Without the window the selection still follows NewSelection: the handle
// names a view, so that the target is derived from the selected record.
char HeadlessView = 0;
// Any non-null TreeDisplay marks a view. The dummy byte's address serves only as that non-null
// mark.
void AttachView() {
  TreeHandle& t = State_StimBase.Trees;
  if (t.TreeDisplay == nullptr) t.TreeDisplay = &HeadlessView;
}
// Creates the trees on first use. It returns FALSE only when CreateTrees_TreeTools fails, and then
// no view is attached.
bool HeadlessTree() {
  TreeHandle& t = State_StimBase.Trees;
  if (t.DataTree == nullptr && !CreateTrees_TreeTools(t)) return false;
  AttachView();
  return true;
}
void HeadlessSetChanged() { AttachView(); }
// Dropping the mark lets a later Initialize attach it again.
void HeadlessShutdown() { State_StimBase.Trees.TreeDisplay = nullptr; }
// A new selection is the new target.
void HeadlessSelect(void* node, bool) {
  TreeHandle& t = State_StimBase.Trees;
  AttachView();
  // Both fields take the node. ShowAndAnalyze_TreeProcs later derives the target from
  // LastSelection.
  t.LastStart = t.LastSelection = static_cast<TreeNodeHeader*>(node);
}
// Defaults that do nothing or report success, so a replay runs to its end with no display.
// SameYrange's FALSE never forces an erase, and No makes FreshlyErased and TestPulseRunning FALSE.
void NoLevel(int32_t) {}
void NoMove(void*, void*, int32_t, bool) {}
void NoFlag(bool) {}
void Nothing() {}
bool No() { return false; }
void NoStatistics(void*, void*, void*, void*, int32_t) {}
bool Loaded(void*, void*, bool, int32_t, bool) { return true; }
bool Visible(void*) { return true; }
bool Drawn(void*, void*, void*, void*, bool) { return true; }
bool LoadedTrace(void*, void*, void*) { return true; }
bool SweepDrawn(void*, void*, void*, bool, bool, bool, bool) { return true; }
void NoYrange(void*, void*) {}
bool SameYrange(void*) { return false; }
// With a page of 0 to 0, ResetPage's start test holds only when the longest sweep is at most 0.
void WholePage(void*, double& start, double& end) {
  start = 0.0;
  end = 0.0;
}
// Searches the sweep's traces (entries from 1) in order for the one with this DisplayIndex.
// Returns NIL when none has it.
void* TraceOfIndex(void* sweep, int32_t index) {
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    void* trace = Get_Tree(sweep, n);
    if (static_cast<TraceRecord*>(trace)->DisplayIndex == index) return trace;
  }
  return nullptr;
}
// One buffer of the longest trace per display slot, kept while the program runs.
bool SlotBuffer(int32_t index, float*& buffer) {
  buffer = nullptr;
  // Slots count from 0 to DisplaySlotCount_StimBase minus 1.
  if (index < 0 || index >= DisplaySlotCount_StimBase) return false;
  DisplaySlot& slot = State_StimBase.Displays[index];
  if (slot.SlotBuffer == nullptr) {
    BufferDescriptor* heap = State_StimBase.ScratchHeap;
    // The program's scratch heap is preferred. The private heap is entered only when that heap is
    // absent.
    if (heap == nullptr) {
      if (SlotHeap == nullptr) SlotHeap = Enter_Buffer("TraceSlots.VN", BufferOrganization::heap);
      heap = SlotHeap;
    }
    void* block = nullptr;
    // Example: 20000 maximum sample points give an 80000-byte block. Zero points leave block NIL,
    // which is reported as a failure.
    if (heap != nullptr && State_StimBase.MaxSamplePoints > 0)
      Allocate_Buffer(heap, State_StimBase.MaxSamplePoints * int32_t(sizeof(float)), block);
    if (block == nullptr) {
      WriteAlertLine_TermIO("Display: trace buffer could not be allocated.");
      return false;
    }
    // Kept in the slot, so later calls for this index reuse the block without allocating.
    slot.SlotBuffer = block;
  }
  buffer = static_cast<float*>(slot.SlotBuffer);
  return true;
}
void NoText(ConstStringRef) {}
// Without a control dialog the status still goes to the program state, where SkippedByNext and
// SeriesStep read it.
void SetStatus(uint8_t status) { State_StimBase.ControlStatus = status; }
void NoInfo(void*, void*, void*, void*, void*) {}
void NoTarget(void*, void*, void*, void*, void*, int32_t) {}
void NoOnline(void*, void*, void*, int32_t, bool) {}
void NoOffline(void*, void*, void*, bool, bool) {}
void NoNotify(void*) {}
void NoImaging(void*, int32_t, int32_t) {}

// ---- Replay.

TreeHandle& Trees() { return State_StimBase.Trees; }
bool MarkedMode() { return State_StimBase.MarkedOnly; }
// Outside marked-only mode every node is listed; inside it, only marked nodes are.
bool Listed(void* node) { return !MarkedMode() || GetMark_Tree(node); }

// Writes the notebook line on each step that gives way.
bool GivesWay() {
  if (!(OfflineMode_TreeProcs && Interrupt_TreeProcs)) return false;
  WriteAlertLine_TermIO("Interrupting replay for acquisition... ");
  return true;
}

// The sweep's sequence in the set's stimulus tree; NIL when it has none.
StimulationRecord* SequenceOf(void* sweep) {
  if (sweep == nullptr || Trees().StimRoot == nullptr) return nullptr;
  return static_cast<StimulationRecord*>(Get_Tree(Trees().StimRoot, static_cast<SweepRecord*>(sweep)->StimCount));
}

// Under a Next status a step returns TRUE without drawing, so iteration continues to the next
// node.
bool SkippedByNext() { return State_StimBase.ControlStatus == StatusNext_StimBase; }

// The selection moves to the trace first, so the target follows the replay. A trace that is not
// visible is only loaded. A FALSE here ends the sweep's iteration and makes SweepStep fail.
bool DrawTrace(void* group, void* series, void* sweep, void* trace) {
  MoveSelection_TreeProcs(sweep, trace, 4);
  if (SkippedByNext()) return true;
  if (!Hook_IsVisible_Display(trace)) return Hook_LoadTrace_Display(series, sweep, trace);
  if (!Hook_Trace_Display(group, series, sweep, trace, OfflineMode_TreeProcs)) return false;
  if (Settings_Setup.SECM) Hook_ShowTraceParams_SECMProcs();
  return true;
}

bool SweepStep(void* group, void* series, void* sweep, bool sendFlag) {
  TreeHandle& t = Trees();
  if (GivesWay()) return false;
  // Taken before LastSeries is updated below. It is TRUE for the first sweep drawn of a series, or
  // after LastValid was cleared.
  const bool firstOfSeries = !(series == t.LastSeries && t.LastValid);
  MoveSelection_TreeProcs(series, sweep, 3);
  if (SkippedByNext()) return true;
  StimulationRecord* sequence = SequenceOf(sweep);
  // Example: a series holding 5 sweeps of a planned 10 gives a total of 5 offline and 10 online.
  // Online without a sequence the total is 0.
  const int32_t total = OfflineMode_TreeProcs ? Entries_Tree(series) : sequence != nullptr ? sequence->NumberSweeps : 0;
  Hook_UpdateStatistics_OsciDialog(group, series, sweep, nullptr, total);
  if (!Hook_LoadTracesAndDrawGrids_Display(series, sweep, OfflineMode_TreeProcs, 0, true)) return false;
  // Recorded before the traces are drawn, so the next sweep's firstOfSeries sees this series even
  // if a trace fails.
  t.LastValid = true;
  t.LastSeries = static_cast<TreeNodeHeader*>(series);
  t.LastSweep = static_cast<TreeNodeHeader*>(sweep);
  if (!InSweep_ForAll(group, series, sweep, DrawTrace, true)) return false;
  // The result is read back from this field after analysis, so anything that clears it in between
  // makes the step report FALSE.
  t.LastSweepDrawn = true;
  // In marked-only mode an unmarked sweep is drawn but not analysed.
  if (DoAnalyze_TreeProcs && !(MarkedMode() && !GetMark_Tree(sweep))) {
    if (OfflineMode_TreeProcs) {
      Hook_OfflineAnalysis_OnlineRun(series, sweep, sequence, firstOfSeries, sendFlag);
    } else {
      // The sweep's count tells the analysis whether it starts its series.
      Hook_OnlineAnalysis_OnlineRun(series, sweep, sequence, static_cast<SweepRecord*>(sweep)->SweepCount,
                                    sendFlag);
    }
  }
  // An abort in the control dialog ends the replay after this sweep's analysis.
  if (Hook_Aborted_ControlDialog()) return false;
  return t.LastSweepDrawn;
}

// Series iteration always passes sendFlag TRUE to each sweep.
bool SendingSweepStep(void* group, void* series, void* sweep, bool) { return SweepStep(group, series, sweep, true); }

bool SeriesStep(void* group, void* series, bool) {
  if (GivesWay()) return false;
  MoveSelection_TreeProcs(group, series, 2);
  // The series listing uses the series' first sweep and that sweep's first trace.
  if (Settings_Setup.ShowTreeInfo && Listed(series)) {
    void* sweep = Get_Tree(series, 1);
    Hook_SeriesInfo_ShowPulsed(Trees().Root, group, series, sweep, Get_Tree(sweep, 1));
  }
  if (!InSeries_ForAll(group, series, SendingSweepStep, true)) return false;
  // A Next that skipped the rest of this series is cleared when the series ends, so the following
  // series plays normally.
  if (State_StimBase.ControlStatus == StatusNext_StimBase) Hook_SetStatus_ControlDialog(StatusNone_StimBase);
  return true;
}

bool GroupStep(void* group, bool flag) {
  if (GivesWay()) return false;
  MoveSelection_TreeProcs(Trees().Root, group, 1);
  // Moves the selection to the group, then replays its series in turn.
  return InGroup_ForAll(group, SeriesStep, flag);
}

// A later page of a long series is left for its first page when the page
// would start beyond the sweep.
void ResetPage(StimulationRecord* sequence) {
  // A fixed x width, the first page or a missing sequence leaves the page as it is.
  if (Settings_Setup.FixedXWidth || State_StimBase.DisplayPage <= 1.0 || sequence == nullptr) return;
  const double longest = MaxSweepLength_StimDecode(sequence);
  double start = 0.0, end = 0.0;
  Hook_PageBounds_Display(Trees().Series, start, end);
  // Example: with a longest sweep of 2.0 and a page starting at 1.95, 1.95 is at least 1.9, so the
  // display goes back to page 1.
  if (start >= 0.95 * longest) {
    State_StimBase.DisplayPage = 1.0;
    Hook_DrawPage_Display();
  }
}

// Dispatches on the target's level: 0 replays every group, 1 one group, 2 one series, 3 one sweep
// and 4 only the target trace. Only level 3 uses sendFlag. Levels 0 to 2 reach the sweeps through
// SendingSweepStep, which always sends.
bool ReplayTarget(bool sendFlag) {
  TreeHandle& t = Trees();
  const bool info = Settings_Setup.ShowTreeInfo;
  void* const path[] = {t.Root, t.Group, t.Series, t.Sweep, t.Trace};
  InfoProc_TreeProcs const listings[] = {Hook_RootInfo_ShowPulsed, Hook_GroupInfo_ShowPulsed,
                                         Hook_SeriesInfo_ShowPulsed, Hook_SweepInfo_ShowPulsed,
                                         Hook_TraceInfo_ShowPulsed};
  // Levels outside 0 to 4 replay nothing and report FALSE.
  if (t.Level < 0 || t.Level > 4) return false;
  if (t.Level == 4) {
    // At trace level the statistics count the series' sweeps. The tree moves to the level before
    // the one trace is drawn.
    Hook_UpdateStatistics_OsciDialog(t.Group, t.Series, t.Sweep, t.Trace, Entries_Tree(t.Series));
    if (info && Listed(t.Trace)) listings[4](t.Root, t.Group, t.Series, t.Sweep, t.Trace);
    MoveTreeLevel_TreeProcs();
    return Hook_Trace_Display(t.Group, t.Series, t.Sweep, t.Trace, OfflineMode_TreeProcs);
  }
  // path and listings are indexed by level, so each level lists its own node.
  if (info && Listed(path[t.Level])) listings[t.Level](t.Root, t.Group, t.Series, t.Sweep, t.Trace);
  switch (t.Level) {
    case 0:
      return InRoot_ForAll(t.Root, GroupStep, true);
    case 1:
      return GroupStep(t.Group, true);
    case 2:
      return SeriesStep(t.Group, t.Series, true);
    default:
      return SweepStep(t.Group, t.Series, t.Sweep, sendFlag);
  }
}

}  // namespace

// Each hook starts at a default above. Assigning another procedure replaces it for every caller in
// this module.
void (*Hook_InitModule_TreeDialog)() = Nothing;
bool (*Hook_Initialize_TreeDialog)() = HeadlessTree;
void (*Hook_BringToFront_TreeDialog)() = Nothing;
void (*Hook_ShowWindow_TreeDialog)() = Nothing;
void (*Hook_FileOpenedOrMerged_TreeDialog)() = HeadlessSetChanged;
void (*Hook_FileClosed_TreeDialog)() = HeadlessSetChanged;
void (*Hook_ScaleDialogPos_TreeDialog)(bool) = NoFlag;
void (*Hook_NewSelection_TreeDialog)(void*, bool) = HeadlessSelect;
void (*Hook_MoveRight_TreeDialog)(int32_t) = NoLevel;
void (*Hook_MoveLeft_TreeDialog)(int32_t) = NoLevel;
void (*Hook_MoveSelection_TreeDialog)(void*, void*, int32_t, bool) = NoMove;
void (*Hook_ResetSelection_TreeDialog)() = Nothing;
void (*Hook_ResetTreeWindow_TreeDialog)() = Nothing;
void (*Hook_Shutdown_TreeDialog)() = HeadlessShutdown;
void (*Hook_UpdateStatistics_OsciDialog)(void*, void*, void*, void*, int32_t) = NoStatistics;
void (*Hook_SetUpdate_OsciDialog)() = Nothing;
bool (*Hook_LoadTracesAndDrawGrids_Display)(void*, void*, bool, int32_t, bool) = Loaded;
bool (*Hook_IsVisible_Display)(void*) = Visible;
bool (*Hook_Trace_Display)(void*, void*, void*, void*, bool) = Drawn;
bool (*Hook_LoadTrace_Display)(void*, void*, void*) = LoadedTrace;
bool (*Hook_DoSweep_Display)(void*, void*, void*, bool, bool, bool, bool) = SweepDrawn;
bool (*Hook_FreshlyErased_Display)() = No;
void (*Hook_FindSeriesYrange_Display)(void*, void*) = NoYrange;
bool (*Hook_NewSeriesYrange_Display)(void*) = SameYrange;
void (*Hook_PageBounds_Display)(void*, double&, double&) = WholePage;
void (*Hook_DrawPage_Display)() = Nothing;
void (*Hook_Wipe_Display)() = Nothing;
void* (*Hook_TraceCountToTrace_Display)(void*, int32_t) = TraceOfIndex;
AllocateTempBufferProc_DataFile Hook_AllocateTempBuffer_Display = SlotBuffer;
void (*Hook_StartRunning_ControlDialog)(ConstStringRef) = NoText;
void (*Hook_StopRunning_ControlDialog)() = Nothing;
void (*Hook_SetStatus_ControlDialog)(uint8_t) = SetStatus;
bool (*Hook_TestPulseRunning_TestPulse)() = No;
InfoProc_TreeProcs Hook_RootInfo_ShowPulsed = NoInfo;
InfoProc_TreeProcs Hook_GroupInfo_ShowPulsed = NoInfo;
InfoProc_TreeProcs Hook_SeriesInfo_ShowPulsed = NoInfo;
InfoProc_TreeProcs Hook_SweepInfo_ShowPulsed = NoInfo;
InfoProc_TreeProcs Hook_TraceInfo_ShowPulsed = NoInfo;
void (*Hook_Target_ShowPulsed)(void*, void*, void*, void*, void*, int32_t) = NoTarget;
void (*Hook_OnlineAnalysis_OnlineRun)(void*, void*, void*, int32_t, bool) = NoOnline;
void (*Hook_OfflineAnalysis_OnlineRun)(void*, void*, void*, bool, bool) = NoOffline;
void (*Hook_UpdateReplay_PgfDialog)(bool) = NoFlag;
void (*Hook_Update_MethodDialog)() = Nothing;
void (*Hook_Select_Curvane)() = Nothing;
void (*Hook_NotifyExternal_StelCommProcs)(void*) = NoNotify;
void (*Hook_ImagingTargetSelected_Photometry)(void*, int32_t, int32_t) = NoImaging;
void (*Hook_ShowTraceParams_SECMProcs)() = Nothing;

// Restores the replay flags and compression defaults and forgets the remembered nodes. Then it
// lets the tree dialog hook initialise.
void InitModules_TreeProcs() {
  Replaying_TreeProcs = false;
  Clear_Strings(LabelToMark_TreeProcs);
  OfflineMode_TreeProcs = true;
  DoAnalyze_TreeProcs = true;
  Interrupt_TreeProcs = false;
  ZeroLeftBound_TreeProcs = 0.1;
  ZeroRightBound_TreeProcs = 0.9;
  ZeroSegment_TreeProcs = 0;
  ZeroTrace_TreeProcs = 1;
  Compression_TreeProcs = 2;
  MaxCompression_TreeProcs = 0;
  for (int32_t& factor : TraceCommpression_TreeProcs) factor = 0;
  // The slot buffers' heap of an earlier run went with that run's buffers.
  SlotHeap = nullptr;
  ForgetNodes_TreeProcs();
  Hook_InitModule_TreeDialog();
}

// The headless default creates the trees and attaches the view mark.
bool Initialize_TreeProcs() { return Hook_Initialize_TreeDialog(); }

// Each window action ends with UpdateParameters_TreeProcs, so the target's listings follow the new
// state.
void BringToFront_TreeProcs() {
  Hook_BringToFront_TreeDialog();
  UpdateParameters_TreeProcs();
}

void ShowWindow_TreeProcs() {
  Hook_ShowWindow_TreeDialog();
  UpdateParameters_TreeProcs();
}

void FileOpenedOrMerged_TreeProcs() { Hook_FileOpenedOrMerged_TreeDialog(); }
void FileClosed_TreeProcs() { Hook_FileClosed_TreeDialog(); }
void ScaleDialogPos_TreeProcs(bool fromDialogs) { Hook_ScaleDialogPos_TreeDialog(fromDialogs); }

// Relatives are derived before the dialog hook runs, so the hook and the parameter update both see
// the new group, series, sweep and trace.
void NewSelection_TreeProcs(void* node, bool keepLevels) {
  GetRelatives_TreeTools(Trees(), node);
  Hook_NewSelection_TreeDialog(node, keepLevels);
  UpdateParameters_TreeProcs();
}

void MoveTreeLevel_TreeProcs() {
  Hook_MoveRight_TreeDialog(Trees().Level);
  UpdateParameters_TreeProcs();
}

void MoveLeft_TreeProcs(int32_t level) {
  Hook_MoveLeft_TreeDialog(level);
  UpdateParameters_TreeProcs();
}

// Passes the offline flag to the dialog; it is FALSE during an online sweep.
void MoveSelection_TreeProcs(void* parent, void* node, int32_t level) {
  Hook_MoveSelection_TreeDialog(parent, node, level, OfflineMode_TreeProcs);
  UpdateParameters_TreeProcs();
}

void ResetSelection_TreeProcs() { Hook_ResetSelection_TreeDialog(); }

void UpdateTreeWindow_TreeProcs() {
  Hook_ResetTreeWindow_TreeDialog();
  UpdateParameters_TreeProcs();
}

// The trees go first, then the dialog. Slot pointers are cleared before the private heap is
// deleted, so no slot keeps an address into the freed heap.
void Shutdown_TreeProcs() {
  DeleteTrees_TreeTools(Trees());
  Hook_Shutdown_TreeDialog();
  if (SlotHeap != nullptr) {
    for (DisplaySlot& slot : State_StimBase.Displays) slot.SlotBuffer = nullptr;
    Delete_Buffer(SlotHeap);
    SlotHeap = nullptr;  // a later trace slot makes its heap anew
  }
}

void UpdateParameters_TreeProcs() {
  // Nothing is updated while a test pulse runs.
  if (Hook_TestPulseRunning_TestPulse()) return;
  const TreeHandle& t = Trees();
  Hook_Select_Curvane();
  Hook_Target_ShowPulsed(t.Root, t.Group, t.Series, t.Sweep, t.Trace, t.Level);
  // The oscilloscope title names the series only once LastSweepDrawn is set.
  Hook_SetTitle_OsciDialog(t.LastSweepDrawn ? static_cast<void*>(t.Series) : nullptr);
  Hook_UpdateReplay_PgfDialog(false);
  Hook_Update_MethodDialog();
}

bool DisplaySweep_TreeProcs(void* group, void* series, void* sweep) {
  if (Replaying_TreeProcs) {
    WriteAlertLine_TermIO("Cannot replay while replaying... ");
    return false;
  }
  // Interrupt is cleared before the step, so an earlier request cannot stop this sweep.
  Replaying_TreeProcs = true;
  Interrupt_TreeProcs = false;
  const bool result = SweepStep(group, series, sweep, true);
  Replaying_TreeProcs = false;
  return result;
}

// Has no replay guard and does not touch the Replaying or Interrupt flags.
bool DisplaySeries_TreeProcs(void* group, void* series, bool flag) { return SeriesStep(group, series, flag); }

bool ShowAndAnalyze_TreeProcs(bool analyze, bool sendFlag) {
  if (Replaying_TreeProcs) {
    WriteAlertLine_TermIO("Cannot replay while replaying... ");
    return false;
  }
  TreeHandle& t = Trees();
  // Needs an open raw data file and a selection that reaches down to a trace. Otherwise it returns
  // FALSE before any flag changes.
  if (!t.DataFile.open) return false;
  GetRelatives_TreeTools(t, t.LastSelection);
  if (t.Trace == nullptr) return false;
  StimulationRecord* sequence = static_cast<StimulationRecord*>(static_cast<void*>(t.Stimulation));
  // The target's sequence, when it asks for it, notifies the external link before anything is
  // drawn.
  if (sequence != nullptr && sequence->NotifyOnShow) Hook_NotifyExternal_StelCommProcs(sequence);
  // DrawLevel keeps the starting level, so the stop-running call at the end matches the
  // start-running call.
  t.DrawLevel = t.Level;
  Replaying_TreeProcs = true;
  Interrupt_TreeProcs = false;
  DoAnalyze_TreeProcs = analyze;
  // Levels above the sweep run as a replay shown by the control dialog. A single sweep or trace
  // only clears the status, and only when no acquisition or protocol runs.
  if (t.Level < 3) {
    Hook_StartRunning_ControlDialog(ConstStringRef("replaying"));
  } else if (!State_StimBase.Acquiring && !State_StimBase.ProtocolRunning) {
    Hook_SetStatus_ControlDialog(StatusNone_StimBase);
  }
  ResetPage(sequence);
  const bool result = ReplayTarget(sendFlag);
  // The photometry hook is called with no target, and only after a successful replay.
  if (result) Hook_ImagingTargetSelected_Photometry(nullptr, 0, 0);
  Replaying_TreeProcs = false;
  // analyze holds only for this call, after which the default TRUE is restored.
  DoAnalyze_TreeProcs = true;
  if (t.DrawLevel < 3) Hook_StopRunning_ControlDialog();
  Hook_SetUpdate_OsciDialog();
  UpdateParameters_TreeProcs();
  return result;
}

// A selection replays without sending, while the target replays with analysis and sending.
bool ShowSelection_TreeProcs(bool analyze) { return ShowAndAnalyze_TreeProcs(analyze, false); }
void ShowTarget_TreeProcs() { ShowAndAnalyze_TreeProcs(true, true); }

// Draws a freshly acquired sweep in online mode. It decides whether to erase, may redraw earlier
// sweeps after a y-range change, then runs SweepStep with online analysis.
bool DisplayOnlineSweep_TreeProcs(void* group, void* series, void* sweep, bool sendFlag) {
  if (sweep == nullptr) return false;
  TreeHandle& t = Trees();
  bool saved = false;
  // Async dialog updates are held off for the whole online draw; saved keeps the earlier state for
  // the restore.
  BlockAsyncUpdates_DialogUt(saved);
  t.DrawLevel = 2;
  bool erase = false;
  bool redrawPrevious = false;
  if (!Hook_FreshlyErased_Display()) {
    const int32_t count = static_cast<SweepRecord*>(sweep)->SweepCount;
    // Example: with OverlayAll off and OverlaySweeps on, sweep 1 erases and sweep 2 overlays. With
    // OverlaySweeps off every sweep erases. OverlayAll on never erases here.
    erase = !Settings_Setup.OverlayAll && (count == 1 || !Settings_Setup.OverlaySweeps);
    // Auto scaling with at least two sweeps can still force an erase when a trace changes its
    // series' y-range. The earlier sweeps are then redrawn.
    if (Settings_Setup.AutoYScaling && Entries_Tree(series) >= 2 && !erase) {
      for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
        void* trace = Get_Tree(sweep, n);
        Hook_FindSeriesYrange_Display(series, trace);
        if (Hook_NewSeriesYrange_Display(trace)) erase = redrawPrevious = true;
      }
    }
    if (erase) Hook_Erase_Display(false, true);
  }
  // DrawLevel is 3 after an erase or for the series' first sweep, and stays 2 when the sweep
  // overlays earlier ones.
  if (erase || Hook_FreshlyErased_Display() || GetEntry_Tree(sweep) == 1) t.DrawLevel = 3;
  Interrupt_TreeProcs = true;
  Replaying_TreeProcs = true;
  OfflineMode_TreeProcs = false;
  // The earlier sweeps are the series entries from 1 up to this sweep's entry minus 1.
  if (redrawPrevious)
    for (int32_t n = 1; n < GetEntry_Tree(sweep); ++n)
      Hook_DoSweep_Display(group, series, Get_Tree(series, n), true, false, true, true);
  const bool result = SweepStep(group, series, sweep, sendFlag);
  // The flags return to their offline defaults, so a later replay is offline and not interrupted
  // unless set again.
  OfflineMode_TreeProcs = true;
  Replaying_TreeProcs = false;
  Interrupt_TreeProcs = false;
  RestoreAsyncUpdates_DialogUt(saved);
  return result;
}

