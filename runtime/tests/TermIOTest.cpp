#include "runtime/TermIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "runtime/BufferText.h"

namespace {

// What the notebook terminal was shown, in order: text pieces ('*' in front
// while highlighted), "|" for each line end, and the screen operations "NL"
// (new bottom row), "ERASE", "HI"/"LO" (rendition) and "FORCE".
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
    Hook_NewBottomLine_TermWindow = [] { shown.push_back("NL"); };
    Hook_EraseScreen_TermWindow = [] { shown.push_back("ERASE"); };
    Hook_ForceUpdate_TermWindow = [] { shown.push_back("FORCE"); };
    Hook_SetHighlight_TermWindow = [](bool on) { shown.push_back(on ? "HI" : "LO"); };
    shown.clear();
  }
  ~Notebook() {
    Output_TermIO = nullptr;
    Hook_NewBottomLine_TermWindow = [] {};
    Hook_EraseScreen_TermWindow = [] {};
    Hook_ForceUpdate_TermWindow = [] {};
    Hook_SetHighlight_TermWindow = [](bool) {};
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

using Strings = std::vector<std::string>;

TEST(TermIO, LinesLandInTheListBufferAndOweTheirScreenRow) {
  Notebook notebook;
  EXPECT_EQ(List(), nullptr);
  EXPECT_FALSE(Written_TermIO);
  WriteString_TermIO("alpha ");
  EXPECT_TRUE(Written_TermIO);
  Write_TermIO('b');
  WriteLn_TermIO();
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(GetOrganization_Buffer(Lookup_Buffer("/Shell")), BufferOrganization::directory);
  EXPECT_EQ(GetMaxRecords_BufferText(List()), 20000);
  WriteLn_TermIO();  // an empty line still gets its screen row
  WriteLine_TermIO("gamma");
  EXPECT_EQ(Lines(), (Strings{"alpha b", "", "gamma"}));
  // The new row is made when the next output comes, never when a line ends:
  // the bottom row is never left blank. An empty line's row comes before the
  // line is stored, as every line's does.
  EXPECT_EQ(shown, (Strings{"NL", "alpha ", "b", "|", "NL", "|", "NL", "gamma", "|"}));
}

TEST(TermIO, FlushEndsThePendingLineOnlyWhenThereIsOne) {
  Notebook notebook;
  Flush_TermIO();
  EXPECT_EQ(List(), nullptr);  // nothing pending: nothing stored
  WriteString_TermIO("partial");
  Flush_TermIO();
  EXPECT_FALSE(Written_TermIO);
  WriteString_TermIO("next");  // starts a new screen line
  ForceUpdate_TermIO();
  EXPECT_EQ(Lines(), (Strings{"partial"}));
  EXPECT_EQ(shown, (Strings{"NL", "partial", "|", "NL", "next", "FORCE"}));
}

TEST(TermIO, AnAlertLineStandsOnALineOfItsOwn) {
  Notebook notebook;
  WriteString_TermIO("before: ");
  WriteAlertLine_TermIO("Disk full");
  WriteLine_TermIO("after");
  EXPECT_EQ(Lines(), (Strings{"before: ", "Disk full", "after"}));
  EXPECT_EQ(shown, (Strings{"NL", "before: ", "|", "HI", "NL", "*Disk full", "*|", "LO", "NL", "after", "|"}));
  EXPECT_EQ(AlertLines_TermIO, 1);
  EXPECT_FALSE(Highlight_TermIO);
}

TEST(TermIO, ClearScreenEndsTheLineWritesTheSeparatorAndErases) {
  Notebook notebook;
  ClearScreen_TermIO();
  WriteString_TermIO("x");
  ClearScreen_TermIO();
  const std::string separator = Separator_TermIO;
  EXPECT_EQ(separator.size(), 68u);
  EXPECT_EQ(separator, " (* " + std::string(60, '-') + " *) ");
  EXPECT_EQ(Lines(), (Strings{"", separator, "x", separator}));
  EXPECT_EQ(shown, (Strings{"|", "ERASE", "NL", "x", "|", "ERASE"}));
  EXPECT_TRUE(Written_TermIO);
}

TEST(TermIO, AnOverlongTextShowsWholeButIsStoredCut) {
  Notebook notebook;
  const std::string text(300, 'x');
  WriteString_TermIO(ConstStringRef(text.c_str(), int32_t(text.size())));
  WriteString_TermIO("more");
  WriteLn_TermIO();
  EXPECT_EQ(Lines(), (Strings{std::string(255, 'x')}));
  EXPECT_EQ(shown, (Strings{"NL", text, "more", "|"}));
}

TEST(TermIO, TypedWritersKeepTheirFields) {
  Notebook notebook;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::function<void()> write;
    const char* text;
  };
  const Case cases[] = {
      {[] { WriteInt_TermIO(-5, 4); }, "  -5"},
      {[] { WriteInt_TermIO(123456, 4); }, " ***"},
      {[] { WriteInt_TermIO(42, 0); }, "42"},
      {[] { WriteInt_TermIO(-2147483647 - 1, 0); }, "-2147483648"},
      {[] { WriteInt_TermIO(1234, 3); }, " **"},  // the number routines' marker
      {[] { WriteCard_TermIO(4294967295u, 12); }, "  4294967295"},
      {[] { WriteCard_TermIO(99, 1); }, "*"},
      {[] { WriteAddress_TermIO(reinterpret_cast<const void*>(uintptr_t(4096)), 6); }, "  4096"},
      {[] { WriteAddress_TermIO(reinterpret_cast<const void*>(uintptr_t(123456)), 4); }, " ***"},
      {[] { WriteBoolean_TermIO(true); }, " TRUE"},
      {[] { WriteBoolean_TermIO(false); }, "FALSE"},
      {[] { WriteReal_TermIO(1234.5, 12, 3); }, "   1.234E+03"},
      {[] { WriteReal_TermIO(1234.5, 9, 3); }, "*********"},
      {[] { WriteReal_TermIO(-0.00125, 0, 2); }, ""},
      {[] { WriteReal_TermIO(-0.00125, 10, 2); }, " -1.25E-03"},
      {[inf] { WriteReal_TermIO(inf, 10, 3); }, "       INF"},
      {[nan] { WriteReal_TermIO(nan, 10, 3); }, "       NAN"},
      {[] { WriteRealFixed_TermIO(3.14159, 8, 2); }, "    3.14"},
      {[] { WriteRealFixed_TermIO(3.14159, 3, 2); }, "***"},
      {[] { WriteEngineering_TermIO(0.0000123, 10, 8); }, "   12.300\xB5"},
      {[] { WriteEngineering_TermIO(12345.0, 8, 8); }, " 12.345k"},
      {[] { WriteEngineering_TermIO(1.0, 7, 5); }, "    ***"},
      {[] { WriteSet16_TermIO(0x0005, 4); }, "0101"},
      {[] { WriteSet16_TermIO(0x0010, 4); }, " ***"},
      {[] { WriteSet16_TermIO(0x0005, 0); }, "101"},
      {[] { WriteSet16_TermIO(0x0000, 0); }, "0"},
      {[] { WriteSet16_TermIO(0x8001, 18); }, "  1000000000000001"},
      {[nan] { WriteTime_TermIO(nan); }, "n.a."},
      {[inf] { WriteDate_TermIO(inf); }, "n.a."},
  };
  Strings expected;
  for (const Case& c : cases) {
    c.write();
    WriteLn_TermIO();
    expected.push_back(c.text);
  }
  EXPECT_EQ(Lines(), expected);
}

