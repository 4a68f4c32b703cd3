#include "datafiles/DataTempFile.h"

#include <algorithm>
#include <cstring>
#include <string>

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

// "<set>.<host>.<pid>.<start>.tmp": the set's name, and the program's, so that
// two programs viewing sets of one name never share the file, and a start
// tells the file a crash left from one another program computes into.
constexpr char Extension[] = ".tmp";
// Enough of the set's name to know it by; the name stays within a file
// name's limit however long the set's is.
constexpr int32_t MaxStem = 64;
// The longest path a TreeHandle keeps.
constexpr int32_t MaxPath = 255;

// The set's name without extension and "." for a file in a folder whose path
// (with its final "/") is folderLength long: cut to MaxStem characters, and
// further where the whole path would not fit, down to one character; the
// program's part of the name is what keeps it apart from other programs'.
// FALSE when not even that fits.
bool Stem(ConstStringRef dataPath, int32_t folderLength, char (&stem)[256]) {
  Clear_Strings(stem);
  ExtractNameFromPath_IOBase(dataPath, stem);
  StripExtension_IOBase(stem);
  const int32_t rest = int32_t(ProcessFileName_SysFiles(".", Extension).size());
  const int32_t room = std::min(MaxStem, MaxPath - folderLength - rest);
  if (room < 1) return false;
  if (Length_Strings(stem) > room) stem[room] = '\0';
  Concat_Strings(stem, ".");
  return true;
}

// folder (empty: that of dataPath) + the stem + this program's tag + ".tmp";
// FALSE (Result_IOBase -37) when that does not fit a path.
bool MakePath(ConstStringRef dataPath, ConstStringRef folder, char (&path)[256]) {
  std::string full;
  const int32_t length = Length_Strings(folder);
  if (length > 0) {
    full.assign(folder.Chars, size_t(length));
    if (full.back() != '/') full += '/';
  } else {
    char own[256];
    Clear_Strings(own);
    ExtractPath_IOBase(dataPath, own);
    full = own;
  }
  char stem[256];
  if (!Stem(dataPath, int32_t(full.size()), stem)) {
    Clear_Strings(path);
    Result_IOBase = BadName_SysFiles;
    return false;
  }
  full += ProcessFileName_SysFiles(stem, Extension);
  Assign_Strings(path, ConstStringRef(full.c_str(), int32_t(full.size())));
  return true;
}

// The files of this set's name that programs which no longer run left in the
// folder of path.
void RemoveStaleBeside(ConstStringRef dataPath, const char (&path)[256]) {
  char folder[256];
  Clear_Strings(folder);
  ExtractPath_IOBase(ConstStringRef(path), folder);
  char stem[256];
  if (!Stem(dataPath, Length_Strings(folder), stem)) return;
  RemoveStaleProcessFiles_SysFiles(folder[0] != '\0' ? folder : ".", stem, Extension);
}

// Made new, never one that is there: a file of this name can only be one
// this program left (a delete that failed), which goes first.
bool CreateOwn(const char (&path)[256]) {
  char full[256];
  if (!FullPath_IOBase(ConstStringRef(path), full)) return false;
  Result_IOBase = Create_SysFiles(full);
  if (Result_IOBase == Exists_SysFiles && Delete_SysFiles(full) == NoErr_SysFiles)
    Result_IOBase = Create_SysFiles(full);
  return Result_IOBase == NoErr_SysFiles;
}

bool OpenTemp(ConstStringRef dataPath, TreeHandle& h) {
  RemoveStaleBeside(dataPath, h.TempFilePath);
  if (!CreateOwn(h.TempFilePath)) return false;
  if (Open_IOBytes(ConstStringRef(h.TempFilePath), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeShared_IOBase,
                   h.TempFile))
    return true;
  const int16_t code = Result_IOBase;
  Delete_IOFiles(ConstStringRef(h.TempFilePath));
  Result_IOBase = code;
  return false;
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
    if (!MakePath(dataPath, ConstStringRef(folder), h.TempFilePath)) break;
    if (OpenTemp(dataPath, h)) {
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
  bool opened = MakePath(dataPath, ConstStringRef(Settings_Setup.TempPath), h.TempFilePath) && OpenTemp(dataPath, h);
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

void RemoveStale_DataTempFile() {
  char folder[256];
  auto sweep = [](const char* path) { RemoveStaleNamedProcessFiles_SysFiles(path[0] != '\0' ? path : ".", Extension); };
  if (Settings_Setup.TempPath[0] != '\0') sweep(Settings_Setup.TempPath);
  if (Settings_Setup.CommonPath[0] != '\0') sweep(Settings_Setup.CommonPath);
  Clear_Strings(folder);
  DataFolder_SetupProcs(folder);
  if (folder[0] != '\0') sweep(folder);
  Clear_Strings(folder);
  ExtractPath_IOBase(ConstStringRef(Settings_Setup.DataFile), folder);
  sweep(folder);
}
