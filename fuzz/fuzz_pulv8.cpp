// Generation-8 file sets: the input read as a ".pul" data tree of generation 8
// in every layout and byte order, converted with a fixed generation-8 ".pgf"
// beside it, and read and converted as a generation-8 ".pgf" itself.
#include "FuzzDataFiles.h"
#include "FuzzStim.h"
#include "datafiles/Convert8to9.h"
#include "datafiles/PulsedFileV8.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace {

// Path of the fixed generation-8 pool, written once at start-up and paired with every input's
// ".pul".
std::string Pgf;

// Visits every child from 1 to its count, no deeper than 8 levels, so each record of a loaded tree
// is reached.
void Walk(void* record, int32_t depth) {
  if (record == nullptr || depth > 8) return;
  const int32_t n = Entries_Tree(record);
  for (int32_t i = 1; i <= n; ++i) Walk(Get_Tree(record, i), depth + 1);
}

// A generation-8 pool of two sequences, as the program writes it.
void WritePgf(const std::string& path) {
  TreeDescriptor* tree = Define_Tree(ConstStringRef("FuzzPgf.VN"), Levels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8,
                                     FileToRam_StimFileV8, RamToFile_StimFileV8, nullptr);
  void* root = Create_Tree(tree, nullptr);
  for (int32_t n = 0; n < 2; ++n) {
    auto* s = static_cast<StimulationRecordV8*>(Create_Tree(tree, root));
    // Copies each name with its terminating NUL: 3 bytes for "IV", 6 for "Photo".
    std::memcpy(s->EntryName, n == 0 ? "IV" : "Photo", n == 0 ? 3 : 6);
    s->SampleInterval = 1e-4;
    s->NumberSweeps = 3;
    // Sequence 0 gets one AD trace and no trigger; sequence 1 gets two traces and one trigger.
    s->NumberAdcTraces = int16_t(n + 1);
    s->TriggerCount = int16_t(n);
    s->Triggers[0].TriggerSegment = 2;
    s->Triggers[0].TriggerLength = 1e-3;
    s->Triggers[0].TriggerOutput[0] = 2;
    // Three segments per sequence, with classes 0, 1, 2 and voltages -0.07, -0.02 and 0.03 V.
    for (int32_t k = 0; k < 3; ++k) {
      auto* g = static_cast<StimSegmentRecordV8*>(Create_Tree(tree, s));
      g->SegmentClass = uint8_t(k);
      g->Voltage = -0.07 + 0.05 * k;
      g->Duration = 0.01;
      g->DeltaVFactor = g->DeltaTFactor = 1.0;
    }
  }
  Store_TreeFiles(fuzz::Ref(path), nullptr, tree, true);
  Shutdown_Tree(tree);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartStimulus(fuzz::Folder());
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitOldModules_Convert8to9();
  Pgf = fuzz::Folder() + "/Fixed.pgf";
  // Written once, before any input is read.
  WritePgf(Pgf);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  Reset_UiResponder();
  const std::string pul = fuzz::AsFile(data, size, "input.pul");
  int32_t levels = 0;
  int32_t sizes[8] = {};
  TreeDescriptor* old = Define_PulsedFileV8(ConstStringRef("FuzzOld.VN"));
  void* oldRoot = nullptr;
  // A result of 0 from Load_TreeFiles means the tree loaded; only then is it walked.
  if (Load_TreeFiles(fuzz::Ref(pul), nullptr, old, levels, sizes, oldRoot) == 0) Walk(oldRoot, 0);
  Shutdown_Tree(old);

  TreeDescriptor* stim = nullptr;
  TreeDescriptor* tree = nullptr;
  void* stimRoot = nullptr;
  void* root = nullptr;
  // Converts the input ".pul" together with the fixed ".pgf"; both trees are shut down whatever
  // the result.
  if (PulAndPgf_Convert8to9(fuzz::Ref(Pgf), fuzz::Ref(pul), stim, stimRoot, tree, root, false)) Walk(root, 0);
  Shutdown_Tree(stim);
  Shutdown_Tree(tree);

  // The same bytes, now read as a generation-8 ".pgf" of their own.
  const std::string pgf = fuzz::AsFile(data, size, "input.pgf");
  if (Pgf_Convert8to9(fuzz::Ref(pgf), ConstStringRef("FuzzPool.VN"), stim, stimRoot, false)) Walk(stimRoot, 0);
  Shutdown_Tree(stim);
  return 0;
}
