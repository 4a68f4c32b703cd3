// The protocol editor's window on a headless screen: made as start-up makes
// it, a pool of one protocol, the items acted on as the framework acts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <cstdio>
#include <vector>
#include <tuple>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "platform/gfx/Gfx.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/tests/DialogWorld.h"
#include "dialogs/tests/WindowLayout.h"
#include "display/ControlDialog.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "amplifier/Amplifier.h"
#include "protocols/ProtRunProcs.h"
#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineRun.h"
#include "dialogs/DialogUt.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtFill.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "remote/MacrosTools.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

class ProtWindow : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    AmplOnly_StimBase = false;
    InitModule_StimBase();
    InitModule_Alert();
    InitSettings_SetupProcs(false);
    State_StimBase.Interactive = true;
    Settings_Setup.NeverStored = false;
    Settings_Setup.ProtShow = true;
    Settings_Setup.ProtLeft = 10;
    Settings_Setup.ProtTop = 40;
    Settings_Setup.ProtWidth = 620;
    Settings_Setup.ProtHeight = 416;
    Settings_Setup.ScrollRate = 0.25;
    Settings_Setup.SECM = true;
    DebugOn_PotBase = false;
    InitModules_ProtDialog();
    ASSERT_TRUE(Initialize_ProtDialog());
    Show_ModDialog(&Dialog_ProtDialog);
    BringToFront_ModDialog(&Dialog_ProtDialog);
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    std::strcpy(Protocol_ProtBase->Name, "Main");
    Reset_UiResponder();
  }
  // The window made again from the settings as they are now, with a pool of one protocol.
  void Rebuild() {
    Shutdown_ProtDialog();
    InitModules_ProtDialog();
    ASSERT_TRUE(Initialize_ProtDialog());
    Show_ModDialog(&Dialog_ProtDialog);
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    std::strcpy(Protocol_ProtBase->Name, "Main");
  }
  void TearDown() override {
    Shutdown_ProtDialog();
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  static DialogItem* Item(int32_t item) { return Dialog_ProtDialog.items[item]; }
  static std::string Text(int32_t item) {
    const DialogItem* it = Item(item);
    const char* s = it->valueAddress != nullptr && it->valueAddress != &it->value
                        ? static_cast<const char*>(it->valueAddress)
                        : it->text;
    return s;
  }
  static std::string Sheet() { return ProtocolSheet_ProtDialog.data(); }

  // The item's action as the framework runs it: the scan procedure first.
  static bool Act(int32_t item, const std::function<void()>& change = nullptr) {
    DialogRecord* d = &Dialog_ProtDialog;
    if (d->helpProc(item)) return false;
    DialogContext context;
    if (!GetState_ModDialogTools(context, d)) return false;
    StoreItemValue_ModDialog(d, item, d->lastValue, false);
    if (change) change();
    LastSelectedItem_ModDialog = item;
    ActiveItem_ModDialogTools = item;
    ActiveSelectionMode_ModDialogTools = 3;
    Item(item)->actionProc();
    ActiveSelectionMode_ModDialogTools = 0;
    ActiveItem_ModDialogTools = 0;
    ResetState_ModDialogTools(context);
    UpdateItem_ModDialog(d, item);
    return true;
  }
  template <typename T>
  static bool Set(int32_t item, T value) {
    return Act(item, [item, value] { *static_cast<T*>(Item(item)->valueAddress) = value; });
  }
  static bool Choose(int32_t item, uint8_t entry) {
    return Act(item, [item, entry] { *static_cast<uint8_t*>(Item(item)->valueAddress) = entry; });
  }
  static std::string LastAlert() {
    const auto& asked = Asked_UiResponder();
    return asked.empty() ? std::string() : asked.back().message;
  }
  static std::string Notebook() {
    std::string all;
    BufferDescriptor* list = Lookup_Buffer("/Shell/List");
    for (int32_t n = 1; n <= RecordCount_BufferText(list); ++n) {
      char line[512] = "";
      Get_BufferText(list, n, line);
      all += line;
      all += '\n';
    }
    return all;
  }
};

}  // namespace

// The window: 414 items, the editor's title, the frame items where the layout puts them.
TEST_F(ProtWindow, TheWindowIsLaidOut) {
  DialogRecord& d = Dialog_ProtDialog;
  EXPECT_EQ(d.lastItem, LastItem_ProtFill);
  EXPECT_TRUE(d.isOpen);
  const struct {
    int32_t item;
    const char* name;
    ItemKind kind;
  } items[] = {{1, "List", FramedText_ItemKind},      {3, "ProtIndex", Drag_ItemKind},
               {4, "Pr1", Switch_ItemKind},           {15, "Pr6H", Text_ItemKind},
               {29, "InsertAfter", List_ItemKind},    {33, "MoveEvent", Button_ItemKind},
               {43, "Skip", CheckBox_ItemKind},       {46, "PGFName", FramedText_ItemKind},
               {169, "MacroText", EditText_ItemKind}, {400, "BackPane", Text_ItemKind},
               {403, "Up", User_ItemKind},            {414, "WindowSwitch", List_ItemKind}};
  for (const auto& c : items) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(Item(c.item)->name, c.name);
    EXPECT_EQ(Item(c.item)->kind, c.kind);
  }
  // The insert lists: title and the grouped menu.
  DialogItem* after = Item(InsertAfter_ProtFill);
  EXPECT_EQ(after->specific.list.count, InsertEntries_ProtFill);
  EXPECT_STREQ(after->specific.list.entries[0].text, "Insert After");
  EXPECT_STREQ(after->specific.list.entries[16].text, "   Acquire Each Sweep");
  // Photometry without a light source: retitled and disabled.
  EXPECT_STREQ(after->specific.list.entries[47].text, "   Photometry/Imaging");
  EXPECT_EQ(after->specific.list.entries[47].enabled, 0);
}

// "Acquire Each Sweep" chosen in the insert list of an empty protocol: the
// loop, its Sweep and END_REPEAT at levels 0, 1, 1, the REPEAT current and
// its pane labelled; the list shows the three lines.
TEST_F(ProtWindow, InsertingFromTheListFillsTheList) {
  ASSERT_TRUE(Choose(InsertAfter_ProtFill, 16));
  ASSERT_EQ(EventCount_ProtBase(Protocol_ProtBase), 3);
  EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, 0)->Level, 0);
  EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, 1)->Level, 1);
  EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, 2)->Level, 1);
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  EXPECT_EQ(Text(BackPane_ProtFill), "REPEAT Each Sweep");
  EXPECT_EQ(*static_cast<uint8_t*>(Item(InsertAfter_ProtFill)->valueAddress), 0);
  const std::string sheet = Sheet();
  EXPECT_NE(sheet.find("REPEAT"), std::string::npos);
  EXPECT_NE(sheet.find("Sweep"), std::string::npos);
  EXPECT_NE(sheet.find("END_REPEAT"), std::string::npos);
  EXPECT_TRUE(Modified_ProtBase());
  EXPECT_EQ(Text(Event_ProtFill), "1 of 3");
  // The Sweep's pane: its sequence field bound to the event.
  DoScroll_ProtProcs(1);
  EXPECT_EQ(Text(BackPane_ProtFill), "Acquire Each Sweep");
  EXPECT_TRUE(Item(46)->isVisibleItem);
  EXPECT_EQ(Item(46)->valueAddress, GetEvent_ProtBase(Protocol_ProtBase, 1)->P.Series.Sequence);
  EXPECT_FALSE(Item(169)->isVisibleItem);
}

// A list of 10 rows showing events 0..9 shows 8..17 once event 9 is current.
TEST_F(ProtWindow, TheListKeepsTheCurrentEventOffItsEdge) {
  for (int32_t i = 0; i < 50; ++i) ASSERT_TRUE(InsertChosen_ProtProcs(BeepEvent_ProtTree, true));
  DialogItem* list = Item(List_ProtFill);
  const int32_t h = int32_t(std::lround(list->lineSpacing * FontFactor_MacEnv));
  list->frame.bottom = int16_t(list->frame.top + 10 * h);
  FirstEvent_ProtBase = 0;
  DoScroll_ProtProcs(0);
  EXPECT_EQ(EventsInList_ProtBase, 10);
  EXPECT_EQ(FirstEvent_ProtBase, 0);
  DoScroll_ProtProcs(9);
  EXPECT_EQ(FirstEvent_ProtBase, 8);
  // Ten lines, the first event 9 ("  9:"), the selection bar on the second row.
  const std::string sheet = Sheet();
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\r'), 10);
  EXPECT_EQ(sheet.find("  9:"), 0u) << sheet;
  EXPECT_EQ(Item(Frame_ProtFill)->frame.bottom, list->frame.top + list->textV + h + 3);
  // A list one row high still has 2 rows.
  list->frame.bottom = int16_t(list->frame.top + h);
  DoScroll_ProtProcs(0);
  EXPECT_EQ(EventsInList_ProtBase, 2);
  // Up goes to the next event, Down to the previous, End to the last.
  ASSERT_TRUE(Act(Up_ProtFill));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  ASSERT_TRUE(Act(Down_ProtFill));
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  ASSERT_TRUE(Act(End_ProtFill));
  EXPECT_EQ(CurrentEvent_ProtBase, 49);
  ASSERT_TRUE(Act(Up_ProtFill));
  EXPECT_EQ(CurrentEvent_ProtBase, 49);
}

