#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include "platform/sys/SysFiles.h"
#include "storage/IOBase.h"
#include "storage/Tree.h"

// Storing and closing the open set.

namespace {
using Path = char[256];
}  // namespace

// Writes what a read-write set holds to its disk: the raw data file is the
// only file of the set this program keeps open.
void FlushSet_FileIO() {
  TreeHandle& set = OpenSet_FileIO();
  if (!SetIsOpen_FileIO() || !set.ReadWrite) return;
  Path folder = "";
  ExtractPath_IOBase(set.FilePath, folder);
  FlushVolume_SysFiles(folder[0] != '\0' ? folder : DefaultDir_IOBase);
}

void CloseFiles_FileIO(bool store) {
  TreeHandle& set = OpenSet_FileIO();
  if (!set.DataFile.open) return;
  if (store) FlushSet_FileIO();
  DoClose_IOBase(set.DataFile);
  set.FilePath[0] = '\0';
  set.FileName[0] = '\0';
  set.ReadWrite = false;
  set.WritePosition = 0;
  State_StimBase.StoreData = false;
}

bool Storing_FileIO() { return SetIsOpen_FileIO() && OpenSet_FileIO().ReadWrite && State_StimBase.StoreData; }

bool PulsedTreeIsEmpty_FileIO() {
  void* root = OpenSet_FileIO().DataRoot;
  return root == nullptr || Entries_Tree(root) == 0;
}

void Shutdown_FileIO() { CloseFiles_FileIO(true); }
