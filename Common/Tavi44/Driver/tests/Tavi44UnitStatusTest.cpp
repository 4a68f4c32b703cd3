/*
 * Tests Tavi44UnitStatus. It covers decoding the 512-byte device information record made by
 * Pack_Tavi44DeviceInformation, the status each failed field check returns, signature block
 * decoding, and SetupAcquisition. SetupAcquisition turns channel lists, interval and trigger mode
 * into sequence entries, sample counts, FIFO frames, control register and frame interval count.
 * GoodRecord passes every check, and each failure case spoils one field of its packed bytes.
 */
#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

// Every calibration element gets a distinct value, so decoding the wrong index would be noticed.
Tavi44DeviceInformation GoodRecord() {
  Tavi44DeviceInformation r{};
  std::strcpy(r.unit_serial_number, "AB12CD34EF56GH7");
  std::strcpy(r.device_serial_number, "DEV-42");
  std::strcpy(r.description, "Bench unit");
  r.model = 1;
  r.unit_count = 2;
  r.unit_index = 1;
  r.input_fifo_size = 65536;
  r.output_fifo_size = 32768;
  r.sequence_counter_delay = 3;
  for (int i = 0; i < 9; ++i) {
    r.input_calibration_scale[i] = 1.0 + i;
    r.input_calibration_offset[i] = -0.5 * i;
  }
  for (int i = 0; i < 5; ++i) {
    r.output_calibration_scale[i] = 100.0 + i;
    r.output_calibration_offset[i] = 0.25 * i;
  }
  r.firmware = 7;
  return r;
}

TEST(Tavi44UnitStatus, PackedRecordDecodesToItsFields) {
  uint8_t bytes[512];
  Pack_Tavi44DeviceInformation(GoodRecord(), bytes);
  // The record's checksum is stored little-endian at byte 400.
  EXPECT_EQ(Tavi44Utility_GetLE32(bytes + 400), Checksum_Tavi44DeviceInformation(bytes));
  // The descriptor length is 2 plus 2 per serial character: 2 + 2*15 = 32. Byte 1 holds the type,
  // 3.
  EXPECT_EQ(bytes[0], 32);  // 15 characters
  EXPECT_EQ(bytes[1], 3);
  Tavi44UnitStatus s;
  ASSERT_EQ(s.EEPROMDecode(bytes, 512), 0);
  EXPECT_STREQ(s.unit_serial_number, "AB12CD34EF56GH7");
  EXPECT_STREQ(s.device_serial_number, "DEV-42");
  EXPECT_STREQ(s.description, "Bench unit");
  EXPECT_EQ(s.model, 1);
  EXPECT_EQ(s.unit_count, 2);
  EXPECT_EQ(s.unit_index, 1);
  EXPECT_EQ(s.input_fifo_size, 65536);
  EXPECT_EQ(s.output_fifo_size, 32768);
  EXPECT_EQ(s.sequence_counter_delay, 3);
  EXPECT_DOUBLE_EQ(s.input_calibration_scale[8], 9.0);
  // These are the GoodRecord values: input offset -0.5*2 = -1.0, and output offset 0.25*3 = 0.75.
  EXPECT_DOUBLE_EQ(s.input_calibration_offset[2], -1.0);
  EXPECT_DOUBLE_EQ(s.output_calibration_scale[4], 104.0);
  EXPECT_DOUBLE_EQ(s.output_calibration_offset[3], 0.75);
}

