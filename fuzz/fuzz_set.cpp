// The configuration file (".set"): header, every settings block and the checksum.
#include "FuzzInput.h"
#include "FuzzSettings.h"
#include "storage/IOBytes.h"
#include "storage/SetupFile.h"

// Runs once before any input, so whatever StartSettings sets up is shared by every run that
// follows.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::AsFile(data, size, "Quorix.set");
  Reset_UiResponder();
  ByteFile file{-1, nullptr, 0, false};
  // An input whose file cannot be opened is skipped, so Close_IOBytes only ever runs on a file
  // that was opened.
  if (!Open_IOBytes(fuzz::Ref(path), nullptr, ModeRead_IOBase, file)) return 0;
  bool changed = false;
  // The reader fills changed, but this harness never looks at it.
  Read_SetupFile(fuzz::Ref(path), file, changed);
  Close_IOBytes(file);
  return 0;
}
