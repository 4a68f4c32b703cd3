/*
 * Tests the Z7Files conversions between in-memory records and their file images. A ZentoState
 * becomes a 168-byte state image and a Z7ScaleRecord becomes a scale image, and both convert back;
 * the header checks accept or reject an image. Each image carries a byte-order flag, and
 * CheckStateHeader_Z7Files and CheckScaleHeader_Z7Files report through their bool argument whether
 * the reader must swap; FileToState_Z7Files and ImageToScale_Z7Files take that flag. The tests
 * build other-order images by reversing each multi-byte field by hand, so their offset lists
 * mirror the layouts. Older versions are read with the missing fields derived or filled from
 * defaults.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/SysServices.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"

namespace {

class Z7FilesTest : public ::testing::Test {
 protected:
  // Both modules are reset because State_ZentoTypes and the scale globals carry over between
  // tests.
  void SetUp() override {
    InitModule_ZentoTypes();
    InitModule_Z7Scale();
  }
};

// Builds a state with every field the tests compare filled in. letter sets VersionLetter, index
// sets AmplIndex, and IsSecondAmpl is true only for index 1. SerialNumber copies 7 bytes: six
// characters and the terminator.
ZentoState SampleState(char letter, uint8_t index) {
  ZentoState s{};
  std::memcpy(s.StateID, "Z7STATE", 8);
  s.StateVersion = 900;
  s.EInitial = 0.5;
  s.IInitial = -1.25e-6;
  s.OCP = 0.33;
  s.AnodicCharge = 1.5e-3;
  s.CathodicCharge = -2.5e-3;
  s.EZero = 0.197;
  s.PH = 4.0;
  s.ElectrodeArea = 0.07;
  s.CurrentGain = 1e5;
  s.StimDac = 3;
  s.VoltageAdc = 5;
  s.CurrentAdc = 6;
  s.MuxAdc = 7;
  s.TestDac = 10;
  s.VersionLetter = letter;
  s.AmplKind = 1;
  s.AmplIndex = index;
  s.IsSecondAmpl = index == 1;
  s.HasSecondAmpl = true;
  s.LittleEndian = IsLittleEndian();
  s.CellMode = 2;
  s.RefElectrode = 'S';
  std::memcpy(s.SerialNumber, "123456", 7);
  s.Z7.Capabilities = 250;
  s.Z7.CurrentRange = 5;
  s.Z7.VoltageFilter = 1;
  s.Z7.VoltageRange = 2;
  s.Z7.EEPROMKind = 2;
  s.Z7.RingMuxChannel = 1;
  return s;
}

// The image with every multi-byte field of the state list reversed, as a
// machine of the other byte order writes it.
std::vector<uint8_t> Swapped(const uint8_t* image) {
  // Each pair is the {offset, width} of one field, and single bytes such as the kind at 106 stay
  // where they are. A field left out of the list keeps this machine's byte order.
  std::vector<uint8_t> out(image, image + StateImageSize_Z7Files);
  const int widths[][2] = {{8, 4},   {12, 8},  {20, 8},  {28, 8},  {36, 8},  {44, 8},  {52, 8},  {100, 2},
                           {120, 8}, {128, 8}, {136, 8}, {144, 8}, {152, 2}, {154, 2}, {156, 2}, {158, 2},
                           {160, 2}, {166, 2}};
  for (const auto& w : widths) std::reverse(out.begin() + w[0], out.begin() + w[0] + w[1]);
  // Byte 68 is the byte-order flag, set to the value the other order writes.
  out[68] = IsLittleEndian() ? 0 : 1;
  return out;
}

TEST_F(Z7FilesTest, TwoStatesRoundTripInBothByteOrders) {
  const ZentoState states[2] = {SampleState('N', 0), SampleState('N', 1)};
  uint8_t block[2 * StateImageSize_Z7Files];
  // With true, two states are written, and each image holds 168 as the offset to the next.
  StateToFile_Z7Files(states, block, true);
  int16_t next0 = 0, next1 = 0;
  std::memcpy(&next0, block + 160, 2);
  std::memcpy(&next1, block + 168 + 160, 2);
  EXPECT_EQ(next0, 168);
  EXPECT_EQ(next1, 168);
  EXPECT_EQ(block[106], 6) << "memory kind 1 is written as 6";
  double charge = 0;
  std::memcpy(&charge, block + 128, 8);
  EXPECT_EQ(charge, 1.5e-3);
  for (int i = 60; i < 68; ++i) EXPECT_EQ(block[i], 0) << "the OCP is not stored";

  std::vector<uint8_t> other = Swapped(block);
  const std::vector<uint8_t> second = Swapped(block + 168);
  other.insert(other.end(), second.begin(), second.end());
  for (const bool swap : {false, true}) {
    const uint8_t* image = swap ? other.data() : block;
    // detected starts opposite to the expected answer, so the check must actually write it.
    bool detected = !swap;
    ASSERT_TRUE(CheckStateHeader_Z7Files(image, detected));
    EXPECT_EQ(detected, swap);
    ZentoState read[2];
    // The 0x77 fill shows which fields the reader writes. AmplName and VoltageBandwidth come out
    // filled in, and OCP and RegisterPort come out as 0, though neither is in the image.
    std::memset(read, 0x77, sizeof read);
    FileToState_Z7Files(image, 336, read, swap, true);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(read[i].EInitial, 0.5);
      EXPECT_EQ(read[i].IInitial, -1.25e-6);
      EXPECT_EQ(read[i].CathodicCharge, -2.5e-3);
      EXPECT_EQ(read[i].EZero, 0.197);
      EXPECT_EQ(read[i].OCP, 0.0);
      EXPECT_EQ(read[i].StateVersion, 900);
      EXPECT_EQ(read[i].AmplKind, 1);
      EXPECT_EQ(read[i].AmplIndex, i);
      EXPECT_EQ(read[i].IsSecondAmpl, i == 1);
      EXPECT_EQ(read[i].TestDac, 10);
      EXPECT_EQ(read[i].CurrentAdc, 6);
      EXPECT_EQ(read[i].Z7.Capabilities, 250);
      EXPECT_EQ(read[i].Z7.VoltageRange, 2);
      EXPECT_EQ(read[i].Z7.EEPROMKind, 2);
      EXPECT_EQ(read[i].RefElectrode, 'S');
      EXPECT_STREQ(read[i].SerialNumber, "123456");
      EXPECT_STREQ(read[i].AmplName, "Zento74_USB");
      EXPECT_EQ(read[i].VoltageBandwidth, 100.0);
      EXPECT_EQ(read[i].RegisterPort, 0) << "not stored";
    }
  }
}

TEST_F(Z7FilesTest, SecondRecordOffsetFromTheFileIsFollowedOnlyWhenSound) {
  const ZentoState states[2] = {SampleState('N', 0), SampleState('N', 1)};
  uint8_t block[2 * StateImageSize_Z7Files + 64];
  StateToFile_Z7Files(states, block, true);
  // Each case is {next offset, block size, whether record 2 is read}. Among these, only an offset
  // of 168 in a 336-byte block reads the second record. 168 in 300 lacks room, and 200 in 400 has
  // room but is refused too. A skipped second record comes back cleared to zero despite the 0x55
  // fill.
  const struct {
    int16_t next;
    int32_t size;
    bool second;
  } cases[] = {{168, 336, true},  {168, 300, false}, {200, 400, false}, {0, 336, false},
               {-8, 336, false},  {1, 336, false},   {10000, 336, false}, {167, 336, false}};
  for (const auto& c : cases) {
    // Only the first image's offset is patched; the second image stays as written.
    std::memcpy(block + 160, &c.next, 2);
    ZentoState read[2];
    std::memset(read, 0x55, sizeof read);
    FileToState_Z7Files(block, c.size, read, false, true);
    EXPECT_EQ(read[0].EInitial, 0.5);
    EXPECT_EQ(read[1].EInitial, c.second ? 0.5 : 0.0) << c.next << " in " << c.size;
    EXPECT_EQ(read[1].AmplIndex, c.second ? 1 : 0) << c.next << " in " << c.size;
  }
  ZentoState read[2];
  FileToState_Z7Files(block, 100, read, false, true);
  EXPECT_EQ(read[0].EInitial, 0.0) << "a block shorter than one image reads nothing";
}

TEST_F(Z7FilesTest, OldStatesTakeTheKindUnmappedAndDeriveTheVersionFields) {
  ZentoState s = SampleState('L', 0);
  s.StateVersion = 812;
  s.Z7.Capabilities = 0;
  s.StimDac = 0;
  uint8_t image[StateImageSize_Z7Files];
  StateToFile_Z7Files(&s, image, false);
  // A version-812 state with a kind byte of 0 reads as AmplKind 2. The reader fills Capabilities
  // 250 and StimDac 3 where 0 was stored and sets the ports to 9 and 17.
  image[106] = 0;
  ZentoState read;
  FileToState_Z7Files(image, StateImageSize_Z7Files, &read, false, false);
  EXPECT_EQ(read.AmplKind, 2);
  EXPECT_EQ(read.Z7.Capabilities, 250);
  EXPECT_EQ(read.StimDac, 3);
  EXPECT_EQ(read.RegisterPort, 9);
  EXPECT_EQ(read.EEPROMPort, 17);
  EXPECT_EQ(read.CurrentGain, 1e5);
  image[106] = 4;  // kept as it stands
  FileToState_Z7Files(image, StateImageSize_Z7Files, &read, false, false);
  EXPECT_EQ(read.AmplKind, 4);
  // KindToFile_Z7Files and KindFromFile_Z7Files undo each other for kinds 0 to 7; kind 8 comes
  // back as 0.
  for (uint8_t kind = 0; kind < 9; ++kind)
    EXPECT_EQ(KindFromFile_Z7Files(KindToFile_Z7Files(kind)), kind < 8 ? kind : 0);
}

TEST_F(Z7FilesTest, StateHeaderAndLayoutChoice) {
  ZentoState s = SampleState('N', 0);
  uint8_t image[2 * StateImageSize_Z7Files];
  StateToFile_Z7Files(&s, image, false);
  // swap starts true, so the false result comes from the check itself.
  bool swap = true;
  EXPECT_TRUE(CheckStateHeader_Z7Files(image, swap));
  EXPECT_FALSE(swap);
  // Version 901 is refused with VersionConflict, and a broken identifier at byte 0 gives
  // WrongFileID.
  int32_t v = 901;
  std::memcpy(image + 8, &v, 4);
  EXPECT_FALSE(CheckStateHeader_Z7Files(image, swap));
  EXPECT_EQ(Error_ZentoTypes, VersionConflict_ZentoTypes);
  image[0] = 'X';
  EXPECT_FALSE(CheckStateHeader_Z7Files(image, swap));
  EXPECT_EQ(Error_ZentoTypes, WrongFileID_ZentoTypes);
  // Both families write "Z7STATE": the kind byte and the record size decide.
  std::memset(image, 0, sizeof image);
  std::memcpy(image, "Z7STATE", 8);
  // With kind byte 7 a 200-byte block is taken as Zento50; with 6 a 336-byte block is not.
  image[106] = 7;
  EXPECT_TRUE(IsZento50Block_Z7Files(image, 200, false));
  image[106] = 6;
  EXPECT_FALSE(IsZento50Block_Z7Files(image, 336, false));
  // With kind byte 0 the next-record offset decides: 200 is accepted in a 400-byte block, which
  // holds two such records, and refused for 300 or 50.
  image[106] = 0;
  const int16_t z5 = 200;
  std::memcpy(image + 160, &z5, 2);
  EXPECT_TRUE(IsZento50Block_Z7Files(image, 400, false));
  EXPECT_FALSE(IsZento50Block_Z7Files(image, 300, false));
  EXPECT_FALSE(IsZento50Block_Z7Files(image, 50, false));
}

TEST_F(Z7FilesTest, ScaleImagesRoundTripAndSwap) {
  // Sets values in each group of the record, including two-dimensional and nested entries, so
  // every part of the layout is exercised.
  Z7ScaleRecord& s = Scale_Z7Scale;
  std::memcpy(s.SerialNumber, "A1B2C3", 7);
  s.VersionLetter = 'N';
  s.DiffAmpOffset[11] = 1999;
  s.CurrAmpGain[3] = 140;
  s.CoAmpOffset[1][2] = 2100;
  s.CMR2[9] = 1800;
  s.CMR3[12] = 1700;
  s.PreAmpGroup[2].HFGainTrim = 1234;
  s.ProbeOffset[3] = 2222;
  s.HeadstageValue = 2e-12;
  s.F2Filter[1].F2kSection2 = 0.0125;
  std::memcpy(s.CalibrationDate, "2026-12-12", 11);
  uint8_t image[ScaleImageSize_Z7Files];
  // Without a second amplifier only one scale image is written.
  State_ZentoTypes.HasSecondAmpl = false;
  ScaleToFile_Z7Files(s, image);
  EXPECT_EQ(std::memcmp(image, "Z7SCALE", 8), 0);
  EXPECT_EQ(image[12], IsLittleEndian() ? 1 : 0);
  bool swap = true;
  ASSERT_TRUE(CheckScaleHeader_Z7Files(image, swap));
  Z7ScaleRecord read;
  // The reader sets ScaleVersion to 910 and leaves CMR2[1] at 2047. CMR3[13] gets the same 1700 as
  // CMR3[12], and HighQ of F2Filter[1] reads true.
  ImageToScale_Z7Files(image, read, swap);
  EXPECT_EQ(read.ScaleVersion, 910);
  EXPECT_EQ(read.DiffAmpOffset[11], 1999);
  EXPECT_EQ(read.CurrAmpGain[3], 140);
  EXPECT_EQ(read.CoAmpOffset[1][2], 2100);
  EXPECT_EQ(read.CMR2[9], 1800);
  EXPECT_EQ(read.CMR2[1], 2047);
  EXPECT_EQ(read.CMR3[12], 1700);
  EXPECT_EQ(read.CMR3[13], 1700);
  EXPECT_EQ(read.PreAmpGroup[2].HFGainTrim, 1234);
  EXPECT_EQ(read.ProbeOffset[3], 2222);
  EXPECT_EQ(read.HeadstageValue, 2e-12);
  EXPECT_EQ(read.F2Filter[1].F2kSection2, 0.0125);
  EXPECT_TRUE(read.F2Filter[1].HighQ);
  EXPECT_STREQ(read.CalibrationDate, "2026-12-12");
  EXPECT_STREQ(read.SerialNumber, "A1B2C3");

  // The same record written by a machine of the other byte order.
  uint8_t other[ScaleImageSize_Z7Files];
  std::memcpy(other, image, sizeof other);
  // rev reverses one field in place. The offsets below are the scale layout's multi-byte fields:
  // the version at 8, doubles at 20, 28, 38, 46 and 184, and 2-byte words from 56 up to 306,
  // skipping the double at 184..191 and the gaps.
  auto rev = [&](int at, int n) { std::reverse(other + at, other + at + n); };
  rev(8, 4);
  for (int at : {20, 28, 38, 46, 184}) rev(at, 8);
  for (int at = 56; at < 204; at += 2)
    if (at < 184 || at >= 192) rev(at, 2);
  for (int at = 224; at < 236; at += 2) rev(at, 2);
  for (int at : {238, 240, 242, 260}) rev(at, 2);
  for (int at = 262; at < 306; at += 2) rev(at, 2);
  // Byte 12 holds the byte-order flag, set to what the other order writes.
  other[12] = IsLittleEndian() ? 0 : 1;
  ASSERT_TRUE(CheckScaleHeader_Z7Files(other, swap));
  EXPECT_TRUE(swap);
  Z7ScaleRecord swapped;
  ImageToScale_Z7Files(other, swapped, swap);
  EXPECT_EQ(swapped.ScaleVersion, 910);
  EXPECT_EQ(swapped.DiffAmpOffset[11], 1999);
  EXPECT_EQ(swapped.CMR3[12], 1700);
  EXPECT_EQ(swapped.PreAmpGroup[2].HFGainTrim, 1234);
  EXPECT_EQ(swapped.HeadstageValue, 2e-12);
  EXPECT_EQ(swapped.CoAmpOffset[1][2], 2100);
}

TEST_F(Z7FilesTest, OlderScaleVersionsFillWhatTheyLack) {
  uint8_t image[ScaleImageSize_Z7Files];
  State_ZentoTypes.HasSecondAmpl = false;
  ScaleToFile_Z7Files(Scale_Z7Scale, image);
  int32_t version = 802;
  // Version 802 uses the old layout: one CMR2 value at 240, one CMR3 value at 242, and four
  // 12-entry arrays from 128, 152, 176 and 200. The value at 262 is not read into CMR2 at 802.
  std::memcpy(image + 8, &version, 4);
  const uint16_t cmr2 = 1500, cmr3 = 1600, other = 99;
  std::memcpy(image + 240, &cmr2, 2);
  std::memcpy(image + 242, &cmr3, 2);
  std::memcpy(image + 262, &other, 2);
  for (int i = 0; i < 12; ++i) {
    const uint16_t hf = uint16_t(100 + i), trim = uint16_t(200 + i), probe = uint16_t(300 + i), vp = uint16_t(400 + i);
    std::memcpy(image + 128 + 2 * i, &hf, 2);
    std::memcpy(image + 152 + 2 * i, &trim, 2);
    std::memcpy(image + 176 + 2 * i, &probe, 2);
    std::memcpy(image + 200 + 2 * i, &vp, 2);
  }
  Z7ScaleRecord read;
  ImageToScale_Z7Files(image, read, false);
  // Each single old CMR value fills all 14 entries.
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(read.CMR2[i], 1500) << i;
    EXPECT_EQ(read.CMR3[i], 1600) << i;
  }
  // Old entries 8 and up land in the new fields. HFComp of groups 0, 1 and 2 takes entries 8, 9
  // and 11 of the array at 128, and group 2's HFGainTrim takes entry 11 from 152. Group 1's
  // VpOffset takes entry 9 from 200, and ProbeOffset[0] and [3] take entries 8 and 11 from 176.
  EXPECT_EQ(read.PreAmpGroup[0].HFComp, 108);
  EXPECT_EQ(read.PreAmpGroup[1].HFComp, 109);
  EXPECT_EQ(read.PreAmpGroup[2].HFComp, 111);
  EXPECT_EQ(read.PreAmpGroup[2].HFGainTrim, 211);
  EXPECT_EQ(read.PreAmpGroup[1].VpOffset, 409);
  EXPECT_EQ(read.ProbeOffset[0], 308);
  EXPECT_EQ(read.ProbeOffset[3], 311);
  EXPECT_EQ(read.PreAmpGroup[2].TRangeSwitches, 2) << "the defaults fill the rest";
  EXPECT_EQ(read.HeadstageValue, 1e-12);
  EXPECT_EQ(read.StimFilterDac[5], 4095);
  version = 900;
  std::memcpy(image + 8, &version, 4);
  ImageToScale_Z7Files(image, read, false);
  EXPECT_EQ(read.CMR2[8], 99) << "after 802 the extra common-mode values are read";
  EXPECT_EQ(read.PreAmpGroup[0].HFComp, 108);
}

TEST_F(Z7FilesTest, ScaleHeaderChecksSerialNumberThenLetter) {
  uint8_t image[ScaleImageSize_Z7Files];
  State_ZentoTypes.HasSecondAmpl = false;
  // The file copy carries serial 654321 and letter 'L', while the current scale is changed
  // separately.
  Z7ScaleRecord file = Scale_Z7Scale;
  std::memcpy(file.SerialNumber, "654321", 7);
  file.VersionLetter = 'L';
  ScaleToFile_Z7Files(file, image);
  bool swap = false;
  EXPECT_TRUE(CheckScaleHeader_Z7Files(image, swap)) << "no serial number in use: any scale";
  std::memcpy(Scale_Z7Scale.SerialNumber, "123456", 7);
  Scale_Z7Scale.VersionLetter = 'L';
  EXPECT_FALSE(CheckScaleHeader_Z7Files(image, swap));
  EXPECT_EQ(Error_ZentoTypes, SerialConflict_ZentoTypes);
  // Zeroing the file's serial at 14..19 makes it match any scale again. A letter 'N' at 13 against
  // 'L' then gives BoardVersionConflict.
  std::memset(image + 14, 0, 6);
  EXPECT_TRUE(CheckScaleHeader_Z7Files(image, swap));
  image[13] = 'N';
  EXPECT_FALSE(CheckScaleHeader_Z7Files(image, swap));
  EXPECT_EQ(Error_ZentoTypes, BoardVersionConflict_ZentoTypes);
  // With both the letter and the version wrong, VersionConflict is reported, and with the
  // identifier also broken WrongFileID wins: the identifier is checked first, then the version,
  // then the letter.
  const int32_t bad = 911;
  std::memcpy(image + 8, &bad, 4);
  EXPECT_FALSE(CheckScaleHeader_Z7Files(image, swap));
  EXPECT_EQ(Error_ZentoTypes, VersionConflict_ZentoTypes);
  image[1] = '8';
  EXPECT_FALSE(CheckScaleHeader_Z7Files(image, swap));
  EXPECT_EQ(Error_ZentoTypes, WrongFileID_ZentoTypes);
}

TEST_F(Z7FilesTest, TwoAmplifierScaleFilesCarryTheRingAt320) {
  State_ZentoTypes.HasSecondAmpl = true;
  // 640 bytes holds two images, the second starting at 320.
  EXPECT_EQ(GetScaleFileSize_Z7Files(), 640);
  Scales_Z7Scale[1].UweUreOffset = 1111;
  Scale_Z7Scale.UweUreOffset = 2222;
  uint8_t* buffer = GetBufferAdr_Z7Files();
  // The 0xEE fill shows that the writer zeroes the four bytes between the end of the first image
  // at 316 and 320.
  std::memset(buffer, 0xEE, BufferSize_Z7Files);
  ScaleToFile_Z7Files(Scale_Z7Scale, buffer);
  for (int i = 316; i < 320; ++i) EXPECT_EQ(buffer[i], 0);
  Z7ScaleRecord read;
  // FileToScale_Z7Files picks the image by IsSecondAmpl: the first without it, and the one at 320
  // with it.
  FileToScale_Z7Files(buffer, read, false);
  EXPECT_EQ(read.UweUreOffset, 2222);
  State_ZentoTypes.IsSecondAmpl = true;
  FileToScale_Z7Files(buffer, read, false);
  EXPECT_EQ(read.UweUreOffset, 1111);
  State_ZentoTypes.HasSecondAmpl = false;
  EXPECT_EQ(GetScaleFileSize_Z7Files(), 316);
}

TEST_F(Z7FilesTest, SerialNamesKeepTheFolder) {
  char path[64] = "Disk:Data:SCALE.ZN7";
  // With no serial number in the scale, the path is left unchanged.
  SerializedName_Z7Files(path, "SCALE.ZN7");
  EXPECT_STREQ(path, "Disk:Data:SCALE.ZN7");
  std::memcpy(Scale_Z7Scale.SerialNumber, "A1B2C3", 7);
  SerializedName_Z7Files(path, "SCALE.ZN7");
  // With a serial, the name becomes the first three letters of the given base, then the serial,
  // then the base's extension, kept inside the existing folder. ':' and '/' both count as folder
  // separators, and a path without either gets the bare name.
  EXPECT_STREQ(path, "Disk:Data:SCA1B2C3.ZN7");
  char unix[64] = "/home/lab/old.ZN7";
  SerializedName_Z7Files(unix, "STATE.ZN7");
  EXPECT_STREQ(unix, "/home/lab/STA1B2C3.ZN7");
  char bare[64] = "x";
  SerializedName_Z7Files(bare, "STATE.ZN7");
  EXPECT_STREQ(bare, "STA1B2C3.ZN7");
}

TEST_F(Z7FilesTest, DefaultScaleKeepsTheSerialNumber) {
  std::memcpy(Scale_Z7Scale.SerialNumber, "777777", 7);
  Scale_Z7Scale.VersionLetter = 'K';
  Scale_Z7Scale.CurrAmpGain[0] = 3;
  // LoadDefaults_Z7Scale keeps the serial number but resets the letter to 0 and the values to
  // their defaults.
  LoadDefaults_Z7Scale();
  EXPECT_STREQ(Scale_Z7Scale.SerialNumber, "777777");
  EXPECT_EQ(Scale_Z7Scale.VersionLetter, 0);
  EXPECT_EQ(Scale_Z7Scale.CurrAmpGain[0], 127);
  EXPECT_EQ(Scale_Z7Scale.PreAmpGroup[1].HFGainTrim, 619);
  EXPECT_EQ(Scale_Z7Scale.F2Filter[0].F2kSection1, 0.01417);
  // InitModule_Z7Scale clears the second record's serial number.
  InitModule_Z7Scale();
  EXPECT_STREQ(Scales_Z7Scale[1].SerialNumber, "");
}

}  // namespace
