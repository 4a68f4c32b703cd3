// World files of the simulated hardware (named on the command line with
// --sim=FILE): sections, keys and values of any text, each load into a fresh
// world of its own, the Tavi 4+4 units it makes removed again.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("QUORIX_HOME", fuzz::Folder().c_str(), 1);
  SetVirtual_SysClock(true, 100.0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::string path = fuzz::AsFile(data, size, "input.world");
  if (!Attach_SimWorld(fuzz::Folder() + "/world")) return 0;
  std::string message;
  (void)Load_SimWorld(path, message);
  DestroyAll_SimTavi44();
  Detach_SimWorld();
  return 0;
}
