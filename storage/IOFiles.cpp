/*
 * Wraps the platform file calls into whole-file operations on names that FullPath_IOBase resolves,
 * with most of them leaving their platform result in Result_IOBase through Done. Copy_IOFiles
 * takes one chunk from a buffer, opens the source and hands it to CopyInto. CopyInto writes a
 * temporary file and renames it onto the target only after the data, the flush and the close have
 * all succeeded. The list NotLoaded holds the full paths of existing files whose load failed:
 * NotLoaded_IOFiles adds to it, Loaded_IOFiles removes from it, and MayReplace_IOFiles consults it
 * before a save and asks the user. Message_IOFiles turns a code into text from a fixed table.
 */
#include "storage/IOFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "storage/Hooks.h"
#include "storage/IOBytes.h"

// Null until installed; Cursor then does nothing, so a copy works without a cursor hook.
CursorProc_IOFiles Cursor_IOFiles = nullptr;

namespace {

struct Message {
  int16_t code;
  const char* text;
};

// Message_IOFiles scans this table in order and takes the first code that matches. A code not
// listed, such as -62, becomes "unknown error (-62)".
const Message kMessages[] = {
    {0, "no error"},
    {-1, "user error"},
    {-33, "directory full"},
    {-34, "disk full"},
    {-35, "no such volume"},
    {-36, "I/O error (bummers)"},
    {-37, "bad name"},
    {-38, "file not open"},
    {-39, "end of file"},
    {-40, "tried to position before start of file"},
    {-41, "memory full (open) or file will not fit (load)"},
    {-42, "too many files open"},
    {-43, "file not found"},
    {-44, "disk is write protected."},
    {-45, "file is locked"},
    {-46, "volume is locked"},
    {-47, "file is busy (delete)"},
    {-48, "duplicate filename (rename)"},
    {-49, "file already open with write permission"},
    {-50, "error in user parameter list"},
    {-51, "reference number error"},
    {-52, "get file position error"},
    {-53, "volume not on-line"},
    {-54, "permissions error (on file open)"},
    {-55, "drive volume already on-line"},
    {-56, "no such drive"},
    {-57, "not a Mac disk (sig bytes are wrong)"},
    {-58, "volume in question is external fs"},
    {-59, "file system internal error during rename"},
    {-60, "bad master directory block"},
    {-61, "write permissions error"},
    {-64, "I/O System Errors"},
    {-65, "r/w requested for an off-line drive"},
    {-68, "read verify compare failed"},
    {-74, "write underrun occurred"},
    {-75, "step handshake failed"},
    {-76, "track 0 detect does not change"},
    {-77, "unable to initialize IWM"},
    {-78, "tried to read 2nd side on a 1-sided drive"},
    {-79, "unable to correctly adjust disk speed"},
    {-80, "track number wrong on address mark"},
    {-81, "sector number never found on a track"},
    {-82, "cannot find sector 0 after track format"},
    {-83, "cannot get enough sync"},
    {-84, "track failed to verify"},
    {-120, "directory not found"},
    {-121, "no free WDCB available"},
    {-122, "move into offspring error"},
    {-123, "wrong volume type error"},
    {-124, "server volume has been disconnected."},
    {-192, "resource not found"},
    {-193, "resource file not found"},
    {-194, "add resource failed"},
    {-195, "add reference failed"},
    {-196, "remove resource failed"},
    {-197, "remove reference failed"},
    {-198, "attribute inconsistent with operation"},
    {-199, "map inconsistent with operation"},
    {-5000, "access denied"},
    {-5031, "volume is read-only"},
};

void Cursor(int32_t step)
{
  if (Cursor_IOFiles != nullptr)
    Cursor_IOFiles(step);
}

// Stores the code and returns true only for NoErr_SysFiles, so "return Done(x)" both records a
// result and reports it.
bool Done(int16_t code)
{
  Result_IOBase = code;
  return code == NoErr_SysFiles;
}

// The copy's data goes to a hidden file beside the target, which takes the
// target's name only when complete; a name taken meanwhile is still refused.
int16_t CopyInto(ByteFile& source, int32_t length, const char* target, void* chunk)
{
  char temp[1024];
  int16_t reference = -1;
  int16_t result = CreateTemporary_SysFiles(target, temp, int32_t(sizeof temp) - 1, reference);
  if (result != NoErr_SysFiles)
    return result;
  // The wrapper takes the temporary file's reference as already open, so Close_IOBytes closes it.
  ByteFile out{reference, nullptr, uint16_t(ModeRead_IOBase | ModeWrite_IOBase), true};
  int32_t left = length;
  while (result == NoErr_SysFiles && left > 0) {
    Cursor(1);
    // With length 25000, the chunks are 10240, 10240 and 4520, with one cursor frame before each.
    int32_t n = left < CopyChunk_IOFiles ? left : CopyChunk_IOFiles;
    // A failed read or write takes its code from Result_IOBase, and that ends the loop.
    if (!Read_IOBytes(source, n, chunk) || !Write_IOBytes(out, n, chunk))
      result = Result_IOBase;
    left -= n;
  }
  if (result == NoErr_SysFiles)
    result = Flush_SysFiles(out.reference);
  // The close always runs, but its error counts only when nothing failed before it, so the first
  // error is the one reported.
  const int16_t closed = Close_IOBytes(out) ? NoErr_SysFiles : Result_IOBase;
  if (result == NoErr_SysFiles)
    result = closed;
  if (result == NoErr_SysFiles)
    result = Rename_SysFiles(temp, target);
  // Any failure, the rename included, removes the temporary file.
  if (result != NoErr_SysFiles)
    Delete_SysFiles(temp);
  return result;
}

// The full paths of the files a load refused; only a save asks about them.
std::vector<std::string> NotLoaded;

// Paths are compared as exact strings, so two spellings of the same file count as different
// entries.
std::vector<std::string>::iterator FindNotLoaded(const char* path)
{
  return std::find(NotLoaded.begin(), NotLoaded.end(), std::string(path));
}

}  // namespace

