/*
 * Tests the file-choice layer. With no responder installed it runs headless: each request is
 * answered from a queue of scripted answers and cancels, and every request is recorded as asked.
 * Once a responder with an answering function is installed, that function answers instead, while
 * requests are still recorded and the queue is left alone. Loading and bringing to front go to the
 * responder's other functions.
 */
#include "platform/ui/UiFileChoice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets only kind and prompt; the value-initialised rest stays empty.
FileChoiceRequest Request(FileChoiceKind kind, const std::string& prompt) {
  FileChoiceRequest request{};
  request.kind = kind;
  request.prompt = prompt;
  return request;
}

// Reset by the third test itself, not by SetUp.
int gDrawnCalls = 0;
int gFronts = 0;
FileChoiceAnswer DrawnAnswer(const FileChoiceRequest& request) {
  ++gDrawnCalls;
  // The path comes from the request, so a defaultName of "x.dat" gives "/drawn/x.dat".
  return FileChoiceAnswer{true, "/drawn/" + request.defaultName};
}
void DrawnFront() { ++gFronts; }
int16_t FailingLoad() { return -43; }

class UiFileChoiceTest : public ::testing::Test {
protected:
  // Installing an all-null responder returns to headless mode before Reset empties the queue and
  // the record, so every test starts alike.
  void SetUp() override {
    Install_UiFileChoice(FileChoiceResponder{nullptr, nullptr, nullptr, nullptr});
    Reset_UiFileChoice();
  }
  // Reusing SetUp keeps a responder installed by one test from reaching the next.
  void TearDown() override { SetUp(); }
};

}  // namespace

TEST_F(UiFileChoiceTest, ScriptedAnswersComeInOrderThenCancel) {
  EXPECT_TRUE(Headless_UiFileChoice());
  PushAnswer_UiFileChoice("/a/first.dat");
  PushCancel_UiFileChoice();
  PushAnswer_UiFileChoice("second.dat");
  EXPECT_EQ(PendingAnswers_UiFileChoice(), 3);

  struct Expected {
    bool chosen;
    const char* path;
  };
  // Five asks against three queued entries: the last two find the queue empty and come back
  // unchosen with an empty path, as the cancel does.
  const Expected expected[] = {{true, "/a/first.dat"}, {false, ""}, {true, "second.dat"},
                               {false, ""}, {false, ""}};
  for (const Expected& e : expected) {
    const FileChoiceAnswer answer = Ask_UiFileChoice(Request(FileChoiceKind::openFile, "Open"));
    EXPECT_EQ(answer.chosen, e.chosen);
    EXPECT_EQ(answer.path, e.path);
  }
  EXPECT_EQ(PendingAnswers_UiFileChoice(), 0);
  // Cancelled and empty-queue asks are recorded too.
  EXPECT_EQ(Requests_UiFileChoice().size(), 5u);
}

TEST_F(UiFileChoiceTest, EveryRequestIsRecordedAsAsked) {
  FileChoiceRequest save = Request(FileChoiceKind::saveFile, "Save notebook");
  save.defaultName = "notes.txt";
  save.folder = "/data/";
  save.message = "1.20 GB free";
  save.typeFilters = {"*.txt"};
  Ask_UiFileChoice(save);
  Ask_UiFileChoice(Request(FileChoiceKind::chooseFolder, "Data folder"));

  const auto& asked = Requests_UiFileChoice();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, FileChoiceKind::saveFile);
  EXPECT_EQ(asked[0].prompt, "Save notebook");
  EXPECT_EQ(asked[0].defaultName, "notes.txt");
  EXPECT_EQ(asked[0].folder, "/data/");
  EXPECT_EQ(asked[0].message, "1.20 GB free");
  ASSERT_EQ(asked[0].typeFilters.size(), 1u);
  EXPECT_EQ(asked[0].typeFilters[0], "*.txt");
  EXPECT_EQ(asked[1].kind, FileChoiceKind::chooseFolder);

  Reset_UiFileChoice();
  EXPECT_TRUE(Requests_UiFileChoice().empty());
}

TEST_F(UiFileChoiceTest, AnInstalledDialogAnswersInsteadOfTheScript) {
  PushAnswer_UiFileChoice("/scripted.dat");
  gDrawnCalls = 0;
  gFronts = 0;
  // The third function, FailingLoad, supplies the -43 that Load reports.
  Install_UiFileChoice(FileChoiceResponder{DrawnAnswer, DrawnFront, FailingLoad, nullptr});
  EXPECT_FALSE(Headless_UiFileChoice());
  EXPECT_EQ(Load_UiFileChoice(), -43);
  FileChoiceRequest save = Request(FileChoiceKind::saveFile, "Save");
  save.defaultName = "x.dat";
  const FileChoiceAnswer answer = Ask_UiFileChoice(save);
  EXPECT_EQ(gDrawnCalls, 1);
  EXPECT_EQ(answer.path, "/drawn/x.dat");
  BringToFront_UiFileChoice();
  EXPECT_EQ(gFronts, 1);
  // Still recorded, and the script untouched.
  EXPECT_EQ(Requests_UiFileChoice().size(), 1u);
  EXPECT_EQ(PendingAnswers_UiFileChoice(), 1);

  // With nulls reinstalled the layer is headless again, and the answer queued before the install
  // is consumed now.
  Install_UiFileChoice(FileChoiceResponder{nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(Load_UiFileChoice(), 0);
  EXPECT_EQ(Ask_UiFileChoice(save).path, "/scripted.dat");
}