struct HeldButtonPerson {
  static inline GfxPoint at{};
  static inline double release = 0.0;
  static inline bool down = false;
  // The person's hand, as a display would feed it: the button goes up once
  // the virtual clock reaches the moment of release.
  static void Pump(double) {
    if (down && Now_SysClock() >= release) {
      down = false;
      PostMouseUp_UiEvents(at.h, at.v, 0);
    }
  }
  static inline bool idle = false;
  static inline int32_t passes = 0;
  static void Filter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
    EventRecord pending;
    passes = code == 0 && !down && !EventAvail_UiEvents(EveryEvent_UiEvents, pending) ? passes + 1 : 0;
    if (passes >= 4) idle = true;
  }
};

// A held single-step button, pressed as a person presses it (a mouse-down
// through the event loop, released later on the virtual clock): one step at
// once and one more per ScrollRate while held.
TEST_F(ProtWindow, AHeldStepButtonStepsOncePerScrollRate) {
  for (int32_t i = 0; i < 50; ++i) ASSERT_TRUE(InsertChosen_ProtProcs(BeepEvent_ProtTree, true));
  Settings_Setup.ScrollRate = 0.25;
  struct Case {
    int32_t item;
    int32_t from;
    double held;
    int32_t to;
  };
  const Case cases[] = {
      {Up_ProtFill, 0, 0.875, 4},     // steps at 0, 0.25, 0.5 and 0.75 s
      {Up_ProtFill, 10, 0.1, 11},     // a short click: one step
      {Down_ProtFill, 20, 1.3, 14},   // 0 .. 1.25 s: six steps back
      {Up_ProtFill, 47, 5.0, 49},     // held at the last event: it stays there
  };
  for (const Case& c : cases) {
    DoScroll_ProtProcs(c.from);
    const GfxRect& f = Item(c.item)->frame;
    int32_t gh = 0, gv = 0;
    LocalToGlobal_ModDialogTools(&Dialog_ProtDialog, (f.left + f.right) / 2, (f.top + f.bottom) / 2, gh, gv);
    HeldButtonPerson::at = GfxPoint{int16_t(gv), int16_t(gh)};
    HeldButtonPerson::release = Now_SysClock() + c.held;
    HeldButtonPerson::down = true;
    InstallBackend_UiEvents(InputBackend{HeldButtonPerson::Pump});
    PostMouseMove_UiEvents(HeldButtonPerson::at.h, HeldButtonPerson::at.v, 0);
    ASSERT_TRUE(PostMouseDown_UiEvents(HeldButtonPerson::at.h, HeldButtonPerson::at.v, 0));
    HeldButtonPerson::idle = false;
    HeldButtonPerson::passes = 0;
    Execute_ModDialogLoop(Dialog_ProtDialog.terminal, &Dialog_ProtDialog, HeldButtonPerson::Filter, HeldButtonPerson::idle);
    InstallBackend_UiEvents(InputBackend{nullptr});
    EXPECT_EQ(CurrentEvent_ProtBase, c.to) << c.from << " held " << c.held;
    EXPECT_FALSE(Button_UiEvents());
  }
}

// The start-up loads the pool after the window was first drawn empty: the
// shown window must then show the loaded pool, not what it drew before.
TEST_F(ProtWindow, AShownWindowShowsTheLoadedPool) {
  auto drawn = [this](const char* name) {
    const std::string path = folder / name;
    EXPECT_EQ(SaveWindow_DisplayScreen(Dialog_ProtDialog.macWindow, path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  Shutdown_ProtDialog();
  InitModules_ProtDialog();
  ASSERT_TRUE(Initialize_ProtDialog());
  Show_ModDialog(&Dialog_ProtDialog);
  Update_ModDialog(&Dialog_ProtDialog);
  const std::string empty = drawn("empty.png");
  const std::string pro = folder / "Start.pro";
  std::ofstream(pro) << "PROTOCOL-FILE 9\n\nPROTOCOL  \"Panes\"\nBeep                             ( 0.000s)\n";
  Assign_Strings(Settings_Setup.ProtocolFile, ConstStringRef(pro.c_str(), int32_t(pro.size())));
  ASSERT_TRUE(Load_ProtProcs(false, true));
  const std::string loaded = drawn("loaded.png");
  EXPECT_NE(loaded, empty);
  Update_ModDialog(&Dialog_ProtDialog);
  EXPECT_EQ(loaded, drawn("redrawn.png")) << "the window as drawn by the load is the window drawn afresh";
}

// A tall window's list holds every line it shows, whole.
TEST_F(ProtWindow, ATallListIsNeverCut) {
  for (int32_t i = 0; i < 150; ++i) {
    ASSERT_TRUE(InsertChosen_ProtProcs(CommandEvent_ProtTree, true));
    std::memset(Event_ProtBase->P.Text.Text, 'x', 78);
  }
  DialogItem* list = Item(List_ProtFill);
  list->frame.bottom = int16_t(list->frame.top + 30000);
  DoScroll_ProtProcs(0);
  const std::string sheet = Sheet();
  EXPECT_GT(sheet.size(), 10240u);
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), '\r'), 150);
  EXPECT_GE(Item(List_ProtFill)->maxLength, int32_t(sheet.size()));
}

// The guard: during a run only Write, Relative, STEP and the switch list act;
// in a read-only pool LIST works and a change is refused.
TEST_F(ProtWindow, TheGuardRefusesChanges) {
  ASSERT_TRUE(InsertChosen_ProtProcs(BeepEvent_ProtTree, true));
  State_StimBase.ProtocolRunning = true;
  EXPECT_FALSE(Act(DuplEvent_ProtFill));
  EXPECT_NE(Notebook().find("Cannot run: protocol is already executing. "), std::string::npos);
  EXPECT_EQ(EventCount_ProtBase(Protocol_ProtBase), 1);
  const bool write = Settings_Setup.WriteEvents;
  EXPECT_TRUE(Act(WriteEvents_ProtFill, [] { Settings_Setup.WriteEvents = !Settings_Setup.WriteEvents; }));
  EXPECT_NE(Settings_Setup.WriteEvents, write);
  State_StimBase.ProtocolRunning = false;

  State_StimBase.ProtReadOnly = true;
  SetModified_ProtBase(false);
  EXPECT_TRUE(Act(ListEvents_ProtFill));
  EXPECT_FALSE(Act(DuplEvent_ProtFill));
  EXPECT_FALSE(Act(Delay_ProtFill));
  EXPECT_NE(Notebook().find("Cannot modify read-only protocol."), std::string::npos);
  EXPECT_EQ(EventCount_ProtBase(Protocol_ProtBase), 1);
  EXPECT_FALSE(Modified_ProtBase());
  State_StimBase.ProtReadOnly = false;
  // An accepted pane change marks the pool modified.
  EXPECT_TRUE(Act(Delay_ProtFill, [] { Event_ProtBase->Delay = 1.0; }));
  EXPECT_TRUE(Modified_ProtBase());
}

// The pool buttons show the pool; "Prot-1" stands in an empty first slot.
TEST_F(ProtWindow, PoolButtonsAndTitle) {
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  std::strcpy(Protocol_ProtBase->Name, "Second");
  SetProtocolPool_ProtProcs(true);
  EXPECT_EQ(Text(FirstPool_ProtFill), "Main");
  EXPECT_EQ(Text(FirstPool_ProtFill + 2), "Second");
  EXPECT_EQ(Text(FirstPool_ProtFill + 3), "2");
  ASSERT_TRUE(Act(FirstPool_ProtFill + 2));
  EXPECT_EQ(Protocol_ProtBase, GetProtocol_ProtBase(2));
  EXPECT_TRUE(*static_cast<bool*>(Item(FirstPool_ProtFill + 2)->valueAddress));
  EXPECT_FALSE(*static_cast<bool*>(Item(FirstPool_ProtFill)->valueAddress));
  EXPECT_EQ(Text(Name_ProtFill), "Second");
  std::strcpy(Settings_Setup.ProtocolFile, "/some/where/Lab.pro");
  SetTitle_ProtFill(true);
  EXPECT_STREQ(Item(0)->text, "Protocol Editor:  Lab");
}

// A person's clicks, through the dialog loop rather than the item's action:
// a pool button selects its protocol, a row of the event list its event.
TEST_F(ProtWindow, ClicksSelectTheProtocolAndTheEvent) {
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  std::strcpy(Protocol_ProtBase->Name, "Second");
  for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(InsertChosen_ProtProcs(BeepEvent_ProtTree, true));
  SetProtocolPool_ProtProcs(true);
  ASSERT_TRUE(SetProtocolByIndex_ProtProcs(1, ProtScrollOffset_ProtBase));
  ASSERT_EQ(Protocol_ProtBase, GetProtocol_ProtBase(1));
  DialogRecord* d = &Dialog_ProtDialog;
  static bool idle = false;
  static int passes = 0;
  const auto click = [d](int32_t h, int32_t v) {
    Advance_SysClock(1.0);
    int32_t gh = 0, gv = 0;
    LocalToGlobal_ModDialogTools(d, h, v, gh, gv);
    PostMouseMove_UiEvents(int16_t(gh), int16_t(gv), 0);
    PostClick_UiEvents(int16_t(gh), int16_t(gv), 0);
    idle = false;
    passes = 0;
    Execute_ModDialogLoop(
        d->terminal, d,
        [](TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
          passes = code == 0 ? passes + 1 : 0;
          if (passes >= 6) idle = true;
        },
        idle);
  };
  const GfxRect& button = Item(FirstPool_ProtFill + 2)->frame;
  click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  ASSERT_EQ(Protocol_ProtBase, GetProtocol_ProtBase(2));
  EXPECT_EQ(Text(Name_ProtFill), "Second");
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  // The third row: the list's first row is event 0.
  const DialogItem* list = Item(List_ProtFill);
  const int32_t h = int32_t(std::lround(list->lineSpacing * FontFactor_MacEnv));
  click(list->frame.left + 20, list->frame.top + list->textV + 2 * h + 3 - h / 2);
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
}

