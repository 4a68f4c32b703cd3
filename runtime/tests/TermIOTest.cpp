#include "runtime/TermIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "runtime/BufferText.h"

namespace {

// What the notebook terminal was shown: text pieces and "|" for each line end,
// with a '*' in front when highlighted.
std::vector<std::string> shown;

void RecordOutput(ConstStringRef text, bool highlighted, bool lineEnd) {
  std::string piece = lineEnd ? "|" : std::string(text.Chars, std::size_t(Length_Strings(text)));
  shown.push_back((highlighted ? "*" : "") + piece);
}

struct Notebook {
  Notebook() {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Output_TermIO = RecordOutput;
    shown.clear();
  }
  ~Notebook() {
    Output_TermIO = nullptr;
    Shutdown_Buffer();
  }
};

BufferDescriptor* List() { return Lookup_Buffer("/Shell/List"); }

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= RecordCount_BufferText(List()); ++i) {
    char text[2048];
    Get_BufferText(List(), i, text);
    lines.push_back(text);
  }
  return lines;
}

TEST(TermIO, LinesLandInTheListBuffer) {
  Notebook notebook;
  EXPECT_EQ(List(), nullptr);
  WriteString_TermIO("alpha ");
  EXPECT_FALSE(NotebookWritten_TermIO);
  WriteString_TermIO("beta");
  WriteLn_TermIO();
  ASSERT_NE(List(), nullptr);
  EXPECT_TRUE(NotebookWritten_TermIO);
  EXPECT_EQ(GetOrganization_Buffer(Lookup_Buffer("/Shell")), BufferOrganization::directory);
  EXPECT_EQ(GetMaxRecords_BufferText(List()), 20000);
  WriteLine_TermIO("gamma");
  WriteLn_TermIO();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha beta", "gamma", ""}));
  EXPECT_EQ(shown, (std::vector<std::string>{"alpha ", "beta", "|", "gamma", "|", "|"}));
}

TEST(TermIO, NumbersAreRightAlignedAndNeverCut) {
  Notebook notebook;
  struct Case {
    int64_t value;  // written with WriteCard_TermIO when not negative
    int32_t width;
    const char* text;
  };
  const Case cases[] = {
      {5, 4, "   5"},         {-5, 4, "  -5"},        {-15, 2, "-15"},
      {0, 0, "0"},            {12345, 3, "12345"},    {-2147483648LL, 0, "-2147483648"},
      {4294967295LL, 12, "  4294967295"}, {7, 40, "                                       7"},
  };
  for (const Case& c : cases) {
    if (c.value < 0 || c.value > INT32_MAX) {
      if (c.value < 0) {
        WriteInt_TermIO(int32_t(c.value), c.width);
      } else {
        WriteCard_TermIO(uint32_t(c.value), c.width);
      }
    } else {
      WriteInt_TermIO(int32_t(c.value), c.width);
      WriteString_TermIO("/");
      WriteCard_TermIO(uint32_t(c.value), c.width);
    }
    WriteLn_TermIO();
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    if (c.value < 0 || c.value > INT32_MAX) {
      expected.push_back(c.text);
    } else {
      expected.push_back(std::string(c.text) + "/" + c.text);
    }
  }
  EXPECT_EQ(Lines(), expected);
}

TEST(TermIO, AlertLineIsHighlightedOnThePendingLine) {
  Notebook notebook;
  WriteString_TermIO("before: ");
  WriteAlertLine_TermIO("Disk full");
  WriteLine_TermIO("after");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"before: Disk full", "after"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"before: ", "*Disk full", "*|", "after", "|"}));
  EXPECT_EQ(AlertLines_TermIO, 1);
  EXPECT_FALSE(Highlight_TermIO);
}

TEST(TermIO, TheNotebookKeepsItsLastLines) {
  Notebook notebook;
  Output_TermIO = nullptr;
  for (int i = 1; i <= 20005; ++i) {
    WriteString_TermIO("line ");
    WriteInt_TermIO(i, 0);
    WriteLn_TermIO();
  }
  ASSERT_EQ(RecordCount_BufferText(List()), 20000);
  std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.front(), "line 6");
  EXPECT_EQ(lines.back(), "line 20005");
}

TEST(TermIO, AListMadeByTheShellIsUsedAsItIs) {
  Notebook notebook;
  Create_Buffer("/Shell", BufferOrganization::directory);
  BufferDescriptor* list = Create_Buffer("/Shell/List", BufferOrganization::text);
  SetMaxRecords_BufferText(list, 3);
  for (const char* s : {"a", "b", "c", "d"}) WriteLine_TermIO(ConstStringRef(s, 1));
  EXPECT_EQ(List(), list);
  EXPECT_EQ(GetMaxRecords_BufferText(list), 3);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(TermIO, WithoutANotebookBufferLinesStillReachTheTerminal) {
  Notebook notebook;
  Create_Buffer("/Shell", BufferOrganization::heap);  // "Shell" taken by something else
  WriteLine_TermIO("lost for the buffer");
  EXPECT_EQ(List(), nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"lost for the buffer", "|"}));
}

TEST(TermIO, AnOverlongLineContinuesOnTheNext) {
  Notebook notebook;
  Output_TermIO = nullptr;
  std::string text(PendingCapacity_TermIO + 100, 'x');
  WriteString_TermIO(ConstStringRef(text.c_str(), int32_t(text.size())));
  WriteLn_TermIO();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size() + lines[1].size(), text.size());
  EXPECT_EQ(lines[1].size(), 100u);
}

TEST(TermIO, HeadlessEchoIsUtf8OnStandardOutput) {
  Notebook notebook;
  EchoToStdout_TermIO = true;
  testing::internal::CaptureStdout();
  WriteString_TermIO("5 \xB5m");  // micro sign in Mac OS Roman
  WriteLn_TermIO();
  WriteAlertLine_TermIO("alert");
  std::string out = testing::internal::GetCapturedStdout();
  EchoToStdout_TermIO = false;
  EXPECT_EQ(out, "5 \xC2\xB5m\nalert\n");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"5 \xB5m", "alert"}));
}

}  // namespace

// A message written before the heap's initialisation (start-up code, a static
// initialiser) must land, not crash: the root directory is sound from the start.
TEST(TermIO, ALineWrittenBeforeTheHeapIsInitialisedLands) {
  EchoToStdout_TermIO = false;
  WriteLine_TermIO("early");
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(Lines().back(), "early");
  Shutdown_Buffer();
}
