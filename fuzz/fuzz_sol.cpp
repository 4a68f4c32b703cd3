// Solution files (".sol"): read through the tree file with the solution
// record conversion, in both byte orders, its version question answered
// either way, and the record check values with and without GLP mode and with
// the data file open for writing or not.
#include <cstring>

#include "FuzzInput.h"
#include "appenv/Alert.h"
#include "platform/ui/UiResponder.h"
#include "datafiles/TreeTools.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "tools/Solution.h"
#include "tools/SolutionFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  InitModule_Bytes();
  InitModule_StimBase();
  InitModule_TreeTools();
  InitModule_Solution();
  InitModule_SolutionFile();
  return 0;
}

namespace {

// Every text a record holds must end inside its field.
size_t Touch(void* record, int32_t level, int32_t depth) {
  if (record == nullptr || depth > 4) return 0;
  size_t n = 0;
  if (level == SolutionLevel_Solution) {
    auto* s = static_cast<SolutionRecord*>(record);
    n += std::strlen(s->Name) + std::strlen(s->ValueName) + std::strlen(s->PHCompound);
  } else if (level == ChemicalLevel_Solution) {
    n += std::strlen(static_cast<ChemicalRecord*>(record)->Name);
  } else {
    n += std::strlen(static_cast<SolutionRootRecord*>(record)->BaseFile);
  }
  const int32_t children = Entries_Tree(record);
  for (int32_t i = 1; i <= children; ++i) n += Touch(Get_Tree(record, i), level + 1, depth + 1);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  const std::string path = fuzz::AsFile(data, size, "input.sol");
  for (int pass = 0; pass < 3; ++pass) {
    State_StimBase.GLPMode = pass != 0;
    State_StimBase.Trees.ReadWrite = pass == 2;
    Reset_UiResponder();
    // Yes to an unknown version or a failed check, so those paths read on.
    if ((size & 2) != 0) {
      PushButton_UiResponder(2);
      PushButton_UiResponder(3);
    }
    TreeDescriptor* tree = Define_Tree(ConstStringRef("FuzzSol.VN"), Levels_Solution,
                                       std::span<const int32_t>(RamSizes_Solution),
                                       std::span<const int32_t>(FileSizes_SolutionFile), FileToRam_SolutionFile,
                                       RamToFile_SolutionFile, RecordInit_SolutionFile);
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    if (Load_TreeFiles(fuzz::Ref(path), nullptr, tree, levels, sizes, root) == 0 && root != nullptr) {
      volatile size_t touched = Touch(root, 0, 0);
      (void)touched;
      // What was read is written back as the program would store it.
      const std::string out = fuzz::AsFile(data, 0, "output.sol");
      Store_TreeFiles(fuzz::Ref(out), nullptr, tree, true);
    }
    Shutdown_Tree(tree);
  }
  return 0;
}
