/*
 * Tests the button-colours dialog through a fixture that opens it before each test. A table pairs
 * each item's label with the configuration colour it edits. Each pick queues a colour-picker
 * answer and then clicks the item. The tests check that an item shows its colour, that a pick
 * changes only the dialog until "Try It" copies it into the configuration, and that "Undo"
 * restores the colours held at the dialog's latest activation.
 */
#include "app/ButtonColors.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsWindowsWorld.h"

using namespace settings;

namespace {

// Pairs an item label with a pointer to member, so one loop can read or compare any colour of a
// ConfigurationRecord.
struct Field {
  const char* text;
  RGBColor ConfigurationRecord::*field;
};

const Field Fields[] = {
    {"Static Text", &ConfigurationRecord::HardRGB},
    {"Background Color", &ConfigurationRecord::BackRGB},
    {"Active Parameter", &ConfigurationRecord::TextRGB},
    {"Inactive Parameter", &ConfigurationRecord::TextLowRGB},
    {"Button", &ConfigurationRecord::ButtonRGB},
    {"Switch ON", &ConfigurationRecord::SwitchOnRGB},
    {"Switch OFF", &ConfigurationRecord::SwitchOffRGB},
    {"Tree Field Color", &ConfigurationRecord::TreeIconRGB},
    {"Tree Selection", &ConfigurationRecord::TreeSelectRGB},
    {"Tree Line", &ConfigurationRecord::TreeLineRGB},
    {"Oscilloscope Background", &ConfigurationRecord::OsciBackRGB},
    {"Dialog Background", &ConfigurationRecord::WBackRGB},
};

// One colour from each side of the inverted-text choice, so both outcomes are checked for every
// item.
constexpr RGBColor Dark{1000, 2000, 3000};
constexpr RGBColor Light{60000, 61000, 62000};

class ButtonColors : public SettingsWindowsWorld {
 protected:
  void SetUp() override {
    SettingsWindowsWorld::SetUp();
    InitModule_ButtonColors();
    Select_ButtonColors();
    RunLoop();
    d = Find("ButtonColors");
    ASSERT_NE(d, nullptr);
    // Cleared so entries from opening the dialog don't reach the test's checks.
    world::Log().clear();
  }
  void Pick(const char* text, const RGBColor& colour) {
    // Queued before the click, because the click is what asks for a colour.
    PushColor_UiResponder(colour);
    Click(d, ItemOf(d, text));
  }
  DialogRecord* d = nullptr;
};

TEST_F(ButtonColors, EachItemShowsAndSetsItsOwnColour) {
  for (const Field& f : Fields) {
    EXPECT_EQ(Item(d, f.text).backColor, Settings_Setup.*f.field) << f.text;
    const ConfigurationRecord before = Settings_Setup;
    // A dark colour inverts the item's text; a light one does not.
    Pick(f.text, Dark);
    EXPECT_EQ(Item(d, f.text).backColor, Dark) << f.text;
    EXPECT_TRUE(Item(d, f.text).isInverted) << f.text;
    Pick(f.text, Light);
    EXPECT_EQ(Item(d, f.text).backColor, Light) << f.text;
    EXPECT_FALSE(Item(d, f.text).isInverted) << f.text;
    // The configuration learns of it only on "Try It".
    EXPECT_EQ(Settings_Setup.*f.field, before.*f.field) << f.text;
    Click(d, ItemOf(d, "Try It"));
    EXPECT_EQ(Settings_Setup.*f.field, Light) << f.text;
    for (const Field& other : Fields) {
      if (other.field == f.field) continue;
      EXPECT_EQ(Settings_Setup.*other.field, before.*other.field) << other.text;
    }
  }
  // Each of the twelve "Try It" clicks adds one broadcast of 2, giving twelve twos.
  EXPECT_EQ(Broadcasts(), std::vector<int>(std::size(Fields), 2));
}

TEST_F(ButtonColors, UndoAfterTryItRestoresTheColoursOfActivation) {
  const ConfigurationRecord atActivation = Settings_Setup;
  Pick("Button", Dark);
  Pick("Dialog Background", Light);
  Click(d, ItemOf(d, "Try It"));
  ASSERT_EQ(Settings_Setup.ButtonRGB, Dark);
  // Meanwhile the notebook's background changed too: it is restored with the others.
  Settings_Setup.TermWBackRGB = Dark;

  Click(d, ItemOf(d, "Undo"));
  // One broadcast from "Try It" and one from "Undo".
  EXPECT_EQ(Broadcasts(), (std::vector<int>{2, 2}));
  for (const Field& f : Fields) EXPECT_EQ(Settings_Setup.*f.field, atActivation.*f.field) << f.text;
  EXPECT_EQ(Settings_Setup.TermWBackRGB, atActivation.TermWBackRGB);
  // The items and the window's own colours are those of the configuration again.
  EXPECT_EQ(Item(d, "Button").backColor, atActivation.ButtonRGB);
  EXPECT_EQ(Item(d, "Done").backColor, atActivation.ButtonRGB);
  // The first item carries the window's own background colour.
  EXPECT_EQ(d->items[0]->backColor, atActivation.WBackRGB);
}

TEST_F(ButtonColors, UndoGoesBackToTheLastActivationNotTheFirst) {
  Pick("Switch ON", Dark);
  PressReturn();  // Done
  ASSERT_EQ(Settings_Setup.SwitchOnRGB, Dark);
  // Reopening is a new activation, so "Undo" must return to the Dark that "Done" stored, not to
  // the colour at the first opening.
  Select_ButtonColors();
  RunLoop();
  Pick("Switch ON", Light);
  PressEscape();  // Undo
  EXPECT_EQ(Settings_Setup.SwitchOnRGB, Dark);
  EXPECT_EQ(Item(d, "Switch ON").backColor, Dark);
}

}  // namespace
