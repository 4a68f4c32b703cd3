// One event line of the protocol text, read at a running level taken from the
// first byte into a protocol that already holds a few blocks, then written in
// both forms.
#include <cstring>

#include "FuzzInput.h"
#include "FuzzProt.h"
#include "platform/ui/UiResponder.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtEncode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartProtocols(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Reset_UiResponder();
  TreeDescriptor* tree = fuzz::DefineProtocolTree();
  void* root = Create_Tree(tree, nullptr);
  auto* protocol = static_cast<ProtocolRecord*>(Create_Tree(tree, root));
  std::strcpy(protocol->Name, "Fuzz");
  int32_t level = 0;
  for (const char* line : {"IF  ( 0.000s): TRUE", "REPEAT  ( 0.000s): 2 x 1.000s"}) {
    auto* ev = static_cast<ProtocolEventRecord*>(Create_Tree(tree, protocol));
    EncodeEvent_ProtEncode(tree, protocol, ev, 0, 1, false, level, ConstStringRef(line, int32_t(std::strlen(line))));
  }
  level = data[0] % 4;
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  auto* ev = static_cast<ProtocolEventRecord*>(Create_Tree(tree, protocol));
  EncodeEvent_ProtEncode(tree, protocol, ev, int32_t(data[0] % 8), 3, (data[0] & 8) != 0, level, fuzz::Ref(line));
  char text[256] = "";
  for (int32_t n = 1; n <= Entries_Tree(protocol); ++n) {
    auto* e = static_cast<ProtocolEventRecord*>(Get_Tree(protocol, n));
    DecodeEvent_ProtDecode(e, n, e->Level, text, true);
    DecodeEvent_ProtDecode(e, n, e->Level, text, false);
  }
  Shutdown_Tree(tree);
  InitModule_TermIO();
  return 0;
}
