#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include "platform/sys/SysFiles.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "appenv/Alert.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

using Path = char[256];

bool HasExtension(ConstStringRef name) {
  char extension[32] = "";
  return ExtractExtensionFromName_IOBase(name, extension) > 0;
}

// The file dialog of the data files: an existing file to open, or a new file
// whose extension is added when missing and whose replacing is asked first.
bool DoSelectFile(StringRef path, ConstStringRef prompt, ConstStringRef extension, bool newFile) {
  char pattern[40] = "*";
  Concat_Strings(pattern, extension);
  if (!Select_FileSelect(path, pattern, newFile ? ModeSave_FileSelect : ModeOpen_FileSelect, prompt)) return false;
  if (!newFile) return true;
  if (!HasExtension(path)) Concat_Strings(path, extension);
  FileInfo_SysFiles info{};
  if (GetInfo_SysFiles(path.Chars, info) != 0 || !info.Exists) return true;
  char question[300] = "Replace existing \"";
  Concat_Strings(question, path);
  Concat_Strings(question, "\" ?");
  constexpr int32_t ReplaceButton = 3;
  return Choice_Alert(StringRef(question), "Cancel", "", "Replace", 1) == ReplaceButton;
}

bool GetFilename(bool selectFile, uint8_t kind, Path& name, bool& newSet, bool& write) {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("File cannot be opened while acquiring! ");
    return false;
  }
  newSet = kind == New_OpenKind;
  write = kind >= New_OpenKind && kind <= Modify_OpenKind;
  if (write && !newSet && State_StimBase.GLPMode) {
    OK_Alert("GLP mode: Files cannot be opened in modify mode.");
    return false;
  }
  Assign_Strings(name, Settings_Setup.DataFile);
  if (selectFile && !DoSelectFile(name, "data file", ".dat", newSet)) return false;
  return name[0] != '\0';
}

bool DoOpenFiles(const Path& name, bool newSet, bool write) {
  CloseFiles_FileIO(true);
  TreeHandle& set = OpenSet_FileIO();
  uint16_t mode = ModeRead_IOBase;
  if (write) mode |= ModeWrite_IOBase;
  if (newSet) mode |= ModeCreate_IOBase;
  if (!DoOpen_IOBase(name, nullptr, mode, set.DataFile)) {
    IOError_Alert(name);
    return false;
  }
  Assign_Strings(set.FilePath, name);
  ExtractNameFromPath_IOBase(name, set.FileName);
  StripExtension_IOBase(set.FileName);
  set.ReadWrite = write;
  set.Native = true;
  set.FileKind = 0;
  int64_t length = 0;
  set.WritePosition = GetLength_SysFiles(set.DataFile.reference, length) == 0 && length <= INT32_MAX ? int32_t(length) : 0;
  State_StimBase.StoreData = write;
  Assign_Strings(Settings_Setup.DataFile, name);
  WriteFileStatus_FileIO();
  WriteLn_TermIO();
  return true;
}

// The folder of the open set's raw data file, else of the configured data file.
void DataFolder(Path& folder) {
  ExtractPath_IOBase(SetIsOpen_FileIO() ? OpenSet_FileIO().FilePath : Settings_Setup.DataFile, folder);
  if (folder[0] == '\0') Assign_Strings(folder, DefaultDir_IOBase);
}

void OpenWithDialog(uint8_t kind) { OpenFiles_FileIO(false, true, kind, false); }

bool CreateGroup(ConstStringRef word) {
  char text[80] = "Cannot create new ";
  Concat_Strings(text, word);
  if (!SetIsOpen_FileIO()) {
    Concat_Strings(text, ": no open file. ");
    WriteLine_TermIO(text);
    return false;
  }
  DoUpdate_FileIO();
  // The group is added to the data tree, which a set opened here does not hold.
  Beep_Alert();
  Concat_Strings(text, ": allocation error. ");
  WriteLine_TermIO(text);
  return false;
}

// Converting rewrites the traces of the data tree in the raw data file; a set
// opened here holds no data tree, so only the access rule has a say.
void DoConvert() {
  if (SetIsOpen_FileIO() && OpenSet_FileIO().ReadWrite) FileAccessAllowed_FileIO();
}

}  // namespace

bool OpenFiles_FileIO(bool skipAccessCheck, bool selectFile, uint8_t kind, bool) {
  if (!skipAccessCheck && !FileAccessAllowed_FileIO()) return false;
  Path name = "";
  bool newSet = false;
  bool write = false;
  if (!GetFilename(selectFile, kind, name, newSet, write)) return false;
  return DoOpenFiles(name, newSet, write);
}

bool FileAccessAllowed_FileIO() {
  const ProgramState& s = State_StimBase;
  if (!(s.Acquiring || s.ProtocolRunning) || s.ControlStatus > StatusBreak_StimBase) return true;
  WriteAlertLine_TermIO("Cannot access files: still acquiring or busy... ");
  return false;
}

