/*
 * Chooses the names of sets to open, runs the common file dialog, builds automatic file names from
 * a name descriptor, writes the set's status and free-space lines and carries out the File menu's
 * commands. GetFilename_FileIO decides from the open kind whether the set is new and writable,
 * then takes the name either from the automatic naming (MakeAutoName_FileIO, which calls
 * GetAutoName_FileIO once per index offset) or from DoSelectFile_FileIO, and finally refuses a new
 * set whose stimulus file would collide with another. The commands all work on the open set that
 * OpenSet_FileIO returns. Update, group creation and the group-number change store its trees
 * through DoUpdate_FileIO before they change them.
 */
#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileMerge.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "platform/sys/SysFiles.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "terminal/ANSIBase.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "storage/FileSelect.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// Names of new data files, the common file dialog, status lines and the
// commands of the File menu.

namespace {

ConstStringRef Ref(const char* p) { return ConstStringRef(p, int32_t(std::strlen(p))); }

using Path = char[256];

// The longest file name accepted. It is also the default cut of a USER term and the largest cut
// such a term may ask for.
constexpr int32_t MaxName = 31;

// Without an interactive user no question can be asked, so DoSelectFile_FileIO refuses to replace
// an existing file rather than replace it unasked.
bool AlertsPermitted() { return State_StimBase.Interactive; }

// A relative path is first resolved to a full one. A path that cannot be resolved or queried
// counts as absent, and so does a folder.
bool FileExists(ConstStringRef path) {
  Path full = "";
  if (!FullPath_IOBase(path, full)) return false;
  FileInfo_SysFiles info{};
  return GetInfo_SysFiles(full, info) == NoErr_SysFiles && info.Exists;
}

// Compares letters regardless of ASCII case, and texts of different lengths never match. So ".DAT"
// matches ".dat", and "Cell.PGF" matches "cell.pgf".
bool SameText(ConstStringRef a, ConstStringRef b) {
  const int32_t n = Length_Strings(a);
  if (n != Length_Strings(b)) return false;
  for (int32_t i = 0; i < n; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a.Chars[i]) != lower(b.Chars[i])) return false;
  }
  return true;
}

// The parts of the present date and time: "yyyy/mm/dd hh:mm:ss".
struct Now {
  // Each field holds its digits plus a terminator. Now n{} zeroes them, so copying only the digits
  // leaves every field terminated.
  char year[5], month[3], day[3], hour[3], minute[3], second[3];
  int32_t monthNumber;
};

// Slices the stamp at fixed positions: the year at 0 to 3, the month at 5 and 6, the day at 8 and
// 9, then the hour, minute and second at 11, 14 and 17. This relies on ToDate_RealTime writing
// that layout with these flags.
Now TakeNow() {
  char stamp[40] = "";
  ToDate_RealTime(GetTime_RealTime(), stamp, true, false);
  Now n{};
  std::memcpy(n.year, stamp, 4);
  std::memcpy(n.month, stamp + 5, 2);
  std::memcpy(n.day, stamp + 8, 2);
  std::memcpy(n.hour, stamp + 11, 2);
  std::memcpy(n.minute, stamp + 14, 2);
  std::memcpy(n.second, stamp + 17, 2);
  // Two month digits as a number, such as "09" giving 9 and "11" giving 11.
  n.monthNumber = (n.month[0] - '0') * 10 + (n.month[1] - '0');
  return n;
}

// Indexed by month number minus one. (monthNumber + 11) % 12 gives that index: month 1 gives 0
// ("Jan") and month 12 gives 11 ("Dec").
constexpr const char* MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The value of a DATE= format; FALSE for a lone M, D or Y or a YYY.
bool FormatDate(const char* format, const Now& n, StringRef value) {
  // Walks the format and appends to value: each run of Y, M or D is replaced by a part of the
  // date, and every other character is copied. For example "YY-MM-DD" gives the last two year
  // digits, "-", the month, "-" and the day.
  for (const char* p = format; *p != '\0';) {
    auto run = [&](char c) {
      int32_t k = 0;
      while (p[k] == c) ++k;
      return k;
    };
    if (*p == 'Y') {
      const int32_t k = run('Y');
      // Four or more Y consume exactly four, so the rest of the run is read again on the next
      // pass. With "YYYYY" the fifth Y stands alone there and fails. Likewise "MMMM" and "DDD"
      // fail on their last letter.
      if (k >= 4) {
        Concat_Strings(value, ConstStringRef(n.year));
        p += 4;
      } else if (k == 2) {
        Concat_Strings(value, Ref(n.year + 2));
        p += 2;
      } else {
        return false;
      }
    } else if (*p == 'M') {
      const int32_t k = run('M');
      if (k >= 3) {
        Concat_Strings(value, Ref(MonthNames[(n.monthNumber + 11) % 12]));
        p += 3;
      } else if (k == 2) {
        Concat_Strings(value, ConstStringRef(n.month));
        p += 2;
      } else {
        return false;
      }
    } else if (*p == 'D') {
      if (run('D') < 2) return false;
      Concat_Strings(value, ConstStringRef(n.day));
      p += 2;
    } else {
      const char one[2] = {*p, '\0'};
      Concat_Strings(value, ConstStringRef(one));
      ++p;
    }
  }
  return true;
}

