/*
 * Tests Select_FileSelect, which asks the user for a file to open, a file to save or a folder, and
 * writes the answer back into the caller's path text. Each case scripts answers with
 * PushAnswer_UiFileChoice or PushCancel_UiFileChoice, calls Select, then checks the recorded
 * FileChoiceRequest, the returned path, DefaultDir_IOBase and any alert text caught by
 * RecordAlert. From the cases, mode bit 1 opens, bit 2 saves, a mode with neither chooses a
 * folder, and bit 8 makes the chosen folder the program's default directory. The fixture resets
 * the recorded requests and sets the default directory to "home/" before each case, so a case that
 * moves it is detected.
 */
#include "storage/FileSelect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "KeepFolders.h"
#include "platform/ui/UiFileChoice.h"
#include "runtime/Buffer.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/Program.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

std::vector<std::string> gAlerts;
// Replaces the OK alert hook during each case, so the error texts that Select_FileSelect reports
// can be compared word for word instead of being shown.
void RecordAlert(ConstStringRef message) {
  gAlerts.emplace_back(message.Chars, size_t(Length_Strings(message)));
}

class FileSelectTest : public ::testing::Test {
protected:
  // Order matters: IOBase must be initialized before SetDirectory_IOBase, and
  // Initialize_FileSelect runs last so it sees the "home/" default directory. The files are chosen
  // to exercise the pattern cases, and "sub" is a folder that every listing must show.
  void SetUp() override {
    InitModule_Buffer();
    Initialize_IOBase();
    Define_Program();
    Reset_UiFileChoice();
    gAlerts.clear();
    Hook_OK_Alert = RecordAlert;
    for (const char* name : {"STATE.ZN7", "st01.zn7", "ST.A.ZN7", "SCALE.ZN7", "a.b.dat",
                             "run.dat", "notes.txt"}) {
      WriteFileText(folder_ / name, "x");
    }
    std::filesystem::create_directories(folder_ / "sub");
    WriteFileText(folder_ / "sub/inner.dat", "x");
    std::filesystem::create_directories(folder_ / "home");
    SetDirectory_IOBase(Ref(folder_ / "home/"));
    Initialize_FileSelect();
  }
  void TearDown() override {
    Hook_OK_Alert = savedAlert_;
    Reset_UiFileChoice();
    SetDirectory_IOBase("");
    Shutdown_Buffer();
  }
  // Select_FileSelect on a path held in a full-size array.
  bool Select(std::string& path, const char* pattern, uint16_t mode, const char* message) {
    // Select_FileSelect writes into the caller's character array, so the path is copied into 256
    // bytes and copied back afterwards. A failed choice therefore leaves the string as it was.
    char text[256];
    Assign_Strings(text, Ref(path));
    const bool chosen = Select_FileSelect(text, Ref(pattern), mode, Ref(message));
    path = text;
    return chosen;
  }
  const FileChoiceRequest& LastRequest() { return Requests_UiFileChoice().back(); }

  KeepFolders folders_;  // the cases make folders of their own the current one
  IOTestFolder folder_;
  // Member initializers run when the fixture is constructed, before SetUp replaces the hook, so
  // this keeps the real hook for TearDown to restore.
  AlertMessageProc savedAlert_ = Hook_OK_Alert;
};

// Asks the recorded request whether its filter would show this entry, without any answer being
// chosen.
bool Lists(const FileChoiceRequest& request, const std::string& name, bool isFolder = false) {
  return request.listed(name, isFolder);
}

}  // namespace

