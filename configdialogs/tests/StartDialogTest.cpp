#include "configdialogs/StartDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/tests/DialogWorld.h"
#include "dialogs/tests/WindowLayout.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiEvents.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

namespace {

DialogRecord* const D = &Dialog_StartDialog;

int BuildCalls = 0;
bool BuildAnswer = true;
bool Build(bool fromStartMenu) {
  EXPECT_TRUE(fromStartMenu);
  ++BuildCalls;
  return BuildAnswer;
}

// A choice as a person makes it, given as the macro step the dialog records:
// a button pressed, a box toggled, a list entry (0-based) chosen.
void Play(int32_t item, int32_t value, int16_t marks = 0) {
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  if (D->items[item]->kind == List_ItemKind) {
    step.value.words.index = int16_t(value);
    step.value.words.marks = marks;
  } else {
    step.value.boolean = value != 0;
  }
  PlaybackItem_ModDialog(D, step, true);
}

bool On(int32_t item) { return *static_cast<uint8_t*>(D->items[item]->valueAddress) != 0; }
bool Shown(int32_t item) { return D->items[item]->isVisibleItem && D->items[item]->isEnabled; }
std::string Entry(int32_t item, int32_t n) {
  char text[80];
  GetListText_ModDialogUt(D, item, n, text);
  return text;
}
// The entry of a marked list that the marks show.
int16_t Marks(int32_t item) { return *D->items[item]->specific.list.markSet; }
int16_t Bit(int32_t entry) { return int16_t(1 << (entry - 1)); }

struct StartDialogTest : world::DialogWorld {
  // What the cases set, given back when each ends.
  Restore<bool (*)(bool)> initialize{Hook_Initialize_StelInitialize};
  Restore<uint8_t> kind{ProgramKind_StimBase};
  Restore<bool> amplifierOnly{AmplOnly_StimBase};

  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModules_Amplifier();
    Hook_Initialize_StelInitialize = Build;
    BuildCalls = 0;
    BuildAnswer = true;
  }
  void TearDown() override {
    Shutdown_ModDialog(D);
    Shutdown_Amplifier();
    world::DialogWorld::TearDown();
  }
  // The menu of a program kind with a person in front of it: a click waits
  // in the queue, so the menu stays open for it.
  void Open(uint8_t kind, bool amplifierOnly = false) {
    ProgramKind_StimBase = kind;
    AmplOnly_StimBase = amplifierOnly;
    InitSettings_SetupProcs(false);
    PostMouseMove_UiEvents(5, 5, 0);
    PostClick_UiEvents(5, 5, 0);
    StartMenu_StartDialog();
    FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
    ASSERT_TRUE(D->isOpen && D->isShown);
  }
};

