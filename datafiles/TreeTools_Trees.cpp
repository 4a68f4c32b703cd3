// The trees of a file set and the records acquisition and the Replay
// operations append to the data tree.
#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeTools.h"
#include "platform/sys/SysServices.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

namespace {

// Until the analysis, marker and solution modules define their trees, trees
// of the right depth with small records keep the file set whole.
TreeDescriptor* PlainTree(ConstStringRef name, int32_t levels) {
  // Every level's record is 16 bytes, and the same array serves both size lists. levels must not
  // exceed MaxLevels_Tree.
  constexpr int32_t sizes[MaxLevels_Tree] = {16, 16, 16, 16, 16, 16, 16, 16};
  return Define_Tree(name, levels, std::span<const int32_t>(sizes, size_t(levels)),
                     std::span<const int32_t>(sizes, size_t(levels)), nullptr, nullptr, nullptr);
}
TreeDescriptor* PlainAnalysisTree(ConstStringRef name) { return PlainTree(name, 3); }
TreeDescriptor* PlainMarkerTree(ConstStringRef name) { return PlainTree(name, 2); }
TreeDescriptor* PlainSolTree(ConstStringRef name) { return PlainTree(name, 3); }
void NothingToFill(void*) {}
bool NoStateTree() { return false; }
bool NoCurvane() { return false; }

bool CreateMethodStore(BufferDescriptor*& store, StringRef error) {
  // The default store behind Hook_Create_MethodProcs.
  store = Create_Buffer("Methods.VN", BufferOrganization::text);
  if (store != nullptr) return true;
  Assign_Strings(error, "Cannot create the method store \"Methods.VN\"");
  return false;
}
void DeleteMethodStore(BufferDescriptor*& store) {
  if (store != nullptr) Delete_Buffer(store);
  store = nullptr;
}
void ClearLockInParams(void* params) {
  // Zeroes exactly LockInParamsSize_Pulsed bytes.
  if (params != nullptr) std::memset(params, 0, LockInParamsSize_Pulsed);
}

void ShowTreeError() { OK_Alert(ConstStringRef(Error_Tree)); }

// The number of a new record among its sisters: the given one, else one more
// than its elder sister's (the count of sisters for the first one).
template <typename Record, typename CountField>
int32_t NextCount(void* parent, int32_t given, CountField field) {
  // Called after the new record was appended, so n includes it and n - 1 is its elder sister. With
  // 3 children and an elder count of 7, the result is 8. A first child gets 1.
  if (given >= 1) return given;
  const int32_t n = Entries_Tree(parent);
  if (n > 1) return static_cast<Record*>(Get_Tree(parent, n - 1))->*field + 1;
  return n;
}

}  // namespace

// Defaults that give working trees until the owning modules install their own procedures.
DefineTreeProc_TreeTools Hook_DefineTree_OnlineProcs = PlainAnalysisTree;
FillRootProc_TreeTools Hook_FillDefaultRoot_OnlineProcs = NothingToFill;
DefineTreeProc_TreeTools Hook_DefineTree_MarkerProcs = PlainMarkerTree;
FillRootProc_TreeTools Hook_FillDefaultRoot_MarkerProcs = NothingToFill;
DefineTreeProc_TreeTools Hook_DefineSolTree_SolFile = PlainSolTree;
FillRootProc_TreeTools Hook_DefaultSolRoot_SolFile = NothingToFill;
bool (*Hook_UseStateTree_Amplifier)() = NoStateTree;
bool (*Hook_Create_MethodProcs)(BufferDescriptor*& store, StringRef error) = CreateMethodStore;
void (*Hook_Shutdown_MethodProcs)(BufferDescriptor*& store) = DeleteMethodStore;
void (*Hook_InitSeriesParams_LockIn)(void* params) = ClearLockInParams;
bool (*Hook_CreateAnalysisTree_Curvane)() = NoCurvane;
bool (*Hook_AddGroup_Curvane)() = NoCurvane;
bool (*Hook_AddSeries_Curvane)() = NoCurvane;

void ClearTreeHandle_TreeTools(TreeHandle& handle) {
  // Value-initialised, so every field starts at zero before the four settings below.
  handle = TreeHandle{};
  handle.Native = true;
  handle.FileKind = 2;
  handle.TreeViewReset = 1;
  handle.AnchorReset = 1;
}

