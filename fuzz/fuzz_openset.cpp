// Opening an experiment set read-only from files: the input is either the raw
// data file itself (a bundle holds every tree) or, behind a small directory of
// two 16-bit lengths, a raw data file, a ".pul" and a ".pgf" beside it.
#include <cstring>

#include "FuzzDataFiles.h"
#include "FuzzInput.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeDefs.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"

namespace {

void OpenReadOnly(const std::string& dat) {
  Assign_Strings(Settings_Setup.DataFile, fuzz::Ref(dat));
  OpenFiles_FileIO(true, false, ReadOnly_OpenKind, false);
  CloseFiles_FileIO(false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDataFiles();
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_TreeDefs();
  State_StimBase.Interactive = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  Reset_UiResponder();
  OldMarkerCount_PulsedFile = 0;
  const std::string folder = fuzz::Folder() + "/";
  std::filesystem::remove(folder + "Set.pul");
  std::filesystem::remove(folder + "Set.pgf");
  OpenReadOnly(fuzz::AsFile(data, size, "Set.dat"));
  if (size < 4) return 0;
  uint16_t lengths[2];
  std::memcpy(lengths, data, sizeof lengths);
  const size_t datLength = lengths[0];
  const size_t pulLength = lengths[1];
  if (4 + datLength + pulLength > size) return 0;
  fuzz::AsFile(data + 4 + datLength, pulLength, "Set.pul");
  fuzz::AsFile(data + 4 + datLength + pulLength, size - 4 - datLength - pulLength, "Set.pgf");
  OpenReadOnly(fuzz::AsFile(data + 4, datLength, "Set.dat"));
  return 0;
}
