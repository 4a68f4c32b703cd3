/*
 * Tests the alert dialogs against a scripted responder. Each case queues pressed buttons, typed
 * texts or cancels, then checks the returned answer and the recorded question: template ID,
 * message, button texts, default button, item texts and refused answers. The cursor hooks are
 * replaced with recorders, so a test can see the arrow shown during a question and the earlier
 * cursor put back. Every test starts from freshly initialised buffer, responder, dialog and alert
 * modules.
 */
#include "appenv/Alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appenv/DialogUtils.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/TreeFiles.h"

namespace {

// Every cursor kind set through the hook, in call order.
std::vector<int32_t> cursorCalls;
int32_t shownCursor = 0;

int32_t GetCursor() { return shownCursor; }
void SetCursor(int32_t kind) {
  cursorCalls.push_back(kind);
  shownCursor = kind;
}

class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    Reset_UiResponder();
    InitModule_DialogUtils();
    InitModule_Alert();
    cursorCalls.clear();
    // Kept distinct from the arrow's 0, so putting the cursor back shows up as a second call with
    // 2.
    shownCursor = 2;  // the watch of a long job
    Hook_GetCursorShape_Mouse = GetCursor;
    Hook_SetCursorShape_Mouse = SetCursor;
  }
  // Valid only after at least one question has been asked.
  const AskedQuestion& Last() { return Asked_UiResponder().back(); }
};

// Wraps a C string with its length, leaving out the terminator.
ConstStringRef S(const char* s) { return ConstStringRef(s, int32_t(std::char_traits<char>::length(s))); }

TEST_F(AlertTest, YesNoCancelMapsEachTemplatesButtons) {
  struct Case {
    int32_t defaultButton;
    int16_t pressed;  // 0: Return, the default button
    int16_t alert;
    int32_t answer;
  };
  // Each row gives the default button, the item pressed, the template expected and the answer. For
  // default 2, pressing item 3 answers 1 and item 2 answers 3, so item numbers are not answers.
  // Return always answers the default, and default 0 behaves like default 2.
  const Case cases[] = {
      {1, 0, 134, 1}, {1, 2, 134, 2}, {1, 3, 134, 3},  //
      {2, 0, 136, 2}, {2, 3, 136, 1}, {2, 2, 136, 3},  //
      {3, 0, 135, 3}, {3, 3, 135, 1}, {0, 0, 136, 2},  //
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    PushButton_UiResponder(c.pressed);
    EXPECT_EQ(YesNoCancel_Alert(S("Save changes?"), c.defaultButton), c.answer)
        << c.defaultButton << " " << c.pressed;
    EXPECT_EQ(Last().question.templateID, c.alert);
    EXPECT_EQ(Last().message, "Save changes?");
  }
}

TEST_F(AlertTest, YesNoAnswersYesOnlyForTheYesButton) {
  // Default Yes asks with template 133 and default No with 132.
  EXPECT_TRUE(YesNo_Alert(S("Go on?"), true));
  EXPECT_EQ(Last().question.templateID, 133);
  EXPECT_EQ(Last().defaultButton, "Yes");
  EXPECT_FALSE(YesNo_Alert(S("Go on?"), false));
  EXPECT_EQ(Last().question.templateID, 132);
  EXPECT_EQ(Last().defaultButton, "No");
  // A scripted answer naming the Yes button answers TRUE even when No is the default.
  PushText_UiResponder("Yes");
  EXPECT_TRUE(YesNo_Alert(S("Go on?"), false));
}

