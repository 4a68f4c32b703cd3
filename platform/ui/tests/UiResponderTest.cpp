#include "platform/ui/UiResponder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UiResponderTest : public ::testing::Test {
protected:
  void SetUp() override {
    Install_UiResponder(ModalResponder{nullptr});
    Install_UiFileChoice(FileChoiceResponder{nullptr, nullptr, nullptr, nullptr});
    SetScripted_UiResponder(false);
    Reset_UiResponder();
    Reset_UiFileChoice();
  }
  void TearDown() override { SetUp(); }
};

ModalQuestion Prompt(const std::string& prompt, const std::string& value) {
  ModalQuestion q{};
  EXPECT_TRUE(NewDialog_UiResponder(DialogString_UiDialogTables, QuestionKind::dialog, q));
  SetItemText_UiResponder(q.items, 3, prompt);
  SetItemText_UiResponder(q.items, 4, value);
  return q;
}

}  // namespace

TEST_F(UiResponderTest, AlertsAreRecordedWithTheirParameterTexts) {
  ParamText_UiResponder("Save changes to \"^1\"?", "run.dat", "", "");
  EXPECT_EQ(AskAlert_UiResponder(AlertYesNoCancel_UiDialogTables, AlertIcon::caution), 1);

  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  const AskedQuestion& q = Asked_UiResponder()[0];
  EXPECT_EQ(q.question.kind, QuestionKind::alert);
  EXPECT_EQ(q.question.templateID, 134);
  EXPECT_EQ(q.question.icon, AlertIcon::caution);
  // ^0 holds "^1" literally: the parameter is not substituted a second time.
  EXPECT_EQ(q.message, "Save changes to \"^1\"?");
  EXPECT_EQ(q.buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
  EXPECT_EQ(q.defaultButton, "Yes");
  EXPECT_EQ(q.source, AnswerSource::defaultButton);
  EXPECT_EQ(q.answer.item, 1);

  // Four texts of the big alert, each its own paragraph; empty ones leave no line.
  ParamText_UiResponder("first", "", "third", "fourth");
  AskAlert_UiResponder(AlertBig_UiDialogTables, AlertIcon::note);
  EXPECT_EQ(Asked_UiResponder().back().message, "first\rthird\rfourth");
  EXPECT_EQ(Asked_UiResponder().back().buttons, std::vector<std::string>{"OK"});

  // Parameter texts are cut to the item limit of 255 characters.
  ParamText_UiResponder(std::string(300, 'x'), "", "", "");
  AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::stop);
  EXPECT_EQ(Asked_UiResponder().back().message, std::string(255, 'x'));

  // An alert the program has no template for is not shown at all.
  EXPECT_EQ(AskAlert_UiResponder(999, AlertIcon::stop), 0);
  EXPECT_EQ(Asked_UiResponder().size(), 3u);
}

TEST_F(UiResponderTest, ScriptedAnswersComeFromOneQueueInOrder) {
  PushText_UiResponder("Yes");  // names the button
  PushButton_UiResponder(3);
  PushCancel_UiResponder();
  PushText_UiResponder("12k");
  PushPath_UiResponder("/data/run.dat");
  PushColor_UiResponder(RGBColor{1, 2, 3});
  EXPECT_EQ(PendingAnswers_UiResponder(), 6);

  // No as default: Yes is item 3, Cancel item 2.
  ParamText_UiResponder("Quit?", "", "", "");
  EXPECT_EQ(AskAlert_UiResponder(AlertNoCancelYes_UiDialogTables, AlertIcon::caution), 3);
  EXPECT_EQ(AskAlert_UiResponder(AlertNoCancelYes_UiDialogTables, AlertIcon::caution), 3);
  EXPECT_EQ(AskAlert_UiResponder(AlertNoCancelYes_UiDialogTables, AlertIcon::caution), 2);

  ModalQuestion number = Prompt("Number of sweeps:", "10");
  number.kind = QuestionKind::numberDialog;
  const ModalAnswer n = Ask_UiResponder(number);
  EXPECT_EQ(n.item, 1);
  EXPECT_TRUE(n.confirmed);
  EXPECT_EQ(ItemText_UiResponder(n.items, 4), "12k");
  EXPECT_EQ(Asked_UiResponder().back().message, "Number of sweeps:");
  // The record keeps the question as it was asked, not as it was answered.
  EXPECT_EQ(ItemText_UiResponder(Asked_UiResponder().back().question.items, 4), "10");

  FileChoiceRequest open{};
  open.kind = FileChoiceKind::openFile;
  open.prompt = "Open data file";
  const FileChoiceAnswer f = Ask_UiFileChoice(open);
  EXPECT_TRUE(f.chosen);
  EXPECT_EQ(f.path, "/data/run.dat");
  EXPECT_EQ(Asked_UiResponder().back().question.kind, QuestionKind::file);
  EXPECT_EQ(Asked_UiResponder().back().question.title, "Open data file");
  EXPECT_EQ(Asked_UiResponder().back().defaultButton, "Open");

  RGBColor color{100, 200, 300};
  EXPECT_TRUE(AskColor_UiResponder("Color Picker", 83, 180, color));
  EXPECT_EQ(color.red, 1);
  EXPECT_EQ(color.blue, 3);
  EXPECT_EQ(PendingAnswers_UiResponder(), 0);

  // Empty queue: the default button answers every kind, a file question is cancelled.
  EXPECT_EQ(AskAlert_UiResponder(AlertNoCancelYes_UiDialogTables, AlertIcon::caution), 1);
  RGBColor kept{7, 8, 9};
  EXPECT_TRUE(AskColor_UiResponder("Color Picker", 0, 0, kept));
  EXPECT_EQ(kept.green, 8);
  EXPECT_FALSE(Ask_UiFileChoice(open).chosen);
  for (const AskedQuestion& q : Asked_UiResponder()) EXPECT_EQ(q.refused, 0);
}

