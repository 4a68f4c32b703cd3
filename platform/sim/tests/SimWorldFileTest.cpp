/*
 * Tests that a world file builds the simulated lab and that a bad one is refused. Each test writes
 * text into the fixture's folder with Write, passes the path to Load_SimWorld, and then checks the
 * result through the SimWorld queries, converter and digital I/O calls and per-instrument
 * accessors. A refused file must make Load_SimWorld return false, leave a message that starts with
 * the line number at fault, and leave DeviceCount_SimWorld at 0. The tests rely on the fixture's
 * attached world and folder_, and the order attach, load, then stop or detach matters. Converter
 * values are compared in codes of 3200 per volt.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sim/SimBrio.h"
#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimLight.h"
#include "platform/sys/SysClock.h"
#include "platform/sim/SimZento70.h"
#include "platform/sim/SimZento5x.h"
#include "platform/sim/tests/SimWorldFixture.h"

// Adds only a helper for writing world files; the attached world and the folder come from
// SimWorldFixture.
class SimWorldFile : public SimWorldFixture {
 protected:
  // Every call writes to the same test.world, so each case replaces the last. Binary mode keeps
  // the bytes exactly as given, NULs and line ends included. The temporary stream is flushed and
  // closed at the end of its statement, so the file is complete before the path is returned.
  std::string Write(const std::string& text) {
    const std::string path = folder_ + "/test.world";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(SimWorldFile, BuildsTheBoardsChipsAndCellsItNames) {
  // The file has two [board] sections and then an [eeprom] and a [cell]. The racks board gives no
  // number, and the test finds it under 0. Text after '#' is a comment, both on a line of its own
  // and after a value.
  const std::string path = Write(
      "# two boards\n"
      "[board]\n"
      "kind = brio3   # the first\n"
      "number = 65537\n"
      "adc2.gain = 1.003\n"
      "dac2.offset = -0.004\n"
      "noise = 0\n"
      "rell5 = yes\n"
      "[board]\n"
      "kind = racks\n"
      "racks = 2\n"
      "serial2 = 0x12345678\n"
      "link_failures = -1\n"
      "loopback = no\n"
      "[eeprom]\n"
      "kind = byte\n"
      "board = 1\n"
      "out_port = 8\n"
      "in_port = 16\n"
      "do_bit = 15\n"
      "[cell]\n"
      "board = 1\n"
      "command = 1\n"
      "monitor = 1\n"
      "rs = 1e7\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  // A load that succeeds leaves the message empty, so warnings would also fail this test.
  EXPECT_TRUE(message.empty());
  // FindBoard_SimWorld returns a negative index when no board of that kind and number exists,
  // hence the ASSERT_GE checks before the indices are used.
  const int32_t brio = FindBoard_SimWorld(SimBoardKind::Brio3, 65537);
  const int32_t racks = FindBoard_SimWorld(SimBoardKind::Racks, 0);
  ASSERT_GE(brio, 0);
  ASSERT_GE(racks, 0);
  // The boolean picks the side: false for the input converter (adc2.gain) and true for the output
  // (dac2.offset). The channel number is the one written in the key.
  EXPECT_DOUBLE_EQ(ConverterError_SimWorld(brio, false, 2).gain, 1.003);
  EXPECT_DOUBLE_EQ(ConverterError_SimWorld(brio, true, 2).offset, -0.004);
  EXPECT_EQ(BoardConfig_SimWorld(racks).serial2, 0x12345678u);
  EXPECT_EQ(BoardConfig_SimWorld(racks).link_failures, -1);
  // Looped back on the Brio-3 (with its errors), not on the racks.
  WriteDac_SimWorld(brio, 2, 3200, 0);
  // Code 3200 is 1 V, and the output offset adds -0.004 V, giving 0.996 V. Read back through gain
  // 1.003 that is 0.99899 V, or 3196.76 codes, which rounds to 3197.
  EXPECT_EQ(ReadAdc_SimWorld(brio, 2, 0), static_cast<int16_t>(std::lround(1.003 * (1.0 - 0.004) * 3200)));
  WriteDac_SimWorld(racks, 2, 3200, 0);
  // The racks board has loopback = no, so its input reads 0 whatever its output holds.
  EXPECT_EQ(ReadAdc_SimWorld(racks, 2, 0), 0);
  // The cell sits between output 1 and input 1: a step gives a current.
  WriteDac_SimWorld(brio, 1, 320, 0);
  // The [cell] ties board 1's output 1 to its input 1 through rs = 1e7, so the input is not 0
  // after a 0.1 V step.
  EXPECT_NE(ReadAdc_SimWorld(brio, 1, 0), 0);
  // The byte chip answers on input 16 bit 15 (pulled up while its select
  // line is low) and the Rell5 box follows output bit 15 on bit 14.
  WriteDigital_SimWorld(brio, 8, 0x0000, 0);
  // With output port 8 all low, only bit 15 of input port 16 is set.
  EXPECT_EQ(ReadDigital_SimWorld(brio, 16, 0), 0x8000);
  WriteDigital_SimWorld(brio, 8, 0x8000, 0);
  // Setting output bit 15 adds bit 14 (0x4000) to the earlier 0x8000.
  EXPECT_EQ(ReadDigital_SimWorld(brio, 16, 0), 0xC000);
}

TEST_F(SimWorldFile, BadFilesAreRefusedWithTheirLineAndBuildNothing) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages are matched as substrings, so some cases give only the start of the text. A check on
  // a whole section, such as a missing kind, a byte size or missing keys, points at the section's
  // header line and not at a key line.
  const Case cases[] = {
      {"kind = brio3\n", "line 1: a key before the first section."},
      {"[board]\nkind = brio4\n", "line 2: board kind must be brio2, brio3 or racks."},
      {"[board]\n", "line 1: [board] needs a kind."},
      {"[board]\nkind = brio3\nnumber = -1\n", "line 3: \"number\" needs a whole number from 0 to 65791."},
      {"[board]\nkind = brio3\nnumber = 1x\n", "line 3: \"number\" needs a whole number"},
      {"[board]\nkind = brio3\nadc16.gain = 1\n", "line 3: unknown key \"adc16.gain\""},
      {"[board]\nkind = brio3\ndac0.gain = 5\n", "line 3: \"dac0.gain\" needs a number from 0.5 to 2."},
      {"[board]\nkind = brio3\nnoise = nan\n", "line 3: \"noise\" needs a number"},
      {"[board]\nkind = brio3\ndead = maybe\n", "line 3: \"dead\" needs yes or no."},
      {"[board]\nkind = racks\nracks = 3\n", "line 3: \"racks\" needs a whole number from 1 to 2."},
      {"[board]\nkind = brio3\n[board]\nkind = brio3\n", "line 3: two boards of one kind with the same number."},
      {"[eeprom]\nkind = paged\n", "line 1: [eeprom] before any [board]."},
      {"[board]\nkind = brio3\n[eeprom]\nkind = paged\nfile = ../../etc/passwd\n",
       "line 5: \"file\" needs a plain file name (no folders)."},
      {"[board]\nkind = brio3\n[eeprom]\nkind = paged\nboard = 2\n", "line 5: \"board\" needs a whole number from 1 to 1."},
      {"[board]\nkind = brio3\n[eeprom]\nkind = byte\nsize = 256\n", "line 3: a byte EEPROM holds at most 128 bytes."},
      {"[board]\nkind = brio3\n[cell]\ncommand = 9\n", "line 4: \"command\" needs a whole number from 0 to 7."},
      {"[board]\nkind = brio3\n[cell]\nmodel = wire\n", "line 4: model is cell, resistor or open."},
      {"[board]\nkind = brio3\n[cell]\nmonitor_tau = -1\n", "line 4: \"monitor_tau\" needs a number from 0 to 1."},
      {"[board]\nkind = brio3\n[cell]\ncommand_tau = 2\n", "line 4: \"command_tau\" needs a number from 0 to 1."},
      {"[amplifier]\n", "line 1: unknown section [amplifier] (board, eeprom, cell, tavi44, kova6, zento50, zento70, echem, zento80, light, fluorcell, camera)."},
      {"[zento70]\nletter = N\n", "line 1: [zento70] needs either \"board\" or \"tavi44\"."},
      {"[board]\nkind = brio3\n[zento70]\nboard = 1\nletter = O\n", "line 5: \"letter\" needs one letter from A to N."},
      {"[board]\nkind = brio3\n[zento70]\nboard = 1\ndisk_cell = 1\n", "line 5: [zento70] names a cell before any [echem]."},
      {"[board]\nkind = brio3\n[zento70]\nboard = 1\ncurrent_offset12 = 0\n", "line 5: unknown key \"current_offset12\""},
      {"[board]\nkind = brio3\n[zento70]\nboard = 1\nring.current_gain3 = 2\n", "line 5: \"ring.current_gain3\" needs a number from 0.9"},
      {"[board]\nkind = brio3\n[zento70]\nboard = 1\neeprom = huge\n", "line 5: \"eeprom\" needs large, small or none."},
      {"[board]\nkind = brio3\n[zento70]\nboard = 1\n[zento70]\nboard = 1\n", "line 5: two Zento 70 potentiostats on one port."},
      {"[echem]\nrs = -1\n", "line 2: \"rs\" needs a number from"},
      {"[echem]\nrl = 1\n", "line 2: unknown key \"rl\" in [echem]."},
      {"[echem]\nn = 5\n", "line 2: \"n\" needs"},
      {"[echem]\nalpha = 1\n", "line 2: \"alpha\" needs a number from"},
      {"[zento50]\n", "line 1: [zento50] before any [board]."},
      {"[zento50]\ntavi44 = 1\n", "line 2: [zento50] names a Tavi 4+4 before any [tavi44]."},
      {"[tavi44]\n[zento50]\nboard = 1\n", "line 3: [zento50] names a board before any [board]."},
      {"[board]\nkind = brio3\n[tavi44]\n[zento50]\nboard = 1\ntavi44 = 1\n",
       "line 4: [zento50] needs either \"board\" or \"tavi44\"."},
      {"[board]\nkind = brio3\n[zento50]\nletter = D\n", "line 4: \"letter\" needs A, B or C."},
      {"[board]\nkind = brio3\n[zento50]\nserial = 12345\n", "line 4: \"serial\" needs six digits."},
      {"[board]\nkind = brio3\n[zento50]\ncell2.rs = 10\n", "line 3: [zento50] has a cell2 but one board."},
      {"[board]\nkind = brio3\n[zento50]\nb1.gain = 1\n", "line 4: unknown key \"b1.gain\" in [zento50]."},
      {"[board]\nkind = brio3\n[zento50]\nfile1 = ../z.eep\n", "line 4: \"file1\" needs a plain file name"},
      {"[kova6]\n", "line 1: [kova6] before any [board]."},
      {"[board]\nkind = brio3\n[kova6]\nletter = q\nserial = 1\n", "line 4: \"letter\" needs one capital letter."},
      {"[board]\nkind = brio3\n[kova6]\nletter = Q\nserial = 12345678\n", "line 5: \"serial\" needs one to six digits."},
      {"[board]\nkind = brio3\n[kova6]\nletter = Q\n", "line 3: [kova6] needs both \"letter\" and \"serial\""},
      {"[board]\nkind = brio3\n[kova6]\nlatch = 4\n", "line 4: \"latch\" needs a whole number from 0 to 3."},
      {"[board]\nkind = brio3\n[kova6]\ncell_cm = -1e-12\n", "line 4: \"cell_cm\" needs a number from 0 to"},
      {"[board]\nkind = brio3\n[kova6]\npipette_tau = 0\n", "line 4: \"pipette_tau\" needs a number from"},
      {"[board]\nkind = brio3\n[kova6]\nfile = a/b.eep\n", "line 4: \"file\" needs a plain file name (no folders)."},
      {"[board]\nkind = brio3\n[kova6]\n[kova6]\n", "line 4: two Kova 6 boards on one latch bit of a board."},
      {"[board]\nkind = brio3\n[kova6]\nprobe = bath\n", "line 4: \"probe\" needs pipette, shielded or model."},
      {"[board]\nkind = brio3\n[kova6]\nmux_amp_gain = 3\n", "line 4: \"mux_amp_gain\" needs a number from"},
      {"[board]\nkind = brio3\n[kova6]\ncslow_switch5 = 1\n", "line 4: unknown key \"cslow_switch5\" in [kova6]."},
      {"[board]\nkind = brio3\n[kova6]\nhf_gain1 = 2\n", "line 4: \"hf_gain1\" needs a number from"},
      {"[board]\nkind = brio3\n[kova6]\nf2_old = maybe\n", "line 4: \"f2_old\" needs yes or no."},
      {"[board]\nkind = brio3\n[kova6]\nhf_gain0 = 1\n", "line 4: unknown key \"hf_gain0\" in [kova6]."},
      {"[kova6]\ntavi44 = 1\n", "line 2: [kova6] names a Tavi 4+4 before any [tavi44]."},
      {"[tavi44]\n[kova6]\nboard = 1\n", "line 3: [kova6] names a board before any [board]."},
      {"[board]\nkind = brio3\n[tavi44]\n[kova6]\nboard = 1\ntavi44 = 1\n",
       "line 4: [kova6] needs either \"board\" or \"tavi44\"."},
      {"[tavi44]\n[kova6]\ntavi44 = 1\n[kova6]\ntavi44 = 1\n", "line 4: two Kova 6 boards on one latch bit of a board."},
      {"[tavi44]\nunits = 3\n", "line 2: \"units\" needs a whole number from 1 to 2."},
      {"[tavi44]\ninput10.gain = 1\n", "line 2: unknown key \"input10.gain\" in [tavi44]."},
      {"[tavi44]\n[tavi44]\n", "line 2: two Tavi 4+4 devices with the same number."},
      {"[board\n", "line 1: a section name ends with ]."},
      {"[board]\nkind brio3\n", "line 2: expected key = value."},
  };
  // Each case runs on a fresh file and must build nothing, even when the sections before the
  // faulty line were valid.
  for (const Case& c : cases) {
    std::string message;
    EXPECT_FALSE(Load_SimWorld(Write(c.text), message)) << c.text;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(DeviceCount_SimWorld(), 0) << c.text;
  }
}

TEST_F(SimWorldFile, AnEchemCellCarriesItsCoupleAndDrift) {
  // Keys may be indented, as "  cdl = 1.4e-6" shows.
  const std::string path = Write(
      "[echem]\n"
      "rs = 10\n  cdl = 1.4e-6\n  n = 1\n  e0 = 0.2\n  k0 = 0.01\n  alpha = 0.4\n"
      "d_o = 7e-6\n  d_r = 6e-6\n  c_o = 0.5\n  c_r = 1\n  area = 0.0314\n  temperature = 37\n"
      "drift_rate = 1e-4\n  drift_tau = 30\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  // Index 0 is the first [echem] in the file.
  const SimEchemCellConfig c = Config_SimEchemCell(0);
  EXPECT_EQ(c.n, 1);
  // Exact equality checks that each value reaches the config exactly as parsed, with no
  // conversion; temperature stays 37 as written.
  EXPECT_EQ(c.e0, 0.2);
  EXPECT_EQ(c.k0, 0.01);
  EXPECT_EQ(c.alpha, 0.4);
  EXPECT_EQ(c.d_o, 7e-6);
  EXPECT_EQ(c.d_r, 6e-6);
  EXPECT_EQ(c.c_o, 0.5);
  EXPECT_EQ(c.c_r, 1.0);
  EXPECT_EQ(c.area, 0.0314);
  EXPECT_EQ(c.temperature, 37.0);
  EXPECT_EQ(c.drift_rate, 1e-4);
  EXPECT_EQ(c.drift_tau, 30.0);
}

TEST_F(SimWorldFile, AZento70DrivesItsCellAndCarriesItsFactoryEEPROM) {
  // disk_cell = 1 counts [echem] sections from 1, and file = zn7.eep names the EEPROM image kept
  // in the folder.
  const std::string path = Write(
      "[board]\n"
      "kind = brio3\n"
      "[echem]\n"
      "rs = 50\n"
      "eoc = 0.25\n"
      "[zento70]\n"
      "board = 1\n"
      "letter = H\n"
      "serial = 424242\n"
      "file = zn7.eep\n"
      "booster = 1\n"
      "overload_ring = yes\n"
      "ring_mux_gain = 0.5\n"
      "current_offset3 = 0.01\n"
      "ring.voltage_offset0 = -0.02\n"
      "disk_cell = 1\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  const SimZento70Config c = Config_SimZento70(0);
  EXPECT_EQ(c.letter, 'H');
  EXPECT_EQ(c.booster, 1);
  EXPECT_EQ(c.ring.mux_gain, 0.5);
  EXPECT_EQ(c.disk.current_offset[3], 0.01);
  EXPECT_EQ(c.ring.voltage_offset[0], -0.02);
  // The disk's cell index leads back to the [echem] config, whose eoc of 0.25 is the one from the
  // file.
  EXPECT_EQ(Config_SimEchemCell(c.disk.cell).eoc, 0.25);
  // A ring with no cell named holds -1.
  EXPECT_EQ(c.ring.cell, -1);
  // Letters up to H report the ring's overload on bit 9.
  EXPECT_EQ(ReadDigital_SimWorld(0, 16, 0.0) & 0x0201, 0x0200);
  const std::vector<uint8_t> image = EEPROMContents_SimWorld(EEPROM_SimZento70(0));
  ASSERT_EQ(image.size(), 65536u);
  // Building the string from the raw pointer reads up to the first NUL, so this also checks that
  // the text is NUL-terminated inside the image.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())), "EEPROM_ZN");
  // The identity is the serial followed by the letter: "424242" and 'H'.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 16)), "424242H");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 1024)), "ZN_ScaleID");
  EXPECT_EQ(image[1024 + 44], 1);
  // The factory trimmed range 3's current offset of 10 mV: 200 codes of 50 uV.
  const uint8_t* scale = image.data() + 1024 + 64;
  // The value is stored little-endian, low byte first at offset 86 of the scale block and high
  // byte at 87.
  EXPECT_EQ(scale[80 + 6] | (scale[80 + 7] << 8), 2047 + 200);
  EXPECT_EQ(scale[13], 'H');
  // The image is written into the world's folder under the name given by file.
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/zn7.eep"));
  // Switch pairs go out at their even address, the odd one in the high
  // nibble: cell switch A of 33, then the working electrode (A of 39).
  WriteDac_SimWorld(0, 3, 3200, 1.0);  // 1 V command
  // Each word is sent first with bit 14 set and then with it clear, as the Bus helper below does.
  for (uint16_t word : {0x2010, 0x2610}) {
    WriteDigital_SimWorld(0, 9, uint16_t(word | 0x4000), 1.0);
    WriteDigital_SimWorld(0, 9, word, 1.0);
  }
  EXPECT_EQ(Register_SimZento70(0, 33), 1);
  // The conversion at t = 1.5 takes place before the cell's current is asked for at that same
  // time.
  ReadAdc_SimWorld(0, 5, 1.5);
  EXPECT_GT(Current_SimEchemCell(c.disk.cell, 1.5), 0.0) << "driven above its open-circuit potential";
}

TEST_F(SimWorldFile, OversizeAndLongLinesAndMissingFilesAreRefused) {
  std::string message;
  // 70000 bytes is more than 64 KB (65536), so the file is refused before any line is parsed.
  EXPECT_FALSE(Load_SimWorld(Write(std::string(70000, '#')), message));
  EXPECT_NE(message.find("larger than 64 KB"), std::string::npos) << message;
  // The limit also applies to comment lines: "# " plus 300 characters is 302.
  EXPECT_FALSE(Load_SimWorld(Write("[board]\n# " + std::string(300, 'x') + "\n"), message));
  EXPECT_NE(message.find("line 2: longer than 256 characters."), std::string::npos) << message;
  // The length 23 is given explicitly so that the NUL is kept: 8 bytes of "[board]\n", 13 of "kind
  // = brio3\n", then the NUL and a newline. A C string would stop at the NUL.
  EXPECT_FALSE(Load_SimWorld(Write(std::string("[board]\nkind = brio3\n\0\n", 23)), message));
  EXPECT_NE(message.find("line 3: holds a NUL character."), std::string::npos) << message;
  EXPECT_FALSE(Load_SimWorld(folder_ + "/none.world", message));
  EXPECT_NE(message.find("cannot be read."), std::string::npos) << message;
  // With no world attached, even a valid file is refused.
  Detach_SimWorld();
  EXPECT_FALSE(Load_SimWorld(Write("[board]\nkind = brio2\n"), message));
  EXPECT_NE(message.find("no world is attached."), std::string::npos) << message;
  // Attaches the world to folder_ again, so it is attached when the test ends.
  EXPECT_TRUE(Attach_SimWorld(folder_));
}

TEST_F(SimWorldFile, TaviDevicesComeWithTheirErrorsLoopBackAndVolumes) {
  const std::string path = Write(
      "[tavi44]\n"
      "number = 3\n"
      "units = 2\n"
      "input2.gain = 1.01\n"
      "loopback = yes\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  // Each unit gets a folder named with the device number and its unit number, 3-1 and 3-2.
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/VORN Tavi44 3-1"));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/VORN Tavi44 3-2"));
  // The two units become devices 0 and 1.
  ASSERT_EQ(DeviceCount_SimWorld(), 2);
  for (int32_t device = 0; device < 2; ++device) {
    // input2.gain lands on channel index 1, so the Tavi's input keys count from 1. The Brio's
    // adc2.gain landed on channel 2.
    EXPECT_DOUBLE_EQ(ConverterError_SimWorld(device, false, 1).gain, 1.01);
    // The others keep their defaults.
    EXPECT_DOUBLE_EQ(ConverterError_SimWorld(device, false, 0).gain, InputError_SimTavi44(1).gain);
    WriteDac_SimWorld(device, 3, 3200, 0);
    const SimConverterError out = ConverterError_SimWorld(device, true, 3);
    const SimConverterError in = ConverterError_SimWorld(device, false, 3);
    // Code 3200 makes the output out.gain + out.offset volts; loopback sends that through the
    // input's gain and offset, and 3200 turns it back into codes.
    EXPECT_EQ(ReadAdc_SimWorld(device, 3, 0), std::lround((in.gain * (out.gain + out.offset) + in.offset) * 3200));
  }
}

// The truths a calibration measures come from the world file: at power-on
// (every register 0) the multiplexer shows the reference (channel 0) with
// the pipette-offset DAC at 0, through its amplifier's gain and offset.
TEST_F(SimWorldFile, AKovaSixTakesTheTruthsItsCalibrationMeasures) {
  const std::string path = Write(
      "[board]\n"
      "kind = brio3\n"
      "[kova6]\n"
      "probe = shielded\n"
      "ref_gain_trim = yes\n"
      "mux_amp_gain = 1.25\n"
      "mux_offset = 0.01\n"
      "stim_gain = 0.2\n"
      "stim_offset = 0.05\n"
      "vp_zero = 2000\n"
      "vp_slope = 10000\n"
      "vp_probe_offset = 0.03\n"
      "cslow_switch4 = 30000\n"
      // The filters, capacitors, HF step errors, current-clamp nulls, noise.
      "f1_corner1 = 28e3\nf2_k0 = 0.011\nf2_old = yes\nf2_zero1 = 80\ninj_cap1 = 9.5e-12\n"
      "hf_main_tau2 = 400e-6\nhf_err_amp1_1 = 0.05\nhf_gain2 = 0.9\ncc_zero3 = 2000\ncurrent_noise = 1e-12\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  const int32_t out = Net_SimWorld("Kova6 0.0 mux out");
  // With the given values, 0.05 × 0.2 - 0.2 + 0.03 is -0.16; times 1.25 that is -0.2, and adding
  // 0.01 gives -0.19 V.
  EXPECT_NEAR(NetVolts_SimWorld(out, 1.0), 1.25 * (0.05 * 0.2 - 0.2 + 0.03) + 0.01, 1e-12);
}

TEST_F(SimWorldFile, AKovaSixHangsOnItsBoardWithItsIdentityCellAndFaults) {
  const std::string path = Write(
      "[board]\n"
      "kind = brio3\n"
      "[kova6]\n"
      "board = 1\n"
      "latch = 1\n"
      "letter = Q\n"
      "serial = 4711\n"
      "file = kova6.eep\n"
      "pipette_r = 1e7\n"
      "pipette_offset = 0\n"
      "pipette_c = 4e-12\n"
      "range0_gain = 5.5e6\n"
      "stuck_clipping = yes\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  // No number was given, so the board is found under 0.
  const int32_t brio = FindBoard_SimWorld(SimBoardKind::Brio3, 0);
  ASSERT_GE(brio, 0);
  // The identity went into the erased chip, and the chip keeps its image file.
  const std::vector<uint8_t> image = EEPROMContents_SimWorld(EEPROM_SimKova6(0));
  ASSERT_GE(image.size(), 32u);
  // Only the first 11 bytes are compared; this check does not need a NUL after them.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 11), "EEPROM_Kova");
  // The identity is the serial followed by the letter, as for the Zento 70.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 16)), "4711Q");
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/kova6.eep"));
  // The stuck indicator survives every reading.
  EXPECT_EQ(TakeClipping_SimWorld(brio) & 1u, 1u);
  // A second take still shows bit 0, whereas a clipping indicator that is not stuck would be
  // expected to clear when taken.
  EXPECT_EQ(TakeClipping_SimWorld(brio) & 1u, 1u);
  // The current monitor follows the stimulus (output 3) at every conversion:
  // 0.1 V more command across 10 MOhm is 10 nA more, read through the range's
  // hidden gain x 10 (registers all 0): 0.55 V on the monitor (input 6).
  const int32_t monitor = Net_SimWorld("Kova6 0.1 current monitor");
  WriteDac_SimWorld(brio, 3, 0, 1.0);
  const double before = NetVolts_SimWorld(monitor, 1.0);
  WriteDac_SimWorld(brio, 3, 3200, 1.001);
  // The step is one millisecond after code 0, long enough for the monitor to settle at 10 nA ×
  // 5.5e7 V/A = 0.55 V.
  EXPECT_NEAR(NetVolts_SimWorld(monitor, 1.001) - before, 0.55, 1e-9);
  // The 4 pF of the pipette take their charge of the step in the next 2 us:
  // 0.4 pC x (1 - 1/e) / 2 us through 5.5e7 V/A, about 6.9 V.
  EXPECT_NEAR(NetVolts_SimWorld(monitor, 1.001002) - before - 0.55, 4e-13 * (1 - std::exp(-1.0)) / 2e-6 * 5.5e7, 1e-3);
  // Called at the end of this test.
  Clear_SimKova6();
}

namespace {

// A register word put on the amplifier port as the command port does: the
// word with the strobe (bit 14) set, then with it cleared.
void Bus(int32_t device, uint16_t word, double t) {
  // The same word is written twice, so only bit 14 changes between the two writes.
  WriteDigital_SimWorld(device, 9, uint16_t(word | 0x4000), t);
  WriteDigital_SimWorld(device, 9, word, t);
}

}  // namespace

TEST_F(SimWorldFile, AZento52WithItsIdentityScaleStatusAndSharedMultiplexer) {
  // Board 1 gets a mux gain of 1.02, and board 2 gets a mux offset of 0.01. Other settings keep
  // their defaults.
  const std::string path = Write(
      "[board]\n"
      "kind = brio3\n"
      "loopback = no\n"
      "[zento50]\n"
      "boards = 2\n"
      "letter = B\n"
      "serial = 523817\n"
      "booster = 2\n"
      "manual_standby = yes\n"
      "overload2 = yes\n"
      "b1.mux_gain = 1.02\n"
      "b2.mux_offset = 0.01\n"
      "file1 = zn51.eep\n"
      "big_endian = yes\n"
      "cell1.rct = 5e3\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  const int32_t brio = FindBoard_SimWorld(SimBoardKind::Brio3, 0);
  ASSERT_GE(brio, 0);
  const int32_t id = 0;
  // The second argument picks board 1 of Zento 5x number 0.
  const std::vector<uint8_t> image = EEPROMContents_SimWorld(EEPROM_SimZento5x(id, 1));
  ASSERT_GE(image.size(), 2048u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 12), "EEPROM_ZN500");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 16)), "523817B");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data() + 1024)), "Z5SCALE");
  EXPECT_EQ(image[1024 + 36], 0) << "written by a big-endian factory";
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/zn51.eep"));
  // Of the three bits 8 to 10 on input port 17, bits 9 and 10 are expected to be set and bit 8
  // clear.
  EXPECT_EQ(ReadDigital_SimWorld(brio, 17, 1.0) & 0x700, 0x600);

  // Board 1 selected (group 14 := 14), its multiplexer on the 10 V reference:
  // it drives the shared multiplexer input; then board 2 on ground does.
  Bus(brio, 0x0E0E, 1.0);
  Bus(brio, 0x2880, 1.0);  // groups 40/41: channel 8
  // Board 1's 10 V reference through mux_gain 1.02 gives 10.2 V. Board 1 has no mux_offset key, so
  // it keeps the typical offset.
  EXPECT_NEAR(ReadAdc_SimWorld(brio, 7, 1.0) / 3200.0, 10.2 + TypicalErrors_SimZento5x(0).mux_offset, 1e-3);
  // 0x0E0F deselects board 1 before 0x0C0E selects board 2, so only one board drives the shared
  // input.
  Bus(brio, 0x0E0F, 1.0);
  Bus(brio, 0x0C0E, 1.0);
  Bus(brio, 0x2890, 1.0);  // board 2: channel 9
  // Ground through board 2 leaves only its mux_offset of 0.01 V.
  EXPECT_NEAR(ReadAdc_SimWorld(brio, 7, 1.0) / 3200.0, 0.01, 1e-3);
  // Register 41 still holds the channel 8 from the earlier word, because board 1 was deselected
  // when the channel 9 word went out.
  EXPECT_EQ(Register_SimZento5x(id, 1, 41), 8) << "board 1 ignored the word while not selected";
  // Board 2 deselected too: nobody drives the input.
  Bus(brio, 0x0C0F, 1.0);
  // With neither board selected, the input reads 0 codes.
  EXPECT_EQ(ReadAdc_SimWorld(brio, 7, 1.0), 0);
}

TEST_F(SimWorldFile, CellKnobsOfTheModelCell) {
  // The 10 MOhm resistor in the cell's place, its monitor 2 % too high.
  const std::string path = Write(
      "[board]\nkind = brio3\n[cell]\nboard = 1\ncommand = 1\nmonitor = 1\nmodel = resistor\n"
      "cm_step = 100e-15\ncm_step_period = 0.2\nmonitor_gain_error = 1.02\nmonitor_tau = 0\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  const int32_t brio = FindBoard_SimWorld(SimBoardKind::Brio3, 0);
  ASSERT_GE(brio, 0);
  WriteDac_SimWorld(brio, 1, 320, 0);  // 0.1 V: 10 nA, 10 V on the monitor at 1e9 V/A, then 1.02 x
  // 1.02 × 10 V is 10.2 V, or 32640 codes, within int16 range. monitor_tau = 0 means the read 1 ms
  // after the step needs no settling, and the tolerance is 2 codes.
  EXPECT_NEAR(ReadAdc_SimWorld(brio, 1, 1e-3), 1.02 * 10.0 * 3200, 2.0);
}

TEST_F(SimWorldFile, ALightPathAndAFluorescentCell) {
  const std::string path = Write(
      "[board]\nkind = brio3\nloopback = yes\n"
      "[light]\nkind = monochromator\nboard = 1\ndac = 2\ngrating_offset = 1.75\ngrating_slope = 0.074\n"
      "shutter = line7\nlines = 380, 505\nline_heights = 4, 6\n"
      "[fluorcell]\nboard = 1\nemit1 = 3\ndark = 0.1\nregions = 2\nrmin = 0.4\nrmax = 5\nkd_sf = 2e-6\n"
      "ca2 = 0:100e-9, 2:1e-6\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  const SimLightConfig light = Source_SimLight();
  EXPECT_EQ(light.kind, SimLightKind::Monochromator);
  EXPECT_EQ(light.dac, 2);
  EXPECT_EQ(light.grating_slope, 0.074);
  EXPECT_EQ(light.shutter, SimShutterKind::Line7);
  EXPECT_EQ(light.line_heights, (std::vector<double>{4, 6}));
  double rmin = 0, rmax = 0, kd = 0;
  // The dye's rmin, rmax and kd come back through the reference arguments.
  DyeTruth_SimLight(rmin, rmax, kd);
  EXPECT_EQ(rmin, 0.4);
  EXPECT_EQ(kd, 2e-6);
  const double t0 = Now_SysClock();
  // The ca2 script goes from 100e-9 at 0 s to 1e-6 at 2 s. Halfway, at 1 s, linear interpolation
  // gives 100e-9 + 0.5 × 900e-9 = 550e-9.
  EXPECT_NEAR(Calcium_SimLight(2, t0 + 1.0), 550e-9, 1e-12);
  // Region 1 has no script, so it stays at 100e-9 at any time.
  EXPECT_EQ(Calcium_SimLight(1, t0 + 1.0), 100e-9);  // no script: resting calcium
  // The shutter is closed (line 7 low): the emission input reads the dark level.
  const int32_t board = FindBoard_SimWorld(SimBoardKind::Brio3, 0);
  EXPECT_NEAR(ReadAdc_SimWorld(board, 3, t0 + 0.5) / 3200.0, 0.1, 0.001);
  // 0x80 sets output bit 7, which opens the shutter named line7; after that the emission input
  // reads more than the 0.1 V dark level.
  WriteDigital_SimWorld(board, 8, 0x80, t0 + 0.6);
  EXPECT_GT(ReadAdc_SimWorld(board, 3, t0 + 0.7) / 3200.0, 0.2);
}

TEST_F(SimWorldFile, LightAndCellSectionsAreChecked) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Several messages are matched without their "line N:" start, so only the text of the check is
  // pinned.
  const Case cases[] = {
      {"[light]\nkind = monochromator\n", "line 1: [light] before any [board]."},
      {"[board]\nkind = brio3\n[light]\nkind = laser\n", "line 4: light kind must be monochromator"},
      {"[board]\nkind = brio3\n[light]\n", "line 3: [light] needs a kind."},
      {"[board]\nkind = brio3\n[light]\nkind = changer\nfilters = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n",
       "\"filters\" holds more than 16 numbers."},
      {"[board]\nkind = brio3\n[light]\nkind = linear\nlinear_slope = 0\n", "\"linear_slope\" cannot be 0."},
      {"[board]\nkind = brio3\n[fluorcell]\nca1 = 1:1e-7, 0.5:2e-7\n", "\"ca1\" times must not fall."},
      {"[board]\nkind = brio3\n[fluorcell]\nca7 = 0:1e-7\n", "unknown key \"ca7\" in [fluorcell]."},
      {"[board]\nkind = brio3\n[fluorcell]\nrmin = 5\nrmax = 1\n", "[fluorcell] needs rmax above rmin."},
      {"[board]\nkind = brio3\n[fluorcell]\nregions = 7\n", "\"regions\" needs a whole number from 1 to 6."},
  };
  // As in the first table, each refused file must leave the world with no devices.
  for (const Case& c : cases) {
    std::string message;
    EXPECT_FALSE(Load_SimWorld(Write(c.text), message)) << c.text;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(DeviceCount_SimWorld(), 0) << c.text;
  }
}

// A potentiostat's overload status holds an overload that a converter saw
// until the status is read: a monitor beyond its 10 V at a sample, back within
// it before the read, is still reported by that read, which clears it; while
// the monitor stays beyond, every read reports it.
TEST_F(SimWorldFile, APotentiostatsOverloadStatusHoldsUntilItIsRead) {
  // statusPort and bit say where the overload status is read; over and back take the simulated
  // time at which their writes happen.
  struct Case {
    const char* what;
    const char* world;
    int32_t statusPort;
    uint16_t bit;
    void (*over)(double t);  // drives the current beyond the range
    void (*back)(double t);  // and back within it
  };
  const Case cases[] = {
      // 1 V on 20 Ohm is 50 mA, on range 7 far beyond its full scale; the
      // cell switched off carries none.
      {"Zento 70", "[board]\nkind = brio3\nloopback = no\n[echem]\nrs = 10\ncdl = 0\nrct = 10\neoc = 0\n"
                   "[zento70]\nboard = 1\nletter = L\ndisk_cell = 1\n",
       16, 0x0001,
       [](double t) {
         // Code 3200 puts 1 V on output 3 before the switch words are sent.
         WriteDac_SimWorld(0, 3, 3200, t);
         // Cell and working electrode on, range 7 (34.C and 24.A).
         for (uint16_t word : {0x2010, 0x2610, 0x2204, 0x1801}) Bus(0, word, t);
       },
       [](double t) { Bus(0, 0x2000, t); }},
      // Board 1's model cell of 100 Ohm at the initial DAC's -10 V: 0.1 A
      // on the most sensitive feedback; the model cell taken off, none.
      {"Zento 52 board 1", "[board]\nkind = brio3\nloopback = no\n[zento50]\nboards = 2\nletter = B\n", 17, 0x0100,
       [](double t) {
         // The 0x0E0E word selects board 1, as in the Zento 52 test above.
         Bus(0, 0x0E0E, t);  // board 1 selected
         Bus(0, 0x1860, t);  // groups 24/25: the 100 Ohm model cell
       },
       [](double t) { Bus(0, 0x1800, t); }},
  };
  // Each case detaches and attaches again, so it starts from an empty world.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder_));
    std::string message;
    ASSERT_TRUE(Load_SimWorld(Write(c.world), message)) << message;
    // Each call is a status read, and a read clears a held overload, so every call changes what
    // the next one can see.
    auto status = [&](double t) { return (ReadDigital_SimWorld(0, c.statusPort, t) & c.bit) != 0; };
    // A sample converts all eight inputs; the overload is taken from these conversions.
    auto sample = [](double t) {
      for (int32_t adc = 0; adc < 8; ++adc) ReadAdc_SimWorld(0, adc, t);
    };
    // The first sample and read are taken before anything is driven, so the status starts clear.
    sample(1.0);
    EXPECT_FALSE(status(1.0)) << "in range";
    c.over(1.1);
    sample(1.2);
    EXPECT_TRUE(status(1.3)) << "beyond the range";
    // The monitor is still beyond full scale, so a second read reports it again even though the
    // first read cleared it.
    EXPECT_TRUE(status(1.4)) << "still beyond it";
    // The overload is driven again and sampled at 1.5, then the monitor is brought back and
    // sampled in range at 1.7. The overload from 1.5 must still be held at the read at 1.8.
    c.over(1.5);
    sample(1.5);
    c.back(1.6);
    sample(1.7);
    EXPECT_TRUE(status(1.8)) << "the overload since the last read";
    EXPECT_FALSE(status(1.9)) << "cleared by the read that reported it";
    sample(2.0);
    // Samples taken in range after the clearing read leave the status clear.
    EXPECT_FALSE(status(2.1));
    // Stop_SimWorld is called at the end of each loop pass, before the next case detaches and
    // loads.
    Stop_SimWorld();  // the instruments, for the next case and test
  }
}
