// Macro lines read, written, converted and played on a panel with an item of
// every value type, in both naming modes; macro-file headers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "MacroPanel.h"
#include "platform/ui/UiResponder.h"
#include "platform/sys/SysClock.h"
#include "remote/BatchComm.h"
#include "remote/MacrosTools.h"
#include "storage/IOBase.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/tests/IOTestFolder.h"

using namespace macrotest;

namespace {

// Storage the panel's items are bound to, one field per value type. A played line is checked by
// reading these fields directly.
struct Bound {
  double level = 0.0;
  float rate = 0.0f;
  int32_t count = 0;
  int16_t small = 0;
  uint16_t boxes = 0;
  bool flag = false;
  uint8_t mode = 0;
  char label[80] = "";
  double rs = 0.0;
  // Passes the panel pointers to these fields. Start resets them by assignment, so the addresses
  // stay valid for the panel that is bound next.
  Values Bind() { return Values{&level, &rate, &count, &small, &boxes, &flag, &mode, label, &rs}; }
};

// Each test begins with the panel open in slot 0 with separate names. TearDown undoes recording,
// playback and combined names, then restarts the module, so no state reaches the next test.
class MacroLines : public world::DialogWorld {
 protected:
  Bound bound;
  DialogRecord* panel = nullptr;

  void SetUp() override {
    world::DialogWorld::SetUp();
    Start(false);
  }
  void TearDown() override {
    // Tests may close a panel themselves, so each slot is shut only while still open.
    if (PanelSlot<0>().record.isOpen) Shutdown_ModDialog(&PanelSlot<0>().record);
    if (PanelSlot<1>().record.isOpen) Shutdown_ModDialog(&PanelSlot<1>().record);
    SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, world::Ref(""), 0);
    PlaybackActive_MacrosTools = false;
    CombinedNames_MacEnv = false;
    InitModule_MacrosTools();
    world::DialogWorld::TearDown();
  }
  // The module, the menu and the panel in one naming mode.
  void Start(bool combined) {
    // Start can run again within a test to switch naming mode. The previous panel is closed first
    // so that slot 0 can be reopened.
    if (panel != nullptr && panel->isOpen) Shutdown_ModDialog(panel);
    CombinedNames_MacEnv = combined;
    // The module and menu are set up again after the mode flag changes.
    InitModule_MacrosTools();
    MakeMacrosMenu();
    bound = Bound{};
    panel = OpenPanel<0>("Macro Panel", "MPanel", bound.Bind());
    ASSERT_NE(panel, nullptr);
  }

  // named is what the extraction returned. rest is what extraction left in the line buffer.
  struct Parsed {
    bool named;
    ItemValueRecord record;
    std::string rest;
  };
  // strncpy into a zero-filled 256-byte buffer copies at most 255 characters, so the text always
  // ends in a NUL. keyMode lets a line reach items without the macro flag.
  static Parsed Parse(const std::string& line, bool keyMode = false) {
    Parsed p{false, {}, ""};
    char text[256] = "";
    std::strncpy(text, line.c_str(), 255);
    p.named = ExtractMacroItem_MacrosTools(text, p.record, keyMode, false);
    p.rest = text;
    return p;
  }
  static std::string Write(const ItemValueRecord& r) {
    char text[256] = "";
    EXPECT_TRUE(MacroItemToText_MacrosTools(r, text));
    return text;
  }
  // ExecuteString_MacrosTools works on a writable copy of the line.
  static bool Play(const std::string& line) {
    char text[256] = "";
    std::strncpy(text, line.c_str(), 255);
    return ExecuteString_MacrosTools(text);
  }
  static std::string Converted(const std::string& line, bool keepIndent) {
    char text[256] = "";
    std::strncpy(text, line.c_str(), 255);
    ReplaceIDAndName_MacrosTools(text, keepIndent);
    return text;
  }
};

