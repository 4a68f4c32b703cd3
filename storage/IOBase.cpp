#include "storage/IOBase.h"

#include <cstring>

#include "platform/sys/SysFiles.h"

char DirCharacter_IOBase = '/';
char Separator_IOBase[2] = "/";
char DefaultDir_IOBase[256] = "";
int16_t Result_IOBase = 0;
uint8_t LineEndMode_IOBase = 2;

namespace {

// The line break of message texts (one carriage return, as the alerts use it).
constexpr char kMessageBreak[] = "\r";

bool IsSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }

int32_t LastSlash(ConstStringRef s)
{
  const int32_t n = Length_Strings(s);
  for (int32_t i = n - 1; i >= 0; --i) {
    if (s.Chars[i] == '/')
      return i;
  }
  return -1;
}

// The index of the extension's dot, or -1: the last '.', not the first
// character, with no separator after it.
int32_t ExtensionDot(ConstStringRef name)
{
  const int32_t n = Length_Strings(name);
  for (int32_t i = n - 1; i >= 1; --i) {
    if (name.Chars[i] == '.')
      return i;
    if (IsSeparator(name.Chars[i]))
      return -1;
  }
  return -1;
}

// Copies n characters and a NUL when they fit with the NUL; false otherwise.
bool CopyFitting(StringRef dst, const char* src, int32_t n)
{
  if (n < 0 || n > dst.High)
    return false;
  std::memcpy(dst.Chars, src, size_t(n));
  dst.Chars[n] = 0;
  return true;
}

// Removes the last folder name and its '/' from a folder path ending in '/'.
// Going up from the root or from a folder directly below it leaves nothing.
void GoUp(char (&base)[256])
{
  int32_t n = Length_Strings(base);
  if (n > 0 && base[n - 1] == '/')
    --n;
  int32_t k = n - 1;
  while (k >= 0 && base[k] != '/')
    --k;
  if (k <= 0)
    base[0] = 0;
  else
    base[k + 1] = 0;
}

// The expansion of a name to a full path by the naming conventions; false when
// the name or its full path is longer than a path may be.
bool Expand(ConstStringRef name, char (&out)[256])
{
  out[0] = 0;
  if (Length_Strings(name) > PathLength_IOBase)
    return false;
  char work[257];
  Assign_Strings(work, name);
  bool separator = false;
  int32_t length = ReplaceColonBySlash_IOBase(work, separator);
  if (length > PathLength_IOBase)
    return false;  // "::" grew the name by one character past the limit
  if (length == 0) {
    Assign_Strings(out, DefaultDir_IOBase);
    return true;
  }
  int32_t dots = 0;
  while (work[dots] == '.')
    ++dots;
  if (dots >= 1 && work[dots] == '/') {
    char base[256];
    Assign_Strings(base, DefaultDir_IOBase);
    int32_t rest = 0;  // the start of the rest in work
    for (;;) {
      int32_t n = 0;
      while (work[rest + n] == '.')
        ++n;
      if (n < 1 || work[rest + n] != '/')
        break;
      rest += n + 1;
      for (int32_t up = 1; up < n && base[0] != 0; ++up)
        GoUp(base);
      if (base[0] == 0 && n > 1)
        break;
    }
    if (base[0] == 0) {
      Assign_Strings(out, work);
      return true;
    }
    const int32_t baseLength = Length_Strings(base);
    const int32_t restLength = length - rest;
    if (baseLength + restLength > PathLength_IOBase)
      return false;
    std::memcpy(out, base, size_t(baseLength));
    std::memcpy(out + baseLength, work + rest, size_t(restLength));
    out[baseLength + restLength] = 0;
    return true;
  }
  if (!separator) {
    const int32_t baseLength = Length_Strings(DefaultDir_IOBase);
    if (baseLength + length > PathLength_IOBase)
      return false;
    std::memcpy(out, DefaultDir_IOBase, size_t(baseLength));
    std::memcpy(out + baseLength, work, size_t(length));
    out[baseLength + length] = 0;
    return true;
  }
  Assign_Strings(out, work);
  return true;
}

