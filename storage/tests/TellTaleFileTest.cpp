#include "storage/TellTaleFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "KeepFolders.h"
#include "NotebookLines.h"
#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// TellTaleFile live in the user's folder, here the test program's own; their
// names carry the process number so that test programs running side by side
// never meet.
class TellTaleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    char folder[256];
    ASSERT_EQ(UserFolder_SysFiles(folder, 255), 0);
    folder_ = folder;
  }
  void TearDown() override {
    for (const std::string& name : made_) std::filesystem::remove(folder_ + name);
    Shutdown_Buffer();
  }
  std::string Marker(const std::string& option, const char* content) {
    const std::string name = "QuorixTest" + std::to_string(::getpid()) + option;
    if (content != nullptr) {
      WriteFileText(folder_ + name, content);
      made_.push_back(name);
    }
    return name;
  }
  std::vector<std::string> Notebook() {
    return NotebookLines();
  }

  std::string folder_;
  std::vector<std::string> made_;
};

}  // namespace

TEST_F(TellTaleFile, PresenceIsNotedInTheNotebook) {
  const std::string on = Marker("Debug.On", "");
  const std::string off = Marker("Debug.Off", nullptr);
  EXPECT_TRUE(Exists_TellTaleFile(Ref(on)));
  EXPECT_FALSE(Exists_TellTaleFile(Ref(off)));
  EXPECT_FALSE(Exists_TellTaleFile(""));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"TellTaleFile: \"" + on + "\""});
  EXPECT_EQ(AlertLines_TermIO, 1);  // highlighted
  // The marker's content does not matter, and a folder is no marker.
  const std::string folderName = Marker("Folder.On", nullptr);
  std::filesystem::create_directory(folder_ + folderName);
  EXPECT_FALSE(Exists_TellTaleFile(Ref(folderName)));
  std::filesystem::remove(folder_ + folderName);
}

TEST_F(TellTaleFile, OnlyTheProgramsFolderIsLookedAt) {
  // The default directory moves (a file dialog, a data folder); markers stay.
  IOTestFolder elsewhere;
  const std::string name = Marker("Elsewhere.Off", nullptr);
  WriteFileText(elsewhere / name, "");
  KeepFolders folders;
  ASSERT_EQ(SetDirectory_IOBase(Ref(elsewhere.Root())), 0);
  EXPECT_FALSE(Exists_TellTaleFile(Ref(name)));
  char text[32] = "x";
  EXPECT_FALSE(FirstLine_TellTaleFile(Ref(name), text));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(Number_TellTaleFile(Ref(name)), 0.0);
  const std::string here = Marker("Here.On", "");
  EXPECT_TRUE(Exists_TellTaleFile(Ref(here)));
}

TEST_F(TellTaleFile, TheFirstLineGivesATextOrANumber) {
  struct Case {
    const char* content;   // nullptr: no marker
    bool found;
    const char* text;      // read into 8 characters
    double number;
  };
  const Case cases[] = {
      {nullptr, false, "", 0.0},
      {"", true, "", 0.0},
      {"20\n", true, "20", 20.0},
      {"  2.75\r\nsecond line\n", true, "  2.75", 2.75},
      {"K6-1234x5678\n", true, "K6-1234", 0.0},  // cut to the text
      {"abc", true, "abc", 0.0},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = Marker("Value" + std::to_string(index++) + ".On", c.content);
    char text[8] = "junk";
    EXPECT_EQ(FirstLine_TellTaleFile(Ref(name), text), c.found) << name;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(Number_TellTaleFile(Ref(name)), c.number) << c.text;
    if (c.found) {
      // Each read of the marker notes the text it read.
      const std::vector<std::string> notebook = Notebook();
      ASSERT_GE(notebook.size(), 2u);
      EXPECT_EQ(notebook[notebook.size() - 2], "TellTaleFile: \"" + name + "\", \"" + c.text + "\"");
    }
  }
}