TEST_F(FileSelectTest, OpenAsksInTheProposedFolderAndReturnsTheChosenFile) {
  std::string path = folder_ / "old.zn7";
  PushAnswer_UiFileChoice(folder_ / "STATE.ZN7");
  // Mode 1 opens a file; the request's folder is the folder part of the proposed path, and the
  // pattern is passed on as the only type filter.
  EXPECT_TRUE(Select(path, "ST*.ZN7", 1, "Load amplifier state"));
  EXPECT_EQ(path, folder_ / "STATE.ZN7");

  ASSERT_EQ(Requests_UiFileChoice().size(), 1u);
  const FileChoiceRequest& request = LastRequest();
  EXPECT_EQ(request.kind, FileChoiceKind::openFile);
  EXPECT_EQ(request.prompt, "Load amplifier state");
  EXPECT_EQ(request.clientName, "Quorix");
  EXPECT_EQ(request.folder, folder_.Root());
  ASSERT_EQ(request.typeFilters.size(), 1u);
  EXPECT_EQ(request.typeFilters[0], "ST*.ZN7");
  // Mode 1 keeps the program's default directory.
  EXPECT_EQ(std::string(DefaultDir_IOBase), folder_ / "home/");
  EXPECT_TRUE(gAlerts.empty());
}

TEST_F(FileSelectTest, OpenListsOnlyFilesFittingThePattern) {
  struct Case {
    const char* pattern;
    const char* name;
    bool listed;
  };
  const Case cases[] = {
      {"ST*.ZN7", "STATE.ZN7", true},  {"ST*.ZN7", "st01.zn7", true},
      {"ST*.ZN7", "ST.A.ZN7", false},  {"ST*.ZN7", "SCALE.ZN7", false},
      {"*.dat", "run.dat", true},      {"*.dat", "a.b.dat", false},  // '*' stops at the first '.'
      {"*.dat", "run.datx", false},    {"*.dat", "run.da", false},
      {"run.?at", "RUN.DAT", true},    {"run.?at", "run.at", false},
      {"ab??", "ab", true},            // the name may end on a '?'
      {"*", "a.b.dat", true},          {"*.*", "no extension", true},
      {"*.set", "", false},
  };
  for (const Case& c : cases) {
    // Each pattern needs a fresh request log so that LastRequest belongs to this pattern alone.
    Reset_UiFileChoice();
    std::string path = folder_.Root();
    Select(path, c.pattern, 1, "Open");
    ASSERT_EQ(Requests_UiFileChoice().size(), 1u);
    EXPECT_EQ(Lists(LastRequest(), c.name), c.listed) << c.pattern << " " << c.name;
    // Folders are always listed, to move through them.
    EXPECT_TRUE(Lists(LastRequest(), "sub", true)) << c.pattern;
  }
}

TEST_F(FileSelectTest, OpenWithKeepFolderMakesTheFilesFolderTheDefault) {
  std::string path = folder_.Root();
  PushAnswer_UiFileChoice(folder_ / "sub/inner.dat");
  // Mode 9 is open plus bit 8, so the folder of the chosen file, "sub/", becomes the default
  // directory.
  EXPECT_TRUE(Select(path, "*.dat", 9, "Open data"));
  EXPECT_EQ(path, folder_ / "sub/inner.dat");
  EXPECT_EQ(std::string(DefaultDir_IOBase), folder_ / "sub/");
}

TEST_F(FileSelectTest, ABareNameIsTakenInTheFolderTheQuestionOpenedIn) {
  std::string path = folder_ / "sub/whatever.dat";
  // An answer without a folder is resolved against the folder the request opened in, here "sub/".
  PushAnswer_UiFileChoice("inner.dat");
  EXPECT_TRUE(Select(path, "*.dat", 1, "Open"));
  EXPECT_EQ(path, folder_ / "sub/inner.dat");

  // A proposed folder that does not exist: the question opens in its default
  // place, the program's default directory.
  WriteFileText(folder_ / "home/here.dat", "x");
  path = folder_ / "missing/x.dat";
  PushAnswer_UiFileChoice("here.dat");
  EXPECT_TRUE(Select(path, "*.dat", 1, "Open"));
  EXPECT_EQ(LastRequest().folder, "");
  EXPECT_EQ(path, folder_ / "home/here.dat");
}