TEST_F(MacroLines, LinesThatNameNothing) {
  // These are comments, lines with no item after the dialog or menu, names that match nothing, a
  // quoted number, and an item index past the end. Also included is Hidden, which is not reachable
  // outside key mode.
  for (const char* line : {"", "    ", "; MPanel Go", "MPanel", "MPanel   ", "@", "@ Macros", "@ Nomenu Alpha",
                           "@ Macros Missing", "Nobody Go", "MPanel Nothing 5", "MPanel \"1\"", "MPanel 99 1",
                           "MPanel Hidden", "@ Macros 99"}) {
    const Parsed p = Parse(line);
    EXPECT_FALSE(p.named) << '"' << line << '"';
    EXPECT_EQ(p.record.item, 0) << '"' << line << '"';
  }
  // A line of a closed dialog names nothing either.
  Shutdown_ModDialog(panel);
  // The same reference that names Go while the panel is open names nothing once it is closed.
  EXPECT_FALSE(Parse("MPanel Go").named);
}

TEST_F(MacroLines, ValuesAreReadByTheItemsType) {
  struct Case {
    const char* line;
    int32_t item;
    std::string rest;
  };
  // "MPanel 1" names Go by its number. Lowercase names and extra blanks are still matched.
  const Case cases[] = {
      // A reference alone is left in the line: no value follows it.
      {"MPanel Go", Go, "MPanel Go"},
      {"  mpanel  go  ", Go, ""},
      {"MPanel 1", Go, "MPanel 1"},
      {"MPanel Level      500.00mV", Level, "500.00mV"},
      {"MPanel Level: 5", Level, "5"},
      {"MPanel Rate  2.5kHz", Rate, "2.5kHz"},
      {"MPanel Count  -25 ms", Count, "-25 ms"},
      {"MPanel Small 123", Small, "123"},
      {"MPanel Boxes  00000101, 2", Boxes, "00000101, 2"},
      {"MPanel Flag  true", Flag, "true"},
      {"MPanel Mode    2; fast", Mode, "2; fast"},
      {"MPanel Label 'say \"hi\"'", Label, "'say \"hi\"'"},
      {"MPanel Rs   2.5MO", Rs, "2.5MO"},
      {"MPanel Rs   3M\xBD", Rs, "3M\xBD"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.line);
    EXPECT_TRUE(p.named) << c.line;
    EXPECT_EQ(p.record.item, c.item) << c.line;
    EXPECT_STREQ(p.record.dialogName, "MPANEL") << c.line;
    EXPECT_EQ(p.rest, c.rest) << c.line;
  }
  EXPECT_DOUBLE_EQ(Parse("MPanel Level      500.00mV").record.value.longReal, 0.5);
  // A bare 5 takes the same scale as the mV written in the line above, so it reads as 0.005.
  EXPECT_DOUBLE_EQ(Parse("MPanel Level: 5").record.value.longReal, 0.005);
  EXPECT_FLOAT_EQ(Parse("MPanel Rate  2.5kHz").record.value.real, 2500.0f);
  EXPECT_EQ(Parse("MPanel Count  -25 ms").record.value.int32, -25);
  EXPECT_EQ(Parse("MPanel Small 123").record.value.int16, 123);
  const ItemValueRecord boxes = Parse("MPanel Boxes  00000101, 2").record;
  // "00000101" is read as binary 101, which is index 5. The number after the comma becomes the bit
  // number.
  EXPECT_EQ(boxes.value.words.index, 5);
  EXPECT_EQ(boxes.value.words.bitNumber, 2);
  EXPECT_EQ(Parse("MPanel Mode    2; fast").record.value.words.index, 2);
  // Single quotes delimit the text, and the double quotes inside it are kept. An unquoted label
  // takes all the remaining words.
  EXPECT_STREQ(Parse("MPanel Label 'say \"hi\"'").record.text, "say \"hi\"");
  EXPECT_STREQ(Parse("MPanel Label plain words").record.text, "plain words");
  EXPECT_DOUBLE_EQ(Parse("MPanel Rs   2.5MO").record.value.longReal, 2.5);
  EXPECT_DOUBLE_EQ(Parse("MPanel Rs   3M\xBD").record.value.longReal, 3.0);
  for (const char* yes : {"MPanel Flag 1", "MPanel Flag true", "MPanel Flag T", "MPanel Flag 9"})
    EXPECT_TRUE(Parse(yes).record.value.boolean) << yes;
  for (const char* no : {"MPanel Flag 0", "MPanel Flag no", "MPanel Flag ", "MPanel Flag"})
    EXPECT_FALSE(Parse(no).record.value.boolean) << no;
  // Item references alone carry a zero value, a trailing blank or not.
  EXPECT_EQ(Parse("MPanel Count").record.value.int32, 0);
  // Items without the macro flag are reached by key lines only.
  EXPECT_EQ(Parse("MPanel Hidden", true).record.item, Hidden);
}

