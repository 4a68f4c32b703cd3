/*
 * Tests the HTML command log. The fixture opens a log in a temporary folder for a unit with device
 * serial "D1". Each test records entries, closes the log and searches the page for expected
 * fragments. The cases cover control words split into channel and data, settings with their
 * sequence entries and control bits, escaping of device texts, the global context's logging
 * switch, and an xmllint check over every entry kind with and without an error status.
 */
#include "Common/Tavi44/Driver/Tavi44DataLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Tavi44/Driver/Tavi44UnitCommand.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "Common/Tavi44/Driver/tests/HtmlLog.h"
#include "storage/tests/IOTestFolder.h"

namespace {

class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_ / "log.html";
    // Open returns 0 on success. A path that cannot be opened gives 33, as the context test below
    // shows.
    ASSERT_EQ(logger_.Open(path_.c_str()), 0);
    std::strcpy(unit_.device_serial_number, "D1");
    unit_.unit_index = 0;
  }
  std::string Closed() {
    // The log is closed before it is read back, so the page is complete, including the closing
    // tags the first test checks for.
    logger_.Close();
    return ReadFile(path_);
  }
  IOTestFolder folder_;
  std::string path_;
  Tavi44DataLogger logger_;
  Tavi44UnitStatus unit_;
};

TEST_F(LogFixture, ControlWriteShowsWordChannelAndPotential) {
  // Read high byte first, these two bytes give 6144 = 0x1800. The expected text splits this into
  // channel 1 and data 2048 (0x800).
  uint8_t block[4096] = {0x18, 0x00};
  logger_.ControlWrite(0, unit_, block);
  std::string text = Closed();
  EXPECT_NE(text.find("<p>Device D1 unit 0 Control write: value 6144</p><ul>\n<li>Channel 1</li>\n"
                      "<li>Data 2048 <em>potential  2.500V</em></li></ul>\n"),
            std::string::npos)
      << text;
  // rfind with start position 0 only matches at the very beginning, so this is a prefix test for
  // the page header.
  EXPECT_EQ(text.rfind("<html><head><title>Tavi44 data log</title></head><body>\n", 0), 0u);
  // 14 is the length of "</body></html>", so the page must end exactly with those tags.
  EXPECT_EQ(text.substr(text.size() - 14), "</body></html>");
}

