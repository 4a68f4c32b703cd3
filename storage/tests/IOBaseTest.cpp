/*
 * Tests IOBase's path helpers: splitting a path into folder, name and extension; turning ':' and
 * '\' separators into '/'; expanding names against DefaultDir_IOBase; checking names; line-end
 * modes; setting the default directory; and producing the colon form of a folder.
 * DefaultDir_IOBase and LineEndMode_IOBase are globals, so cases that change them set or restore
 * them themselves. Several helpers signal text that does not fit by leaving the result empty, and
 * report errors through their return value and Result_IOBase.
 */
#include "storage/IOBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "IOTestFolder.h"
#include "KeepFolders.h"

namespace {

std::string Extend(const char* name)
{
  // 256 bytes is the full-path size used throughout; a result that does not fit comes back empty
  // rather than cut short.
  char full[256];
  ExtendFileName_IOBase(ConstStringRef(name, int32_t(std::strlen(name))), full);
  return full;
}

const char* Text(const std::string& s) { return s.c_str(); }

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

}  // namespace

TEST(IOBase, NameParts)
{
  struct Case {
    const char* path;
    int32_t nameIndex;
    const char* name;
    const char* folder;
    int32_t folderLength;
  };
  // nameIndex is where the name starts, 5 in "/A/B/data.dat", and -1 when there is no folder part.
  // folderLength counts the folder together with its trailing '/', for example 1 for "/x".
  const Case cases[] = {
      {"/A/B/data.dat", 5, "data.dat", "/A/B/", 5},
      {"data.dat", -1, "data.dat", "", 0},
      {"/A/B/", 5, "", "/A/B/", 5},
      {"/x", 1, "x", "/", 1},
      {"", -1, "", "", 0},
  };
  for (const Case& c : cases) {
    char name[64];
    char folder[64];
    char folder2[64];
    char name2[64];
    EXPECT_EQ(ExtractNameFromPath_IOBase(Ref(c.path), name), c.nameIndex) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_EQ(ExtractPath_IOBase(Ref(c.path), folder), c.folderLength) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    ExtractPathAndName_IOBase(Ref(c.path), folder2, name2);
    EXPECT_STREQ(folder2, c.folder) << c.path;
    EXPECT_STREQ(name2, c.name) << c.path;
  }
}

TEST(IOBase, FolderPartThatDoesNotFitIsEmpty)
{
  // "/abc/def/" needs 9 characters plus the terminator, which does not fit in 4 bytes, so the
  // folder comes back empty with -1. The name is still extracted.
  char folder[4] = "zzz";
  EXPECT_EQ(ExtractPath_IOBase("/abc/def/x", folder), -1);
  EXPECT_STREQ(folder, "");
  char name[8];
  std::strcpy(folder, "zzz");
  ExtractPathAndName_IOBase("/abc/def/x", folder, name);
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "x");
}

TEST(IOBase, Extensions)
{
  struct Case {
    const char* name;
    const char* stripped;
    const char* extension;
    int32_t index;
  };
  // The index points just past the last '.': 4 in "a.b.c" and 6 in "trail.". A leading '.' or a
  // '.' before a '/' or ':' does not start an extension.
  const Case cases[] = {
      {"a.b.c", "a.b", "c", 4},
      {"data.dat", "data", "dat", 5},
      {".cshrc", ".cshrc", "", -1},
      {"folder.d/name", "folder.d/name", "", -1},
      {"folder.d:name", "folder.d:name", "", -1},
      {"noext", "noext", "", -1},
      {"trail.", "trail", "", 6},
  };
  for (const Case& c : cases) {
    char name[32];
    std::strcpy(name, c.name);
    StripExtension_IOBase(name);
    EXPECT_STREQ(name, c.stripped) << c.name;
    char extension[32];
    int32_t index = ExtractExtensionFromName_IOBase(Ref(c.name), extension);
    EXPECT_STREQ(extension, c.extension) << c.name;
    if (c.index > 0)
      EXPECT_EQ(index, c.index) << c.name;
    else
      EXPECT_LE(index, 0) << c.name;
  }
}