// What TermValue found. GetAutoName_FileIO turns each result other than value into its own error
// message.
enum class Term { value, unknown, dateError, overflow };

// The value of one term of a name descriptor.
Term TermValue(const char* term, ConstStringRef user, int32_t indexOffset, bool allowName, StringRef value,
               bool& isIndex) {
  // The time is read anew for each term, so the terms of one name each carry the moment they were
  // read.
  const Now n = TakeNow();
  isIndex = false;
  Clear_Strings(value);
  auto is = [&](const char* word) { return std::strcmp(term, word) == 0; };
  // The platform's alternative date form. Its '/' and ':' become '-' in the loop at the end.
  if (is("DATE") || is("DATE1")) {
    ToAltDate_RealTime(GetTime_RealTime(), value, false, false);
  } else if (is("DATE2") || is("DATE3") || is("DATE4")) {
    const char* sep = is("DATE2") ? "-" : "";
    Concat_Strings(value, Ref(is("DATE4") ? n.year + 2 : n.year));
    Concat_Strings(value, Ref(sep));
    Concat_Strings(value, ConstStringRef(n.month));
    Concat_Strings(value, Ref(sep));
    Concat_Strings(value, ConstStringRef(n.day));
  } else if (std::strncmp(term, "DATE=", 5) == 0) {
    if (!FormatDate(term + 5, n, value)) return Term::dateError;
  } else if (is("TIME") || is("TIME1") || is("TIME2")) {
    const char* sep = is("TIME2") ? "" : "-";
    Concat_Strings(value, ConstStringRef(n.hour));
    Concat_Strings(value, Ref(sep));
    Concat_Strings(value, ConstStringRef(n.minute));
    Concat_Strings(value, Ref(sep));
    Concat_Strings(value, ConstStringRef(n.second));
  } else if (is("NAME") && allowName) {
    ExtractNameFromPath_IOBase(OpenSet_FileIO().FilePath, value);
  } else if (std::strncmp(term, "USER", 4) == 0) {
    int32_t limit = MaxName;
    const char* digits = term + 4;
    if (*digits != '\0') {
      int32_t number = 0;
      bool ok = true;
      for (const char* d = digits; *d != '\0'; ++d) {
        if (*d < '0' || *d > '9' || number > 1000) {
          ok = false;
          break;
        }
        number = number * 10 + (*d - '0');
      }
      if (ok && number >= 0 && number <= MaxName) limit = number;
    }
    // Without a user name the word "Username" stands in.
    Assign_Strings(value, Length_Strings(user) > 0 ? user : ConstStringRef("Username"));
    if (Length_Strings(value) > limit) value.Chars[limit] = '\0';
  } else if (term[0] != '\0' && std::strspn(term, "0123456789") == std::strlen(term)) {
    const int32_t width = int32_t(std::strlen(term));
    int64_t number = 0;
    for (const char* d = term; *d != '\0' && number < 1000000000; ++d) number = number * 10 + (*d - '0');
    number += indexOffset;
    int64_t limit = 1;
    // The limit is 10 to the power of the width, capped at 10^10, so it stays within int64_t.
    for (int32_t i = 0; i < width && limit < 10000000000LL; ++i) limit *= 10;
    if (number >= limit || width > 10) return Term::overflow;
    char text[16];
    // Fills the digits from the right. Since number is below 10^width, they always fit, and text
    // has room for ten digits and the terminator.
    for (int32_t i = width - 1; i >= 0; --i) {
      text[i] = char('0' + number % 10);
      number /= 10;
    }
    text[width] = '\0';
    Assign_Strings(value, ConstStringRef(text));
    isIndex = true;
  } else {
    return Term::unknown;
  }
  // Any '/' or ':' in a value becomes '-', so no term can add a folder separator to the name.
  for (int32_t i = 0; i < Length_Strings(value); ++i) {
    if (value.Chars[i] == '/' || value.Chars[i] == ':') value.Chars[i] = '-';
  }
  return Term::value;
}

// On failure name carries the error message instead of a name, and callers show it from there.
void FailName(StringRef name, ConstStringRef text) { Assign_Strings(name, text); }

