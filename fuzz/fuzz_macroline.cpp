// Macro lines as protocols, the batch link and key files hand them over: each
// line of the input parsed for a value and for a key, resolved as a
// reference, converted from separate names and played, on an open dialog and
// a menu. The first byte chooses the naming mode the lines are read in.
#include <cstring>
#include <string>

#include "FuzzDialogs.h"
#include "FuzzInput.h"
#include "remote/MacrosTools.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDialogs();
  InitModule_MacrosTools();
  fuzz::WindowsMenu("Notebook Window");
  fuzz::OpenDialog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CombinedNames_MacEnv = (data[0] & 1) != 0;
  Reset_UiResponder();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    char line[256] = {};
    std::memcpy(line, text.data() + start, std::min<size_t>(end - start, 255));
    ItemValueRecord record{};
    char copy[256];
    for (const bool keyMode : {false, true}) {
      std::memcpy(copy, line, sizeof copy);
      ExtractMacroItem_MacrosTools(copy, record, keyMode, false);
      char written[256] = "";
      MacroItemToText_MacrosTools(record, written);
    }
    DialogRecord* dialog = nullptr;
    GetDialogItem_MacrosTools(fuzz::Ref(line), 0, dialog, record);
    int16_t m = 0;
    int16_t item = 0;
    GetMenuEntry_MacrosTools(fuzz::Ref(line), m, item);
    std::memcpy(copy, line, sizeof copy);
    ReplaceIDAndName_MacrosTools(copy, (data[0] & 2) != 0);
    std::memcpy(copy, line, sizeof copy);
    ExecuteString_MacrosTools(copy);
    std::memcpy(copy, line, sizeof copy);
    ExecuteKeyString_MacrosTools(copy);
    start = end + 1;
  }
  CombinedNames_MacEnv = false;
  return 0;
}
