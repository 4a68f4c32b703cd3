#include "analysiseditor/OnlineProcs.h"

#include <cstdio>
#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineTree.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeTools.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace {

constexpr uint16_t EntryColors[EntryCount_OnlineBase][3] = {
    {0xFFFF, 0, 0}, {0, 0, 0xFFFF}, {0, 0xFFFF, 0}, {0, 0, 0}};

void DefaultScaling(ScalingRecord& s) {
  s = ScalingRecord{};
  s.Min = 0.0;
  s.Max = 1.0;
  s.SpareReal2 = 1.0;
  s.GridFactor = 1.0;
  s.SpareInt = 1;
  s.TicNr = 3;
  s.TicDir = 1;
  s.ScaleMode = AutoSeries_OnlineBase;
  s.Grid = true;
  s.NiceTicks = 5;
}

void DefaultGraph(GraphRecord& g) {
  g = GraphRecord{};
  g.OverlaySweeps = true;
  DefaultScaling(g.XScaling);
  DefaultScaling(g.YScaling);
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    EntryRecord& entry = g.Entries[e];
    entry.XFunction = 1;
    entry.YFunction = 1;
    entry.MarkerSize = 3;
    std::memcpy(entry.Color, EntryColors[e], sizeof entry.Color);
    entry.MarkerKind = MarkerDiamond_OnlineBase;
    entry.Connect = true;
  }
}

bool TraceCurveKind(uint8_t kind) { return kind == 25 || (kind >= 39 && kind <= 47) || kind == 70 || kind == 78; }

bool NoSecondOperand(uint8_t kind) {
  switch (kind) {
    case 11: case 13: case 15: case 16: case 53: case 66: case 79: case 102: case 103: case 104: case 105: return true;
    default: return false;
  }
}

// A data file's new analysis tree starts with the master pool's graph windows.
void DefaultRootOfSet(void* root) {
  auto* r = static_cast<OnlineRootRecord*>(root);
  FillDefaultRoot_OnlineProcs(r);
  TakeGraphWindows_OnlineTree(r);
}

}  // namespace

void FillDefaultRoot_OnlineProcs(OnlineRootRecord* root) {
  if (root == nullptr) return;
  const int32_t flags = root->TreeFlags;
  *root = OnlineRootRecord{};
  root->TreeFlags = flags;
  root->Version = Version_OnlineBase;
}

void FillDefaultMethod_OnlineProcs(MethodRecord* method) {
  if (method == nullptr) return;
  const int32_t flags = method->TreeFlags;
  *method = MethodRecord{};
  method->TreeFlags = flags;
  if (Settings_Setup.OnlineControl == 2) {
    std::snprintf(method->Name, sizeof method->Name, "unnamed");
  } else {
    std::snprintf(method->Name, sizeof method->Name, "Def-%d", int(Entries_Tree(GetParent_Tree(method))));
  }
  for (GraphRecord& g : method->Graphs) DefaultGraph(g);
}

void FillDefaultFunction_OnlineProcs(FunctionRecord* function, uint8_t kind) {
  if (function == nullptr) return;
  const int32_t flags = function->TreeFlags;
  *function = FunctionRecord{};
  function->TreeFlags = flags;
  function->Kind = kind;
  function->LeftOperand = 1;
  function->RightOperand = NoSecondOperand(kind) ? 0 : 1;
  function->RightBound = 1.0;
  function->TraceCount = 1;
  function->Notebook = true;
  function->NoFit = !TraceCurveKind(kind);
  function->CursorSource = TraceCurveKind(kind) ? CursorsOfTrace_OnlineBase : CursorsOfSegment_OnlineBase;
  FunctionName_OnlineFill(*function);
}

bool Load_OnlineProcs(ConstStringRef fileName) {
  // The new pool is read beside the old one, which stays when the file cannot
  // be read; the two take turns with the buffer names.
  static bool second = false;
  TreeDescriptor* tree = Define_OnlineTree(second ? ConstStringRef("Online2.VN") : ConstStringRef("Online.VN"));
  if (tree == nullptr) return false;
  int32_t levels = 0;
  int32_t sizes[Levels_OnlineBase] = {};
  void* root = nullptr;
  if (Load_TreeFiles(fileName, nullptr, tree, levels, sizes, root) != 0 || root == nullptr) {
    Shutdown_Tree(tree);
    return false;
  }
  if (LoadResult_OnlineFile == LoadedSwapped_OnlineFile) ReportSwapped_OnlineFile();
  if (OnlinePool_OnlineBase == MasterPool_OnlineBase) {
    OnlinePool_OnlineBase = tree;
    OnlineRoot_OnlineBase = static_cast<OnlineRootRecord*>(root);
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
    SelectMethod_OnlineProcs(1, 0);
  }
  Shutdown_Tree(MasterPool_OnlineBase);
  second = !second;
  MasterPool_OnlineBase = tree;
  MasterRoot_OnlineBase = static_cast<OnlineRootRecord*>(root);
  State_StimBase.OnlineModified = false;
  return true;
}

bool SelectMethod_OnlineProcs(int32_t index, int32_t scrollOffset) {
  if (index < 1 || scrollOffset < 0 || OnlineRoot_OnlineBase == nullptr) return false;
  auto* method = static_cast<MethodRecord*>(Get_Tree(OnlineRoot_OnlineBase, scrollOffset + index));
  if (method == nullptr) return false;
  OnlineMethod_OnlineBase = method;
  OnlineFunction_OnlineBase = static_cast<FunctionRecord*>(Get_Tree(method, 1));
  ActiveMethodIndex_OnlineBase = index;
  MethodScrollOffset_OnlineBase = scrollOffset;
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
  return true;
}

bool Save_OnlineProcs() {
  if (!State_StimBase.OnlineModified) return true;
  if (MasterPool_OnlineBase == nullptr || State_StimBase.OnlineReadOnly) return false;
  if (Store_TreeFiles(ConstStringRef(Settings_Setup.OnlineFile), nullptr, MasterPool_OnlineBase, true) != 0) {
    WriteAlertLine_TermIO(ConstStringRef(Error_Tree));
    return false;
  }
  State_StimBase.OnlineModified = false;
  return true;
}

void InitModule_OnlineProcs() {
  Hook_FillDefaultRoot_OnlineProcs = DefaultRootOfSet;
  Hook_OnlineTree_OnlineProcs.FillDefaultRoot = DefaultRootOfSet;
}
