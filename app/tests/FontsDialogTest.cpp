/*
 * Tests of the fonts dialog. Set-up gives the four font settings four different fonts and sizes,
 * opens the dialog through its module and keeps the "FontSelection" record in d. Tests then
 * compare each item's font with its setting, choose new fonts with Pick, and check that the
 * settings change only on "Try It", go back on "Undo" and stay after "Done". The Fonts table pairs
 * each item's label with member pointers to its font and size fields, so one loop checks all four
 * pairs.
 */
#include "app/FontsDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsWindowsWorld.h"
#include "appenv/Graphics.h"

using namespace settings;

namespace {

// Label text with pointers to members: Settings_Setup.*f.font reads the font field that item
// stands for.
struct Font {
  const char* text;
  int16_t ConfigurationRecord::*font;
  int16_t ConfigurationRecord::*size;
};

const Font Fonts[] = {
    {"General Dialog Font", &ConfigurationRecord::DialogFont, &ConfigurationRecord::DialogFontSize},
    {"Replay Tree Font", &ConfigurationRecord::TreeFont, &ConfigurationRecord::TreeFontSize},
    {"Analysis Font", &ConfigurationRecord::OnlineFont, &ConfigurationRecord::OnlineFontSize},
    {"Protocol Editor List Font", &ConfigurationRecord::ProtListFont, &ConfigurationRecord::ProtListFontSize},
};

class FontsDialog : public SettingsWindowsWorld {
 protected:
  void SetUp() override {
    SettingsWindowsWorld::SetUp();
    // Four different fonts, so that a mix-up shows.
    Settings_Setup.DialogFont = int16_t(GetFont_Graphics("Geneva"));
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.TreeFont = int16_t(GetFont_Graphics("Monaco"));
    Settings_Setup.TreeFontSize = 9;
    Settings_Setup.OnlineFont = int16_t(GetFont_Graphics("Times"));
    Settings_Setup.OnlineFontSize = 12;
    Settings_Setup.ProtListFont = int16_t(GetFont_Graphics("Courier"));
    Settings_Setup.ProtListFontSize = 11;
    InitModule_FontsDialog();
    Select_FontsDialog();
    RunLoop();
    // RunLoop first, so the dialog opened by Select_FontsDialog is there to be found.
    d = Find("FontSelection");
    ASSERT_NE(d, nullptr);
    // Later log checks count only what each test itself causes, not the set-up's own entries.
    world::Log().clear();
  }
  // The font name and size are queued before the click, so they are ready when clicking the item
  // asks for them.
  void Pick(const char* text, const char* font, const char* size) {
    PushTexts_UiResponder({font, size});
    Click(d, ItemOf(d, text));
  }
  DialogRecord* d = nullptr;
};

TEST_F(FontsDialog, EachItemWearsTheFontItStandsFor) {
  for (const Font& f : Fonts) {
    EXPECT_EQ(Item(d, f.text).font, Settings_Setup.*f.font) << f.text;
    EXPECT_EQ(Item(d, f.text).fontSize, Settings_Setup.*f.size) << f.text;
  }
}

TEST_F(FontsDialog, AFontReachesOnlyItsOwnFieldsAndOnlyOnTryIt) {
  const ConfigurationRecord before = Settings_Setup;
  DialogItem& replay = Item(d, "Replay Tree Font");
  const int16_t smallBaseline = replay.textV;
  Pick("Replay Tree Font", "Times", "24");
  EXPECT_EQ(replay.font, GetFont_Graphics("Times"));
  EXPECT_EQ(replay.fontSize, 24);
  // The label's baseline moves down in its 18 pixels for the bigger size.
  EXPECT_GT(replay.textV, smallBaseline);
  EXPECT_EQ(Settings_Setup.TreeFont, before.TreeFont);

  Click(d, ItemOf(d, "Try It"));
  EXPECT_EQ(Settings_Setup.TreeFont, GetFont_Graphics("Times"));
  EXPECT_EQ(Settings_Setup.TreeFontSize, 24);
  for (const Font& f : Fonts) {
    // The one field Try It was meant to change is checked above; every other pair must equal its
    // value from before.
    if (f.font == &ConfigurationRecord::TreeFont) continue;
    EXPECT_EQ(Settings_Setup.*f.font, before.*f.font) << f.text;
    EXPECT_EQ(Settings_Setup.*f.size, before.*f.size) << f.text;
  }
  EXPECT_EQ(Broadcasts(), std::vector<int>{3});
}

TEST_F(FontsDialog, UndoAfterTryItGoesBackAndDoneKeepsIt) {
  const ConfigurationRecord before = Settings_Setup;
  Pick("General Dialog Font", "Courier", "14");
  Pick("Analysis Font", "Geneva", "9");
  Click(d, ItemOf(d, "Try It"));
  ASSERT_EQ(Settings_Setup.DialogFontSize, 14);
  // Undo takes back both picks, settings and item fonts alike; Done then keeps the restored
  // values.
  Click(d, ItemOf(d, "Undo"));
  Click(d, ItemOf(d, "Done"));
  for (const Font& f : Fonts) {
    EXPECT_EQ(Settings_Setup.*f.font, before.*f.font) << f.text;
    EXPECT_EQ(Settings_Setup.*f.size, before.*f.size) << f.text;
    EXPECT_EQ(Item(d, f.text).font, before.*f.font) << f.text;
    EXPECT_EQ(Item(d, f.text).fontSize, before.*f.size) << f.text;
  }
  EXPECT_EQ(Broadcasts(), (std::vector<int>{3, 3, 3}));
}

}  // namespace