// A file name the file system and this program accept.
bool CheckFilename(ConstStringRef path) {
  // Checks only the name part of the path. A name over 31 characters is refused with an alert that
  // shows it cut to 30 characters. After that the IOBase name check may refuse it with its own
  // message.
  Path name = "";
  ExtractNameFromPath_IOBase(path, name);
  if (Length_Strings(name) > MaxName) {
    char message[400] = "Filename too long (max. 31 characters):";
    Concat_Strings(message, ConstStringRef(LF_Alert));
    Concat_Strings(message, "   \"");
    Concat_Strings(message, name);
    Concat_Strings(message, "\"");
    Concat_Strings(message, ConstStringRef(LF_Alert));
    Concat_Strings(message, "-> \"");
    Concat_Strings(message, ConstStringRef(name, MaxName - 1));
    Concat_Strings(message, "\"");
    AlertOK_FileIO(message, true);
    return false;
  }
  char message[256] = "";
  if (!CheckName_IOBase(name, message)) {
    AlertOK_FileIO(message, true);
    return false;
  }
  return true;
}

// name: the proposed new file, whose folder the automatic name goes to.
bool DoAutoName(Path& name) {
  // In GLP mode the login's data folder replaces the proposed folder, and without that folder
  // nothing is named. anyName is FALSE, so an index in the descriptor is raised until no ".dat" of
  // that name exists.
  Path folder = "";
  if (State_StimBase.GLPMode) {
    if (!GetDataPath_Login(folder)) return false;
  } else {
    ExtractPath_IOBase(name, folder);
  }
  return MakeAutoName_FileIO(name, folder, ".dat", Settings_Setup.NameDescr, false, false);
}

// The folder of the open set's raw data file, else of the configured data file.
void DataFolder(Path& folder) {
  // The open set's folder is used while a set is open, so a merge or a free-space line refers to
  // it. A path without a folder falls back to the default folder.
  ExtractPath_IOBase(SetIsOpen_FileIO() ? OpenSet_FileIO().FilePath : Settings_Setup.DataFile, folder);
  if (folder[0] == '\0') Assign_Strings(folder, DefaultDir_IOBase);
}

// What the raw data file's header says, while the option key is held.
void FileInfo() {
  // The raw data file's kind chooses the report: an old "DATA" header is only named, a plain or
  // bundle header is read and listed, and any other kind is a plain binary file.
  TreeHandle& set = OpenSet_FileIO();
  switch (set.FileKind) {
    case OldKind_DataFile: WriteLine_TermIO("has \"DATA\" header."); break;
    case PlainKind_DataFile:
    case BundleKind_DataFile: {
      DataFileHeader header{};
      if (ReadHeader_DataFile(header, set.DataFile, false, false)) {
        ListHeader_DataFile(header);
      } else {
        WriteLine_TermIO("bundle file - error reading header!");
      }
      break;
    }
    default: WriteLine_TermIO("plain binary data file."); break;
  }
}

// The access check is asked, the file dialog is shown, and fitFlag is FALSE.
void OpenWithDialog(uint8_t kind) { OpenFiles_FileIO(false, true, kind, false); }

// Refuses without an open set. Otherwise it stores the trees, clears the last group of what is not
// to be stored (keepGroup TRUE), adds the group, reports its label and moves the tree selection.
// It is FALSE when nothing could be added.
bool CreateGroup(int32_t experimentNumber, ConstStringRef word) {
  char text[80] = "Cannot create new ";
  Concat_Strings(text, word);
  if (!SetIsOpen_FileIO()) {
    Concat_Strings(text, ": no open file. ");
    WriteLine_TermIO(text);
    return false;
  }
  // Stores the trees now, unless the set is read-only or an acquisition is running.
  DoUpdate_FileIO();
  TreeHandle& set = OpenSet_FileIO();
  void* last = set.DataRoot == nullptr ? nullptr : Get_Tree(set.DataRoot, Entries_Tree(set.DataRoot));
  if (last != nullptr) {
    bool selectionChanged = false;
    RemoveNonStored_FileIO(last, selectionChanged, true);
  }
  void* group = nullptr;
  if (set.DataRoot == nullptr || !AddGroup_TreeTools(set.DataTree, set.DataRoot, group, experimentNumber, 0)) {
    Beep_Alert();
    Concat_Strings(text, ": allocation error. ");
    WriteLine_TermIO(text);
    return false;
  }
  auto* record = static_cast<GroupRecord*>(group);
  char line[120] = "New ";
  Concat_Strings(line, word);
  Concat_Strings(line, " \"");
  Concat_Strings(line, ConstStringRef(record->Label));
  Concat_Strings(line, "\" created. ");
  WriteLine_TermIO(line);
  // The tree window keeps showing the latest data while it shows low levels.
  void* selection = group;
  // LastOnLevel_Tree changes node only when it finds one. Otherwise the new group stays selected.
  if (Settings_Setup.LowShow > 1 && last != nullptr && last != group) {
    void* node = last;
    if (LastOnLevel_Tree(node, Settings_Setup.LowShow)) selection = node;
  }
  NewSelection_TreeProcs(selection, false);
  return true;
}