TEST_F(StartDialogTest, OpensOnTheKindsDefaultModelWhateverTheConfigurationHeld) {
  struct Case {
    uint8_t kind;
    const char* header;
    uint8_t type, board;
    int16_t boards;
    char version;
    int32_t checked;
  };
  const Case cases[] = {
      {KindPotentiostat_StimBase, "Select Potentiostat or AD/DA-board to use:", 3, 3, 1, 'L', 7},
      {KindPatchClamp_StimBase, "Select Amplifier and AD/DA-board to use:", 1, 3, 1, 'T', 6},
      {KindChart_StimBase, "Select AD/DA-board to use:", 10, 3, 1, 'H', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    ProgramKind_StimBase = c.kind;
    InitSettings_SetupProcs(false);
    ConfigurationRecord& s = Settings_Setup;
    s.ActiveAmpl = 4;
    s.ADBoard = 0;
    s.AmplBoards = 2;
    s.AmplVersion = 'H';
    PostClick_UiEvents(5, 5, 0);
    StartMenu_StartDialog();
    FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
    ASSERT_TRUE(D->isShown);
    EXPECT_STREQ(Header_StartDialog, c.header);
    EXPECT_EQ(s.ActiveAmpl, c.type);
    EXPECT_EQ(s.ADBoard, c.board);
    EXPECT_EQ(s.AmplBoards, c.boards);
    EXPECT_EQ(s.AmplVersion, c.version);
    for (int32_t item = FirstModelItem_StartDialog; item <= LastModelItem_StartDialog; ++item)
      if (D->items[item]->kind != NotKnown_ItemKind) { EXPECT_EQ(On(item), item == c.checked) << item; }
    // The chart recorder shows no model and no version.
    EXPECT_EQ(D->items[VersionItem_StartDialog]->kind == NotKnown_ItemKind, c.kind == KindChart_StimBase);
    EXPECT_EQ(BuildCalls, 0);
    Shutdown_ModDialog(D);
  }
}

// An item drawn over another erases it: the board popup beside the Kova 6
// lines was half covered by their buttons. No two items of a kind overlap.
TEST_F(StartDialogTest, NoItemCoversAnother) {
  for (uint8_t kind : {KindPatchClamp_StimBase, KindAnalysis_StimBase, KindPotentiostat_StimBase, KindChart_StimBase}) {
    SCOPED_TRACE(int(kind));
    Open(kind, kind == KindPotentiostat_StimBase);
    for (int32_t a = 1; a <= LastItem_StartDialog; ++a) {
      if (D->items[a]->kind == NotKnown_ItemKind) continue;
      const GfxRect& ra = D->items[a]->frame;
      for (int32_t b = a + 1; b <= LastItem_StartDialog; ++b) {
        if (D->items[b]->kind == NotKnown_ItemKind) continue;
        const GfxRect& rb = D->items[b]->frame;
        // A popup's frame and shadow reach two pixels beyond its rectangle.
        const bool popup = D->items[a]->kind == List_ItemKind || D->items[b]->kind == List_ItemKind;
        const int32_t m = popup ? 2 : 0;
        const bool overlap =
            ra.left < rb.right + m && rb.left < ra.right + m && ra.top < rb.bottom + m && rb.top < ra.bottom + m;
        EXPECT_FALSE(overlap) << D->items[a]->name << " and " << D->items[b]->name;
      }
    }
    Shutdown_ModDialog(D);
  }
}

// Every label reads whole in the dialog's font, inside the window and apart
// from the items beside it, in each program kind.
TEST_F(StartDialogTest, EveryLabelReadsWholeInsideTheWindow) {
  for (uint8_t kind : {KindPatchClamp_StimBase, KindAnalysis_StimBase, KindPotentiostat_StimBase, KindChart_StimBase}) {
    SCOPED_TRACE(int(kind));
    Open(kind, kind == KindPotentiostat_StimBase);
    windowlayout::ExpectSound(*D);
    Shutdown_ModDialog(D);
  }
}

TEST_F(StartDialogTest, AVersionOfThePotentiostatChoosesItsModelAndKeepsItsLetter) {
  Open(KindPotentiostat_StimBase);
  EXPECT_FALSE(Shown(VersionItem_StartDialog)) << "hidden while the interface is activated";
  Play(ActivateItem_StartDialog, 0);
  ASSERT_TRUE(Shown(VersionItem_StartDialog));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D, VersionItem_StartDialog, 5)) << "Zento 71 Version L of the Zento 70 USB";
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, VersionItem_StartDialog, 15)) << "a Zento 74 USB version";
  const ConfigurationRecord& s = Settings_Setup;
  Play(6, 1);
  EXPECT_EQ(s.AmplVersion, 'N');
  EXPECT_EQ(Entry(VersionItem_StartDialog, 15), "Zento 74 Version K");
  ASSERT_TRUE(ItemEnabled_ModDialogUt(D, VersionItem_StartDialog, 15));
  Play(VersionItem_StartDialog, 14);
  EXPECT_EQ(s.ActiveAmpl, 3);
  EXPECT_EQ(s.AmplBoards, 2);
  EXPECT_EQ(s.AmplVersion, 'K');
  EXPECT_TRUE(On(6)) << "Zento 74 USB";
  EXPECT_FALSE(On(7));
}

