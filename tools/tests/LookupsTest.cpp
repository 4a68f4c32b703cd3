/*
 * Loads lookup tables from text files and checks how each value is then found. Each line holds a
 * threshold and a value, with ';' comments and an optional FACTOR line. The first threshold a
 * reading exceeds strictly gives its value, and gain values are turned into A/V by the factor. The
 * fixture starts the delivered program and clears the UI responder, so each case's alerts are only
 * its own questions. The cases cover faulty files, names resolved into the common folder's
 * LookupTables folder, per-amplifier defaults, DA tables and equations handed to the stimulus
 * generator, and the dialog that asks for a file until one loads.
 */
#include "tools/Lookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "amplifier/Monitor.h"
#include "platform/ui/UiResponder.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

struct Lookups : ::testing::Test {
  IOTestFolder tmp;

  void SetUp() override {
    // Reset_UiResponder comes after the program start, so questions asked while starting are not
    // counted as alerts.
    StartDeliveredProgram();
    Reset_UiResponder();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    AmplOnly_StimBase = false;
  }
  void TearDown() override { Shutdown_Buffer(); }

  // Writes the file in binary mode, so CR, NUL and blank bytes reach the loader unchanged.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = tmp / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
    return texts;
  }
};

// The gain telegraph of an amplifier on AD 3, read through a table file with
// its own factor: thresholds are exceeded strictly.
TEST_F(Lookups, TelegraphOnAd3ConvertsByTheTableFile) {
  // With FACTOR 1e6 the gain rows become 1/(1·1e6) = 1e-6 and 1/(1e-6·1e6) = 1.0. Entries stay in
  // file order, and two rows give lastRange 0.
  const std::string path = Write("gain.txt", "FACTOR = 1e6 ; Zento 25 ranges\r\n5.75 1\r\n-12 1e-6\r\n");
  ConfigurationRecord& s = Settings_Setup;
  s.IGain.source = 3;
  s.IGain.tableFile[0] = '\0';
  Assign_Strings(s.IGain.tableFile, PathRef(path));
  s.CurrentIn = 0;
  LoadAllTables_Lookups(false);

  const LookupTable& t = IO_Digitizer.gainTable;
  ASSERT_TRUE(t.loaded);
  EXPECT_EQ(t.factor, 1e6);
  EXPECT_EQ(t.lastRange, 0);
  EXPECT_DOUBLE_EQ(t.entries[0].value, 1e-6);
  EXPECT_DOUBLE_EQ(t.entries[1].value, 1.0);
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(NotebookLines().back(), "table loaded: \"" + path + "\".  ");

  State_StimBase.AdcValues[3] = 6.0;
  // 6.0 exceeds 5.75, so the first entry, 1e-6, applies.
  Evaluate_Monitor(s.IGain, t);
  EXPECT_DOUBLE_EQ(s.IGain.value, 1e-6);
  // 5.75 does not exceed 5.75 strictly, so the reading falls through to the next entry, 1.0.
  State_StimBase.AdcValues[3] = 5.75;
  Evaluate_Monitor(s.IGain, t);
  EXPECT_DOUBLE_EQ(s.IGain.value, 1.0);
  // Values outside the table are pulled to its ends: 1e-15 is below the smallest value and becomes
  // 1e-6, and 7.0 is above the largest and becomes 1.0.
  EXPECT_DOUBLE_EQ(CheckBounds_Lookups(1e-15, t), 1e-6);
  EXPECT_DOUBLE_EQ(CheckBounds_Lookups(7.0, t), 1.0);
}

// Builds n rows whose thresholds fall from 100 while their values rise from 1, so the thresholds
// are in descending order.
std::string Lines(int n) {
  std::string text;
  for (int k = 0; k < n; ++k) text += std::to_string(100 - k) + " " + std::to_string(k + 1) + "\n";
  return text;
}

