#include "storage/FileSelect.h"

#include <string>

#include "platform/sys/SysFiles.h"
#include "platform/ui/UiFileChoice.h"
#include "runtime/Decode.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Program.h"
#include "storage/TreeFiles.h"

namespace {

enum class Kind { open, save, folder };

FileSelectData gOpenCallbackData;
FileSelectData gSaveCallbackData;
FileSelectData gChooCallbackData;

bool DisplayAllSearch = true;
// An open question is still being answered: a second one may not start.
bool OpenDialogExists = false;

void NoHideLogo() {}

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; }

// Whether a file name fits a pattern of '*' and '?'. No backtracking: a '*'
// stops at the first '.' of the name, so "*.dat" does not take "a.b.dat".
bool FindMatch(const std::string& name, const std::string& pattern) {
  const size_t n = name.size();
  const size_t m = pattern.size();
  if (n == 0 || m == 0) return false;
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    if (j == m) return i == n;
    if (i == n) return pattern[j] == '*' || pattern[j] == '?';
    if (pattern[j] == '*') {
      if (j == m - 1) return true;
      ++j;
      while (j < m && pattern[j] == '?') {
        if (i == n) return true;  // the name ended on a '?'
        ++i;
        ++j;
      }
      if (j == m) return i == n;
      if (i == n) return pattern[j] == '*' || pattern[j] == '?';
      const char next = Upper(pattern[j]);
      while (i < n && Upper(name[i]) != next && name[i] != '.') ++i;
      if (i == n) return next == '*' || next == '?';
      ++i;
      ++j;
    } else if (pattern[j] == '?' || Upper(pattern[j]) == Upper(name[i])) {
      ++i;
      ++j;
    } else {
      return false;
    }
  }
}

bool Listed(const std::string& name, bool isFolder, const std::string& pattern, bool all) {
  return all || isFolder || FindMatch(name, pattern);
}

// The program's default directory as a full path ending with '/'.
std::string DefaultFolder() {
  if (DefaultDir_IOBase[0] == '/') return std::string(DefaultDir_IOBase);
  char current[256];
  if (GetCurrentFolder_SysFiles(current, 255) == NoErr_SysFiles) return std::string(current);
  return std::string("/");
}

// Where the question opens: the proposed folder when it exists, else the
// service's default place (empty).
std::string DefaultLocation(const FileSelectData& data) {
  char folder[256];
  Assign_Strings(folder, data.folder);
  if (Length_Strings(folder) == 0) ExtractPath_IOBase(data.name, folder);
  if (Length_Strings(folder) == 0) return std::string();
  std::string location(folder);
  if (location[0] != '/') location = DefaultFolder() + location;
  if (location.back() != '/') location += '/';
  FileInfo_SysFiles info{};
  if (GetInfo_SysFiles(location.c_str(), info) != NoErr_SysFiles || !info.Exists ||
      !info.IsFolder) {
    return std::string();
  }
  return location;
}

// The free space of the volume holding the folder, such as "2.50 GB free";
// empty when it cannot be had.
std::string FreeSpaceText(const FileSelectData& data) {
  double bytes = 0.0;
  if (!FreeSpace_IOFiles(bytes, data.folder)) return std::string();
  char text[40] = "";
  if (bytes >= 1000.0) {
    char field[16] = "";  // the number fields append
    Engineering_Decode(bytes, field, 6);
    Assign_Strings(text, ConstStringRef(field, 4));  // the first five characters
    Concat_Strings(text, ConstStringRef(" ", 1));
    if (field[5] != ' ' && field[5] != 0) {
      const char letter[2] = {field[5], 0};
      Concat_Strings(text, letter);
    }
    Concat_Strings(text, ConstStringRef("B", 1));
  } else {
    Integer_Decode(int32_t(bytes), text, 0);
    Concat_Strings(text, ConstStringRef(" B", 2));
  }
  Concat_Strings(text, ConstStringRef(" free", 5));
  return std::string(text);
}

