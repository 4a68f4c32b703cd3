/*
 * Tests printing text buffers into PDF files through the scripted responder: each test resets the
 * printer, queues the answers the page setup and print dialogs will get, prints, and reads the PDF
 * back with pdftotext to check page breaks, ranges, wrapping and the cases that start no document.
 * The margin tests drive SetMargins_Printer's dialog directly and check Defaults_Printer.
 */
#include "appenv/Printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appenv/tests/GraphicsScene.h"
#include "platform/ui/UiResponder.h"
#include "runtime/BufferText.h"

namespace {

// The printer's start-up state; the graphics layer, the heap and an empty
// responder record are there.
void Fresh() {
  GraphicsScene scene(10, 10);  // starts the heap and the graphics layer once
  Reset_UiResponder();
  Initialize_Printer();
}

// A confirmed first job of the run whose pages go to the file given (each
// test has its own: the tests of this program may run at the same time).
bool StartJob(const std::string& pdf) {
  // Removed first, so a missing file afterwards means this job wrote nothing.
  std::remove(pdf.c_str());
  // The first job of a run asks for page setup, then the print settings; the second answer carries
  // the output path.
  PushAnswer_UiResponder(ScriptedAnswer{});  // page setup: OK
  ScriptedAnswer print{};
  print.path = pdf;
  PushAnswer_UiResponder(print);
  return NewJob_Printer();
}

BufferDescriptor* TextBuffer(const char* name, const std::vector<std::string>& lines) {
  BufferDescriptor* b = Create_Buffer(ConstStringRef(name, int32_t(std::strlen(name))), BufferOrganization::text);
  for (const std::string& line : lines) Append_BufferText(b, ConstStringRef(line.c_str(), int32_t(line.size())));
  return b;
}

// The pages of a PDF as pdftotext reads them.
std::vector<std::string> PdfPages(const std::string& pdf) {
  // Returns no pages when pdftotext fails; text after the last form feed is not kept, as pdftotext
  // ends every page with one.
  const std::string txt = pdf + ".txt";
  std::string command = "/usr/bin/pdftotext -layout '" + pdf + "' '" + txt + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(txt, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
    pages.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  return pages;
}

bool Exists(const char* path) {
  std::ifstream in(path);
  return bool(in);
}

}  // namespace

TEST(Printer, FormFeedLineStartsASecondPage) {
  Fresh();
  // A line holding only a form feed starts a new page.
  BufferDescriptor* b = TextBuffer("FormFeed", {"first line", "second line", "\f", "third line on page two"});
  ASSERT_TRUE(StartJob("FormFeed.pdf"));
  PrintBuffer_Printer(b, Courier_Graphics, 12);
  // No page window is left once the buffer has printed.
  EXPECT_EQ(PageWindow_Printer(), nullptr);
  std::vector<std::string> pages = PdfPages("FormFeed.pdf");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("first line"), std::string::npos);
  EXPECT_NE(pages[0].find("second line"), std::string::npos);
  EXPECT_EQ(pages[0].find("third line"), std::string::npos);
  EXPECT_NE(pages[1].find("third line on page two"), std::string::npos);
  // The first job asked for the page setup and the print settings; the next
  // one only for the print settings.
  size_t asked = Asked_UiResponder().size();
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(Asked_UiResponder()[0].question.kind, QuestionKind::pageSetup);
  ScriptedAnswer print{};
  print.path = "Second.pdf";
  PushAnswer_UiResponder(print);
  ASSERT_TRUE(NewJob_Printer());
  EXPECT_EQ(Asked_UiResponder().size(), asked + 1);
  EXPECT_EQ(Asked_UiResponder().back().question.kind, QuestionKind::print);
  CloseJob_Printer();
  Delete_Buffer(b);
}

TEST(Printer, RangeEndsAfterTheLastColumn) {
  Fresh();
  BufferDescriptor* b = TextBuffer("Range", {"alpha", "abcdefgh", "never printed"});
  ASSERT_TRUE(StartJob("Range.pdf"));
  PrintRange_Printer(b, 1, 1, 2, 5, Courier_Graphics, 12);
  std::vector<std::string> pages = PdfPages("Range.pdf");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("alpha"), std::string::npos);
  EXPECT_NE(pages[0].find("abcd"), std::string::npos);
  EXPECT_EQ(pages[0].find("abcde"), std::string::npos);
  EXPECT_EQ(pages[0].find("never"), std::string::npos);
  Delete_Buffer(b);
}

TEST(Printer, LongLinesWrapAtBlanks) {
  Fresh();
  std::string words;
  // Thirty words of about seven characters make one line of some 200 characters, more than one
  // printed line holds.
  for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i) + " ";
  BufferDescriptor* b = TextBuffer("Wrap", {words});
  ASSERT_TRUE(StartJob("Wrap.pdf"));
  PrintBuffer_Printer(b, Courier_Graphics, 12);
  std::vector<std::string> pages = PdfPages("Wrap.pdf");
  ASSERT_EQ(pages.size(), 1u);
  // Every word is printed whole, on more than one line.
  for (int i = 0; i < 30; ++i) EXPECT_NE(pages[0].find("word" + std::to_string(i)), std::string::npos) << i;
  size_t lines = 0;
  for (char c : pages[0]) lines += c == '\n' ? 1 : 0;
  EXPECT_GE(lines, 2u);
  Delete_Buffer(b);
}