// Converting rewrites the traces of the raw data file in the other byte
// order; the trees that name the traces' new places are stored at once.
void DoConvert(bool (*convert)()) {
  // Does nothing without an open read-write set, or while acquisition or a run is active. Native
  // is read again even when the conversion failed, so the menus show the byte order the file now
  // has.
  if (!SetIsOpen_FileIO() || !OpenSet_FileIO().ReadWrite || !FileAccessAllowed_FileIO()) return;
  if (convert()) {
    StoreTreeFiles();
    FlushSet_FileIO();
  }
  OpenSet_FileIO().Native = IsNative_DataFile();
  UpdateMenus_FileIO();
}

// flag := whether the configured file cannot be written.
void ReadOnlyFlag(ConstStringRef path, bool& flag) {
  // A read-only login marks every file read-only. Otherwise the file is opened for reading and
  // writing and closed at once, only as a test, and the configuration lock then decides. An empty
  // path leaves the flag FALSE.
  if (IsReadOnly_Login()) {
    flag = true;
    return;
  }
  ByteFile file{-1, nullptr, 0, false};
  if (Length_Strings(path) > 0 && DoOpen_IOBase(path, nullptr, ModeRead_IOBase | ModeWrite_IOBase, file)) {
    DoClose_IOBase(file);
    flag = State_StimBase.ConfigLocked;
  } else {
    flag = false;
  }
}

// Adapts SelectFile_FileIO to the hook's signature; a nonzero keep keeps the dialog's folder.
bool SelectFileHook(StringRef path, ConstStringRef prompt, ConstStringRef extension, int32_t kind, int32_t keep) {
  return SelectFile_FileIO(path, prompt, extension, kind, keep);
}

void WriteFileNameHook(ConstStringRef path) { WriteFileName_FileIO(path); }

// Only a person's "Replace" in the file dialog makes a new set over an
// existing one: a name given without the dialog (a controller's, GLP's "new
// file") that names a set on the disk is refused, and the set stays whole.
bool NoSetNamed(ConstStringRef name) {
  // The set is named by its ".dat" file, whatever extension the given name carries. A hidden path
  // shows only its file name in the alert; otherwise shown stays "" and the full path is shown.
  Path data = "";
  Assign_Strings(data, name);
  StripExtension_IOBase(data);
  Concat_Strings(data, ".dat");
  if (!FileExists(data)) return true;
  Path shown = "";
  if (IsHidden_FileIO(data, true)) ExtractNameFromPath_IOBase(data, shown);
  char message[400] = "New file not opened: \"";
  Concat_Strings(message, shown[0] != '\0' ? ConstStringRef(shown) : ConstStringRef(data));
  Concat_Strings(message, "\" exists already.");
  AlertOK_FileIO(message, false);
  return false;
}

bool PgfReadOnlyHook(ConstStringRef path) {
  bool flag = false;
  ReadOnlyFlag(path, flag);
  return flag;
}

}  // namespace

// A set cannot be named while acquiring. Kind 2 is a new set, and kinds 2 to 4 are writable. In
// GLP mode a new set starts as "new file" in the login's data folder, and modifying is refused.
bool GetFilename_FileIO(bool selectFile, uint8_t kind, Path& name, bool& newSet, bool& write) {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("File cannot be opened while acquiring! ");
    return false;
  }
  newSet = kind == New_OpenKind;
  write = kind >= New_OpenKind && kind <= Modify_OpenKind;
  if (newSet) {
    Assign_Strings(name, Settings_Setup.DataFile);
    if (State_StimBase.GLPMode) {
      Path folder = "";
      if (!GetDataPath_Login(folder)) return false;
      Assign_Strings(name, folder);
      Concat_Strings(name, "new file");
    }
  } else if (write && State_StimBase.GLPMode) {
    OK_Alert("GLP mode: Files cannot be opened in modify mode.");
    return false;
  } else {
    Assign_Strings(name, Settings_Setup.DataFile);
  }
  if (selectFile) {
    // The last data file may lie where this user cannot write (a colleague's
    // set opened read-only): a new one is proposed where it can be made. A
    // name given without the dialog is the caller's choice and stays.
    if (newSet && !State_StimBase.GLPMode) NewFilePath_FileIO(name);
    // With automatic naming on and a descriptor given, the name is built without a dialog.
    if (newSet && Settings_Setup.AutoName && Settings_Setup.NameDescr[0] != '\0') {
      if (!DoAutoName(name)) return false;
    } else if (!DoSelectFile_FileIO(name, "data file", ".dat", kind, State_StimBase.GLPMode, false)) {
      return false;
    }
  }
  // An empty name, such as one with no configured data file and no dialog, names no set.
  if (name[0] == '\0') return false;
  if (newSet && !selectFile && !NoSetNamed(name)) return false;
  if (newSet) {
    // The stimulus file of the set must not be the pool or another ".pgf".
    Path pgf = "";
    Assign_Strings(pgf, name);
    StripExtension_IOBase(pgf);
    Concat_Strings(pgf, ".pgf");
    // The whole path is compared to the configured stimulus file regardless of case, and any
    // existing ".pgf" beside the new set is refused as well.
    if (SameText(pgf, Settings_Setup.PgfFile)) {
      Beep_Alert();
      OK_Alert("This name is used by the current PGF file!");
      return false;
    }
    if (FileExists(pgf)) {
      Beep_Alert();
      OK_Alert("There is already a PGF file with that name!");
      return false;
    }
  }
  return true;
}

