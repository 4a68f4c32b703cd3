#include "datafiles/DataTempFile.h"

#include "appenv/Alert.h"
#include "appenv/ModMenus.h"
#include "datafiles/FileIO.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

constexpr int16_t VolumeLocked = -44;

// folder (empty: that of dataPath) + the data file's name without extension + ".tmp".
void MakePath(ConstStringRef dataPath, const char (&folder)[256], char (&path)[256]) {
  char name[256];
  Clear_Strings(name);
  ExtractNameFromPath_IOBase(dataPath, name);
  StripExtension_IOBase(name);
  if (folder[0] != 0) {
    Assign_Strings(path, ConstStringRef(folder));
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
  MakePath(dataPath, Settings_Setup.TempPath, h.TempFilePath);
  bool opened = OpenTemp(h);
  if (!opened && GetError_IOFiles() == VolumeLocked) {
    MakePath(dataPath, Settings_Setup.CommonPath, h.TempFilePath);
    opened = OpenTemp(h);
  }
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