TEST(IOBase, SeparatorsAreNormalised)
{
  struct Case {
    const char* in;
    const char* out;
    bool separator;
  };
  // A leading "::" becomes "../" and every other ':' or '\' becomes '/'. The return value is the
  // new length, which grows by one, and the flag tells whether any separator was seen.
  const Case cases[] = {
      {"::x", "../x", true},
      {"::", "../", true},
      {"a\\b:c/d", "a/b/c/d", true},
      {"plain", "plain", false},
      {"::a:b", "../a/b", true},
  };
  for (const Case& c : cases) {
    char path[32];
    std::strcpy(path, c.in);
    // The flag starts opposite to the expected value, so a helper that never writes it fails the
    // check.
    bool separator = !c.separator;
    EXPECT_EQ(ReplaceColonBySlash_IOBase(path, separator), int32_t(std::strlen(c.out))) << c.in;
    EXPECT_STREQ(path, c.out) << c.in;
    EXPECT_EQ(separator, c.separator) << c.in;
  }
  // In an array that is already full the shift drops the last character.
  char full[4] = {':', ':', 'a', 'b'};
  bool separator = false;
  EXPECT_EQ(ReplaceColonBySlash_IOBase(full, separator), 4);
  EXPECT_EQ(std::string(full, 4), "../a");
}

TEST(IOBase, ExpansionToFullPaths)
{
  // Later tests in this file inherit this value until something sets the directory again.
  std::strcpy(DefaultDir_IOBase, "/A/B/");
  struct Case {
    const char* name;
    const char* full;
  };
  // Colon names are only converted, not joined to the default directory. "::" and "../" go one
  // folder up from "/A/B/", and "./" stays in it. The two names that would climb too far are
  // expected back unchanged.
  const Case cases[] = {
      {"", "/A/B/"},
      {"data.dat", "/A/B/data.dat"},
      {".cshrc", "/A/B/.cshrc"},
      {"Folder:data.dat", "Folder/data.dat"},
      {"/abs/x", "/abs/x"},
      {"::x", "/A/x"},
      {"../x", "/A/x"},
      {"./x", "/A/B/x"},
      {"././x", "/A/B/x"},
      {".../x", ".../x"},   // going up from /A/ leaves nothing
      {"../../x", "../../x"},
      {"..\\sub\\x", "/A/sub/x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Extend(c.name), c.full) << c.name;
}

TEST(IOBase, ExpansionThatDoesNotFitNeverShortens)
{
  std::strcpy(DefaultDir_IOBase, "/A/B/");
  // "/A/B/" plus 251 characters needs 256 bytes plus the terminator, so the expansion yields ""
  // rather than a shortened path.
  const std::string longName(251, 'n');  // fits alone, not after the folder
  EXPECT_EQ(Extend(Text(longName)), "");
  char small[8];
  ExtendFileName_IOBase("data.dat", small);  // 13 characters into 7
  EXPECT_STREQ(small, "");
  unsigned char os[256];
  // The OS form has a length byte first: 13 for "/A/B/data.dat", and 0 when the path does not fit.
  ExtendToOS_FileName_IOBase("data.dat", os);
  EXPECT_EQ(os[0], 13);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(os + 1), 13), "/A/B/data.dat");
  ExtendToOS_FileName_IOBase(Ref(longName), os);
  EXPECT_EQ(os[0], 0);
}

TEST(IOBase, NameChecks)
{
  struct Case {
    const char* name;
    bool ok;
    const char* message;
  };
  // On success the message is cleared ("stale" is overwritten with ""). Where a name has both a
  // quote and a separator, the expected message is for the one that comes later in the name.
  // Messages break lines with '\r'.
  const Case cases[] = {
      {"", true, ""},
      {"good.dat", true, ""},
      {"a.b.c", false, "Filename cannot contain two \".\" :\r   \"a.b.c\""},
      {"a\"b", false, "Filename cannot contain double quotes (\")\r   \"a\"b\""},
      {"q\"r/s", false,
       "Filename cannot contain path separators:\r   \":\" MacOS, \"/\" Unix, \"\\\" Windows\r   \"q\"r/s\""},
      {"x/y\"", false, "Filename cannot contain double quotes (\")\r   \"x/y\"\""},
      {"/lead", false,
       "Filename cannot contain path separators:\r   \":\" MacOS, \"/\" Unix, \"\\\" Windows\r   \"/lead\""},
  };
  for (const Case& c : cases) {
    char message[256] = "stale";
    EXPECT_EQ(CheckName_IOBase(Ref(c.name), message), c.ok) << c.name;
    EXPECT_STREQ(message, c.message) << c.name;
  }
}

