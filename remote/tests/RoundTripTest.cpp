// A session driven as a person drives it (clicks, typing, a popup list, a
// command key, a menu command) in two windows whose items hold configuration
// values, recorded into a macro file. Played from a fresh start the file
// leaves the same configuration file byte for byte; the session recorded
// again from a fresh start gives the same macro file. Both naming modes.
// Then the macro file as the control window imports it, and its lines as
// protocols play them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MacroPanel.h"
#include "display/ControlDialog.h"
#include "platform/sys/tests/Restore.h"
#include "protocols/ProtMacros.h"
#include "remote/MacrosTools.h"
#include "storage/Setup.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

using namespace macrotest;

namespace {

float rate0 = 0.0f;
float rate1 = 0.0f;
std::vector<std::string> recorded;

// The recording owner, as the protocol editor is one: each step's line.
bool Notify(const ItemValueRecord& step) {
  char line[256] = "";
  if (MacroItemToText_MacrosTools(step, line) && line[0] != 0) recorded.emplace_back(line);
  return true;
}

void BetaToggles() {
  BetaChosen();
  Settings_Setup.VerifyExit = !Settings_Setup.VerifyExit;
}

class RoundTrip : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  DialogRecord* first = nullptr;
  DialogRecord* second = nullptr;
  static inline bool stop = false;