TEST_F(MacroLines, KeyLinesAssignKeys) {
  // The trailing words fill the key record: key code 2, character 'x', modifier value 1, and not
  // front-only.
  Parsed p = Parse("MPanel Go Key Char x command back");
  EXPECT_TRUE(p.named);
  EXPECT_TRUE(p.record.keyAssignment);
  EXPECT_FALSE(p.record.secondKey);
  EXPECT_EQ(p.record.keyCode, 2);
  EXPECT_EQ(p.record.character, 'x');
  EXPECT_EQ(p.record.modifiers, 1);
  EXPECT_FALSE(p.record.frontOnly);
  // The keyword is matched in any case. "Key2" also sets secondKey, and F5 gives code 29 in each
  // form.
  for (const char* line : {"MPanel Mode KEY F5", "MPanel Mode key F5", "MPanel Mode Key2 F5"}) {
    p = Parse(line);
    EXPECT_TRUE(p.record.keyAssignment) << line;
    EXPECT_EQ(p.record.keyCode, 29) << line;
    EXPECT_EQ(p.record.secondKey, std::strstr(line, "Key2") != nullptr) << line;
  }
  // An unknown key leaves the item with a zero value.
  p = Parse("MPanel Go Key Tab");
  EXPECT_EQ(p.record.item, Go);
  EXPECT_FALSE(p.record.keyAssignment);

  // Played: a key file line reaches items without the macro flag.
  char line[256] = "MPanel Hidden Key F7";
  // Key lines applied by ExecuteKeyString_MacrosTools change the item's own key fields. Here F7 is
  // stored as code 31.
  EXPECT_TRUE(ExecuteKeyString_MacrosTools(line));
  EXPECT_EQ(panel->items[Hidden]->keyCode, 31);
  std::strcpy(line, "MPanel Mode Key2 Char m");
  EXPECT_TRUE(ExecuteKeyString_MacrosTools(line));
  EXPECT_EQ(panel->items[Mode]->specific.list.secondKeyChar, 'm');
}