bool DoSelectFile_FileIO(StringRef name, ConstStringRef prompt, ConstStringRef extension, int32_t kind,
                         bool refuseReplace, bool keepFolder) {
  // Kinds 0 and 2 ask for a new file, kinds 1, 3 and 4 for an existing one, and any other kind for
  // one opened read-only. The kind only chooses the title and the dialog's mode.
  const bool newFile = kind == 0 || kind == New_OpenKind;
  char title[300] = "";
  if (newFile) {
    Assign_Strings(title, "Select new ");
  } else if (kind == 1 || kind == 3 || kind == Modify_OpenKind) {
    Assign_Strings(title, "Select existing ");
  } else {
    Assign_Strings(title, "Select 'read-only' ");
  }
  Concat_Strings(title, prompt);
  Concat_Strings(title, ":");
  const bool withExtension = Length_Strings(extension) > 0;
  char pattern[40] = "*";
  Concat_Strings(pattern, withExtension ? extension : ConstStringRef(".*"));
  const int32_t length = Length_Strings(name);
  // The proposal gets the wanted extension unless it is a folder ending in '/'. For example
  // "cell.abc" with ".dat" becomes "cell.dat".
  if (withExtension && length > 0 && name.Chars[length - 1] != '/') {
    StripExtension_IOBase(name);
    Concat_Strings(name, extension);
  }
  if (Length_Strings(name) > 0) GetFullPath_FileIO(name);
  uint16_t mode = newFile ? ModeSave_FileSelect : ModeOpen_FileSelect;
  if (keepFolder) mode |= ModeKeepFolder_FileSelect;
  if (!Select_FileSelect(name, pattern, mode, title)) return false;
  if (withExtension) {
    char found[32] = "";
    // chosen is "." plus the extension typed, compared regardless of case: "x.DAT" passes for
    // ".dat", while "x.txt" is refused with a message.
    char chosen[34] = ".";
    const bool hasExtension = ExtractExtensionFromName_IOBase(name, found) > 0;
    Concat_Strings(chosen, found);
    // A name typed without an extension gets it appended. For a new file the name is then checked,
    // and an existing file needs the "Replace" button (the third); when no question may be asked,
    // the choice is refused.
    if (!hasExtension) {
      Concat_Strings(name, extension);
      if (newFile && !CheckFilename(name)) return false;
      if (newFile && !refuseReplace && FileExists(name)) {
        if (!AlertsPermitted()) return false;
        char question[320] = "Replace existing \"";
        Concat_Strings(question, name);
        Concat_Strings(question, "\" ?");
        constexpr int32_t ReplaceButton = 3;
        if (Choice_Alert(question, "Cancel", "", "Replace", 1) != ReplaceButton) return false;
      }
    } else if (!SameText(chosen, extension)) {
      Path file = "";
      ExtractNameFromPath_IOBase(name, file);
      char message[400] = "The file \"";
      Concat_Strings(message, file);
      Concat_Strings(message, "\" has the wrong extension.");
      Concat_Strings(message, ConstStringRef(LF_Alert));
      Concat_Strings(message, "Enter no extension or \"");
      Concat_Strings(message, extension);
      Concat_Strings(message, "\" !");
      AlertOK_FileIO(message, true);
      return false;
    } else if (newFile && !CheckFilename(name)) {
      return false;
    }
  }
  // Where replacing is refused, an existing file ends the choice. The alert is shown only when
  // alerts are permitted.
  if (refuseReplace && newFile && FileExists(name)) {
    if (AlertsPermitted()) {
      char message[320] = "Existing file cannot be deleted:";
      Concat_Strings(message, ConstStringRef(LF_Alert));
      Concat_Strings(message, "\"");
      Concat_Strings(message, name);
      Concat_Strings(message, "\"");
      Choice_Alert(message, "", "", "OK", 3);
    }
    return false;
  }
  return true;
}

