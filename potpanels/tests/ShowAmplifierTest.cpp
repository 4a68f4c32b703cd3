/*
 * Tests ShowAmplifier's decoding of the two amplifier states a series stores back to back, plus
 * the lock-in parameters beside them, and its output to the notebook and the clipboard. Zento70
 * builds a filled state for the first or second amplifier; the fixture initializes the buffer,
 * terminal and listing modules, fixes eight digits, plain units and a ";" separator, and stores
 * two such states in a zeroed series. A test picks a trace's amplifier through
 * AmplTarget_ShowAmplifier and then reads each field's title and text by item number, so
 * AmplTarget must run before Field or Title.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedProcs.h"
#include "datafiles/Pulsed.h"
#include "export/ExpBase.h"
#include "platform/ui/UiClipboard.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/NotebookLines.h"

// The amplifier-state page: decoding the states a series stores, and writing
// them through the parameter listings' field writer.

namespace {

// Every field not set below is zero from the memset; the identifier and name are copied with their
// terminating zero, 8 bytes for 7 characters and 12 for 11.
ZentoState Zento70(bool second) {
  ZentoState s;
  std::memset(&s, 0, sizeof s);
  std::memcpy(s.StateID, "Z7STATE", 8);
  std::memcpy(s.AmplName, "Zento74_USB", 12);
  std::memcpy(s.SerialNumber, "431022", 6);
  s.VersionLetter = 'N';
  s.AmplKind = 1;
  s.CalibrationState = 2;
  s.BoardType = 3;
  s.HasSecondAmpl = true;
  // The second state carries index 1, which the page names "Ring" when the kind is 1.
  s.IsSecondAmpl = second;
  s.AmplIndex = second ? 1 : 0;
  s.EInitial = 0.3;
  s.IInitial = 2e-6;
  s.CurrentBandwidth = 1e4;
  s.ElectrodeArea = 0.5;
  s.EZero = 0.2;
  s.OCP = -0.05;
  s.IRCompensation = 100.0;
  // The resistance is nonzero while compensation is off, so the page must show 0 rather than 100.
  s.IRCompOn = false;
  s.Z7.CurrentRange = 3;
  s.Z7.ControlBandwidth = 8;
  s.Z7.StimFilter = 4;
  s.Z7.VoltageRange = 1;
  s.Z7.ExternalInput = 1;
  s.Z7.CurrFilterResponse = 1;
  s.Z7.VoltageNotch = true;
  return s;
}

class ShowAmplifier : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    InitModule_ShowPulsed();
    InitModule_ShowPulsedBase();
    InitModule_ExpBase();
    InitModule_ShowAmplifier();
    InitModule_ShowPulsedProcs();
    Settings_Setup.NotebookDigits = 8;
    Settings_Setup.ScientUnits = false;
    Settings_Setup.ActiveAmpl = 3;
    // The separator is ";" padded with zeros to four bytes.
    std::memcpy(Settings_Setup.ASCIISeparator, ";\0\0\0", 4);
    std::memset(&series, 0, sizeof series);
    std::memset(&trace, 0, sizeof trace);
    Store(Zento70(false), Zento70(true));
  }
  void TearDown() override { Shutdown_Buffer(); }
  // The second state begins right after the first, at offset sizeof(ZentoState), which is where
  // the decoder looks for it.
  void Store(const ZentoState& first, const ZentoState& second) {
    std::memcpy(series.AmplifierState, &first, sizeof first);
    std::memcpy(series.AmplifierState + sizeof first, &second, sizeof second);
  }
  // Phase at byte 40 and attenuation at byte 48 as 8-byte doubles, the mode at byte 58; memcpy
  // avoids any alignment requirement of the byte array.
  void LockIn(double phase, double attenuation, uint8_t mode) {
    std::memcpy(series.LockInParams + 40, &phase, 8);
    std::memcpy(series.LockInParams + 48, &attenuation, 8);
    series.LockInParams[58] = mode;
  }
  // FieldText writes zero-terminated text into the 80-byte buffer, which is returned as a string.
  static std::string Field(int32_t item) {
    char text[80];
    FieldText_ShowAmplifier(item, text);
    return text;
  }
  static std::string Title(int32_t item) {
    char text[80];
    FieldTitle_ShowAmplifier(item, text);
    return text;
  }
  SeriesRecord series;
  TraceRecord trace;
};

TEST_F(ShowAmplifier, TheAmplifierOfATrace) {
  struct Case {
    bool ringTrace;
    bool overload;
    uint8_t kind;
    const char* text;
  };
  // With kind 1 the trace's index names Disk or Ring, with kind 7 Ampl-1 or Ampl-2; bit 5 of the
  // data kind appends ", OVER".
  const Case cases[] = {
      {true, true, 1, "Ring, OVER"}, {true, false, 1, "Ring"},   {false, false, 1, "Disk"},
      {false, true, 1, "Disk, OVER"}, {true, false, 7, "Ampl-2"}, {false, false, 7, "Ampl-1"},
  };
  for (const Case& c : cases) {
    ZentoState disk = Zento70(false), ring = Zento70(true);
    disk.AmplKind = ring.AmplKind = c.kind;
    Store(disk, ring);
    trace.AmplIndex = c.ringTrace ? 1 : 0;
    trace.DataKind = c.overload ? 1u << 5 : 0;
    char text[32];
    DecodeAmplIndex_ShowAmplifier(&series, &trace, text);
    EXPECT_STREQ(text, c.text) << c.ringTrace << c.overload << int(c.kind);
  }
  char text[32];
  // Without a series there is no state to read, and the text is "---".
  DecodeAmplIndex_ShowAmplifier(nullptr, &trace, text);
  EXPECT_STREQ(text, "---");
}

TEST_F(ShowAmplifier, ThePageShowsTheStateOfTheTracesAmplifier) {
  LockIn(45.0, 1.0, 1);
  trace.AmplIndex = 1;
  // AmplIndex 1 selects the second stored state, which is why the amplifier reads
  // "Zento74_USB/Ring".
  ASSERT_TRUE(AmplTarget_ShowAmplifier(&series, &trace));
  EXPECT_EQ(Field(AmplifierItem_ShowAmplifier), "Zento74_USB/Ring");
  EXPECT_EQ(Field(SerialItem_ShowAmplifier), "431022-N");
  EXPECT_EQ(Field(CalibrationItem_ShowAmplifier), "loaded");
  EXPECT_EQ(Field(PotModeItem_ShowAmplifier), "Potentiostatic");
  EXPECT_EQ(Title(EInitialItem_ShowAmplifier), "E-initial");
  // E-initial 0.3 V appears with a milli prefix as "300.0m V".
  EXPECT_EQ(Field(EInitialItem_ShowAmplifier), "300.0m V");
  EXPECT_EQ(Field(EInitialItem_ShowAmplifier).back(), 'V');
  EXPECT_EQ(Field(ControlBandwidthItem_ShowAmplifier), "Maximal");
  EXPECT_EQ(Field(StimFilterItem_ShowAmplifier), "bypass");
  EXPECT_EQ(Field(StimRangeItem_ShowAmplifier), "+/-5V");
  EXPECT_EQ(Field(ExtStimulusItem_ShowAmplifier), "x10");
  EXPECT_EQ(Field(CurrentFilterItem_ShowAmplifier), "Butterworth");
  EXPECT_EQ(Field(NotchItem_ShowAmplifier), "Yes");
  // Compensation that was off reads 0 whatever resistance the state holds.
  EXPECT_EQ(Field(IRCompItem_ShowAmplifier).rfind("0", 0), 0u) << Field(IRCompItem_ShowAmplifier);
  EXPECT_EQ(Field(LockInModeItem_ShowAmplifier), "On");
  EXPECT_EQ(Field(LockInPhaseItem_ShowAmplifier).substr(0, 5), "45.00");
}

TEST_F(ShowAmplifier, KindsGalvanostaticStatesAndInvalidRecords) {
  ZentoState z80 = Zento70(false);
  // Kind 3 without a second amplifier, and mode 1 is galvanostatic, so the E-initial field turns
  // into I-initial and shows IInitial, 2e-6 A, as "2.000..." ending in "A".
  z80.AmplKind = 3;
  z80.HasSecondAmpl = false;
  z80.AmplMode = 1;
  Store(z80, z80);
  ASSERT_TRUE(AmplTarget_ShowAmplifier(&series, &trace));
  EXPECT_EQ(Field(AmplifierItem_ShowAmplifier), "Zento80/Tavi 4+4");
  EXPECT_EQ(Field(PotModeItem_ShowAmplifier), "Galvanostatic");
  EXPECT_EQ(Title(EInitialItem_ShowAmplifier), "I-initial");
  EXPECT_EQ(Field(EInitialItem_ShowAmplifier).substr(0, 5), "2.000");
  EXPECT_EQ(Field(EInitialItem_ShowAmplifier).back(), 'A');

  // A record of another identifier gives only the lock-in fields.
  InitModule_ShowAmplifier();
  // A single changed byte in the identifier is enough for the record to be rejected.
  std::memcpy(z80.StateID, "Z7STATX", 8);
  Store(z80, z80);
  LockIn(0.0, 1.0, 0);
  EXPECT_TRUE(AmplTarget_ShowAmplifier(&series, &trace));
  EXPECT_EQ(Field(AmplifierItem_ShowAmplifier), "");
  EXPECT_EQ(Field(LockInModeItem_ShowAmplifier), "Off");

  // A trace without a potentiostat state of its own shows only its amplifier.
  Store(Zento70(false), Zento70(true));
  // With this recording mode AmplTarget returns false, yet the name is still filled without the
  // "/Disk" suffix and the mode reads dashes.
  trace.RecordingMode = 6;
  EXPECT_FALSE(AmplTarget_ShowAmplifier(&series, &trace));
  EXPECT_EQ(Field(AmplifierItem_ShowAmplifier), "Zento74_USB");
  EXPECT_EQ(Field(PotModeItem_ShowAmplifier), "-----");
  // A missing series also yields false.
  EXPECT_FALSE(AmplTarget_ShowAmplifier(nullptr, &trace));
}

TEST_F(ShowAmplifier, AZento50GainOfZeroNamesNoRange) {
  ZentoState z5 = Zento70(false);
  z5.AmplKind = 7;
  z5.CurrentGain = 0.0;
  Store(z5, z5);
  ASSERT_TRUE(AmplTarget_ShowAmplifier(&series, &trace));
  // A gain of zero gives no full-scale range, so the field shows "---" instead of a division by
  // zero.
  EXPECT_EQ(Field(CurrentGainItem_ShowAmplifier), "---");
  z5.CurrentGain = 5e6;  // 5 V full scale over 5 MV/A: 1 uA
  Store(z5, z5);
  ASSERT_TRUE(AmplTarget_ShowAmplifier(&series, &trace));
  EXPECT_EQ(Field(CurrentGainItem_ShowAmplifier).substr(0, 5), "1.000");
  EXPECT_EQ(Field(CurrentGainItem_ShowAmplifier).back(), 'A');
}

TEST_F(ShowAmplifier, TheNotebookGetsTitledColumnsOfTheFlaggedFields) {
  uint8_t* flags = FlagsPtr_ShowPulsedBase;
  SetDefaultFlags_ShowAmplifier(flags);
  // The flags array is indexed by item number; the entry after TitleItem switches on the title
  // line.
  flags[TitleItem_ShowAmplifier + 1] = 1;  // "Titles"
  // Every column is padded to at least 16 characters, which the checks below rely on.
  MinStringLength_ShowPulsedBase = 16;
  ASSERT_TRUE(OutputAmplState_ShowAmplifier(&series, &trace, true));
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), 2u);
  const std::string titles = lines[0];
  const std::string values = lines[1];
  // Amplifier, Potentiostat Mode, E-initial, Current Gain, Current Bandwidth,
  // OCP Potential, Notch Filters: seven columns, six separators each.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), ';'), 6) << titles;
  EXPECT_EQ(std::count(values.begin(), values.end(), ';'), 6) << values;
  EXPECT_EQ(titles.substr(0, 16), "     \"Amplifier\"");
  EXPECT_EQ(values.substr(0, 16), "     Zento74_USB");
  // The last column is right-aligned: a separator, 13 spaces and "Yes" make 17 characters.
  EXPECT_EQ(values.substr(values.size() - 17), ";             Yes");
  // Every column fills the width at least, the titles quoted.
  size_t start = 0;
  for (const std::string* line : {&titles, &values}) {
    // Columns are walked by ";"; for the last one find returns npos, end is clamped to the line's
    // size, start moves past it and the loop ends.
    for (start = 0; start <= line->size();) {
      const size_t end = std::min(line->find(';', start), line->size());
      EXPECT_GE(end - start, 16u) << *line;
      if (line == &titles) {
        // Every title column ends with its closing quote, since the titles are quoted and padded
        // on the left.
        EXPECT_EQ(line->at(end - 1), '"') << *line;
      }
      start = end + 1;
    }
  }
}

TEST_F(ShowAmplifier, CopyPutsTitleTabValueLinesOnTheClipboard) {
  SetDefaultFlags_ShowAmplifier(FlagsPtr_ShowPulsedBase);
  // The clipboard copy reads the present state, not a series, so the shared state is filled here.
  State_ZentoTypes = Zento70(false);
  ToClipboard_ShowAmplifier();
  std::string clip;
  ASSERT_TRUE(GetText_UiClipboard(clip));
  EXPECT_EQ(clip.rfind("Amplifier:\tZento74_USB\r", 0), 0u) << clip;
  EXPECT_NE(clip.find("\rPotentiostat Mode:\tPotentiostatic\r"), std::string::npos) << clip;
  EXPECT_NE(clip.find("\rNotch Filters:\tYes"), std::string::npos) << clip;
  // No lock-in block with the present state, and the output is the notebook's again.
  EXPECT_EQ(clip.find("LockIn"), std::string::npos);
  // After copying, the clipboard flag is cleared and the flags pointer is back at the notebook's
  // write flags.
  EXPECT_FALSE(WriteToClip_ShowPulsedBase);
  EXPECT_EQ(FlagsPtr_ShowPulsedBase, WriteFlags_ShowPulsedBase);
}

}  // namespace
