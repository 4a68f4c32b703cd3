/*
 * Checks three things about the photometry settings: the defaults that InitParams_Photometry picks
 * for each device kind, that a block written to a set file reads back byte for byte, and what
 * happens when keys are missing from the file. Each test starts the delivered program, initialises
 * the photometry module and puts its set file in a fresh temporary folder. TearDown puts the
 * settings hook back to the value it had before any test ran, then shuts the buffer down.
 */
#include "photometry/Photometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// Captured during static initialisation, before any test runs, so TearDown can put the hook back
// even if a test's setup replaced it.
const ProcessSettingsProc_SetupFile NoPhotometryBlock = Hook_ProcessSettings_Photometry;

// The photometry keys in the order the writer emits them. ImageYRange is absent because it is
// never written to the file.
const std::vector<std::string> PhotoKeys = {
    "Photo_Version",     "Photo_FOffset",     "Photo_FSlope",      "Photo_DegreeOffset",
    "Photo_MinVolt",     "Photo_MaxVolt",     "Photo_Resting",     "Photo_WaveLength0",
    "Photo_WaveLength1", "Photo_WaveLength2", "Photo_Volt1",       "Photo_Volt2",
    "Photo_Adc1Signal",  "Photo_Adc2Signal",  "Photo_DacFilter",   "Photo_FilterPos",
    "Photo_Speed",       "Photo_Device",      "Photo_Shutter",     "Photo_Unit",
    "Photo_DeadTime",    "Photo_Rmax",        "Photo_Rmin",        "Photo_Kd",
    "Photo_Background1", "Photo_Background2", "Photo_Background3", "Photo_CreateW1",
    "Photo_CreateW2",    "Photo_CreateW3",    "Photo_CreateRatio", "Photo_CreateCa",
    "Photo_CameraTrigger", "Photo_WaitPeriod"};

struct Photometry : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  void SetUp() override {
    StartDeliveredProgram();
    InitModule_Photometry();
    path = tmp / "Quorix.set";
  }
  void TearDown() override {
    Hook_ProcessSettings_Photometry = NoPhotometryBlock;
    Shutdown_Buffer();
  }
};

// Kinds 1 to 4 each have their own defaults. Kinds 0 and 5 share one fallback with zero voltages
// and ADC 17, DAC filter 9. The fields checked after the table are the same for every kind.
TEST_F(Photometry, DefaultsByDeviceKind) {
  struct Case {
    uint8_t kind;
    double deadTime, fOffset, fSlope, minVolt, maxVolt, resting, volt1;
    int16_t adc1, dacFilter, cameraTrigger;
    uint8_t shutter;
    const char* unit;
  };
  const Case cases[] = {
      {1, 0.002, 1.82, 0.0725, -10.0, 10.0, 280.0, -4.5, 1, 1, 11, 0, " nm"},
      {2, 0.01, 0.0, 0.0, 0.0, 15.0, 0.0, 0.0, 0, 0, 1, 2, ""},
      {3, 0.01, 0.0, 0.0, 0.0, 15.0, 0.0, 0.0, 0, 0, 1, 2, ""},
      {4, 0.02, 450.0, -0.021414, -10.0, 10.0, 300.0, 0.0, 1, 1, 11, 0, " nm"},
      {0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 17, 9, 11, 0, ""},
      {5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 17, 9, 11, 0, ""},
  };
  for (const Case& c : cases) {
    PhotometryParameters p;
    InitParams_Photometry(p, c.kind);
    EXPECT_EQ(p.Device, c.kind);
    EXPECT_EQ(p.Version, 1);
    EXPECT_EQ(p.DeadTime, c.deadTime) << int(c.kind);
    EXPECT_EQ(p.FOffset, c.fOffset) << int(c.kind);
    EXPECT_EQ(p.FSlope, c.fSlope) << int(c.kind);
    EXPECT_EQ(p.MinVolt, c.minVolt) << int(c.kind);
    EXPECT_EQ(p.MaxVolt, c.maxVolt) << int(c.kind);
    EXPECT_EQ(p.Resting, c.resting) << int(c.kind);
    EXPECT_EQ(p.Volt1, c.volt1) << int(c.kind);
    EXPECT_EQ(p.Adc1Signal, c.adc1) << int(c.kind);
    EXPECT_EQ(p.DacFilter, c.dacFilter) << int(c.kind);
    EXPECT_EQ(p.CameraTrigger, c.cameraTrigger) << int(c.kind);
    EXPECT_EQ(p.Shutter, c.shutter) << int(c.kind);
    EXPECT_STREQ(p.Unit, c.unit) << int(c.kind);
    EXPECT_EQ(p.Adc2Signal, 17);
    EXPECT_EQ(p.Speed, 1);
    EXPECT_EQ(p.WaitPeriod, 1.0);
    EXPECT_EQ(p.Rmax, 1.0);
    EXPECT_EQ(p.Kd, 1.0);
    EXPECT_FALSE(p.CreateW1);  // the imaging option is off
  }
  // With ImagingKind 2 the three wavelength traces are created by default, but the ratio and
  // calcium traces still are not.
  Settings_Setup.ImagingKind = 2;
  PhotometryParameters p;
  InitParams_Photometry(p, 5);
  EXPECT_TRUE(p.CreateW1 && p.CreateW2 && p.CreateW3);
  EXPECT_FALSE(p.CreateRatio || p.CreateCa);
}