TEST_F(AlertTest, QuestionsShowTheArrowAndGiveTheCursorBack) {
  OK_Alert(S("Done."));
  // 0 is the arrow set for the question, then 2, the cursor shown before, is put back.
  EXPECT_EQ(cursorCalls, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(Last().question.templateID, 131);
  EXPECT_EQ(Last().message, "Done.");
}

TEST_F(AlertTest, ChoiceShowsOnlyButtonsWithTexts) {
  // No first button: its default counts for nothing and no button is marked.
  PushButton_UiResponder(1);  // the hidden default's item: not a button a person can press
  PushButton_UiResponder(4);
  // Item 4 answers 3 and item 3 answers 2. Answers keep the argument positions of the texts, so
  // "Quit" answers 3 even though only two buttons show.
  EXPECT_EQ(Choice_Alert(S("Disk full."), S(""), S("Retry"), S("Quit"), 1), 3);
  EXPECT_EQ(Last().buttons, (std::vector<std::string>{"Retry", "Quit"}));
  EXPECT_EQ(Last().defaultButton, "");
  EXPECT_EQ(Last().message, "Disk full.");
  EXPECT_EQ(Last().refused, 1);

  PushButton_UiResponder(3);
  EXPECT_EQ(Choice_Alert(S("Disk full."), S(""), S("Retry"), S("Quit"), 1), 2);

  // With nothing scripted the default is expected to answer, so 2, with "B" marked.
  EXPECT_EQ(Choice_Alert(S("Which?"), S("A"), S("B"), S("C"), 2), 2);
  EXPECT_EQ(Last().defaultButton, "B");
  EXPECT_EQ(Last().question.templateID, 137);
}

TEST_F(AlertTest, ChoiceIsCancelledOnlyByItsCancelButton) {
  // Backing out of the quit question must not press its first button
  // ("Save and Exit"): Cancel is the button named so, wherever it stands.
  PushCancel_UiResponder();
  // The Cancel button answers by its own position: 3 here and 1 in the next call.
  EXPECT_EQ(Choice_Alert(S("Exit Quorix:"), S("Save and Exit"), S("Exit"), S("Cancel"), 1), 3);
  PushCancel_UiResponder();
  EXPECT_EQ(Choice_Alert(S("Replace?"), S("Cancel"), S(""), S("Replace"), 1), 1);
  // Without a Cancel button a cancel is no answer: the default answers.
  PushCancel_UiResponder();
  EXPECT_EQ(Choice_Alert(S("Save pool?"), S("Save"), S("Don't Save"), S(""), 1), 1);
  EXPECT_EQ(Last().refused, 1);
}

TEST_F(AlertTest, StorageHooksReachTheAlerts) {
  // The hooks the storage layer calls reach the same alerts. The big alert joins its four texts
  // with CR under template 160.
  Hook_OK_Alert(S("from storage"));
  EXPECT_EQ(Last().question.templateID, 131);
  EXPECT_EQ(Last().message, "from storage");
  PushButton_UiResponder(3);
  EXPECT_EQ(Hook_Choice_Alert(S("m"), S("a"), S("b"), S("c"), 1), 2);
  Hook_Big_Alert(S("t0"), S("t1"), S("t2"), S("t3"));
  EXPECT_EQ(Last().question.templateID, 160);
  EXPECT_EQ(Last().message, "t0\rt1\rt2\rt3");
  OKAlert_Buffer(S("heap"));
  EXPECT_EQ(Last().message, "heap");
}

TEST_F(AlertTest, IOErrorAddsTheFileResultWithinItsLimits) {
  // The expected reason comes from Message_IOFiles for the same code rather than being written
  // out.
  Result_IOBase = -43;
  char reason[128] = "";
  Message_IOFiles(-43, reason);
  IOError_Alert(S("Loading \"a.set\""));
  EXPECT_EQ(Last().message, std::string("Loading \"a.set\": ") + reason);

  const std::string longText(100, 'a');
  IOError_Alert(S(longText.c_str()));
  // The 100-character text is cut to 79 before ": " and the reason are added. The whole message is
  // then held to 127 characters.
  const std::string expected = (std::string(79, 'a') + ": " + reason).substr(0, 127);
  EXPECT_EQ(Last().message, expected);
}

TEST_F(AlertTest, NumberPromptsReadWholeTextsOrGiveTheDefault) {
  struct Case {
    const char* typed;  // nullptr: Cancel
    int32_t result;
  };
  // "12k" reads as 12000. A trailing unknown character, empty text or a cancel gives the default
  // 7. In the real prompt, "1m" reads as 0.001.
  const Case cases[] = {{"12k", 12000}, {"12x", 7}, {"-40", -40}, {"", 7}, {nullptr, 7}};
  for (const Case& c : cases) {
    if (c.typed != nullptr) {
      PushText_UiResponder(c.typed);
    } else {
      PushCancel_UiResponder();
    }
    EXPECT_EQ(Number_Alert(S("Count:"), 7), c.result) << (c.typed ? c.typed : "cancel");
    EXPECT_EQ(Last().question.templateID, 150);
    EXPECT_EQ(Last().question.items[3].text, "7");
    EXPECT_EQ(Last().message, "Count:");
  }
  PushText_UiResponder("1m");
  EXPECT_DOUBLE_EQ(Real_Alert(S("Gain:"), 2.5), 0.001);
  PushText_UiResponder("oops");
  EXPECT_DOUBLE_EQ(Real_Alert(S("Gain:"), 2.5), 2.5);
  // Nothing is scripted, so the default is returned and shown with three decimals.
  EXPECT_DOUBLE_EQ(Fixed_Alert(S("Gain:"), 2.5, 3), 2.5);
  EXPECT_NE(Last().question.items[3].text.find("2.500"), std::string::npos);
}

TEST_F(AlertTest, EditStringOffersATooLongTextAgainCut) {
  char name[11] = "old";
  // name holds at most 10 characters before its terminator.
  PushText_UiResponder("abcdefghijklmno");  // 15 characters, 10 fit
  PushButton_UiResponder(0);                // confirms the cut text
  EXPECT_TRUE(EditString_Alert(S("Name:"), name));
  EXPECT_STREQ(name, "abcdefghij");
  const auto& asked = Asked_UiResponder();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].question.items[3].text, "old");
  // The too-long text is asked again in a second question, with the label prefixed "Truncated: "
  // and the text already cut. Return accepts it.
  EXPECT_EQ(asked[1].question.items[2].text, "Truncated: Name:");
  EXPECT_EQ(asked[1].question.items[3].text, "abcdefghij");

  PushText_UiResponder("new");
  PushCancel_UiResponder();
  char kept[11] = "kept";
  PushCancel_UiResponder();
  EXPECT_TRUE(EditString_Alert(S("Name:"), name));
  EXPECT_STREQ(name, "new");
  // A cancelled edit returns FALSE and leaves the string as it was.
  EXPECT_FALSE(EditString_Alert(S("Name:"), kept));
  EXPECT_STREQ(kept, "kept");
}