bool Lookup_IOFiles(ConstStringRef name, int32_t& length)
{
  // Reset first so that every false return reports a length of 0.
  length = 0;
  char path[256];
  if (!FullPath_IOBase(name, path))
    return false;
  FileInfo_SysFiles info;
  Result_IOBase = GetInfo_SysFiles(path, info);
  if (Result_IOBase != NoErr_SysFiles)
    return false;
  // A folder of that name counts as not found.
  if (info.IsFolder)
    return Done(FileNotFound_IOBase);
  // A file longer than INT32_MAX bytes reports INT32_MAX.
  length = info.Length > INT32_MAX ? INT32_MAX : int32_t(info.Length);
  return true;
}

bool ShippedFile_IOFiles(ConstStringRef name, StringRef path)
{
  Assign_Strings(path, name);
  int32_t length = 0;
  if (Lookup_IOFiles(name, length))
    return true;
  // Kept so that a failure reports the result for the user's own name, not the result of the
  // search beside the program.
  const int16_t missing = Result_IOBase;
  char shipped[256];
  // Empty or absolute names are not searched beside the program, and neither are names that would
  // make that path longer than 255.
  if (ProgramFolder_SysFiles(shipped, 255) != NoErr_SysFiles || Length_Strings(name) == 0 || name.Chars[0] == '/' ||
      Length_Strings(shipped) + Length_Strings(name) > 255) {
    Result_IOBase = missing;
    return false;
  }
  Concat_Strings(shipped, name);
  // On failure, path still holds the user's name assigned at the start.
  if (!Lookup_IOFiles(shipped, length) || Length_Strings(shipped) > path.High) {
    Result_IOBase = missing;
    return false;
  }
  Assign_Strings(path, shipped);
  return true;
}

bool Delete_IOFiles(ConstStringRef name)
{
  char path[256];
  if (!FullPath_IOBase(name, path))
    return false;
  return Done(Delete_SysFiles(path));
}