TEST_F(LogFixture, SettingsOfAnArmShowSizesWithoutFrameDetails) {
  unit_.acquisition_input_frame_samples = 3;
  unit_.acquisition_output_frame_samples = 1;
  // 0x7024 is the entry that SetupAcquisition builds for ADC 0, ADC 1 and DAC 0. 0xFFFF fills the
  // remaining entries and is shown as "terminate".
  unit_.sequence_entries[0] = 0x7024;
  for (int i = 1; i < 8; ++i) unit_.sequence_entries[i] = 0xFFFF;
  unit_.frame_interval_count = 1;
  unit_.control_register = 0x12;
  uint8_t block[4096] = {};
  Tavi44UnitCommand command(nullptr);
  // The command object has no connection and is used only to fill the settings block from the
  // unit. The expected texts show read and write sizes of 0 for this block.
  command.AcquisitionSettings(&unit_, block, 0, 0);
  // A nonzero status puts "error 18" in the entry header. Control register 0x12 is 0x02 + 0x10, so
  // bits 1 and 4 are named.
  logger_.RecordingSettings(18, unit_, block);
  std::string text = Closed();
  for (const char* expected :
       {"<p>Device D1 unit 0 <strong>error 18 </strong> Recording settings</p><ul>\n",
        "<li>Read size 0 bytes</li>\n<li>Write size 0 bytes</li>\n",
        "<li>Frame interval 1 <em>    0.000ms</em></li>\n",
        "<li>Control register 0x12 bit 1 <em>Start acquisition internal trigger</em> bit 4 <em>Enable sampling "
        "interval counter</em></li>\n",
        "<li>Sequence entry 1 value 7024<em> ADC0 (chip 0) ADC1 (chip 1) DAC0</em></li>\n",
        "<li>Sequence entry 2 value 0xffff <em>terminate</em></li>\n",
        "<li>Acquisition input frame samples 3</li>\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(LogFixture, FrameIntervalZeroHasNoDelayAndSizesShowFrames) {
  unit_.acquisition_input_frame_samples = 2;
  uint8_t block[4096] = {};
  // The read size comes from the first four bytes, little-endian. 400 bytes are 200 16-bit
  // samples, and at 2 samples per frame that is 100 frames.
  Tavi44Utility_PutLE32(block, 400);
  logger_.RecordingSettings(0, unit_, block);
  std::string text = Closed();
  EXPECT_NE(text.find("<li>Frame interval 0 <em>no delay</em></li>"), std::string::npos);
  EXPECT_NE(text.find("<li>Read size 400 bytes <em>200 samples 100 frames (at 2 samples/frame)</em></li>"),
            std::string::npos);
}

TEST_F(LogFixture, DeviceTextsAreEscaped) {
  std::strcpy(unit_.device_serial_number, "A<B>&\"C");
  // The literal is split after "\x8A" because a hex escape would otherwise swallow the following
  // "bc" as more hex digits.
  std::strcpy(unit_.description, "\x8A" "bc\x01");  // a-umlaut in Mac OS Roman, a control character
  logger_.SignatureRead(0, unit_);
  std::string text = Closed();
  EXPECT_NE(text.find("<p>Device A&lt;B&gt;&amp;&quot;C unit 0 "), std::string::npos) << text;
  // The high byte is written as the character reference &#228; and the control byte as a question
  // mark.
  EXPECT_NE(text.find("<li>Device description &#228;bc?</li>"), std::string::npos) << text;
  EXPECT_NE(text.find("<tbody>\n<tr><td>ADC 0</td>"), std::string::npos);
}

TEST(Tavi44DataLogger, EnablingWithoutAnOpenLogLeavesLoggingOff) {
  // EnableLogging only takes effect once the context's logger has an open file. Before that,
  // IsLogging stays false.
  Tavi44GlobalContext context;
  context.EnableLogging();
  EXPECT_FALSE(context.IsLogging());
  IOTestFolder folder;
  std::string path = folder / "tavi44_enable.html";
  ASSERT_EQ(context.GetDataLogger()->Open(path.c_str()), 0);
  context.EnableLogging();
  EXPECT_TRUE(context.IsLogging());
  context.DisableLogging();
  EXPECT_FALSE(context.IsLogging());
  EXPECT_EQ(context.GetDataLogger()->Open("/nonexistent-folder/x.html"), 33);
}

TEST(Tavi44DataLogger, EveryEntryKindMakesValidHtml) {
  // Skipped rather than failed where xmllint is not installed, because the check depends on it.
  if (XmllintMissing()) GTEST_SKIP() << "xmllint is not installed";
  IOTestFolder folder;
  std::string path = folder / "tavi44_all.html";
  Tavi44DataLogger logger;
  ASSERT_EQ(logger.Open(path.c_str()), 0);
  Tavi44UnitStatus unit;
  std::strcpy(unit.device_serial_number, "<x&y>");
  std::strcpy(unit.description, "\xA5\x80");
  unit.acquisition_input_frame_samples = 2;
  unit.acquisition_output_frame_samples = 2;
  uint8_t block[4096] = {};
  // Each byte is truncated to 8 bits. The block starts 0xF0..0xFF, and at i = 16 the value 0x100
  // wraps to 0x00. The four bytes copied next overwrite the start with text containing '<', which
  // must be escaped.
  for (int i = 0; i < 64; ++i) block[i] = uint8_t(0xF0 + i);
  std::memcpy(block, "V<RN", 4);
  // Every entry kind is logged once with status 0 and once with 19, so both header forms must
  // parse.
  for (int status : {0, 19}) {
    logger.ControlWrite(status, unit, block);
    logger.RecordingControl(status, unit, block);
    logger.RecordingSettings(status, unit, block);
    logger.RecordingStatus(status, unit, block);
    logger.DataTransferSize(status, unit, block);
    logger.DataOutput(status, unit, 800, 4096);
    logger.DataInput(status, unit, 0, 4096);
    logger.EEPROMRead(status, unit, block);
    logger.EEPROMWrite(status, unit, block);
    logger.CommandSignatureRead(status, unit, block);
    logger.SignatureRead(status, unit);
  }
  logger.Close();
  // Checked after Close, so the page being judged has its closing tags.
  ExpectValidHtml(path);
}

}  // namespace