TEST_F(Lookups, TableFilesAndTheirFaults) {
  struct Case {
    std::string content;
    bool isGain;
    bool loaded;
    int32_t lastRange;
    const char* alert;  // nullptr: none
  };
  // A line of blanks is skipped but an empty line ends the table; a bad row keeps lastRange at the
  // last good row yet fails the load; a NUL byte or an over-long line counts as a conversion
  // error; a gain value or gain FACTOR of 0 is refused.
  const Case cases[] = {
      {"5 1\n", false, false, -1, "At least 2 ranges needed!"},
      {Lines(61), false, true, 58, "Loading stopped: there are too many entries for the lookup table (max. is 59) !"},
      {Lines(60), false, true, 58, nullptr},
      {"3 1\n   \n2 2\n1 3\n", false, true, 1, nullptr},  // blanks only: skipped
      {"3 1\n2 2\n\n1 3\n", false, true, 0, nullptr},     // empty: the table ends
      {"3 1\r2 2\r1 3", false, true, 1, nullptr},
      {"; amplifier X\n3 1 ; low\n2 2\n", false, true, 0, nullptr},
      {"3 1\n2 2\n1 3\n7.5 abc\n0 4\n", false, false, 1, "Loading table: conversion error in line 4"},
      {"FACTOR = 2\n3 1\n2 x\n", false, false, -1, "Loading table: conversion error in line 3"},
      {"factor =\n3 1\n2 2\n", false, false, 0, "Loading table: error while converting \"FACTOR\"!"},
      // A zero would make every gain infinite.
      {"FACTOR = 0\n3 1\n2 2\n", true, false, 0, "Loading table: error while converting \"FACTOR\"!"},
      {"3 1\n2 0\n", true, false, -1, "Loading table: conversion error in line 2"},
      {"3 1\n2 2" + std::string(1, '\0') + "\n", false, false, -1, "Loading table: conversion error in line 2"},
      {"3 1\n2 2" + std::string(300, ' ') + "\n", false, false, -1, "Loading table: conversion error in line 2"},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    char name[256] = "";
    Assign_Strings(name, PathRef(Write("t.txt", c.content)));
    LookupTable t{};
    // The return value and t.loaded must agree with each other.
    EXPECT_EQ(LoadTable_Lookups(name, t, c.isGain), c.loaded) << c.content;
    EXPECT_EQ(t.loaded, c.loaded) << c.content;
    EXPECT_EQ(t.lastRange, c.lastRange) << c.content;
    const std::vector<std::string> alerts = Alerts();
    if (c.alert == nullptr) {
      EXPECT_TRUE(alerts.empty()) << c.content;
    } else {
      ASSERT_EQ(alerts.size(), 1u) << c.content;
      EXPECT_EQ(alerts[0], c.alert);
    }
  }
  // The values: gains in mV/pA become A/V with the default factor.
  char name[256] = "";
  Assign_Strings(name, PathRef(Write("g.txt", "6.3 500\n-10 0.05\n")));
  LookupTable gain{};
  ASSERT_TRUE(LoadTable_Lookups(name, gain, true));
  // With no FACTOR line a gain table uses 1e9, so 500 becomes 1/(500·1e9).
  EXPECT_EQ(gain.factor, 1e9);
  EXPECT_DOUBLE_EQ(gain.entries[0].value, 1.0 / 500e9);
  EXPECT_DOUBLE_EQ(gain.entries[1].value, 1.0 / 0.05e9);
}

TEST_F(Lookups, BareNamesAreFoundInTheCommonFolder) {
  std::filesystem::create_directories(tmp / "LookupTables");
  Write("LookupTables/bandwidth", "9 50000\n-10 1000\n");
  Assign_Strings(Settings_Setup.CommonPath, PathRef(tmp.Root()));
  char path[256] = "";
  // Only the last path part is kept and placed under CommonPath's LookupTables folder.
  DefaultPath_Lookups("elsewhere/bandwidth", path);
  EXPECT_EQ(std::string(path), tmp.Root() + "LookupTables/bandwidth");

  char name[256] = "/no/such/folder/bandwidth";
  LookupTable t{};
  EXPECT_TRUE(LoadTable_Lookups(name, t, false));
  // A file missing at its given path is found in the common folder, and the name is cut down to
  // the bare file name.
  EXPECT_STREQ(name, "bandwidth");
  EXPECT_DOUBLE_EQ(t.entries[0].value, 50000.0);

  char missing[256] = "/no/such/folder/none";
  EXPECT_FALSE(LoadTable_Lookups(missing, t, false));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].rfind("Error loading Lookup Table: ", 0), 0u) << Alerts()[0];
  // The analysis program does not complain about tables it never uses.
  Reset_UiResponder();
  ProgramKind_StimBase = KindAnalysis_StimBase;
  EXPECT_FALSE(LoadTable_Lookups(missing, t, false));
  EXPECT_TRUE(Alerts().empty());
}

