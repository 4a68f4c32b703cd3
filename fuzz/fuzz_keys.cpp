// Key files: menu lines, function keys and dialog item lines with "Key" and
// "Key2", applied to open menus and an open dialog.
#include "FuzzDialogs.h"
#include "FuzzInput.h"
#include "remote/MacrosTools.h"

namespace {
int32_t Table[KeyEntries_MacrosTools];
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDialogs();
  InitModule_MacrosTools();
  fuzz::WindowsMenu("Notebook");
  fuzz::OpenDialog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::AsFile(data, size, "Quorix.key");
  Reset_UiResponder();
  LoadKeys_MacrosTools(fuzz::Ref(path), Table, KeyEntries_MacrosTools - 1, size > 0 && (data[0] & 1) != 0);
  return 0;
}
