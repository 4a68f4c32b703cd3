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
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

struct Entry {
  int32_t index;
  std::string name;
  DialogRecord* window;
  void (*proc)();
};
std::vector<Entry> Registered;

class PotPanelsTest : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_PotEzeroDialog();
    InitModule_PotMenus();
    Registered.clear();
    Hook_SetSwitchProc_WindowSwitch = [](int32_t index, ConstStringRef name, DialogRecord* window, void (*proc)()) {
      Registered.push_back({index, std::string(name.Chars), window, proc});
    };
  }
  void TearDown() override {
    Shutdown_Amplifier();
    world::DialogWorld::TearDown();
  }
};

}  // namespace

TEST_F(PotPanelsTest, TheAmplifierWindowIsNamedByTheProgramKind) {
  struct Case {
    uint8_t kind;
    const char* title;
  };
  const Case cases[] = {{KindPatchClamp_StimBase, "Amplifier"}, {KindPotentiostat_StimBase, "Potentiostat"}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    ASSERT_EQ(DialogPtr_Amplifier, &Dialog_PotBase);
    ASSERT_TRUE(InitializeDialog_Amplifier());
    EXPECT_EQ(GetWTitle_UiWindows(Dialog_PotBase.macWindow), c.title);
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
  int32_t index = 5;
  AddPotWindows_Amplifier(index);
  EXPECT_EQ(index, 6);
  ASSERT_EQ(Registered.size(), 1u);
  EXPECT_EQ(Registered[0].index, 5);
  EXPECT_EQ(Registered[0].name, "Zero Potential (E-zero)");
  EXPECT_EQ(Registered[0].window, &Dialog_PotEzeroDialog);
  Registered[0].proc();
  EXPECT_TRUE(IsWindowVisible_UiWindows(Dialog_PotEzeroDialog.macWindow));
}

TEST_F(PotPanelsTest, TheAmplifierMenuNamesTheModelUnlessThereIsNoBoard) {
  struct Case {
    uint8_t type;
    bool noInterface;
    const char* title;  // nullptr: no menu
  };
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
    Shutdown_Amplifier();
    EXPECT_EQ(AmplMenu_PotMenus, 0);
  }
}

namespace {

// A window with room for the amplifier-state page, as the Parameters window has.
DialogRecord Page;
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
    EXPECT_EQ(PageItems[735]->kind == Text_ItemKind, c.currentFilter) << int(c.type);
    EnableItems_ShowAmplifier(false);
    EXPECT_FALSE(PageItems[714]->isEnabled);
    EXPECT_TRUE(PageItems[726]->isEnabled);  // the lock-in fields stay
    EXPECT_TRUE(PageItems[711]->isEnabled);
    Shutdown_ModDialog(&Page);
    Hook_Dialog_ShowPulsed = nullptr;
  }
}

}  // namespace
