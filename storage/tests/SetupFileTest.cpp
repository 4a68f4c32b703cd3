/*
 * Tests saving and reading the text configuration file. The SetupFile fixture starts the program
 * with its default configuration and recorded alerts, and names a file in a temporary folder. It
 * restores the GLP mode, program kind and amplifier settings hook afterwards. Helpers split a file
 * into lines, replace or drop the line of a key, and compare two ConfigurationRecords byte by byte
 * after zeroing the bytes past each text's NUL. Replacing a line also sets the checksum line to 0.
 * Tests cover round trips, key order and line forms, repairs of old or out-of-range values,
 * refusals with their exact alerts, and failed saves that keep the old file.
 */
#include "storage/SetupFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/FileSizeLimit.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// The file's lines, one string each, without line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on '\n' only, so a '\r' stays inside its line. A final "\n" adds no empty line:
  // "a\nb\n" gives {"a", "b"}.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  // Every line gets a "\n", so Join(Lines(t)) gives back t when t ends with a line end; a last
  // line without one gains it.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The line whose first word is key, or "" when there is none.
std::string LineOf(const std::string& text, const std::string& key) {
  // The key must be followed by a space, so key "AutoGain3" does not match a line "AutoGain33
  // 0.0". The first matching line wins.
  for (const std::string& line : Lines(text))
    if (line.compare(0, key.size() + 1, key + " ") == 0) return line;
  return "";
}

// Replaces the line of key (it must exist) and makes the checksum line 0, the
// value with which a hand-made file passes outside GLP mode.
std::string Edit(std::string text, const std::string& key, const std::string& line) {
  std::vector<std::string> lines = Lines(text);
  bool found = false;
  for (std::string& l : lines) {
    if (l.compare(0, key.size() + 1, key + " ") == 0) {
      l = line;
      found = true;
    }
    // Every "CRC " line becomes "CRC 0" whether or not the key was found, so any edit yields a
    // file with a zero checksum.
    if (l.compare(0, 4, "CRC ") == 0) l = "CRC 0";
  }
  // EXPECT rather than ASSERT: a missing key is reported, and the text still comes back with only
  // its CRC line changed.
  EXPECT_TRUE(found) << key;
  return Join(lines);
}

std::string Drop(const std::string& text, const std::string& key) {
  std::vector<std::string> kept;
  // Every line of the key is dropped, duplicates included; the CRC line is kept as it is unless
  // the key is "CRC".
  for (const std::string& l : Lines(text))
    if (l.compare(0, key.size() + 1, key + " ") != 0) kept.push_back(l);
  return Join(kept);
}

// Where two records first differ, for a readable failure.
std::string FirstDifference(const ConfigurationRecord& a, const ConfigurationRecord& b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  // Compares raw bytes, so the reported offset points into the record's layout, not to a named
  // field.
  for (std::size_t i = 0; i < sizeof a; ++i)
    if (pa[i] != pb[i]) return "first difference at byte offset " + std::to_string(i);
  return "";
}

// A text's characters after its NUL are no part of it; they are cleared so
// that two records compare by their texts.
template <std::size_t N>
void ClearTail(char (&text)[N]) {
  // strnlen is bounded by N, so a text that fills its array without a NUL is left whole. For N = 8
  // and "abc", bytes 3 to 7 are zeroed.
  const std::size_t length = strnlen(text, N);
  if (length < N) std::memset(text + length, 0, N - length);
}

void ClearChannelTails(DacChannelSetting& c) {
  ClearTail(c.tableFile);
  ClearTail(c.name);
  ClearTail(c.unit);
}

void ClearChannelTails(ParameterChannel& c) {
  ClearTail(c.tableFile);
  ClearTail(c.name);
  ClearTail(c.unit);
}

// The parameter channels of a record, AD channels first.
std::vector<ParameterChannel*> Parameters(ConfigurationRecord& r) {
  std::vector<ParameterChannel*> all;
  for (ParameterChannel& p : r.AdcTheo) all.push_back(&p);
  for (ParameterChannel* p : {&r.IGain, &r.CSlow, &r.RSeries, &r.GLeak, &r.CellPotential,
                              &r.Temperature, &r.RsValue, &r.PipettePressure, &r.RMSNoise,
                              &r.PipetteResistance, &r.SealResistance, &r.Bandwidth,
                              &r.LockInExtPhase, &r.UserParam1, &r.UserParam2})
    all.push_back(p);
  return all;
}

void ClearTextTails(ConfigurationRecord& r) {
  ClearTail(r.CONFIGURATION);
  ClearTail(r.ASCIISeparator);
  for (char* path : {r.CommonPath, r.DataFile, r.PgfFile, r.OnlineFile, r.ProtocolFile,
                     r.EquationsFile, r.BatchCommPath, r.SolBaseFile, r.TempPath, r.DiaFilesPath}) {
    // The loop sees only pointers, so the template cannot learn the array size; each of these path
    // fields is treated as 256 characters.
    const std::size_t length = strnlen(path, 256);
    if (length < 256) std::memset(path + length, 0, 256 - length);
  }
  ClearTail(r.SerialString);
  for (DacChannelSetting& c : r.DacTheo) ClearChannelTails(c);
  for (ParameterChannel* p : Parameters(r)) ClearChannelTails(*p);
  ClearTail(r.Username);
  for (auto& t : r.TestSeries) ClearTail(t);
  ClearTail(r.StartProtocol);
  for (auto& t : r.ProtNames) ClearTail(t);
  ClearTail(r.NameDescr);
  for (auto& t : r.ValueName) ClearTail(t);
  for (auto& t : r.AmplProtName) ClearTail(t);
  for (auto& t : r.TBufEquation) ClearTail(t);
}

