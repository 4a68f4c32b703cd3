#include "potpanels/PotDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "dialogs/tests/DialogWorld.h"
#include "dialogs/tests/WindowLayout.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/tests/PotWindowInput.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "platform/sys/tests/Restore.h"

// The potentiostat window built for each amplifier type on a headless screen,
// without hardware: its items, sizes, views, refusals and the active amplifier.

namespace {

class PotDialogTest : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;
  bool (*gapFree)() = nullptr;

  // The notebook's lines as they are written.
  static TermIOOutputProc& Notebook() {
    static TermIOOutputProc notebook = nullptr;
    return notebook;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::string& Pending() {
    static std::string pending;
    return pending;
  }
  static void Capture(ConstStringRef text, bool highlighted, bool lineEnd) {
    if (lineEnd)
      Lines().push_back(std::exchange(Pending(), std::string()));
    else
      Pending().append(text.Chars, size_t(Length_Strings(text)));
    if (Notebook() != nullptr) Notebook()(text, highlighted, lineEnd);
  }

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    Notebook() = Output_TermIO;
    Output_TermIO = Capture;
    Lines().clear();
    Pending().clear();
    gapFree = Hook_IsAcquiring_GapFree;
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_ZentoTypes();
    InitModule_PotDialog();
    Settings_Setup.AmplLeft = 10;
    Settings_Setup.AmplTop = 40;
    Settings_Setup.AmplShow = true;
    Settings_Setup.AmplWindMode = 0;
    Settings_Setup.AmplProtocols = 0;
    Settings_Setup.HideChargeItems = true;
    Settings_Setup.HideDensityItems = true;
    Settings_Setup.HideCompItems = false;
    AmplOnly_StimBase = true;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
  }
  void TearDown() override {
    Shutdown_PotDialog();
    Hook_IsAcquiring_GapFree = gapFree;
    Output_TermIO = Notebook();
    AmplOnly_StimBase = false;
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  // The model of that type and version letter as its start-up finds it.
  static void Model(uint8_t type, char letter) { potinput::StartedModel(type, letter); }

  static DialogItem* It(int32_t item) {
    if (item < 0 || item > Dialog_PotBase.lastItem) return nullptr;
    DialogItem* it = Dialog_PotBase.items[item];
    return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
  }
  static int32_t Height() {
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&Dialog_PotBase, top, left, height, width);
    return height;
  }
  static int32_t Width() {
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&Dialog_PotBase, top, left, height, width);
    return width;
  }
  static std::string Entry(int32_t item, int32_t n) { return It(item)->specific.list.entries[n - 1].text; }
};

}  // namespace