TEST_F(AlertTest, Edit2StringsMarksOnlyTheTextThatWasTooLong) {
  char a[5] = "a", b[20] = "b";
  PushTexts_UiResponder({"123456", "fits"});
  PushButton_UiResponder(0);
  EXPECT_TRUE(Edit2Strings_Alert(S("First:"), a, S("Second:"), b));
  EXPECT_STREQ(a, "1234");
  EXPECT_STREQ(b, "fits");
  const AskedQuestion& again = Asked_UiResponder()[1];
  EXPECT_EQ(again.question.templateID, 153);
  // Only the first label is prefixed, because only "123456" overflowed the 4 characters a can
  // hold.
  EXPECT_EQ(again.question.items[2].text, "Truncated: First:");
  EXPECT_EQ(again.question.items[5].text, "Second:");
}

TEST_F(AlertTest, ShowStringNeverChangesAndLongTextReverts) {
  PushTexts_UiResponder({"typed"});  // no field to type into: refused
  // The text is refused and the call still answers TRUE.
  EXPECT_TRUE(ShowString_Alert(S("Path:"), S("/x/y")));
  EXPECT_EQ(Last().refused, 1);

  char text[2000] = "original";
  ScriptedAnswer revert{};
  revert.item = 3;
  revert.texts = {"changed"};
  PushAnswer_UiResponder(revert);
  PushButton_UiResponder(1);
  // Text typed into item 3 followed by a press of item 1 leaves the string as it was. The question
  // uses template 2000.
  EXPECT_TRUE(EditBigString_Alert(S("Comment:"), text, false));
  EXPECT_STREQ(text, "original");
  EXPECT_EQ(Last().question.templateID, 2000);

  PushTexts_UiResponder({std::string(1100, 'x')});  // the field holds 1023
  // With TRUE as the last argument, the long text is kept and cut to what the field holds.
  EXPECT_TRUE(EditBigString_Alert(S("Comment:"), text, true));
  EXPECT_EQ(std::string(text), std::string(1023, 'x'));
}

}  // namespace