// Records compare equal when they hold the same values and texts.
std::string Compare(ConfigurationRecord written, ConfigurationRecord read) {
  // Both records arrive by value, so clearing their tails changes only these copies and never the
  // caller's records.
  ClearTextTails(written);
  ClearTextTails(read);
  if (std::memcmp(&written, &read, sizeof written) == 0) return "";
  return FirstDifference(written, read);
}

// The present value of a parameter channel is not stored: reading gives it the
// stored value.
void PresentFromStored(ConfigurationRecord& r) {
  // Makes a written copy match what a read produces, since reading sets value from storedValue for
  // every AD and named parameter channel.
  for (ParameterChannel* p : Parameters(r)) p->value = p->storedValue;
}

// A value other than the default in every line form of the file.
void SetNonDefaults(ConfigurationRecord& s) {
  s.ShownTraces = 32;
  s.MaxStimTraces = 7;
  s.NextMaxSamplePoints = 1048576;
  s.StoreOnExit = false;
  s.HardRGB = {1, 2, 3};
  // 65535 is the largest value a 16-bit colour part can hold, which tests the widest number in an
  // RGB line.
  s.TraceRGB[36] = {65535, 0, 1};
  s.DimmedTraceRGB[0] = {7, 8, 9};
  s.FrameWDescr = {40, 11, 300, 400, 3, 9};
  s.NotebookWDescr = {500, 20, 700, 800, 22, 12};
  s.OsciTop = 77;
  s.SolChangerTop = -5;
  s.PgfViewKind = 3;
  s.AmplVersion = 'E';
  s.ActiveAmpl = 4;
  s.OldAmpl = 6;
  s.ADBoard = 3;
  s.ADBoardNo = 5;
  s.AdcInputRanges[15] = 3;
  s.ZapDur = 0.25;
  s.NextExpNumber = 99999;
  s.HoldOut = 2;
  s.TestTrigMode = 1;
  s.LastK5 = 'K';
  s.FileFlush = 0;
  s.NotebookLength = -1;
  s.ASCIISeparator[0] = '\t';
  s.LineEndMode = 1;
  s.IgorOS = 1;
  s.ExpTrace1 = -3;
  s.Graph3D = 0xFFFF;
  s.GraphdY = -0.5;
  s.FixedYmin[36] = -7.5;
  s.DrawKind[36] = 0x8001;
  s.TcEnumerator[36] = -2;
  s.TcKind[36] = 200;
  s.AutoGain[36] = 0.0;  // only slots 0..32 are repaired
  s.TBufScale[3] = 2;
  s.OnlineMaxSwp = 12;
  s.ActiveMethodIndex = 5;
  Assign_Strings(s.CommonPath, "/data/common/");
  Assign_Strings(s.DataFile, "./x/data.dat");
  Assign_Strings(s.TempPath, "/tmp/");
  s.ShowAdcs = 0x00F0;
  s.FixedProtocols = 39;
  s.AmplProtocols = 24;
  s.SerialOn = 2;
  Assign_Strings(s.SerialString, "say \"hello\"");
  DacChannelSetting& dac = s.DacTheo[7];
  Assign_Strings(dac.name, "5\" tube, long");  // a quote and a comma inside
  Assign_Strings(dac.unit, "mV");
  dac.factor = 2.5e-3;
  dac.offset = -1.25;
  dac.tableInUse = 1;
  Assign_Strings(dac.tableFile, "/tmp/table.txt");
  ParameterChannel& adc = s.AdcTheo[15];
  Assign_Strings(adc.tableFile, "t.tab");
  Assign_Strings(adc.name, "A name of thirty-one characters");  // the whole capacity
  Assign_Strings(adc.unit, "pA");
  adc.factor = 0.15625;
  adc.offset = -1e-12;
  adc.storedValue = 42.5;
  adc.show = true;
  adc.source = 3;
  // 1e300 needs a three-digit exponent, which tests the widest form of a floating-point field.
  s.UserParam2.storedValue = 1e300;
  Assign_Strings(s.Username, "Dr. Who");
  s.PrinterParams.margins[0] = 0.125;
  s.PrinterParams.margins[3] = 0.3;
  s.PrinterParams.layout[0] = 4;
  s.PrinterParams.frame = false;
  Assign_Strings(s.TestSeries[7], "Last");
  s.Value[31] = -2.5;
  Assign_Strings(s.ValueName[31], "ThirtyTwo");
  s.SolTop = 90;
  s.IntSols[7] = -5;
  s.ExtSols[0] = 123456;
  s.MinWaitTime = 0.5;
  s.WindowSwitch[0] = 255;
  s.WindowSwitch[255] = 7;
  s.CompressVectors = false;
  Assign_Strings(s.AmplProtName[23], "Prot23");
  Assign_Strings(s.TBufEquation[3], "a+b");
  s.TBufFactor[3] = 4.0;
  s.TBufOffset[0] = -1.0;
  s.ShowPgfLeaks = true;
  // The byte is i * 7 cut to 8 bits, for example i = 37 gives 259, which becomes 3, so all 2048
  // bytes vary.
  for (int32_t i = 0; i < 2048; ++i) s.GLPParams[i] = uint8_t(i * 7);
}