TEST_F(FileSelectTest, AMissingFullPathFailsWithItsCodeAndFindsNothingElsewhere) {
  // A file of the same name waits in the default directory and in the
  // proposed folder: neither may stand in for the missing one.
  WriteFileText(folder_ / "home/run.dat", "x");
  struct Case {
    uint16_t mode;
    std::string answer;
    const char* alert;
  };
  // The codes in the alert texts differ by mode and by what is missing: a missing folder, a
  // missing file, a folder given for a file, a save answer without a name, and a file given for a
  // folder. In every case the path and the default directory stay unchanged.
  const Case cases[] = {
      {1, folder_ / "sub/run.dat", "FileSelector error: -43"},
      {1, folder_ / "nowhere/run.dat", "FileSelector error: -120"},
      {1, folder_ / "sub", "FileSelector error: -43"},  // a folder is no file to open
      {2, folder_ / "nowhere/new.dat", "FileSelector error: -120"},
      {2, folder_ / "sub/", "FileSelector error: -37"},  // no name to save under
      {4, folder_ / "nowhere/", "FileSelector error: -120"},
      {4, folder_ / "run.dat", "FileSelector error: -120"},  // a file is no folder
  };
  for (const Case& c : cases) {
    gAlerts.clear();
    std::string path = folder_ / "run.dat";
    PushAnswer_UiFileChoice(c.answer);
    EXPECT_FALSE(Select(path, "*.dat", c.mode, "Choose")) << c.answer;
    EXPECT_EQ(path, folder_ / "run.dat") << c.answer;
    ASSERT_EQ(gAlerts.size(), 1u) << c.answer;
    EXPECT_EQ(gAlerts[0], c.alert) << c.answer;
    EXPECT_EQ(std::string(DefaultDir_IOBase), folder_ / "home/") << c.answer;
  }
}

TEST_F(FileSelectTest, SaveProposesTheDefaultNameInItsFolder) {
  std::string path = folder_ / "notes.txt";
  PushAnswer_UiFileChoice("renamed.txt");
  // Mode 2 saves; the request proposes the name part of the path as its default name, has no type
  // filters and carries the creator code.
  EXPECT_TRUE(Select(path, "*.txt", 2, "Save notebook as"));
  EXPECT_EQ(path, folder_ / "renamed.txt");

  const FileChoiceRequest& request = LastRequest();
  EXPECT_EQ(request.kind, FileChoiceKind::saveFile);
  EXPECT_EQ(request.prompt, "Save notebook as");
  EXPECT_EQ(request.clientName, "Quorix");
  EXPECT_EQ(request.defaultName, "notes.txt");
  EXPECT_EQ(request.folder, folder_.Root());
  EXPECT_EQ(request.creator, Creator_Program);
  EXPECT_TRUE(request.typeFilters.empty());
  // The free space of the volume, such as " 12.3 GB free" or "512 B free".
  const std::string& free = request.message;
  // Makes sure the message is long enough for substr below, which would throw on a shorter string.
  ASSERT_GE(free.size(), 7u);
  EXPECT_EQ(free.substr(free.size() - 6), "B free") << free;
  // Saving does not move the default directory without bit 8.
  EXPECT_EQ(std::string(DefaultDir_IOBase), folder_ / "home/");
}

TEST_F(FileSelectTest, SaveWithKeepFolderAndOverAnExistingFile) {
  std::string path = folder_ / "sub/new.dat";
  PushAnswer_UiFileChoice(folder_ / "run.dat");
  // Mode 10 is save plus bit 8; saving over an existing file is accepted, and the chosen file's
  // folder, the root, becomes the default directory.
  EXPECT_TRUE(Select(path, "*.dat", 10, "Export"));
  EXPECT_EQ(path, folder_ / "run.dat");
  EXPECT_EQ(LastRequest().defaultName, "new.dat");
  EXPECT_EQ(LastRequest().folder, folder_ / "sub/");
  EXPECT_EQ(std::string(DefaultDir_IOBase), folder_.Root());
}

