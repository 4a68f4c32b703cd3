#include "runtime/TermIO.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A line break inside a text (the alerts' texts carry CR before "File:")
// ends the notebook line there, in every writer: no line of the notebook
// holds a CR or LF, which would show as a box and break the saved text.
TEST(TermIO, ALineBreakInATextStartsANewLine) {
  struct Case {
    const char* name;
    void (*write)();
    Strings lines;
    Strings screen;
  };
  const Case cases[] = {
      {"CR in a line", [] { WriteLine_TermIO("Failed\rFile: \"X.dat\""); }, {"Failed", "File: \"X.dat\""},
       {"NL", "Failed", "|", "NL", "File: \"X.dat\"", "|"}},
      {"LF and CR LF in pieces",
       [] {
         WriteString_TermIO("a\nb");
         WriteString_TermIO("c\r\nd");
         WriteLn_TermIO();
       },
       {"a", "bc", "d"}, {"NL", "a", "|", "NL", "b", "c", "|", "NL", "d", "|"}},
      {"a break at the end, then the line end", [] { WriteLine_TermIO("end\r"); }, {"end", ""},
       {"NL", "end", "|", "NL", "|"}},
      {"one character", [] {
         WriteString_TermIO("x");
         Write_TermIO('\r');
         WriteLine_TermIO("y");
       },
       {"x", "y"}, {"NL", "x", "|", "NL", "y", "|"}},
      {"an alert", [] { WriteAlertLine_TermIO("Failed\rFile: \"X.dat\""); }, {"Failed", "File: \"X.dat\""},
       {"HI", "NL", "*Failed", "*|", "NL", "*File: \"X.dat\"", "*|", "LO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notebook notebook;
    c.write();
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(shown, c.screen);
    EXPECT_EQ(AlertLines_TermIO, std::string(c.name) == "an alert" ? 1 : 0) << "one beep for the alert";
  }
}

// The words of lines written for one message, joined by single blanks.
std::string Words(const Strings& lines) {
  std::string words;
  for (const std::string& line : lines) {
    size_t k = 0;
    while ((k = line.find_first_not_of(' ', k)) != std::string::npos) {
      const size_t end = std::min(line.find(' ', k), line.size());
      words += (words.empty() ? "" : " ") + line.substr(k, end - k);
      k = end;
    }
  }
  return words;
}

// A longer message is written in lines that fit the notebook at its default
// size, broken at blanks, its words as they were, a quoted name kept on one
// line where it fits on one; the lines after the first are indented. A
// message that fits stays as it is, blanks and all.
TEST(TermIO, AMessageIsWrittenInLinesOfTheNotebooksWidth) {
  const std::string path = "\"/home/person/experiments/2026/cells/Set.dat\"";
  const std::string deep = "\"/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/X.dat\"";
  struct Case {
    std::string text;
    Strings lines;  // empty: only the width, the indent and the words are checked
  };
  const Case cases[] = {
      {" # Failed to locate the solution with index: 7 # ", {" # Failed to locate the solution with index: 7 # "}},
      {" # It is the external solution of probe 1: choose another in the \"I/O Control\" window (\"External "
       "Solution\", shown with \"Show Solutions\" in the Configuration) or add solution 7 to the Solution Base. # ",
       {}},
      {"Batch link: OpenFile READ " + path + " refused; the open set " + path + " stays open read-write.", {}},
      {"The set is not opened for modification: file already open with write permission by another "
       "program.\rFile: " + path,
       {}},
      {std::string(MessageWidth_TermIO, 'w'), {std::string(MessageWidth_TermIO, 'w')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Notebook notebook;
    WriteMessage_TermIO(ConstStringRef(c.text.c_str(), int32_t(c.text.size())));
    const Strings lines = Lines();
    if (!c.lines.empty()) EXPECT_EQ(lines, c.lines);
    std::string paragraph = c.text;
    std::replace(paragraph.begin(), paragraph.end(), '\r', ' ');
    EXPECT_EQ(Words(lines), Words({paragraph}));
    for (size_t n = 0; n < lines.size(); ++n) {
      EXPECT_LE(int32_t(lines[n].size()), MessageWidth_TermIO) << lines[n];
      // A name in quotes is never parted where it fits on a line of its own.
      if (c.text.find(path) != std::string::npos)
        EXPECT_EQ(std::count(lines[n].begin(), lines[n].end(), '"') % 2, 0) << lines[n];
    }
    const bool wrapped = int32_t(c.text.size()) > MessageWidth_TermIO && c.text.find('\r') == std::string::npos;
    if (wrapped) {
      ASSERT_GT(lines.size(), 1u);
      const size_t lead = c.text.find_first_not_of(' ');
      for (size_t n = 1; n < lines.size(); ++n) EXPECT_EQ(lines[n].find_first_not_of(' '), lead + 2) << lines[n];
    }
  }
  // An overlong path parts after a folder, its quotes with it.
  Notebook notebook;
  WriteMessage_TermIO(ConstStringRef(("File: " + deep).c_str(), int32_t(deep.size() + 6)));
  const Strings lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "File:");
  EXPECT_EQ(lines[1], "  \"/" + std::string(40, 'a') + "/");
  EXPECT_EQ(lines[2], "  " + std::string(40, 'b') + "/X.dat\"");
}

// An alert message is highlighted line by line and beeps once; alerts held
// meanwhile (the batch link holds them while a command runs) come after
// what was written in between, in their order, each beeping then.
TEST(TermIO, HeldAlertsFollowTheLinesWrittenMeanwhile) {
  Notebook notebook;
  const std::string reason = "The set is not opened: " + std::string(40, 'r');
  HoldAlerts_TermIO(true);
  WriteAlertLine_TermIO("first reason");
  WriteAlertMessage_TermIO(ConstStringRef(reason.c_str(), int32_t(reason.size())));
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(AlertLines_TermIO, 0);
  WriteLine_TermIO("answer [12] error_open_failed");
  HoldAlerts_TermIO(false);
  EXPECT_EQ(Lines(), (Strings{"answer [12] error_open_failed", "first reason", "The set is not opened:",
                              "  " + std::string(40, 'r')}));
  EXPECT_EQ(AlertLines_TermIO, 2);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "HI"), 2);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "*|"), 3);
  // Not held, an alert is written at once; a release without a hold writes nothing twice.
  HoldAlerts_TermIO(false);
  WriteAlertLine_TermIO("now");
  EXPECT_EQ(Lines().back(), "now");
  EXPECT_EQ(AlertLines_TermIO, 3);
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
