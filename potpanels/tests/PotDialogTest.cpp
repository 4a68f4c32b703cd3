#include "potpanels/PotDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "appenv/ModMenus.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// The potentiostat window built for each amplifier type on a headless screen,
// without hardware: its items, sizes, views, refusals and the active amplifier.

namespace {

class PotDialogTest : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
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
    AmplOnly_StimBase = false;
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  // The model of that type and version letter as its start-up finds it.
  static void Model(uint8_t type, char letter) {
    ConfigurationRecord& s = Settings_Setup;
    ZentoState& z = State_ZentoTypes;
    s.ActiveAmpl = type;
    s.AmplVersion = letter;
    z.VersionLetter = letter;
    switch (type) {
      case 1:
        z.AmplKind = 7;
        z.BoardType = 3;
        AssignVersion_Z5Panel(letter);
        VersionToStateFields_Z5Panel(z);
        break;
      case 3:
      case 4:
        z.AmplKind = type == 3 ? 1 : 2;
        z.BoardType = type == 3 ? 3 : 0;
        AssignVersion_Z7Panel(letter);
        VersionToStateFields_Z7Panel(z);
        break;
      default: z.AmplKind = uint8_t(type - 2); break;
    }
    States_ZentoTypes[0] = z;
    States_ZentoTypes[1] = z;
    States_ZentoTypes[1].AmplIndex = 1;
    ActiveAmplToAmplKind_Amplifier();
  }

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
