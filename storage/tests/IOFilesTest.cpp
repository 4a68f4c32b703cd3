/*
 * Checks the file-level operations built on the byte layer: error messages, lookup, delete,
 * rename, copy, folder creation, free space, separator rewriting, shipped files and the
 * bookkeeping that decides whether a file may be replaced. Errors are read back through
 * GetError_IOFiles, which reports the code the last call left in Result_IOBase. Relative names
 * resolve against DefaultDir_IOBase, which SetDirectory_IOFiles changes for the whole process, so
 * tests that change it set it back before they end. The copy tests use the IOFilesTest fixture,
 * which starts and stops the Buffer module around each test and clears the cursor hook.
 */
#include "storage/IOFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "storage/Hooks.h"

namespace fs = std::filesystem;

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Collects the steps the copy reports through the Cursor_IOFiles hook, so a test can check their
// order and number.
std::vector<int32_t> gCursorSteps;
void RecordCursor(int32_t step) { gCursorSteps.push_back(step); }

class IOFilesTest : public ::testing::Test {
protected:
  // The Buffer module is started for each test and shut down after it, so the check that no
  // CopyBuffer remains sees only this test's buffers.
  void SetUp() override { InitModule_Buffer(); }
  void TearDown() override
  {
    // The hook is global, and clearing it keeps RecordCursor from being called by later tests.
    Cursor_IOFiles = nullptr;
    Shutdown_Buffer();
  }
};

}  // namespace

TEST(IOFiles, Messages)
{
  struct Case {
    int32_t code;
    const char* text;
  };
  // Known codes map to fixed texts, and any other code, negative or positive, gives unknown error
  // with the number in parentheses.
  const Case cases[] = {
      {0, "no error"},
      {-1, "user error"},
      {-36, "I/O error (bummers)"},
      {-43, "file not found"},
      {-44, "disk is write protected."},
      {-48, "duplicate filename (rename)"},
      {-120, "directory not found"},
      {-124, "server volume has been disconnected."},
      {-5031, "volume is read-only"},
      {-9999, "unknown error (-9999)"},
      {-62, "unknown error (-62)"},
      {7, "unknown error (7)"},
  };
  for (const Case& c : cases) {
    char text[80];
    Message_IOFiles(c.code, text);
    EXPECT_STREQ(text, c.text);
  }
  // The ten-byte array holds nine characters and a NUL, so the message for -40 is cut to "tried to
  // ".
  char small[10];
  Message_IOFiles(-40, small);  // cut to the array, never past it
  EXPECT_STREQ(small, "tried to ");
}

TEST(IOFiles, ErrorIsTheLastResult)
{
  // GetError_IOFiles reports whatever Result_IOBase holds, and a successful call such as
  // GetDirectory_IOFiles sets it back to 0.
  Result_IOBase = -43;
  EXPECT_EQ(GetError_IOFiles(), -43);
  char path[256];
  EXPECT_TRUE(GetDirectory_IOFiles(path));
  EXPECT_EQ(GetError_IOFiles(), 0);
  EXPECT_STREQ(path, DefaultDir_IOBase);
}

TEST(IOFiles, LookupDeleteRename)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "a", "12345");
  WriteFileText(tmp / "b", "bb");
  int32_t length = -1;
  // Lookup gives the length in bytes; for a missing file it sets the length to 0 and leaves -43.
  EXPECT_TRUE(Lookup_IOFiles(Ref(tmp / "a"), length));
  EXPECT_EQ(length, 5);
  EXPECT_FALSE(Lookup_IOFiles(Ref(tmp / "none"), length));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(GetError_IOFiles(), -43);
  EXPECT_FALSE(Lookup_IOFiles(Ref(tmp.Root()), length));  // a folder is no file

  // Renaming onto an existing name fails with -48 and leaves both files as they were.
  EXPECT_FALSE(Rename_IOFiles(Ref(tmp / "a"), "b"));
  EXPECT_EQ(GetError_IOFiles(), -48);
  EXPECT_EQ(ReadFileText(tmp / "a"), "12345");
  EXPECT_EQ(ReadFileText(tmp / "b"), "bb");
  // Only the name part counts: the file stays in its folder.
  fs::create_directory(tmp / "other");
  EXPECT_TRUE(Rename_IOFiles(Ref(tmp / "a"), Ref(tmp / "other/c")));
  EXPECT_EQ(ReadFileText(tmp / "c"), "12345");
  EXPECT_TRUE(fs::is_empty(tmp / "other"));
  // A colon-separated folder part in the new name is dropped as well, so c becomes d in the same
  // folder.
  EXPECT_TRUE(Rename_IOFiles(Ref(tmp / "c"), "Some:Folder:d"));
  EXPECT_TRUE(fs::exists(tmp / "d"));
  EXPECT_FALSE(Rename_IOFiles(Ref(tmp / "none"), "e"));
  EXPECT_EQ(GetError_IOFiles(), -43);
  // A new name ending in a separator has no name part and gives -37.
  EXPECT_FALSE(Rename_IOFiles(Ref(tmp / "d"), "x/"));
  EXPECT_EQ(GetError_IOFiles(), -37);

  EXPECT_TRUE(Delete_IOFiles(Ref(tmp / "d")));
  EXPECT_FALSE(fs::exists(tmp / "d"));
  // Deleting a file that is already gone fails with -43.
  EXPECT_FALSE(Delete_IOFiles(Ref(tmp / "d")));
  EXPECT_EQ(GetError_IOFiles(), -43);
}