TEST_F(PotDialogTest, EachTypeGetsItsTitleItemsAndTheHeightOfTheSizeTable) {
  struct Case {
    uint8_t type;
    char letter;
    bool hidden;     // charge and density items hidden, amplifier-only mode
    const char* title;
    int32_t height;  // the size table's, less the hidden rows
    std::vector<int32_t> present;
    std::vector<int32_t> absent;
  };
  const Case cases[] = {
      // Zento 74 USB: two amplifiers and the E-initial range list.
      {3, 'N', true, "Zento74_USB", 357, {5, 6, 7, 8, 9, 11, 16, 18, 20, 22, 37, 87, 88, 90, 102, 108, 109, 110},
       {12, 24, 32, 34, 76, 78, 111, 118}},
      {3, 'K', true, "Zento74_USB", 337, {5, 6, 87, 110}, {102}},
      // Zento 71 USB: one amplifier.
      {3, 'L', true, "Zento71_USB", 321, {16, 20, 102}, {5, 6, 18, 22}},
      {3, 'N', false, "Zento74_USB", 541, {24, 27, 32, 34, 76, 77, 78, 111, 112, 114, 116, 118}, {}},
      {4, 'F', false, "Zento71", 485, {7, 8, 11, 118}, {5, 6}},
      {5, 0, true, "Zento80 Remote", 357 - 184, {7, 8, 11, 39, 80, 87, 100, 111, 112}, {5, 97, 108}},
      {6, 0, true, "Zento80 Local", 357 - 184, {7, 8, 11, 100}, {111, 97}},
      {7, 0, true, "Zento25", 344 - 184, {104, 106, 97, 99}, {7, 108, 111}},
      {8, 0, true, "Zento24", 344 - 184, {104}, {106}},
      // The generic potentiostat: no tuning view, no current filter, no external input.
      {9, 0, true, "Potentiostat", 256 - 184, {2, 4, 97, 99}, {3, 87, 89, 100}},
      // A configuration that names no model (read back as "Undefined") is the generic one.
      {0, 0, true, "Potentiostat", 256 - 184, {2, 4, 97, 99}, {3, 87, 100}},
      {1, 'B', false, "Zento52_USB", 492, {5, 6, 12, 13, 9, 10, 102, 71, 72, 73}, {7, 8, 39}},
      {1, 'A', true, "Zento51_USB", 442 - 43 - 59 - 82, {12, 9, 16, 20}, {5, 6, 13, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char('0' + c.type)) + (c.letter != 0 ? std::string(1, c.letter) : ""));
    Settings_Setup.HideChargeItems = c.hidden;
    Settings_Setup.HideDensityItems = c.hidden;
    AmplOnly_StimBase = c.hidden;
    Model(c.type, c.letter);
    ASSERT_TRUE(Initialize_PotDialog());
    EXPECT_EQ(GetWTitle_UiWindows(Dialog_PotBase.macWindow), c.title);
    EXPECT_STREQ(Dialog_PotBase.name, "Potentiostat");
    // The window opens at the table's height; the full view shows every item,
    // and for the Zento 70 family the two agree.
    EXPECT_EQ(Height(), c.height);
    if (c.type == 3 || c.type == 4)
      EXPECT_EQ(ZoomHeight1_PotBase, c.height);
    else
      EXPECT_GE(ZoomHeight1_PotBase, c.height);
    EXPECT_EQ(Width(), 234);
    for (int32_t item : c.present) EXPECT_NE(It(item), nullptr) << "item " << item;
    for (int32_t item : c.absent) EXPECT_EQ(It(item), nullptr) << "item " << item;
    // Nothing the window shows overlaps another item of the full view.
    for (int32_t a = 1; a < WindowSwitchItem_PotDialog; ++a) {
      const DialogItem* x = It(a);
      if (x == nullptr || a == OverloadDiskItem_PotDialog || a == OverloadRingItem_PotDialog || a == 1 ||
          a == ProtocolHItem_PotDialog)
        continue;
      EXPECT_LE(x->frame.bottom, ZoomHeight1_PotBase) << "item " << a;
      for (int32_t b = a + 1; b < WindowSwitchItem_PotDialog; ++b) {
        const DialogItem* y = It(b);
        if (y == nullptr || b == OverloadDiskItem_PotDialog || b == OverloadRingItem_PotDialog ||
            b == ProtocolHItem_PotDialog)
          continue;
        if (a >= MonitorItem_PotDialog && b <= ShowAllItem_PotDialog) continue;  // the riders overlap as tabs do
        const bool apart = x->frame.right <= y->frame.left || y->frame.right <= x->frame.left ||
                           x->frame.bottom <= y->frame.top || y->frame.bottom <= x->frame.top;
        EXPECT_TRUE(apart) << "items " << a << " and " << b;
      }
    }
    Shutdown_PotDialog();
  }
}

