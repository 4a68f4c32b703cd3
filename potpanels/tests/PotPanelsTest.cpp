/*
 * Tests the potentiostat windows inside a dialog world: the amplifier window's title and items for
 * each program kind and model, the zero-potential dialog built beside it and registered in the
 * window list, the amplifier menu's title, and the amplifier-state page filled into a borrowed
 * window. The fixture points QUORIX_HOME at a temporary test folder, wraps the setup record,
 * program kind, amplifier-only flag and window-switch hook in Restore members, initializes the
 * modules and starts from the generic potentiostat type 9 with its window shown. The switch hook
 * is replaced by a lambda that appends each registration to Registered, so a test can inspect an
 * entry and invoke its procedure as the window list would.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "appenv/ModMenus.h"
#include "dialogs/tests/DialogWorld.h"
#include "potpanels/PotEzeroDialog.h"
#include "potpanels/PotMenus.h"
#include "potpanels/ShowAmplifier.h"
#include "dialogs/ModDialog.h"
#include "potentiostat/Z5Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/tests/PotWindowInput.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "platform/sys/tests/Restore.h"

namespace {

// One call to the window-switch hook: its list position, title, window and the procedure that
// shows it.
struct Entry {
  int32_t index;
  std::string name;
  DialogRecord* window;
  void (*proc)();
};
// Global because the hook lambda cannot capture; SetUp clears it for each test.
std::vector<Entry> Registered;

class PotPanelsTest : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;
  Restore<ConfigurationRecord> settings{Settings_Setup};
  Restore<uint8_t> kind{ProgramKind_StimBase, KindPotentiostat_StimBase};
  Restore<bool> amplOnly{AmplOnly_StimBase, false};
  Restore<decltype(Hook_SetSwitchProc_WindowSwitch)> switchProc{Hook_SetSwitchProc_WindowSwitch};

  void SetUp() override {
    // The former value is saved so TearDown can set the variable back after the test folder has
    // been used.
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_ZentoTypes();
    InitModule_PotDialog();
    InitModule_PotEzeroDialog();
    InitModule_PotMenus();
    Settings_Setup.ActiveAmpl = 9;  // the generic potentiostat
    Settings_Setup.AmplShow = true;
    Settings_Setup.AmplWindMode = 0;
    Settings_Setup.AmplProtocols = 0;
    Registered.clear();
    Hook_SetSwitchProc_WindowSwitch = [](int32_t index, ConstStringRef name, DialogRecord* window, void (*proc)()) {
      Registered.push_back({index, std::string(name.Chars), window, proc});
    };
  }
  void TearDown() override {
    // The amplifier's dialogs are shut before the dialog world that hosts them is torn down.
    Shutdown_Amplifier();
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }
  // The configured model as its start-up finds it; type 1 with letter 'C'
  // is the Zento 58 with its Kova 6 board.
  static void Model(uint8_t type, char letter) { potinput::StartedModel(type, letter); }
};

}  // namespace

// The patch-clamp program's amplifier window is the potentiostat window of
// the configured model, under its own title; only a configuration without a
// potentiostat (a patch-clamp amplifier of its own, or none chosen) keeps it
// empty.
TEST_F(PotPanelsTest, TheAmplifierWindowIsNamedByTheProgramKind) {
  struct Case {
    uint8_t kind;
    uint8_t type;
    char letter;
    const char* title;
    bool items;  // the potentiostat window's items, the board's among them for the Zento 58
  };
  const Case cases[] = {
      {KindPatchClamp_StimBase, 1, 'C', "Amplifier", true},
      {KindPatchClamp_StimBase, 3, 'L', "Amplifier", true},
      {KindPatchClamp_StimBase, 0, 0, "Amplifier", false},
      {KindPatchClamp_StimBase, NoAmplifier_Setup, 0, "Amplifier", false},
      {KindPotentiostat_StimBase, 1, 'C', "Zento58_USB", true},
      {KindPotentiostat_StimBase, 9, 0, "Potentiostat", true},
  };
  // Each case sets its kind and model, builds the window and ends with Shutdown_Amplifier, so no
  // window carries over; the close is checked at the end of the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.type));
    ProgramKind_StimBase = c.kind;
    Model(c.type, c.letter);
    // Whatever the program kind, the amplifier dialog is the potentiostat dialog; only its title
    // and items change.
    ASSERT_EQ(DialogPtr_Amplifier, &Dialog_PotBase);
    ASSERT_TRUE(InitializeDialog_Amplifier());
    EXPECT_EQ(GetWTitle_UiWindows(Dialog_PotBase.macWindow), c.title);
    EXPECT_TRUE(IsWindowVisible_UiWindows(Dialog_PotBase.macWindow));
    // An item counts only when its index is within lastItem, the item array exists, the slot is
    // filled and its kind is known; the tests run in that order, so the array is read only when it
    // exists.
    const auto exists = [](int32_t item) {
      return item <= Dialog_PotBase.lastItem && Dialog_PotBase.items != nullptr &&
             Dialog_PotBase.items[item] != nullptr && Dialog_PotBase.items[item]->kind != NotKnown_ItemKind;
    };
    EXPECT_EQ(exists(InitUItem_PotDialog), c.items);
    EXPECT_EQ(exists(ShowAllItem_PotDialog), c.items);
    // Item 36 must exist only for type 1 with items, so every other model must lack it.
    EXPECT_EQ(exists(36), c.items && c.type == 1) << "the board's gain list";
    // The zero-potential dialog is built with it, hidden.
    ASSERT_TRUE(Dialog_PotEzeroDialog.isOpen);
    EXPECT_EQ(GetWTitle_UiWindows(Dialog_PotEzeroDialog.macWindow), "Zero Potential (E-zero)");
    EXPECT_FALSE(IsWindowVisible_UiWindows(Dialog_PotEzeroDialog.macWindow));
    Shutdown_Amplifier();
    EXPECT_FALSE(Dialog_PotBase.isOpen);
    EXPECT_FALSE(Dialog_PotEzeroDialog.isOpen);
  }
}

TEST_F(PotPanelsTest, TheZeroPotentialEntryShowsItsDialog) {
  ASSERT_TRUE(InitializeDialog_Amplifier());
  // The index is the next free list position; AddPotWindows registers one window there and
  // advances it, so 5 becomes 6.
  int32_t index = 5;
  AddPotWindows_Amplifier(index);
  EXPECT_EQ(index, 6);
  ASSERT_EQ(Registered.size(), 1u);
  EXPECT_EQ(Registered[0].index, 5);
  EXPECT_EQ(Registered[0].name, "Zero Potential (E-zero)");
  EXPECT_EQ(Registered[0].window, &Dialog_PotEzeroDialog);
  // Calling the recorded procedure is what the window list does on selection; it must make the
  // hidden dialog visible.
  Registered[0].proc();
  EXPECT_TRUE(IsWindowVisible_UiWindows(Dialog_PotEzeroDialog.macWindow));
}

TEST_F(PotPanelsTest, TheAmplifierMenuNamesTheModelUnlessThereIsNoBoard) {
  struct Case {
    uint8_t type;
    bool noInterface;
    const char* title;  // nullptr: no menu
  };
  // Types 7 and NoAmplifier_Setup fall back to the title "Potentiostat", and with no interface no
  // menu is installed at all.
  const Case cases[] = {
      {3, false, "Zento74_USB"}, {7, false, "Potentiostat"}, {NoAmplifier_Setup, false, "Potentiostat"},
      {3, true, nullptr},
  };
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.type;
    State_ZentoTypes.VersionLetter = 'N';
    State_StimBase.NoInterface = c.noInterface;
    InstallMenu_Amplifier();
    if (c.title == nullptr) {
      EXPECT_EQ(AmplMenu_PotMenus, 0);
    } else {
      ASSERT_NE(AmplMenu_PotMenus, 0);
      EXPECT_EQ(std::string(Info_ModMenus[AmplMenu_PotMenus].texts[0]), c.title);
    }
    // Shutdown must reset the menu handle to 0, so the next case installs a fresh menu.
    Shutdown_Amplifier();
    EXPECT_EQ(AmplMenu_PotMenus, 0);
  }
}

namespace {

// A window with room for the amplifier-state page, as the Parameters window has.
DialogRecord Page;
// 901 slots, so every item number up to 900, the highest item given to the record, can be indexed
// directly.
DialogItemPtr PageItems[901];

TEST_F(PotPanelsTest, ThePageDefinesItsFieldsInTheWindow) {
  struct Case {
    uint8_t type;
    bool currentFilter;
  };
  const Case cases[] = {{3, true}, {1, false}};
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.type;
    ClearRecord_ModDialogUt(&Page);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(&Page, PageItems, false, false, "Parameters", "Parameters", 0, 10, 900,
                                             20, 600, 520, 560, 0));
    // The page is pointed at the hook before initialization so the fill functions put their items
    // into this window; it is cleared again at the end of each case.
    Hook_Dialog_ShowPulsed = &Page;
    ASSERT_TRUE(Initialize_ModDialog(&Page, 1, [] { FillAmplItems_ShowAmplifier(10, 40, 260, 40); },
                                     NoProc_ModDialogUt, false, true, false, false, false, "Parameters"));
    FillAmplDragItems_ShowAmplifier();
    EXPECT_STREQ(PageItems[711]->name, "AmplAmplifier");
    EXPECT_EQ(PageItems[711]->kind, Text_ItemKind);
    EXPECT_STREQ(PageItems[712]->text, "Amplifier");
    EXPECT_EQ(PageItems[712]->kind, CheckBox_ItemKind);
    EXPECT_STREQ(PageItems[713]->name, "AmplAmplifierLF");
    EXPECT_EQ(PageItems[717]->kind, Drag_ItemKind);
    EXPECT_EQ(PageItems[717]->numberFormat, 3);
    EXPECT_STREQ(PageItems[880]->text, "List with Traces");
    // The second column begins with the stimulus range, 4 pixels below its y.
    EXPECT_EQ(PageItems[792]->frame.bottom, 44);
    EXPECT_EQ(PageItems[792]->frame.left, 260 + 113);
    // Item 735 is a text field for type 3 only, which is the case marked with a current filter.
    EXPECT_EQ(PageItems[735]->kind == Text_ItemKind, c.currentFilter) << int(c.type);
    // Disabling turns field 714 off while the lock-in field 726 and the amplifier field 711 stay
    // enabled.
    EnableItems_ShowAmplifier(false);
    EXPECT_FALSE(PageItems[714]->isEnabled);
    EXPECT_TRUE(PageItems[726]->isEnabled);  // the lock-in fields stay
    EXPECT_TRUE(PageItems[711]->isEnabled);
    Shutdown_ModDialog(&Page);
    Hook_Dialog_ShowPulsed = nullptr;
  }
}

}  // namespace