struct SetupFile : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  void SetUp() override {
    StartDeliveredProgram();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    State_StimBase.GLPMode = false;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    Hook_ProcessSettings_Amplifier = saved;
    Shutdown_Buffer();
  }
  // Taken when the fixture is constructed, before a test installs NewBlock or FailingBlock, so
  // TearDown can put the original hook back.
  ProcessSettingsProc_SetupFile saved = Hook_ProcessSettings_Amplifier;

  // Writes the record, then starts from the defaults and reads it back.
  ConfigurationRecord RoundTrip() {
    // The record is copied only after the save, because saving may fill fields such as the
    // checksum.
    EXPECT_TRUE(WriteSetFile(path));
    ConfigurationRecord written = Settings_Setup;
    // Resetting to defaults before reading means every compared value must have come from the
    // file, not from memory.
    InitSettings_SetupProcs(false);
    bool changed = false;
    EXPECT_TRUE(ReadSetFile(path, changed));
    EXPECT_TRUE(changed);
    // Only the copy of what was written is adjusted, since the read has already set each present
    // value from its stored one.
    PresentFromStored(written);
    return written;
  }
  std::string Text() { return ReadFileText(path); }
  bool ReadText(const std::string& text) {
    WriteFileText(path, text);
    return ReadSetFile(path);
  }
  std::string LastAlert() { return RecordedAlerts().empty() ? "" : RecordedAlerts().back(); }
  // A refusal's alert: its text, then the file it is about and what follows.
  std::string Refused(const std::string& text) const {
    // The alert's parts are joined with '\r'; every refused read ends with this text naming the
    // file.
    return text + "\rFile: \"" + path + "\"\rThe default settings are used; the file is left as it is.";
  }
};

TEST_F(SetupFile, DefaultConfigurationReadsBackEqual) {
  ConfigurationRecord written = RoundTrip();
  // "Undefined" stands for both codes without a model; it reads as 0.
  EXPECT_EQ(written.ActiveAmpl, NoAmplifier_Setup);
  written.ActiveAmpl = 0;
  written.OldAmpl = 0;
  EXPECT_EQ(Compare(written, Settings_Setup), "");
  EXPECT_TRUE(RecordedAlerts().empty());
  // The external script must accept the CRC line and agree with the checksum that
  // Settings_Setup.CRC holds after the read.
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));
}

TEST_F(SetupFile, EveryLineFormReadsBackEqual) {
  SetNonDefaults(Settings_Setup);
  const ConfigurationRecord written = RoundTrip();
  EXPECT_EQ(Compare(written, Settings_Setup), "");
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));
}

TEST_F(SetupFile, KeysStandInTheirOrder) {
  ASSERT_TRUE(WriteSetFile(path));
  const std::vector<std::string> expected =
      FileKeys(ReadFileText(std::string(QUORIX_TEST_DATA) + "/SetupFileKeys.txt"));
  EXPECT_EQ(FileKeys(Text()), expected);
}