TEST(IOFiles, RelativeNamesUseTheDefaultDirectory)
{
  IOTestFolder tmp;
  // Makes the test folder the default directory, so the bare and dot-relative names below resolve
  // inside it.
  ASSERT_TRUE(SetDirectory_IOFiles(Ref(tmp.Root())));
  WriteFileText(tmp / "here", "x");
  int32_t length = 0;
  EXPECT_TRUE(Lookup_IOFiles("here", length));
  EXPECT_TRUE(Lookup_IOFiles("./here", length));
  EXPECT_FALSE(SetDirectory_IOFiles(Ref(tmp / "here")));  // a file is no folder
  EXPECT_EQ(GetError_IOFiles(), -120);
  // The refused change leaves the default directory where it was.
  EXPECT_EQ(std::string(DefaultDir_IOBase), tmp.Root());
  EXPECT_TRUE(Delete_IOFiles("here"));
  EXPECT_TRUE(SetDirectory_IOFiles(""));
}

// What ships with the program: the user's own copy first, else the one beside
// the program (this test program's folder), else none.
TEST(IOFiles, ShippedFilesAreTheUsersOrThoseBesideTheProgram)
{
  IOTestFolder tmp;
  ASSERT_TRUE(SetDirectory_IOFiles(Ref(tmp.Root())));
  char program[256];
  ASSERT_EQ(ProgramFolder_SysFiles(program, 255), 0);
  const std::string shipped = std::string(program) + "Shipped.hlp";
  WriteFileText(shipped, "shipped");
  char path[256];
  // With only the copy beside the program, the lookup returns the full path to it.
  EXPECT_TRUE(ShippedFile_IOFiles("Shipped.hlp", path));
  EXPECT_EQ(std::string(path), shipped);
  WriteFileText(tmp / "Shipped.hlp", "the user's");
  // A copy in the default directory wins and is returned as the bare name.
  EXPECT_TRUE(ShippedFile_IOFiles("Shipped.hlp", path));
  EXPECT_EQ(std::string(path), "Shipped.hlp");
  fs::remove(tmp / "Shipped.hlp");
  fs::remove(shipped);
  // With neither copy present the lookup fails with -43, but path still holds the bare name.
  EXPECT_FALSE(ShippedFile_IOFiles("Shipped.hlp", path));
  EXPECT_EQ(std::string(path), "Shipped.hlp");
  EXPECT_EQ(GetError_IOFiles(), -43);
  EXPECT_TRUE(SetDirectory_IOFiles(""));
}

TEST_F(IOFilesTest, CopyMakesANewFile)
{
  IOTestFolder tmp;
  std::string data;
  for (int i = 0; i < 25000; ++i)
    data += char('a' + i % 26);
  WriteFileText(tmp / "src", data);
  gCursorSteps.clear();
  Cursor_IOFiles = RecordCursor;
  EXPECT_TRUE(Copy_IOFiles(Ref(tmp / "src"), Ref(tmp / "dst")));
  EXPECT_EQ(GetError_IOFiles(), 0);
  EXPECT_EQ(ReadFileText(tmp / "dst"), data);
  // The hook gets 0 once at the start, 1 for each chunk and 2 at the end; 25000 bytes make three
  // chunks, because two chunks of 10240 cover 20480 and leave 4520.
  EXPECT_EQ(gCursorSteps, (std::vector<int32_t>{0, 1, 1, 1, 2}));  // three chunks of 10240
  // The copy's work buffer is released once the copy ends.
  EXPECT_EQ(Lookup_Buffer("CopyBuffer"), nullptr);
  // The listing has the length of the two entries, so no extra file was left behind.
  EXPECT_EQ(tmp.Listing().size(), std::string("src;dst;").size());

  WriteFileText(tmp / "empty", "");
  // An empty source still creates the target.
  EXPECT_TRUE(Copy_IOFiles(Ref(tmp / "empty"), Ref(tmp / "empty2")));
  EXPECT_TRUE(fs::exists(tmp / "empty2"));
}

