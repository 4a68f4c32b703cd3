#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "display/ControlDialog.h"
#include "platform/ui/UiClipboard.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/tests/ProtWorld.h"
#include "runtime/TermIO.h"

namespace {

// A pool of protocols "P1".."Pn", each with one Beep, the first current.
class ProtPool : public ProtWorld {
 protected:
  void SetUp() override {
    ProtWorld::SetUp();
    InitModules_ProtDialog();
  }
  void TearDown() override {
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
  }
  static void Make(int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
      ASSERT_TRUE(AllocateProtocol_ProtProcs());
      std::snprintf(Protocol_ProtBase->Name, ProtNameSize_ProtTree, "P%d", i);
      ASSERT_TRUE(InsertChosen_ProtProcs(BeepEvent_ProtTree, true));
    }
    ScrollProtocol_ProtProcs(5, 1, 0);
  }
  static std::string Names() {
    std::string s;
    for (int32_t i = 1; i <= Hook_Count_ProtBase(); ++i) s += std::string(GetProtocol_ProtBase(i)->Name) + " ";
    return s;
  }
  static std::string Current() { return Protocol_ProtBase == nullptr ? "" : Protocol_ProtBase->Name; }
};

}  // namespace

// Deleting the last of 8 with entry 8 selected (index 2, offset 6) selects
// entry 7 at index 1; deleting entry 1 of 2 keeps index 1.
TEST_F(ProtPool, DeletingSelectsTheNeighbour) {
  Make(8);
  ActiveProtIndex_ProtBase = 2;
  ProtScrollOffset_ProtBase = 6;
  SwitchProtocol_ProtProcs(GetProtocol_ProtBase(8));
  PushButton_UiResponder(2);  // "Really delete this Protocol?" Yes
  DoDelete_ProtProcs();
  EXPECT_EQ(LastAlert(), "Really delete this Protocol?");
  EXPECT_EQ(Names(), "P1 P2 P3 P4 P5 P6 P7 ");
  EXPECT_EQ(ActiveProtIndex_ProtBase, 1);
  EXPECT_EQ(ProtScrollOffset_ProtBase, 6);
  EXPECT_EQ(Current(), "P7");
  EXPECT_TRUE(Modified_ProtBase());
  PushButton_UiResponder(1);  // No
  DoDelete_ProtProcs();
  EXPECT_EQ(Hook_Count_ProtBase(), 7);
}

// Moving protocol 2 to position 5 of 5 puts it last, selected; a failed
// position prompt (Cancel) does nothing.
TEST_F(ProtPool, MovingAProtocol) {
  Make(5);
  ScrollProtocol_ProtProcs(5, 2, 0);
  PushText_UiResponder("5");
  DoMove_ProtProcs();
  EXPECT_EQ(LastAlert(), "Position to which to move:");
  EXPECT_EQ(Names(), "P1 P3 P4 P5 P2 ");
  EXPECT_EQ(Current(), "P2");
  EXPECT_EQ(ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase, 5);
  EXPECT_EQ(EventCount_ProtBase(Protocol_ProtBase), 1);
  PushText_UiResponder("1");
  DoMove_ProtProcs();
  EXPECT_EQ(Names(), "P2 P1 P3 P4 P5 ");
  EXPECT_EQ(Current(), "P2");
  PushCancel_UiResponder();
  DoMove_ProtProcs();
  EXPECT_EQ(Names(), "P2 P1 P3 P4 P5 ");
}

// A name another protocol has brings the old one back without a prompt;
// blanks go; an empty text restores the field.
TEST_F(ProtPool, RenamingKeepsNamesUnique) {
  Make(2);
  char text[ProtNameSize_ProtTree] = "  Fresh ";
  EXPECT_TRUE(DoName_ProtProcs(text, "P1"));
  EXPECT_STREQ(text, "Fresh");
  EXPECT_EQ(Names(), "Fresh P2 ");
  std::strcpy(text, "P2");
  const size_t asked = Asked_UiResponder().size();
  DoName_ProtProcs(text, "Fresh");
  EXPECT_STREQ(text, "Fresh");
  EXPECT_EQ(Names(), "Fresh P2 ");
  EXPECT_EQ(Asked_UiResponder().size(), asked);
  std::strcpy(text, "");
  EXPECT_FALSE(DoName_ProtProcs(text, "Fresh"));
  EXPECT_STREQ(text, "Fresh");
  // "NEW" on an empty protocol renames it; its own name counts as taken.
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  std::strcpy(Protocol_ProtBase->Name, "Empty");
  PushButton_UiResponder(1);  // the prompt, as offered
  PushButton_UiResponder(2);  // "Protocol name must be unique!": Cancel
  ScrollProtocol_ProtProcs(4, 0, 0);
  EXPECT_EQ(Asked_UiResponder().back().message, "Protocol name must be unique!");
  EXPECT_EQ(Names(), "Fresh P2 Empty ");
  // Selecting an entry that is not there names it and goes to the end.
  SetProtIndex_ProtProcs(9);
  EXPECT_NE(Notebook().find("Protocol[9] not found."), std::string::npos);
  EXPECT_EQ(Current(), "Empty");
}