TEST(Tavi44UnitStatus, RecordChecksFailAtTheFirstBadField) {
  struct Case {
    const char* name;
    void (*spoil)(uint8_t* bytes);
    int32_t status;
  };
  // Each case changes one field and expects the status of the check that fails. Model, unit count,
  // unit index, input FIFO, output FIFO and delay are little-endian 32-bit values at bytes 96,
  // 100, 104, 108, 112 and 116. GoodRecord has 2 units, so index 2 equals the count and gives 14.
  const Case cases[] = {
      {"blank EEPROM", [](uint8_t* b) { std::memset(b, 0xFF, 512); }, 4},
      {"descriptor 24", [](uint8_t* b) { b[0] = 24; }, 4},
      {"descriptor 34", [](uint8_t* b) { b[0] = 34; }, 5},
      {"descriptor odd", [](uint8_t* b) { b[0] = 27; }, 6},
      {"type not 3", [](uint8_t* b) { b[1] = 4; }, 8},
      {"lower-case letter", [](uint8_t* b) { b[4] = 'b'; }, 9},
      {"model -1", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 96, uint32_t(-1)); }, 10},
      {"model 2", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 96, 2); }, 11},
      {"unit count 0", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 100, 0); }, 12},
      // One bus addresses at most 127 units: a count beyond is a damaged record.
      {"unit count 127", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 100, 127); }, 0},
      {"unit count 128", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 100, 128); }, 12},
      {"unit count 1,819,235,887", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 100, 1819235887u); }, 12},
      {"unit index -1", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 104, uint32_t(-1)); }, 13},
      {"unit index = count", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 104, 2); }, 14},
      {"input FIFO 0", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 108, 0); }, 15},
      {"output FIFO 0", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 112, 0); }, 16},
      {"delay -1", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 116, uint32_t(-1)); }, 17},
      {"delay 101", [](uint8_t* b) { Tavi44Utility_PutLE32(b + 116, 101); }, 18},
  };
  for (const Case& c : cases) {
    uint8_t bytes[512];
    Pack_Tavi44DeviceInformation(GoodRecord(), bytes);
    c.spoil(bytes);
    Tavi44UnitStatus s;
    // A fresh status object per case means nothing decoded in an earlier case carries over.
    EXPECT_EQ(s.EEPROMDecode(bytes, 512), c.status) << c.name;
  }
}

TEST(Tavi44UnitStatus, SerialNumberLengthFollowsTheDescriptor) {
  for (const char* serial : {"AB12CD34EF56GH7", "ABCDEFGHIJKL"}) {
    Tavi44DeviceInformation r = GoodRecord();
    std::strcpy(r.unit_serial_number, serial);
    uint8_t bytes[512];
    Pack_Tavi44DeviceInformation(r, bytes);
    Tavi44UnitStatus s;
    ASSERT_EQ(s.EEPROMDecode(bytes, 512), 0);
    EXPECT_STREQ(s.unit_serial_number, serial);
    // 15 characters give a descriptor of 32, and 12 characters give 26.
    EXPECT_EQ(bytes[0], 2 + 2 * std::strlen(serial));
  }
}

TEST(Tavi44UnitStatus, SignatureDecodesOnlyAfterVORN) {
  // Bytes 4-5 and 6-7 are little-endian: 0x3E00 = 15872 for the location and 0x0200 = 512 for the
  // length. Bytes 8, 10 and 11 give timer unit 5, firmware 9 and logic 4.
  uint8_t block[12] = {'V', 'O', 'R', 'N', 0x00, 0x3E, 0x00, 0x02, 5, 0, 9, 4};
  Tavi44UnitStatus s;
  ASSERT_EQ(s.SignatureReadDecode(block, 12), 0);
  EXPECT_EQ(s.device_information_location, 15872);
  EXPECT_EQ(s.device_information_length, 512);
  EXPECT_EQ(s.timer_unit, 5);
  EXPECT_EQ(s.firmware_revision, 9);
  EXPECT_EQ(s.logic_revision, 4);
  block[1] = 'Q';
  block[10] = 1;
  // With the marker broken the decode returns 2. The firmware revision keeps 9 even though byte 10
  // now holds 1.
  EXPECT_EQ(s.SignatureReadDecode(block, 12), 2);
  EXPECT_EQ(s.firmware_revision, 9);
}