void CannotWriteIn_FileIO(ConstStringRef folder, int32_t code) {
  char line[600] = "Cannot write in \"";
  // A hidden folder is written as "HIDDEN"; ConcatMessage_IOFiles adds the text for the create's
  // result code.
  Concat_Strings(line, IsHidden_FileIO(folder, true) ? ConstStringRef("HIDDEN") : folder);
  Concat_Strings(line, "\": ");
  ConcatMessage_IOFiles(line, code, ".");
  WriteLine_TermIO(line);
}

// The path stays as it is when its folder (or the default folder for a bare name) takes new files.
// Otherwise the name moves to the user's data folder and two notebook lines say why. The path also
// stays as it is when that folder refuses too, or when the new path would exceed path's capacity
// (High).
void NewFilePath_FileIO(StringRef path) {
  Path folder = "";
  Path name = "";
  ExtractPathAndName_IOBase(path, folder, name);
  if (folder[0] == '\0') Assign_Strings(folder, DefaultDir_IOBase);
  const int16_t code = MayCreateIn_SysFiles(folder);
  if (code == NoErr_SysFiles) return;
  Path own = "";
  DataFolder_SetupProcs(own);
  // Where the data folder cannot take it either, the create itself says why.
  if (MayCreateIn_SysFiles(own) != NoErr_SysFiles || Length_Strings(own) + Length_Strings(name) > path.High) return;
  CannotWriteIn_FileIO(folder, code);
  char line[600] = "The new file goes to the data folder \"";
  Concat_Strings(line, own);
  Concat_Strings(line, "\".");
  WriteLine_TermIO(line);
  Assign_Strings(path, own);
  Concat_Strings(path, name);
}

// Works on a copy, so a cancelled or refused dialog leaves path unchanged. Replacing an existing
// file is never refused here.
bool SelectFile_FileIO(StringRef path, ConstStringRef prompt, ConstStringRef extension, int32_t kind,
                       int32_t keepFolder) {
  Path name = "";
  Assign_Strings(name, path);
  if (!DoSelectFile_FileIO(name, prompt, extension, kind, false, keepFolder != 0)) return false;
  Assign_Strings(path, name);
  return true;
}

// Reads the descriptor up to its terminator or its capacity (High + 1). Plain characters are
// copied, and a term in "[...]" or "<...>" is replaced by its value. The name's length is checked
// before each character. For example "E[001]" with offset 2 gives "E003" and sets hasIndex.
bool GetAutoName_FileIO(StringRef name, ConstStringRef user, ConstStringRef descriptor, int32_t indexOffset,
                        bool allowName, bool& hasIndex, bool& tooLong) {
  hasIndex = false;
  tooLong = false;
  Clear_Strings(name);
  const int32_t capacity = descriptor.High + 1;
  char term[96] = "";
  int32_t termLength = 0;
  char opening = '\0';  // the bracket of the open term; '\0' outside
  int32_t i = 0;
  for (;; ++i) {
    if (Length_Strings(name) > MaxName) {
      tooLong = true;
      FailName(name, "Filename is too long (max=31).");
      return false;
    }
    if (i >= capacity) {
      tooLong = true;
      char text[80] = "Name descriptor is too long (max=";
      Integer_Decode(capacity - 1, text, 0);
      Concat_Strings(text, ").");
      FailName(name, text);
      return false;
    }
    const char c = descriptor.Chars[i];
    if (c == '\0') break;
    if (c == '[' || c == '<') {
      if (opening != '\0') {
        FailName(name, "Nesting of \"[\" or \"<\" not allowed in Name Descriptor.");
        return false;
      }
      opening = c;
      termLength = 0;
      continue;
    }
    if (c == ']' || c == '>') {
      if (opening == '\0') {
        FailName(name, c == ']' ? ConstStringRef("\"]\" without preceding \"[\" in Name Descriptor.")
                                : ConstStringRef("\">\" without preceding \"<\" in Name Descriptor."));
        return false;
      }
      term[termLength] = '\0';
      char value[128] = "";
      bool isIndex = false;
      const Term result = TermValue(term, user, indexOffset, allowName, value, isIndex);
      if (result == Term::unknown) {
        char text[160] = "unknown \"[";
        Concat_Strings(text, ConstStringRef(term));
        Concat_Strings(text, "]\" in Name Descriptor.");
        FailName(name, text);
        return false;
      }
      if (result == Term::dateError) {
        FailName(name, "Error of DATE string in Name Descriptor.");
        return false;
      }
      if (result == Term::overflow) {
        FailName(name, "index overflow.");
        return false;
      }
      if (isIndex && hasIndex) break;  // a second index ends the reading, as an unclosed term
      hasIndex = hasIndex || isIndex;
      opening = '\0';
      Concat_Strings(name, ConstStringRef(value));
      continue;
    }
    if (opening != '\0') {
      // Term characters beyond 95 are dropped without an error.
      if (termLength < int32_t(sizeof term) - 1) term[termLength++] = c;
      continue;
    }
    // Outside a term, a folder or volume separator is refused, since the name must stay one file
    // name.
    if (c == '/' || c == '\\' || c == ':') {
      FailName(name, "Illegal character in Name Descriptor: '/', '\\\\', ':'");
      return false;
    }
    const char one[2] = {c, '\0'};
    Concat_Strings(name, ConstStringRef(one));
  }
  if (Length_Strings(name) > MaxName) {
    tooLong = true;
    FailName(name, "Filename is too long (max=31).");
    return false;
  }
  if (opening != '\0') {
    FailName(name, opening == '[' ? ConstStringRef("Closing \"]\" is missing in Name Descriptor.")
                                  : ConstStringRef("Closing \">\" is missing in Name Descriptor."));
    return false;
  }
  if (Length_Strings(name) == 0) {
    FailName(name, "Name is empty.");
    return false;
  }
  return true;
}