  void TearDown() override {
    Close();
    SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, world::Ref(""), 0);
    CombinedNames_MacEnv = false;
    InitModule_MacrosTools();
    world::DialogWorld::TearDown();
  }
  void Close() {
    for (DialogRecord* d : {first, second})
      if (d != nullptr && d->isOpen) Shutdown_ModDialog(d);
  }

  // The program as it starts: the default configuration, the menu, both
  // windows on configuration values.
  void FreshStart(bool combined) {
    Close();
    world::DialogWorld::TearDown();
    world::DialogWorld::SetUp();
    CombinedNames_MacEnv = combined;
    // The delivered program's configuration, on the buffers the dialog
    // system started with.
    LineEndMode_IOBase = 2;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    InitModule_StimBase();
    Assign_Strings(ProgramName_StimBase, "Quorix");
    Assign_Strings(TextVersion_StimBase, "v2x90, 03-Oct-2015");
    InitSettings_SetupProcs(false);
    InitModule_MacrosTools();
    MakeMacrosMenu();
    SetItemProc_ModMenus(Menu().menu, 2, BetaToggles);
    rate0 = rate1 = 0.0f;
    ConfigurationRecord& s = Settings_Setup;
    first = OpenPanel<0>("Macro Panel", "MPanel",
                         Values{&s.VCAmplitude, &rate0, &s.NotebookLength, &s.OsciLeft, &s.Graph3D, &s.OsciShow,
                                &s.MaxStimTraces, s.CommonPath, &s.CCAmplitude});
    second = OpenPanel<1>("Second Panel", "SPanel",
                          Values{&s.TestAmplitude, &rate1, &s.OnlineSweeps, &s.OsciTop, &s.DrawKind[0], &s.CtrlShow,
                                 &s.PgfViewKind, s.PgfFile, &s.TestVScale});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (DialogRecord* d : {first, second}) {
      for (int32_t item : {Level, Rate, Count, Small, Rs}) d->items[item]->clickEdits = true;
      SetCommandKey_ModDialogUt(d, Go, 2, d == first ? 'g' : 'h', 0, false, false);
      Update_ModDialog(d);
    }
    Run(first);
  }

  // --- A person at the screen.

  static void Filter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool fromLoop) {
    EventRecord pending;
    if (fromLoop && code == 0 && !EventAvail_UiEvents(EveryEvent_UiEvents, pending)) stop = true;
  }
  static void Run(DialogRecord* d) {
    stop = false;
    Execute_ModDialogLoop(d->terminal, d, Filter, stop);
  }
  static GfxPoint Global(DialogRecord* d, int32_t h, int32_t v) {
    int32_t gh = 0;
    int32_t gv = 0;
    LocalToGlobal_ModDialogTools(d, h, v, gh, gv);
    return GfxPoint{int16_t(gv), int16_t(gh)};
  }
  static void Press(DialogRecord* d, int32_t item, int32_t dx = 4) {
    const GfxRect& f = d->items[item]->frame;
    const GfxPoint p = Global(d, f.left + dx, (f.top + f.bottom) / 2);
    PostMouseMove_UiEvents(p.h, p.v, 0);
    if (d->items[item]->kind == Drag_ItemKind)
      PostMouseDown_UiEvents(p.h, p.v, 0);
    else
      PostClick_UiEvents(p.h, p.v, 0);
  }
  static void Click(DialogRecord* d, int32_t item, int32_t dx = 4) {
    Press(d, item, dx);
    Run(d);
  }
  // The line opens with the click; the text and Return follow.
  static void TypeInto(DialogRecord* d, int32_t item, const char* text) {
    Press(d, item);
    PostText_UiEvents(text);
    PostKey_UiEvents(KeyReturn_UiEvents, '\r', 0);
    Run(d);
  }
  // Presses the list, moves down `entries` entries from the current one and
  // releases there.
  static void Choose(DialogRecord* d, int32_t entries) {
    const DialogItem& it = *d->items[Mode];
    const GfxPoint press = Global(d, it.frame.left + 30, (it.frame.top + it.frame.bottom) / 2);
    PostMouseMove_UiEvents(press.h, press.v, 0);
    PostMouseDown_UiEvents(press.h, press.v, 0);
    GfxPoint p = press;
    for (int32_t k = 0; k < entries; ++k) {
      p.v = int16_t(p.v + 18);
      PostMouseMove_UiEvents(p.h, p.v, 0);
    }
    PostMouseUp_UiEvents(p.h, p.v, 0);
    Run(d);
  }
  static void Key(DialogRecord* d, char c) {
    PostKey_UiEvents(5, c, 0);
    Run(d);
  }
  static void MenuCommand(DialogRecord* d, int16_t item) {
    ASSERT_TRUE(PostMenuChoice_UiEvents(Menu().menu, item));
    Run(d);
  }

  // The session: every value type in both windows, a list, a command key, a
  // menu command.
  void Session() {
    TypeInto(first, Level, "-12.5");
    TypeInto(first, Rate, "2.5k");
    TypeInto(first, Count, "250");
    TypeInto(first, Small, "-17");
    Click(first, Boxes, 4 + 14 * 3);
    Click(first, Flag);
    Choose(first, 2);
    TypeInto(first, Label, "/data/today");
    TypeInto(first, Rs, "4.7");
    Click(first, Go);
    Key(first, 'g');
    MenuCommand(first, 2);
    TypeInto(second, Level, "0.75");
    TypeInto(second, Count, "12");
    Click(second, Boxes, 4);
    Click(second, Flag);
    Choose(second, 1);
    TypeInto(second, Label, "pool.pgf");
    MenuCommand(second, 1);
    Key(second, 'h');
  }

  std::string Record() {
    recorded.clear();
    SetRecordMode_MacrosTools(true, Notify, nullptr, nullptr, world::Ref("Prot"), 34);
    Session();
    SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, world::Ref(""), 0);
    std::string file = std::string(FileTag_MacrosTools) + " " + std::to_string(MacrosVersion_MacrosTools) + "\n";
    for (const std::string& line : recorded) file += line + "\n";
    return file;
  }

  // Plays a macro file line by line, as a key file is read.
  void PlayFile(const std::string& path) {
    ByteFile file{};
    char line[256] = "";
    bool convert = false;
    ASSERT_TRUE(
        LoadMacroHeader_MacrosTools(world::Ref(path), MacrosVersion_MacrosTools, true, true, line, convert, file));
    for (;;) {
      int32_t count = 255;
      std::memset(line, 0, sizeof line);
      if (!ReadLine_IOBytes(file, count, line)) break;
      if (line[0] == 0) continue;
      if (convert) ReplaceIDAndName_MacrosTools(line, true);
      EXPECT_TRUE(ExecuteString_MacrosTools(line)) << line;
    }
    Close_IOBytes(file);
  }

  std::string SetFile(const std::string& name) {
    const std::string path = folder / name;
    EXPECT_TRUE(WriteSetFile(path));
    return ReadFileText(path);
  }
};

TEST_F(RoundTrip, ASessionPlayedFromAFreshStartLeavesTheSameConfiguration) {
  for (const bool combined : {false, true}) {
    SCOPED_TRACE(combined ? "combined names" : "separate names");
    FreshStart(combined);
    const std::string untouched = SetFile("untouched.set");
    const std::string macro = Record();
    const std::string recordedSet = SetFile("recorded.set");
    const float recordedRates[2] = {rate0, rate1};
    ASSERT_NE(recordedSet, untouched) << "the session changed nothing";
    EXPECT_FLOAT_EQ(rate0, 2500.0f);
    EXPECT_EQ(Settings_Setup.VCAmplitude, -0.0125) << macro;
    EXPECT_EQ(std::string(Settings_Setup.CommonPath), "/data/today");
    EXPECT_EQ(Settings_Setup.MaxStimTraces, 2);
    EXPECT_EQ(PanelSlot<0>().presses, 2);
    EXPECT_EQ(Menu().alpha, 1);
    EXPECT_EQ(Menu().beta, 1);
    // One line per step, every step in it.
    EXPECT_EQ(recorded.size(), 20u) << macro;
    for (const char* name : {"Level", "Rate", "Count", "Small", "Boxes", "Flag", "Mode", "Label", "Rs", "Go"})
      EXPECT_NE(macro.find(name), std::string::npos) << name << "\n" << macro;
    EXPECT_NE(macro.find(combined ? "Macros_BetaGamma" : "\"Beta Gamma\""), std::string::npos) << macro;

    const std::string path = folder / (combined ? "session920.mac" : "session900.mac");
    std::ofstream(path, std::ios::binary) << macro;
    FreshStart(combined);
    PlayFile(path);
    EXPECT_EQ(SetFile("played.set"), recordedSet) << macro;
    EXPECT_EQ(rate0, recordedRates[0]);
    EXPECT_EQ(rate1, recordedRates[1]);
    EXPECT_EQ(PanelSlot<0>().presses, 2);
    EXPECT_EQ(Menu().alpha, 1);
    EXPECT_EQ(Menu().beta, 1);

    FreshStart(combined);
    EXPECT_EQ(Record(), macro);
  }
}

