// Merging a file set into the open one: the input is the merged set's raw
// data file, a bundle whose directory, trees and trace fields all come from
// the input; the open set is made afresh for every input.
#include <cstring>
#include <filesystem>

#include "FuzzDataFiles.h"
#include "FuzzInput.h"
#include "FuzzStim.h"
#include "datafiles/Convert8to9.h"
#include "datafiles/FileIO.h"
#include "datafiles/FileMerge.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/TreeTools.h"
#include "storage/IOBytes.h"
#include "storage/Tree.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartStimulus(fuzz::Folder());
  fuzz::StartDataFiles();
  InitModule_TreeDefs();
  InitOldModules_Convert8to9();
  State_StimBase.Interactive = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  Reset_UiResponder();
  OldMarkerCount_PulsedFile = 0;
  const std::string folder = fuzz::Folder() + "/";
  for (const char* name : {"Open.dat", "Open.old", "Open.da0", "Open.pul", "Open.pgf", "Open.mrk", "Open.onl"})
    std::filesystem::remove(folder + name);
  TreeHandle& h = State_StimBase.Trees;
  ClearTreeHandle_TreeTools(h);
  if (CreateTrees_TreeTools(h)) {
    const std::string open = folder + "Open.dat";
    Assign_Strings(h.FilePath, fuzz::Ref(open));
    Assign_Strings(h.FileName, "Open");
    if (Open_IOBytes(fuzz::Ref(open), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile)) {
      DataFileHeader header{};
      WriteHeader_DataFile(header, h.DataFile, true, false);
      h.WritePosition = HeaderSize_DataFile;
      h.ReadWrite = true;
      char name[256];
      Assign_Strings(name, fuzz::Ref(fuzz::AsFile(data, size, "Other.dat")));
      Merge_FileMerge(name);
      CloseFiles_FileIO(false);
    }
  }
  DeleteTrees_TreeTools(h);
  return 0;
}