TEST_F(IOFilesTest, CopyRefusals)
{
  IOTestFolder tmp;
  WriteFileText(tmp / "src", "source");
  WriteFileText(tmp / "dst", "target");
  // An existing target is not overwritten: the copy fails with -48 and both files keep their
  // content.
  EXPECT_FALSE(Copy_IOFiles(Ref(tmp / "src"), Ref(tmp / "dst")));
  EXPECT_EQ(GetError_IOFiles(), -48);
  EXPECT_EQ(ReadFileText(tmp / "src"), "source");
  EXPECT_EQ(ReadFileText(tmp / "dst"), "target");
  fs::create_directory(tmp / "sub");
  // A folder as target counts as an existing name and also gives -48.
  EXPECT_FALSE(Copy_IOFiles(Ref(tmp / "src"), Ref(tmp / "sub")));
  EXPECT_EQ(GetError_IOFiles(), -48);
  EXPECT_FALSE(Copy_IOFiles(Ref(tmp / "none"), Ref(tmp / "new")));
  EXPECT_EQ(GetError_IOFiles(), -43);
  // A target in a missing folder fails with a nonzero code, and the listing below shows no partial
  // file was left.
  EXPECT_FALSE(Copy_IOFiles(Ref(tmp / "src"), Ref(tmp / "nofolder/new")));
  EXPECT_NE(GetError_IOFiles(), 0);
  EXPECT_EQ(tmp.Listing().size(), std::string("src;dst;sub;").size());
  EXPECT_TRUE(fs::is_empty(tmp / "sub"));
}

TEST(IOFiles, CreateDirectory)
{
  IOTestFolder tmp;
  EXPECT_TRUE(CreateDirectory_IOFiles(Ref(tmp / "new")));
  EXPECT_TRUE(fs::is_directory(tmp / "new"));
  // A trailing separator on the name is accepted.
  EXPECT_TRUE(CreateDirectory_IOFiles(Ref(tmp / "new/inner/")));
  EXPECT_TRUE(fs::is_directory(tmp / "new/inner"));
  // Creating a folder that already exists gives -48.
  EXPECT_FALSE(CreateDirectory_IOFiles(Ref(tmp / "new")));
  EXPECT_EQ(GetError_IOFiles(), -48);
  EXPECT_FALSE(CreateDirectory_IOFiles(Ref(tmp / "a/b")));  // no intermediate folders
  EXPECT_EQ(GetError_IOFiles(), -120);
  WriteFileText(tmp / "f", "x");
  // A file where a folder is needed in the path also gives -120.
  EXPECT_FALSE(CreateDirectory_IOFiles(Ref(tmp / "f/b")));
  EXPECT_EQ(GetError_IOFiles(), -120);
}

TEST(IOFiles, FreeSpaceKeepsTheDefaultDirectory)
{
  IOTestFolder tmp;
  Initialize_IOBase();
  const std::string before = DefaultDir_IOBase;
  double bytes = 0;
  // Free space is found for a given folder without changing the default directory, which is
  // checked after each call.
  EXPECT_TRUE(FreeSpace_IOFiles(bytes, Ref(tmp.Root())));
  EXPECT_GT(bytes, 0.0);
  EXPECT_EQ(std::string(DefaultDir_IOBase), before);
  EXPECT_TRUE(FreeSpace_IOFiles(bytes, ""));
  EXPECT_GT(bytes, 0.0);
  // A missing folder fails with -43 and still leaves the default directory as it was.
  EXPECT_FALSE(FreeSpace_IOFiles(bytes, Ref(tmp / "none")));
  EXPECT_EQ(GetError_IOFiles(), -43);
  EXPECT_EQ(std::string(DefaultDir_IOBase), before);
  EXPECT_EQ(Flush_IOFiles(), 0);
  FlushFile_IOFiles(Ref(tmp / "none"));  // returns, whatever the volume says
}