// The listing's header is the file's protocol line; Copy puts the same event
// lines on the clipboard, which Paste repeats behind the current event.
TEST_F(ProtPool, ListingCopyAndPaste) {
  Make(1);
  ASSERT_TRUE(InsertChosen_ProtProcs(WaitEvent_ProtTree, true));
  DoListEvents_ProtProcs();
  ASSERT_TRUE(Save_ProtASCII(R(At("list.pro")), ProtocolRoot_ProtBase));
  std::ifstream in(At("list.pro"));
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string notebook = Notebook();
  const size_t header = notebook.find("PROTOCOL  \"P1\"\n");
  ASSERT_NE(header, std::string::npos) << notebook;
  EXPECT_NE(file.find("PROTOCOL  \"P1\""), std::string::npos);
  EXPECT_NE(notebook.find("Beep", header), std::string::npos);
  ToClipboard_ProtProcs();
  std::string clip;
  ASSERT_TRUE(GetText_UiClipboard(clip));
  EXPECT_NE(clip.find("Beep"), std::string::npos);
  EXPECT_NE(clip.find("Wait"), std::string::npos);
  FromClipboard_ProtASCII();
  ASSERT_EQ(EventCount_ProtBase(Protocol_ProtBase), 4);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Write(GetEvent_ProtBase(Protocol_ProtBase, i + 2)),
                                            Write(GetEvent_ProtBase(Protocol_ProtBase, i)));
  // Nothing to list.
  SwitchProtocol_ProtProcs(nullptr);
  DoListEvents_ProtProcs();
  EXPECT_NE(Notebook().find("There is no protocol to list."), std::string::npos);
}

// A file that does not read keeps the pool and its file; LOAD asks first
// while the pool is modified, and Cancel keeps it too.
TEST_F(ProtPool, AFailedLoadKeepsThePool) {
  Make(2);
  {
    std::ofstream out(At("bad.pro"));
    out << "PROTOCOL-FILE 99\n";
  }
  std::strcpy(Settings_Setup.ProtocolFile, At("bad.pro").c_str());
  Settings_Setup.NeverStored = false;
  EXPECT_FALSE(Load_ProtProcs(false, false));
  EXPECT_EQ(Names(), "P1 P2 ");
  ASSERT_EQ(Current(), "P1");
  EXPECT_EQ(EventCount_ProtBase(Protocol_ProtBase), 1);

  ASSERT_TRUE(Modified_ProtBase());
  PushButton_UiResponder(4);  // "The Protocol was modified:": Cancel
  EXPECT_FALSE(DoLoad_ProtProcs());
  EXPECT_EQ(LastAlert(), "The Protocol was modified:");
  EXPECT_EQ(Names(), "P1 P2 ");
  // Don't Save, then a file that reads: the pool is the file's.
  ASSERT_TRUE(Save_ProtASCII(R(At("good.pro")), ProtocolRoot_ProtBase));
  SetModified_ProtBase(true);
  PushButton_UiResponder(3);
  PushPath_UiResponder(At("good.pro"));
  EXPECT_TRUE(DoLoad_ProtProcs());
  EXPECT_EQ(Names(), "P1 P2 ");
  EXPECT_FALSE(Modified_ProtBase());
  // And a second load, again into a heap of its own; the pool kept is still
  // the configured file's.
  SetModified_ProtBase(false);
  PushPath_UiResponder(At("bad.pro"));
  EXPECT_FALSE(DoLoad_ProtProcs());
  EXPECT_EQ(Names(), "P1 P2 ");
  EXPECT_EQ(std::string(Settings_Setup.ProtocolFile), At("good.pro"));
  PushPath_UiResponder(At("good.pro"));
  EXPECT_TRUE(DoLoad_ProtProcs());
  EXPECT_EQ(Names(), "P1 P2 ");
}