void QuotedName(StringRef message, ConstStringRef name)
{
  Concat_Strings(message, kMessageBreak);
  Concat_Strings(message, "   \"");
  Concat_Strings(message, name);
  Concat_Strings(message, "\"");
}

// The user's folder as the default directory: what the program writes goes
// there by its bare name, never into the program's own folder.
int16_t SetUserFolder()
{
  char folder[256];
  int16_t result = UserFolder_SysFiles(folder, 255);
  if (result != NoErr_SysFiles || folder[0] == 0)
    return GeneralError_IOBase;
  result = SetCurrentFolder_SysFiles(folder);
  if (result != NoErr_SysFiles)
    return result;
  Assign_Strings(DefaultDir_IOBase, folder);
  return NoError_IOBase;
}

}  // namespace

int32_t ExtractNameFromPath_IOBase(ConstStringRef path, StringRef name)
{
  const int32_t k = LastSlash(path);
  if (k < 0) {
    Assign_Strings(name, path);
    return -1;
  }
  Assign_Strings(name, ConstStringRef(path.Chars + k + 1, path.High - k - 1));
  if (k + 1 > path.High)
    Clear_Strings(name);
  return k + 1;
}

void ExtractPathAndName_IOBase(ConstStringRef path, StringRef folder, StringRef name)
{
  ExtractNameFromPath_IOBase(path, name);
  const int32_t k = LastSlash(path);
  if (k < 0 || !CopyFitting(folder, path.Chars, k + 1))
    Clear_Strings(folder);
}

int32_t ExtractPath_IOBase(ConstStringRef path, StringRef folder)
{
  const int32_t k = LastSlash(path);
  if (k < 0) {
    Clear_Strings(folder);
    return 0;
  }
  if (!CopyFitting(folder, path.Chars, k + 1)) {
    Clear_Strings(folder);
    return -1;
  }
  return k + 1;
}

void StripExtension_IOBase(StringRef name)
{
  const int32_t dot = ExtensionDot(name);
  if (dot > 0)
    name.Chars[dot] = 0;
}

int32_t ExtractExtensionFromName_IOBase(ConstStringRef name, StringRef extension)
{
  const int32_t dot = ExtensionDot(name);
  if (dot < 1) {
    Clear_Strings(extension);
    return -1;
  }
  Assign_Strings(extension, ConstStringRef(name.Chars + dot + 1, name.High - dot - 1));
  if (dot + 1 > name.High)
    Clear_Strings(extension);
  return dot + 1;
}

int32_t ReplaceColonBySlash_IOBase(StringRef path, bool& containsSeparator)
{
  containsSeparator = false;
  char* s = path.Chars;
  const int32_t high = path.High;
  int32_t i = 0;
  if (high >= 1 && s[0] == ':' && s[1] == ':') {
    // "::x" is the older form of "../x": the rest moves one place to the right.
    const int32_t n = Length_Strings(path);
    const int32_t m = n + 1 <= high + 1 ? n + 1 : high + 1;  // the new length
    for (int32_t k = m - 1; k >= 3; --k)
      s[k] = s[k - 1];
    s[0] = '.';
    s[1] = '.';
    if (high >= 2)
      s[2] = '/';
    if (m <= high)
      s[m] = 0;
    containsSeparator = true;
    i = 3;
  }
  while (i <= high && s[i] != 0) {
    if (IsSeparator(s[i])) {
      s[i] = '/';
      containsSeparator = true;
    }
    ++i;
  }
  return i;
}

void ExtendFileName_IOBase(ConstStringRef name, StringRef fullPath)
{
  char path[256];
  if (!Expand(name, path) || Length_Strings(path) > fullPath.High) {
    Clear_Strings(fullPath);
    return;
  }
  Assign_Strings(fullPath, path);
}

void ExtendToOS_FileName_IOBase(ConstStringRef name, unsigned char (&osPath)[256])
{
  char path[256];
  if (!Expand(name, path))
    path[0] = 0;
  ToPascal_Strings(path, osPath);
}

