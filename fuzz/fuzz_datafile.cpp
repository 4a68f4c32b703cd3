// The data files: the input as a ".pul" and as an ".amp" tree file through
// their record conversions, and as a raw data file: its header, and the
// samples of a trace whose fields the input's first bytes give (contiguous or
// interleaved, either byte order, any format). The trace is a record of a
// data tree, below its group, series and sweep, as every trace the program
// loads is: the loader looks up its sweep through the record's node.
#include <array>
#include <cstring>

#include "FuzzDataFiles.h"
#include "FuzzInput.h"
#include "datafiles/TreeTools.h"
#include "storage/IOBytes.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace {

void LoadTree(const std::string& path, TreeDescriptor* tree) {
  if (tree == nullptr) return;
  int32_t levels = 0;
  std::array<int32_t, 8> sizes{};
  void* root = nullptr;
  if (Load_TreeFiles(fuzz::Ref(path), nullptr, tree, levels, sizes, root) == 0)
    for (void* r = root; r != nullptr; r = Get_Tree(r, 1)) (void)Entries_Tree(r);
  Shutdown_Tree(tree);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDataFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  Reset_UiResponder();
  OldMarkerCount_PulsedFile = 0;
  const std::string path = fuzz::AsFile(data, size, "input.dat");
  LoadTree(path, Define_PulsedFile("FuzzPulsed.VN"));
  TreeDescriptor* amp = nullptr;
  DefineTree_AmplTree(amp);
  LoadTree(path, amp);

  TreeHandle& h = State_StimBase.Trees;
  if (!Open_IOBytes(fuzz::Ref(path), nullptr, ModeRead_IOBase, h.DataFile)) return 0;
  DataFileHeader header{};
  ReadHeader_DataFile(header, h.DataFile, false, true);
  ReadHeader_DataFile(header, h.DataFile, true, true);
  (void)StartPosition_DataFile(h.DataFile);
  if (size >= 24) {
    TreeDescriptor* tree = Define_PulsedFile("FuzzTrace.VN");
    void* root = tree != nullptr ? Create_Tree(tree, nullptr) : nullptr;
    void* group = nullptr;
    void* series = nullptr;
    void* sweep = nullptr;
    void* record = nullptr;
    if (root != nullptr && AddGroup_TreeTools(tree, root, group, 1, 0) &&
        AddSeries_TreeTools(tree, group, series, 0) && AddSweep_TreeTools(tree, series, sweep, 0) &&
        AddTrace_TreeTools(tree, sweep, record, 0)) {
      auto& trace = *static_cast<TraceRecord*>(record);
      int32_t fields[5];
      std::memcpy(fields, data, sizeof fields);
      trace.FileOffset = fields[0];
      trace.DataPoints = fields[1] % 100000;
      trace.InterleaveSize = fields[2];
      trace.InterleaveSkip = fields[3];
      const int32_t first = fields[4] % 100000;
      trace.DataFormat = data[20] & 3;
      trace.DataKind = data[21];
      trace.DataScaler = 1.0;
      BufferDescriptor* heap = State_StimBase.ScratchHeap;
      LoadRawTrace_DataFile(sweep, &trace, heap, 4096, first, true, false);
      DeallocateTrace_DataFile(&trace);
    }
    Shutdown_Tree(tree);
  }
  Close_IOBytes(h.DataFile);
  h.DataFile.open = false;
  return 0;
}