// Tries offsets 0, 1, 2 and so on, one name each, until one names no file. With "Cell[01]" and
// both "Cell01.dat" and "Cell02.dat" present, offset 2 gives "Cell03.dat". Without an index an
// existing name fails at once, and an index that overflows ends the loop through
// GetAutoName_FileIO's failure. The alert shows the error text that the failed call left in name.
bool MakeAutoName_FileIO(StringRef fileName, ConstStringRef path, ConstStringRef extension,
                         ConstStringRef descriptor, bool anyName, bool allowName) {
  char user[80] = "";
  GetUsername_Login(user);
  for (int32_t offset = 0;; ++offset) {
    char name[128] = "";
    bool hasIndex = false;
    bool tooLong = false;
    if (!GetAutoName_FileIO(name, user, descriptor, offset, allowName, hasIndex, tooLong)) {
      char message[300] = "Auto-naming failed: ";
      Concat_Strings(message, ConstStringRef(LF_Alert));
      Concat_Strings(message, ConstStringRef(LF_Alert));
      Concat_Strings(message, ConstStringRef(name));
      AlertOK_FileIO(message, true);
      return false;
    }
    Assign_Strings(fileName, path);
    Concat_Strings(fileName, ConstStringRef(name));
    Concat_Strings(fileName, extension);
    if (anyName || !FileExists(fileName)) return true;
    if (!hasIndex) {
      AlertOK_FileIO("Auto-naming failed: file already exists.", true);
      return false;
    }
  }
}

// Only the folder part is resolved. A bare name, or a folder that cannot be resolved, leaves path
// unchanged, and a '/' is added between folder and name when missing.
void GetFullPath_FileIO(StringRef path) {
  Path folder = "";
  Path name = "";
  ExtractPathAndName_IOBase(path, folder, name);
  if (folder[0] == '\0') return;
  Path full = "";
  if (!FullPath_IOBase(folder, full)) return;
  const int32_t n = Length_Strings(full);
  if (n > 0 && full[n - 1] != '/') Concat_Strings(full, "/");
  Concat_Strings(full, name);
  Assign_Strings(path, full);
}

// The exemption flag is not used. The scan starts left of the last '/', so "/lab$/cell.dat" is
// hidden but "/lab/cell$.dat" is not; end > 0 keeps end - 1 inside the text.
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
  // Kilobytes are truncated: 2047 bytes show as 1. The line is left open after "kb;" so that
  // DoInfo_FileIO's free-space text continues it.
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
  // A failed query writes nothing, and less than one byte free gives the full-disk alert instead
  // of a number.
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
  // A trailing magnitude letter is moved behind a blank: "1.5G" becomes "1.5 G", and with "B." the
  // line reads "1.5 GB.".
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

void DoNew_FileIO() {
  // The analysis program cannot make sets, so New opens one read-only there.
  OpenWithDialog(ProgramKind_StimBase == KindAnalysis_StimBase ? ReadOnly_OpenKind : New_OpenKind);
}

void DoOpenReadOnly_FileIO() { OpenWithDialog(ReadOnly_OpenKind); }

void DoOpenModify_FileIO() { OpenWithDialog(Modify_OpenKind); }