TEST(Tavi44UnitStatus, SetupBuildsTheSequenceEntries) {
  Tavi44UnitStatus s;
  s.input_fifo_size = 3000;
  s.output_fifo_size = 1000;
  const int32_t in1[] = {1, 3}, in2[] = {2, 0}, out1[] = {1, 0}, out2[] = {0, 0};
  ASSERT_EQ(s.SetupAcquisition(2, in1, in2, out1, out2, 2, 0), 0);
  // in1 and in2 together have three nonzero codes, giving 3 input samples per frame. Only out1 has
  // one, giving 1 output sample.
  EXPECT_EQ(s.acquisition_input_frame_samples, 3);
  EXPECT_EQ(s.acquisition_output_frame_samples, 1);
  EXPECT_EQ(s.sequence_entries[0], 0x7024);  // ADC 0, ADC 1, DAC 0, no second output
  EXPECT_EQ(s.sequence_entries[1], 0x7705);  // ADC 2, both outputs none
  for (int i = 2; i < 8; ++i) EXPECT_EQ(s.sequence_entries[i], 0xFFFF);
  // 3000 input samples at 3 per frame give 1000 frames, and 1000 output samples at 1 per frame
  // give 1000.
  EXPECT_EQ(s.input_fifo_frames, 1000);
  EXPECT_EQ(s.output_fifo_frames, 1000);
  EXPECT_EQ(s.control_register, 0x02);
  EXPECT_EQ(s.frame_interval_count, 0);
}

TEST(Tavi44UnitStatus, SetupChecksIntervalTriggerAndCodes) {
  const int32_t zero[8] = {};
  const int32_t adc[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  struct Case {
    int32_t count;
    const int32_t* in2;
    int32_t interval;
    int32_t trigger;
    int32_t status;
    int32_t control;
    int32_t frame_interval;
  };
  const int32_t ad7both[] = {8, 9};
  const int32_t ad7external[] = {8, 0};
  const int32_t badcode[] = {3, 0};
  // Control 0x02 is bit 1 and 0x12 adds bit 4. The external case's 0x24 sets bits 2 and 5. The
  // expected frame intervals fit interval - count + 1: 10 - 4 + 1 = 7, and 65535 - 1 + 1 = 65535.
  // An interval equal to the count gives 0 with the counter off.
  const Case cases[] = {
      {4, zero, 10, 0, 0, 0x12, 7},       // interval above the entries: counter on
      {4, zero, 4, 0, 0, 0x02, 0},        // interval equal: counter off
      {4, zero, 3, 0, 27, -1, -1},        // interval below the entries
      {0, zero, 4, 0, 28, -1, -1},        // no entry
      {9, zero, 9, 0, 28, -1, -1},        // more than eight
      {2, ad7both, 2, 0, 2, -1, -1},      // ADC 7 from both sources
      {2, ad7external, 2, 1, 0, 0x24, 0}, // main board multiplexer, external trigger
      {2, badcode, 2, 0, 28, -1, -1},     // an odd ADC on the second slot
      {2, zero, 2, 2, 31, -1, -1},        // trigger mode 2
      {1, zero, 65535, 0, 0, 0x12, 65535},
      {1, zero, 65536, 0, 27, -1, -1},    // the count would not fit its 16 bits
  };
  for (const Case& c : cases) {
    Tavi44UnitStatus s;
    s.input_fifo_size = s.output_fifo_size = 1024;
    // Each case builds a fresh object with FIFO sizes of 1024. Only the first count elements of
    // the 8-element arrays are meant to be used.
    int32_t result = s.SetupAcquisition(c.count, adc, c.in2, zero, zero, c.interval, c.trigger);
    EXPECT_EQ(result, c.status) << c.count << " " << c.interval;
    // A value of -1 marks a failing case whose control register and frame interval are not
    // compared.
    if (c.control >= 0) {
      EXPECT_EQ(s.control_register, c.control) << c.interval;
    }
    if (c.frame_interval >= 0) {
      EXPECT_EQ(s.frame_interval_count, c.frame_interval) << c.interval;
    }
  }
}

}  // namespace