TEST(IOBase, LineEnds)
{
  struct Case {
    uint8_t mode;
    const char* chars;
    int32_t count;
  };
  // Mode 0 gives "\r", 1 gives "\r\n" and 2 gives "\n"; other values such as 7 give "\r".
  const Case cases[] = {{0, "\r", 1}, {1, "\r\n", 2}, {2, "\n", 1}, {7, "\r", 1}};
  for (const Case& c : cases) {
    LineEndMode_IOBase = c.mode;
    char chars[3];
    int32_t count = 0;
    LineEndMode_To_LineEndChars_IOBase(chars, count);
    EXPECT_STREQ(chars, c.chars);
    EXPECT_EQ(count, c.count);
  }
  // Puts back the mode that Initialize_IOBase sets, for the tests that follow.
  LineEndMode_IOBase = 2;
}

TEST(IOBase, InitializeTakesTheProgramFolder)
{
  DirCharacter_IOBase = ':';
  LineEndMode_IOBase = 0;
  // The globals are set to other values first, so the checks below show that Initialize_IOBase
  // sets them itself.
  Initialize_IOBase();
  EXPECT_EQ(Result_IOBase, 0);
  EXPECT_EQ(DirCharacter_IOBase, '/');
  EXPECT_STREQ(Separator_IOBase, "/");
  EXPECT_EQ(LineEndMode_IOBase, 2);
  std::string dir = DefaultDir_IOBase;
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // The folder of the program file, whichever of its names started it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename();
  EXPECT_TRUE(std::filesystem::exists(dir + self)) << dir << self;
  EXPECT_EQ(std::filesystem::current_path().string() + "/", dir);
}

TEST(IOBase, SetDirectory)
{
  Initialize_IOBase();
  KeepFolders folders;
  IOTestFolder tmp;
  std::filesystem::create_directory(tmp / "sub");
  WriteFileText(tmp / "file", "x");
  const std::string before = DefaultDir_IOBase;
  // A plain file and a missing path return different codes, which are also left in Result_IOBase,
  // and neither changes the default directory.
  EXPECT_EQ(SetDirectory_IOBase(Ref(tmp / "file")), -120);
  EXPECT_EQ(Result_IOBase, -120);
  EXPECT_EQ(SetDirectory_IOBase(Ref(tmp / "none")), -43);
  EXPECT_EQ(std::string(DefaultDir_IOBase), before);
  // A trailing '/' is added; the folder becomes the current folder too.
  EXPECT_EQ(SetDirectory_IOBase(Ref(tmp / "sub")), 0);
  EXPECT_EQ(std::string(DefaultDir_IOBase), tmp / "sub/");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(tmp / "sub"));
  // Relative names are taken from the default directory and stored absolute.
  EXPECT_EQ(SetDirectory_IOBase("../"), 0);
  EXPECT_EQ(std::string(DefaultDir_IOBase), tmp.Root());
  EXPECT_EQ(SetDirectory_IOBase("sub"), 0);
  EXPECT_EQ(std::string(DefaultDir_IOBase), tmp / "sub/");
  EXPECT_EQ(SetDirectory_IOBase("Folder:none"), -43);
  // An empty name returns to the directory that Initialize_IOBase chose.
  EXPECT_EQ(SetDirectory_IOBase(""), 0);
  EXPECT_EQ(std::string(DefaultDir_IOBase), before);
}

TEST(IOBase, ColonFormOfAFolder)
{
  IOTestFolder tmp;
  std::filesystem::create_directory(tmp / "Data");
  std::string expected;
  // Builds the expected colon form from the path's parts without the root: each folder name
  // followed by ':', for example "tmp:x:Data:" for "/tmp/x/Data".
  for (const auto& part : std::filesystem::path(tmp / "Data"))
    if (part != "/")
      expected += part.string() + ":";
  char colon[256];
  EXPECT_TRUE(GetMacOS9DirectoryName_IOBase(Ref(tmp / "Data/"), colon));
  EXPECT_EQ(std::string(colon), expected);
  EXPECT_EQ(Result_IOBase, 0);
  WriteFileText(tmp / "f", "x");
  EXPECT_FALSE(GetMacOS9DirectoryName_IOBase(Ref(tmp / "f"), colon));
  EXPECT_EQ(Result_IOBase, -120);
  EXPECT_FALSE(GetMacOS9DirectoryName_IOBase(Ref(tmp / "none/"), colon));
  EXPECT_EQ(Result_IOBase, -43);
  char tiny[8];
  // An 8-byte array is too small for the colon form, so the call fails with Result_IOBase -1,
  // separate from the file and missing-folder codes.
  EXPECT_FALSE(GetMacOS9DirectoryName_IOBase(Ref(tmp / "Data/"), tiny));
  EXPECT_EQ(Result_IOBase, -1);
}