TEST_F(MacroLines, MenuLines) {
  const int16_t menu = Menu().menu;
  Parsed p = Parse("@ Macros Alpha");
  EXPECT_TRUE(p.named);
  // Item -2 marks a menu entry. The value is the entry's number: Alpha is 1 and "Beta Gamma" is 2.
  EXPECT_EQ(p.record.item, -2);
  EXPECT_EQ(int16_t(p.record.menu), menu);
  EXPECT_EQ(p.record.value.int32, 1);
  EXPECT_STREQ(p.record.dialogName, "@");
  EXPECT_EQ(Parse("@  Macros:\"Beta Gamma\"").record.value.int32, 2);
  EXPECT_EQ(Parse("@ Macros 2").record.value.int32, 2);
  // CHECK on a checked item does nothing; UNCHECK chooses it.
  CheckItem_ModMenus(menu, 2, true);
  p = Parse("@ Macros \"Beta Gamma\" CHECK");
  EXPECT_TRUE(p.named);
  // The entry is already checked, so CHECK has nothing to do and the record carries value 0 and no
  // text.
  EXPECT_EQ(p.record.value.int32, 0);
  EXPECT_STREQ(p.record.text, "");
  EXPECT_EQ(Parse("@ Macros \"Beta Gamma\" uncheck").record.value.int32, 2);
  // A function key goes to the table at once; a quoted key is a record.
  EXPECT_FALSE(Parse("@ Macros \"Beta Gamma\" KEY F5").named);
  EXPECT_EQ(TempFKeys_MacrosTools[1], 5);
  EXPECT_FALSE(Parse("@ Macros \"Beta Gamma\" KEY F16").named);
  EXPECT_EQ(TempFKeys_MacrosTools[1], 5);
  p = Parse("@ Macros Alpha KEY \"\"");
  EXPECT_TRUE(p.record.keyAssignment);
  EXPECT_EQ(p.record.character, 0);
  p = Parse("@ Macros Alpha KEY \"^c\"");
  // A caret names a control character: 'c' - 64 is 35.
  EXPECT_EQ(p.record.character, 'c' - 64);

  // Played through the first dialog of the list.
  ASSERT_TRUE(Play("@ Macros Alpha"));
  EXPECT_EQ(Menu().alpha, 1);
  ASSERT_TRUE(Play("@ Macros \"Beta Gamma\" CHECK"));
  // The entry was checked above, so the CHECK line does not choose it and beta stays 0.
  EXPECT_EQ(Menu().beta, 0);
  ASSERT_TRUE(Play("@ Macros \"Beta Gamma\" UNCHECK"));
  EXPECT_EQ(Menu().beta, 1);
  // UNCHECK chooses the entry once and leaves it unchecked.
  EXPECT_FALSE(GetItemChecked_ModMenus(menu, 2));
  ASSERT_TRUE(Play("@ Macros Alpha KEY \"k\""));
  char key = 0;
  GetCommandKey_ModMenus(menu, 1, key);
  EXPECT_EQ(key, 'k');

  int16_t m = 0;
  int16_t item = 0;
  // The trailing CHECK does not stop the entry from being resolved. A dialog line is not a menu
  // entry and fails.
  EXPECT_TRUE(GetMenuEntry_MacrosTools(world::Ref("@ Macros Alpha CHECK"), m, item));
  EXPECT_EQ(m, menu);
  EXPECT_EQ(item, 1);
  EXPECT_FALSE(GetMenuEntry_MacrosTools(world::Ref("MPanel Go"), m, item));
}

// Every value a panel item holds is written as a line that reads back to
// the same value, in both naming modes.
TEST_F(MacroLines, WrittenLinesReadBack) {
  for (const bool combined : {false, true}) {
    Start(combined);
    bound.level = -0.125;
    bound.rate = 2500.0f;
    bound.count = -42;
    bound.small = 321;
    bound.boxes = 0x85;
    bound.flag = true;
    bound.mode = 2;
    std::strcpy(bound.label, "it's \"quoted\"");
    bound.rs = 4.7;
    for (int32_t item = Go; item <= Rs; ++item) {
      // Both records start zeroed, and the parsed one is zeroed too. The memcmp over the whole
      // value union below therefore also compares the bytes a type leaves unused.
      ItemValueRecord r{};
      StoreItemValue_ModDialog(panel, item, r, false);
      const std::string line = Write(r);
      const Parsed p = Parse(line);
      ASSERT_TRUE(p.named) << line;
      EXPECT_EQ(p.record.item, item) << line;
      EXPECT_EQ(std::memcmp(&p.record.value, &r.value, sizeof r.value), 0) << line;
      EXPECT_STREQ(p.record.text, r.text) << line;
      // The name column: separate names pad to 19, combined to 30.
      if (item == Small) {
        const std::string name = combined ? "  MacroPanel_Small" : "  MPanel  Small";
        EXPECT_EQ(line.rfind(name, 0), 0u) << line;
        // The value is expected to begin at 19 + 8 = 27 with separate names and at 30 + 8 = 38
        // with combined names.
        EXPECT_EQ(line.find_first_not_of(' ', name.size()), size_t(combined ? 30 : 19) + 8) << line;
      }
    }
    EXPECT_EQ(Write([] {
                ItemValueRecord m{};
                m.item = -2;
                m.menu = uint32_t(Menu().menu);
                m.value.int32 = 2;
                GetMenuName_ModMenus(Menu().menu, m.text);
                return m;
              }()),
              combined ? "  Macros_BetaGamma" : "  @  Macros        \"Beta Gamma\"");
  }
  // A word naming both a menu and a dialog is the menu's.
  ASSERT_NE(OpenPanel<1>("Macros", "MacrosID", bound.Bind()), nullptr);
  EXPECT_EQ(Parse("Macros_Alpha").record.item, -2);
  EXPECT_EQ(Parse("MacroPanel_Go").record.item, Go);
  EXPECT_FALSE(Parse("MPanel Go").named);
}