// A reload that misses tables says so once, naming each file where it was
// looked for; the notebook names each one too.
TEST_F(Lookups, AReloadTellsItsMissingTablesInOneAlertThatNamesThem) {
  ConfigurationRecord& s = Settings_Setup;
  Assign_Strings(s.CommonPath, PathRef(tmp.Root()));
  s.CurrentIn = 0;
  s.Temperature.source = 6;
  Assign_Strings(s.Temperature.tableFile, "temperature.txt");
  Assign_Strings(s.IGain.tableFile, "gain.txt");
  // Both missing tables are looked for in the common folder and reported together in a single
  // alert.
  LoadAllTables_Lookups(false);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "Error loading Lookup Table: file not found\r" + tmp.Root() + "LookupTables/temperature.txt\r" +
                             tmp.Root() + "LookupTables/gain.txt");
  const std::vector<std::string> notebook = NotebookLines();
  for (const char* line : {"table NOT loaded: \"temperature.txt\".  ", "table NOT loaded: \"gain.txt\".  "})
    EXPECT_NE(std::find(notebook.begin(), notebook.end(), line), notebook.end()) << line;

  // One table chosen and not found is told at once.
  Reset_UiResponder();
  char name[256] = "none.txt";
  LookupTable t{};
  EXPECT_FALSE(LoadTable_Lookups(name, t, false));
  ASSERT_EQ(Alerts().size(), 1u);
  // A single table that fails to load gets its own alert, with the path where it was looked for.
  EXPECT_EQ(Alerts()[0], "Error loading Lookup Table: file not found\r" + tmp.Root() + "LookupTables/none.txt");
}

TEST_F(Lookups, AmplifierDefaultsAndTheChannelsThatReadTables) {
  ConfigurationRecord& s = Settings_Setup;
  s.ActiveAmpl = 8;  // Axopatch 200A
  s.CurrentIn = 0;
  s.Temperature.source = 6;
  Assign_Strings(s.Temperature.tableFile, "temperature.txt");
  Assign_Strings(s.AdcTheo[0].tableFile, "current.txt");
  // With true, the active amplifier's default tables are filled in; the ADC entries follow each
  // parameter's source, so sources 4 and 6 get the bandwidth and temperature names.
  LoadAllTables_Lookups(true);
  EXPECT_STREQ(s.IGain.tableFile, "IGainTable_Axon200A");
  EXPECT_EQ(s.IGain.source, 3);
  EXPECT_STREQ(s.Bandwidth.tableFile, "BandwidthTable_Axon200A");
  EXPECT_EQ(s.Bandwidth.source, 4);
  EXPECT_STREQ(s.AdcTheo[4].tableFile, "BandwidthTable_Axon200A");
  EXPECT_STREQ(s.AdcTheo[6].tableFile, "temperature.txt");
  // CurrentIn is 0, so the name set for AdcTheo[0] is cleared.
  EXPECT_STREQ(s.AdcTheo[0].tableFile, "");  // the current input is never converted
  // Files that are not there leave the built-in tables unused.
  EXPECT_FALSE(IO_Digitizer.gainTable.loaded);
  EXPECT_FALSE(IO_Digitizer.adTables[4].loaded);
  // The built-in bandwidth values are still present even though loaded is false.
  EXPECT_DOUBLE_EQ(IO_Digitizer.adTables[4].entries[0].value, 50000.0);

  struct Case {
    uint8_t kind, type;
    const char* table;
    uint8_t source;
  };
  const Case cases[] = {
      {KindPatchClamp_StimBase, 7, "IGainTable_Kova3", 16}, {KindAnalysis_StimBase, 3, "", 17},
      {KindPatchClamp_StimBase, 12, "", 16},                {KindPotentiostat_StimBase, 4, "", 17},
      {KindPotentiostat_StimBase, 7, "", 16},               {KindPotentiostat_StimBase, 2, "IGainTable", 3},
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    s.ActiveAmpl = c.type;
    // Each program kind and amplifier type gives its own default table name and source.
    LoadAllTables_Lookups(true);
    EXPECT_STREQ(s.IGain.tableFile, c.table) << int(c.kind) << " " << int(c.type);
    EXPECT_EQ(s.IGain.source, c.source) << int(c.kind) << " " << int(c.type);
  }
  // In amplifier-only mode the configuration's choice stays.
  AmplOnly_StimBase = true;
  s.ActiveAmpl = 8;
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  LoadAllTables_Lookups(true);
  // The name from the last case above stays, since amplifier-only mode keeps the configuration's
  // choice.
  EXPECT_STREQ(s.IGain.tableFile, "IGainTable");
}