// Two value changes recorded in another window become two Macro Command
// events, each current in turn and echoed to the notebook; a line longer than
// an event holds is refused, never stored cut; selecting another protocol
// ends the recording.
TEST_F(ProtWindow, RecordedStepsBecomeMacroEvents) {
  InitModule_MacrosTools();
  Hook_MacroItemToText_MacrosTools = MacroItemToText_MacrosTools;
  DialogRecord* other = world::Open<0>("Dlg", "DlgID");
  ASSERT_NE(other, nullptr);
  other->items[4]->isMacroItem = true;
  ASSERT_TRUE(Act(RecordMacro_ProtFill, [] { *static_cast<bool*>(Item(RecordMacro_ProtFill)->valueAddress) = true; }));
  ASSERT_TRUE(RecordingActive_ModDialog);
  EXPECT_STREQ(Item(RecordMacro_ProtFill)->text, "Stop Recording");
  EXPECT_TRUE(Item(ToggleRelative_ProtFill)->isEnabled);
  for (bool on : {true, false}) {
    *static_cast<bool*>(other->items[4]->valueAddress) = on;
    RecordProc_ModDialogTools(other, 4);
  }
  ASSERT_EQ(EventCount_ProtBase(Protocol_ProtBase), 2);
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  const std::string first = GetEvent_ProtBase(Protocol_ProtBase, 0)->P.Text.Text;
  const std::string second = GetEvent_ProtBase(Protocol_ProtBase, 1)->P.Text.Text;
  EXPECT_EQ(first.rfind("DlgID  Box", 0), 0u) << first;
  EXPECT_NE(first.find("TRUE"), std::string::npos);
  EXPECT_NE(second.find("FALSE"), std::string::npos);
  EXPECT_EQ(GetEvent_ProtBase(Protocol_ProtBase, 1)->Type, CommandEvent_ProtTree);
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("  " + first), std::string::npos);
  EXPECT_NE(notebook.find("  " + second), std::string::npos);
  // A name that makes the line too long for an event.
  std::memset(other->items[4]->name, 'N', 70);
  other->items[4]->name[70] = 0;
  RecordProc_ModDialogTools(other, 4);
  EXPECT_EQ(EventCount_ProtBase(Protocol_ProtBase), 2);
  EXPECT_NE(Notebook().find("Macro line longer than 79 characters, not recorded"), std::string::npos);
  // Selecting a protocol ends the recording.
  SetProtocolByIndex_ProtProcs(1, 0);
  EXPECT_FALSE(RecordingActive_ModDialog);
  EXPECT_NE(Notebook().find("Recording macros aborted. "), std::string::npos);
  EXPECT_STREQ(Item(RecordMacro_ProtFill)->text, "Record Macros");
  // During a run the record switch is refused.
  State_StimBase.ProtocolRunning = true;
  EXPECT_FALSE(Act(RecordMacro_ProtFill, [] { *static_cast<bool*>(Item(RecordMacro_ProtFill)->valueAddress) = true; }));
  EXPECT_FALSE(RecordingActive_ModDialog);
  State_StimBase.ProtocolRunning = false;
}

// The IF pane shows what its sources need: a number on the right by default,
// the key capture for a key, the text comparison for a series name; a left
// source that has no operator resets it (an edit of the pool); ELSIF has no Delay.
TEST_F(ProtWindow, TheIfPaneFollowsItsSources) {
  ASSERT_TRUE(InsertChosen_ProtProcs(IfEvent_ProtTree, true));
  ProtIfParams& p = Event_ProtBase->P.If;
  EXPECT_EQ(Text(BackPane_ProtFill), "IF ... THEN");
  auto shown = [](std::initializer_list<int32_t> items) {
    std::string s;
    for (int32_t item : items) s += Item(item)->isVisibleItem ? "1" : "0";
    return s;
  };
  //                 262 261 260 265 266 264 267 268 274 272 273 270
  const std::initializer_list<int32_t> pane = {262, 261, 260, 265, 266, 264, 267, 268, 274, 272, 273, 270};
  EXPECT_EQ(shown(pane), "111110100000");
  EXPECT_TRUE(Item(Delay_ProtFill)->isVisibleItem);
  // "=" with a number: the tolerance too.
  ASSERT_TRUE(Choose(260, Equal_ProtTree));
  EXPECT_EQ(p.Comparison, Equal_ProtTree);
  EXPECT_EQ(shown(pane), "111110110000");
  // The key: no operator, no channel, no right side; the operator goes back to ">".
  SetModified_ProtBase(false);
  ASSERT_TRUE(Choose(262, KeySource_ProtTree));
  EXPECT_EQ(p.LeftSource, KeySource_ProtTree);
  EXPECT_EQ(p.Comparison, Greater_ProtTree);
  EXPECT_TRUE(Modified_ProtBase());
  EXPECT_EQ(shown(pane), "100000001000");
  // The series name: "contains" and its text.
  ASSERT_TRUE(Choose(262, SeriesNameSource_ProtTree));
  EXPECT_EQ(shown(pane), "100000000110");
  // Right side TRUE at list position 6.
  ASSERT_TRUE(Choose(262, AdSource_ProtTree));
  ASSERT_TRUE(Choose(265, 6));
  EXPECT_EQ(p.RightSource, TrueSource_ProtTree);
  EXPECT_EQ(shown(pane), "111110000000");
  // A channel beyond the source's channels is brought back into them.
  p.LeftIndex = 200;
  ASSERT_TRUE(Choose(262, AnalysisSource_ProtTree));
  EXPECT_LE(p.LeftIndex, MaxIfChanM1_ProtFill());
  // ELSIF: no Delay.
  DoScroll_ProtProcs(0);
  ASSERT_TRUE(InsertChosen_ProtProcs(ElsifEvent_ProtTree, true));
  EXPECT_EQ(Text(BackPane_ProtFill), "ELSIF ... THEN");
  EXPECT_FALSE(Item(Delay_ProtFill)->isVisibleItem);
  EXPECT_TRUE(Item(262)->isVisibleItem);
}

// The chain list names another protocol; the protocol itself is refused, a
// missing entry is named in the notebook.
TEST_F(ProtWindow, TheChainListNamesAnotherProtocol) {
  ASSERT_TRUE(AllocateProtocol_ProtProcs());
  std::strcpy(Protocol_ProtBase->Name, "Target");
  ScrollProtocol_ProtProcs(5, 1, 0);
  ASSERT_TRUE(InsertChosen_ProtProcs(ChainEvent_ProtTree, true));
  UpdateProtocolList_ProtFill();
  EXPECT_STREQ(Item(155)->specific.list.entries[2].text, "Target");
  ASSERT_TRUE(Choose(155, 1));
  EXPECT_EQ(LastAlert(), "A Protocol cannot chain to itself.");
  EXPECT_STREQ(Event_ProtBase->P.Chain.Name, "");
  ASSERT_TRUE(Choose(155, 2));
  EXPECT_STREQ(Event_ProtBase->P.Chain.Name, "Target");
  ASSERT_TRUE(Choose(155, 7));
  EXPECT_NE(Notebook().find("Protocol-7 not found."), std::string::npos);
  EXPECT_STREQ(Event_ProtBase->P.Chain.Name, "Target");
  EXPECT_EQ(*static_cast<uint8_t*>(Item(155)->valueAddress), 0);
}

// The amplifier pane: its items set the event's fields; current mode clears
// the automatic compensations (an edit of the pool), resets the holding value
// when the mode kind changes and shows amperes.
TEST_F(ProtWindow, TheAmplifierPaneFollowsItsMode) {
  Settings_Setup.ActiveAmpl = 0;  // C-Clamp (0) and V-Clamp (1)
  ASSERT_TRUE(InsertChosen_ProtProcs(AmplifierEvent_ProtTree, true));
  ProtAmplifierParams& a = Event_ProtBase->P.Amplifier;
  EXPECT_EQ(Text(BackPane_ProtFill), "Amplifier");
  ASSERT_TRUE(Choose(86, 1));
  ASSERT_TRUE(Set(84, true));
  ASSERT_TRUE(Set(78, true));
  ASSERT_TRUE(Set(79, true));
  ASSERT_TRUE(Set(80, true));
  ASSERT_TRUE(Set(82, 0.05));
  EXPECT_TRUE(a.Tune && a.CFast && a.CSlow && a.CSlowWithLeak);
  EXPECT_DOUBLE_EQ(a.Holding, 0.05);
  EXPECT_STREQ(Item(81)->text, "V-membrane");
  EXPECT_STREQ(Item(82)->unit, " V");
  SetModified_ProtBase(false);
  ASSERT_TRUE(Choose(86, 0));
  EXPECT_FALSE(a.CFast || a.CSlow || a.CSlowWithLeak);
  EXPECT_TRUE(a.Tune);
  EXPECT_EQ(a.Holding, 0.0);
  EXPECT_TRUE(Modified_ProtBase());
  EXPECT_STREQ(Item(81)->text, "I-membrane");
  EXPECT_STREQ(Item(82)->unit, " A");
  EXPECT_FALSE(Item(78)->isEnabled);
  // A stored event in current mode with its flags set: showing it clears them
  // and marks the pool modified.
  a.CSlow = true;
  SetModified_ProtBase(false);
  UpdateEvents_ProtDialog(true);
  EXPECT_FALSE(a.CSlow);
  EXPECT_TRUE(Modified_ProtBase());
  // Back in voltage mode: a new holding value, the flags usable again.
  a.Holding = 0.001;
  ASSERT_TRUE(Choose(86, 1));
  EXPECT_EQ(a.Holding, 0.0);
  EXPECT_TRUE(Item(78)->isEnabled);
  EXPECT_STREQ(Item(81)->text, "V-membrane");
}