TEST_F(UiResponderTest, AnswersThatDoNotFitAreRefusedAndTheNextOneIsTaken) {
  struct Case {
    const char* what;
    ScriptedAnswer refused;
  };
  ScriptedAnswer hiddenButton{};
  hiddenButton.item = 2;
  ScriptedAnswer staticText{};
  staticText.item = 3;
  ScriptedAnswer noSuchItem{};
  noSuchItem.item = 9;
  ScriptedAnswer path{};
  path.path = "/x";
  ScriptedAnswer twoTexts{};
  twoTexts.texts = {"a", "b"};
  ScriptedAnswer valueOfText{};
  valueOfText.values = {{4, 1}};
  const Case cases[] = {
      {"hidden button", hiddenButton}, {"static text", staticText}, {"no such item", noSuchItem},
      {"a path", path},                {"two texts", twoTexts},     {"value of a field", valueOfText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset_UiResponder();
    PushAnswer_UiResponder(c.refused);
    PushCancel_UiResponder();
    ModalQuestion q = Prompt("Name:", "old");
    ShowItem_UiResponder(q.items, 2, false);  // Cancel hidden: the cancel answer does not fit either
    PushText_UiResponder("new");
    const ModalAnswer a = Ask_UiResponder(q);
    EXPECT_EQ(a.item, 1);
    EXPECT_EQ(ItemText_UiResponder(a.items, 4), "new");
    EXPECT_EQ(Asked_UiResponder().back().refused, 2);
    EXPECT_EQ(Asked_UiResponder().back().source, AnswerSource::script);
  }
  // A scripted text is cut to what its field holds.
  Reset_UiResponder();
  PushText_UiResponder(std::string(300, 'y'));
  ModalQuestion q = Prompt("Name:", "");
  EXPECT_EQ(ItemText_UiResponder(Ask_UiResponder(q).items, 4), std::string(255, 'y'));
}

TEST_F(UiResponderTest, AnItemHitCanKeepTheQuestionOpen) {
  // A numeric field refuses what is not a number; a check box toggles and
  // does not end the question.
  ModalQuestion q{};
  ASSERT_TRUE(NewDialog_UiResponder(2003, QuestionKind::numberDialog, q));
  SetItemText_UiResponder(q.items, 4, "Text Wrapping");
  SetItemText_UiResponder(q.items, 7, "12");
  std::vector<int16_t> hits;
  q.itemHit = [&hits](int16_t item, ModalQuestion& state) {
    hits.push_back(item);
    if (item == 4) {
      SetItemValue_UiResponder(state.items, 4, int16_t(1 - ItemValue_UiResponder(state.items, 4)));
      return false;
    }
    if (item == 1) {
      const std::string size = ItemText_UiResponder(state.items, 7);
      return !size.empty() && size.find_first_not_of("0123456789") == std::string::npos;
    }
    return true;
  };
  PushButton_UiResponder(4);
  PushText_UiResponder("abc");
  PushText_UiResponder("14");
  const ModalAnswer a = Ask_UiResponder(q);
  EXPECT_EQ(a.item, 1);
  EXPECT_EQ(ItemText_UiResponder(a.items, 7), "14");
  EXPECT_EQ(ItemValue_UiResponder(a.items, 4), 1);
  EXPECT_EQ(hits, (std::vector<int16_t>{4, 1, 1}));
  EXPECT_EQ(Asked_UiResponder().back().refused, 0);
  EXPECT_EQ(Asked_UiResponder().back().message,
            "Margins (fraction of the page):\rSize:\rFont:\rLeft:\rRight:\rTop:\rBottom:");

  // Nobody can mend a refused default: the question is cancelled, never left open.
  ModalQuestion stuck{};
  ASSERT_TRUE(NewDialog_UiResponder(2003, QuestionKind::numberDialog, stuck));
  int cancels = 0;
  stuck.itemHit = [&cancels](int16_t item, ModalQuestion&) {
    if (item == 2) ++cancels;
    return item == 2;
  };
  const ModalAnswer c = Ask_UiResponder(stuck);
  EXPECT_EQ(c.item, 2);
  EXPECT_FALSE(c.confirmed);
  EXPECT_EQ(cancels, 1);
}

TEST_F(UiResponderTest, TheDefaultFallsBackWhenItsButtonIsHidden) {
  // The choice among buttons whose first text is empty: no default button
  // shows, so the first shown button stands for it.
  ModalQuestion q{};
  ASSERT_TRUE(NewDialog_UiResponder(DialogChoice_UiDialogTables, QuestionKind::dialog, q));
  SetItemText_UiResponder(q.items, 3, "Retry");
  SetItemText_UiResponder(q.items, 4, "Quit");
  SetItemText_UiResponder(q.items, 5, "Device not found.");
  ShowItem_UiResponder(q.items, 2, false);
  EXPECT_EQ(Ask_UiResponder(q).item, 3);
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"Retry", "Quit"}));
  EXPECT_EQ(Asked_UiResponder().back().defaultButton, "");
  PushText_UiResponder("quit");
  EXPECT_EQ(Ask_UiResponder(q).item, 4);
}

