// Protocol files ".pro": the header, protocol lines, event lines of every type
// with the repair of unclosed blocks; what was read is written again.
#include "FuzzInput.h"
#include "FuzzProt.h"
#include "platform/ui/UiResponder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartProtocols(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::AsFile(data, size, "Fuzz.pro");
  Reset_UiResponder();
  TreeDescriptor* tree = fuzz::DefineProtocolTree();
  void* root = nullptr;
  if (Read_ProtASCII(fuzz::Ref(path), tree, root) && root != nullptr)
    Save_ProtASCII(fuzz::Ref(fuzz::Folder() + "/Again.pro"), root);
  Shutdown_Tree(tree);
  InitModule_TermIO();
  return 0;
}
