#include "proteditor/ProtProcs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "appenv/HelpDialog.h"
#include "display/ControlDialog.h"
#include "platform/ui/UiClipboard.h"
#include "potpanels/PotDialog.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtRun.h"
#include "protocols/tests/ProtWorld.h"
#include "terminal/ANSIBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

// The pool of the editor, its first protocol current, events read from lines.
class ProtProcs : public ProtWorld {
 protected:
  void SetUp() override {
    ProtWorld::SetUp();
    InitModules_ProtDialog();
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    std::strcpy(Protocol_ProtBase->Name, "Main");
  }
  void TearDown() override {
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
  }
  void Lines(std::initializer_list<const char*> lines) {
    int32_t level = 0;
    for (const char* l : lines) {
      auto* ev = static_cast<ProtocolEventRecord*>(Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase));
      EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, ev, 0, 1, false, level,
                             ConstStringRef(l, int32_t(std::strlen(l))));
    }
    GetMaxEvents_ProtProcs();
  }
};

}  // namespace

TEST_F(ProtProcs, ANewPoolIsModifiedAndItsProtocolCurrent) {
  EXPECT_TRUE(Modified_ProtBase());
  EXPECT_EQ(Hook_Count_ProtBase(), 1);
  EXPECT_TRUE(Hook_IsCurrent_ProtProcs(1));
  EXPECT_EQ(Hook_AllocateProtocol_ProtProcs(), 2);
  EXPECT_TRUE(Hook_IsCurrent_ProtProcs(2));
  EXPECT_FALSE(NameIsUnique_ProtProcs("Main", nullptr));
  EXPECT_TRUE(NameIsUnique_ProtProcs("Main", GetProtocol_ProtBase(1)));
  EXPECT_TRUE(NameIsUnique_ProtProcs("main", nullptr));
}

// The searches the run controller relies on.
TEST_F(ProtProcs, SearchesByLevel) {
  Lines({"REPEAT  ( 0.000s): 3 x 1.000s",         // 0, level 0
         "Sweep   ( 0.000s): \"IV\"",             // 1, level 1
         "IF      ( 0.000s): TRUE",               // 2, level 1
         ";note",                                  // 3
         "#Beep   ( 0.000s)",                      // 4, level 2, skipped
         "ELSE    ( 0.000s)",                      // 5, level 2
         "END_IF",                                 // 6, level 2
         "REPEAT  ( 0.000s): 2 x 1.000s",         // 7, level 1
         "END_REPEAT",                             // 8, level 2
         "END_REPEAT"});                           // 9, level 1
  bool sweep = false;
  // From an END_REPEAT: its REPEAT at the END_REPEAT's level less one; the
  // outer search passes the inner loop and sees the Sweep at its own level.
  int32_t index = 8;
  EXPECT_EQ(FindPreviousEvent_ProtProcs(index, 2, RepeatEvent_ProtTree, false, false, false, sweep),
            GetEvent_ProtBase(Protocol_ProtBase, 7));
  EXPECT_FALSE(sweep);
  index = 9;
  EXPECT_EQ(FindPreviousEvent_ProtProcs(index, 1, RepeatEvent_ProtTree, false, false, false, sweep),
            GetEvent_ProtBase(Protocol_ProtBase, 0));
  EXPECT_TRUE(sweep);
  EXPECT_EQ(index, 0);
  // A search at level 2 for a Sweep ends at the lower IF, unless it may cross lower levels.
  index = 5;
  EXPECT_EQ(FindPreviousEvent_ProtProcs(index, 2, SweepEvent_ProtTree, true, false, false, sweep), nullptr);
  EXPECT_EQ(index, 2);
  index = 5;
  EXPECT_EQ(FindPreviousEvent_ProtProcs(index, 2, SweepEvent_ProtTree, true, false, true, sweep),
            GetEvent_ProtBase(Protocol_ProtBase, 1));
  // From the ELSE: its IF; the skipped Beep is passed.
  index = 5;
  EXPECT_EQ(FindPreviousEvent_ProtProcs(index, 2, IfEvent_ProtTree, false, false, false, sweep),
            GetEvent_ProtBase(Protocol_ProtBase, 2));
  // Forwards from the IF at level 2: the ELSE, then its END_IF; the search stops at a lower level.
  index = 2;
  EXPECT_EQ(FindNextEvent_ProtProcs(index, 2, ElseEvent_ProtTree, false, false), GetEvent_ProtBase(Protocol_ProtBase, 5));
  EXPECT_EQ(FindNextEvent_ProtProcs(index, 2, EndIfEvent_ProtTree, false, false), GetEvent_ProtBase(Protocol_ProtBase, 6));
  EXPECT_EQ(FindNextEvent_ProtProcs(index, 2, BeepEvent_ProtTree, true, false), nullptr);
  index = 2;
  EXPECT_EQ(FindNextEvent_ProtProcs(index, 2, BeepEvent_ProtTree, true, false), GetEvent_ProtBase(Protocol_ProtBase, 4));
  index = 2;
  EXPECT_EQ(FindNextEvent_ProtProcs(index, 2, BeepEvent_ProtTree, false, false), nullptr);
  // Level tests never hold for a comment.
  const ProtocolEventRecord* comment = GetEvent_ProtBase(Protocol_ProtBase, 3);
  EXPECT_FALSE(IsLowerLevel_ProtProcs(comment, 5));
  EXPECT_FALSE(IsEqualLevel_ProtProcs(comment, 0));
  EXPECT_TRUE(IsLowerLevel_ProtProcs(GetEvent_ProtBase(Protocol_ProtBase, 0), 1));
  EXPECT_TRUE(IsEqualLevel_ProtProcs(GetEvent_ProtBase(Protocol_ProtBase, 1), 1));
  // The counts of the editor list.
  EXPECT_EQ(LastEvent_ProtBase, 9);
  EXPECT_EQ(MaxEvents_ProtBase, 20);
  CurrentEvent_ProtBase = 30;
  GetMaxEvents_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 9);
}

