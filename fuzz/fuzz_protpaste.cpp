// Protocol text pasted from the clipboard into the editor's pool: lines of
// any length (the file's line limit does not apply), inserted behind the
// current event at its level, or new protocols from pasted headers; the pool
// is then written again. The current event is taken from the first byte, so
// the insertion starts inside, behind and outside the open blocks.
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "FuzzProt.h"
#include "platform/ui/UiClipboard.h"
#include "platform/ui/UiResponder.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtEncode.h"

namespace {

// A protocol with nested blocks; entries 0..7.
const char* const Lines[] = {"Beep  ( 0.000s)",
                             "IF  ( 0.000s): TRUE",
                             "REPEAT  ( 0.000s): 2 x 1.000s",
                             "SetDAC  ( 0.000s): DA-0 = 1.0000V",
                             "END_REPEAT",
                             "ELSE  ( 0.000s)",
                             "END_IF",
                             "Wait  ( 0.000s): rel 1.000s"};
constexpr int32_t LineCount = int32_t(sizeof Lines / sizeof Lines[0]);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartProtocols(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Reset_UiResponder();
  InitModules_ProtDialog();
  if (!AllocateProtocol_ProtProcs()) return 0;
  std::strcpy(Protocol_ProtBase->Name, "Main");
  int32_t level = 0;
  for (const char* line : Lines) {
    auto* ev = static_cast<ProtocolEventRecord*>(Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase));
    EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, ev, 0, 1, false, level,
                           ConstStringRef(line, int32_t(std::strlen(line))));
  }
  GetMaxEvents_ProtProcs();
  DoScroll_ProtProcs(int32_t(data[0] % (LineCount + 1)));
  PutText_UiClipboard(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  FromClipboard_ProtASCII();
  Save_ProtASCII(fuzz::Ref(fuzz::Folder() + "/Pasted.pro"), ProtocolRoot_ProtBase);
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  InitModule_TermIO();
  return 0;
}