TEST_F(PotDialogTest, TheViewsSetTheSizeAndTheModeAndAResizeByHandClearsTheView) {
  Model(3, 'N');
  ASSERT_TRUE(Initialize_PotDialog());
  struct Case {
    bool monitor, tuning, all;
    uint8_t mode;
    int32_t height;
    int32_t bold;
  };
  const Case cases[] = {
      {true, false, false, 1, YposMonitor1_PotBase, MonitorItem_PotDialog},
      {false, true, false, 2, YposTuning1_PotBase, TuneItem_PotDialog},
      {false, false, true, 3, ZoomHeight1_PotBase, ShowAllItem_PotDialog},
  };
  for (const Case& c : cases) {
    SetWindow_PotDialog(c.monitor, c.tuning, c.all, true);
    EXPECT_EQ(Settings_Setup.AmplWindMode, c.mode);
    EXPECT_EQ(Height(), c.height);
    for (int32_t item : {MonitorItem_PotDialog, TuneItem_PotDialog, ShowAllItem_PotDialog})
      EXPECT_EQ(It(item)->textStyle, item == c.bold ? Bold_TextStyle : 0) << item;
  }
  // The tuning view ends below the current filter, the monitor view below the readings.
  EXPECT_EQ(YposTuning1_PotBase, It(IFilterHItem_PotDialog)->frame.bottom + 1);
  EXPECT_EQ(YposMonitor1_PotBase, It(InitUItem_PotDialog)->frame.bottom + 4);
  EXPECT_LT(YposMonitor1_PotBase, YposTuning1_PotBase);
  EXPECT_LT(YposTuning1_PotBase, ZoomHeight1_PotBase);

  // Resizing the window by hand: no view, none in bold, item 4 stays TRUE, the size stays.
  SetWindowPos_ModDialog(&Dialog_PotBase, 0, 0, 200, 234);
  Dialog_PotBase.resizeProc(0);
  EXPECT_EQ(Settings_Setup.AmplWindMode, 0);
  EXPECT_EQ(Height(), 200);
  for (int32_t item : {MonitorItem_PotDialog, TuneItem_PotDialog, ShowAllItem_PotDialog})
    EXPECT_EQ(It(item)->textStyle, 0) << item;
  EXPECT_NE(*static_cast<uint8_t*>(It(ShowAllItem_PotDialog)->valueAddress), 0);
  // A single item resized changes nothing.
  SetWindow_PotDialog(true, false, false, false);
  Dialog_PotBase.resizeProc(TuneItem_PotDialog);
  EXPECT_EQ(Settings_Setup.AmplWindMode, 1);

  // The stored view is applied when the window is built.
  Shutdown_PotDialog();
  Settings_Setup.AmplWindMode = 2;
  ASSERT_TRUE(Initialize_PotDialog());
  EXPECT_EQ(Height(), YposTuning1_PotBase);
}

TEST_F(PotDialogTest, OnlyAmplifierItemsAreRefusedWhileASeriesIsAcquired) {
  Model(3, 'N');
  Settings_Setup.HideChargeItems = false;
  AmplOnly_StimBase = false;
  ASSERT_TRUE(Initialize_PotDialog());
  BoolItemProc_Type check = Dialog_PotBase.helpProc;
  State_StimBase.Acquiring = true;
  // The views, "Break + Standby", "Auto Filter", "Charge Reset", the switch
  // policy, the auto-range items and the window-switch list still work.
  for (int32_t item : {2, 3, 4, 75, 76, 77, 110, 111, 112, 114, 116, 145}) EXPECT_FALSE(check(item)) << item;
  EXPECT_TRUE(Lines().empty());
  for (int32_t item : {5, 7, 30, 37, 80, 97, 108, 118}) EXPECT_TRUE(check(item)) << item;
  EXPECT_EQ(Lines().size(), 8u);
  for (const std::string& line : Lines()) EXPECT_EQ(line, "Function cannot run while acquiring a Series!");
  // Captions are no amplifier items.
  EXPECT_FALSE(check(IRangeHItem_PotDialog));
  // A protocol running a macro may.
  Lines().clear();
  State_StimBase.MacroHold = true;
  EXPECT_FALSE(check(108));
  State_StimBase.MacroHold = false;
  State_StimBase.Acquiring = false;
  EXPECT_FALSE(check(108));
  EXPECT_TRUE(Lines().empty());
  // Gap-free recording refuses with its own line.
  {
    Restore gapFree(Hook_IsAcquiring_GapFree, [] { return true; });
    EXPECT_TRUE(check(108));
    EXPECT_FALSE(check(77));
  }
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "Amplifier functions are NOT allowed during gap-free acquisition!");
}