TEST_F(StartDialogTest, TheBusFollowsTheInterface) {
  Open(KindPotentiostat_StimBase);
  const std::vector<std::string> tavi = {"PCI", "PCI", "PCI", "USB", "USB", "USB"};
  for (int32_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(Entry(BusTypeItem_StartDialog, n), tavi[size_t(n - 1)]);
    EXPECT_EQ(ItemEnabled_ModDialogUt(D, BusTypeItem_StartDialog, n), n > 3);
  }
  // A stored first PCI position cannot hold the Tavi 4+4.
  Settings_Setup.ADBoardNo = 1;
  Play(7, 1);
  EXPECT_EQ(Settings_Setup.ADBoardNo, 3);
  // The Zento 70 sits on a Brio-2, on either bus.
  Play(10, 1);
  EXPECT_EQ(Settings_Setup.ADBoard, 0);
  EXPECT_EQ(Entry(BusTypeItem_StartDialog, 2), "2. PCI-2 board");
  EXPECT_EQ(Entry(BusTypeItem_StartDialog, 4), "1. USB-2 Card");
  for (int32_t n = 1; n <= 6; ++n) EXPECT_TRUE(ItemEnabled_ModDialogUt(D, BusTypeItem_StartDialog, n));
}

TEST_F(StartDialogTest, TheZento80KeepsAFreeInterfaceAndMayGoWithoutOne) {
  Open(KindPotentiostat_StimBase, true);
  ConfigurationRecord& s = Settings_Setup;
  // After a Zento 70 on its Brio-2 the interface is the Tavi 4+4 again.
  Play(10, 1);
  ASSERT_EQ(s.ADBoard, 0);
  EXPECT_FALSE(Shown(Brio3Item_StartDialog)) << "the interface belongs to the model";
  Play(13, 1);
  EXPECT_EQ(s.ActiveAmpl, 5);
  EXPECT_EQ(s.ADBoard, 3);
  // After "Zento 25 and others" on a Brio-3 the Brio-3 stays.
  Play(17, 1);
  ASSERT_TRUE(Shown(Brio3Item_StartDialog));
  Play(Brio3Item_StartDialog, 1);
  EXPECT_EQ(s.ADBoard, 1);
  Play(13, 1);
  EXPECT_EQ(s.ADBoard, 1);
  // Without an interface: no activation, no bus.
  ASSERT_TRUE(Shown(NoADBoardItem_StartDialog));
  Play(NoADBoardItem_StartDialog, 1);
  EXPECT_EQ(s.ADBoard, 4);
  EXPECT_TRUE(On(NoADBoardItem_StartDialog));
  EXPECT_FALSE(Shown(ActivateItem_StartDialog));
  EXPECT_FALSE(Shown(BusTypeItem_StartDialog));
  // A model that needs one takes its own again.
  Play(10, 1);
  EXPECT_EQ(s.ADBoard, 0);
  Play(13, 1);
  Play(NoADBoardItem_StartDialog, 1);
  Play(17, 1);
  EXPECT_EQ(s.ADBoard, 3);
  EXPECT_FALSE(Shown(NoADBoardItem_StartDialog));
  Play(13, 1);
  Play(NoADBoardItem_StartDialog, 1);
  s.OsciShow = s.TermWasVisible = true;
  Play(ContinueItem_StartDialog, 1);
  EXPECT_EQ(BuildCalls, 1);
  EXPECT_TRUE(State_StimBase.HardwareOff);
  EXPECT_TRUE(State_StimBase.NoInterface);
  EXPECT_FALSE(s.OsciShow);
  EXPECT_FALSE(s.TermWasVisible);
  EXPECT_TRUE(s.AmplShow) << "the amplifier-only program shows the amplifier";
  EXPECT_FALSE(D->isShown);
  EXPECT_TRUE(D->isDone);
}