TEST_F(FileSelectTest, CancelLeavesThePathAndSaysNothing) {
  // Each mode takes two requests, one cancelled and one with no scripted answer, so the five modes
  // record ten requests.
  for (uint16_t mode : {1, 2, 4, 9, 10}) {
    std::string path = folder_ / "notes.txt";
    PushCancel_UiFileChoice();
    EXPECT_FALSE(Select(path, "*.txt", mode, "Save")) << mode;
    EXPECT_EQ(path, folder_ / "notes.txt") << mode;
    // Nothing scripted at all is a cancel too.
    EXPECT_FALSE(Select(path, "*.txt", mode, "Save")) << mode;
    EXPECT_EQ(path, folder_ / "notes.txt") << mode;
  }
  EXPECT_TRUE(gAlerts.empty());
  EXPECT_EQ(Requests_UiFileChoice().size(), 10u);
  EXPECT_EQ(std::string(DefaultDir_IOBase), folder_ / "home/");
}

TEST_F(FileSelectTest, FolderChoiceGivesTheFolderEndingWithASlash) {
  struct Case {
    uint16_t mode;
    std::string answer;
  };
  // Any mode without the open and save bits chooses a folder.
  const Case cases[] = {{4, folder_ / "sub"}, {4, folder_ / "sub/"}, {0, folder_ / "sub"},
                        {8, folder_ / "sub"}};
  for (const Case& c : cases) {
    // Bit 8 moves the default directory in the mode-8 case, so it is set back before each case to
    // keep request.folder comparable.
    SetDirectory_IOBase(Ref(folder_ / "home/"));
    Reset_UiFileChoice();
    std::string path = folder_ / "home/";
    PushAnswer_UiFileChoice(c.answer);
    EXPECT_TRUE(Select(path, "*", c.mode, "Choose the data folder")) << c.answer;
    // The answer gets a trailing '/' whether or not it already ended with one.
    EXPECT_EQ(path, folder_ / "sub/") << c.answer;
    const FileChoiceRequest& request = LastRequest();
    EXPECT_EQ(request.kind, FileChoiceKind::chooseFolder);
    EXPECT_EQ(request.prompt, "Choose the data folder");
    EXPECT_EQ(request.folder, folder_ / "home/");
    EXPECT_EQ(std::string(DefaultDir_IOBase),
              (c.mode & 8) != 0 ? folder_ / "sub/" : folder_ / "home/")
        << c.mode;
  }
}

TEST_F(FileSelectTest, AChoiceTooLongForTheCallersTextIsRefused) {
  // A 16-byte array cannot hold the full path of the answer, so the choice is refused with an
  // alert and the text is left as it was. The helper is bypassed here because it would always use
  // 256 bytes.
  char path[16] = "/x/run.dat";
  PushAnswer_UiFileChoice(folder_ / "run.dat");
  EXPECT_FALSE(Select_FileSelect(path, "*.dat", 1, "Open"));
  EXPECT_STREQ(path, "/x/run.dat");
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0], "FileSelector error: -37");
}

namespace {

int gFronts = 0;
bool gInnerChosen = true;
// Runs while the first question is still shown and asks a second one. That second call must fail
// and call the responder's second callback once instead of recording a new request. Returning no
// choice makes the first question fail as well.
FileChoiceAnswer AskAgainWhileOpen(const FileChoiceRequest&) {
  char inner[256] = "/tmp/";
  gInnerChosen = Select_FileSelect(inner, "*", 1, "Second");
  return FileChoiceAnswer{false, std::string()};
}
void CountFront() { ++gFronts; }

}  // namespace

TEST_F(FileSelectTest, ASecondOpenWhileOneIsShownRaisesTheFirst) {
  gFronts = 0;
  Install_UiFileChoice(FileChoiceResponder{AskAgainWhileOpen, CountFront, nullptr, nullptr});
  std::string path = folder_.Root();
  EXPECT_FALSE(Select(path, "*", 1, "First"));
  // Removes the responder again, so the request after this one is answered from the scripted queue
  // as in the other cases.
  Install_UiFileChoice(FileChoiceResponder{nullptr, nullptr, nullptr, nullptr});
  EXPECT_FALSE(gInnerChosen);
  EXPECT_EQ(gFronts, 1);
  EXPECT_EQ(Requests_UiFileChoice().size(), 1u);
  // The next request after it works as usual.
  PushAnswer_UiFileChoice(folder_ / "run.dat");
  EXPECT_TRUE(Select(path, "*", 1, "Again"));
}