TEST_F(MacroLines, SeparateNamesConvertToCombinedNames) {
  struct Case {
    const char* line;
    bool keepIndent;
    const char* converted;
  };
  // keepIndent decides whether the leading blanks survive. A line naming an unknown dialog loses
  // its reference but keeps its value text. Comments and empty lines pass through unchanged.
  const Case cases[] = {
      {"  @  Macros  \"Beta Gamma\"", true, "  Macros_BetaGamma"},
      {"  @  Macros  \"Beta Gamma\"  CHECK", false, "Macros_BetaGamma  CHECK"},
      {"@ Macros Alpha KEY \"a\"", false, "Macros_Alpha KEY \"a\""},
      {"@ Kova6 Gain", false, "AmplMenu_Gain"},
      {"  MPanel  Level        500.00mV", true, "  MacroPanel_Level        500.00mV"},
      {"MPanel Go", false, "MacroPanel_Go"},
      {"  Nobody  Level   5mV", false, "   5mV"},
      {"; MPanel Go", true, "; MPanel Go"},
      {"", true, ""},
  };
  // Conversion goes through the names of the panel opened in combined mode.
  Start(true);
  for (const Case& c : cases) EXPECT_EQ(Converted(c.line, c.keepIndent), c.converted) << c.line;
  // What a converted line names in combined names.
  EXPECT_EQ(Parse(Converted("  MPanel  Level        500.00mV", true)).record.item, Level);
}

TEST_F(MacroLines, PlayingALine) {
  ASSERT_TRUE(Play("  MPanel  Level        500.00mV"));
  EXPECT_DOUBLE_EQ(bound.level, 0.5);
  EXPECT_EQ(PanelSlot<0>().actions, 1);
  // The item's previous value went to its dialog's last value.
  EXPECT_EQ(panel->lastValue.item, Level);
  // The previous level was Bound's default of 0.
  EXPECT_DOUBLE_EQ(panel->lastValue.value.longReal, 0.0);
  ASSERT_TRUE(Play("MPanel Go"));
  EXPECT_EQ(PanelSlot<0>().presses, 1);
  ASSERT_TRUE(Play("MPanel Label \"new text\""));
  EXPECT_STREQ(bound.label, "new text");
  // Comments and lines naming nothing do nothing and fail nothing.
  EXPECT_TRUE(Play("; MPanel Go"));
  // Hidden is not a macro item, so the play succeeds without pressing anything.
  EXPECT_TRUE(Play("MPanel Hidden"));
  EXPECT_EQ(PanelSlot<0>().presses, 1);

  // Refused while a macro is recorded.
  SetRecordMode_MacrosTools(true, NoNotify_MacrosTools, nullptr, nullptr, world::Ref("Prot"), 34);
  EXPECT_FALSE(Play("MPanel Go"));
  EXPECT_EQ(PanelSlot<0>().presses, 1);
  // The refusal is written to the notebook as its last line.
  EXPECT_NE(world::NotebookLines().back().find(" ## Cannot start macro interpreter while a macro is recording ## "),
            std::string::npos);
  SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, world::Ref(""), 0);

  // The playback flag a line finds is the one it leaves.
  PlaybackActive_MacrosTools = true;
  EXPECT_TRUE(Play("MPanel Go"));
  EXPECT_TRUE(PlaybackActive_MacrosTools);
  // Recording cannot start during a playback: the playback is aborted.
  SetRecordMode_MacrosTools(true, NoNotify_MacrosTools, nullptr, nullptr, world::Ref("Prot"), 34);
  EXPECT_FALSE(RecordingActive_ModDialog);
  EXPECT_FALSE(PlaybackActive_MacrosTools);
  EXPECT_EQ(world::NotebookLines().back(), "Macros playback aborted.");
  // With playback over, the wait returns at once.
  EXPECT_TRUE(WaitForMacroCompletion_MacrosTools());
}

