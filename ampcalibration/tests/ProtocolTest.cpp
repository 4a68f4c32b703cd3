/*
 * Tests the range-file reader and the report writer of the protocol module. On the read side it
 * covers the limit and number grammar, the record readers, section searches and the interface
 * calibration section. On the write side it covers buffered blocks sent to the notebook and a
 * report file, pass/fail marking, errors-only mode, the block size limit, the header and a report
 * path that cannot be opened. Each case opens its own input or output file. TearDown closes both
 * handles and deletes the scratch files, so a failed case does not leave a file open for the next
 * one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "platform/ui/UiResponder.h"

namespace {

// The wrapper points into the std::string, which must outlive its use.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    InitModule_Protocol();
    InitModule_ADMeasure();
    Reset_UiResponder();
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override
  {
    CloseInFile_Protocol();
    CloseOutFile_Protocol();
    TestWriteMode_ADMeasure = 0;
    // The files the cases write, in the case's own folder.
    for (const char* name : {"/protocol_limits.txt", "/protocol_report.txt", "/protocol_header.txt"})
      std::remove((std::string(std::getenv("QUORIX_HOME")) + name).c_str());
  }
  // The limits read from one line of text after a label.
  bool Limits(const std::string& line, const char* label, double factor, LimitedValue& v)
  {
    WriteFile(file_, line + "\n");
    OpenInFile_Protocol(Ref(file_));
    // A Value of 7 and limits of ±1e20 are preset, so each case shows which limits the parser set
    // and that Value is never written.
    v = {7.0, -1e20, 1e20};
    // GetMinMax runs only if a line was read.
    const bool ok = ReadLine_Protocol() && GetMinMax_Protocol(Ref(label), v, factor);
    CloseInFile_Protocol();
    return ok;
  }
  std::string file_ = std::string(std::getenv("QUORIX_HOME")) + "/protocol_limits.txt";
};

TEST_F(ProtocolTest, LimitGrammar)
{
  struct Case {
    std::string line;
    const char* label;
    double factor;
    bool ok;
    double min, max;
  };
  // Worked readings with factor 0.001: "Offset 3/-3" sorts to -0.003..0.003, "<0.2" gives ±0.0002,
  // and "5 # 1" is an absolute tolerance, 4..6 scaled to 0.004..0.006. In "Gain 1.0 = 3" the
  // minimum of 1.0 is set before the read fails. A lone "?" fails, "?/?" succeeds unlimited, and a
  // wrong label leaves both limits untouched.
  const Case cases[] = {
      {"Gain 1.0 # 2%", "Gain", 1, true, 0.98, 1.02},
      {"Gain 1.0 \xB1 0.05", "Gain", 1, true, 0.95, 1.05},
      {"Gain 1.0 \xF1 0.05", "Gain", 1, true, 0.95, 1.05},
      {"Gain >0.5", "Gain", 1, true, 0.5, 1e20},
      {"Gain ?/?", "Gain", 1, true, -1e20, 1e20},
      {"Gain ?", "Gain", 1, false, -1e20, 1e20},
      {"Gain 2 # ?%", "Gain", 1, true, 2.0, 1e20},
      {"Offset 3/-3", "Offset", 0.001, true, -0.003, 0.003},
      {"Offset <0.2", "Offset", 0.001, true, -0.0002, 0.0002},
      {"Offset 5 # 1", "Offset", 0.001, true, 0.004, 0.006},
      {"Gain 1.0 = 3", "Gain", 1, false, 1.0, 1e20},
      {"Gain", "Gain", 1, false, -1e20, 1e20},
      {"Noise 1.0 # 2%", "Gain", 1, false, -1e20, 1e20},
      {"Gain 1e1/2E+1", "Gain", 1, true, 10.0, 20.0},
  };
  for (const Case& c : cases) {
    LimitedValue v{};
    EXPECT_EQ(Limits(c.line, c.label, c.factor, v), c.ok) << c.line;
    // The tolerance grows with the expected value, since cases range from 1e-4 to 1e20.
    EXPECT_NEAR(v.Min, c.min, 1e-12 + 1e-9 * std::fabs(c.min)) << c.line;
    EXPECT_NEAR(v.Max, c.max, 1e-12 + 1e-9 * std::fabs(c.max)) << c.line;
    EXPECT_EQ(v.Value, 7.0) << "the value is never touched: " << c.line;
  }
}

TEST_F(ProtocolTest, NumberTexts)
{
  struct Case {
    std::string text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1-2", true, -12.0}, {"  -3.5e-2x", true, -0.035}, {"???", true, 99.0}, {"abc", false, 99.0},
      {"", false, 99.0},    {"+7", true, 7.0},
  };
  for (const Case& c : cases) {
    WriteFile(file_, c.text + "\n");
    OpenInFile_Protocol(Ref(file_));
    // An empty line may not be read at all, so that case tolerates a failed ReadLine.
    ASSERT_TRUE(ReadLine_Protocol() || c.text.empty());
    double v = 99.0;
    EXPECT_EQ(ExtractValue_Protocol(v, 1.0), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    CloseInFile_Protocol();
  }
}

// A lone '?' ends the line's labels: the ones after it stay unlimited.
TEST_F(ProtocolTest, RecordReadersStopAtTheFirstMissingLabel)
{
  WriteFile(file_,
            "MuxTransfer\n"
            "  Gain 1.0 # 1%  Offset 0 # 5  Noise <0.5\n"
            "  Gain ?  Offset 0 # 5  Noise <0.5\n"
            "  Tau 100 # 10%  Amp 1/2  Base <1\n");
  OpenInFile_Protocol(Ref(file_));
  ASSERT_TRUE(FindString_Protocol("MuxTransfer"));
  TransferResult t{};
  ASSERT_TRUE(ReadTransfer_Protocol(t));
  EXPECT_NEAR(t.Gain.Min, 0.99, 1e-12);
  EXPECT_NEAR(t.Offset.Max, 0.005, 1e-12);
  EXPECT_NEAR(t.Noise.Max, 0.0005, 1e-12);
  // The second line stops at "Gain ?". Offset.Min then shows -1e20 rather than the first line's
  // -0.005, so the reader resets the record's limits before parsing.
  EXPECT_FALSE(ReadTransfer_Protocol(t));
  EXPECT_EQ(t.Offset.Min, -1e20);
  ExponentialResult e{};
  ASSERT_TRUE(ReadExponential_Protocol(e));
  // Tau is scaled to microseconds: 100 # 10% gives 90e-6..110e-6, while Amp 1/2 is taken as
  // written.
  EXPECT_NEAR(e.Tau.Min, 90e-6, 1e-12);
  EXPECT_NEAR(e.Tau.Max, 110e-6, 1e-12);
  EXPECT_EQ(e.Amp.Max, 2.0);
  // Reading past the last line sets FileError_Protocol.
  EXPECT_FALSE(ReadLine_Protocol()) << "the end of the file";
  EXPECT_TRUE(FileError_Protocol);
}

TEST_F(ProtocolTest, AMissingSectionIsReportedAndClosesTheFile)
{
  NotebookCapture notebook;
  WriteFile(file_, "Version 1\nnothing here\n");
  OpenInFile_Protocol(Ref(file_));
  // A failed section search sets the error flag, sets the position to -1, closes the input and
  // sends the text both as an alert and to the notebook.
  EXPECT_FALSE(FindBeginning_Protocol("HFCal:", "ERROR (2) reading range file."));
  EXPECT_TRUE(FileError_Protocol);
  EXPECT_EQ(InPosition_Protocol, -1);
  EXPECT_FALSE(InHandle_Protocol.open);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "ERROR (2) reading range file.");
  EXPECT_TRUE(notebook.Has("ERROR (2) reading range file."));
}

TEST_F(ProtocolTest, InterfaceCorrectionsFromTheirSection)
{
  const uint8_t kind = GetBoardType_Brio();
  // With board type 3, the values come from the Tavi44-Calib block, not the Brio3-Calib one: the
  // delay is -4.5e-6, not 9e-6.
  SetBoardType_Brio(3);
  WriteFile(file_,
            "Test Results:\n"
            "Brio3-Calib\nDA-AD_Delay 9e-6\n"
            "Tavi44-Calib\n DA-AD_Delay  -4.5e-6\n InFilterTau 2e-7\n OutFilterTau 3e-7\n SampleCorr -0.5\n"
            "END of SELFTEST\n");
  OpenInFile_Protocol(Ref(file_));
  // Makes "Test Results:" the current line before the calibration factors are searched for.
  ASSERT_TRUE(ReadLine_Protocol());
  ReadCalibFactors_Protocol();
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, -4.5e-6);
  EXPECT_DOUBLE_EQ(InputFilterTau_ADMeasure, 2e-7);
  EXPECT_DOUBLE_EQ(OutputFilterTau_ADMeasure, 3e-7);
  EXPECT_DOUBLE_EQ(SampleCorrection_ADMeasure, -0.5);
  EXPECT_FALSE(FileError_Protocol);
  // The file position is back where it was: the rest is read in order.
  ASSERT_TRUE(FindString_Protocol("Brio3-Calib"));
  ASSERT_TRUE(FindString_Protocol("END of SELFTEST"));
  SetBoardType_Brio(kind);
}

TEST_F(ProtocolTest, ReportBlocksLimitsAndFailures)
{
  NotebookCapture notebook;
  const std::string report = std::string(std::getenv("QUORIX_HOME")) + "/protocol_report.txt";
  // A longer old file checks that opening for output truncates it.
  WriteFile(report, std::string(4000, 'x') + "\nold tail\n");
  Buffering_Protocol = true;
  OpenOutFile_Protocol(Ref(report));
  ASSERT_TRUE(WriteToFile_Protocol);
  PutString_Protocol("Mux");
  // Each field is {Value, Min, Max}. Offset and Noise are printed times 1000, so 0.001 shows as
  // 1.00 and 1e-4 as 0.10.
  TransferResult ok{{1.0, 0.99, 1.01}, {0.001, -0.002, 0.002}, {1e-4, -1e-3, 1e-3}};
  WriteTransfer_Protocol(ok);
  // Values equal to a limit count as passing.
  TransferResult edge{{1.01, 0.99, 1.01}, {0.002, -0.002, 0.002}, {0.0, 0.0, 0.0}};
  WriteTransfer_Protocol(edge);
  EXPECT_EQ(TestErrors_Protocol, 0) << "a value equal to a limit passes";
  TransferResult bad{{1.2, 0.99, 1.01}, {0.001, -0.002, 0.002}, {1e-4, -1e-3, 1e-3}};
  // A gain of 1.2 above 1.01 adds one error, and the line is printed with GAIN in capitals and
  // FAILED.
  WriteTransfer_Protocol(bad);
  EXPECT_EQ(TestErrors_Protocol, 1);
  LimitedValue v{1234.5678, 0, 1e6};
  WriteLn_Protocol();
  WriteRealValue_Protocol(v);
  WriteErrorNumber_Protocol();
  CloseOutFile_Protocol();
  const std::string text = ReadAll(report);
  EXPECT_EQ(text.find("xxxx"), std::string::npos) << "no tail of the older file";
  EXPECT_EQ(text.find("old tail"), std::string::npos);
  EXPECT_NE(text.find("\nMux\n Gain    1.000    Offset     1.00    Noise   0.10\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" GAIN    1.200    Offset     1.00    Noise   0.10  FAILED\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" Gain 0.990/1.010  Offset -2.00/2.00  Noise -1.00/1.00\n"), std::string::npos) << text;
  // 1234.5678 is printed in 12 columns with four significant digits.
  EXPECT_NE(text.find("\n   1.235E+03\n"), std::string::npos) << "four digits in 12 columns: " << text;
  EXPECT_NE(text.find("Failed parameters: 1"), std::string::npos);
  EXPECT_TRUE(notebook.Has("GAIN"));
  bool highlighted = false;
  for (const std::string& h : notebook.highlighted) highlighted = highlighted || h == "GAIN" || h == "FAILED";
  EXPECT_TRUE(highlighted);
}

TEST_F(ProtocolTest, ErrorsOnlyAndTheBlockLimit)
{
  NotebookCapture notebook;
  Buffering_Protocol = true;
  // In errors-only mode a block is shown only if it holds a failure, and then without its passing
  // lines.
  ErrorsOnly_Protocol = true;
  TransferResult ok{{1.0, 0.9, 1.1}, {0.0, -1, 1}, {0.0, -1, 1}};
  TransferResult bad{{2.0, 0.9, 1.1}, {0.0, -1, 1}, {0.0, -1, 1}};
  WriteLine_Protocol("first");
  WriteLine_Protocol("second");
  WriteTransfer_Protocol(ok);
  Flush_Protocol();
  EXPECT_TRUE(notebook.lines.empty()) << "a block without failures is discarded";
  WriteLine_Protocol("first");
  WriteLine_Protocol("second");
  WriteTransfer_Protocol(ok);
  WriteLine_Protocol("third");
  WriteTransfer_Protocol(bad);
  Flush_Protocol();
  ASSERT_EQ(notebook.lines.size(), 4u) << notebook.Text();
  EXPECT_EQ(notebook.lines[0], "first");
  EXPECT_EQ(notebook.lines[1], "second");
  // The second expected line is the limits line of the failed transfer.
  EXPECT_EQ(notebook.lines[2], " GAIN    2.000") << "zeros are not written, nor FAILED, in errors-only mode";
  EXPECT_EQ(notebook.lines[3].rfind(" Gain 0.900/1.100", 0), 0u) << "the limits line counts as failed";

  ErrorsOnly_Protocol = false;
  notebook.Clear();
  for (int i = 1; i <= 40; ++i) WriteLine_Protocol(Ref("line " + std::to_string(i)));
  EXPECT_EQ(OutputIndex_Protocol, 31);
  Flush_Protocol();
  ASSERT_EQ(notebook.lines.size(), 31u);
  EXPECT_EQ(notebook.lines[29], "line 30");
  EXPECT_EQ(notebook.lines[30], "line 40") << "the later line ends overwrite line 31";

  // Not buffering: straight to the test output, never to a file.
  Buffering_Protocol = false;
  notebook.Clear();
  WriteLine_Protocol("direct");
  WriteLn_Protocol();
  EXPECT_EQ(notebook.lines.back(), "direct");
}

TEST_F(ProtocolTest, HeaderWithTitlesAndLegend)
{
  const std::string report = std::string(std::getenv("QUORIX_HOME")) + "/protocol_header.txt";
  Buffering_Protocol = true;
  OpenOutFile_Protocol(Ref(report));
  Assign_Strings(TesterName_Protocol, "Ann");
  // The empty second title adds no line; the text starts with the first title and the protocol
  // line.
  WriteHeader_Protocol(false, "Title One", "", "Kova 6");
  CloseOutFile_Protocol();
  const std::string text = ReadAll(report);
  EXPECT_EQ(text.rfind("\nTitle One\nTest Protocol - Kova 6\nDate - ", 0), 0u) << text;
  EXPECT_NE(text.find("\nTested by: Ann\n\nUnits:    Gain    : dimensionless ratio\n"), std::string::npos) << text;
  EXPECT_NE(text.find("          Base    : \n"), std::string::npos);
  // year/month/day hours:minutes:seconds.milliseconds
  const size_t date = text.find("Date - ") + 7;
  // The 23-character stamp is checked only at its separators: index 4 '/', index 10 ' ', index 19
  // '.'.
  const std::string stamp = text.substr(date, 23);
  EXPECT_EQ(stamp[4], '/');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[19], '.');
}

TEST_F(ProtocolTest, AnUnwritableReportLeavesTheNotebook)
{
  NotebookCapture notebook;
  Buffering_Protocol = true;
  // A missing folder leaves file writing off and sets the error flag, and the buffered lines still
  // reach the notebook.
  OpenOutFile_Protocol("no_such_folder/report.txt");
  EXPECT_FALSE(WriteToFile_Protocol);
  EXPECT_TRUE(FileError_Protocol);
  WriteLine_Protocol("still here");
  Flush_Protocol();
  EXPECT_TRUE(notebook.Has("still here"));
}

}  // namespace