TEST_F(PotDialogTest, SwitchingAmplifiersMovesTheItemsAndTheChannelsOfKindZeroOnly) {
  Model(3, 'N');
  ASSERT_TRUE(Initialize_PotDialog());
  ZentoState& z = State_ZentoTypes;
  // The ring amplifier: its own channels, no IR compensation, no galvanostatic mode.
  SetActiveAmpl_PotDialog(1);
  EXPECT_EQ(z.AmplIndex, 1);
  EXPECT_EQ(Settings_Setup.HoldOut, z.StimDac);
  EXPECT_EQ(Settings_Setup.CurrentIn, z.CurrentAdc);
  EXPECT_EQ(Settings_Setup.VoltageIn, z.VoltageAdc);
  for (int32_t item : {97, 98, 99, 110}) EXPECT_FALSE(It(item)->isEnabled) << item;
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&Dialog_PotBase, AmplModeItem_PotDialog, 2));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&Dialog_PotBase, ElectrModeItem_PotDialog, 2));
  const int16_t ringStim = z.StimDac;
  SetActiveAmpl_PotDialog(0);
  EXPECT_EQ(z.AmplIndex, 0);
  EXPECT_NE(Settings_Setup.HoldOut, ringStim);
  for (int32_t item : {97, 98, 99, 110}) EXPECT_TRUE(It(item)->isEnabled) << item;
  EXPECT_TRUE(ItemEnabled_ModDialogUt(&Dialog_PotBase, AmplModeItem_PotDialog, 2));

  // The holding value follows the amplifier's mode.
  z.AmplMode = 1;
  z.IInitial = 2e-6;
  SetActiveAmpl_PotDialog(0);
  EXPECT_EQ(State_StimBase.AmplifierMode, 4);
  EXPECT_EQ(State_StimBase.HoldingPotential, 2e-6);
  EXPECT_EQ(State_StimBase.SavedHolding, 2e-6);
  Shutdown_PotDialog();

  // A serial Zento 80 leaves the configured channels alone.
  Model(5, 0);
  Settings_Setup.HoldOut = 7;
  Settings_Setup.CurrentIn = 6;
  Settings_Setup.VoltageIn = 5;
  ASSERT_TRUE(Initialize_PotDialog());
  SetActiveAmpl_PotDialog(0);
  EXPECT_EQ(Settings_Setup.HoldOut, 7);
  EXPECT_EQ(Settings_Setup.CurrentIn, 6);
  EXPECT_EQ(Settings_Setup.VoltageIn, 5);
}

TEST_F(PotDialogTest, ChargeResetClearsBothAmplifiersAndTheIntegrationStart) {
  Model(3, 'N');
  Settings_Setup.HideChargeItems = false;
  ASSERT_TRUE(Initialize_PotDialog());
  State_ZentoTypes.AnodicCharge = 1e-3;
  State_ZentoTypes.CathodicCharge = -2e-3;
  States_ZentoTypes[1].AnodicCharge = 3e-3;
  States_ZentoTypes[1].CathodicCharge = -4e-3;
  QTime_PotBase[0] = 5.0;
  QTime_PotBase[1] = 6.0;
  // Through the button, as the person presses it.
  It(ChargeResetItem_PotDialog)->actionProc();
  EXPECT_EQ(State_ZentoTypes.AnodicCharge, 0.0);
  EXPECT_EQ(State_ZentoTypes.CathodicCharge, 0.0);
  EXPECT_EQ(States_ZentoTypes[1].AnodicCharge, 0.0);
  EXPECT_EQ(States_ZentoTypes[1].CathodicCharge, 0.0);
  EXPECT_EQ(QTime_PotBase[0], 0.0);
  EXPECT_EQ(QTime_PotBase[1], 0.0);
  // The charge displays show the active state's fields.
  EXPECT_EQ(It(AnodicQItem_PotDialog)->valueAddress, &State_ZentoTypes.AnodicCharge);
  EXPECT_EQ(It(CathodicQItem_PotDialog)->valueAddress, &State_ZentoTypes.CathodicCharge);
}