bool Fits(const std::string& text) { return text.size() <= size_t(PathLength_IOBase); }

// Turns an answer into the record's folder and name. A bare name is taken in
// the folder the question opened in; a path is taken as it stands and must
// exist as asked: a missing file or folder is reported with its code and never
// looked for anywhere else.
void ConvertReply(Kind kind, const FileChoiceAnswer& answer, const std::string& location,
                  FileSelectData& data) {
  if (!answer.chosen) return;
  std::string path = answer.path;
  if (path.empty()) {
    data.error = BadName_SysFiles;
    return;
  }
  if (path[0] != '/') path = (location.empty() ? DefaultFolder() : location) + path;
  const bool endsWithSlash = path.back() == '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t cut = path.rfind('/');
  std::string parent = path.substr(0, cut + 1);
  std::string last = path.substr(cut + 1);

  FileInfo_SysFiles info{};
  const int16_t result = GetInfo_SysFiles(path.c_str(), info);
  if (result != NoErr_SysFiles && result != FileNotFound_SysFiles &&
      result != FolderNotFound_SysFiles) {
    data.error = result;
    return;
  }
  FileInfo_SysFiles parentInfo{};
  const bool parentIsFolder = GetInfo_SysFiles(parent.c_str(), parentInfo) == NoErr_SysFiles &&
                              parentInfo.Exists && parentInfo.IsFolder;
  std::string folder;
  std::string name;
  switch (kind) {
    case Kind::open:
      if (!parentIsFolder) {
        data.error = FolderNotFound_SysFiles;
        return;
      }
      if (!info.Exists || info.IsFolder || endsWithSlash) {
        data.error = FileNotFound_SysFiles;
        return;
      }
      folder = parent;
      name = last;
      break;
    case Kind::save:
      if (endsWithSlash || last.empty()) {
        data.error = BadName_SysFiles;
        return;
      }
      if (!parentIsFolder) {
        data.error = FolderNotFound_SysFiles;
        return;
      }
      if (info.Exists && info.IsFolder) {
        data.error = Exists_SysFiles;
        return;
      }
      folder = parent;
      name = last;
      break;
    case Kind::folder:
      if (!info.Exists || !info.IsFolder) {
        data.error = FolderNotFound_SysFiles;
        return;
      }
      folder = path == "/" ? path : path + '/';
      break;
  }
  // A path the program cannot hold whole is refused rather than cut to
  // another name.
  if (!Fits(folder) || !Fits(name) || !Fits(folder + name)) {
    data.error = BadName_SysFiles;
    return;
  }
  Assign_Strings(data.folder, ConstStringRef(folder.c_str(), int32_t(folder.size())));
  Assign_Strings(data.name, ConstStringRef(name.c_str(), int32_t(name.size())));
  data.chosen = true;
}

FileChoiceRequest NewRequest(FileChoiceKind kind, const FileSelectData& data) {
  FileChoiceRequest request{};
  request.kind = kind;
  request.prompt = data.message;
  request.clientName = LongName_Program;
  request.folder = DefaultLocation(data);
  request.creator = 0;
  return request;
}

void RunOpen(FileSelectData& data) {
  FileChoiceRequest request = NewRequest(FileChoiceKind::openFile, data);
  const std::string pattern(data.pattern);
  const bool all = DisplayAllSearch;
  request.typeFilters.push_back(pattern);
  request.listed = [pattern, all](const std::string& name, bool isFolder) {
    return Listed(name, isFolder, pattern, all);
  };
  OpenDialogExists = true;
  const FileChoiceAnswer answer = Ask_UiFileChoice(request);
  OpenDialogExists = false;
  ConvertReply(Kind::open, answer, request.folder, data);
}