TEST_F(Lookups, DaTablesAndEquationsReachTheStimulusGenerator) {
  ConfigurationRecord& s = Settings_Setup;
  const std::string path = Write("dac.txt", "1 0.5\n0 0.25\n-100 0\n");
  s.DacTheo[2].tableInUse = 1;
  Assign_Strings(s.DacTheo[2].tableFile, PathRef(path));
  s.DacTheo[3].tableInUse = 2;
  Assign_Strings(s.DacTheo[3].tableFile, "ampl*3");
  LoadAllTables_Lookups(false);
  EXPECT_TRUE(IO_Digitizer.daTables[2].loaded);
  EXPECT_EQ(DacScalings_StimGen[2].Mode, 1);
  // 2.0 exceeds 1, so its value is 0.5; 0.5 exceeds 0, giving 0.25; -1.0 exceeds only -100, giving
  // 0.
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(2.0, 2, true), 0.5);
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(0.5, 2, true), 0.25);
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(-1.0, 2, true), 0.0);
  EXPECT_EQ(DacScalings_StimGen[3].Mode, 2);
  // tableInUse 2 makes the text an equation: ampl·3 with 0.5 gives 1.5.
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(0.5, 3, true), 1.5);

  s.DacTheo[2].tableInUse = 0;
  // With tableInUse back at 0, reloading drops the table and the generator's mode returns to 0.
  LoadAllTables_Lookups(false);
  EXPECT_FALSE(IO_Digitizer.daTables[2].loaded);
  EXPECT_EQ(DacScalings_StimGen[2].Mode, 0);
}

}  // namespace

namespace {

// The file is asked for again until one loads; Cancel leaves the name.
TEST_F(Lookups, ChoosingATableAsksUntilOneLoads) {
  const std::string bad = Write("bad.txt", "5 1\n");
  const std::string good = Write("good.txt", "2 20\n-10 10\n");
  // The responder's answers are queued in the order they are asked for: the bad file, the button
  // that closes its alert, then the good file.
  PushPath_UiResponder(bad);
  PushButton_UiResponder(1);  // "At least 2 ranges needed!"
  PushPath_UiResponder(good);
  char name[256] = "";
  LookupTable t{};
  EXPECT_TRUE(SelectAndLoadTable_Lookups("I-Gain Lookup Table", name, t, false));
  EXPECT_EQ(std::string(name), good);
  EXPECT_TRUE(t.loaded);
  EXPECT_DOUBLE_EQ(t.entries[1].value, 10.0);

  // Cancel returns false and leaves the name from the last load as it was.
  PushCancel_UiResponder();
  EXPECT_FALSE(SelectAndLoadTable_Lookups("I-Gain Lookup Table", name, t, false));
  EXPECT_EQ(std::string(name), good);
}

}  // namespace