namespace {

int gDrawnAsked = 0;
int32_t gDepthInside = 0;
ModalAnswer DrawnAnswer(ModalQuestion& q) {
  ++gDrawnAsked;
  gDepthInside = ModalDepth_UiResponder();
  // A question asked from inside an open one (an alert over a dialog).
  if (q.kind == QuestionKind::dialog) AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::stop);
  ModalAnswer a{};
  a.item = q.cancelItem;
  a.items = q.items;
  return a;
}

}  // namespace

TEST_F(UiResponderTest, ADrawnDialogAnswersInsteadOfTheScript) {
  gDrawnAsked = 0;
  Install_UiResponder(ModalResponder{DrawnAnswer});
  EXPECT_FALSE(Scripted_UiResponder());
  PushButton_UiResponder(1);
  ModalQuestion q = Prompt("Outer", "");
  EXPECT_EQ(ModalDepth_UiResponder(), 0);
  EXPECT_EQ(Ask_UiResponder(q).item, 2);
  EXPECT_EQ(gDrawnAsked, 2);
  EXPECT_EQ(gDepthInside, 2);  // the inner alert, asked while the prompt was open
  EXPECT_EQ(ModalDepth_UiResponder(), 0);
  // Recorded in the order asked: the outer question first.
  ASSERT_EQ(Asked_UiResponder().size(), 2u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "Outer");
  EXPECT_EQ(Asked_UiResponder()[0].source, AnswerSource::drawn);
  EXPECT_EQ(Asked_UiResponder()[0].answer.item, 2);
  EXPECT_EQ(Asked_UiResponder()[1].question.templateID, 131);
  EXPECT_EQ(PendingAnswers_UiResponder(), 1);

  // Remote control: scripted answers although a display is there.
  SetScripted_UiResponder(true);
  EXPECT_EQ(Ask_UiResponder(q).item, 1);
  EXPECT_EQ(gDrawnAsked, 2);
  EXPECT_EQ(Asked_UiResponder().back().source, AnswerSource::script);
}

namespace {

int gDrawnFiles = 0;
FileChoiceAnswer DrawnFile(const FileChoiceRequest&) {
  ++gDrawnFiles;
  return FileChoiceAnswer{true, "/drawn.dat"};
}

}  // namespace