TEST_F(StartDialogTest, TheBoardsOfThePatchClampRacks) {
  Open(KindPatchClamp_StimBase);
  const ConfigurationRecord& s = Settings_Setup;
  // Activated: the hardware detects the boards.
  EXPECT_EQ(Entry(BoardsItem_StartDialog, 1), "Boards: Auto Detect");
  EXPECT_EQ(Marks(BoardsItem_StartDialog), Bit(16));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, BoardsItem_StartDialog, 4));
  // Switched off, one board in rack 1 and the racks to choose.
  Play(ActivateItem_StartDialog, 0);
  EXPECT_FALSE(AutoDetect_StartDialog);
  EXPECT_EQ(s.AmplBoards, 1);
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D, BoardsItem_StartDialog, 4));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, BoardsItem_StartDialog, 16));
  EXPECT_EQ(Marks(BoardsItem_StartDialog), Bit(4) | Bit(10));
  // Three in rack 1, two in rack 2.
  Play(BoardsItem_StartDialog, 0, int16_t(Marks(BoardsItem_StartDialog) | Bit(6)));
  Play(BoardsItem_StartDialog, 0, int16_t(Marks(BoardsItem_StartDialog) | Bit(12)));
  EXPECT_EQ(s.AmplBoards, 5);
  EXPECT_EQ(s.AmplBoard2, 2);
  EXPECT_EQ(Entry(BoardsItem_StartDialog, 1), "Zento51_USB/Triple + Double") << "the amplifier interface names type 1 so";
  // The Kova 5 has one rack of at most three boards.
  Play(9, 1);
  EXPECT_EQ(s.AmplBoard2, 0);
  EXPECT_LE(s.AmplBoards, 3);
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, BoardsItem_StartDialog, 7)) << "no Zededi for the Kova 5";
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, BoardsItem_StartDialog, 11));
}

TEST_F(StartDialogTest, QuitEndsTheLoopAndKeepsTheChoice) {
  Open(KindPotentiostat_StimBase);
  Play(10, 1);
  Play(QuitItem_StartDialog, 1);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusQuit_StimBase);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 4);
  EXPECT_EQ(BuildCalls, 0);
}

// Nobody to answer: the menu takes Continue at once; when the windows cannot
// be built the start-up ends.
TEST_F(StartDialogTest, HeadlessItTakesContinue) {
  for (bool builds : {true, false}) {
    SCOPED_TRACE(builds);
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    InitSettings_SetupProcs(false);
    State_StimBase.ControlStatus = 0;
    BuildAnswer = builds;
    BuildCalls = 0;
    StartMenu_StartDialog();
    EXPECT_EQ(BuildCalls, 1);
    EXPECT_FALSE(D->isShown);
    EXPECT_EQ(Settings_Setup.ActiveAmpl, 3);
    EXPECT_EQ(State_StimBase.ControlStatus == StatusQuit_StimBase, !builds);
    Shutdown_ModDialog(D);
  }
}

// A menu that cannot be built leaves the program without a first window: the
// start-up ends with a message instead of a loop with nothing in it.
TEST_F(StartDialogTest, AMenuThatCannotBeBuiltEndsTheStartUp) {
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  InitSettings_SetupProcs(false);
  State_StimBase.ControlStatus = 0;
  ASSERT_NE(Enter_Buffer("StartupDialBuffer", BufferOrganization::heap), nullptr);
  StartMenu_StartDialog();
  EXPECT_FALSE(D->isOpen);
  EXPECT_EQ(BuildCalls, 0);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusQuit_StimBase);
  bool said = false;
  for (const std::string& line : world::NotebookLines()) said = said || line == "The Startup Selection could not be built.";
  EXPECT_TRUE(said);
}

}  // namespace

namespace {

bool LoopDone = false;
int IdlePasses = 0;
void UntilIdle(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
  IdlePasses = code == 0 ? IdlePasses + 1 : 0;
  if (IdlePasses >= 6 || BuildCalls > 0) LoopDone = true;
}

// Return, as the window gives it, takes Continue as a click on it does.
TEST_F(StartDialogTest, ReturnTakesContinue) {
  Open(KindPatchClamp_StimBase);
  PostKey_UiEvents(KeyReturn_UiEvents, char(13), 0);
  LoopDone = false;
  IdlePasses = 0;
  Execute_ModDialogLoop(D->terminal, D, UntilIdle, LoopDone);
  EXPECT_EQ(BuildCalls, 1);
}

}  // namespace