TEST_F(ProtProcs, ProtocolsAreFoundByExactName) {
  int32_t n = 0;
  EXPECT_TRUE(Hook_FindProtocolByName_ProtProcs(ConstStringRef("Main"), n, 1));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(FindProtocolByName_ProtProcs("main", n, 1));
  EXPECT_NE(Notebook().find(" ## Protocol not found: \"main\" ## "), std::string::npos);
  EXPECT_FALSE(FindProtocolByName_ProtProcs("", n, 2));
  EXPECT_EQ(LastAlert(), " ## Protocol name is empty ## ");
}

TEST_F(ProtProcs, TheLastKey) {
  const ProtocolKeyRecord a{Character_ANSIBase, 'a'};
  EXPECT_FALSE(IsLast_ProtProcs(a, false, true));
  EXPECT_STREQ(StatusText_ProtRun, "Key = none");
  LastKeyCode_ANSIBase = Character_ANSIBase;
  LastCharacter_ANSIBase = 'a';
  RecordLast_ProtProcs();
  EXPECT_EQ(LastKeyCode_ANSIBase, 1);  // consumed
  EXPECT_TRUE(IsLast_ProtProcs(a, false, true));
  EXPECT_STREQ(StatusText_ProtRun, "Key = a");
  EXPECT_FALSE(IsLast_ProtProcs({Character_ANSIBase, 'b'}, false, false));
  EXPECT_TRUE(IsLast_ProtProcs({0, 0}, true, false));
  EXPECT_FALSE(IsLast_ProtProcs({0, 0}, false, false));  // an invalid key is never the last one
  InvalidateLast_ProtProcs();
  EXPECT_FALSE(IsLast_ProtProcs(a, true, false));
  ProtocolKeyRecord k = a;
  InvalidateKey_ProtProcs(k);
  EXPECT_EQ(k.KeyCode, 0);
  EXPECT_EQ(k.KeyChar, 0);
}

// Break keys: nine pieces keep the first eight valid keys; a one-character
// piece that names no key is that character; the text is rewritten.
TEST_F(ProtProcs, BreakKeysFromTheirText) {
  ProtocolEventRecord ev{};
  ev.Type = SeriesEvent_ProtTree;
  std::strcpy(ev.P.Series.BreakKeys, "a, b,c,,d,e,f,g,h,i");
  BreakKeyNameToKeys_ProtProcs(ev);
  for (int32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(ev.P.Series.Keys[k].KeyCode, Character_ANSIBase);
    EXPECT_EQ(ev.P.Series.Keys[k].KeyChar, "abcdefgh"[k]);
  }
  EXPECT_STREQ(ev.P.Series.BreakKeys, "a,b,c,d,e,f,g,h");
}