void RunSave(FileSelectData& data) {
  if (Length_Strings(data.folder) == 0) {
    char folder[256];
    char name[256];
    ExtractPathAndName_IOBase(data.name, folder, name);
    if (Length_Strings(folder) > 0) {
      Assign_Strings(data.folder, folder);
      Assign_Strings(data.name, name);
    }
  }
  FileChoiceRequest request = NewRequest(FileChoiceKind::saveFile, data);
  request.message = FreeSpaceText(data);
  request.defaultName = data.name;
  request.creator = Creator_Program;
  const FileChoiceAnswer answer = Ask_UiFileChoice(request);
  ConvertReply(Kind::save, answer, request.folder, data);
}

void RunFolder(FileSelectData& data) {
  FileChoiceRequest request = NewRequest(FileChoiceKind::chooseFolder, data);
  request.message = FreeSpaceText(data);
  const FileChoiceAnswer answer = Ask_UiFileChoice(request);
  ConvertReply(Kind::folder, answer, request.folder, data);
}

}  // namespace

HideLogoProc Hook_HideLogo_MacEnv = NoHideLogo;

bool Select_FileSelect(StringRef path, ConstStringRef pattern, uint16_t mode,
                       ConstStringRef message) {
  // Only one open question at a time: a second one (from a callback of the
  // first) raises the first and is refused before it touches the shared record.
  if ((mode & ModeOpen_FileSelect) != 0 && OpenDialogExists) {
    BringToFront_UiFileChoice();
    return false;
  }
  const int32_t cursor = Hook_GetCursorShape_Mouse();
  Hook_HideLogo_MacEnv();
  Hook_SetCursorShape_Mouse(0);
  char savedDirectory[256];
  Assign_Strings(savedDirectory, DefaultDir_IOBase);

  DisplayAllSearch = Equal_Strings(pattern, ConstStringRef("*", 1)) ||
                     Equal_Strings(pattern, ConstStringRef("*.*", 3));

  Kind kind = Kind::folder;
  if ((mode & ModeOpen_FileSelect) != 0) {
    kind = Kind::open;
  } else if ((mode & ModeSave_FileSelect) != 0) {
    kind = Kind::save;
  }
  FileSelectData& data = kind == Kind::open   ? gOpenCallbackData
                         : kind == Kind::save ? gSaveCallbackData
                                              : gChooCallbackData;
  ExtractPathAndName_IOBase(path, data.folder, data.name);
  Assign_Strings(data.pattern, pattern);
  Assign_Strings(data.message, message);
  data.error = 0;
  data.chosen = false;

  switch (kind) {
    case Kind::open: RunOpen(data); break;
    case Kind::save: RunSave(data); break;
    case Kind::folder: RunFolder(data); break;
  }

  // The caller's array may be shorter than a path: a choice it cannot hold
  // whole is refused rather than cut to another name.
  if (data.chosen && Length_Strings(data.folder) + Length_Strings(data.name) > path.High) {
    data.chosen = false;
    data.error = BadName_SysFiles;
  }
  if (data.chosen) {
    Assign_Strings(path, data.folder);
    Concat_Strings(path, data.name);
  }
  if (data.chosen && (mode & ModeKeepFolder_FileSelect) != 0) {
    SetDirectory_IOBase(data.folder);
  } else {
    SetDirectory_IOBase(savedDirectory);
  }
  if (!data.chosen && data.error != 0) {
    char text[64];
    Assign_Strings(text, ConstStringRef("FileSelector error: ", 20));
    Integer_Decode(data.error, text, 0);  // appends
    Hook_OK_Alert(ConstStringRef(text));
  }
  Hook_SetCursorShape_Mouse(cursor);
  return data.chosen;
}

void Initialize_FileSelect() {
  if (!Available_UiFileChoice()) {
    Hook_AlertAndExit_MacEnv(ConstStringRef("sorry, Navigation Services not found, we have to quit !"));
    return;
  }
  DisplayAllSearch = true;
  OpenDialogExists = false;
  if (Load_UiFileChoice() != NoErr_SysFiles) {
    Hook_OK_Alert(ConstStringRef("FileSelect.Initialize: Navigation.NavLoad failed!"));
  }
}

void Shutdown_FileSelect() { Unload_UiFileChoice(); }
