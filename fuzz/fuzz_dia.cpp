// Dialog layout files (".dia"): header checks, record matching by name and the
// kind-specific parts, read into a prepared dialog as its opening does.
#include <cstring>

#include "FuzzDialogs.h"
#include "FuzzInput.h"
#include "dialogs/IODialog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDialogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::AsFile(data, size, "Fuzz.dia");
  Reset_UiResponder();
  if (!fuzz::PrepareDialog()) return 0;
  char name[256] = {};
  std::strncpy(name, path.c_str(), sizeof name - 1);
  const bool alert = size > 0 && (data[size - 1] & 1) != 0;
  Load_IODialog(&fuzz::Dialog, name, alert);
  return 0;
}