// The batch link's "Set " and "Get " through the real macro interpreter: a
// controller sets items of the open panel and reads them back.
TEST_F(MacroLines, TheLinksSetAndGetPlayAndReadItems) {
  IOTestFolder folder;
  // The folder is made private (0700) before the link's files are placed in it.
  chmod(folder.Root().c_str(), 0700);
  const std::string in = folder / "K5Batch.In", out = folder / "K5Batch.Out";
  InitModule_BatchComm();
  Assign_Strings(InFile_BatchComm, Ref(in));
  Assign_Strings(OutFile_BatchComm, Ref(out));
  const int32_t keptEnds = LineEndMode_IOBase;
  // The line-end mode is saved here and restored at the end, since this test changes a shared
  // setting.
  LineEndMode_IOBase = 2;
  // O_TRUNC replaces the whole input file on each write. ASSERT failures inside the lambda leave
  // only the lambda.
  auto write = [&](const std::string& text) {
    const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
  };
  // The input file exists and is empty before the link starts.
  write("");
  ASSERT_TRUE(Startup_BatchComm(false, false, 1, 0));
  // The answer is expected to begin with this same first line. Set lines give no output, and a
  // name the panel lacks gives the syntax error that ends the answer.
  write("+00000001\n"
        "Set MPanel Level 250mV\n"
        "Set MPanel Label \"from afar\"\n"
        "Set MPanel Go\n"
        "Get MPanel Level\n"
        "Get MPanel Label\n"
        "GetItemStatus MPanel Hidden\n"
        "Get MPanel Nothing\n");
  // A second later (the world's virtual clock) the poll interval is over.
  Advance_SysClock(1.0);
  ASSERT_TRUE(Process_BatchComm(nullptr, nullptr, nullptr));
  EXPECT_DOUBLE_EQ(bound.level, 0.25);
  EXPECT_STREQ(bound.label, "from afar");
  EXPECT_EQ(PanelSlot<0>().presses, 1);
  std::ifstream answer(out);
  std::string all((std::istreambuf_iterator<char>(answer)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all,
            "+00000001\n"
            "Get Level    250.00 mV\n"
            "Get Label from afar\n"
            "GetItemStatus Hidden  = Enabled, Visible, Executable\n"
            "error_syntax: \"Get \"\n");
  // The link is shut and the module reset so that no files stay assigned to later tests.
  Shutdown_BatchComm();
  InitModule_BatchComm();
  LineEndMode_IOBase = keptEnds;
}

// A wait with the playback flag left set returns after one pass of the
// owner's relative procedure instead of holding the program.
TEST_F(MacroLines, WaitingNeverHoldsTheProgram) {
  // The counter is static because a lambda without captures is passed where a plain procedure is
  // expected.
  static int32_t passes = 0;
  passes = 0;
  SetRecordMode_MacrosTools(true, NoNotify_MacrosTools, nullptr, [] { ++passes; }, world::Ref("Prot"), 34);
  // The counter is reset again after recording is switched on, so only the waits' calls are
  // counted.
  passes = 0;
  PlaybackActive_MacrosTools = true;
  EXPECT_TRUE(WaitForMacroCompletion_MacrosTools());
  EXPECT_EQ(passes, 1);
  PlaybackActive_MacrosTools = false;
  // With the flag cleared, the wait does not call the procedure at all.
  EXPECT_TRUE(WaitForMacroCompletion_MacrosTools());
  EXPECT_EQ(passes, 1);
}

TEST_F(MacroLines, TheBeforeRecordProcedureHearsEverySwitch) {
  // The vector is static for the same reason as in the test above: the procedure is a lambda
  // without captures.
  static std::vector<bool> heard;
  heard.clear();
  SetBeforeRecordProc_MacrosTools([](bool on) { heard.push_back(on); });
  SetRecordMode_MacrosTools(true, NoNotify_MacrosTools, nullptr, nullptr, world::Ref("Prot"), 34);
  SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, world::Ref(""), 0);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

// The Help menu's listings: menu items, then the open dialogs' items, names
// only or macro items with their value types.
TEST_F(MacroLines, ListingsNameMenuAndDialogItems) {
  // Returns only the notebook lines that the given listing added, by skipping as many lines as
  // were there before it ran.
  auto listed = [](void (*list)()) {
    const size_t before = world::NotebookLines().size();
    list();
    const std::vector<std::string> lines = world::NotebookLines();
    return std::vector<std::string>(lines.begin() + std::ptrdiff_t(before), lines.end());
  };
  auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  std::vector<std::string> lines = listed(ListMacroItems_MacrosTools);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), ";    MENU items:");
  EXPECT_TRUE(has(lines, "  @  Macros        \"Beta Gamma\""));
  EXPECT_TRUE(has(lines, ";    DIALOG macro items:"));
  EXPECT_TRUE(has(lines, ";    DIALOG: \"MPanel\" = \"Macro Panel\""));
  EXPECT_TRUE(has(lines, "  MPanel  Go"));
  EXPECT_TRUE(has(lines, "  MPanel  Level    real"));
  EXPECT_TRUE(has(lines, "  MPanel  Count    integer"));
  EXPECT_TRUE(has(lines, "  MPanel  Boxes    set16"));
  EXPECT_TRUE(has(lines, "  MPanel  Flag     boolean"));
  EXPECT_TRUE(has(lines, "  MPanel  Mode     list index"));
  EXPECT_TRUE(has(lines, "  MPanel  Label    string"));
  // Hidden lacks the macro flag, so only the full item listing names it.
  EXPECT_FALSE(has(lines, "  MPanel  Hidden"));
  lines = listed(ListItems_MacrosTools);
  EXPECT_TRUE(has(lines, ";    DIALOG items:"));
  EXPECT_TRUE(has(lines, "  MPanel  Hidden"));
  EXPECT_TRUE(has(lines, "  MPanel  Level"));
  // A list whose entries carry marks has a second integer.
  panel->items[Mode]->specific.list.firstMark = 1;
  EXPECT_TRUE(has(listed(ListMacroItems_MacrosTools), "  MPanel  Mode     list index + 2. integer"));
  Start(true);
  lines = listed(ListMacroItems_MacrosTools);
  EXPECT_TRUE(has(lines, "  Macros_BetaGamma"));
  EXPECT_TRUE(has(lines, ";    DIALOG: \"MacroPanel\""));
  // "  MacroPanel_Level" has 18 characters, and 12 blanks pad it to column 30.
  EXPECT_TRUE(has(lines, "  MacroPanel_Level" + std::string(12, ' ') + "real"));
}