TEST_F(PotDialogTest, AnOutputMultiplierOtherThanOneIsSetBackWithItsAlertOnReinitialisation) {
  struct Case {
    uint8_t type;
    int32_t multiplier, uwe;
    std::vector<std::string> alerts;
  };
  const Case cases[] = {
      {7, 2, 1, {"The Output Multiplier MUST be set to 1 !", "The \"Output Uwe-Ure\" MUST be set to x1 !"}},
      {7, 0, 0, {}},
      {8, 3, 0, {"The Output Multiplier MUST be set to 1 !"}},
  };
  for (const Case& c : cases) {
    Model(c.type, 0);
    ASSERT_TRUE(Initialize_PotDialog());
    *static_cast<uint8_t*>(It(OutMultiplItem_PotDialog)->valueAddress) = uint8_t(c.multiplier);
    if (It(OutputUweItem_PotDialog) != nullptr)
      *static_cast<uint8_t*>(It(OutputUweItem_PotDialog)->valueAddress) = uint8_t(c.uwe);
    Reset_UiResponder();
    ResetAmplifier_PotDialog(true);
    std::vector<std::string> asked;
    for (const AskedQuestion& q : Asked_UiResponder()) asked.push_back(q.message);
    EXPECT_EQ(asked, c.alerts);
    EXPECT_EQ(*static_cast<uint8_t*>(It(OutMultiplItem_PotDialog)->valueAddress), 0);
    if (It(OutputUweItem_PotDialog) != nullptr) {
      EXPECT_EQ(*static_cast<uint8_t*>(It(OutputUweItem_PotDialog)->valueAddress), 0);
    }
    EXPECT_EQ(State_StimBase.HoldingPotential, 0.0);
    Shutdown_PotDialog();
  }
}

TEST_F(PotDialogTest, ProtocolButtonsWidenTheFullViewAndTakeTheirNames) {
  struct Case {
    int16_t count;
    int32_t zoomWidth;
    int32_t rows;
  };
  const Case cases[] = {{0, 234, 0}, {1, 396, 1}, {24, 396, 12}};
  for (const Case& c : cases) {
    Settings_Setup.AmplProtocols = c.count;
    for (int32_t i = 0; i < 24; ++i) std::snprintf(Settings_Setup.AmplProtName[i], 128, "Scan %d", i + 1);
    Model(3, 'N');
    ASSERT_TRUE(Initialize_PotDialog());
    SetWindow_PotDialog(false, false, true, false);
    EXPECT_EQ(Width(), c.zoomWidth);
    EXPECT_EQ(It(ProtAssignItem_PotDialog) != nullptr, c.count > 0);
    EXPECT_EQ(It(ProtocolHItem_PotDialog) != nullptr, c.count > 0);
    for (int32_t i = 0; i < 24; ++i) {
      const DialogItem* it = It(Protocol0Item_PotDialog + i);
      ASSERT_EQ(it != nullptr, i < c.count) << i;
      if (it == nullptr) continue;
      EXPECT_EQ(std::string(it->name), "Protocol" + std::to_string(i));
      EXPECT_EQ(std::string(it->text), "Scan " + std::to_string(i + 1));
      // Two in a row, the second 77 to the right.
      EXPECT_EQ(it->frame.left, i % 2 == 0 ? 237 : 314);
      EXPECT_EQ(it->frame.top, It(Protocol0Item_PotDialog)->frame.top + 18 * (i / 2));
      EXPECT_LE(it->frame.right, c.zoomWidth);
    }
    Shutdown_PotDialog();
  }
}