bool Rename_IOFiles(ConstStringRef oldName, ConstStringRef newName)
{
  char from[256];
  if (!FullPath_IOBase(oldName, from))
    return false;
  char newPath[256];
  Assign_Strings(newPath, newName);
  // Separators are normalised before the name part is taken, so any folder part of newName is
  // dropped.
  ReplaceSeparator_IOFiles(newPath);
  char name[256];
  ExtractNameFromPath_IOBase(newPath, name);
  if (Length_Strings(name) == 0)
    return Done(EmptyName_IOBase);
  FileInfo_SysFiles info;
  Result_IOBase = GetInfo_SysFiles(from, info);
  if (Result_IOBase != NoErr_SysFiles)
    return false;
  char to[258];
  ExtractPath_IOBase(from, to);
  Concat_Strings(to, name);
  // The old folder plus the new name must fit PathLength_IOBase, or the rename is refused with
  // GeneralError_IOBase.
  if (Length_Strings(to) > PathLength_IOBase)
    return Done(GeneralError_IOBase);
  return Done(Rename_SysFiles(from, to));
}

bool Copy_IOFiles(ConstStringRef source, ConstStringRef target)
{
  char to[256];
  if (!FullPath_IOBase(target, to))
    return false;
  int32_t existing = 0;
  // Lookup_IOFiles finds files only, and the GetInfo_SysFiles check on the next line also catches
  // a folder.
  if (Lookup_IOFiles(target, existing))
    return Done(TargetExists_IOBase);
  FileInfo_SysFiles info;
  if (GetInfo_SysFiles(to, info) == NoErr_SysFiles)
    return Done(TargetExists_IOBase);  // a folder of that name
  BufferDescriptor* buffer = Create_Buffer("CopyBuffer", BufferOrganization::block);
  void* chunk = nullptr;
  if (buffer != nullptr)
    AllocateBlock_Buffer(buffer, CopyChunk_IOFiles, chunk);
  // A missing buffer also leaves chunk null, so this one test covers both failures.
  if (chunk == nullptr) {
    Delete_Buffer(buffer);
    return Done(GeneralError_IOBase);
  }
  ByteFile in{-1, nullptr, 0, false};
  int32_t length = 0;
  int16_t result = NoErr_SysFiles;
  // When the open fails, in.open stays false and the close below is skipped.
  if (!Open_IOBytes(source, nullptr, ModeRead_IOBase, in) || !GetLength_IOBytes(in, length)) {
    result = Result_IOBase;
  } else {
    // Steps 0 and 2 bracket CopyInto, so the cursor is restored whether the copy succeeds or
    // fails.
    Cursor(0);
    result = CopyInto(in, length, to, chunk);
    Cursor(2);
  }
  if (in.open)
    Close_IOBytes(in);
  Delete_Buffer(buffer);
  return Done(result);
}

bool CreateDirectory_IOFiles(ConstStringRef path)
{
  char full[256];
  if (!FullPath_IOBase(path, full))
    return false;
  int32_t n = Length_Strings(full);
  // Drops one trailing slash but keeps a lone "/", so "a/b/" creates b.
  if (n > 1 && full[n - 1] == '/')
    full[--n] = 0;
  char parent[256];
  char name[256];
  ExtractPathAndName_IOBase(full, parent, name);
  if (Length_Strings(name) == 0)
    return Done(EmptyName_IOBase);
  // An empty parent means the path had no folder part, so the parent check is skipped.
  if (parent[0] != 0) {
    FileInfo_SysFiles info;
    if (GetInfo_SysFiles(parent, info) != NoErr_SysFiles || !info.IsFolder)
      return Done(NotAFolder_IOBase);
  }
  return Done(CreateFolder_SysFiles(full));
}

bool GetDirectory_IOFiles(StringRef path)
{
  // Only reports DefaultDir_IOBase and always succeeds.
  Assign_Strings(path, DefaultDir_IOBase);
  Result_IOBase = NoError_IOBase;
  return true;
}

bool SetDirectory_IOFiles(ConstStringRef path)
{
  return SetDirectory_IOBase(path) == NoError_IOBase;
}

bool FreeSpace_IOFiles(double& bytes, ConstStringRef folder)
{
  bytes = 0.0;
  char saved[256];
  // FreeSpace_IOFiles switches the default directory to folder for the query, and this copy is
  // what it goes back to afterwards.
  Assign_Strings(saved, DefaultDir_IOBase);
  const bool elsewhere = Length_Strings(folder) > 0;
  if (elsewhere && SetDirectory_IOBase(folder) != NoError_IOBase)
    return false;
  // An empty default directory is queried as ".".
  const int16_t result = FreeSpace_SysFiles(DefaultDir_IOBase[0] != 0 ? DefaultDir_IOBase : ".", bytes);
  if (elsewhere && saved[0] != 0)
    SetDirectory_IOBase(saved);
  else if (elsewhere)
    Clear_Strings(DefaultDir_IOBase);  // there was none to go back to
  return Done(result);
}

