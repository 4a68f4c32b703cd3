#pragma once
// What the analysis-file tests share: the modules set up headless with a
// trace list of their own, an analysis tree of one method and two functions
// whose every stored field holds a value of its own, and storing and loading
// through the tree file.

#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineTree.h"
#include "appenv/Alert.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace onl {

inline ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Trace counts 1..4 of the configuration: an ADC trace, a current monitor of
// the second amplifier, and two plain traces.
inline void SetUpWorld() {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  Reset_UiResponder();
  InitModule_StimBase();
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  Settings_Setup.ShownTraces = 4;
  const uint8_t kinds[] = {0, 2, 1, 0, 0};
  const int16_t enumerators[] = {0, 0, 3, 2, 3};
  for (int32_t t = 1; t <= 4; ++t) {
    Settings_Setup.TcKind[t] = kinds[t];
    Settings_Setup.TcEnumerator[t] = enumerators[t];
  }
  std::snprintf(TextVersion_StimBase, sizeof TextVersion_StimBase, "v1.2 test");
  InitModule_OnlineBase();
  InitModule_OnlineTree();
  InitModule_OnlineFile();
}

inline bool Flag(int32_t n) { return n != 0; }

// Graph g and axis a: values that differ from graph to graph and axis to axis.
inline void FillScaling(ScalingRecord& s, int32_t g, int32_t a) {
  const int32_t k = g + a;
  s.Min = -(g + 1) * 0.5 - a;
  s.Max = (g + 1) * 1.25 + a;
  s.FixedMin = g + 0.25 + a * 100;
  s.FixedMax = g + 0.75 + a * 100;
  s.GridFactor = 1 + g * 0.5 + a;
  s.SpareInt = int16_t(g * 10 + a);
  s.TicNr = int16_t(2 + k);
  s.TicDir = uint8_t(k % 2);
  s.Level = uint8_t(k % 3);
  s.AxisType = uint8_t(k % 5);
  const uint8_t modes[] = {0, 1, 2, 4};
  s.ScaleMode = modes[k % 4];
  s.NoUnit = k % 2 == 0;
  s.ZeroLine = k % 3 == 0;
  s.Grid = k % 2 == 1;
  s.Nice = k % 4 == 1;
  s.Labels = k % 4 == 2;
  s.Centered = k % 4 == 3;
  s.IncludeZero = k % 5 == 0;
  s.NiceTicks = 9;
}

inline void FillGraph(GraphRecord& graph, int32_t g) {
  std::snprintf(graph.Header, sizeof graph.Header, "Graph %d", int(g));
  graph.Active = g % 2 == 0;
  graph.Overlay = g % 3 == 0;
  graph.Wrap = uint8_t(g % 3);
  graph.OverlaySweeps = g % 2 == 1;
  graph.Normalize = uint8_t((g + 1) % 3);
  graph.Sort = g % 4 == 0;
  FillScaling(graph.XScaling, g, 0);
  FillScaling(graph.YScaling, g, 1);
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    EntryRecord& entry = graph.Entries[e];
    entry.XFunction = int16_t(1 + (g + e) % 2);
    entry.YFunction = int16_t(2 - (g + e) % 2);
    entry.MarkerSize = int16_t(3 + e);
    entry.Color[0] = uint16_t(1000 * g + e);
    entry.Color[1] = uint16_t(2000 + e);
    entry.Color[2] = uint16_t(60000 - g);
    entry.MarkerKind = uint8_t((g + e) % 6);
    entry.Active = (g + e) % 2 == 0;
    entry.Connect = e % 2 == 0;
    entry.TraceColor = e == 3;
  }
}

// Function 1 measures the amplitude of trace 1 against trace 2 (kind 53);
// function 2 is a trace equation on trace buffer 34. Their units are the
// ones their names give them.
inline void FillFunctions(FunctionRecord& f1, FunctionRecord& f2) {
  std::snprintf(f1.Name, sizeof f1.Name, "peak");
  f1.Kind = 53;
  f1.LeftOperand = 3;
  f1.RightOperand = 2;
  f1.LeftBound = 0.25;
  f1.RightBound = 0.75;
  f1.Constant = -1.5e-3;
  f1.XSegmentOffset = 1;
  f1.YSegmentOffset = -2;
  f1.TraceCount = 1;
  f1.TargetValue = 5;
  f1.SourceValue = 7;
  f1.Notebook = true;
  f1.NoFit = false;
  f1.CursorSource = 1;
  f1.CursorCopy = 2;
  f1.CursorAnchor = 2;
  f1.Baseline = 1;
  f1.SearchDir = 2;

  std::snprintf(f2.Equation, sizeof f2.Equation, "y*2.5+1");
  f2.Kind = 78;
  f2.LeftOperand = 1;
  f2.RightOperand = 1;
  f2.LeftBound = 0.1;
  f2.RightBound = 0.9;
  f2.Constant = 2.5;
  f2.XSegmentOffset = -3;
  f2.YSegmentOffset = 4;
  f2.TraceCount = 34;
  f2.Notebook = false;
  f2.NoFit = true;
  f2.CursorSource = 0;
  f2.CursorAnchor = 1;
  f2.SearchDir = 1;
  FunctionName_OnlineFill(f1);
  FunctionName_OnlineFill(f2);
}

struct Pool {
  TreeDescriptor* tree = nullptr;
  OnlineRootRecord* root = nullptr;
  MethodRecord* method = nullptr;
  FunctionRecord* f1 = nullptr;
  FunctionRecord* f2 = nullptr;
  ~Pool() { Shutdown_Tree(tree); }
};

// The tree of one method "IV curve" with graphs 0..11 filled and two functions.
inline void MakePool(Pool& p) {
  p.tree = Define_OnlineTree("TestOnline.VN");
  p.root = static_cast<OnlineRootRecord*>(Create_Tree(p.tree, nullptr));
  p.root->Version = Version_OnlineBase;
  p.root->GraphWindowSet = true;
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) p.root->GraphWindow[g] = uint8_t(g % 3);
  p.method = static_cast<MethodRecord*>(Create_Tree(p.tree, p.root));
  std::snprintf(p.method->Name, sizeof p.method->Name, "IV curve");
  p.method->SharedX[0] = true;
  p.method->Expanded = true;
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) FillGraph(p.method->Graphs[g], g);
  p.f1 = static_cast<FunctionRecord*>(Create_Tree(p.tree, p.method));
  p.f2 = static_cast<FunctionRecord*>(Create_Tree(p.tree, p.method));
  FillFunctions(*p.f1, *p.f2);
}

inline int32_t Store(TreeDescriptor* tree, const std::string& path) {
  return Store_TreeFiles(Ref(path), nullptr, tree, true);
}

// Loads a file into a fresh tree of the pool; the tree file's result.
inline int32_t Load(Pool& p, const std::string& path) {
  static int32_t trees = 0;  // each tree has a buffer of its own
  p.tree = Define_OnlineTree(Ref("Loaded" + std::to_string(++trees) + ".VN"));
  int32_t levels = 0;
  int32_t sizes[Levels_OnlineBase] = {};
  void* root = nullptr;
  const int32_t result = Load_TreeFiles(Ref(path), nullptr, p.tree, levels, sizes, root);
  p.root = static_cast<OnlineRootRecord*>(root);
  p.method = static_cast<MethodRecord*>(Get_Tree(root, 1));
  p.f1 = static_cast<FunctionRecord*>(Get_Tree(p.method, 1));
  p.f2 = static_cast<FunctionRecord*>(Get_Tree(p.method, 2));
  return result;
}

}  // namespace onl