// Check marks, keys and a 900 file in combined names.
TEST_F(RoundTrip, CheckMarksKeysAndOlderFilesPlay) {
  FreshStart(false);
  const std::string older = std::string("MACRO-FILE 900\n") +
                            "; lines of separate names\n"
                            "  @  Macros  \"Beta Gamma\"  CHECK\n"
                            "  @  Macros  \"Beta Gamma\"  CHECK\n"
                            "  MPanel  Go  Key Char q\n"
                            "  MPanel  Mode  Key2 Char m\n"
                            "  @  Macros  Alpha  KEY \"a\"\n"
                            "  SPanel  Level           500.00mV\n"
                            "  @  Macros  \"Beta Gamma\"  UNCHECK\n";
  const std::string path = folder / "older.mac";
  std::ofstream(path, std::ios::binary) << older;
  for (const bool combined : {false, true}) {
    SCOPED_TRACE(combined ? "combined names" : "separate names");
    FreshStart(combined);
    const bool verify = Settings_Setup.VerifyExit;
    PlayFile(path);
    EXPECT_EQ(Menu().beta, 2);
    EXPECT_FALSE(GetItemChecked_ModMenus(Menu().menu, 2));
    EXPECT_EQ(Settings_Setup.VerifyExit, verify);
    EXPECT_EQ(first->items[Go]->keyChar, 'q');
    EXPECT_EQ(first->items[Mode]->specific.list.secondKeyChar, 'm');
    char key = 0;
    GetCommandKey_ModMenus(Menu().menu, 1, key);
    EXPECT_EQ(key, 'a');
    EXPECT_EQ(Settings_Setup.TestAmplitude, 0.5);
    EXPECT_TRUE(Asked_UiResponder().empty());
  }
}

// The control window's import turns a macro file into protocols of Macro
// Command events (converting a 900 file in combined names), and protocols
// play those events through the macro tools.
TEST_F(RoundTrip, ImportedMacroFilesBecomeEventsThatPlay) {
  FreshStart(true);
  static std::vector<std::string> events;
  events.clear();
  Restore appendEvent(Hook_AppendEvent_ProtDialog, [](uint8_t, ConstStringRef text) {
    events.emplace_back(text.Chars);
    return int32_t(events.size());
  });
  Restore setText(Hook_SetEventText_ProtBase,
                  [](int32_t n, ConstStringRef text) { events[size_t(n - 1)] = text.Chars; });
  Restore allocate(Hook_AllocateProtocol_ProtProcs, [] { return int32_t(1); });
  Restore check(Hook_CheckMacroText_ProtMacros, CheckMacroText_ProtMacros);
  const std::string path = folder / "import.mac";
  std::ofstream(path, std::ios::binary) << "MACRO-FILE 900\n  1: Imported\n  MPanel  Level       -20.00mV\n"
                                           "  @  Macros  Alpha\n  MPanel  Missing  3\n";
  EXPECT_EQ(ReadMacroFile_ControlDialog(world::Ref(path)), 1);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "  MacroPanel_Level       -20.00mV");
  EXPECT_EQ(events[1], "  Macros_Alpha");
  EXPECT_EQ(events[2].rfind("#", 0), 0u) << events[2];
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(ExecuteMacroText_ProtMacros(world::Ref(events[i]))) << events[i];
  EXPECT_EQ(Settings_Setup.VCAmplitude, -0.02);
  EXPECT_EQ(Menu().alpha, 1);
  // A line that names a closed window's item plays nothing and fails nothing;
  // one played while recording is an error of the event.
  SetRecordMode_MacrosTools(true, Notify, nullptr, nullptr, world::Ref("Prot"), 34);
  EXPECT_FALSE(ExecuteMacroText_ProtMacros(world::Ref(events[0])));
}

}  // namespace