bool CheckName_IOBase(ConstStringRef name, StringRef message)
{
  Clear_Strings(message);
  int32_t dots = 0;
  for (int32_t i = Length_Strings(name) - 1; i >= 0; --i) {
    const char c = name.Chars[i];
    if (IsSeparator(c)) {
      Assign_Strings(message, "Filename cannot contain path separators:");
      Concat_Strings(message, kMessageBreak);
      Concat_Strings(message, "   \":\" MacOS, \"/\" Unix, \"\\\" Windows");
      QuotedName(message, name);
      return false;
    }
    if (c == '"') {
      Assign_Strings(message, "Filename cannot contain double quotes (\")");
      QuotedName(message, name);
      return false;
    }
    if (c == '.' && ++dots == 2) {
      Assign_Strings(message, "Filename cannot contain two \".\" :");
      QuotedName(message, name);
      return false;
    }
  }
  return true;
}

bool GetMacOS9DirectoryName_IOBase(ConstStringRef folderPath, StringRef colonPath)
{
  Clear_Strings(colonPath);
  char path[256];
  if (!FullPath_IOBase(folderPath, path))
    return false;
  FileInfo_SysFiles info;
  Result_IOBase = GetInfo_SysFiles(path, info);
  if (Result_IOBase != NoErr_SysFiles)
    return false;
  if (!info.IsFolder) {
    Result_IOBase = NotAFolder_IOBase;
    return false;
  }
  // Every folder name from the top down, each followed by ':'; the first is the
  // top folder, which stands where a Mac path has its volume.
  char result[256];
  int32_t n = 0;
  int32_t names = 0;
  const int32_t length = Length_Strings(path);
  for (int32_t i = 0; i < length;) {
    while (i < length && path[i] == '/')
      ++i;
    int32_t start = i;
    while (i < length && path[i] != '/')
      ++i;
    const int32_t size = i - start;
    if (size == 0)
      break;
    if (n + size + 1 > 253) {
      Result_IOBase = GeneralError_IOBase;
      return false;
    }
    std::memcpy(result + n, path + start, size_t(size));
    n += size;
    result[n++] = ':';
    ++names;
  }
  result[n] = 0;
  if (names == 0 || n > colonPath.High) {
    Result_IOBase = GeneralError_IOBase;
    return false;
  }
  Assign_Strings(colonPath, result);
  Result_IOBase = NoError_IOBase;
  return true;
}

void LineEndMode_To_LineEndChars_IOBase(StringRef chars, int32_t& count)
{
  switch (LineEndMode_IOBase) {
  case 1:
    Assign_Strings(chars, "\r\n");
    count = 2;
    break;
  case 2:
    Assign_Strings(chars, "\n");
    count = 1;
    break;
  default:
    Assign_Strings(chars, "\r");
    count = 1;
    break;
  }
}

int16_t SetDirectory_IOBase(ConstStringRef path)
{
  if (Length_Strings(path) == 0) {
    Result_IOBase = SetUserFolder();
    return Result_IOBase;
  }
  char full[256];
  if (!FullPath_IOBase(path, full))
    return Result_IOBase;
  // The default directory is kept absolute: a relative one would be taken
  // again from inside itself once it is the current folder.
  char folder[258];
  folder[0] = 0;
  if (full[0] != '/')
    Assign_Strings(folder, DefaultDir_IOBase);
  Concat_Strings(folder, full);
  int32_t n = Length_Strings(folder);
  if (n > 0 && folder[n - 1] != '/') {
    folder[n++] = '/';
    folder[n] = 0;
  }
  if (n > PathLength_IOBase) {
    Result_IOBase = GeneralError_IOBase;
    return Result_IOBase;
  }
  FileInfo_SysFiles info;
  Result_IOBase = GetInfo_SysFiles(folder, info);
  if (Result_IOBase == NoErr_SysFiles && !info.IsFolder)
    Result_IOBase = NotAFolder_IOBase;
  if (Result_IOBase == NoErr_SysFiles)
    Result_IOBase = SetCurrentFolder_SysFiles(folder);
  if (Result_IOBase == NoErr_SysFiles)
    Assign_Strings(DefaultDir_IOBase, folder);
  return Result_IOBase;
}

