/*
 * Checks the field writer on its own, with no window shown. Each test sets bytes in
 * WriteFlags_ShowPulsedBase to choose fields, passes texts or numbers to the writer, and flushes
 * the line. It then reads the result back from the notebook or from the paste buffer. The fixture
 * starts the buffer, terminal and listing modules afresh for each test, with 8 notebook digits and
 * "|" as the separator. Flags set in one test are therefore never seen by the next one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedProcs.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "export/ExpBase.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/NotebookLines.h"

// The field writer of the parameter listings: columns, line breaks and
// records, and the output state saved around an info output.

namespace {

class ShowPulsedProcs : public ::testing::Test {
 protected:
  // The buffer and terminal modules come first. The listing modules write into them, and
  // Shutdown_Buffer in TearDown frees them again.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    InitModule_ShowPulsed();
    InitModule_ShowPulsedBase();
    InitModule_ExpBase();
    InitModule_ShowPulsedProcs();
    Settings_Setup.NotebookDigits = 8;
    std::memcpy(Settings_Setup.ASCIISeparator, "|\0\0\0", 4);
    // Only these four items are flagged. Item 33 is not, so the writer drops its text in the first
    // test.
    for (int32_t item : {21, 24, 27, 30}) WriteFlags_ShowPulsedBase[item] = 1;
  }
  void TearDown() override { Shutdown_Buffer(); }
};

TEST_F(ShowPulsedProcs, ColumnsAreRightAlignedAndBreakAfterALineFeedFlag) {
  WriteFlags_ShowPulsedBase[25] = 1;  // line feed after item 24
  FillupAndConcat_ShowPulsedProcs(21, "abc", false);
  FillupAndConcat_ShowPulsedProcs(24, "fifteen chars..", true);  // 15 + 2 quotes in 16: no blanks
  FillupAndConcat_ShowPulsedProcs(33, "not flagged", false);
  FillupAndConcat_ShowPulsedProcs(27, "a value longer than sixteen", false);
  char number[32] = "";
  DecodeInt_ShowPulsedProcs(30, 7, number);  // 4 characters with 8 notebook digits
  // Nothing reaches the notebook until this flush. The line feed flag of item 24 ends the first
  // line here, so two notebook lines come out.
  ASSERT_TRUE(WriteToOutput_ShowPulsedProcs());
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), 2u);
  // "abc" is padded on the left to the 16-character column: 13 blanks plus 3 characters. The
  // separator follows, then the quoted label, which is 17 characters and so gets no blanks.
  EXPECT_EQ(lines[0], "             abc|\"fifteen chars..\"");
  // A text wider than the column is kept whole, never cut. The number 7 is padded to 16 like any
  // other text.
  EXPECT_EQ(lines[1], "a value longer than sixteen|               7");
  struct Case {
    int32_t value;
    const char* text;
  };
  // The sign counts as a digit: a negative number is never starred.
  const Case cases[] = {{7, "   7"},           {-3, "  -3"},           {12345, "   12345"},
                        {123456789, "123456789"}, {-12345, "  -12345"}, {-1234567, "-1234567"},
                        {-123456789, "-123456789"}};
  // Small numbers take 4 columns and larger ones 8. Anything wider, such as 123456789 with 9
  // characters or -123456789 with 10, comes out unchanged.
  for (const Case& c : cases) {
    DecodeInt_ShowPulsedProcs(30, c.value, number);
    EXPECT_STREQ(number, c.text);
  }
}

TEST_F(ShowPulsedProcs, TheClipboardGetsOneTitledRecordPerParameter) {
  BufferDescriptor* paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
  ASSERT_NE(paste, nullptr);
  // Clipboard output goes to this buffer rather than to the notebook.
  PasteBuffer_ShowPulsedBase = paste;
  WriteToClip_ShowPulsedBase = true;
  // Without the window's items the amplifier-state page names its fields.
  WriteFlags_ShowPulsedBase[711] = 1;
  FillupAndConcat_ShowPulsedProcs(711, "Zento74_USB", false);
  FillupAndConcat_ShowPulsedProcs(714, "not flagged", false);
  // The line end closes the record list with an empty record, which is why the buffer holds 2
  // records.
  WriteLn_ShowPulsedProcs();
  ASSERT_EQ(RecordCount_BufferText(paste), 2);
  char line[80];
  Get_BufferText(paste, 1, line);
  EXPECT_STREQ(line, "Amplifier:\tZento74_USB");
  Get_BufferText(paste, 2, line);
  EXPECT_STREQ(line, "");
  // The shared work string must be left empty after the record is written.
  EXPECT_EQ(Work_ExpBase[0], '\0');
}

TEST_F(ShowPulsedProcs, TitleLinesListTheFlaggedItemsOfTheLevelInTheWindowsOrder) {
  // The amplifier-state page's fields, defined in this order; 720 is not flagged.
  const int32_t order[] = {714, 711, 720, 880, 0};
  // The zero ends the list. Item 880 lies outside the level's items 711 to 876.
  std::memcpy(TitleItemsList_ShowPulsedBase, order, sizeof order);
  for (int32_t item : {711, 714}) WriteFlags_ShowPulsedBase[item] = 1;
  WriteTitles_ShowPulsedProcs(711, 876, true);
  // Both calls together give exactly one notebook line.
  WriteTitles_ShowPulsedProcs(711, 876, false);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), 1u);
  // Titles come in list order, so 714 comes before 711. "Potentiostat Mode" in quotes is 19
  // characters and gets no padding. "Amplifier" in quotes is 11 characters and gets 5 blanks to
  // fill 16.
  EXPECT_EQ(lines[0], "\"Potentiostat Mode\"|     \"Amplifier\"");
}

TEST_F(ShowPulsedProcs, InfoOutputUsesItsGroupAndWidthAndRestoresTheOutput) {
  // Flag byte 7 holds 2, which selects the third flag group, 2 group sizes past the start.
  WriteFlags_ShowPulsedBase[7] = 2;  // "Gr.3"
  WriteToFile_ShowPulsedBase = true;
  State_StimBase.MarkedOnly = true;
  OutputState_ShowPulsedProcs saved{};
  PushState_ShowPulsedProcs(saved);
  EXPECT_EQ(FlagsPtr_ShowPulsedBase, WriteFlags_ShowPulsedBase + 2 * FlagGroupBytes_ShowPulsedBase);
  // The info output narrows the column to 3 characters and turns off file and clipboard output.
  // The marked-only choice is left as it was.
  EXPECT_EQ(MinStringLength_ShowPulsedBase, 3);
  EXPECT_FALSE(WriteToFile_ShowPulsedBase);
  EXPECT_FALSE(WriteToClip_ShowPulsedBase);
  EXPECT_TRUE(State_StimBase.MarkedOnly);
  PopState_ShowPulsedProcs(saved);
  EXPECT_EQ(FlagsPtr_ShowPulsedBase, WriteFlags_ShowPulsedBase);
  // Pop restores each value that Push saved, including the 16-character column.
  EXPECT_EQ(MinStringLength_ShowPulsedBase, 16);
  EXPECT_TRUE(WriteToFile_ShowPulsedBase);
  // A file that cannot be written makes the output fail.
  WritingOK_ExpBase = false;
  FillupAndConcat_ShowPulsedProcs(21, "x", false);
  EXPECT_FALSE(WriteToOutput_ShowPulsedProcs());
}

TEST_F(ShowPulsedProcs, DataKindsNameTheSourceAndTheByteOrder) {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  // Bit 0 as this machine stores its samples: a big-endian trace is swapped here.
  TraceRecord bigEndian{};
  const uint16_t here = SwapTrace_DataFile(&bigEndian) ? LittleEndian_Pulsed : 0;
  // Flipping the little-endian bit gives the byte order this machine does not use. That trace is
  // expected to be named with "_Swap".
  const uint16_t swapped = uint16_t(here ^ LittleEndian_Pulsed);
  struct Case {
    uint16_t kind;
    uint8_t source;
    int16_t channel;
    const char* text;
    uint8_t parametric = 1;  // 0: a trace of a parametric pair (its x-trace here)
  };
  const Case cases[] = {
      {uint16_t(here | CurrentMonitor_Pulsed), 1, 3, "Adc3-Imon"},
      {here, 1, 2, "Adc2_Param-X", 0},
      {uint16_t(here | VoltageMonitor_Pulsed), 1, 0, "Adc0-Vmon"},
      {here, 2, 0, "DigWord"},
      {here, 3, 5, "Dig5"},
      {here, 4, 0, "Virtual"},
      {here, 9, 0, "???"},
      {uint16_t(swapped | LeakTrace_Pulsed), 1, 1, "Leak_Swap"},
      {uint16_t(here | ComputedTrace_Pulsed), 4, 40, "Virtual"},
  };
  for (const Case& c : cases) {
    TraceRecord t{};
    t.DataKind = c.kind;
    t.SourceKind = c.source;
    t.SourceNumber = c.channel;
    t.TraceAuxByte = c.parametric;
    char text[80] = "";
    DecodeDataKind_ShowPulsedProcs(&t, text);
    EXPECT_STREQ(text, c.text) << c.text;
  }
  // The potentiostat's voltage monitor is its electrode potential.
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  TraceRecord monitor{};
  monitor.DataKind = uint16_t(here | VoltageMonitor_Pulsed);
  monitor.SourceKind = 1;
  monitor.TraceAuxByte = 1;
  char text[80] = "";
  DecodeDataKind_ShowPulsedProcs(&monitor, text);
  EXPECT_STREQ(text, "Adc0-Emon");
  char date[20] = "";
  // Day 45 counts past the 31 days of January to day 14 of February, which is shown as the 15th.
  // The extra hour does not change the date.
  TimeToDate_ShowPulsedProcs(86400.0 * 45 + 3600.0, date);  // mid-February 1990
  EXPECT_STREQ(date, "15-Feb-1990");
}

}  // namespace