bool IsHidden_FileIO(ConstStringRef path, bool) {
  const int32_t length = Length_Strings(path);
  int32_t end = length - 1;
  while (end >= 0 && path.Chars[end] != '/') --end;  // the file name is no folder
  for (; end > 0; --end) {
    if (path.Chars[end] == '/' && path.Chars[end - 1] == '$') return true;
  }
  return false;
}

void WriteFileName_FileIO(ConstStringRef path) {
  if (!IsHidden_FileIO(path, true)) {
    WriteString_TermIO(path);
    return;
  }
  Path name = "";
  ExtractNameFromPath_IOBase(path, name);
  WriteString_TermIO(name[0] != '\0' ? ConstStringRef(name) : ConstStringRef("HIDDEN"));
}

void WriteFileStatus_FileIO() {
  const TreeHandle& set = OpenSet_FileIO();
  if (!set.DataFile.open) {
    WriteLine_TermIO("NO open file.");
    return;
  }
  WriteString_TermIO(set.ReadWrite ? ConstStringRef("read-write") : ConstStringRef("read-only"));
  WriteString_TermIO(" file:  \"");
  WriteFileName_FileIO(set.FilePath);
  WriteString_TermIO("\".");
  WriteLn_TermIO();
  WriteString_TermIO("length: ");
  int64_t length = 0;
  if (GetLength_SysFiles(set.DataFile.reference, length) == 0) {
    WriteInt_TermIO(int32_t(length / 1024), 0);
  } else {
    WriteString_TermIO("???");
  }
  WriteString_TermIO(" kb;   ");
}

void WriteFreeSpace_FileIO() {
  Path folder = "";
  DataFolder(folder);
  double bytes = 0.0;
  if (FreeSpace_SysFiles(folder, bytes) != 0) return;
  if (bytes < 1.0) {
    WriteAlertLine_TermIO("  ##  DISK IS FULL ! ##  ");
    return;
  }
  char number[16] = "";
  Engineering_Decode(bytes, number, 7);
  // A blank between the number and its magnitude letter.
  char spaced[20] = "";
  const int32_t length = Length_Strings(number);
  const char last = length > 0 ? number[length - 1] : '\0';
  if (last != '\0' && !(last >= '0' && last <= '9')) {
    number[length - 1] = '\0';
    Assign_Strings(spaced, number);
    const char letter[3] = {' ', last, '\0'};
    Concat_Strings(spaced, letter);
  } else {
    Assign_Strings(spaced, number);
  }
  WriteString_TermIO("free disk space:");
  WriteString_TermIO(spaced);
  WriteString_TermIO("B. ");
  WriteLn_TermIO();
}

bool SelectFile_FileIO(StringRef path, ConstStringRef prompt, ConstStringRef extension, int32_t, int32_t) {
  Path name = "";
  Assign_Strings(name, path);
  if (!DoSelectFile(name, prompt, extension, true)) return false;
  Assign_Strings(path, name);
  return true;
}

// The notebook text of a set lies in its bundle or beside it; this program
// opens the raw data file of a set without reading its header, so there is
// no stored notebook to load.
void LoadNotebook_FileIO() {}

void DoNew_FileIO() {
  OpenWithDialog(ProgramKind_StimBase == KindAnalysis_StimBase ? ReadOnly_OpenKind : New_OpenKind);
}

void DoOpenReadOnly_FileIO() { OpenWithDialog(ReadOnly_OpenKind); }

void DoOpenModify_FileIO() { OpenWithDialog(Modify_OpenKind); }

// Merging adds the data tree of another set, which a set opened here does
// not hold; the access rule still applies.
void DoMerge_FileIO() { FileAccessAllowed_FileIO(); }

void DoUpdate_FileIO() {
  if (!SetIsOpen_FileIO() || !OpenSet_FileIO().ReadWrite) return;
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("File cannot be updated while acquiring! ");
    return;
  }
  FlushSet_FileIO();
}

void DoClose_FileIO() {
  if (SetIsOpen_FileIO() && FileAccessAllowed_FileIO()) CloseFiles_FileIO(true);
}

void DoInfo_FileIO() {
  WriteLn_TermIO();
  if (SetIsOpen_FileIO()) {
    if (Storing_FileIO()) WriteLine_TermIO("Storing to disk ENABLED,");
    WriteFileStatus_FileIO();
  } else {
    WriteString_TermIO("NO open file - ");
  }
  WriteFreeSpace_FileIO();
}

void DoConvertToPPC_FileIO() { DoConvert(); }

void DoConvertToIntel_FileIO() { DoConvert(); }

bool NewGroup_FileIO() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot create new Group while acquiring !");
    return false;
  }
  return CreateGroup("Group");
}

bool NewExperiment_FileIO() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot create new Experiment while acquiring !");
    return false;
  }
  return CreateGroup("Experiment");
}