void Initialize_IOBase()
{
  DirCharacter_IOBase = '/';
  Assign_Strings(Separator_IOBase, "/");
  LineEndMode_IOBase = 2;
  Result_IOBase = SetUserFolder();
}

bool FullPath_IOBase(ConstStringRef name, char (&path)[256])
{
  path[0] = 0;
  if (Length_Strings(name) == 0) {
    Result_IOBase = EmptyName_IOBase;
    return false;
  }
  if (!Expand(name, path) || path[0] == 0) {
    Result_IOBase = GeneralError_IOBase;
    return false;
  }
  return true;
}

bool DoOpen_IOBase(ConstStringRef name, const void* cipherContext, uint16_t mode, ByteFile& file)
{
  file.open = false;
  file.reference = -1;
  if (Length_Strings(name) == 0) {
    Result_IOBase = EmptyName_IOBase;
    return false;
  }
  if ((mode & (ModeRead_IOBase | ModeWrite_IOBase)) == 0 ||
      ((mode & ModeWrite_IOBase) == 0 && (mode & ModeCreate_IOBase) != 0)) {
    Result_IOBase = GeneralError_IOBase;
    return false;
  }
  if (cipherContext != nullptr)
    mode |= ModeRead_IOBase;  // an enciphered write reads the blocks it changes
  char path[256];
  if (!FullPath_IOBase(name, path))
    return false;
  FileInfo_SysFiles info;
  const int16_t found = GetInfo_SysFiles(path, info);
  if (found == NoErr_SysFiles && info.IsFolder) {
    Result_IOBase = FileNotFound_IOBase;  // there is no file of that name
    return false;
  }
  if ((mode & ModeCreate_IOBase) != 0) {
    mode |= ModeTruncate_IOBase;
    mode &= uint16_t(~ModeAppend_IOBase);
    if (found != NoErr_SysFiles) {
      // Created where the path says; a folder that does not exist fails the
      // open rather than sending the file somewhere else.
      Result_IOBase = Create_SysFiles(path);
      if (Result_IOBase == FileNotFound_IOBase)
        Result_IOBase = NotAFolder_IOBase;
      if (Result_IOBase != NoErr_SysFiles && Result_IOBase != TargetExists_IOBase)
        return false;
    }
  }
  // What is only read is opened read-only, shared or not: a file the user may
  // read but not write (a shipped pool, a colleague's recording) still opens.
  int16_t access;
  if ((mode & ModeWrite_IOBase) == 0)
    access = ReadAccess_SysFiles;
  else if ((mode & ModeShared_IOBase) != 0)
    access = SharedAccess_SysFiles;
  else if ((mode & ModeRead_IOBase) != 0)
    access = ReadWriteAccess_SysFiles;
  else
    access = WriteAccess_SysFiles;
  int16_t reference = -1;
  Result_IOBase = Open_SysFiles(path, access, reference);
  if (Result_IOBase != NoErr_SysFiles)
    return false;
  file.reference = reference;
  file.cipherContext = cipherContext;
  file.mode = mode;
  file.open = true;
  if ((mode & ModeWrite_IOBase) != 0) {
    if ((mode & ModeTruncate_IOBase) != 0)
      SetLength_SysFiles(reference, 0);
    else if ((mode & ModeAppend_IOBase) != 0)
      SetPosition_SysFiles(reference, FromEnd_SysFiles, 0);
  }
  Result_IOBase = NoError_IOBase;
  return true;
}

bool DoClose_IOBase(ByteFile& file)
{
  if (!file.open) {
    Result_IOBase = NotOpen_IOBase;
    return false;
  }
  file.open = false;
  Result_IOBase = Close_SysFiles(file.reference);
  if (Result_IOBase != NoErr_SysFiles)
    return false;
  file.reference = -1;
  return true;
}