// The dialog starts in the open set's folder and asks for an existing file (kind 1). The trees are
// stored before the merge. The repairs run only when the merge succeeded, in the order the header
// prescribes. Asynchronous updates stay blocked until the windows have been reset.
void DoMerge_FileIO() {
  if (!FileAccessAllowed_FileIO()) return;
  Path name = "";
  if (SetIsOpen_FileIO()) ExtractPath_IOBase(OpenSet_FileIO().FilePath, name);
  if (!DoSelectFile_FileIO(name, "Data file to merge", ".dat", 1, false, false)) return;
  DoUpdate_FileIO();
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  if (Merge_FileMerge(name)) {
    FixTraceSolutions_FileIO();
    FixPulsedHolding_FileIO();
    FixTraceKind_FileIO();
  }
  FileOpenedOrMerged_TreeProcs();
  UpdateTreeWindow_TreeProcs();
  Hook_ResetOnlineControl_OnlineDialog();
  Hook_Reset_MarkerDialog();
  RestoreAsyncUpdates_DialogUt(saved);
}

void DoUpdate_FileIO() {
  if (!SetIsOpen_FileIO()) return;
  // The analysis tree is stored even for a read-only set. The other trees are stored only for a
  // read-write set and never while acquiring.
  StoreAnalysisTree_FileIO();
  if (!OpenSet_FileIO().ReadWrite) return;
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("File cannot be updated while acquiring! ");
    return;
  }
  StoreTreeFiles();
  OpenSet_FileIO().Native = IsNative_DataFile();
  UpdateMenus_FileIO();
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
  // With the option key held, the raw data file's header is listed too.
  if ((KeyDown_ModDialog() & Option_ANSIBase) != 0 && SetIsOpen_FileIO()) FileInfo();
}

void DoConvertToPPC_FileIO() { DoConvert(ConvertToPPC_DataFile); }

void DoConvertToIntel_FileIO() { DoConvert(ConvertToIntel_DataFile); }

bool NewGroup_FileIO() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot create new Group while acquiring !");
    return false;
  }
  // The group takes NextExpNumber as it is.
  return CreateGroup(Settings_Setup.NextExpNumber, "Group");
}

bool NewExperiment_FileIO() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot create new Experiment while acquiring !");
    return false;
  }
  // The experiment takes NextExpNumber + 1, and the counter is raised only after it was created. A
  // group created next then gets the same number.
  if (!CreateGroup(Settings_Setup.NextExpNumber + 1, "Experiment")) return false;
  ++Settings_Setup.NextExpNumber;
  return true;
}

// Stores the trees, then renumbers the last group only when it has no series yet. Its label is
// rebuilt as "E-" plus the number, so 12 gives "E-12".
void SetNewExpNumber_FileIO() {
  if (!SetIsOpen_FileIO() || !OpenSet_FileIO().ReadWrite) return;
  DoUpdate_FileIO();
  void* root = OpenSet_FileIO().DataRoot;
  if (root == nullptr || Entries_Tree(root) == 0) return;
  void* last = Get_Tree(root, Entries_Tree(root));
  if (Entries_Tree(last) > 0) return;
  auto* group = static_cast<GroupRecord*>(last);
  group->ExperimentNumber = Settings_Setup.NextExpNumber;
  Assign_Strings(group->Label, "E-");
  Integer_Decode(Settings_Setup.NextExpNumber, group->Label, 0);
  UpdateTreeWindow_TreeProcs();
}

void OnlineReadOnly_FileIO() { ReadOnlyFlag(Settings_Setup.OnlineFile, State_StimBase.OnlineReadOnly); }

void PgfReadOnly_FileIO() { ReadOnlyFlag(Settings_Setup.PgfFile, State_StimBase.PgfReadOnly); }

void ProtReadOnly_FileIO() { ReadOnlyFlag(Settings_Setup.ProtocolFile, State_StimBase.ProtReadOnly); }

void SolFileReadOnly_FileIO() {
  // Without a configured solution base file, nothing is read-only.
  if (Settings_Setup.SolBaseFile[0] == '\0') {
    State_StimBase.SolReadOnly = false;
    return;
  }
  ReadOnlyFlag(Settings_Setup.SolBaseFile, State_StimBase.SolReadOnly);
}

// ReadOnlyFlag reads ConfigLocked, so the other read-only flags reflect the login only once this
// has run.
void SetupReadOnly_FileIO() { State_StimBase.ConfigLocked = IsReadOnly_Login(); }

void InitModule_FileIO() {
  // Installs four of this file's procedures as the hooks the lower modules call.
  Hook_SelectFile_FileIO = SelectFileHook;
  Hook_WriteFileName_FileIO = WriteFileNameHook;
  Hook_GetFullPath_FileIO = GetFullPath_FileIO;
  Hook_PgfReadOnly_FileIO = PgfReadOnlyHook;
}