TEST_F(PotDialogTest, TheWindowSwitchListMovesOutOfViewAndBackOnItsBroadcasts) {
  Model(9, 0);
  ASSERT_TRUE(Initialize_PotDialog());
  EXPECT_STREQ(State_StimBase.AmplifierName, "Pot");
  EXPECT_STREQ(PotName_PotBase, "Pot");
  const int16_t left = It(WindowSwitchItem_PotDialog)->frame.left;
  ASSERT_GT(left, 0);
  // Choosing the entry shown switches all the same.
  EXPECT_TRUE(It(WindowSwitchItem_PotDialog)->clickExecutes);
  EXPECT_TRUE(Dialog_PotBase.broadcastProc(5));
  EXPECT_LT(It(WindowSwitchItem_PotDialog)->frame.right, 0);
  EXPECT_TRUE(Dialog_PotBase.broadcastProc(6));
  EXPECT_EQ(It(WindowSwitchItem_PotDialog)->frame.left, left);
  // Every code is answered TRUE.
  for (int32_t code : {1, 2, 3, 4, 7, 99}) EXPECT_TRUE(Dialog_PotBase.broadcastProc(code)) << code;
  // Closing hides the window.
  EXPECT_TRUE(Dialog_PotBase.closeProc(0));
  EXPECT_TRUE(Dialog_PotBase.isOpen);
  EXPECT_FALSE(Dialog_PotBase.isShown);
}

TEST_F(PotDialogTest, TheZento58BoardsItemsTakeThePlacesOfThePotentiostatsWhileItIsActive) {
  Settings_Setup.HideChargeItems = false;
  Settings_Setup.HideDensityItems = false;
  AmplOnly_StimBase = false;
  Model(1, 'C');
  ASSERT_TRUE(Initialize_PotDialog());
  EXPECT_EQ(GetWTitle_UiWindows(Dialog_PotBase.macWindow), "Zento58_USB");
  // 425, plus 122 with the compensation items, less 17 with the charge items.
  EXPECT_EQ(Height(), 530);
  EXPECT_EQ(Entry(ModeList1Item_PotDialog, 2), "OCP-1");
  EXPECT_STREQ(It(OverloadRingItem_PotDialog)->text, "CLIP");
  // The board's gain list lies on the current range, its mode list beside list 12.
  ASSERT_NE(It(36), nullptr);
  EXPECT_EQ(It(36)->frame.top, It(IRangeItem_PotDialog)->frame.top);
  EXPECT_EQ(It(36)->frame.left, It(IRangeItem_PotDialog)->frame.left);
  ASSERT_NE(It(ModeList2Item_PotDialog), nullptr);
  EXPECT_GT(It(ModeList2Item_PotDialog)->frame.left, It(ModeList1Item_PotDialog)->frame.right);

  struct Case {
    int32_t amplifier;
    bool board;  // the board's items shown, the potentiostat's hidden
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    SetActiveAmpl_PotDialog(c.amplifier);
    EXPECT_EQ(It(36)->isVisibleItem, c.board);
    EXPECT_EQ(It(IRangeItem_PotDialog)->isVisibleItem, !c.board);
    EXPECT_EQ(It(IRCompItem_PotDialog)->isVisibleItem, !c.board);
    // The window shows the value the board's table holds.
    EXPECT_EQ(double(*static_cast<uint8_t*>(It(36)->valueAddress)), Item_Pot58(36)->value);
  }
}