TEST_F(SetupFile, SpecialLinesHaveTheirForms) {
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = Text();
  struct Case {
    const char* key;
    const char* line;
  };
  const Case cases[] = {
      {"CONFIGURATION", "CONFIGURATION \"Quorix\""},
      {"ProgramVersion", "ProgramVersion \"v2x90, 03-Oct-2015\""},
      {"FileVersion", "FileVersion 949"},
      {"FileOS", "FileOS 2"},
      {"ActiveAmpl", "ActiveAmpl \"Undefined\""},
      {"ADBoard", "ADBoard \"Brio-2\""},
      {"ASCIISeparator", "ASCIISeparator \",\", \" \""},
      {"PrinterParams",
       "PrinterParams 1.00000000E-01, 4.00000000E-02, 2.00000000E-02, 4.00000000E-02, 3, 1, 1, 1"},
      {"DacTheo1",
       "DacTheo1 \"Dac-0\", \"V\", 1.000000000000000E+00, 0.000000000000000E+00, 0, \"\""},
      {"AdcTheo16",
       "AdcTheo16 \"\", \"Adc-15\", \"V\", 1.000000000000000E+00, 0.000000000000000E+00, "
       "1.000000000000000E+00, 0, 16"},
      {"AdcInputRanges", "AdcInputRanges 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineOf(text, c.key), c.line);
  const WDescr& n = Settings_Setup.NotebookWDescr;
  // Built from the live record rather than fixed numbers, because the default notebook window is
  // not spelled out in this test.
  EXPECT_EQ(LineOf(text, "NotebookWDescr"),
            "NotebookWDescr " + std::to_string(n.left) + ", " + std::to_string(n.bottom) + ", " +
                std::to_string(n.right) + ", " + std::to_string(n.top) + ", " +
                std::to_string(n.font) + ", " + std::to_string(n.size));
}

TEST_F(SetupFile, ColonFilesGetTheirTopsAndPathsRepaired) {
  ASSERT_TRUE(WriteSetFile(path));
  // FileOS 1 marks a file with colon paths. Reading adds 14 to a nonzero top, so 200 becomes 214
  // and 100 becomes 114. Colons turn into slashes, so "HD:Users:me:" becomes "HD/Users/me/".
  std::string text = Edit(Text(), "FileOS", "FileOS 1");
  text = Edit(text, "NotebookWDescr", "NotebookWDescr 10, 300, 500, 200, 4, 9");
  text = Edit(text, "OsciTop", "OsciTop 100");
  text = Edit(text, "CtrlTop", "CtrlTop 0");
  text = Edit(text, "CommonPath", "CommonPath \"HD:Users:me:\"");
  ASSERT_TRUE(ReadText(text));
  const WDescr& n = Settings_Setup.NotebookWDescr;
  EXPECT_EQ((std::vector<int>{n.left, n.bottom, n.right, n.top, n.font, n.size}),
            (std::vector<int>{10, 300, 500, 214, 4, 9}));
  EXPECT_EQ(Settings_Setup.OsciTop, 114);
  EXPECT_EQ(Settings_Setup.CtrlTop, 0);  // a top of 0 stays
  EXPECT_STREQ(Settings_Setup.CommonPath, "HD/Users/me/");
}

TEST_F(SetupFile, OldFilesCountTheirKeysFromOne) {
  // FileVersion 931 is an old file whose keys count from 1. TraceRGB1 lands in slot 0, TraceRGB18
  // in slot 33 and TraceRGB17 in slot 16. Value17 is ignored.
  const std::string text =
      "CONFIGURATION \"Quorix\"\nFileVersion 931\nNextMBBufferSize 16\n"
      "IsLittleEndian  TRUE\nNeverStored  FALSE\nFileOS 2\n"
      "TraceRGB1 1, 2, 3\nTraceRGB18 4, 5, 6\nTraceRGB17 7, 8, 9\n"
      "Value1 1.5\nValue16 2.5\nValue17 9.0\nValueName1 \"First\"\nTestSeries1 \"One\"\n"
      "CRC 0\n";
  ASSERT_TRUE(ReadText(text));
  const ConfigurationRecord& s = Settings_Setup;
  EXPECT_EQ((std::vector<int>{s.TraceRGB[0].red, s.TraceRGB[0].green, s.TraceRGB[0].blue}),
            (std::vector<int>{1, 2, 3}));
  EXPECT_EQ((std::vector<int>{s.TraceRGB[33].red, s.TraceRGB[33].green, s.TraceRGB[33].blue}),
            (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(s.TraceRGB[16].red, 7);
  EXPECT_EQ(s.Value[0], 1.5);
  EXPECT_EQ(s.Value[15], 2.5);
  EXPECT_EQ(s.Value[16], 0.0);  // files of this age held 16 values
  EXPECT_STREQ(s.ValueName[0], "First");
  EXPECT_STREQ(s.TestSeries[0], "One");
  // Files before 938 did not know the switch entries of the control window and
  // the oscilloscope.
  EXPECT_EQ(s.WindowSwitch[78], 3);
  EXPECT_EQ(s.WindowSwitch[79], 0);
  const std::vector<std::string> notebook = NotebookLines();
  ASSERT_FALSE(notebook.empty());
  // rfind(..., 0) == 0 tests that the last notebook line starts with the success text; the rest of
  // the line is not fixed here.
  EXPECT_EQ(notebook.back().rfind("Configuration file successfully loaded, ", 0), 0u);
}

TEST_F(SetupFile, ReadingRepairsWhatOtherVersionsLeft) {
  ASSERT_TRUE(WriteSetFile(path));
  // Each edit puts a value outside what the reader keeps. ADBoardNo 9 becomes 3, FixedProtocols 50
  // becomes 39 and AmplProtocols 30 becomes 24. Zero AutoGain in slots 0 and 32 becomes 1.0, and
  // an empty ValueName5 becomes "Value-6".
  std::string text = Edit(Text(), "ADBoardNo", "ADBoardNo 9");
  text = Edit(text, "FixedProtocols", "FixedProtocols 50");
  text = Edit(text, "AmplProtocols", "AmplProtocols 30");
  text = Edit(text, "AutoGain0", "AutoGain0 0.0");
  text = Edit(text, "AutoGain32", "AutoGain32 0.0");
  text = Edit(text, "AutoGain33", "AutoGain33 0.0");
  text = Edit(text, "ValueName5", "ValueName5 \"\"");
  ASSERT_TRUE(ReadText(text));
  const ConfigurationRecord& s = Settings_Setup;
  EXPECT_EQ(s.ADBoardNo, 3);
  EXPECT_EQ(s.FixedProtocols, 39);
  EXPECT_EQ(s.AmplProtocols, 24);
  EXPECT_EQ(s.AutoGain[0], 1.0);
  EXPECT_EQ(s.AutoGain[32], 1.0);
  EXPECT_EQ(s.AutoGain[33], 0.0);  // the slots beyond the traces keep theirs
  EXPECT_STREQ(s.ValueName[5], "Value-6");
}

// Indices that a hand-edited or damaged file gives are bounded as they are
// read: each stands for a list entry or a table row.
TEST_F(SetupFile, ReadingBoundsTheIndicesItKeeps) {
  ASSERT_TRUE(WriteSetFile(path));
  struct Case {
    const char* key;
    const char* line;
  };
  const Case cases[] = {
      {"TcKind3", "TcKind3 200"},          {"TcEnumerator3", "TcEnumerator3 7"},
      {"TcKind4", "TcKind4 8"},            {"TcEnumerator4", "TcEnumerator4 -5"},
      {"TcKind5", "TcKind5 0"},            {"TcEnumerator5", "TcEnumerator5 4000"},
      {"TcKind6", "TcKind6 11"},           {"TcEnumerator6", "TcEnumerator6 31"},
      {"MultiChannels", "MultiChannels 40"}, {"ADBoardNo", "ADBoardNo 255"},
  };
  std::string text = Text();
  for (const Case& c : cases) text = Edit(text, c.key, c.line);
  ASSERT_TRUE(ReadText(text));
  const ConfigurationRecord& s = Settings_Setup;
  // TcKind 200 is unknown, so the kind becomes 0 and the enumerator becomes slot 3 minus one,
  // which is 2. Kind 8 with enumerator -5 gives 0, and enumerator 4000 in slot 5 gives 4.
  EXPECT_EQ(s.TcKind[3], 0);
  EXPECT_EQ(s.TcEnumerator[3], 2) << "an unknown kind is the slot's own trace again";
  EXPECT_EQ(s.TcKind[4], 8);
  EXPECT_EQ(s.TcEnumerator[4], 0);
  EXPECT_EQ(s.TcEnumerator[5], 4) << "slot 5 counts trace 5";
  EXPECT_EQ(s.TcKind[6], 11);
  EXPECT_EQ(s.TcEnumerator[6], 31) << "valid values stay";
  // MultiChannels 40 is out of range and becomes 1, and ADBoardNo 255 becomes 3.
  EXPECT_EQ(s.MultiChannels, 1);
  EXPECT_EQ(s.ADBoardNo, 3);
  for (const char* line : {"MultiChannels 8", "MultiChannels 0"}) {
    ASSERT_TRUE(ReadText(Edit(text, "MultiChannels", line)));
    // "MultiChannels " is 14 characters long, so line[14] is the digit. Both 8 and 0 must be kept
    // as read.
    EXPECT_EQ(s.MultiChannels, line[14] - '0');
  }
}

TEST_F(SetupFile, OnlyThePotentiostatProgramKeepsShowPgfLeaks) {
  struct Case {
    uint8_t kind;
    bool inFile;
    bool value;
  };
  const Case cases[] = {{KindPatchClamp_StimBase, false, true},
                        {KindAnalysis_StimBase, false, true},
                        {KindPotentiostat_StimBase, true, true},
                        {KindChart_StimBase, false, false}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    // Set to the opposite value before writing, and again before reading, so the read alone must
    // produce c.value. For other program kinds the line is not in the file, and the read still
    // sets true, or false for the chart kind.
    Settings_Setup.ShowPgfLeaks = !c.value;
    ASSERT_TRUE(WriteSetFile(path));
    EXPECT_EQ(LineOf(Text(), "ShowPgfLeaks").empty(), !c.inFile) << int(c.kind);
    Settings_Setup.ShowPgfLeaks = !c.value;
    if (c.inFile) {
      // Only the potentiostat file has the line; it is edited to TRUE so the value can come only
      // from the file.
      WriteFileText(path, Edit(Text(), "ShowPgfLeaks", "ShowPgfLeaks  TRUE"));
    }
    ASSERT_TRUE(ReadSetFile(path)) << int(c.kind);
    EXPECT_EQ(Settings_Setup.ShowPgfLeaks, c.value) << int(c.kind);
  }
  ProgramKind_StimBase = KindPotentiostat_StimBase;
}

TEST_F(SetupFile, AmplifierAndInterfaceNamesReadByName) {
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = Text();
  struct Case {
    const char* key;
    const char* line;
    bool accepted;
    int value;
    const char* description;
  };
  // Names are matched regardless of letter case, so "zento70" gives code 4. An unknown name
  // refuses the whole file with the key's alert.
  const Case cases[] = {
      {"ActiveAmpl", "ActiveAmpl \"zento70\"", true, 4, ""},
      {"ActiveAmpl", "ActiveAmpl \"ZENTO80_LOCAL\"", true, 6, ""},
      {"ActiveAmpl", "ActiveAmpl \"Undefined\"", true, 0, ""},
      {"ActiveAmpl", "ActiveAmpl \"Zento99\"", false, 0, "\"ActiveAmpl\": Amplifier incorrect."},
      {"ADBoard", "ADBoard \"tavi 4+4\"", true, 3, ""},
      {"ADBoard", "ADBoard \"No AD-Board\"", true, 4, ""},
      {"ADBoard", "ADBoard \"Brio-9\"", false, 0, "\"ADBoard\": ADBoard incorrect."},
  };
  for (const Case& c : cases) {
    RecordedAlerts().clear();
    EXPECT_EQ(ReadText(Edit(text, c.key, c.line)), c.accepted) << c.line;
    if (c.accepted) {
      const int value = std::string(c.key) == "ADBoard" ? Settings_Setup.ADBoard
                                                        : Settings_Setup.ActiveAmpl;
      EXPECT_EQ(value, c.value) << c.line;
    } else {
      EXPECT_EQ(LastAlert(), Refused(std::string("Error loading Configuration:\r\r") + c.description));
    }
  }
}

TEST_F(SetupFile, NameToAmplifierTriesEveryCode) {
  struct Case {
    const char* name;
    bool found;
    int type;
  };
  const Case cases[] = {{"Zento51_USB", true, 1}, {"zento24", true, 8}, {"undefined", true, 0},
                        {"Zento51", false, 10},   {"", false, 10}};
  for (const Case& c : cases) {
    // 99 in, so each result shows the value written. A name not found still writes 10, and so does
    // the empty name.
    uint8_t type = 99;
    EXPECT_EQ(NameToAmplifier_SetupFile(ConstStringRef(c.name, int32_t(std::strlen(c.name))), 0,
                                        type),
              c.found)
        << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

TEST_F(SetupFile, SeparatorTokens) {
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = Text();
  struct Case {
    const char* line;
    char first;
    char second;
  };
  // HT, LF and CR name control characters, "" gives a NUL, and the doubled quote inside quotes
  // gives '"'.
  const Case cases[] = {
      {"ASCIISeparator HT, \" \"", '\t', ' '},
      {"ASCIISeparator \",\", LF", ',', '\n'},
      {"ASCIISeparator CR, \"\"", '\r', '\0'},
      {"ASCIISeparator \"\"\", \";\"", '"', ';'},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ReadText(Edit(text, "ASCIISeparator", c.line))) << c.line;
    EXPECT_EQ(Settings_Setup.ASCIISeparator[0], c.first) << c.line;
    EXPECT_EQ(Settings_Setup.ASCIISeparator[1], c.second) << c.line;
  }
  RecordedAlerts().clear();
  // TAB is not one of the names, so the reader expects a quote and refuses the file.
  EXPECT_FALSE(ReadText(Edit(text, "ASCIISeparator", "ASCIISeparator TAB, \" \"")));
  EXPECT_EQ(LastAlert(), Refused("Error loading Configuration:\r\r\"ASCIISeparator\": starting quotes not found."));
}

TEST_F(SetupFile, LineBreaksInChannelNamesCannotSplitTheirLines) {
  // A CR in a name and an LF in a unit are saved as spaces, so neither can start a new line in the
  // file.
  Assign_Strings(Settings_Setup.DacTheo[0].name, "two\rlines");
  Assign_Strings(Settings_Setup.AdcTheo[0].unit, "m\nV");
  ASSERT_TRUE(WriteSetFile(path));
  ASSERT_TRUE(ReadSetFile(path));
  EXPECT_STREQ(Settings_Setup.DacTheo[0].name, "two lines");
  EXPECT_STREQ(Settings_Setup.AdcTheo[0].unit, "m V");
}

TEST_F(SetupFile, OnlyConfigurationsOfThisProgramAreAccepted) {
  // The program's name followed by 40 NUL bytes is recognised as the old binary form and refused
  // with the conversion hint.
  const std::string binary = std::string("Quorix", 6) + std::string(40, '\0');
  struct Case {
    std::string content;
    std::string alert;
  };
  const Case cases[] = {
      {"CONFIGURATION \"Other\"\nFileVersion 949\nNextMBBufferSize 16\nIsLittleEndian  TRUE\n"
       "NeverStored  TRUE\nFileOS 2\nCRC 0\n",
       "File \"Quorix.set\" is not a correct Configuration file!"},
      {binary, "This is an old binary Configuration file. It can be converted with version 2x40!"},
      {"CONFIGURATION \"Quorix\"\nFileVersion 949\nIsLittleEndian  TRUE\nNeverStored  TRUE\n"
       "FileOS 2\nCRC 0\n",
       "Error loading Configuration:\r\r\"NextMBBufferSize\" not found."},
      // Shorter than any header: no configuration at all, named as such.
      {"Quorix", "File \"Quorix.set\" is not a correct Configuration file!"},
      {"", "File \"Quorix.set\" is not a correct Configuration file!"},
  };
  for (const Case& c : cases) {
    RecordedAlerts().clear();
    // ReadSetFile sets changed to false before reading, so the expectation shows that no refused
    // read sets it back to true.
    bool changed = true;
    WriteFileText(path, c.content);
    EXPECT_FALSE(ReadSetFile(path, changed)) << c.alert;
    EXPECT_FALSE(changed) << c.alert;
    EXPECT_EQ(LastAlert(), Refused(c.alert));
  }
}

TEST_F(SetupFile, LoadHeaderReadsOnlyTheHeader) {
  ASSERT_TRUE(WriteSetFile(path));
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(PathRef(path), nullptr, ModeRead_IOBase, file));
  ConfigurationHeader header;
  // Every byte is 0x55 first, so each expected field proves LoadHeader_SetupFile wrote it.
  std::memset(&header, 0x55, sizeof header);
  EXPECT_TRUE(LoadHeader_SetupFile(file, header));
  EXPECT_STREQ(header.CONFIGURATION, "Quorix");
  EXPECT_EQ(header.FileVersion, FileVersion_Setup);
  EXPECT_EQ(header.NextMBBufferSize, Settings_Setup.NextMBBufferSize);
  EXPECT_TRUE(header.NeverStored);
  EXPECT_EQ(header.FileOS, 2);
  EXPECT_TRUE(ReadHeader_SetupFile(PathRef(path), file, header, false));
  Close_IOBytes(file);
}

TEST_F(SetupFile, ADamagedFileIsRefusedWithItsMessage) {
  ASSERT_TRUE(WriteSetFile(path));
  const std::string good = Text();
  const std::string crc = LineOf(good, "CRC");
  struct Case {
    std::string content;
    bool glp;
    bool accepted;
    std::string alert;
  };
  // "altered" changes a value but keeps the old CRC. "zeroCrc" changes it and sets CRC 0.
  // "otherOrder" flips the byte-order flag, and "encoding" puts letters where a number belongs.
  std::string altered = good;
  altered.replace(altered.find("ShownTraces 16"), 14, "ShownTraces 17");
  std::string otherOrder = good;
  otherOrder.replace(otherOrder.find("IsLittleEndian  TRUE"), 20, "IsLittleEndian  FALSE");
  const std::string zeroCrc = Edit(good, "ShownTraces", "ShownTraces 17");
  std::string encoding = good;
  encoding.replace(encoding.find("ShownTraces 16"), 14, "ShownTraces xx");
  const Case cases[] = {
      {good, true, true, ""},
      {altered, false, false, "Error loading Configuration:\r\rCRC error in Configuration file."},
      {zeroCrc, false, true, ""},
      {zeroCrc, true, false, "Error loading Configuration:\r\rCRC error in Configuration file."},
      {otherOrder, false, true, ""},
      {otherOrder, true, false, "Error loading Configuration:\r\rCRC error in Configuration file."},
      {encoding, false, false, "Error loading Configuration:\r\r\"ShownTraces\": encoding error."},
      {Drop(good, "CRC"), false, false, "Error loading Configuration:\r\r\"CRC\" not found."},
  };
  for (const Case& c : cases) {
    RecordedAlerts().clear();
    State_StimBase.GLPMode = c.glp;
    EXPECT_EQ(ReadText(c.content), c.accepted) << c.alert;
    EXPECT_EQ(LastAlert(), c.alert.empty() ? "" : Refused(c.alert));
  }
  State_StimBase.GLPMode = false;
  WriteFileText(path, altered);
  // The external check must also reject the altered file and accept the good one; crc.substr(4)
  // drops "CRC " to leave the sum.
  EXPECT_EQ(ChecksumCheck(path).rfind("MISMATCH", 0), 0u);
  WriteFileText(path, good);
  EXPECT_EQ(ChecksumCheck(path), "OK " + crc.substr(4));
}

TEST_F(SetupFile, MissingKeysKeepTheirDefaultsAndAreCounted) {
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text =
      Edit(Drop(Drop(Text(), "OsciLeft"), "Username"), "ShownTraces", "ShownTraces 20");
  // OsciLeft is changed before the read. Reading a file without the key must not fail, and
  // ShownTraces 20 shows the other lines were still read.
  Settings_Setup.OsciLeft = 1234;
  ASSERT_TRUE(ReadText(text));
  EXPECT_EQ(Settings_Setup.ShownTraces, 20);
  // After a reset, a read without OsciLeft leaves the default and a read without Username leaves
  // "Username". The notebook lists each missing key, then their count.
  InitSettings_SetupProcs(false);
  const int16_t defaultLeft = Settings_Setup.OsciLeft;
  ASSERT_TRUE(ReadText(text));
  EXPECT_EQ(Settings_Setup.OsciLeft, defaultLeft);
  EXPECT_STREQ(Settings_Setup.Username, "Username");
  const std::vector<std::string> notebook = NotebookLines();
  ASSERT_GE(notebook.size(), 3u);
  EXPECT_EQ(notebook[notebook.size() - 3], "\"OsciLeft\" not found.");
  EXPECT_EQ(notebook[notebook.size() - 2], "\"Username\" not found.");
  EXPECT_EQ(notebook.back(), "Configuration file successfully loaded, 2 new parameter(s) added.");
}

// A block whose key the file lacks, as a file written before the block existed.
bool NewBlock(bool) {
  // Reads a key that the saved file does not have, because the save used the original hook; the
  // block fails when ErrorNumber_TextFile is nonzero.
  char version[8] = "v2x74";
  ProcessString_TextFile("Pot_Version", version);
  return ErrorNumber_TextFile == 0;
}

TEST_F(SetupFile, MissingKeysRefuseAFileInGLPMode) {
  State_StimBase.GLPMode = true;
  ASSERT_TRUE(WriteSetFile(path));
  EXPECT_TRUE(ReadSetFile(path));
  Hook_ProcessSettings_Amplifier = NewBlock;
  // In GLP mode the same file is refused once a block asks for a key it lacks, and the alert names
  // that key.
  EXPECT_FALSE(ReadSetFile(path));
  EXPECT_EQ(LastAlert(), Refused("Error loading Configuration:\r\r\"Pot_Version\" not found."));
}

bool FailingBlock(bool) {
  // Sets the error number and description as a failing block would, so the save must stop and
  // report this text.
  ErrorNumber_TextFile = FormatError_TextFile;
  Assign_Strings(ErrorDescr_TextFile, "\"Pot_Version\": output buffer overflow.");
  return false;
}

TEST_F(SetupFile, AFailedSaveLeavesTheOldFileAsItWas) {
  WriteFileText(path, "the user's configuration\n");
  Hook_ProcessSettings_Amplifier = FailingBlock;
  EXPECT_FALSE(WriteSetFile(path));
  EXPECT_EQ(LastAlert(), "Error saving Configuration:\r\r\"Pot_Version\": output buffer overflow.");
  EXPECT_EQ(Text(), "the user's configuration\n");
  // The folder must still hold only this one file, so a failed save leaves no second file behind.
  EXPECT_EQ(tmp.Listing(), "Quorix.set;");

  RecordedAlerts().clear();
  // The folder does not exist, so creation fails; the " (I/O)" suffix shows the alert came through
  // Hook_IOError_Alert.
  EXPECT_FALSE(WriteSetFile(tmp / "missing/Quorix.set"));
  EXPECT_EQ(LastAlert(), "Error creating Configuration File (I/O)");
}

TEST_F(SetupFile, SavingOverAnOldFileReplacesItWhole) {
  // The old file is far longer than a saved configuration. A new file that starts with the header
  // and reads back shows no tail of 'x' is left.
  WriteFileText(path, std::string(100000, 'x'));
  ASSERT_TRUE(WriteSetFile(path));
  EXPECT_EQ(Text().rfind("CONFIGURATION \"Quorix\"\n", 0), 0u);
  EXPECT_EQ(tmp.Listing(), "Quorix.set;");
  EXPECT_TRUE(ReadSetFile(path));
}

}  // namespace

namespace {

// A configuration file as the program wrote it line by line before it gathered
// the lines of a save (tests/data).
std::string GoldenSetFile(const char* name) {
  return ReadFileText(std::string(QUORIX_TEST_DATA) + "/" + name);
}

// The files named beside the program's folder, where the test runs from.
void NameFilesApart(ConfigurationRecord& s) {
  // Fixed paths keep the saved bytes the same wherever the test runs, so the output can match the
  // stored reference files.
  Assign_Strings(s.DataFile, "/data/NoName.dat");
  Assign_Strings(s.PgfFile, "/data/DefPgfPot.pgf");
  Assign_Strings(s.OnlineFile, "/data/DefAnalPot.onl");
  Assign_Strings(s.ProtocolFile, "/data/DefProtPot.pro");
}

TEST_F(SetupFile, SavedFilesKeepTheirBytes) {
  NameFilesApart(Settings_Setup);
  Clear_Strings(Settings_Setup.CommonPath);  // another case may have left one
  ASSERT_TRUE(WriteSetFile(path));
  EXPECT_EQ(Text(), GoldenSetFile("Quorix-default.set"));
  // Larger than the pieces a save writes at a time.
  SetNonDefaults(Settings_Setup);
  NameFilesApart(Settings_Setup);
  ASSERT_TRUE(WriteSetFile(path));
  EXPECT_EQ(Text(), GoldenSetFile("Quorix-changed.set"));
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));
}

TEST_F(SetupFile, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
  WriteFileText(path, "the user's configuration\n");
  SetNonDefaults(Settings_Setup);
  // Limits of 500 and 20000 bytes, and the changed reference size minus 5 bytes, stop the write
  // near its start, in its middle and in its last bytes.
  for (const rlim_t limit : {rlim_t(500), rlim_t(20000), rlim_t(GoldenSetFile("Quorix-changed.set").size() - 5)}) {
    RecordedAlerts().clear();
    // Reset before each save, so the expected -34 can only come from that save.
    Result_IOBase = NoError_IOBase;
    {
      FileSizeLimit cut(limit);
      EXPECT_FALSE(WriteSetFile(path)) << limit;
    }
    // The reason, in the alert and for the caller, which reports a
    // configuration not saved only with one.
    EXPECT_EQ(LastAlert(), "Error saving Configuration:\r\rdisk full") << limit;
    EXPECT_EQ(Result_IOBase, -34) << limit;
    EXPECT_EQ(Text(), "the user's configuration\n") << limit;
    EXPECT_EQ(tmp.Listing(), "Quorix.set;") << limit;
  }
}

}  // namespace