// Set DAC, Set Digital Bit and Set Digital Word: the items set their fields; a
// digital line beyond the board's lines is brought down to the last one.
TEST_F(ProtWindow, TheDacAndDigitalPanesSetTheirFields) {
  ASSERT_TRUE(InsertChosen_ProtProcs(SetDacEvent_ProtTree, true));
  EXPECT_TRUE(Item(98)->isVisibleItem);
  ASSERT_TRUE(Set(98, 1.5));
  ASSERT_TRUE(Choose(96, 3));
  EXPECT_DOUBLE_EQ(Event_ProtBase->P.SetDac.Volts, 1.5);
  EXPECT_EQ(Event_ProtBase->P.SetDac.Channel, 3);

  State_StimBase.MaxDigOutBit = 7;
  CheckMaxDigBits_ProtFill();
  EXPECT_STREQ(Item(100)->specific.list.entries[7].text, "Dig-7");
  EXPECT_STREQ(Item(100)->specific.list.entries[8].text, "");
  EXPECT_EQ(Item(103)->digits, 8);
  ASSERT_TRUE(InsertChosen_ProtProcs(SetOneDigEvent_ProtTree, true));
  EXPECT_FALSE(Item(98)->isVisibleItem);
  ASSERT_TRUE(Choose(100, 12));
  EXPECT_EQ(Event_ProtBase->P.SetOneDig.Bit, 7);
  ASSERT_TRUE(Choose(100, 2));
  EXPECT_EQ(Event_ProtBase->P.SetOneDig.Bit, 2);
  ASSERT_TRUE(Set(102, true));
  EXPECT_TRUE(Event_ProtBase->P.SetOneDig.High);
  EXPECT_STREQ(Item(102)->text, "high");

  ASSERT_TRUE(InsertChosen_ProtProcs(SetAllDigEvent_ProtTree, true));
  ASSERT_TRUE(Set<int16_t>(105, 5));
  EXPECT_EQ(Event_ProtBase->P.SetAllDig.Outputs, 5);
  EXPECT_EQ(Item(103)->valueAddress, &Event_ProtBase->P.SetAllDig.Outputs);
  EXPECT_TRUE(Item(103)->isVisibleItem);
}

// Set Value: the operation's group picks the operand shown; "= input" writes
// its title and leaving it clears the title; a copy target shows its field.
TEST_F(ProtWindow, TheSetValuePaneFollowsItsOperation) {
  ASSERT_TRUE(InsertChosen_ProtProcs(ValueEvent_ProtTree, true));
  ProtValueParams& v = Event_ProtBase->P.Value;
  auto shown = [] {
    std::string s;
    for (int32_t item : {140, 143, 144, 145, 148, 141, 149}) s += Item(item)->isVisibleItem ? "1" : "0";
    return s;
  };
  EXPECT_EQ(shown(), "1000000");
  ASSERT_TRUE(Set(140, 2.5));
  EXPECT_DOUBLE_EQ(v.Constant, 2.5);
  ASSERT_TRUE(Choose(146, 26));
  EXPECT_STREQ(v.Text, "-- title --");
  EXPECT_EQ(shown(), "0000110");
  ASSERT_TRUE(Choose(146, 15));
  EXPECT_STREQ(v.Text, "");
  EXPECT_EQ(shown(), "0010000");
  ASSERT_TRUE(Choose(146, 12));
  EXPECT_EQ(shown(), "0100000");
  ASSERT_TRUE(Choose(146, 22));
  EXPECT_EQ(shown(), "0001000");
  ASSERT_TRUE(Choose(147, 1));
  EXPECT_EQ(v.CopyMode, 1);
  EXPECT_EQ(shown(), "0001001");
  // An analysis index beyond the 16 results is brought into them.
  v.SourceIndex = 40;
  ASSERT_TRUE(Choose(146, 20));
  EXPECT_EQ(v.SourceIndex, 15);
}

// Digital filters, grid: each pair edits its filter entry, the "B" pairs the
// buffer entries 32..35; with fewer traces only theirs are laid out.
TEST_F(ProtWindow, TheFilterGridEditsItsEntries) {
  Settings_Setup.ShownTraces = 6;
  Rebuild();
  ASSERT_TRUE(InsertChosen_ProtProcs(DigFilterEvent_ProtTree, true));
  ProtDigFilterParams& f = Event_ProtBase->P.DigFilter;
  EXPECT_STREQ(Item(195)->name, "FilterSet1");
  EXPECT_STREQ(Item(2 * 17 + 194)->name, "FilterB2");
  EXPECT_EQ(Item(2 * 6 + 194)->kind, NotKnown_ItemKind);
  ASSERT_TRUE(Set(2 * 17 + 194, 100.0f));
  ASSERT_TRUE(Set(2 * 5 + 195, true));
  EXPECT_FLOAT_EQ(f.Frequency[33], 100.0f);
  EXPECT_TRUE(f.Set[5]);
  EXPECT_TRUE(Item(2 * 17 + 194)->isVisibleItem);
}

// Digital filters beyond 16 traces: one chooser; a trace position edits its
// entry, a buffer position entry 32..35; the separator and positions past the
// buffers are refused and the entry edited before stays.
TEST_F(ProtWindow, TheFilterChooserIsBounded) {
  Settings_Setup.ShownTraces = 20;
  Rebuild();
  ASSERT_TRUE(InsertChosen_ProtProcs(DigFilterEvent_ProtTree, true));
  ProtDigFilterParams& f = Event_ProtBase->P.DigFilter;
  ASSERT_EQ(Item(196)->kind, List_ItemKind);
  struct Case {
    uint8_t position;
    int32_t entry;
  };
  const Case cases[] = {{22, 33}, {19, 19}, {20, 19}, {200, 19}, {0, 0}, {24, 35}, {25, 35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.position));
    ASSERT_TRUE(Choose(196, c.position));
    EXPECT_EQ(Item(194)->valueAddress, &f.Frequency[c.entry]);
    EXPECT_EQ(Item(195)->valueAddress, &f.Set[c.entry]);
  }
  ASSERT_TRUE(Set(194, 2000.0f));
  EXPECT_FLOAT_EQ(f.Frequency[35], 2000.0f);
}

// Each pane binds its items to the event's fields by their own types: the
// framework reads and writes exactly the bytes of the field, in every program
// kind and in both layouts of the filter items (the grid, or the channel
// chooser beyond 16 traces).
TEST_F(ProtWindow, EveryPaneItemReadsExactlyItsField) {
  Restore<uint8_t> kind(ProgramKind_StimBase);
  struct Case {
    uint8_t kind;
    int32_t traces;
  };
  const Case cases[] = {{KindPatchClamp_StimBase, 16},
                        {KindPatchClamp_StimBase, 20},
                        {KindPotentiostat_StimBase, 16},
                        {KindPotentiostat_StimBase, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << ", " << c.traces << " traces");
    ProgramKind_StimBase = c.kind;
    Settings_Setup.ShownTraces = c.traces;
    Rebuild();
    int32_t sized = 0;
    int32_t inserted = 0;
    for (uint8_t type = AcquireEvent_ProtTree; type < EventTypes_ProtTree; ++type) {
      if (!InsertChosen_ProtProcs(type, true)) continue;
      ++inserted;
      for (int32_t item = 1; item <= Dialog_ProtDialog.lastItem; ++item) {
        const DialogItem& it = *Item(item);
        if (it.typedAddress == it.valueAddress && it.typedSize > 0) ++sized;
        EXPECT_TRUE(BindingFits_ModDialogUt(it))
            << "event type " << int(type) << ", item " << item << " \"" << it.name << "\": value type "
            << int(it.valueType) << " reads " << ValueSize_ModDialogUt(it) << " bytes of " << it.typedSize;
      }
    }
    EXPECT_GT(inserted, 30);
    EXPECT_GT(sized, 100) << "the panes' fields are bound with their sizes";
  }
}

