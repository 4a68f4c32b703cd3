/*
 * Tests of the EEPROM routines against simulated chips. Paged chips sit on the command port, and
 * byte chips sit on the digital ports or answer through a Brio-2's clipping flag. The global Chip
 * names the simulated chip that SelectChip switches, so every test sets it through AddPaged,
 * AddByte or AddEEPROM_SimWorld before an EEPROM call. The tests check round trips of pages and
 * strings, transfer lengths, refusals with their error codes, the agreeing reads a version string
 * needs and the busy timeout. The last test places both kinds on a Tavi 4+4 unit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "daq/tests/SimBoardFixture.h"

namespace {

// Index returned by AddEEPROM_SimWorld; -1 until a chip is added.
int32_t Chip = -1;
int32_t Selections = 0;
// Passed to the EEPROM routines as their select callback; it counts calls and switches the current
// chip.
void SelectChip(bool on)
{
  ++Selections;
  SelectEEPROM_SimWorld(Chip, on);
}

class VornEEPROMTest : public SimBoardFixture {
 protected:
  // The paged EEPROM of a Kova amplifier: lines on the command port, data-out
  // on bit 15 of the amplifier port input.
  void AddPaged()
  {
    SimEEPROMConfig config;
    config.kind = SimEEPROMKind::Paged;
    config.device = device_;
    config.out_port = 9;
    config.in_port = 16;  // the Brio-3's one digital input word
    config.do_bit = 15;
    config.selected = false;
    // ASSERT_GE in a void helper only leaves the helper, so a test goes on after a failed add.
    Chip = AddEEPROM_SimWorld(config);
    ASSERT_GE(Chip, 0);
  }
  // The probe selector's byte EEPROM on the digital ports (line kind 3), or on
  // a Brio-2 answering through the clipping flag of input 0.
  void AddByte(bool clipping)
  {
    SimEEPROMConfig config;
    config.kind = SimEEPROMKind::Byte;
    config.size = 128;
    config.device = device_;
    // With clipping the lines use port 9 and data comes back through input 0's clipping flag;
    // otherwise they use port 8 with no clipping input (-1).
    config.out_port = clipping ? 9 : 8;
    config.in_port = 16;
    config.do_bit = 14;
    config.clip_input = clipping ? 0 : -1;
    Chip = AddEEPROM_SimWorld(config);
    ASSERT_GE(Chip, 0);
  }
};

TEST_F(VornEEPROMTest, PagesWrittenAreReadBackEqual)
{
  Open(SimBoardKind::Brio3);
  AddPaged();
  std::vector<uint8_t> data(512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  // The message starts non-empty so the check below shows that success clears it.
  char message[128] = "old";
  ASSERT_TRUE(WritePagesToEEPROM_VornEEPROM(1, data.data(), 512, SelectChip, 0, 17, 9, message))
      << message << " error " << int(Error_VornEEPROM);
  EXPECT_STREQ(message, "");
  const std::vector<uint8_t> chip = EEPROMContents_SimWorld(Chip);
  ASSERT_GE(chip.size(), 768u);
  // Page 1 of 256 bytes starts at byte 256, so 512 bytes fill pages 1 and 2, bytes 256 to 767 of
  // the chip.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.begin() + 256));

  // Filled with 0xEE so that any byte the read leaves out fails the comparison.
  std::vector<uint8_t> back(512, 0xEE);
  ASSERT_TRUE(ReadPagesFromEEPROM_VornEEPROM(1, back.data(), 512, SelectChip, 0, 17, 9, message)) << message;
  EXPECT_EQ(back, data);
}

TEST_F(VornEEPROMTest, APageWriteIsOneTransferOf8324Samples)
{
  Open(SimBoardKind::Brio3);
  AddPaged();
  std::vector<uint8_t> data(256, 0x5A);
  StartCapture_SimWorld();
  ASSERT_TRUE(WritePageToEEPROM_VornEEPROM(256, data.data(), 256, SelectChip, 0, 17, 9));
  std::vector<size_t> lengths;
  for (const SimPortRun& run : CapturedRuns_SimWorld())
    if (run.port == 9 && !run.samples.empty()) lengths.push_back(run.samples.size());
  // Write enable, write, write disable.
  ASSERT_EQ(lengths.size(), 3u);
  // Write enable and write disable are each 2 * (1 + 16 + 1) = 36 samples; the page write itself
  // is 8324.
  EXPECT_EQ(lengths[0], 2u * (1 + 16 + 1));
  EXPECT_EQ(lengths[1], 8324u);
  EXPECT_EQ(lengths[2], 2u * (1 + 16 + 1));
}

TEST_F(VornEEPROMTest, BadPagesAndAClosedInterfaceAreRefused)
{
  uint8_t data[300] = {};
  char message[128];
  struct Case {
    int32_t address, size;
    uint8_t error;
  };
  // Nothing is opened here, yet the first two cases report address and size errors. The address
  // and size are therefore checked before whether the interface is open.
  const Case cases[] = {{100, 256, BadAddress_VornEEPROM}, {256, 300, PageTooLarge_VornEEPROM},
                        {0, 256, NotOpen_VornEEPROM}};
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePageToEEPROM_VornEEPROM(c.address, data, c.size, SelectChip, 0, 17, 9));
    EXPECT_EQ(Error_VornEEPROM, c.error);
    EXPECT_FALSE(ReadPageFromEEPROM_VornEEPROM(c.address, data, c.size, SelectChip, 0, 17, 9));
    EXPECT_EQ(Error_VornEEPROM, c.error);
  }
  EXPECT_FALSE(WritePagesToEEPROM_VornEEPROM(0, data, 256, SelectChip, 0, 17, 9, message));
  // The page-set calls put the failure and its error code into the message.
  EXPECT_STREQ(message, "Writing to EEPROM.failed, error: 3");
  EXPECT_FALSE(ReadPagesFromEEPROM_VornEEPROM(0, data, 256, SelectChip, 0, 17, 9, message));
  EXPECT_STREQ(message, "Reading from EEPROM failed, error: 3");
}

TEST_F(VornEEPROMTest, StringsReadBackEqualWithADigitalInput)
{
  Open(SimBoardKind::Brio3);
  AddByte(false);
  char text[32] = "Kova-6 EPC 1.2";
  // The string goes to the start of the byte chip with its terminating 0.
  ASSERT_TRUE(WriteStringToEEPROM_VornEEPROM(text, SelectChip, false, true, 3, 16, 8))
      << int(Error_VornEEPROM);
  const std::vector<uint8_t> chip = EEPROMContents_SimWorld(Chip);
  EXPECT_EQ(std::memcmp(chip.data(), text, std::strlen(text) + 1), 0);
  char back[32];
  std::memset(back, 'x', sizeof back);
  ASSERT_TRUE(ReadStringFromEEPROM_VornEEPROM(back, SelectChip, false, true, 3, 16, 8));
  EXPECT_STREQ(back, text);
  char version[10];
  ASSERT_TRUE(ReadVersionString_VornEEPROM(version, SelectChip, false, 3, 16, 8));
  // The version buffer holds 10 chars, so "Kova-6 EPC 1.2" comes back cut to its first 9 and a 0.
  EXPECT_STREQ(version, "Kova-6 EP");

  // The empty string is one 0 byte at address 0.
  ASSERT_TRUE(WriteStringToEEPROM_VornEEPROM("", SelectChip, false, true, 3, 16, 8));
  EXPECT_EQ(EEPROMContents_SimWorld(Chip)[0], 0);
  // Byte 1 keeps 'o' from the earlier "Kova-6 ..." text, showing that nothing after the 0 was
  // written.
  EXPECT_EQ(EEPROMContents_SimWorld(Chip)[1], uint8_t('o'));
}

TEST_F(VornEEPROMTest, StringsReadBackEqualThroughClipping)
{
  Open(SimBoardKind::Brio2);
  AddByte(true);
  // The chip select is a line bit here (no selection per byte). Parts
  // separated by single 0 bytes, ended by a double 0.
  char text[16] = {'a', 'b', 0, 'c', 0, 0, 'z'};
  ASSERT_TRUE(WriteStringToEEPROM_VornEEPROM(text, SelectChip, false, false, 0, 0, 9)) << int(Error_VornEEPROM);
  const std::vector<uint8_t> chip = EEPROMContents_SimWorld(Chip);
  // The write with the flag false went on past the single 0 between parts.
  EXPECT_EQ(std::vector<uint8_t>(chip.begin(), chip.begin() + 5), (std::vector<uint8_t>{'a', 'b', 0, 'c', 0}));
  char back[16];
  std::memset(back, 'x', sizeof back);
  ASSERT_TRUE(ReadStringFromEEPROM_VornEEPROM(back, SelectChip, false, false, 0, 0, 9));
  EXPECT_EQ(std::memcmp(back, text, 5), 0);
  // Stopping at the first 0 gives the first part only.
  std::memset(back, 'x', sizeof back);
  ASSERT_TRUE(ReadStringFromEEPROM_VornEEPROM(back, SelectChip, false, true, 0, 0, 9));
  EXPECT_STREQ(back, "ab");
}

// A version string whose first read disagrees with the second: the chip
// changes its answer after the first read (three bytes, three selections).
int32_t ByteSelections = 0;
// Replaces the chip's image with "V2" on its third selection, the last byte of the first
// three-byte read.
void SelectChangingChip(bool on)
{
  SelectEEPROM_SimWorld(Chip, on);
  if (on && ++ByteSelections == 3) {
    std::vector<uint8_t> image(128, 0xFF);
    image[0] = 'V';
    image[1] = '2';
    image[2] = 0;
    SetEEPROMContents_SimWorld(Chip, image);
  }
}

TEST_F(VornEEPROMTest, AVersionStringNeedsTwoReadsThatAgree)
{
  Open(SimBoardKind::Brio2);
  AddByte(true);
  std::vector<uint8_t> image(128, 0xFF);
  image[0] = 'V';
  image[1] = '1';
  image[2] = 0;
  SetEEPROMContents_SimWorld(Chip, image);
  ByteSelections = 0;
  char version[10];
  ASSERT_TRUE(ReadVersionString_VornEEPROM(version, SelectChangingChip, true, 0, 0, 9)) << int(Error_VornEEPROM);
  EXPECT_STREQ(version, "V2");
  // The first read sees "V1" and later reads see "V2"; the result "V2" comes after 12 selections.
  EXPECT_EQ(ByteSelections, 12) << "four reads of three bytes";
}

TEST_F(VornEEPROMTest, AStringThatFillsItsArrayIsWrittenWithoutReadingPastIt)
{
  Open(SimBoardKind::Brio3);
  AddByte(false);
  struct {
    char text[4];
    char after[4];
  } memory = {{'a', 'b', 'c', 'd'}, {'Z', 'Z', 0, 0}};
  ASSERT_TRUE(WriteStringToEEPROM_VornEEPROM(memory.text, SelectChip, false, false, 3, 16, 8))
      << int(Error_VornEEPROM);
  const std::vector<uint8_t> chip = EEPROMContents_SimWorld(Chip);
  // Only the four chars and one 0 are written; the 'Z' bytes after the array stay off the chip,
  // and byte 5 keeps the erased 0xFF.
  EXPECT_EQ(std::vector<uint8_t>(chip.begin(), chip.begin() + 6), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 0, 0xFF}));
}

TEST_F(VornEEPROMTest, AChipThatStaysBusyEndsTheWriteWithError1)
{
  Open(SimBoardKind::Brio2);
  AddByte(true);
  SetEEPROMStuckBusy_SimWorld(Chip, true);
  const double start = Now_SysClock();
  EXPECT_FALSE(WriteStringToEEPROM_VornEEPROM("x", SelectChip, false, true, 0, 0, 9));
  EXPECT_EQ(Error_VornEEPROM, NotReady_VornEEPROM);
  // The write fails with NotReady after about 0.1 s, checked to within 0.05 s.
  EXPECT_NEAR(Now_SysClock() - start, 0.1, 0.05) << "gives up after 0.1 s";
}

}  // namespace

#include "daq/tests/Tavi44Fixture.h"

namespace {

class VornEEPROMTavi44Test : public Tavi44Fixture {
 protected:
  void TearDown() override
  {
    // The interface is shut down before the fixture's own teardown.
    Shutdown_Brio();
    Tavi44Fixture::TearDown();
  }
};

// On a Tavi 4+4 data-out is bit 12 of the amplifier port input; the probe
// selector's line kind 3 reads bit 14 of the digital input on any interface.
TEST_F(VornEEPROMTavi44Test, DataOutBitsOfTheTavi44)
{
  SimTavi44Unit* unit = AddUnit(0);
  ASSERT_NE(unit, nullptr);
  // The modules are initialised in this order before the interface opens as a Tavi 4+4.
  InitModule_BrioBase();
  InitModule_Brio();
  InitModule_VornBoards();
  InitModule_VornEEPROM();
  ASSERT_TRUE(InitInterface_Brio(Tavi44_Brio)) << ErrorText_BrioBase;
  SimEEPROMConfig paged;
  paged.device = WorldDevice_SimTavi44(unit);
  paged.out_port = 9;
  paged.in_port = 17;
  paged.do_bit = 12;
  paged.selected = false;
  Chip = AddEEPROM_SimWorld(paged);
  ASSERT_GE(Chip, 0);
  std::vector<uint8_t> data(256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(255 - i);
  char message[128];
  // Page 2 starts at byte 512 of the paged chip.
  ASSERT_TRUE(WritePagesToEEPROM_VornEEPROM(2, data.data(), 256, SelectChip, 0, 17, 9, message)) << message;
  std::vector<uint8_t> back(256);
  ASSERT_TRUE(ReadPagesFromEEPROM_VornEEPROM(2, back.data(), 256, SelectChip, 0, 17, 9, message)) << message;
  EXPECT_EQ(back, data);

  SimEEPROMConfig small;
  small.kind = SimEEPROMKind::Byte;
  small.size = 128;
  small.device = WorldDevice_SimTavi44(unit);
  small.out_port = 8;
  small.in_port = 16;
  small.do_bit = 14;
  // Chip now names the byte chip; the paged chip stays in the world.
  Chip = AddEEPROM_SimWorld(small);
  ASSERT_GE(Chip, 0);
  ASSERT_TRUE(WriteStringToEEPROM_VornEEPROM("Probe 3", SelectChip, false, true, 3, 16, 8)) << int(Error_VornEEPROM);
  char name[20];
  ASSERT_TRUE(ReadStringFromEEPROM_VornEEPROM(name, SelectChip, false, true, 3, 16, 8));
  EXPECT_STREQ(name, "Probe 3");
}

}  // namespace
