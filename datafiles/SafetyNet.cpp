#include "datafiles/SafetyNet.h"

#include <cctype>
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "platform/sys/SysFiles.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"

char SafetyFile_SafetyNet[256] = {};
char OldPath_SafetyNet[256] = {};

namespace {

// "SafetyNet.<host>.<pid>.<start>": named after the program that made it, so
// that a start tells the reserve a crash left behind from the one another
// running program keeps in the same folder.
constexpr char Stem[] = "SafetyNet.";

void RemoveStaleIn(const char* folder) { RemoveStaleProcessFiles_SysFiles(folder[0] != '\0' ? folder : ".", Stem, ""); }

bool SameFolder(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

}  // namespace

void InitModule_SafetyNet() {
  Clear_Strings(SafetyFile_SafetyNet);
  Clear_Strings(OldPath_SafetyNet);
}

namespace {

// Makes the reserve file at path with blocks of its own; FALSE with the
// file system's reason in code.
bool MakeAt(const char (&path)[256], int32_t& code) {
  ByteFile file{};
  bool done = Open_IOBytes(ConstStringRef(path), nullptr, ModeWrite_IOBase | ModeCreate_IOBase, file);
  if (done) {
    // Blocks of its own: a file only lengthened takes no room, and deleting
    // it at a full disk would free nothing.
    Result_IOBase = Allocate_SysFiles(file.reference, Size_SafetyNet);
    done = Result_IOBase == NoErr_SysFiles;
  }
  code = done ? NoErr_SysFiles : GetError_IOFiles();
  if (file.open) done = Close_IOBytes(file) && done;
  if (!done) Delete_IOFiles(ConstStringRef(path));
  return done;
}

// The reserve made for another folder becomes this one's where it can move
// there (on the same volume the move needs no room).
bool MoveTo(const char (&path)[256]) {
  if (std::strcmp(SafetyFile_SafetyNet, path) == 0) return true;
  char from[256];
  char to[256];
  return FullPath_IOBase(ConstStringRef(SafetyFile_SafetyNet), from) && FullPath_IOBase(ConstStringRef(path), to) &&
         Rename_SysFiles(from, to) == NoErr_SysFiles;
}

}  // namespace

bool Create_SafetyNet(ConstStringRef dataPath) {
  char folder[256];
  Clear_Strings(folder);
  ExtractPath_IOBase(dataPath, folder);
  const bool had = SafetyFile_SafetyNet[0] != 0;
  if (had && SameFolder(OldPath_SafetyNet, folder)) return true;
  char path[256];
  if (Settings_Setup.TempPath[0] != 0)
    Assign_Strings(path, ConstStringRef(Settings_Setup.TempPath));
  else
    Assign_Strings(path, ConstStringRef(folder));
  // The reserves of crashed programs in this folder go before this one takes its room.
  RemoveStaleIn(path);
  const std::string name = ProcessFileName_SysFiles(Stem, "");
  Concat_Strings(path, ConstStringRef(name.c_str(), int32_t(name.size())));
  // The reserve made for the set that is open stays until this one is made:
  // an open refused for want of it leaves that set open with its reserve.
  int32_t code = NoErr_SysFiles;
  const bool moved = had && MoveTo(path);
  const bool made = moved || MakeAt(path, code);
  // The one for the other folder, unless it was the one moved, goes.
  if (made && had && !moved) Delete_IOFiles(ConstStringRef(SafetyFile_SafetyNet));
  if (made) {
    Assign_Strings(SafetyFile_SafetyNet, ConstStringRef(path));
    Assign_Strings(OldPath_SafetyNet, ConstStringRef(folder));
    return true;
  }
  // The file on a line of its own, as the set's alerts name theirs: the
  // reserve lies beside the data or in the temporary folder, and the user
  // must know which of them refused it.
  char full[256];
  const bool named = FullPath_IOBase(ConstStringRef(path), full);
  char text[700];
  Assign_Strings(text, "Error creating file \"SafetyNet\": ");
  ConcatMessage_IOFiles(text, code, "!  Storing of data may not work as well.");
  Concat_Strings(text, "  Continue on your own risk?");
  Concat_Strings(text, ConstStringRef(LF_Alert));
  Concat_Strings(text, "File: \"");
  Concat_Strings(text, named ? ConstStringRef(full) : ConstStringRef(path));
  Concat_Strings(text, "\"");
  Beep_Alert();
  if (Choice_Alert(ConstStringRef(text), "Continue", "Abort", "", 2) != 1) return false;
  // Going on without a reserve: the one of the set that is closed now goes.
  Delete_SafetyNet(false);
  Assign_Strings(OldPath_SafetyNet, ConstStringRef(folder));
  return true;
}

void RemoveStale_SafetyNet() {
  if (Settings_Setup.TempPath[0] != 0) RemoveStaleIn(Settings_Setup.TempPath);
  char folder[256];
  Clear_Strings(folder);
  ExtractPath_IOBase(ConstStringRef(Settings_Setup.DataFile), folder);
  RemoveStaleIn(folder);
}

bool Delete_SafetyNet(bool warn) {
  bool deleted = false;
  if (SafetyFile_SafetyNet[0] != 0 && Delete_IOFiles(ConstStringRef(SafetyFile_SafetyNet))) {
    deleted = true;
    if (warn) {
      constexpr char text[] = "WARNING: \"SafetyNet\"-file had to be deleted!";
      WriteLine_TermIO(text);
      Beep_Alert();
      OK_Alert(text);
    }
  }
  Clear_Strings(SafetyFile_SafetyNet);
  return deleted;
}