// Trace Buffer: the source list's positions are traces, the separator, the
// buffers (32..35); the separator and positions past them are refused; a
// source out of range from a file shows as the first trace; the scale mode
// picks the items shown.
TEST_F(ProtWindow, TheTraceBufferSourceIsBounded) {
  ASSERT_TRUE(InsertChosen_ProtProcs(TraceBufferEvent_ProtTree, true));
  ProtTraceBufferParams& t = Event_ProtBase->P.TraceBuffer;
  const int32_t shown = Settings_Setup.ShownTraces;
  ASSERT_TRUE(Choose(278, uint8_t(shown + 2)));
  EXPECT_EQ(t.Trace, 33);
  for (uint8_t refused : {uint8_t(shown), uint8_t(shown + 5), uint8_t(255)}) {
    ASSERT_TRUE(Choose(278, refused));
    EXPECT_EQ(t.Trace, 33);
    EXPECT_EQ(*static_cast<uint8_t*>(Item(278)->valueAddress), shown + 2);
  }
  ASSERT_TRUE(Choose(278, 3));
  EXPECT_EQ(t.Trace, 3);
  ASSERT_TRUE(Choose(279, 2));
  ASSERT_TRUE(Choose(280, 3));
  ASSERT_TRUE(Set(282, true));
  EXPECT_EQ(t.Buffer, 2);
  EXPECT_EQ(t.Operation, 3);
  EXPECT_TRUE(t.Clear);
  t.Trace = 77;
  UpdateEvents_ProtDialog(true);
  EXPECT_EQ(*static_cast<uint8_t*>(Item(278)->valueAddress), 0);
  EXPECT_FALSE(Item(287)->isVisibleItem);
  ASSERT_TRUE(Choose(285, 1));
  EXPECT_TRUE(Item(287)->isVisibleItem);
  EXPECT_FALSE(Item(276)->isVisibleItem);
  ASSERT_TRUE(Set(287, 2.0));
  EXPECT_DOUBLE_EQ(t.Factor, 2.0);
  ASSERT_TRUE(Choose(285, 2));
  EXPECT_TRUE(Item(276)->isVisibleItem);
  EXPECT_FALSE(Item(287)->isVisibleItem);
}

// The amplifier items the configuration lays out: a patch clamp without probe
// selector or second amplifier has 78..86; a potentiostat with the Zento 80
// only 77, 81, 82, 85, 86, with its own texts.
TEST_F(ProtWindow, TheAmplifierItemsFollowTheConfiguration) {
  auto laid = [] {
    std::string s;
    for (int32_t item = 73; item <= 86; ++item) s += Item(item)->kind != NotKnown_ItemKind ? "1" : "0";
    return s;
  };
  Settings_Setup.Probes = 0;
  Settings_Setup.AmplBoards = 1;
  State_StimBase.AmplKind = 0;
  Rebuild();
  //               73   77   81   85
  EXPECT_EQ(laid(), "00000111111111");
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  State_StimBase.AmplKind = 1;
  Rebuild();
  EXPECT_EQ(laid(), "00001000110011");
  EXPECT_STREQ(Item(81)->text, "E-initial");
  EXPECT_STREQ(Item(85)->text, "Set Amplifier Mode");
  EXPECT_STREQ(Item(86)->specific.list.entries[3].text, "Galvanostatic");
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  State_StimBase.AmplKind = 0;
}