TEST(IOFiles, ReplaceSeparator)
{
  // The leading pair of colons becomes ../, and each later colon or backslash becomes /; the
  // return is the new length, 8, one more than before, which the 16-byte array has room for.
  char path[16] = "::a\\b:c";
  EXPECT_EQ(ReplaceSeparator_IOFiles(path), 8);
  EXPECT_STREQ(path, "../a/b/c");
}

namespace {

std::vector<std::string> gReplaceQuestions;
std::vector<int32_t> gReplaceAnswers;
// Stands in for the alert hook: it records each message and answers with the next queued button,
// or with the default button once the queue is empty.
int32_t AnswerReplaceQuestion(ConstStringRef message, ConstStringRef, ConstStringRef, ConstStringRef, int32_t defaultButton)
{
  gReplaceQuestions.emplace_back(message.Chars);
  if (gReplaceAnswers.empty())
    return defaultButton;
  const int32_t answer = gReplaceAnswers.front();
  gReplaceAnswers.erase(gReplaceAnswers.begin());
  return answer;
}

}  // namespace

// A file a load refused is replaced only once the user agrees; whatever name
// the load and the save use for it (relative or full), and only while it is
// there and was not loaded since.
TEST(IOFiles, AFileNotLoadedIsReplacedOnlyWithConsent)
{
  IOTestFolder tmp;
  // The alert hook and the default directory are both global, so they are saved here and put back
  // at the end.
  const AlertChoiceProc saved = Hook_Choice_Alert;
  Hook_Choice_Alert = AnswerReplaceQuestion;
  gReplaceQuestions.clear();
  gReplaceAnswers.clear();
  const std::string kept = DefaultDir_IOBase;
  ASSERT_TRUE(SetDirectory_IOFiles(Ref(tmp.Root())));
  WriteFileText(tmp / "pool.pgf", "damaged");

  EXPECT_TRUE(MayReplace_IOFiles("pool.pgf", "PGF-pool"));  // nothing refused yet
  NotLoaded_IOFiles("pool.pgf");
  NotLoaded_IOFiles("missing.pgf");  // nothing there to lose
  // A refused name whose file does not exist may be replaced without asking, so no question has
  // been recorded yet.
  EXPECT_TRUE(MayReplace_IOFiles(Ref(tmp / "missing.pgf"), "PGF-pool"));
  EXPECT_TRUE(gReplaceQuestions.empty());

  EXPECT_FALSE(MayReplace_IOFiles(Ref(tmp / "pool.pgf"), "PGF-pool"));  // the default: Cancel
  ASSERT_EQ(gReplaceQuestions.size(), 1u);
  EXPECT_EQ(gReplaceQuestions[0], "The PGF-pool file \"" + tmp / "pool.pgf" + "\" could not be loaded.\r"
                       "Replace it with the present PGF-pool?");
  // A cancel is not remembered, so the next request asks again.
  EXPECT_FALSE(MayReplace_IOFiles("pool.pgf", "PGF-pool"));  // asked again
  // Button 2 is taken as Replace; the bare name here and the full name above match the same
  // refused file.
  gReplaceAnswers = {2};  // Replace
  EXPECT_TRUE(MayReplace_IOFiles("pool.pgf", "PGF-pool"));
  EXPECT_TRUE(MayReplace_IOFiles("pool.pgf", "PGF-pool"));  // once agreed, not asked again
  // Three questions in all: the first cancel, the repeated one, and the one answered with Replace.
  EXPECT_EQ(gReplaceQuestions.size(), 3u);

  NotLoaded_IOFiles("pool.pgf");
  // Loading the file again clears the refusal, so the request after it asks nothing.
  Loaded_IOFiles(Ref(tmp / "pool.pgf"));
  EXPECT_TRUE(MayReplace_IOFiles("pool.pgf", "PGF-pool"));
  NotLoaded_IOFiles("pool.pgf");
  // Once the refused file is removed, it may be replaced without a question.
  fs::remove(tmp / "pool.pgf");
  EXPECT_TRUE(MayReplace_IOFiles("pool.pgf", "PGF-pool"));
  WriteFileText(tmp / "pool.pgf", "new");  // another file under the name later
  // A new file written under the same name later is not asked about either.
  EXPECT_TRUE(MayReplace_IOFiles("pool.pgf", "PGF-pool"));
  EXPECT_EQ(gReplaceQuestions.size(), 3u);

  SetDirectory_IOFiles(Ref(kept));
  Hook_Choice_Alert = saved;
}