// A stretch of work for a remote controller: its questions, file questions
// included, take the script's answers, the ones after it are the person's
// again; stretches nest, and a signal's switch made inside one outlasts it.
TEST_F(UiResponderTest, AStretchOfScriptedAnswersEndsWithItsWork) {
  gDrawnAsked = 0;
  gDrawnFiles = 0;
  Install_UiResponder(ModalResponder{DrawnAnswer});
  Install_UiFileChoice(FileChoiceResponder{DrawnFile, nullptr, nullptr, nullptr});
  FileChoiceRequest open{};
  open.kind = FileChoiceKind::openFile;
  open.prompt = "Select 'read-only' Data file:";

  BeginScripted_UiResponder();
  BeginScripted_UiResponder();
  EndScripted_UiResponder();
  EXPECT_TRUE(Scripted_UiResponder()) << "the outer stretch goes on";
  ParamText_UiResponder("Asked by a command", "", "", "");
  EXPECT_EQ(AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::note), 1);
  EXPECT_EQ(Asked_UiResponder().back().source, AnswerSource::defaultButton);
  EXPECT_FALSE(Ask_UiFileChoice(open).chosen);
  EXPECT_EQ(Asked_UiResponder().back().source, AnswerSource::defaultButton);
  EndScripted_UiResponder();
  EXPECT_EQ(gDrawnAsked, 0);
  EXPECT_EQ(gDrawnFiles, 0);

  EXPECT_FALSE(Scripted_UiResponder());
  EXPECT_EQ(Ask_UiFileChoice(open).path, "/drawn.dat");
  EXPECT_EQ(gDrawnFiles, 1);
  AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::note);
  EXPECT_EQ(gDrawnAsked, 1);
  EXPECT_EQ(Asked_UiResponder().back().source, AnswerSource::drawn);

  // A quit signal during a stretch: nobody is at the screen after it either.
  BeginScripted_UiResponder();
  SetScripted_UiResponder(true);
  EndScripted_UiResponder();
  EXPECT_TRUE(Scripted_UiResponder());
  EXPECT_FALSE(Ask_UiFileChoice(open).chosen);
  EXPECT_EQ(gDrawnFiles, 1);
  // An End without its Begin takes nothing away from the next stretch.
  SetScripted_UiResponder(false);
  EndScripted_UiResponder();
  BeginScripted_UiResponder();
  EXPECT_TRUE(Scripted_UiResponder());
  EndScripted_UiResponder();
  EXPECT_FALSE(Scripted_UiResponder());
}

namespace {

bool gWindowOpen = false;
bool gAskedWhileDrawn = false;
FileChoiceAnswer LooksWhileOpen(const FileChoiceRequest&) {
  gAskedWhileDrawn = PersonAsked_UiResponder();
  return FileChoiceAnswer{false, ""};
}

}  // namespace

// The person is asked while a drawn question is being answered, or while the
// start-up window stands open and questions are drawn; never when nobody is
// at the screen or the questions are scripted.
TEST_F(UiResponderTest, ThePersonIsAskedWhileTheirQuestionStandsOpen) {
  bool (*const passed)() = Hook_QuestionOpen_FileDialog;
  Hook_QuestionOpen_FileDialog = [] { return gWindowOpen; };
  gWindowOpen = true;
  EXPECT_FALSE(PersonAsked_UiResponder()) << "headless: nobody answers the window";
  Install_UiResponder(ModalResponder{DrawnAnswer});
  Install_UiFileChoice(FileChoiceResponder{LooksWhileOpen, nullptr, nullptr, nullptr});
  EXPECT_TRUE(PersonAsked_UiResponder());
  BeginScripted_UiResponder();
  EXPECT_FALSE(PersonAsked_UiResponder()) << "a controller's command";
  EndScripted_UiResponder();
  gWindowOpen = false;
  EXPECT_FALSE(PersonAsked_UiResponder());

  FileChoiceRequest open{};
  open.kind = FileChoiceKind::openFile;
  gAskedWhileDrawn = false;
  Ask_UiFileChoice(open);
  EXPECT_TRUE(gAskedWhileDrawn);
  EXPECT_FALSE(PersonAsked_UiResponder()) << "answered";
  Hook_QuestionOpen_FileDialog = passed;
}