int16_t Flush_IOFiles()
{
  Result_IOBase = FlushAll_SysFiles();
  return Result_IOBase;
}

void FlushFile_IOFiles(ConstStringRef name)
{
  char path[256];
  if (FullPath_IOBase(name, path))
    Result_IOBase = FlushVolume_SysFiles(path);
}

int32_t ReplaceSeparator_IOFiles(StringRef path)
{
  bool separator = false;
  // The separator flag is not used; only the length is returned.
  return ReplaceColonBySlash_IOBase(path, separator);
}

int32_t GetError_IOFiles()
{
  return Result_IOBase;
}

void Message_IOFiles(int32_t code, StringRef text)
{
  for (const Message& m : kMessages) {
    if (m.code == code) {
      // The text is passed with its exact length, measured up to its NUL.
      Assign_Strings(text, ConstStringRef(m.text, int32_t(std::char_traits<char>::length(m.text))));
      return;
    }
  }
  Assign_Strings(text, "unknown error (");
  Integer_Decode(code, text, 0);
  Concat_Strings(text, ")");
}

void ConcatMessage_IOFiles(StringRef text, int32_t code, ConstStringRef ending)
{
  char message[128];
  Message_IOFiles(code, message);
  Concat_Strings(text, message);
  const int32_t length = Length_Strings(message);
  // For example, code -44 with ending "." gives "disk is write protected." with a single stop,
  // while code -43 with "." gives "file not found.".
  const bool stopped = length > 0 && message[length - 1] == '.';
  if (stopped && Length_Strings(ending) > 0 && (ending.Chars[0] == '.' || ending.Chars[0] == '!'))
    Concat_Strings(text, ConstStringRef(ending.Chars + 1, ending.High - 1));
  else
    Concat_Strings(text, ending);
}

void NotLoaded_IOFiles(ConstStringRef name)
{
  // Saved and restored so that this bookkeeping leaves the load's result intact.
  const int16_t result = Result_IOBase;
  char path[256];
  int32_t length = 0;
  // Only paths that exist now are recorded, and each path only once.
  if (FullPath_IOBase(name, path) && Lookup_IOFiles(path, length) && FindNotLoaded(path) == NotLoaded.end())
    NotLoaded.emplace_back(path);
  Result_IOBase = result;
}

void Loaded_IOFiles(ConstStringRef name)
{
  const int16_t result = Result_IOBase;
  char path[256];
  if (FullPath_IOBase(name, path)) {
    auto found = FindNotLoaded(path);
    if (found != NotLoaded.end())
      NotLoaded.erase(found);
  }
  Result_IOBase = result;
}

bool MayReplace_IOFiles(ConstStringRef name, ConstStringRef what)
{
  char path[256];
  if (!FullPath_IOBase(name, path))
    return true;  // the save itself reports the name
  auto found = FindNotLoaded(path);
  if (found == NotLoaded.end())
    return true;
  int32_t length = 0;
  if (!Lookup_IOFiles(path, length)) {
    // Gone meanwhile: there is nothing left to lose.
    NotLoaded.erase(found);
    // Clears the not-found result of the lookup, so the save starts from no error.
    Result_IOBase = NoErr_SysFiles;
    return true;
  }
  char message[512] = "The ";
  Concat_Strings(message, what);
  Concat_Strings(message, " file \"");
  Concat_Strings(message, path);
  Concat_Strings(message, "\" could not be loaded.");
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "Replace it with the present ");
  Concat_Strings(message, what);
  Concat_Strings(message, "?");
  // Button 2 is "Replace". Any other answer, including the default "Cancel", refuses the
  // replacement.
  if (Hook_Choice_Alert(ConstStringRef(message), ConstStringRef("Cancel"), ConstStringRef("Replace"), ConstStringRef(""),
                        1) != 2)
    return false;
  // Looked up again: the question ran the event loop, which may have loaded it since.
  found = FindNotLoaded(path);
  if (found != NotLoaded.end())
    NotLoaded.erase(found);
  return true;
}
