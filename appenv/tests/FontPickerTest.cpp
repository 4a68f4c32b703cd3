/*
 * Tests the font picker through the responder's scripted answers. Each test queues answers, calls
 * GetFont_FontPicker, then checks the font and size that come back and the ModalQuestion the
 * picker asked. Asked() reads the last recorded question. SetUp resets the responder and the
 * graphics module, so queued answers and recorded questions do not carry from one test to the
 * next.
 */
#include "appenv/FontPicker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "appenv/Graphics.h"
#include "platform/gfx/GfxFonts.h"
#include "platform/ui/UiResponder.h"

namespace {

class FontPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_UiResponder();
    InitModule_Graphics();
  }
  // Calling back() on an empty list is undefined, so Asked() is only valid after the picker has
  // asked.
  const ModalQuestion& Asked() { return Asked_UiResponder().back().question; }
};

TEST_F(FontPickerTest, DoneTakesTheChoiceAndCancelKeepsTheOld) {
  int16_t font = int16_t(GetFont_Graphics("Geneva"));
  int16_t size = 12;
  PushTexts_UiResponder({"Monaco", "14"});
  // Items 2 and 3 show the current font name and size. Position arguments of 0 and -5 end up as a
  // dialog at 80, 80.
  GetFont_FontPicker(font, size, false, 0, -5);
  EXPECT_EQ(font, GetFont_Graphics("Monaco"));
  EXPECT_EQ(size, 14);
  EXPECT_EQ(Asked().title, "Font Picker");
  EXPECT_EQ(Asked().items[2].text, "Geneva");
  EXPECT_EQ(Asked().items[3].text, "12");
  EXPECT_EQ(Asked().items[6].text, "Micro: \xB5 - Omega: \xBD");
  EXPECT_EQ(Asked().h, 80);
  EXPECT_EQ(Asked().v, 80);

  // A cancel, even one that carries new texts, leaves font and size as they were.
  ScriptedAnswer cancel{};
  cancel.cancel = true;
  cancel.texts = {"Times", "30"};
  PushAnswer_UiResponder(cancel);
  GetFont_FontPicker(font, size, false, 10, 10);
  EXPECT_EQ(font, GetFont_Graphics("Monaco"));
  EXPECT_EQ(size, 14);
}

TEST_F(FontPickerTest, MarksFixedWidthFonts) {
  struct Case {
    const char* name;
    int16_t fixed;
  };
  const Case cases[] = {{"Monaco", 1}, {"Courier", 1}, {"Geneva", 0}, {"Times", 0}};
  for (const Case& c : cases) {
    int16_t font = int16_t(GetFont_Graphics(ConstStringRef(c.name, int32_t(strlen(c.name)))));
    int16_t size = 12;
    PushCancel_UiResponder();
    GetFont_FontPicker(font, size, false, 1, 1);
    EXPECT_EQ(Asked().items[2].text, c.name);
    // items[5].value is 1 for the fixed-width fonts in the table and 0 for the others.
    EXPECT_EQ(Asked().items[5].value, c.fixed) << c.name;
  }
}

TEST_F(FontPickerTest, UnknownFontsAndSizesStayWithinTheMenu) {
  char first[64] = "";
  int16_t firstNumber = 0;
  ASSERT_TRUE(GetIndFont_GfxFonts(1, first, 63, firstNumber));
  // Font 999 is shown as the first font of the menu, the one GetIndFont_GfxFonts returns for index
  // 1.
  int16_t font = 999;
  int16_t size = 12;
  PushTexts_UiResponder({"No Such Font", "12"});  // refused: the picker stays open
  // The first answer names no font, so the picker asks again and uses this second answer. A size
  // of 200 comes back as 48.
  PushTexts_UiResponder({first, "200"});
  GetFont_FontPicker(font, size, true, 100, 100);
  EXPECT_EQ(Asked().items[2].text, first);
  EXPECT_EQ(font, GetFont_Graphics(ConstStringRef(first, int32_t(strlen(first)))));
  EXPECT_EQ(size, 48);
}

}  // namespace