class MacroFiles : public MacroLines {
 protected:
  IOTestFolder folder;

  // LoadMacroHeader on a file holding text; the header line it read.
  bool Header(const std::string& text, bool& convert, std::string& line, bool alert = true) {
    const std::string path = folder / "Test.mac";
    std::ofstream(path, std::ios::binary) << text;
    ByteFile file{};
    char buffer[256] = "";
    const bool ok = LoadMacroHeader_MacrosTools(Ref(path), MacrosVersion_MacrosTools, alert, true, buffer, convert,
                                                file);
    line = buffer;
    if (ok) {
      char next[256] = "";
      int32_t count = 255;
      ReadLine_IOBytes(file, count, next);
      line += std::string("|") + next;
      Close_IOBytes(file);
    }
    return ok;
  }
};

TEST_F(MacroFiles, HeadersAreCheckedForTagAndVersion) {
  bool convert = true;
  std::string line;
  EXPECT_TRUE(Header("MACRO-FILE 900\nnext\n", convert, line));
  // A 900 file read with separate names needs no conversion.
  EXPECT_FALSE(convert);
  EXPECT_EQ(line, "MACRO-FILE 900|next");
  EXPECT_TRUE(Asked_UiResponder().empty());

  Start(true);
  EXPECT_TRUE(Header("MACRO-FILE 920; comment\nnext\n", convert, line));
  EXPECT_FALSE(convert);
  // A file of separate names is taken without a question, to be converted.
  EXPECT_TRUE(Header("MACRO-FILE  900\r\n", convert, line));
  EXPECT_TRUE(convert);
  EXPECT_TRUE(Asked_UiResponder().empty());
  // The tag is case-sensitive.
  EXPECT_FALSE(Header("macro-file 920\n", convert, line));
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder().back().message.rfind("Not a macro file: \"", 0), 0u);
  // With alert off, the same refusal asks no question.
  EXPECT_FALSE(Header("macro-file 920\n", convert, line, false));
  EXPECT_EQ(Asked_UiResponder().size(), 1u);
  // Another version asks; Return (Cancel) refuses, "Load anyway" loads.
  EXPECT_FALSE(Header("MACRO-FILE 920x\n", convert, line));
  ASSERT_EQ(Asked_UiResponder().size(), 2u);
  EXPECT_EQ(Asked_UiResponder().back().message.find("Version conflict in Macro file: "), 0u);
  EXPECT_NE(Asked_UiResponder().back().message.find("required: 920"), std::string::npos);
  EXPECT_NE(Asked_UiResponder().back().message.find("in file: \" 920x\""), std::string::npos);
  // A queued press of button 2 answers the next version question, so the 910 file is loaded.
  PushButton_UiResponder(2);  // "Load anyway"
  EXPECT_TRUE(Header("MACRO-FILE 910\nnext\n", convert, line));
  EXPECT_EQ(line, "MACRO-FILE 910|next");
  // An empty file cannot be read.
  EXPECT_FALSE(Header("", convert, line, false));
  EXPECT_EQ(line.rfind("Error reading '", 0), 0u) << line;
}

