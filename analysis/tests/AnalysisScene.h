/*
 * Builds an online analysis tree with one method in memory, sends terminal output into a string,
 * and puts the export settings and the scratch heap in place for export tests. The constructor
 * first saves the global setup, program state and output hook. It then publishes the tree through
 * the OnlineBase globals and clears all 16 graph descriptors. Tests add functions, then activate
 * graphs and entries, and then lay out each ring with Ring before SetValue or SetCurve fills it.
 * Sweeps optionally builds a pulsed data tree with traces in memory, which Trace and Series then
 * read. The destructor shuts everything down and restores the saved globals.
 */
#pragma once
// An analysis method with functions and graphs, the graphs' rings of points,
// the export settings, and (for curve graphs) a data tree of sweeps whose
// traces are in memory, for the tests of the export and the parametric entries.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineExport.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineTree.h"
#include "analysis/ParametricPlot.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace analysis_scene {

// Collects all text written through Output_TermIO while a scene exists; the constructor empties
// it, so each scene starts with an empty notebook.
inline std::string Notebook;
// Output hook installed by the constructor: it appends the text with its explicit length, ignores
// the middle flag, and adds a newline only when lineEnd is set.
inline void Capture(ConstStringRef text, bool, bool lineEnd) {
  Notebook.append(text.Chars, size_t(Length_Strings(text)));
  if (lineEnd) Notebook += '\n';
}