TEST_F(UiResponderTest, PageSetupAndPrintQuestions) {
  const std::vector<std::string> papers = {"A4", "US Letter"};
  PageSetupSettings page{"A4", false, 100};
  PushText_UiResponder("Legal");       // not offered: refused
  PushText_UiResponder("us letter");   // the offered name, in its own spelling
  EXPECT_TRUE(AskPageSetup_UiResponder(page, papers));
  EXPECT_EQ(page.paper, "US Letter");
  EXPECT_EQ(Asked_UiResponder().back().refused, 1);
  EXPECT_EQ(Asked_UiResponder().back().question.title, "Page Setup");

  ScriptedAnswer landscape{};
  landscape.page = PageSetupSettings{"A4", true, 50};
  PushAnswer_UiResponder(landscape);
  EXPECT_TRUE(AskPageSetup_UiResponder(page, papers));
  EXPECT_TRUE(page.landscape);
  EXPECT_EQ(page.scale, 50);
  PushCancel_UiResponder();
  EXPECT_FALSE(AskPageSetup_UiResponder(page, papers));
  EXPECT_EQ(page.paper, "A4");

  PrintJobSettings job{1, 1, AllPages_UiResponder, "/tmp/out.pdf"};
  ScriptedAnswer badRange{};
  badRange.print = PrintJobSettings{1, 5, 2, ""};
  PushAnswer_UiResponder(badRange);
  PushPath_UiResponder("/tmp/other.pdf");
  EXPECT_TRUE(AskPrint_UiResponder(job));
  EXPECT_EQ(job.outputPath, "/tmp/other.pdf");
  EXPECT_EQ(job.lastPage, AllPages_UiResponder);
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"Print", "Cancel"}));
  EXPECT_EQ(Asked_UiResponder().back().refused, 1);
  PushButton_UiResponder(2);
  EXPECT_FALSE(AskPrint_UiResponder(job));
  EXPECT_TRUE(AskPrint_UiResponder(job));  // empty queue: Print
}

TEST_F(UiResponderTest, FileQuestionsShareTheQueueAndKeepTheirOwnDrawnDialog) {
  PushButton_UiResponder(1);  // pressing Open alone chooses nothing: refused
  PushAnswer_UiFileChoice("/a.dat");
  EXPECT_EQ(PendingAnswers_UiFileChoice(), 2);
  FileChoiceRequest save{};
  save.kind = FileChoiceKind::saveFile;
  save.prompt = "Save as";
  save.message = "1.2 GB free";
  const FileChoiceAnswer a = Ask_UiFileChoice(save);
  EXPECT_TRUE(a.chosen);
  EXPECT_EQ(a.path, "/a.dat");
  const AskedQuestion& q = Asked_UiResponder().back();
  EXPECT_EQ(q.message, "1.2 GB free");
  EXPECT_EQ(q.defaultButton, "Save");
  EXPECT_EQ(q.refused, 1);
  EXPECT_EQ(Requests_UiFileChoice().size(), 1u);

  // The general drawn dialog does not take file questions.
  Install_UiResponder(ModalResponder{DrawnAnswer});
  gDrawnAsked = 0;
  PushCancel_UiFileChoice();
  EXPECT_FALSE(Ask_UiFileChoice(save).chosen);
  EXPECT_EQ(gDrawnAsked, 0);
  EXPECT_EQ(PendingAnswers_UiResponder(), 0);
}

// What nobody answered is written down: the text of an alert or dialog the
// default button answered goes line by line to standard error and to the
// notebook's procedure, with the button taken when there was a choice. A
// scripted or drawn answer had someone (or something) to answer it.
TEST_F(UiResponderTest, QuestionsNobodyAnsweredAreWrittenDown) {
  static std::vector<std::string> noted;
  noted.clear();
  struct HookBack {
    decltype(Hook_WriteAlertLine_TermIO) saved = Hook_WriteAlertLine_TermIO;
    ~HookBack() { Hook_WriteAlertLine_TermIO = saved; }
  } back;
  Hook_WriteAlertLine_TermIO = [](const std::string& line) { noted.push_back(line); };

  ::testing::internal::CaptureStderr();
  ParamText_UiResponder("Disk full.\r\rThe series was not stored.", "", "", "");
  AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::stop);
  ParamText_UiResponder("Save changes to \"run.dat\"?", "", "", "");
  AskAlert_UiResponder(AlertYesNoCancel_UiDialogTables, AlertIcon::caution);
  PushButton_UiResponder(2);
  AskAlert_UiResponder(AlertYesNoCancel_UiDialogTables, AlertIcon::caution);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(noted, (std::vector<std::string>{"Disk full.", "The series was not stored.",
                                             "Save changes to \"run.dat\"?", "Answered \"Yes\" (nobody to answer)."}));
  EXPECT_EQ(err,
            "quorix: Disk full.\nquorix: The series was not stored.\nquorix: Save changes to \"run.dat\"?\n"
            "quorix: Answered \"Yes\" (nobody to answer).\n");

  // Shown in a drawn dialog, nothing is written.
  noted.clear();
  Install_UiResponder(ModalResponder{[](ModalQuestion&) { return ModalAnswer{1, true, {}, {}, {}, {}, ""}; }});
  AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::stop);
  EXPECT_TRUE(noted.empty());
}
