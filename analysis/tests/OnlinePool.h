#pragma once
// An open data file set (ReplaySet) with a working analysis pool of one
// method, the result matrix made and the graphs cleared, as the Analysis
// dialog leaves them. Tests add functions and switch graphs on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunInternal.h"
#include "analysis/OnlineTree.h"
#include "datafiles/tests/ReplaySet.h"

// The working pool and the run's store; the fixtures below put it on a set.
class AnalysisPool {
 protected:
  void MakePool() {
    InitModule_OnlineBase();
    InitModule_OnlineTree();
    InitModule_OnlineFile();
    InitModule_OnlineGraphs();
    pool = Define_OnlineTree(ConstStringRef("OnlineTest.VN"));
    ASSERT_NE(pool, nullptr);
    root = static_cast<OnlineRootRecord*>(Create_Tree(pool, nullptr));
    method = static_cast<MethodRecord*>(Create_Tree(pool, root));
    ASSERT_NE(method, nullptr);
    root->Version = 11;
    for (GraphRecord& g : method->Graphs) DefaultGraph(g);
    OnlinePool_OnlineBase = pool;
    OnlineRoot_OnlineBase = root;
    OnlineMethod_OnlineBase = method;
    Settings_Setup.OnlineSweeps = 100;
    Settings_Setup.OnlineResults = 60;
    Settings_Setup.OnlineMaxSwp = 10;
    Settings_Setup.OnlineControl = 0;
    Settings_Setup.NotebookDigits = 10;
    Assign_Strings(StringRef(Settings_Setup.ASCIISeparator), ConstStringRef(","));
    InitModule_OnlineRun();
    ASSERT_TRUE(Initialize_OnlineRun());
  }
  void FreePool() {
    Shutdown_OnlineRun();
    OnlineRoot_OnlineBase = nullptr;
    OnlineMethod_OnlineBase = nullptr;
    OnlinePool_OnlineBase = nullptr;
    Shutdown_Tree(pool);
  }

  static void DefaultScaling(ScalingRecord& s) {
    std::memset(&s, 0, sizeof s);
    s.Max = 1.0;
    s.FixedMax = 1.0;
    s.GridFactor = 1.0;
    s.SpareInt = 1;
    s.TicNr = 3;
    s.TicDir = 1;
    s.ScaleMode = 1;
    s.Grid = true;
    s.NiceTicks = 5;
  }
  static void DefaultGraph(GraphRecord& g) {
    std::memset(&g, 0, sizeof g);
    g.OverlaySweeps = true;
    DefaultScaling(g.XScaling);
    DefaultScaling(g.YScaling);
    for (EntryRecord& e : g.Entries) {
      e.XFunction = 1;
      e.YFunction = 1;
      e.MarkerSize = 3;
      e.MarkerKind = 3;
      e.Connect = true;
    }
  }

  // A function of the current method, the defaults of a new function with
  // its kind; it writes to the notebook unless told otherwise.
  FunctionRecord* AddFunction(uint8_t kind, int16_t left = 1, int16_t right = 1, double constant = 0.0) {
    auto* f = static_cast<FunctionRecord*>(Create_Tree(pool, method));
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return nullptr;
    f->Kind = kind;
    f->LeftOperand = left;
    f->RightOperand = right;
    f->RightBound = 1.0;
    f->Constant = constant;
    f->TraceCount = 1;
    f->Notebook = true;
    f->NoFit = true;
    FunctionName_OnlineFill(*f);
    return f;
  }

  // Graph g shown in window, switched on, with entries (x function, y function).
  void ShowGraph(int32_t g, uint8_t window, const std::vector<std::pair<int16_t, int16_t>>& entries) {
    root->GraphWindow[g] = window;
    GraphRecord& graph = method->Graphs[g];
    graph.Active = true;
    for (size_t e = 0; e < entries.size() && e < 4; ++e) {
      graph.Entries[e].Active = true;
      graph.Entries[e].XFunction = entries[e].first;
      graph.Entries[e].YFunction = entries[e].second;
    }
  }

  // The results of a sweep as the run hands them to the result store.
  void PutResults(const std::vector<double>& values) {
    ResultNumber_OnlineRun = 1;
    for (size_t i = 0; i < values.size(); ++i) {
      FunctionRecord* f = nullptr;
      ASSERT_TRUE(GetFunction_OnlineFill(int32_t(i) + 1, f));
      PutInMatrix_OnlineRun(*f, values[i], false, ConstStringRef(f->AutoName), ConstStringRef(f->Unit));
    }
  }

  std::vector<double> Xs(int32_t g, int32_t e = 0) const { return Column(g, e, true); }
  std::vector<double> Ys(int32_t g, int32_t e = 0) const { return Column(g, e, false); }
  // The values of an entry from oldest to newest point.
  static std::vector<double> Column(int32_t g, int32_t e, bool x) {
    std::vector<double> values;
    int32_t index = 0;
    int32_t state = 0;
    while (ForEachDo_OnlineRun(g, true, index, state))
      values.push_back(x ? GetResult_X_OnlineRun(index, g, e) : GetResult_Y_OnlineRun(index, g, e));
    return values;
  }

  TreeDescriptor* pool = nullptr;
  OnlineRootRecord* root = nullptr;
  MethodRecord* method = nullptr;
};

// The pool on an open data file set.
class OnlinePool : public ReplaySet, public AnalysisPool {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    MakePool();
  }
  void TearDown() override {
    FreePool();
    ReplaySet::TearDown();
  }
};
