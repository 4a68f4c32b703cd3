// Macro files appended as protocols: the header, macro lines opening
// protocols (index, name, clashing names) and event lines, into a small pool.
#include <string>
#include <vector>

#include "FuzzDialogs.h"
#include "FuzzInput.h"
#include "display/ControlDialog.h"

namespace {

struct Protocol {
  std::string name;
  std::vector<std::string> events;
};
// Cleared at the start of every input, and addressed 1-based by the hooks below, so protocol n
// lives at Pool[n - 1].
std::vector<Protocol> Pool;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDialogs();
  InitModule_ControlDialog();
  Hook_Count_ProtBase = [] { return int32_t(Pool.size()); };
  // Returns the first protocol whose name matches, as a 1-based number, so a clashing name always
  // resolves to the earliest one.
  Hook_FindProtocol_ProtBase = [](ConstStringRef name, int32_t& n) {
    for (size_t i = 0; i < Pool.size(); ++i) {
      if (Pool[i].name == name.Chars) {
        n = int32_t(i + 1);
        return true;
      }
    }
    return false;
  };
  Hook_AllocateProtocol_ProtProcs = [] {
    // At most 64 protocols; when full it returns 0 and nothing is added.
    if (Pool.size() >= 64) return int32_t(0);
    Pool.push_back({});
    return int32_t(Pool.size());
  };
  Hook_SetName_ProtBase = [](int32_t n, ConstStringRef name) { Pool[size_t(n - 1)].name = name.Chars; };
  Hook_AppendEvent_ProtDialog = [](uint8_t, ConstStringRef text) {
    // Events always go to the last protocol; 0 is returned when none exists or it already holds
    // 4096 lines.
    if (Pool.empty() || Pool.back().events.size() >= 4096) return int32_t(0);
    Pool.back().events.emplace_back(text.Chars);
    return int32_t(Pool.back().events.size());
  };
  Hook_SetEventText_ProtBase = [](int32_t e, ConstStringRef text) {
    if (!Pool.empty()) Pool.back().events[size_t(e - 1)] = text.Chars;
  };
  // A line counts as macro text only when its first character is a space.
  Hook_CheckMacroText_ProtMacros = [](ConstStringRef line) { return line.Chars[0] == ' '; };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pool.clear();
  const std::string path = fuzz::AsFile(data, size, "import.mac");
  ReadMacroFile_ControlDialog(fuzz::Ref(path));
  return 0;
}