// A first patch-clamp start reads the set-up file of its amplifier and writes
// it as the user's "DefProt.pro"; every shipped set-up file reads cleanly.
TEST_F(ProtPool, TheSetupFilesLoad) {
  const struct {
    uint8_t amplifier;
    const char* file;
  } cases[] = {{0, "Setup_Pelo.pro"}, {1, "Setup_Kova6.pro"}, {4, "Setup_Kova5.pro"}, {5, "Setup_Kova4.pro"},
               {9, "Setup_Kova3.pro"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string home = At(std::string("home") + c.file + "/");
    std::filesystem::create_directories(home + "Setup_Protocols");
    std::filesystem::copy_file(std::string(QUORIX_SOURCE_FOLDER) + "/stimulus/Setup_Protocols/" + c.file,
                               home + "Setup_Protocols/" + c.file);
    std::strcpy(Settings_Setup.CommonPath, home.c_str());
    Settings_Setup.ActiveAmpl = c.amplifier;
    Settings_Setup.NeverStored = true;
    Settings_Setup.ADBoard = 1;
    Settings_Setup.ProtocolFile[0] = 0;
    const int32_t alerts = AlertLines_TermIO;
    ASSERT_TRUE(Load_ProtProcs(false, true)) << Notebook();
    EXPECT_EQ(AlertLines_TermIO, alerts) << Notebook();
    EXPECT_EQ(Names(), "IV Test Each Sweep Ramp 3x ");
    EXPECT_EQ(Settings_Setup.ProtocolFile, home + "DefProt.pro");
    EXPECT_TRUE(std::filesystem::exists(home + "DefProt.pro"));
    // The Sweep stands in its each-sweep loop.
    const ProtocolEventRecord* sweep = GetEvent_ProtBase(GetProtocol_ProtBase(2), 2);
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->Type, SweepEvent_ProtTree);
    EXPECT_EQ(sweep->Level, 1);
    EXPECT_EQ(GetEvent_ProtBase(GetProtocol_ProtBase(2), 1)->P.Repeat.Mode, RepeatPerSweep_ProtTree);
  }
}

// A configuration never stored (a first start, or one removed) reads the
// set-up file only while the user has no protocol file: a file under the
// configured name, or under the kind's own name where the set-up pool would
// be saved, is the user's, and no set-up pool replaces it or is marked to.
TEST_F(ProtPool, AFirstStartKeepsTheUsersFile) {
  const std::string home = At("home/");
  std::filesystem::create_directories(home + "Setup_Protocols");
  std::filesystem::create_directories(home + "Data");
  std::filesystem::copy_file(std::string(QUORIX_SOURCE_FOLDER) + "/stimulus/Setup_Protocols/Setup_Kova6.pro",
                             home + "Setup_Protocols/Setup_Kova6.pro");
  std::strcpy(Settings_Setup.CommonPath, home.c_str());
  Settings_Setup.ActiveAmpl = 1;
  Settings_Setup.ADBoard = 1;
  Make(2);
  const std::string kindFile = home + "DefProt.pro";
  struct Case {
    const char* what;
    std::string saved;       // the user's file
    std::string configured;  // "ProtocolFile"
    const char* names;       // the pool after the start's load
  };
  const Case cases[] = {
      {"saved under the configured name", home + "Data/DefProt.pro", home + "Data/DefProt.pro", "P1 P2 "},
      // The configured file is missing: the start goes on with an empty pool.
      {"the kind's file saved, another name configured", kindFile, home + "Data/Other.pro", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(kindFile);
    ASSERT_TRUE(Save_ProtASCII(R(c.saved), ProtocolRoot_ProtBase));
    const std::string bytes = ReadFileText(c.saved);
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    std::strcpy(Settings_Setup.ProtocolFile, c.configured.c_str());
    Settings_Setup.NeverStored = true;
    ASSERT_TRUE(Load_ProtProcs(false, true)) << Notebook();
    EXPECT_EQ(Names(), c.names);
    EXPECT_FALSE(Modified_ProtBase());
    EXPECT_EQ(Settings_Setup.ProtocolFile, c.configured);
    EXPECT_EQ(ReadFileText(c.saved), bytes);
    if (c.saved != kindFile) {
      EXPECT_FALSE(std::filesystem::exists(kindFile));
    }
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    Make(2);
  }
  Settings_Setup.NeverStored = false;
}