// Panes whose items only carry values: each item played back sets its field.
TEST_F(ProtWindow, PaneItemsSetTheirFields) {
  Settings_Setup.LockInOn = true;
  Settings_Setup.PhotoKind = 1;
  Settings_Setup.ShowSol = 2;
  Settings_Setup.BatchCommKind = 1;
  struct Case {
    const char* name;
    uint8_t type;
    int32_t item;
    std::function<bool(int32_t)> set;
    std::function<bool(const ProtocolEventRecord&)> check;
  };
  const Case cases[] = {
      {"LockIn range", LockInEvent_ProtTree, 112, [](int32_t i) { return Set(i, 2e-9); },
       [](const ProtocolEventRecord& e) { return e.P.LockIn.GmRange == 2e-9; }},
      {"LockIn write", LockInEvent_ProtTree, 116, [](int32_t i) { return Choose(i, 2); },
       [](const ProtocolEventRecord& e) { return e.P.LockIn.Write == 2; }},
      {"Solutions", SolutionsEvent_ProtTree, 136, [](int32_t i) { return Set<int32_t>(i, 12); },
       [](const ProtocolEventRecord& e) { return e.P.Solutions.External == 12; }},
      {"Solutions amplifier", SolutionsEvent_ProtTree, 130, [](int32_t i) { return Choose(i, 1); },
       [](const ProtocolEventRecord& e) { return e.P.Solutions.AmplIndex == 1; }},
      {"Changer", SolChangerEvent_ProtTree, 137, [](int32_t i) { return Choose(i, 5); },
       [](const ProtocolEventRecord& e) { return e.P.SolChanger.Solution == 5; }},
      {"Switch", SwitchEvent_ProtTree, 150, [](int32_t i) { return Choose(i, 3); },
       [](const ProtocolEventRecord& e) { return e.P.Switch.Target == 3; }},
      {"Write batch", WriteValueEvent_ProtTree, 171, [](int32_t i) { return Set(i, true); },
       [](const ProtocolEventRecord& e) { return e.P.WriteValue.Batch; }},
      {"Write text", WriteValueEvent_ProtTree, 175, [](int32_t i) { return Choose(i, 1); },
       [](const ProtocolEventRecord& e) { return e.P.WriteValue.Text; }},
      {"Replay", ReplayEvent_ProtTree, 306, [](int32_t i) { return Choose(i, 4); },
       [](const ProtocolEventRecord& e) { return e.P.Replay.Mode == 4; }},
      {"Display traces", SetOsciEvent_ProtTree, 239, [](int32_t i) { return Set<int16_t>(i, 0x0105); },
       [](const ProtocolEventRecord& e) { return e.P.SetOsci.TracesLow == 0x0105; }},
      {"Display leaks", SetOsciEvent_ProtTree, 245, [](int32_t i) { return Choose(i, 2); },
       [](const ProtocolEventRecord& e) { return e.P.SetOsci.Leak == 2; }},
      {"Analysis wipe", AnalysisEvent_ProtTree, 189, [](int32_t i) { return Choose(i, 3); },
       [](const ProtocolEventRecord& e) { return e.P.Analysis.Wipe == 3; }},
      {"Analysis graphs", AnalysisEvent_ProtTree, 187, [](int32_t i) { return Set<int16_t>(i, 0x0012); },
       [](const ProtocolEventRecord& e) { return e.P.Analysis.Graphs2 == 0x0012; }},
      {"Wavelength", PhotometryEvent_ProtTree, 90, [](int32_t i) { return Set(i, 380.0); },
       [](const ProtocolEventRecord& e) { return e.P.Photometry.Wavelength == 380.0; }},
      {"Set wavelength", PhotometryEvent_ProtTree, 91, [](int32_t i) { return Set(i, true); },
       [](const ProtocolEventRecord& e) { return e.P.Photometry.WavelengthGiven; }},
      // The third position is the stage's Z ("zz=" in the protocol text), the fourth the piezo's ("z=").
      {"Rastova Z", RastovaEvent_ProtTree, 294, [](int32_t i) { return Set(i, 2e-6); },
       [](const ProtocolEventRecord& e) { return e.P.Rastova.ZZ == 2e-6 && e.P.Rastova.Z == 0.0; }},
      {"Rastova set Z", RastovaEvent_ProtTree, 299, [](int32_t i) { return Set(i, true); },
       [](const ProtocolEventRecord& e) { return e.P.Rastova.ZZGiven && !e.P.Rastova.ZGiven; }},
      {"Rastova piezo", RastovaEvent_ProtTree, 295, [](int32_t i) { return Set(i, 5e-7); },
       [](const ProtocolEventRecord& e) { return e.P.Rastova.Z == 5e-7 && e.P.Rastova.ZZ == 0.0; }},
      {"Rastova set piezo", RastovaEvent_ProtTree, 300, [](int32_t i) { return Set(i, true); },
       [](const ProtocolEventRecord& e) { return e.P.Rastova.ZGiven && !e.P.Rastova.ZZGiven; }},
      {"Rastova relative", RastovaEvent_ProtTree, 296, [](int32_t i) { return Choose(i, 1); },
       [](const ProtocolEventRecord& e) { return e.P.Rastova.Relative; }},
      {"SWV amplitude", SqrVoltammEvent_ProtTree, 318, [](int32_t i) { return Set(i, 0.025); },
       [](const ProtocolEventRecord& e) { return e.P.SqrVoltamm.Amplitude == 0.025; }},
      {"OCP set", OcpEvent_ProtTree, 347, [](int32_t i) { return Set(i, true); },
       [](const ProtocolEventRecord& e) { return e.P.Ocp.SetOcp; }},
      {"CV reversal", CvEvent_ProtTree, 353, [](int32_t i) { return Set(i, 0.7); },
       [](const ProtocolEventRecord& e) { return e.P.Cv.Reversal2 == 0.7; }},
      {"CV baseline", CvEvent_ProtTree, 364, [](int32_t i) { return Choose(i, 1); },
       [](const ProtocolEventRecord& e) { return e.P.Cv.BaselineCursors; }},
      {"EIS skip", EisEvent_ProtTree, 386, [](int32_t i) { return Set<int32_t>(i, 3); },
       [](const ProtocolEventRecord& e) { return e.P.Eis.Skip == 3; }},
      {"PGF parameter", SetPgfEvent_ProtTree, 191, [](int32_t i) { return Choose(i, 9); },
       [](const ProtocolEventRecord& e) { return e.P.SetPgf.Param == 9; }},
      {"PGF number", SetPgfEvent_ProtTree, 190, [](int32_t i) { return Set(i, -3.0); },
       [](const ProtocolEventRecord& e) { return e.P.SetPgf.Constant == -3.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(InsertChosen_ProtProcs(c.type, true));
    EXPECT_TRUE(Item(c.item)->isVisibleItem);
    ASSERT_TRUE(c.set(c.item));
    EXPECT_TRUE(c.check(*Event_ProtBase));
  }
  // PGF Parameters: from operation 5 on, the operand is a value.
  EXPECT_FALSE(Item(193)->isVisibleItem);
  ASSERT_TRUE(Choose(192, 6));
  EXPECT_TRUE(Item(193)->isVisibleItem);
  EXPECT_FALSE(Item(190)->isVisibleItem);
}

// File Operation: New Group, New Experiment, Update File and File Status
// exclude each other; Close File keeps its state; the group label is usable
// only for a new group or experiment.
TEST_F(ProtWindow, FileOptionsExcludeEachOther) {
  ASSERT_TRUE(InsertChosen_ProtProcs(FileEvent_ProtTree, true));
  ProtFileParams& f = Event_ProtBase->P.File;
  EXPECT_FALSE(Item(252)->isEnabled);
  ASSERT_TRUE(Set(250, true));
  ASSERT_TRUE(Set(256, true));
  ASSERT_TRUE(Set(257, true));
  EXPECT_FALSE(f.NewGroup);
  EXPECT_TRUE(f.Update && f.Close);
  ASSERT_TRUE(Set(258, true));
  EXPECT_FALSE(f.Update);
  ASSERT_TRUE(Set(251, true));
  EXPECT_TRUE(f.NewExperiment && f.Close);
  EXPECT_FALSE(f.NewGroup || f.Update || f.Status);
  EXPECT_TRUE(Item(252)->isEnabled);
  // Clearing one changes nothing else.
  ASSERT_TRUE(Set(257, false));
  EXPECT_TRUE(f.NewExperiment);
  ASSERT_TRUE(Set(251, false));
  EXPECT_FALSE(f.Close || f.NewExperiment);
}

// "Edit PGF Template" without a sequence name, or with a name the pool does
// not have, is answered with an alert naming it.
TEST_F(ProtWindow, EditPgfNamesAMissingSequence) {
  ASSERT_TRUE(InsertChosen_ProtProcs(SeriesEvent_ProtTree, true));
  Event_ProtBase->P.Series.Sequence[0] = 0;
  ASSERT_TRUE(Act(49));
  EXPECT_EQ(LastAlert(), "PGF-sequence not defined!");
  std::strcpy(Event_ProtBase->P.Series.Sequence, "Nowhere");
  ASSERT_TRUE(Act(49));
  EXPECT_EQ(LastAlert(), "PGF-sequence not found: Nowhere");
}

// Set Value: an item address that names no dialog is refused with its message.
TEST_F(ProtWindow, SetValueRefusesAnUnknownItem) {
  ASSERT_TRUE(InsertChosen_ProtProcs(ValueEvent_ProtTree, true));
  ASSERT_TRUE(Choose(146, 5));
  std::strcpy(Event_ProtBase->P.Value.Text, "NoSuchDialog  NoItem");
  ASSERT_TRUE(Act(148));
  EXPECT_EQ(LastAlert(), " ## Error: source item not found ## ");
}

// A typed macro line that addresses no item is refused; the line typed before comes back.
TEST_F(ProtWindow, AMacroLineMustAddressAnItem) {
  ASSERT_TRUE(InsertChosen_ProtProcs(CommandEvent_ProtTree, true));
  std::strcpy(Event_ProtBase->P.Text.Text, "");
  ASSERT_TRUE(Act(169, [] { std::strcpy(Event_ProtBase->P.Text.Text, "NoSuchDialog  NoItem TRUE"); }));
  EXPECT_EQ(LastAlert(), " ## Error: target item not found ## ");
  EXPECT_STREQ(Event_ProtBase->P.Text.Text, "");
}

// Every label of the window and its panes (texts and check boxes) shows
// whole in its item: the text drawn from the item's left offset, in the
// item's font, ends inside the frame.
TEST_F(ProtWindow, LabelsFitTheirItems) {
  for (const bool potentiostat : {false, true}) {
    ProgramKind_StimBase = potentiostat ? KindPotentiostat_StimBase : KindPatchClamp_StimBase;
    Rebuild();
    SavedPort saved{};
    ASSERT_TRUE(SetPort_Graphics(Dialog_ProtDialog.window, saved));
    int32_t measured = 0;
    for (int32_t item = 1; item <= Dialog_ProtDialog.lastItem; ++item) {
      const DialogItem* it = Item(item);
      if (it == nullptr || (it->kind != Text_ItemKind && it->kind != CheckBox_ItemKind) || it->text[0] == '\0')
        continue;
      TextFont_Gfx(it->font);
      TextSize_Gfx(int16_t(std::lround(double(it->fontSize) * FontFactor_MacEnv)));
      TextFace_Gfx(it->textStyle);
      // A check box's text begins behind its box.
      const int32_t behind = it->kind == CheckBox_ItemKind ? it->specific.check.textOffset : 0;
      const int32_t right = it->frame.left + it->textH + behind + StringWidth_Gfx(it->text);
      EXPECT_LE(right, it->frame.right) << item << " \"" << it->text << "\"";
      ++measured;
    }
    EndPort_Graphics(Dialog_ProtDialog.window, saved);
    EXPECT_GT(measured, 100);
  }
  ProgramKind_StimBase = KindPatchClamp_StimBase;
}

// The shared check of every window's layout on each event's pane, in each
// program kind, as a person meets the pane: the event made current, its
// lists showing their prompts ("Select PGF-Template", "Select Protocol:")
// before anything is chosen from them. Every item inside the window and
// apart from the others, every label and value whole. The scroll buttons
// lie in their frame; the protocol's lines show their start in the list.
TEST_F(ProtWindow, EveryPaneReadsWholeInTheSharedCheck) {
  Restore<uint8_t> kind(ProgramKind_StimBase);
  windowlayout::Exceptions e;
  e.under = {"ScrollFrame"};
  e.clipped = {"List"};
  for (const uint8_t k : {KindPatchClamp_StimBase, KindPotentiostat_StimBase, KindChart_StimBase}) {
    ProgramKind_StimBase = k;
    int32_t checked = 0;
    for (uint8_t type = AcquireEvent_ProtTree; type < EventTypes_ProtTree; ++type) {
      Rebuild();
      if (!InsertChosen_ProtProcs(type, true)) continue;
      // The inserted event made current (a block inserts its end too).
      for (int32_t n = EventCount_ProtBase(Protocol_ProtBase); n > 0 && Event_ProtBase->Type != type; --n)
        DoScroll_ProtProcs(1);
      ASSERT_EQ(Event_ProtBase->Type, type);
      SCOPED_TRACE(::testing::Message() << "kind " << int(k) << ", pane \"" << Text(BackPane_ProtFill) << "\"");
      Update_ModDialog(&Dialog_ProtDialog);
      windowlayout::ExpectSound(Dialog_ProtDialog, e);
      ++checked;
    }
    EXPECT_GT(checked, 30);
  }
}

// The method panes by the configuration: the impedance pane's optional rows
// and where the rows below them move, the texts of the program kind, and no
// method items at all in the chart recorder.
TEST_F(ProtWindow, TheMethodPanesFollowTheConfiguration) {
  auto laid = [](int32_t item) { return Item(item)->kind != NotKnown_ItemKind; };
  auto bottom = [](int32_t item) { return int32_t(Item(item)->frame.bottom); };
  Settings_Setup.ActiveAmpl = 0;
  State_StimBase.AmplKind = 0;
  Rebuild();
  ASSERT_EQ(EIS_GetCurrentRanges_Amplifier(), 0);
  for (int32_t item : {387, 388, 390, 391, 366}) EXPECT_FALSE(laid(item)) << item;
  EXPECT_TRUE(laid(389));
  EXPECT_EQ(bottom(389), 153 + 132);
  EXPECT_EQ(bottom(392), 153 + 154);
  EXPECT_EQ(Item(314)->frame.left, 309 + 94);
  EXPECT_EQ(bottom(314), 173);
  EXPECT_EQ(Item(314)->kind, Drag_ItemKind);
  EXPECT_EQ(Item(314)->justification, 1);
  EXPECT_STREQ(Item(331)->text, "Rel. to V-membr");
  EXPECT_STREQ(Item(368)->text, "Use V-membrane");
  // The sampling window shows whole percent.
  EXPECT_EQ(Item(322)->scale, 100.0);
  EXPECT_STREQ(Item(323)->unit, " %");

  DebugOn_PotBase = true;
  Rebuild();
  for (int32_t item : {387, 388, 366}) EXPECT_TRUE(laid(item)) << item;
  EXPECT_FALSE(laid(390));
  EXPECT_EQ(bottom(389), 153 + 150);
  EXPECT_EQ(bottom(392), 153 + 172);
  EXPECT_STREQ(Item(387)->specific.list.entries[0].text, "Use V-mon Trace");

  ProgramKind_StimBase = KindPotentiostat_StimBase;
  State_StimBase.AmplKind = 1;
  Rebuild();
  EXPECT_FALSE(laid(389));
  EXPECT_EQ(bottom(392), 153 + 154);
  EXPECT_STREQ(Item(331)->text, "Rel. to E-init");
  EXPECT_STREQ(Item(325)->text, "E-mon");
  EXPECT_STREQ(Item(387)->specific.list.entries[0].text, "Use E-mon Trace");

  ProgramKind_StimBase = KindChart_StimBase;
  Rebuild();
  for (int32_t item = FirstMethodItem_ProtFill; item <= LastMethodItem_ProtFill; ++item)
    EXPECT_FALSE(laid(item)) << item;
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  State_StimBase.AmplKind = 0;
  DebugOn_PotBase = false;
}

// The square-wave pane shows the peak windows its peak mode uses, binds only
// those, and never lets the difference and mean boxes be cleared.
TEST_F(ProtWindow, TheSquareWavePaneShowsItsPeakWindows) {
  ASSERT_TRUE(InsertChosen_ProtProcs(SqrVoltammEvent_ProtTree, true));
  ProtSqrVoltammParams& p = Event_ProtBase->P.SqrVoltamm;
  struct Case {
    uint8_t peaks;
    bool first, second;
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.peaks));
    p.Peaks = c.peaks;
    UpdateEvents_ProtDialog(true);
    EXPECT_TRUE(Item(313)->isVisibleItem);
    EXPECT_EQ(Item(310)->isVisibleItem, c.first);
    EXPECT_EQ(Item(311)->valueAddress == &p.Peak1To, c.first);
    EXPECT_EQ(Item(307)->isVisibleItem, c.second);
    EXPECT_EQ(Item(308)->valueAddress == &p.Peak2To, c.second);
    EXPECT_FALSE(Item(329)->isEnabled);
    EXPECT_FALSE(Item(330)->isEnabled);
    EXPECT_TRUE(Item(346)->isVisibleItem);
  }
}