TEST_F(PotDialogTest, AfterTheKeyFileTheZento58BoardsItemsAnswerThePotentiostatsKeys) {
  Model(1, 'C');
  ASSERT_TRUE(Initialize_PotDialog());
  SetCommandKey_ModDialogUt(&Dialog_PotBase, IRangeItem_PotDialog, 0, 'g', 1, false, false);
  SetCommandKey_ModDialogUt(&Dialog_PotBase, ResetItem_PotDialog, 0, 'r', 1, false, false);
  EXPECT_TRUE(Dialog_PotBase.broadcastProc(4));
  EXPECT_EQ(It(36)->keyChar, 'g');  // the gain list, for the current range
  EXPECT_EQ(It(95)->keyChar, 'r');  // the board's reset
  EXPECT_EQ(It(36)->keyModifiers, 1);
}

namespace {

std::string Where(int32_t item) {
  const DialogItem& it = *Dialog_PotBase.items[item];
  return std::to_string(item) + " " + it.name + " (" + std::to_string(it.frame.left) + "," +
         std::to_string(it.frame.top) + ")-(" + std::to_string(it.frame.right) + "," +
         std::to_string(it.frame.bottom) + ")";
}

bool Shown(int32_t item) {
  const DialogItem* it = Dialog_PotBase.items[item];
  return it != nullptr && it->kind != NotKnown_ItemKind && it->isVisibleItem;
}

int32_t TextWidth(const DialogItem& it, const char* text) {
  TextFont_Gfx(it.font);
  TextSize_Gfx(int16_t(it.fontSize * FontFactor_MacEnv));
  TextFace_Gfx(it.textStyle);
  return StringWidth_Gfx(text);
}

// Every shown item of the full view lies inside the window and apart from
// the others, and its label, or the longest entry of its list, fits it. The
// window-switch list lies below the full view and the drag frame below
// that; the overload marks are drawn onto the item they mark, and the view
// riders overlap as tabs do.
void ExpectShownItemsInsideApartAndReadable(int32_t width, int32_t height) {
  const DialogRecord& d = Dialog_PotBase;
  SavedPort saved{};
  ASSERT_TRUE(SetPort_Graphics(d.window, saved));
  const auto skipped = [](int32_t item) {
    return item == DragFrameItem_PotDialog || item == WindowSwitchItem_PotDialog ||
           item == OverloadDiskItem_PotDialog || item == OverloadRingItem_PotDialog;
  };
  const auto rider = [](int32_t item) { return item >= MonitorItem_PotDialog && item <= ShowAllItem_PotDialog; };
  int32_t shown = 0;
  for (int32_t i = 1; i <= d.lastItem; ++i) {
    if (!Shown(i) || skipped(i)) continue;
    ++shown;
    const DialogItem& a = *d.items[i];
    EXPECT_GE(a.frame.left, 0) << Where(i);
    EXPECT_GE(a.frame.top, 0) << Where(i);
    EXPECT_LE(a.frame.right, width) << Where(i);
    EXPECT_LE(a.frame.bottom, height) << Where(i);
    for (int32_t k = i + 1; k <= d.lastItem; ++k) {
      if (!Shown(k) || skipped(k) || (rider(i) && rider(k))) continue;
      const GfxRect& f = d.items[k]->frame;
      const bool apart = a.frame.right <= f.left || f.right <= a.frame.left || a.frame.bottom <= f.top ||
                         f.bottom <= a.frame.top;
      EXPECT_TRUE(apart) << Where(i) << " and " << Where(k);
    }
    const int32_t room = a.frame.right - a.frame.left;
    switch (a.kind) {
      case Button_ItemKind:
      case Switch_ItemKind:
      case Drag2_ItemKind:
      case Pane_ItemKind:
        // The rounded corners take a few pixels on either side.
        EXPECT_LE(TextWidth(a, a.text) + 6, room) << Where(i) << " \"" << a.text << "\"";
        break;
      case Text_ItemKind:
        EXPECT_LE(a.textH + TextWidth(a, a.text), room) << Where(i) << " \"" << a.text << "\"";
        break;
      case List_ItemKind:
        for (int32_t e = 0; e < a.specific.list.count; ++e) {
          const char* entry = a.specific.list.entries[e].text;
          EXPECT_LE(TextWidth(a, entry) + 6, room) << Where(i) << " \"" << entry << "\"";
        }
        break;
      default: break;
    }
  }
  EXPECT_GT(shown, 25);
  EndPort_Graphics(d.window, saved);
}

}  // namespace