TEST(TermIO, TimeAndDateAreWrittenToTheMillisecond) {
  Notebook notebook;
  // 1990-01-02 03:04:05.678 in the program's time stamp.
  const double stamp = 86400.0 + 3 * 3600 + 4 * 60 + 5.678;
  WriteTime_TermIO(stamp);
  WriteLn_TermIO();
  WriteDate_TermIO(stamp);
  WriteLn_TermIO();
  EXPECT_EQ(Lines(), (Strings{"03:04:05.678", "1990/01/02 03:04:05.678"}));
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
  Strings lines = Lines();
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
  EXPECT_EQ(Lines(), (Strings{"b", "c", "d"}));
}

TEST(TermIO, WithoutANotebookBufferLinesStillReachTheTerminal) {
  Notebook notebook;
  Create_Buffer("/Shell", BufferOrganization::heap);  // "Shell" taken by something else
  WriteLine_TermIO("lost for the buffer");
  EXPECT_EQ(List(), nullptr);
  EXPECT_EQ(shown, (Strings{"NL", "lost for the buffer", "|"}));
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
  EXPECT_EQ(Lines(), (Strings{"5 \xB5m", "alert"}));
}

}  // namespace

// A message written before the heap's initialisation (start-up code, a static
// initialiser) must land, not crash: the root directory is sound from the start.
TEST(TermIO, ALineWrittenBeforeTheHeapIsInitialisedLands) {
  Shutdown_Buffer();
  InitModule_TermIO();  // no line of an earlier test is pending
  EchoToStdout_TermIO = false;
  WriteLine_TermIO("early");
  ASSERT_NE(List(), nullptr);
  EXPECT_EQ(Lines().back(), "early");
  Shutdown_Buffer();
}
