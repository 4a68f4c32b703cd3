/*
 * Tests the calibration file handling of the patch-clamp initialisation: the loader's size limit,
 * the default scale and CFast file names, the search for files beside the previously used name
 * with its serial-number check and file-dialog fallback, and saving the scale file. The fixture
 * clears both global file names in SetUp and TearDown, because they persist between tests and the
 * lookup starts from them. All files are written into the fixture's folder base_.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "patchclamp/K5Init.h"
#include "patchclamp/Kova5Init.h"
#include "patchclamp/tests/K5Fixture.h"

namespace {

// The calibration files' names as a fresh start has them: none yet.
class Kova5InitTest : public K5Fixture {
 protected:
  void SetUp() override
  {
    K5Fixture::SetUp();
    Clear_Strings(ScaleFileName_K5Init);
    Clear_Strings(CFastFileName_K5Init);
  }
  void TearDown() override
  {
    Clear_Strings(ScaleFileName_K5Init);
    Clear_Strings(CFastFileName_K5Init);
    K5Fixture::TearDown();
  }
};

TEST_F(Kova5InitTest, FilesUpToTheBufferAreReadLongerOnesRefused)
{
  struct Case {
    int32_t size;
    int32_t result;
  };
  // 10240 bytes, the largest size accepted, loads; one byte more returns 16; 282 bytes loads too.
  const Case cases[] = {{10240, 0}, {10241, 16}, {282, 0}};
  for (const Case& c : cases) {
    const std::string path = base_ + "/SCALE-123456.KOV";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Each byte holds its index mod 256, so the last byte shows the whole file arrived: 10239 &
    // 255 is 255 and 281 & 255 is 25.
    for (int32_t i = 0; i < c.size; ++i) std::fputc(i & 255, file);
    std::fclose(file);
    char name[256] = {};
    Assign_Strings(name, ConstStringRef(path.c_str(), 255));
    uint8_t* address = nullptr;
    int32_t length = -1;
    EXPECT_EQ(LoadFile_Kova5Init(name, address, length), c.result) << c.size;
    if (c.result == 0) {
      EXPECT_EQ(length, c.size);
      ASSERT_NE(address, nullptr);
      EXPECT_EQ(address[c.size - 1], (c.size - 1) & 255);
    }
  }
  char missing[256] = {};
  Assign_Strings(missing, ConstStringRef((base_ + "/none.KOV").c_str(), 255));
  uint8_t* address = nullptr;
  int32_t length = 0;
  // A missing file returns nonzero and leaves the address null.
  EXPECT_NE(LoadFile_Kova5Init(missing, address, length), 0);
  EXPECT_EQ(address, nullptr);
}

}  // namespace

#include "patchclamp/K5Init.h"
#include "patchclamp/K5ScaleFiles.h"
#include "platform/ui/UiFileChoice.h"
#include "storage/IOBytes.h"

namespace {

TEST_F(Kova5InitTest, CalibrationFileNames)
{
  struct Case {
    int32_t boards;
    uint8_t board, position;
    bool vrefX2, shortForm;
    const char* scale;
    const char* cfast;
  };
  // With serial 123456: one board gives SCALE- and CFAST- names ending .KOV; the short form gives
  // SC and CF; board 2 of four with VrefX2 gives _Ext on the scale name only and .KO3 on both;
  // selector position 2 appends _2 after the extension.
  const Case cases[] = {
      {1, 0, 0, false, false, "/d/SCALE-123456.KOV", "/d/CFAST-123456.KOV"},
      {1, 0, 0, false, true, "/d/SC123456.KOV", "/d/CF123456.KOV"},
      {4, 2, 0, true, false, "/d/SCALE-123456_Ext.KO3", "/d/CFAST-123456.KO3"},
      {1, 0, 2, false, false, "/d/SCALE-123456.KOV_2", "/d/CFAST-123456.KOV_2"},
  };
  Assign_Strings(SerialNumber_K5Base, "123456");
  for (const Case& c : cases) {
    K5Boards_K5Base = FirstRackBoards_K5Base = c.boards;
    State_K5Types.ActiveBoard = c.board;
    State_K5Types.SelectorPosition = c.position;
    State_K5Types.VrefX2 = c.vrefX2;
    // The name starts with a folder and an old file name; every expected result keeps the folder
    // /d/ and replaces the rest.
    char name[256] = "/d/whatever.KOV";
    DefaultScaleName_K5Init(name, c.shortForm);
    EXPECT_STREQ(name, c.scale);
    char cfast[256] = "/d/";
    // The CFast name is derived from the scale name just built.
    DefaultCFastName_K5Init(cfast, name, c.shortForm);
    EXPECT_STREQ(cfast, c.cfast);
  }
}

TEST_F(Kova5InitTest, LookupFindsTheFilesBesideThePreviousName)
{
  Assign_Strings(SerialNumber_K5Base, "123456");
  BoardVersion_K5Base = 'T';
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  scale.kRs = 20999;
  uint8_t* address = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(ScaleToFile_K5ScaleFiles(scale, "123456", address, length));
  int32_t count = length;
  ASSERT_TRUE(SaveFile_IOBytes(ConstStringRef((base_ + "/SC123456.KOV").c_str(), 255), nullptr, count, address));
  K5CFastTable table = {};
  ASSERT_TRUE(CFastToFile_K5ScaleFiles(table, address, length));
  count = length;
  ASSERT_TRUE(SaveFile_IOBytes(ConstStringRef((base_ + "/CF123456.KOV").c_str(), 255), nullptr, count, address));
  // The previous name points to a file that does not exist; the expected CFast name shows the
  // files are found by their short-form names in that folder.
  Assign_Strings(ScaleFileName_K5Init, ConstStringRef((base_ + "/previous.KOV").c_str(), 255));
  char message[256] = {};
  EXPECT_EQ(LoadCalibrationFiles_K5Init(LoadScaleFile_Kova5Init, LoadCFastFile_Kova5Init, message), 0) << message;
  EXPECT_TRUE(ScaleFileLoaded_K5Init);
  EXPECT_TRUE(CFastFileLoaded_K5Init);
  EXPECT_FLOAT_EQ(float(Scale_K5Scale.kRs), 20999.0f);
  EXPECT_EQ(std::string(CFastFileName_K5Init), base_ + "/CF123456.KOV");

  // Another amplifier's file is refused with the conflict message.
  Assign_Strings(SerialNumber_K5Base, "654321");
  // Renamed to the new serial's short name, the file is found but holds serial 123456, so loading
  // fails with 9.
  ASSERT_TRUE(std::rename((base_ + "/SC123456.KOV").c_str(), (base_ + "/SC654321.KOV").c_str()) == 0);
  EXPECT_EQ(LoadCalibrationFiles_K5Init(LoadScaleFile_Kova5Init, LoadCFastFile_Kova5Init, message), 9);
  EXPECT_STREQ(message, "The Serial No (123456) in this SCALE file does not match the connected Kova5 (654321)!");
  std::remove((base_ + "/SC654321.KOV").c_str());
  // With no scale file left and no answer queued for the file dialog, loading fails with 3.
  EXPECT_EQ(LoadCalibrationFiles_K5Init(LoadScaleFile_Kova5Init, LoadCFastFile_Kova5Init, message), 3);
  EXPECT_STREQ(message, "No SCALE file loaded.");

  // When no name finds a file, the user is asked to find it; the file chosen
  // is loaded and becomes the scale file's name.
  Assign_Strings(SerialNumber_K5Base, "123456");
  ASSERT_TRUE(ScaleToFile_K5ScaleFiles(scale, "123456", address, length));
  count = length;
  const std::string elsewhere = base_ + "/SCmoved.KOV";
  ASSERT_TRUE(SaveFile_IOBytes(ConstStringRef(elsewhere.c_str(), 255), nullptr, count, address));
  ASSERT_TRUE(CFastToFile_K5ScaleFiles(table, address, length));
  count = length;
  ASSERT_TRUE(SaveFile_IOBytes(ConstStringRef((base_ + "/CFmoved.KOV").c_str(), 255), nullptr, count, address));
  // Queues the path the file dialog returns once the lookup finds nothing under the default names.
  PushAnswer_UiFileChoice(elsewhere);
  EXPECT_EQ(LoadCalibrationFiles_K5Init(LoadScaleFile_Kova5Init, LoadCFastFile_Kova5Init, message), 0) << message;
  EXPECT_EQ(std::string(ScaleFileName_K5Init), elsewhere);
  EXPECT_FLOAT_EQ(float(Scale_K5Scale.kRs), 20999.0f);
}

}  // namespace

#include "patchclamp/Kova5Files.h"

namespace {

TEST_F(Kova5InitTest, SavingWritesTheFileUnlessTheEEPROMIsTheTarget)
{
  Assign_Strings(SerialNumber_K5Base, "123456");
  BoardVersion_K5Base = 'T';
  GetDefaultState_K5Panel();
  Assign_Strings(ScaleFileName_K5Init, ConstStringRef((base_ + "/x.KOV").c_str(), 255));
  // The name is first set to x.KOV in the base folder and then rebuilt by DefaultScaleName_K5Init,
  // which keeps that folder.
  DefaultScaleName_K5Init(ScaleFileName_K5Init, false);
  Scale_K5Scale.kRs = 21111;
  ASSERT_TRUE(SaveScaleFile_Kova5Files());
  // The value is overwritten before reloading so the assertion sees the 21111 read back from disk.
  Scale_K5Scale.kRs = 1;
  ASSERT_TRUE(LoadScaleFile_Kova5Files());
  EXPECT_FLOAT_EQ(float(Scale_K5Scale.kRs), 21111.0f);
  std::remove(ScaleFileName_K5Init);
  // With the amplifier EEPROM as the target (and no board here to take it) no file is written.
  State_K5Types.EEPROMKind = 2;
  ScaleFromDisk_K5Base = false;
  // The result is not checked; only the absence of the file matters.
  SaveScaleFile_Kova5Files();
  FILE* file = std::fopen(ScaleFileName_K5Init, "rb");
  EXPECT_EQ(file, nullptr);
  if (file != nullptr) std::fclose(file);
}

}  // namespace
