// Analysis files (".onl"): read through the tree file with the analysis
// record conversion, its version question answered either way, the trace
// references resolved against a small trace list, and the record check
// values with and without GLP mode.
#include "FuzzInput.h"
#include "analysis/tests/OnlineTrees.h"
#include "datafiles/TreeTools.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  onl::SetUpWorld();
  InitModule_TreeTools();
  return 0;
}

namespace {

void Walk(void* record, int32_t depth) {
  if (record == nullptr || depth > 8) return;
  const int32_t n = Entries_Tree(record);
  for (int32_t i = 1; i <= n; ++i) Walk(Get_Tree(record, i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  const std::string path = fuzz::AsFile(data, size, "input.onl");
  for (bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    Reset_UiResponder();
    // Yes to a question about an unknown version, so that path reads on.
    if ((size & 2) != 0) PushButton_UiResponder(2);
    TreeDescriptor* tree = Define_OnlineTree(ConstStringRef("Fuzz.VN"));
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    if (Load_TreeFiles(fuzz::Ref(path), nullptr, tree, levels, sizes, root) == 0) Walk(root, 0);
    Shutdown_Tree(tree);
  }
  return 0;
}
