#include "storage/Program.h"

#include "runtime/Buffer.h"
#include "runtime/Strings.h"
#include "runtime/VornTypes.h"

uint32_t Creator_Program = 0;
char ShortName_Program[40] = "";
char LongName_Program[40] = "";
char Version_Program[80] = "";
char CommandLine_Program[1024] = "";
StartupProc StartupProc_Program = nullptr;

namespace {

void NoStartup() {}

// The application main links above storage, so Define_Program cannot name its
// start-up procedure; this one calls whatever it has installed by the time the
// shell starts the program, whichever initialises first.
void StartQuorix() {
  if (Hook_StartQuorix_ExecStellion != nullptr) Hook_StartQuorix_ExecStellion();
}

// The scan gives up behind this index of the command line and at items of
// this length.
constexpr int32_t LastIndex = 1022;
constexpr int32_t LongestItem = 255;

}  // namespace

bool ScanCommandLine_Program(StringRef item, ConstStringRef pattern) {
  Clear_Strings(item);
  const ConstStringRef line(CommandLine_Program);
  const int32_t start = SearchCap_Strings(line, pattern, 0);
  if (start < 0) return false;
  const int32_t end = start + Length_Strings(pattern);
  const int32_t length = Length_Strings(line);
  char collected[LongestItem + 1] = "";
  int32_t count = 0;
  bool inQuotes = false;
  // An item that turns out empty (the pattern was followed by more text inside
  // its quotes) names nothing and is no success.
  auto result = [&]() {
    collected[count] = 0;
    // An item longer than the caller's text is no success: cut, it would name
    // another file.
    if (count == 0 || count > item.High) return false;
    Assign_Strings(item, collected);
    return true;
  };
  for (int32_t i = 0;; ++i) {
    if (i > LastIndex) return false;
    if (i >= length) return i == end && !inQuotes && result();
    const char ch = line.Chars[i];
    if (ch == '"') {
      if (inQuotes && i == end) return result();
      inQuotes = !inQuotes;
      count = 0;
    } else if ((ch == ' ' || ch == ',') && !inQuotes) {
      if (i >= end) return result();
      count = 0;
    } else {
      if (count >= LongestItem) return false;
      collected[count++] = ch;
    }
  }
}

GetFromCommandLineProc Hook_GetFromCommandLine_MacEnv = ScanCommandLine_Program;

StartupProc Hook_StartQuorix_ExecStellion = NoStartup;

void Define_Program() {
  MakeFourCharCode_VornTypes(Creator_Program, 'F', 'e', 'r', 'C');
  Assign_Strings(ShortName_Program, "Quorix");
  Assign_Strings(LongName_Program, "Quorix");
  StartupProc_Program = StartQuorix;
  DefBufferHeap_Buffer = 16000;
  DefBufferHeapMin_Buffer = 3600;
  DefAllocHeapMin_Buffer = 400;
}