// The method handlers are the methods': installed after the window was
// built they still act, each on its own items; the update procedures run
// when the pane is shown.
TEST_F(ProtWindow, MethodItemsCallTheirMethods) {
  static std::string calls;
  calls.clear();
  struct Saved {
    NoProc_Type* hook;
    NoProc_Type was;
  };
  const Saved saved[] = {{&Hook_CheckInput_SqVoltammetry, Hook_CheckInput_SqVoltammetry},
                         {&Hook_CheckWaveFrequence_SqVoltammetry, Hook_CheckWaveFrequence_SqVoltammetry},
                         {&Hook_CheckCursorRight_SqVoltammetry, Hook_CheckCursorRight_SqVoltammetry},
                         {&Hook_UpdateTotLength_SqVoltammetry, Hook_UpdateTotLength_SqVoltammetry},
                         {&Hook_CheckInput_OCP_Method, Hook_CheckInput_OCP_Method},
                         {&Hook_CheckInput_CV_Method, Hook_CheckInput_CV_Method},
                         {&Hook_EnableItems_CV_Method, Hook_EnableItems_CV_Method},
                         {&Hook_SetFreqPerDecade_EIS_Method, Hook_SetFreqPerDecade_EIS_Method},
                         {&Hook_UpdateTotLength_EIS_Method, Hook_UpdateTotLength_EIS_Method}};
  Hook_CheckInput_SqVoltammetry = [] { calls += "swv "; };
  Hook_CheckWaveFrequence_SqVoltammetry = [] { calls += "freq "; };
  Hook_CheckCursorRight_SqVoltammetry = [] { calls += "right "; };
  Hook_UpdateTotLength_SqVoltammetry = [] { calls += "total "; };
  Hook_CheckInput_OCP_Method = [] { calls += "ocp "; };
  Hook_CheckInput_CV_Method = [] { calls += "cv "; };
  Hook_EnableItems_CV_Method = [] { calls += "enable "; };
  Hook_SetFreqPerDecade_EIS_Method = [] { calls += "perdecade "; };
  Hook_UpdateTotLength_EIS_Method = [] { calls += "length "; };
  ASSERT_TRUE(InsertChosen_ProtProcs(SqrVoltammEvent_ProtTree, true));
  EXPECT_NE(calls.find("total"), std::string::npos);
  calls.clear();
  ASSERT_TRUE(Set(315, 0.2));
  ASSERT_TRUE(Act(320));
  ASSERT_TRUE(Act(311));
  EXPECT_EQ(calls, "swv freq right ");
  ASSERT_TRUE(InsertChosen_ProtProcs(OcpEvent_ProtTree, true));
  calls.clear();
  ASSERT_TRUE(Set(348, 3.0));
  EXPECT_EQ(calls, "ocp ");
  EXPECT_EQ(Event_ProtBase->P.Ocp.Duration, 3.0);
  ASSERT_TRUE(InsertChosen_ProtProcs(CvEvent_ProtTree, true));
  ASSERT_EQ(Event_ProtBase->Type, CvEvent_ProtTree);
  calls.clear();
  ASSERT_TRUE(Set(363, true));
  EXPECT_EQ(calls.substr(0, 3), "cv ");
  ASSERT_TRUE(InsertChosen_ProtProcs(EisEvent_ProtTree, true));
  ASSERT_EQ(Event_ProtBase->Type, EisEvent_ProtTree);
  EXPECT_NE(calls.find("length"), std::string::npos);
  calls.clear();
  ASSERT_TRUE(Choose(383, 2));
  EXPECT_EQ(calls.substr(0, 10), "perdecade ");
  for (const Saved& s : saved) *s.hook = s.was;
}

// The Analysis pane: the name and its "Edit" only for a given method; "Edit"
// names what it cannot find; the graph boxes only for a single channel.
TEST_F(ProtWindow, TheAnalysisPaneEditsAGivenMethod) {
  ASSERT_TRUE(InsertChosen_ProtProcs(AnalysisEvent_ProtTree, true));
  ProtAnalysisParams& a = Event_ProtBase->P.Analysis;
  EXPECT_FALSE(Item(181)->isVisibleItem);
  EXPECT_TRUE(Item(186)->isVisibleItem);
  ASSERT_TRUE(Choose(184, 1));
  EXPECT_EQ(a.Mode, 1);
  for (int32_t item : {181, 182, 183}) EXPECT_TRUE(Item(item)->isVisibleItem && Item(item)->isEnabled) << item;
  EXPECT_EQ(Item(182)->valueAddress, a.Method);
  a.Method[0] = 0;
  ASSERT_TRUE(Act(181));
  EXPECT_EQ(LastAlert(), "Analysis name is undefined.");
  std::strcpy(a.Method, "Missing");
  ASSERT_TRUE(Act(181));
  EXPECT_EQ(LastAlert(), "Analysis \"Missing\" not found.");
  auto* select = Hook_SelectAnalysis_OnlineDialog;
  Hook_SelectAnalysis_OnlineDialog = [](ConstStringRef name) { return std::string(name.Chars) == "Found"; };
  std::strcpy(a.Method, "Found");
  const size_t asked = Asked_UiResponder().size();
  ASSERT_TRUE(Act(181));
  EXPECT_EQ(Asked_UiResponder().size(), asked);
  Hook_SelectAnalysis_OnlineDialog = select;
  ASSERT_TRUE(Choose(184, 2));
  EXPECT_FALSE(Item(181)->isVisibleItem);
  Settings_Setup.MultiChannels = 2;
  Rebuild();
  for (int32_t item = 185; item <= 188; ++item) EXPECT_EQ(Item(item)->kind, NotKnown_ItemKind) << item;
  Settings_Setup.MultiChannels = 0;
}

// The Photometry pane asks the source: the resting rows only where it has a
// resting wavelength, its unit beside the wavelengths, shutter and speed only
// where it has them; without a photometry or imaging kind nothing.
TEST_F(ProtWindow, ThePhotometryPaneAsksTheSource) {
  Settings_Setup.PhotoKind = 1;
  static bool resting, shutter, speed;
  resting = shutter = false;
  speed = true;
  Restore<bool (*)()> hasResting(Hook_HasResting_Photometry, [] { return resting; });
  Restore<bool (*)()> hasShutter(Hook_HasShutter_Photometry, [] { return shutter; });
  Restore<bool (*)()> hasSpeed(Hook_HasSpeed_Photometry, [] { return speed; });
  Restore<void (*)(StringRef)> unit(Hook_GetUnit_Photometry, [](StringRef text) { Assign_Strings(text, "nm"); });
  ASSERT_TRUE(InsertChosen_ProtProcs(PhotometryEvent_ProtTree, true));
  EXPECT_FALSE(Item(87)->isVisibleItem);
  EXPECT_FALSE(Item(89)->isVisibleItem);
  EXPECT_TRUE(Item(90)->isVisibleItem);
  EXPECT_STREQ(Item(90)->unit, " nm");
  EXPECT_FALSE(Item(94)->isEnabled);
  EXPECT_FALSE(Item(95)->isEnabled);
  EXPECT_TRUE(Item(92)->isEnabled && Item(93)->isEnabled);
  resting = shutter = true;
  speed = false;
  UpdateEvents_ProtDialog(true);
  EXPECT_TRUE(Item(87)->isVisibleItem && Item(88)->isVisibleItem);
  EXPECT_STREQ(Item(87)->unit, " nm");
  EXPECT_TRUE(Item(94)->isEnabled);
  EXPECT_FALSE(Item(92)->isEnabled);
  Settings_Setup.PhotoKind = 0;
  UpdateEvents_ProtDialog(true);
  for (int32_t item = 87; item <= 95; ++item) EXPECT_FALSE(Item(item)->isVisibleItem) << item;
}