TEST_F(Photometry, ParametersReadBackInTheirPlace) {
  PhotometryParameters& p = *Params_Photometry;
  // The parameters live inside Settings_Setup, so WriteSetFile writes exactly the block that this
  // test edits.
  ASSERT_EQ(static_cast<void*>(&p), static_cast<void*>(Settings_Setup.PhotoParams));
  InitParams_Photometry(p, 1);
  p.WaveLength0 = 340.0;
  p.FilterPos = 18;
  p.Shutter = 1;
  // A unit that contains a double quote checks that the string is quoted on write and unquoted on
  // read.
  Assign_Strings(p.Unit, " nm\"");
  p.Background2 = 12.5;
  p.CreateRatio = true;
  p.CameraTrigger = 26;
  p.WaitPeriod = 2.5;
  p.ImageYRange = 7.0;  // not in the file
  const PhotometryParameters written = p;
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = ReadFileText(path);
  EXPECT_EQ(KeysBetween(text, "ShowPgfLeaks", "GLPParams1"), PhotoKeys);
  // The checksum stored in the file must match the CRC the writer left in Settings_Setup.
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  ASSERT_TRUE(ReadSetFile(path));  // the configuration's reset clears the block first
  PhotometryParameters read = p;
  EXPECT_EQ(read.ImageYRange, 0.0);
  read.ImageYRange = written.ImageYRange;
  // memcmp compares every byte of the block, so any field that did not survive the write and read
  // shows up here.
  EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0);
  EXPECT_STREQ(p.Unit, " nm\"");
  EXPECT_EQ(p.WaitPeriod, 2.5);
}

// Removes the Rmax and WaitPeriod lines, then reads the block directly. A missing WaitPeriod falls
// back to 1.0, a missing Rmax keeps its earlier value, and both absences are counted.
TEST_F(Photometry, AMissingWaitPeriodIsOneSecond) {
  ASSERT_TRUE(WriteSetFile(path));
  std::string text = ReadFileText(path);
  for (const char* key : {"\nPhoto_Rmax ", "\nPhoto_WaitPeriod "}) {
    const std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    // Erases from just after the leading newline up to and including the next newline. For
    // example, "\nPhoto_Rmax 1\n" at 0 gives erase(1, 13), which removes "Photo_Rmax 1\n".
    text.erase(at + 1, text.find('\n', at + 1) - at);
  }
  WriteFileText(path, text);
  // Read without the configuration's reset, so the missing keys keep what they held.
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(PathRef(path), nullptr, ModeRead_IOBase, file));
  PhotometryParameters& p = *Params_Photometry;
  // Nonzero values that differ from the defaults, so the result shows which keys kept their value
  // and which were reset.
  p.WaitPeriod = 9.0;
  p.Rmax = 3.0;
  InitVariables_TextFile(file, false);
  EXPECT_TRUE(ProcessSettings_Photometry(false));
  Close_IOBytes(file);
  EXPECT_EQ(p.WaitPeriod, 1.0);
  EXPECT_EQ(p.Rmax, 3.0);
  EXPECT_EQ(ID_NotFound_TextFile, 2);
}

}  // namespace
