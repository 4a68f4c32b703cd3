#pragma once
// An open read-write set whose Replay target is one int16 trace: the target
// the trace importers read into, and the trace the seed writer exports.

#include <string>

#include "FuzzDataFiles.h"
#include "FuzzInput.h"
#include "datafiles/TempBuffer.h"
#include "datafiles/TreeProcs.h"
#include "storage/IOBytes.h"
#include "storage/Tree.h"

namespace fuzz {

constexpr int32_t ImportSampleStart = 256;

// The data modules must be started (StartDataFiles). The set's raw data file is path.
inline TraceRecord* StartTraceImport(const std::string& path) {
  InitModule_TempBuffer();
  TreeHandle& h = State_StimBase.Trees;
  Assign_Strings(h.FilePath, Ref(path));
  h.DataFile = ByteFile{-1, nullptr, 0, false};
  if (!Open_IOBytes(Ref(path), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile))
    return nullptr;
  DataFileHeader header{};
  WriteHeader_DataFile(header, h.DataFile, true, false);
  h.WritePosition = ImportSampleStart;
  h.ReadWrite = true;
  TreeDescriptor* tree = Define_PulsedFile("ImportPulsed.VN");
  void* root = Create_Tree(tree, nullptr);
  h.DataTree = tree;
  h.DataRoot = static_cast<TreeNodeHeader*>(root);
  void* series = Create_Tree(tree, Create_Tree(tree, root));
  void* sweep = Create_Tree(tree, series);
  auto* trace = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
  trace->TraceCount = 1;
  trace->DataScaler = trace->DataFactor = 1.0 / 32768;
  trace->XInterval = 1e-4;
  Assign_Strings(trace->XUnit, "s");
  Assign_Strings(trace->YUnit, "A");
  trace->DisplayIndex = 1;
  float samples[16];
  for (int i = 0; i < 16; ++i) samples[i] = float(i - 8) / 10.0f;
  trace->DataPoints = trace->LoadedPoints = 16;
  trace->SampleBuffer = samples;
  StoreTrace_DataFile(trace, 0, false, true);
  trace->SampleBuffer = nullptr;
  trace->LoadedPoints = 0;
  h.Level = 4;
  h.Series = static_cast<TreeNodeHeader*>(series);
  h.Sweep = static_cast<TreeNodeHeader*>(sweep);
  h.Trace = reinterpret_cast<TreeNodeHeader*>(trace);
  return trace;
}

}  // namespace fuzz
