// The potentiostat's state and scale files as the user loads them (from disk,
// at most the image sizes, with the header checks), and the scale image the
// check for life takes from its file loader, of any size.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/UiResponder.h"
#include "potentiostat/PotFiles.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"

namespace {

std::string Folder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/fuzz-potfiles-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    folder = made != nullptr ? made : "/tmp";
  }
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 4096) return 0;
  const std::string path = Folder() + "/input.ZN7";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Reset_UiResponder();
  InitModule_ZentoTypes();
  InitModule_Z7Scale();
  InitModule_Z7Panel();
  InitModule_PotFiles();
  InitState_Z7Panel();
  Assign_Strings(StateFileName_PotFiles, ConstStringRef(path.c_str(), int32_t(path.size())));
  Assign_Strings(ScaleFileName_Z7Init, ConstStringRef(path.c_str(), int32_t(path.size())));
  LoadStateFile_PotFiles(false, false);
  char message[256] = {};
  for (const char letter : {'L', 'N'}) {
    AssignVersion_Z7Panel(letter);
    LoadScaleFile_PotFiles(false, false);
    TakeScale_Z7Init(data, int32_t(size), message);
  }
  return 0;
}