// The patch-clamp program's amplifier window, the Zento 58 with its Kova 6
// board, as each of the configuration's hiding switches builds it: with the
// potentiostat or the board active, its full view shows every item inside
// the window, apart and readable.
TEST_F(PotDialogTest, ThePatchClampAmplifierWindowShowsItsItemsInsideApartAndReadable) {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  struct Case {
    bool comp, charge, density;  // hidden
  };
  const Case cases[] = {{false, true, true}, {false, false, false}, {true, true, true}, {true, false, false}};
  for (const Case& c : cases) {
    Settings_Setup.HideCompItems = c.comp;
    Settings_Setup.HideChargeItems = c.charge;
    Settings_Setup.HideDensityItems = c.density;
    Model(1, 'C');
    ASSERT_TRUE(Initialize_PotDialog());
    EXPECT_EQ(GetWTitle_UiWindows(Dialog_PotBase.macWindow), "Amplifier");
    for (int32_t amplifier : {0, 1}) {
      SCOPED_TRACE(std::string("hidden: comp ") + (c.comp ? "1" : "0") + " charge " + (c.charge ? "1" : "0") +
                   " density " + (c.density ? "1" : "0") + ", amplifier " + std::to_string(amplifier + 1));
      SetActiveAmpl_PotDialog(amplifier);
      SetWindow_PotDialog(false, false, true, true);
      EXPECT_EQ(Shown(36), amplifier == 1) << "the board's gain list";
      EXPECT_EQ(Shown(IRangeItem_PotDialog), amplifier == 0);
      ExpectShownItemsInsideApartAndReadable(Width(), Height());
    }
    Shutdown_PotDialog();
  }
}

// The shared check of every window's layout on the full view of the models a
// person meets first: the Zento 70 USB of the program as delivered and the
// patch-clamp kind's Zento 58 with either amplifier active, the cell current
// a reading in picoamperes. Every caption, button, list and reading with its
// unit reads whole inside its item. The overload marks are drawn onto the
// item they mark, the window-switch list and the drag frame lie below the
// full view.
TEST_F(PotDialogTest, TheFullViewOfTheFirstModelsReadsWholeInTheSharedCheck) {
  windowlayout::Exceptions e;
  e.undrawn = {"OverloadDisk", "OverloadRing"};
  e.beyond = {"WindowSwitch", "DragFrame"};
  struct Case {
    uint8_t type;
    char letter;
    uint8_t kind;
    int32_t amplifier;
  };
  const Case cases[] = {{3, 'L', KindPotentiostat_StimBase, 0},
                        {3, 'N', KindPotentiostat_StimBase, 0},
                        {1, 'C', KindPatchClamp_StimBase, 0},
                        {1, 'C', KindPatchClamp_StimBase, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char('0' + c.type)) + c.letter + ", amplifier " + std::to_string(c.amplifier + 1));
    ProgramKind_StimBase = c.kind;
    AmplOnly_StimBase = c.kind == KindPotentiostat_StimBase;
    Model(c.type, c.letter);
    ASSERT_TRUE(Initialize_PotDialog());
    if (c.type == 1) SetActiveAmpl_PotDialog(c.amplifier);
    SetWindow_PotDialog(false, false, true, true);
    for (int32_t item : {ICell1Item_PotDialog, ICell2Item_PotDialog}) {
      DialogItem* it = It(item);
      if (it != nullptr && it->valueAddress != nullptr && it->valueType == LongRealValue)
        *static_cast<double*>(it->valueAddress) = -157.3e-12;
    }
    Update_ModDialog(&Dialog_PotBase);
    windowlayout::ExpectSound(Dialog_PotBase, e);
    Shutdown_PotDialog();
  }
}
