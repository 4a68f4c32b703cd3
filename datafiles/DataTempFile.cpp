#include "datafiles/DataTempFile.h"

#include <cstring>

#include "appenv/Alert.h"
#include "appenv/ModMenus.h"
#include "datafiles/FileIO.h"
#include "platform/sys/SysFiles.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

namespace {

// folder (empty: that of dataPath) + the data file's name without extension + ".tmp".
void MakePath(ConstStringRef dataPath, ConstStringRef folder, char (&path)[256]) {
  char name[256];
  Clear_Strings(name);
  ExtractNameFromPath_IOBase(dataPath, name);
  StripExtension_IOBase(name);
  const int32_t length = Length_Strings(folder);
  if (length > 0) {
    Assign_Strings(path, folder);
    if (folder.Chars[length - 1] != '/') Concat_Strings(path, "/");
    Concat_Strings(path, ConstStringRef(name));
  } else {
    Assign_Strings(path, dataPath);
    StripExtension_IOBase(path);
  }
  Concat_Strings(path, ".tmp");
}

bool OpenTemp(TreeHandle& h) {
  return Open_IOBytes(ConstStringRef(h.TempFilePath), nullptr,
                      ModeRead_IOBase | ModeWrite_IOBase | ModeShared_IOBase | ModeCreate_IOBase, h.TempFile);
}

// A set the user may read but not write (a colleague's, one on a read-only
// volume) still takes computed traces: where the set's folder (or the
// configured temporary folder) refuses their file, it goes to the first that
// takes it of the common folder and the user's data folder, and the notebook
// says why it is not where it would have been.
bool OpenElsewhere(ConstStringRef dataPath, TreeHandle& h) {
  const int32_t refused = GetError_IOFiles();
  char refusedPath[256];
  Assign_Strings(refusedPath, ConstStringRef(h.TempFilePath));
  char refusedFolder[256];
  Clear_Strings(refusedFolder);
  ExtractPath_IOBase(ConstStringRef(refusedPath), refusedFolder);
  for (const bool common : {true, false}) {
    char folder[256];
    Clear_Strings(folder);
    if (common)
      Assign_Strings(folder, ConstStringRef(Settings_Setup.CommonPath));
    else
      DataFolder_SetupProcs(folder);
    if (folder[0] == '\0' || std::strcmp(folder, refusedFolder) == 0 ||
        MayCreateIn_SysFiles(folder) != NoErr_SysFiles)
      continue;
    MakePath(dataPath, ConstStringRef(folder), h.TempFilePath);
    if (OpenTemp(h)) {
      CannotWriteIn_FileIO(ConstStringRef(refusedFolder), refused);
      return true;
    }
    if (!WriteRefused_SysFiles(GetError_IOFiles())) return false;
  }
  // No folder took it: the alert names the set's folder and its refusal.
  Assign_Strings(h.TempFilePath, ConstStringRef(refusedPath));
  Result_IOBase = int16_t(refused);
  return false;
}

}  // namespace

bool UseIt_DataTempFile(bool& useTemp) {
  useTemp = false;
  TreeHandle& h = State_StimBase.Trees;
  if (h.ReadWrite) return true;
  if (!h.TempFile.open && !Open_DataTempFile(ConstStringRef(h.FilePath))) return false;
  useTemp = true;
  return true;
}

bool Open_DataTempFile(ConstStringRef dataPath) {
  TreeHandle& h = State_StimBase.Trees;
  MakePath(dataPath, ConstStringRef(Settings_Setup.TempPath), h.TempFilePath);
  bool opened = OpenTemp(h);
  if (!opened && WriteRefused_SysFiles(GetError_IOFiles())) opened = OpenElsewhere(dataPath, h);
  if (opened) {
    WriteString_TermIO("Temporary data file opened: \"");
  } else {
    // The alert puts ": " and the reason after the text itself.
    IOError_Alert("Creating temporary data file");
    WriteString_TermIO("Error opening temporary data file: \"");
  }
  WriteFileName_FileIO(ConstStringRef(h.TempFilePath));
  WriteLine_TermIO("\".  ");
  Hook_Update_MainMenus();
  AdjustMenus_ModMenus(false);
  return opened;
}

int32_t GetWritePos_DataTempFile() {
  int32_t length = 0;
  if (!GetLength_IOBytes(State_StimBase.Trees.TempFile, length)) return -1;
  return length;
}

void CloseAndDelete_DataTempFile() {
  TreeHandle& h = State_StimBase.Trees;
  if (!h.TempFile.open) return;
  Close_IOBytes(h.TempFile);
  h.TempFile.open = false;
  Delete_IOFiles(ConstStringRef(h.TempFilePath));
  Hook_Update_MainMenus();
  AdjustMenus_ModMenus(false);
}