bool CreateTrees_TreeTools(TreeHandle& h) {
  h.DataTree = Define_PulsedFile("PulsedBuf.VN");
  if (h.DataTree == nullptr) {
    ShowTreeError();
    return false;
  }
  auto* root = static_cast<DataRootRecord*>(Create_Tree(h.DataTree, nullptr));
  if (root == nullptr) return false;
  h.DataRoot = static_cast<TreeNodeHeader*>(static_cast<void*>(root));
  // The whole root is zeroed before its fields are filled in.
  std::memset(root, 0, sizeof(DataRootRecord));
  root->Version = Version_Pulsed;
  root->StartTime = GetTime_RealTime();
  root->MaxSamples = State_StimBase.MaxSamplePoints;
  root->RootFlags = AllRepairs_Pulsed;
  Assign_Strings(root->VersionName, TextVersion_StimBase);  // cut to 31 characters

  void* group = nullptr;
  if (!AddGroup_TreeTools(h.DataTree, root, group, Settings_Setup.NextExpNumber, 0)) {
    OK_Alert("Cannot create new Group !");
    return false;
  }
  // The new first group becomes target, selection and last start, at level 1.
  h.LastStart = h.LastSelection = h.Group = static_cast<TreeNodeHeader*>(group);
  h.Root = h.DataRoot;
  h.Series = h.Sweep = h.Trace = h.Stimulation = nullptr;
  h.Level = 1;

  h.StimTree = Define_StimFile("StimBuf.VN");
  if (h.StimTree == nullptr) {
    ShowTreeError();
    return false;
  }
  h.StimRoot = static_cast<TreeNodeHeader*>(Create_Tree(h.StimTree, nullptr));
  if (h.StimRoot == nullptr) return false;
  FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(static_cast<void*>(h.StimRoot)));

  h.OnlinePlotTree = Hook_DefineTree_OnlineProcs(ConstStringRef("OnlinePlotBuf.VN"));
  if (h.OnlinePlotTree == nullptr) {
    ShowTreeError();
    return false;
  }
  h.OnlinePlotRoot = static_cast<TreeNodeHeader*>(Create_Tree(h.OnlinePlotTree, nullptr));
  if (h.OnlinePlotRoot == nullptr) return false;
  Hook_FillDefaultRoot_OnlineProcs(h.OnlinePlotRoot);

  if (Hook_UseStateTree_Amplifier()) {
    if (!DefineTree_AmplTree(h.AmplTree)) {
      ShowTreeError();
      return false;
    }
    // Failing to create the amplifier-state root is not fatal: that tree is shut down and creation
    // goes on.
    h.AmplRoot = static_cast<TreeNodeHeader*>(Create_Tree(h.AmplTree, nullptr));
    if (h.AmplRoot == nullptr) {
      Shutdown_Tree(h.AmplTree);
    } else {
      FillDefaultRoot_AmplTree(static_cast<AmplRootRecord*>(static_cast<void*>(h.AmplRoot)));
    }
  }

  // The solution tree exists only while SolBaseOn is set.
  if (Settings_Setup.SolBaseOn) {
    h.SolTree = Hook_DefineSolTree_SolFile(ConstStringRef("SolBuf.VN"));
    if (h.SolTree == nullptr) {
      ShowTreeError();
      return false;
    }
    h.SolRoot = static_cast<TreeNodeHeader*>(Create_Tree(h.SolTree, nullptr));
    if (h.SolRoot == nullptr) return false;
    Hook_DefaultSolRoot_SolFile(h.SolRoot);
  }

  h.MarkerTree = Hook_DefineTree_MarkerProcs(ConstStringRef("MarkerBuf.VN"));
  if (h.MarkerTree == nullptr) {
    ShowTreeError();
    return false;
  }
  h.MarkerRoot = static_cast<TreeNodeHeader*>(Create_Tree(h.MarkerTree, nullptr));
  if (h.MarkerRoot == nullptr) return false;
  Hook_FillDefaultRoot_MarkerProcs(h.MarkerRoot);

  char error[256] = "";
  if (!Hook_Create_MethodProcs(h.MethodStore, StringRef(error))) {
    OK_Alert(ConstStringRef(error));
    return false;
  }
  // The companion fitting program's tree is never made in this program; its
  // users all test AnalysisTree for NIL, so the analysis-only program starts
  // without it rather than stopping at the Replay window.
  if (State_StimBase.FitAnalysis) Hook_CreateAnalysisTree_Curvane();
  return true;
}

void DeleteTrees_TreeTools(TreeHandle& h) {
  if (h.DataFile.open) Close_IOBytes(h.DataFile);
  if (h.TempFile.open) Close_IOBytes(h.TempFile);
  // Files are closed before the trees and the samples are released.
  if (h.DataTree != nullptr && h.DataRoot != nullptr) DeallocateRoot_DataFile(h.DataRoot);
  Shutdown_Tree(h.MarkerTree);
  Shutdown_Tree(h.OnlinePlotTree);
  Shutdown_Tree(h.SolTree);
  Shutdown_Tree(h.AmplTree);
  Shutdown_Tree(h.AnalysisTree);
  Shutdown_Tree(h.StimTree);
  Shutdown_Tree(h.DataTree);
  Hook_Shutdown_MethodProcs(h.MethodStore);
  if (h.FileHeap != nullptr) Delete_Buffer(h.FileHeap);
  // Clearing last leaves the handle in ClearTreeHandle_TreeTools' state, ready for
  // CreateTrees_TreeTools.
  ClearTreeHandle_TreeTools(h);
}