// Rastova: "Go Back" belongs to a scan.
TEST_F(ProtWindow, TheRastovaPaneOffersGoingBackOnlyWhenScanning) {
  ASSERT_TRUE(InsertChosen_ProtProcs(RastovaEvent_ProtTree, true));
  EXPECT_FALSE(Item(291)->isVisibleItem);
  EXPECT_TRUE(Item(292)->isVisibleItem);
  Event_ProtBase->P.Rastova.Scan = 2;
  UpdateEvents_ProtDialog(true);
  EXPECT_TRUE(Item(291)->isVisibleItem);
  EXPECT_EQ(Item(291)->valueAddress, &Event_ProtBase->P.Rastova.Back);
}

// The editor buttons of Set Value and Trace Buffer: the equation editor on the
// event's text with its title; "= input" edits the title in the "Input Text:"
// prompt, a cancelled prompt changes nothing.
TEST_F(ProtWindow, TheEditButtonsOpenTheirEditors) {
  static std::string title;
  static char* edited = nullptr;
  static void (*done)() = nullptr;
  auto* saved = Hook_Edit_ParserDialog;
  Hook_Edit_ParserDialog = [](ConstStringRef prompt, StringRef equation, void (*d)()) {
    title = prompt.Chars;
    edited = equation.Chars;
    done = d;
  };
  ASSERT_TRUE(InsertChosen_ProtProcs(ValueEvent_ProtTree, true));
  ProtValueParams& v = Event_ProtBase->P.Value;
  ASSERT_TRUE(Choose(146, 25));
  EXPECT_TRUE(Item(141)->isVisibleItem);
  ASSERT_TRUE(Act(141));
  EXPECT_EQ(title, "\"SetValue\" Event Equation:");
  EXPECT_EQ(edited, v.Text);
  ASSERT_NE(done, nullptr);
  done();

  ASSERT_TRUE(Choose(146, 26));
  EXPECT_STREQ(v.Text, "-- title --");
  PushText_UiResponder("Cell number");
  ASSERT_TRUE(Act(141));
  EXPECT_EQ(LastAlert().find("Input Text:"), 0u);
  EXPECT_STREQ(v.Text, "Cell number");
  PushCancel_UiResponder();
  ASSERT_TRUE(Act(141));
  EXPECT_STREQ(v.Text, "Cell number");

  ASSERT_TRUE(InsertChosen_ProtProcs(TraceBufferEvent_ProtTree, true));
  Event_ProtBase->P.TraceBuffer.Mode = 2;
  UpdateEvents_ProtDialog(true);
  ASSERT_TRUE(Act(277));
  EXPECT_EQ(title, "\"TraceBuffer\" Event Equation:");
  EXPECT_EQ(edited, Event_ProtBase->P.TraceBuffer.Equation);
  Hook_Edit_ParserDialog = saved;
}

// "Edit PGF Template" brings the pulse generator forward only where the
// window switch would: a front-only dialog keeps the editor in front.
TEST_F(ProtWindow, EditPgfAsksTheWindowSwitch) {
  static int asked = 0;
  asked = 0;
  auto* saved = Hook_AllowToSwitch_WindowSwitch;
  Hook_AllowToSwitch_WindowSwitch = [] {
    ++asked;
    return false;
  };
  auto* find = Hook_FindSequence_PgfProcs;
  static StimulationRecord sequence{};
  Hook_FindSequence_PgfProcs = [](ConstStringRef) { return &sequence; };
  ASSERT_TRUE(InsertChosen_ProtProcs(SeriesEvent_ProtTree, true));
  std::strcpy(Event_ProtBase->P.Series.Sequence, "IV");
  ASSERT_TRUE(Act(49));
  EXPECT_EQ(asked, 1);
  Hook_AllowToSwitch_WindowSwitch = saved;
  Hook_FindSequence_PgfProcs = find;
}

// Resizing: the event list stretches with the window and shows more rows,
// the items right of it move with the right edge, and the new size is kept.
TEST_F(ProtWindow, ResizingStretchesTheList) {
  for (int32_t i = 0; i < 60; ++i) ASSERT_TRUE(InsertChosen_ProtProcs(BeepEvent_ProtTree, true));
  DoScroll_ProtProcs(0);
  const GfxRect list = Item(List_ProtFill)->frame;
  const int16_t load = Item(Load_ProtFill)->frame.left;
  const int16_t method = Item(314)->frame.left;
  const int32_t rows = EventsInList_ProtBase;
  DialogItem* window = Item(0);
  const int32_t height = window->frame.bottom - window->frame.top;
  window->frame.right = int16_t(window->frame.left + 700);
  window->frame.bottom = int16_t(window->frame.top + height + 100);
  ResizeProc_ProtFill(0);
  EXPECT_EQ(Item(List_ProtFill)->frame.right, list.right + 80);
  EXPECT_EQ(Item(List_ProtFill)->frame.bottom, list.bottom + 100);
  EXPECT_EQ(Item(Load_ProtFill)->frame.left, load + 80);
  EXPECT_EQ(Item(314)->frame.left, method + 80);
  EXPECT_GT(EventsInList_ProtBase, rows);
  EXPECT_EQ(Settings_Setup.ProtWidth, 700);
  EXPECT_EQ(Settings_Setup.ProtHeight, height + 100);
  // Every shown line fits the list.
  const std::string sheet = Sheet();
  const int32_t lines = int32_t(std::count(sheet.begin(), sheet.end(), '\r'));
  EXPECT_EQ(lines, EventsInList_ProtBase);
}

// Any change in a Series pane checks the sequence name: trimmed, and a
// warning in the notebook when it is empty or the pool lacks it (the name stays).
TEST_F(ProtWindow, TheSequenceNameIsTrimmedAndChecked) {
  auto* find = Hook_FindSequence_PgfProcs;
  static StimulationRecord sequence{};
  Hook_FindSequence_PgfProcs = [](ConstStringRef name) {
    return std::string(name.Chars) == "IV" ? &sequence : nullptr;
  };
  ASSERT_TRUE(InsertChosen_ProtProcs(SeriesEvent_ProtTree, true));
  char* name = Event_ProtBase->P.Series.Sequence;
  struct Case {
    const char* typed;
    const char* kept;
    const char* warning;
  };
  const Case cases[] = {{"   ", "", " ## Warning: empty Sequence name ! ## "},
                        {" Nowhere ", "Nowhere", " ## Warning: Sequence not found ! ## "},
                        {"  IV  ", "IV", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::strcpy(name, c.typed);
    const std::string before = Notebook();
    ASSERT_TRUE(Act(53));
    EXPECT_STREQ(name, c.kept);
    const std::string added = Notebook().substr(before.size());
    if (c.warning != nullptr)
      EXPECT_NE(added.find(c.warning), std::string::npos) << added;
    else
      EXPECT_EQ(added.find("Warning"), std::string::npos) << added;
  }
  Hook_FindSequence_PgfProcs = find;
}

namespace {

std::string FileBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (f == nullptr) return bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

std::vector<std::string> FileLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (char c : bytes) {
    if (c == '\r' || c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

}  // namespace

// Looking is not editing: a pool with an event of every kind, each event's
// pane shown, the events listed and copied, saves byte for byte as before;
// an edit in one pane changes that event's line only.
TEST_F(ProtWindow, VisitingEveryPaneLeavesTheFileAsItWas) {
  Settings_Setup.PhotoKind = 1;
  Settings_Setup.LockInOn = true;
  Rebuild();
  for (int32_t entry = 1; entry < InsertEntries_ProtFill; ++entry) {
    const uint8_t type = SelectionToEvent_ProtFill(entry);
    if (type != InvalidEvent_ProtTree) InsertChosen_ProtProcs(type, true);
  }
  ASSERT_GT(LastEvent_ProtBase, 40);
  const std::string first = folder.Root() + "/first.pro";
  const std::string second = folder.Root() + "/second.pro";
  const std::string third = folder.Root() + "/third.pro";
  ASSERT_TRUE(Save_ProtASCII(ConstStringRef(first.c_str(), int32_t(first.size())), ProtocolRoot_ProtBase));
  for (int32_t i = 0; i <= LastEvent_ProtBase; ++i) DoScroll_ProtProcs(i);
  DoListEvents_ProtProcs();
  ToClipboard_ProtProcs();
  ASSERT_TRUE(Save_ProtASCII(ConstStringRef(second.c_str(), int32_t(second.size())), ProtocolRoot_ProtBase));
  const std::string before = FileBytes(first);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(FileBytes(second), before);

  // One edit through the Rastova pane.
  int32_t rastova = -1;
  for (int32_t i = 0; i <= LastEvent_ProtBase && rastova < 0; ++i)
    if (GetEvent_ProtBase(Protocol_ProtBase, i)->Type == RastovaEvent_ProtTree) rastova = i;
  ASSERT_GE(rastova, 0);
  DoScroll_ProtProcs(rastova);
  ASSERT_TRUE(Set(300, true));
  ASSERT_TRUE(Set(295, 1e-6));
  ASSERT_TRUE(Save_ProtASCII(ConstStringRef(third.c_str(), int32_t(third.size())), ProtocolRoot_ProtBase));
  const std::vector<std::string> a = FileLines(before), b = FileLines(FileBytes(third));
  ASSERT_EQ(a.size(), b.size());
  int32_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      ++changed;
      EXPECT_NE(b[i].find("Rastova"), std::string::npos) << b[i];
      EXPECT_NE(b[i].find("z="), std::string::npos) << b[i];
    }
  EXPECT_EQ(changed, 1);
}