TEST_F(MacroFiles, MissingFilesAreReportedOnlyWhenAsked) {
  const std::string missing = folder / "None.mac";
  for (const bool report : {false, true}) {
    const size_t before = world::NotebookLines().size();
    ByteFile file{};
    char line[256] = "";
    bool convert = false;
    // The error text goes into the line either way. Only report adds a notebook line, and no
    // question is asked.
    EXPECT_FALSE(LoadMacroHeader_MacrosTools(Ref(missing), 900, false, report, line, convert, file));
    EXPECT_EQ(std::string(line).rfind("Error reading '" + missing + "':  ", 0), 0u);
    EXPECT_EQ(world::NotebookLines().size(), before + (report ? 1 : 0));
    EXPECT_TRUE(Asked_UiResponder().empty());
  }
}

TEST_F(MacroFiles, KeyFilesOfSeparateNamesAreConvertedInCombinedNames) {
  Start(true);
  const std::string path = folder / "Quorix.key";
  std::ofstream(path) << "MACRO-FILE 900\n  @  Macros  \"Beta Gamma\"  Key F3\n  MPanel  Go  Key Char g\n";
  int32_t table[KeyEntries_MacrosTools];
  // The separate names are converted in combined mode with no question asked. F3 reaches the table
  // and Char g reaches Go's key.
  ASSERT_TRUE(LoadKeys_MacrosTools(Ref(path), table, 3, true));
  EXPECT_EQ(table[1], 3);
  EXPECT_EQ(panel->items[Go]->keyChar, 'g');
  EXPECT_TRUE(Asked_UiResponder().empty());
}

TEST_F(MacroFiles, KeyFilesReadWhileRecordingStopAtTheirFirstLine) {
  const std::string path = folder / "Quorix.key";
  std::ofstream(path) << "MACRO-FILE 900\n; keys\n  @  Macros  \"Beta Gamma\"  Key F3\n";
  int32_t table[KeyEntries_MacrosTools];
  // The table is filled with 9 first, which shows that the load overwrote every entry.
  for (int32_t& k : table) k = 9;
  SetRecordMode_MacrosTools(true, NoNotify_MacrosTools, nullptr, nullptr, world::Ref("Prot"), 34);
  ASSERT_TRUE(LoadKeys_MacrosTools(Ref(path), table, KeyEntries_MacrosTools - 1, false));
  // While recording, the load succeeds but the table comes back all zero. The key line after the
  // comment is not applied.
  for (int32_t k : table) EXPECT_EQ(k, 0);
}

}  // namespace