TEST(Printer, NothingToPrintStartsNoDocument) {
  Fresh();
  BufferDescriptor* empty = TextBuffer("Empty", {});
  ASSERT_TRUE(StartJob("Empty.pdf"));
  PrintBuffer_Printer(empty, Courier_Graphics, 12);
  // An empty text buffer opens no PDF even with a job started.
  EXPECT_FALSE(Exists("Empty.pdf"));
  Delete_Buffer(empty);

  // A block buffer is refused with an alert and prints nothing.
  BufferDescriptor* block = Create_Buffer("Block", BufferOrganization::block);
  PrintBuffer_Printer(block, Courier_Graphics, 12);
  EXPECT_FALSE(Exists("Empty.pdf"));
  EXPECT_EQ(Asked_UiResponder().back().message, "Only text buffers can be printed.");
  Delete_Buffer(block);
  CloseJob_Printer();
}

TEST(Printer, PageTooLowForTwoLinesPrintsNothing) {
  Fresh();
  BufferDescriptor* b = TextBuffer("Huge", {"one", "two"});
  ASSERT_TRUE(StartJob("Huge.pdf"));
  // At size 500 not even two lines fit a page, so nothing is printed and no page window stays.
  PrintBuffer_Printer(b, Courier_Graphics, 500);
  EXPECT_FALSE(Exists("Huge.pdf"));
  EXPECT_EQ(PageWindow_Printer(), nullptr);
  Delete_Buffer(b);
}

TEST(Printer, CancelledPrintDialogEndsTheJob) {
  Fresh();
  BufferDescriptor* b = TextBuffer("Cancelled", {"text"});
  std::remove("Print.pdf");  // where the printer's default settings would print
  PushButton_UiResponder(1);  // page setup: OK
  PushCancel_UiResponder();   // print: Cancel
  // Cancelling the print dialog makes NewJob_Printer fail, and printing afterwards writes nothing.
  EXPECT_FALSE(NewJob_Printer());
  PrintBuffer_Printer(b, Courier_Graphics, 12);
  EXPECT_FALSE(Exists("Print.pdf"));
  Delete_Buffer(b);
}

TEST(Printer, MarginsFollowTheOnePercentRule) {
  struct Case {
    const char* left;
    const char* right;
    bool accepted;
  };
  // 1.01 x (0.5 + 0.49) is 0.9999: within the page, so it is taken.
  const Case cases[] = {{"0.5", "0.49", true}, {"0.5", "0.48", true}, {"0.5", "0.5", false}};
  for (const Case& c : cases) {
    Fresh();
    ScriptedAnswer a{};
    a.item = 1;
    // Answers item 1 with these field texts; the right margin is the third.
    a.texts = {"12", c.left, c.right, "0.05", "0.05"};
    PushAnswer_UiResponder(a);
    EXPECT_EQ(SetMargins_Printer(), c.accepted) << c.left << " " << c.right;
    EXPECT_EQ(MarginsSet_Printer, c.accepted);
    bool alerted = false;
    for (const AskedQuestion& q : Asked_UiResponder()) {
      alerted = alerted || q.message == "Horizontal page dimension is too small !";
    }
    EXPECT_EQ(alerted, !c.accepted) << c.left << " " << c.right;
    // A refused entry leaves the right margin at 0.05.
    EXPECT_DOUBLE_EQ(Defaults_Printer.right, c.accepted ? std::atof(c.right) : 0.05);
  }
}

TEST(Printer, SettingsRepairBeforeTheDialog) {
  Fresh();
  // A size of 2 is raised to 4 before the dialog shows it in item 7.
  Defaults_Printer.size = 2;
  PushCancel_UiResponder();
  EXPECT_FALSE(SetMargins_Printer());
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(ItemText_UiResponder(Asked_UiResponder()[0].question.items, 7), "4");
  EXPECT_EQ(Defaults_Printer.size, 4);

  // Size 0 puts back the whole default set: size 12, font 22, top 0.08, right 0.1.
  Defaults_Printer.size = 0;
  PushCancel_UiResponder();
  SetMargins_Printer();
  EXPECT_EQ(Defaults_Printer.size, 12);
  EXPECT_EQ(Defaults_Printer.font, 22);
  EXPECT_DOUBLE_EQ(Defaults_Printer.top, 0.08);
  EXPECT_DOUBLE_EQ(Defaults_Printer.right, 0.1);

  // A field that does not read as a number keeps the dialog open.
  Fresh();
  ScriptedAnswer bad{};
  bad.item = 1;
  bad.texts = {"12", "wide"};
  // After the bad answer the dialog asks again; the queued cancel ends it and the left margin
  // stays 0.125.
  PushAnswer_UiResponder(bad);
  PushCancel_UiResponder();
  EXPECT_FALSE(SetMargins_Printer());
  EXPECT_DOUBLE_EQ(Defaults_Printer.left, 0.125);
}