// Everything goes back to its start values at the end.
class AnalysisScene {
public:
  AnalysisScene() {
    // The originals are copied before anything is changed, so the destructor can restore them
    // whatever the test does in between.
    savedSettings_ = Settings_Setup;
    savedState_ = State_StimBase;
    savedOutput_ = Output_TermIO;
    Output_TermIO = Capture;
    Notebook.clear();
    InitModule_OnlineBase();
    InitModule_OnlineTree();
    InitModule_OnlineExport();
    InitModule_ParametricPlot();
    tree_ = Define_OnlineTree("ExportScene.onl");
    root_ = static_cast<OnlineRootRecord*>(Create_Tree(tree_, nullptr));
    method_ = static_cast<MethodRecord*>(Create_Tree(tree_, root_));
    OnlinePool_OnlineBase = tree_;
    OnlineRoot_OnlineBase = root_;
    OnlineMethod_OnlineBase = method_;
    // NewestIndex and LastIndex of -1 mark a descriptor's ring as empty until Ring gives it
    // points; GraphWindow 0 leaves every graph out of the windows until Graph puts it in window 1.
    for (int g = 0; g < 16; ++g) {
      GraphDescr_OnlineGraphs[g] = GraphDescriptor{};
      GraphDescr_OnlineGraphs[g].NewestIndex = -1;
      GraphDescr_OnlineGraphs[g].LastIndex = -1;
      method_->Graphs[g] = GraphRecord{};
      root_->GraphWindow[g] = 0;
    }
    Settings_Setup.ExportOnline = 1;
    Settings_Setup.ASCIIHeaders = true;
    Assign_Strings(Settings_Setup.ASCIISeparator, ", ");
    Settings_Setup.IgorGraph = true;
    Settings_Setup.IgorLayout = false;
    LineEndMode_IOBase = 2;
    Assign_Strings(State_StimBase.Trees.FileName, "Cell");
    State_StimBase.MarkedOnly = false;
    // This heap is also the SampleHeap of every trace made by Sweeps, so it must outlive the data
    // tree; the destructor deletes it after both trees are shut down.
    heap_ = Create_Buffer("ExportSceneScratch.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = heap_;
    State_StimBase.MaxSamplePoints = 4096;
    State_StimBase.ScratchVector = nullptr;
    State_StimBase.ScratchSize = 0;
  }
  ~AnalysisScene() {
    Shutdown_ParametricPlot();
    // The descriptors' Values point into rings_, which is freed only after this body runs, so they
    // are cleared first to leave no global pointing at that memory.
    for (int g = 0; g < 16; ++g) GraphDescr_OnlineGraphs[g] = GraphDescriptor{};
    Shutdown_Tree(tree_);
    // A data tree exists only if Sweeps was called.
    if (data_ != nullptr) Shutdown_Tree(data_);
    Delete_Buffer(heap_);
    InitModule_OnlineBase();
    Settings_Setup = savedSettings_;
    State_StimBase = savedState_;
    Output_TermIO = savedOutput_;
  }

  FunctionRecord* AddFunction(uint8_t kind, const char* autoName, const char* unit) {
    // The function record is created under the method node; its name and unit are copied from C
    // strings with explicit lengths.
    auto* f = static_cast<FunctionRecord*>(Create_Tree(tree_, method_));
    f->Kind = kind;
    Assign_Strings(f->AutoName, ConstStringRef(autoName, int32_t(std::strlen(autoName))));
    Assign_Strings(f->Unit, ConstStringRef(unit, int32_t(std::strlen(unit))));
    return f;
  }

  // Graph g shown in window 1 with entry e plotting function y against x.
  GraphRecord& Graph(int g, const char* header) {
    // Only the graph is activated here; its entries stay inactive until Entry sets them.
    GraphRecord& graph = method_->Graphs[g];
    graph.Active = true;
    Assign_Strings(graph.Header, ConstStringRef(header, int32_t(std::strlen(header))));
    root_->GraphWindow[g] = 1;
    return graph;
  }
  static EntryRecord& Entry(GraphRecord& graph, int e, int16_t x, int16_t y) {
    EntryRecord& entry = graph.Entries[e];
    entry.Active = true;
    entry.XFunction = x;
    entry.YFunction = y;
    return entry;
  }

  // n points in ring order, the oldest at index `oldest` (a wrapped ring when > 0).
  std::vector<ValuePoint>& Ring(int g, int n, int oldest = 0) {
    // Reassigning the vector can move its storage, so Values is set again on every call and
    // references from an earlier call become invalid. Example: n = 4 with oldest = 1 gives
    // LastIndex 3 and NewestIndex (1 + 3) % 4 = 0; n = 0 gives -1 for both.
    rings_[g].assign(size_t(n), ValuePoint{});
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    d.Values = rings_[g].data();
    d.ValuesSize = n * PointSize_OnlineRun;
    d.LastIndex = n - 1;
    d.NewestIndex = n == 0 ? -1 : (oldest + n - 1) % n;
    return rings_[g];
  }
  // The value of point k (0 the oldest) of entry e.
  void SetValue(int g, int e, int k, double x, double y) {
    const int n = int(rings_[g].size());
    // The oldest slot is recovered from NewestIndex. With n = 4 and NewestIndex 0, the oldest is
    // 1, so k = 2 lands in slot 3. The ring must have at least one point, because n is the
    // divisor.
    const int oldest = (GraphDescr_OnlineGraphs[g].NewestIndex + 1) % n;
    rings_[g][size_t((oldest + k) % n)].Slots[e].Value = ValuePair{x, y};
  }

  // A data tree of one series whose sweeps hold one trace each with these
  // samples, in memory.
  SeriesRecord* Sweeps(const std::vector<std::vector<float>>& traces) {
    InitModule_Pulsed();
    data_ = Define_PulsedFile("ExportScenePul.VN");
    auto* root = static_cast<DataRootRecord*>(Create_Tree(data_, nullptr));
    auto* group = static_cast<GroupRecord*>(Create_Tree(data_, root));
    group->GroupCount = 1;
    auto* series = static_cast<SeriesRecord*>(Create_Tree(data_, group));
    series->SeriesCount = 2;
    // The traces point into this copy, not into the caller's vector, so the caller's argument may
    // go away; samples_ must not change while the data tree is in use.
    samples_ = traces;
    series_ = series;
    for (size_t i = 0; i < traces.size(); ++i) {
      auto* sweep = static_cast<SweepRecord*>(Create_Tree(data_, series));
      // Sweep counts are 1-based; each sweep gets a single trace whose buffer holds all its
      // samples as loaded, starting at point 0. BufferBytes is 4 bytes per float sample.
      sweep->SweepCount = int32_t(i + 1);
      auto* trace = static_cast<TraceRecord*>(Create_Tree(data_, sweep));
      trace->TraceCount = 1;
      trace->DisplayIndex = 1;
      trace->TraceAuxByte = 1;
      trace->DataPoints = int32_t(traces[i].size());
      trace->XInterval = 0.5;
      trace->TimeOffset = 1.0;
      trace->SampleBuffer = samples_[i].data();
      trace->SampleHeap = heap_;
      trace->BufferBytes = int32_t(traces[i].size() * 4);
      trace->LoadedPoints = int32_t(traces[i].size());
      trace->FirstLoaded = 0;
    }
    // Published as the program's data root so that code looking up sweeps by tree position finds
    // this tree.
    State_StimBase.Trees.DataRoot = reinterpret_cast<TreeNodeHeader*>(root);
    return series;
  }
  // Point k of a curve graph refers to sweep `sweep` (1-based) with the X and
  // Y kinds over count samples.
  void SetCurve(int g, int e, int k, int sweep, uint8_t xKind, uint8_t yKind, int32_t count) {
    // Unlike SetValue, k is the raw slot index, not counted from the oldest point. Group and
    // series entry 1 are the only group and series that Sweeps creates.
    CurveSlot& c = rings_[g][size_t(k)].Slots[e].Curve;
    c.GroupEntry = 1;
    c.SeriesEntry = 1;
    c.SweepEntry = sweep;
    c.XParams = EntryParams{};
    c.YParams = EntryParams{};
    c.XParams.TraceCount = c.YParams.TraceCount = 1;
    c.XParams.SampleCount = c.YParams.SampleCount = count;
    c.XParams.Kind = xKind;
    c.YParams.Kind = yKind;
  }

  // Also a raw slot index, like SetCurve.
  CurveSlot& Curve(int g, int e, int k) { return rings_[g][size_t(k)].Slots[e].Curve; }
  TraceRecord* Trace(int sweep) const {
    // Takes the 1-based sweep child of the series, then its first child, which is the only trace
    // Sweeps made.
    return static_cast<TraceRecord*>(Get_Tree(Get_Tree(series_, sweep), 1));
  }
  SeriesRecord* Series() const { return series_; }

private:
  ConfigurationRecord savedSettings_;
  ProgramState savedState_;
  TermIOOutputProc savedOutput_;
  TreeDescriptor* tree_ = nullptr;
  TreeDescriptor* data_ = nullptr;
  BufferDescriptor* heap_ = nullptr;
  OnlineRootRecord* root_ = nullptr;
  MethodRecord* method_ = nullptr;
  // These vectors own the point memory that GraphDescr_OnlineGraphs[g].Values refers to.
  std::vector<ValuePoint> rings_[16];
  std::vector<std::vector<float>> samples_;
  SeriesRecord* series_ = nullptr;
};

}  // namespace analysis_scene
