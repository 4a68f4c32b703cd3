// Stimulus pool files: a ".pgf" of this generation read through the tree file
// with the stimulus record conversion and the record check values (with and
// without GLP mode), the same file through the pool loader, which also runs the
// checks of every sequence, and the file as the older generation reads it.
#include "FuzzStim.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartStimulus(fuzz::Folder());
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
  const std::string path = fuzz::AsFile(data, size, "input.pgf");
  int32_t levels = 0;
  int32_t sizes[8] = {};
  for (bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    Reset_UiResponder();
    TreeDescriptor* tree = Define_StimFile(ConstStringRef("Fuzz.VN"));
    void* root = nullptr;
    if (Load_TreeFiles(fuzz::Ref(path), nullptr, tree, levels, sizes, root) == 0) Walk(root, 0);
    Shutdown_Tree(tree);
  }
  State_StimBase.GLPMode = (size & 1) != 0;
  Reset_UiResponder();
  TreeDescriptor* pool = nullptr;
  void* poolRoot = nullptr;
  bool quiet = true;
  if (LoadFile_PgfPool(fuzz::Ref(path), ConstStringRef("FuzzPool.VN"), pool, poolRoot, false, quiet, true, false))
    Walk(poolRoot, 0);
  Shutdown_Tree(pool);
  (void)ReadVersion_PgfPool(fuzz::Ref(path));
  TreeDescriptor* old = Define_Tree(ConstStringRef("FuzzOld.VN"), Levels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8,
                                    FileToRam_StimFileV8, RamToFile_StimFileV8, nullptr);
  void* oldRoot = nullptr;
  if (Load_TreeFiles(fuzz::Ref(path), nullptr, old, levels, sizes, oldRoot) == 0) Walk(oldRoot, 0);
  Shutdown_Tree(old);
  return 0;
}
