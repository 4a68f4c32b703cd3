/*
 * Tests of the modal number-entry dialogs, run headless through the UI responder, which replays
 * queued typed texts or a cancel and records every question asked. Each test checks three things:
 * what a One, Two or Four dialog stores into its typed variables, what it leaves alone on cancel,
 * and the template, message and item texts it puts to the responder.
 */
#include "appenv/InputDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ui/UiResponder.h"

namespace {

// Wraps a NUL-ended literal as a ConstStringRef whose length comes from strlen, so the terminator
// is not part of the text.
ConstStringRef S(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

class InputDialogTest : public ::testing::Test {
 protected:
  // Clears queued answers and recorded questions and reinitialises the dialog module before each
  // test, so question counts and indices start from zero.
  void SetUp() override {
    Reset_UiResponder();
    InitModule_InputDialog();
  }
};

TEST_F(InputDialogTest, AnInvalidFieldKeepsTheDialogOpenAndCancelRestoresAll) {
  int16_t count = 5;
  double gain = 2.0;
  // The bad first field keeps the dialog open, so the queued cancel is what ends it, and only one
  // question is recorded.
  PushTexts_UiResponder({"70000", "1m"});  // 70000 does not fit 16 bits
  PushCancel_UiResponder();
  EXPECT_FALSE(Two_InputDialog(S("Settings"), S("Count"), &count, Int16_InputDialog, S("Gain"),
                               &gain, LongReal_InputDialog));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(gain, 2.0);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  const AskedQuestion& q = Asked_UiResponder()[0];
  EXPECT_EQ(q.question.templateID, 2011);
  EXPECT_EQ(q.message, "Settings\rCount\rGain");
  // The prompt shows each variable's current value, so item 5 holds the count as it was before the
  // call.
  EXPECT_EQ(q.question.items[5].text, "5");
  EXPECT_EQ(q.answer.item, 2);

  // A first field stored before a later one fails comes back too.
  PushTexts_UiResponder({"12", "x"});
  PushCancel_UiResponder();
  EXPECT_FALSE(Two_InputDialog(S("Settings"), S("Count"), &count, Int16_InputDialog, S("Gain"),
                               &gain, LongReal_InputDialog));
  // "12" is valid but "x" for the gain is not, and cancelling undoes the count already written, so
  // it reads 5, not 12.
  EXPECT_EQ(count, 5);
}

TEST_F(InputDialogTest, EachTypeReadsItsRange) {
  struct Case {
    uint8_t type;
    const char* typed;
    bool valid;
    double value;
  };
  // -32768 fits 16 bits but 32768 does not, "70k" reads as 70000 and "1.5m" as 0.0015, 1e39
  // overflows a float but not a double, and empty text is rejected.
  const Case cases[] = {
      {Int16_InputDialog, "-32768", true, -32768},  {Int16_InputDialog, "32768", false, 0},
      {Int32_InputDialog, "70k", true, 70000},      {Int32_InputDialog, "12x", false, 0},
      {Real_InputDialog, "1.5m", true, 0.0015f},    {Real_InputDialog, "1e39", false, 0},
      {LongReal_InputDialog, "1e39", true, 1e39},   {LongReal_InputDialog, "", false, 0},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    // Eight zeroed bytes hold the widest type, a double.
    unsigned char storage[8] = {};
    PushText_UiResponder(c.typed);
    // Headless, a field nobody mends is cancelled rather than left open.
    EXPECT_EQ(One_InputDialog(S("Value"), S("x"), storage, c.type), c.valid) << c.typed;
    if (!c.valid) continue;
    double got = 0;
    // Reads back only as many bytes as each type writes, copying with memcpy so the byte buffer is
    // never read through a pointer of another type.
    switch (c.type) {
      case Int16_InputDialog: { int16_t v; std::memcpy(&v, storage, 2); got = v; break; }
      case Int32_InputDialog: { int32_t v; std::memcpy(&v, storage, 4); got = v; break; }
      case Real_InputDialog: { float v; std::memcpy(&v, storage, 4); got = v; break; }
      default: std::memcpy(&got, storage, 8);
    }
    EXPECT_DOUBLE_EQ(got, c.value) << c.typed;
  }
}

TEST_F(InputDialogTest, FourFieldsLabelTheLastInItsOwnItem) {
  int32_t a = 1, b = 2, c = 3, d = 4;
  PushTexts_UiResponder({"10", "20", "30", "40"});
  EXPECT_TRUE(Four_InputDialog(S("Grid"), S("A"), &a, Int32_InputDialog, S("B"), &b,
                               Int32_InputDialog, S("C"), &c, Int32_InputDialog, S("D"), &d,
                               Int32_InputDialog));
  // 10+20+30+40 gives 100, so all four fields were stored.
  EXPECT_EQ(a + b + c + d, 100);
  const AskedQuestion& q = Asked_UiResponder().back();
  EXPECT_EQ(q.question.templateID, 2013);
  EXPECT_EQ(q.question.items[10].text, "D");
  EXPECT_EQ(q.question.items[11].text, "4");

  // The second use shows this call's texts, not those of the first.
  EXPECT_TRUE(Four_InputDialog(S("Other"), S("E"), &a, Int32_InputDialog, S("F"), &b,
                               Int32_InputDialog, S("G"), &c, Int32_InputDialog, S("H"), &d,
                               Int32_InputDialog));
  EXPECT_EQ(Asked_UiResponder().back().message, "Other\rE\rF\rG\rH");

  // Saves the question count so the two calls below can be shown to reject their arguments without
  // asking anything.
  const size_t asked = Asked_UiResponder().size();
  EXPECT_FALSE(Two_InputDialog(S("t"), S("A"), &a, Int32_InputDialog, S("B"), nullptr,
                               Int32_InputDialog));
  int16_t small = 3;
  EXPECT_FALSE(One_InputDialog(S("t"), S("A"), &small, 9));  // would write 8 bytes into 2
  EXPECT_EQ(small, 3);
  EXPECT_EQ(Asked_UiResponder().size(), asked);
}

}  // namespace