bool AddGroup_TreeTools(TreeDescriptor* tree, void* root, void*& group, int32_t expNumber, int32_t count) {
  void* last = Get_Tree(root, Entries_Tree(root));
  // A last group with no series is reused instead of adding another. For a reused group no
  // analysis group is added.
  const bool reuse = last != nullptr && Entries_Tree(last) == 0;
  group = reuse ? last : Create_Tree(tree, root);
  if (group == nullptr) return false;
  auto* g = static_cast<GroupRecord*>(group);
  Assign_Strings(g->Label, "E-");
  // The label is "E-" followed by the experiment number; 12 gives "E-12".
  Integer_Decode(expNumber, g->Label, 0);
  g->Mark = 0;
  Clear_Strings(g->Text);
  g->ExperimentNumber = expNumber;
  g->MatrixWidth = 0.0;
  g->MatrixHeight = 0.0;
  if (count >= 1) {
    g->GroupCount = count;
  } else if (!reuse) {
    // A reused group keeps its earlier GroupCount unless a count is given.
    g->GroupCount = NextCount<GroupRecord>(root, 0, &GroupRecord::GroupCount);
  }
  if (!reuse && State_StimBase.Trees.AnalysisTree != nullptr && !Hook_AddGroup_Curvane()) return false;
  // Groups show their children at ShowLevel 2 or more, series at 3, sweeps at 4.
  SetShowChildren_Tree(group, Settings_Setup.ShowLevel >= 2);
  return true;
}

bool AddSeries_TreeTools(TreeDescriptor* tree, void* group, void*& series, int32_t count) {
  series = Create_Tree(tree, group);
  if (series == nullptr) return false;
  auto* s = static_cast<SeriesRecord*>(series);
  s->Mark = 0;
  Clear_Strings(s->Label);
  Clear_Strings(s->Comment);
  // A count below 1 numbers the series one above its elder sister's.
  s->SeriesCount = NextCount<SeriesRecord>(group, count, &SeriesRecord::SeriesCount);
  s->NumberSweeps = 0;
  s->AmplStateSeries = 0;
  s->Time = 0.0;
  s->PageWidth = 0.0;
  s->MethodTag = 0;
  Clear_Strings(s->Method);
  Assign_Strings(s->UserName, Settings_Setup.Username);
  // Lock-in parameters are set by the installed hook; the default hook zeroes them.
  Hook_InitSeriesParams_LockIn(s->LockInParams);
  if (State_StimBase.Trees.AnalysisTree != nullptr && !Hook_AddSeries_Curvane()) return false;
  SetShowChildren_Tree(series, Settings_Setup.ShowLevel >= 3);
  return true;
}

void InitializeSweep_TreeTools(SweepRecord& sweep, int32_t sweepCount) {
  std::memset(&sweep, 0, sizeof(SweepRecord));
  sweep.SweepCount = sweepCount;
}

bool AddSweep_TreeTools(TreeDescriptor* tree, void* series, void*& sweep, int32_t count) {
  sweep = Create_Tree(tree, series);
  if (sweep == nullptr) return false;
  InitializeSweep_TreeTools(*static_cast<SweepRecord*>(sweep),
                            NextCount<SweepRecord>(series, count, &SweepRecord::SweepCount));
  SetShowChildren_Tree(sweep, Settings_Setup.ShowLevel >= 4);
  return true;
}

void InitializeTrace_TreeTools(TraceRecord& t, int32_t traceCount) {
  // Zeroed first, so every field not set below is 0.
  std::memset(&t, 0, sizeof(TraceRecord));
  t.TraceCount = traceCount;
  Assign_Strings(t.Label, "Trace");
  Integer_Decode(traceCount, t.Label, 0);
  t.AverageCount = 1;
  // DataKind records the host's byte order for the samples.
  t.DataKind = IsLittleEndian() ? LittleEndian_Pulsed : 0;
  t.RecordingMode = 6;
  t.TraceAuxByte = 1;
  t.DataFormat = 0;
  t.DataScaler = 1.0;
  t.DataFactor = 1.0;
  Assign_Strings(t.YUnit, "V");
  Assign_Strings(t.XUnit, "s");
  t.YRange = 1.0;
  t.Bandwidth = 1.0E6;
  // Seal resistance starts at 1.0 only in the potentiostat program kind.
  t.SealResistance = ProgramKind_StimBase == KindPotentiostat_StimBase ? 1.0 : 0.0;
  t.DisplayIndex = 0;
}

bool AddTrace_TreeTools(TreeDescriptor* tree, void* sweep, void*& trace, int32_t traceCount) {
  int32_t count = traceCount;
  // A count below 1 takes one above the highest TraceCount among the existing traces, not the
  // elder sister's. It is taken before creation so the new zeroed record is not counted. Sisters
  // 1, 4 and 2 give 5; an empty sweep gives 1.
  if (count < 1) {
    count = 0;
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n)
      count = std::max(count, static_cast<TraceRecord*>(Get_Tree(sweep, n))->TraceCount);
    ++count;
  }
  trace = Create_Tree(tree, sweep);
  if (trace == nullptr) return false;
  InitializeTrace_TreeTools(*static_cast<TraceRecord*>(trace), count);
  return true;
}
