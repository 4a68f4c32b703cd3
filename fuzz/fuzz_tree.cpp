// Tree files in either byte order: the header, the record images through the
// kind's conversion, and the child counts that shape the tree.
#include <array>

#include "FuzzInput.h"
#include "FuzzTree.h"
#include "runtime/Buffer.h"
#include "storage/TreeFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::AsFile(data, size, "input.tree");
  TreeDescriptor* tree = fuzz::DefineTree("Fuzz");
  int32_t levels = 0;
  std::array<int32_t, fuzz::TreeLevels> sizes{};
  void* root = nullptr;
  if (Load_TreeFiles(fuzz::Ref(path), nullptr, tree, levels, sizes, root) == 0) {
    // Walk what was loaded, as a browser would.
    for (void* r = root; r != nullptr; r = Get_Tree(r, 1)) (void)Entries_Tree(r);
  }
  Shutdown_Tree(tree);
  bool swapped = false;
  uint8_t head[64];
  int32_t count = int32_t(sizeof head);
  LoadInfo_TreeFiles(fuzz::Ref(path), nullptr, levels, sizes, swapped, head, count);
  return 0;
}
