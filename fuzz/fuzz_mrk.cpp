// Marker files (".mrk"): read through the tree file with the marker record
// conversion, its version question answered either way, the record check
// values with and without GLP mode, and every marker's text and time read
// back as the listing does.
#include <cstring>

#include "FuzzInput.h"
#include "appenv/Alert.h"
#include "datafiles/TreeTools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "tools/MarkerBase.h"
#include "tools/MarkerFile.h"
#include "tools/MarkerProcs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  Reset_UiResponder();
  InitModule_StimBase();
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  InitModule_TreeTools();
  InitModule_MarkerBase();
  InitModule_MarkerFile();
  InitModule_MarkerProcs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  const std::string path = fuzz::AsFile(data, size, "input.mrk");
  for (bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    Reset_UiResponder();
    // Yes to a question about an unknown version, so that path reads on.
    if ((size & 2) != 0) PushButton_UiResponder(2);
    TreeDescriptor* tree = Hook_DefineTree_MarkerProcs(ConstStringRef("Fuzz.VN"));
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    if (Load_TreeFiles(fuzz::Ref(path), nullptr, tree, levels, sizes, root) == 0 && root != nullptr) {
      TreeHandle& t = State_StimBase.Trees;
      t.MarkerTree = tree;
      t.MarkerRoot = static_cast<TreeNodeHeader*>(root);
      const int32_t n = GetEntries_MarkerProcs();
      for (int32_t i = 0; i < n; ++i) {
        char text[160];
        GetMarkerText_MarkerProcs(i, text);
      }
      int32_t index = -1;
      GetMarkerByTime_MarkerProcs(0.0, 1.0e9, false, true, index);
      ListToNotebook_MarkerProcs(nullptr, true);
      t.MarkerTree = nullptr;
      t.MarkerRoot = nullptr;
    }
    Shutdown_Tree(tree);
  }
  return 0;
}