// Pasting lines after an END_IF inserts them behind it at one level less,
// after an IF into its body, and makes the pool modified; a pasted protocol
// header adds a protocol.
TEST_F(ProtProcs, PastedLinesGoBehindTheCurrentEvent) {
  Lines({"IF  ( 0.000s): TRUE", "Beep  ( 0.000s)", "END_IF", "Wait  ( 0.000s): rel 1.000s"});
  SetModified_ProtBase(false);
  DoScroll_ProtProcs(2);
  PutText_UiClipboard("SetDAC  ( 0.000s): DA-0 = 1.0000V\rSetDAC  ( 0.000s): DA-1 = 2.0000V");
  FromClipboard_ProtASCII();
  ASSERT_EQ(EventCount_ProtBase(Protocol_ProtBase), 6);
  for (int32_t i : {3, 4}) {
    const ProtocolEventRecord* e = GetEvent_ProtBase(Protocol_ProtBase, i);
    EXPECT_EQ(e->Type, SetDacEvent_ProtTree);
    EXPECT_EQ(e->Level, 0);
    EXPECT_EQ(e->P.SetDac.Channel, i - 3);
  }
  EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, 5)->Type, WaitEvent_ProtTree);
  EXPECT_EQ(CurrentEvent_ProtBase, 3);
  EXPECT_TRUE(Modified_ProtBase());

  // Behind the IF the lines go into its body, one level in.
  DoScroll_ProtProcs(0);
  PutText_UiClipboard("Beep  ( 0.000s)\rREPEAT  ( 0.000s): 2 x  0.000s\rBeep  ( 0.000s)\rEND_REPEAT");
  FromClipboard_ProtASCII();
  ASSERT_EQ(EventCount_ProtBase(Protocol_ProtBase), 10);
  const int16_t levels[] = {0, 1, 1, 2, 2, 1, 1, 0, 0, 0};
  const uint8_t types[] = {IfEvent_ProtTree, BeepEvent_ProtTree, RepeatEvent_ProtTree, BeepEvent_ProtTree,
                           EndRepeatEvent_ProtTree, BeepEvent_ProtTree, EndIfEvent_ProtTree};
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, i)->Level, levels[i]) << i;
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, i)->Type, types[i]) << i;

  PutText_UiClipboard("PROTOCOL  \"Pasted\"\rBeep  ( 0.000s)");
  FromClipboard_ProtASCII();
  ASSERT_EQ(Hook_Count_ProtBase(), 2);
  EXPECT_EQ(EventCount_ProtBase(GetProtocol_ProtBase(2)), 1);
}

// Switching protocols keeps each one's editor position; during a run only
// activation switches.
TEST_F(ProtProcs, SwitchingAndActivating) {
  Lines({"Beep  ( 0.000s)", "Beep  ( 0.000s)", "Beep  ( 0.000s)"});
  DoScroll_ProtProcs(2);
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  std::strcpy(Protocol_ProtBase->Name, "Second");
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  State_StimBase.ProtocolRunning = true;
  EXPECT_FALSE(SetProtocolByIndex_ProtProcs(1, 0));
  EXPECT_NE(Notebook().find("Cannot switch to a new protocol while executing one!"), std::string::npos);
  ActivateProtocol_ProtProcs(1);
  EXPECT_TRUE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Protocol_ProtBase, GetProtocol_ProtBase(1));
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
  EXPECT_EQ(ActiveProtIndex_ControlDialog, 1);
  State_StimBase.ProtocolRunning = false;
}

// The editor loads and saves its pool through the protocol file.
TEST_F(ProtProcs, TheEditorLoadsAndSavesThePool) {
  Lines({"Wait  ( 0.000s): rel 6.000s"});
  PushPath_UiResponder(At("saved.pro"));
  ASSERT_TRUE(Save_ProtDialog()) << LastAlert();
  EXPECT_FALSE(Modified_ProtBase());
  std::strcpy(Settings_Setup.ProtocolFile, At("saved.pro").c_str());
  Settings_Setup.NeverStored = false;
  ASSERT_TRUE(Load_ProtDialog(false, true));
  ASSERT_EQ(Hook_Count_ProtBase(), 1);
  EXPECT_EQ(Protocol_ProtBase, GetProtocol_ProtBase(1));
  EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, 0)->P.Wait.Time, 6.0);
  State_StimBase.ConfigLocked = true;
  EXPECT_TRUE(Load_ProtDialog(true, false));
  EXPECT_NE(Notebook().find("Cannot load new protocol: Configuration is locked."), std::string::npos);
  EXPECT_FALSE(Save_ProtProcs());
  State_StimBase.ConfigLocked = false;
}

// The control window's macro import fills the real pool: one protocol per
// numbered header, Command, Beep and comment events in order, each the
// current one in turn; the pool is written and read back as such.
TEST_F(ProtProcs, MacroImportFillsThePool) {
  Restore check(Hook_CheckMacroText_ProtMacros,
                [](ConstStringRef line) { return std::strstr(line.Chars, "Bad") == nullptr; });
  {
    std::ofstream out(At("import.mac"));
    out << "MACRO-FILE " << Hook_MacrosVersion_MacrosTools() << "\n  1: Imported\n  Osci Wipe\n  Bell\n; note\n"
        << "  Bad Item\n";
  }
  EXPECT_EQ(ReadMacroFile_ControlDialog(R(At("import.mac"))), 1);
  int32_t n = 0;
  ASSERT_TRUE(FindProtocol_ProtBase("Imported", n));
  ProtocolRecord* p = GetProtocol_ProtBase(n);
  ASSERT_EQ(EventCount_ProtBase(p), 4);
  const struct {
    uint8_t type;
    const char* text;
  } expected[] = {{CommandEvent_ProtTree, "  Osci Wipe"}, {BeepEvent_ProtTree, ""}, {CommentEvent_ProtTree, "; note"},
                  {CommandEvent_ProtTree, "#  Bad Item"}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(GetEvent_ProtBase(p, i)->Type, expected[i].type);
    EXPECT_STREQ(GetEvent_ProtBase(p, i)->P.Text.Text, expected[i].text);
  }
  EXPECT_EQ(CurrentEvent_ProtBase, 3);
}
