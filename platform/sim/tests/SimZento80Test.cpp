#include "platform/sim/SimZento80.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/sim/tests/SimWorldFixture.h"
#include "platform/sys/SysSerial.h"

namespace {

class SimZento80 : public SimWorldFixture {
 protected:
  std::string links;
  void SetUp() override {
    SimWorldFixture::SetUp();
    links = folder_ + "/links";
    std::filesystem::create_directories(links);
    SetFolders_SysSerial((folder_ + "/nodev").c_str(), links.c_str());
  }
  void TearDown() override {
    Clear_SimZento80();
    SetFolders_SysSerial("/dev", "");
    SimWorldFixture::TearDown();
  }
  std::string Write(const std::string& text) {
    const std::string path = folder_ + "/test.world";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

}  // namespace

TEST_F(SimZento80, AnswersEveryCommandOfTheWireTableInOrder) {
  SimZento80Config c;
  c.link_folder = links;
  c.serial = "123456B";
  c.booster = 2;
  c.overload = true;
  const int32_t id = Add_SimZento80(c);
  ASSERT_GE(id, 0);
  struct Case {
    const char* command;
    const char* reply;
  };
  const Case cases[] = {
      {"8", "8\r"},   {"R1", "R1\r"}, {"M", "M1\r"},  {"O8", "O8\r"}, {"J", "J8\r"}, {"S1", "S1\r"},
      {"T", "T1\r"},  {"Q5", "Q5\r"}, {"L", "L5\r"},  {"U1", "U1\r"}, {"V", "V1\r"}, {"P2", "P2\r"},
      {"K", "K2\r"},  {"N", "N1\r"},  {"Y", "Y2\r"},  {"W", "W123456B\r"},
      {"P8", "X\r"},  {"Z", "X\r"},   {"R", "X\r"},
      // Under local control the settings are confirmed and not taken.
      {"9", "9\r"},   {"P0", "P0\r"}, {"K", "K2\r"},
  };
  for (const Case& k : cases) EXPECT_EQ(Answer_SimZento80(id, k.command), k.reply) << k.command;
  const SimZento80State s = State_SimZento80(id);
  EXPECT_FALSE(s.remote);
  EXPECT_EQ(s.range_digit, 2);
  EXPECT_EQ(s.serial, "123456B");
}

TEST_F(SimZento80, TheWorldFileLinksItForTheSerialLayerAndItsMonitorsCarryTheHiddenErrors) {
  const std::string path = Write(
      "[board]\n"
      "kind = brio3\n"
      "loopback = no\n"
      "[zento80]\n"
      "name = Zento80\n"
      "serial = 1234560\n"
      "board = 1\n"
      "stim_dac = 0\n"
      "voltage_adc = 2\n"
      "current_adc = 3\n"
      "cell_r = 1000\n"
      "e_gain = 1.01\n"
      "e_offset = 0.002\n"
      "i_gain = 0.98\n"
      "i_offset = -0.003\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  SIO_Init();
  ASSERT_EQ(SIO_PortCount(), 1);
  char name[64];
  SIO_GetPortName(1, name, 63);
  EXPECT_STREQ(name, "Zento80");
  ASSERT_EQ(LinkPath_SimZento80(0), links + "/Zento80");

  // Over the line: a command goes out, the reply is there to read at once.
  const int32_t config[ConfigLength_SysSerial] = {9, 0, 0, 3, 0, 0};
  const int32_t port = SIO_OpenPort("Zento80", config);
  ASSERT_NE(port, 0);
  ASSERT_EQ(SIO_WriteBuffer(port, "R1\rP4\rK\r", 8), 8);
  char text[128];
  int32_t count = 126;
  SIO_BusyReadString(port, text, count);
  EXPECT_STREQ(text, "R1\rP4\rK4\r");
  SIO_ClosePort(port);

  // Cell on, range 3 (1 kV/A): 1 V on the stimulus gives 1 mA through 1 kohm.
  const int32_t board = 0;
  WriteDac_SimWorld(board, 0, 3200, 100.0);
  EXPECT_NEAR(PotentialMonitor_SimZento80(0, 100.0), 1.01 * 1.0 + 0.002, 1e-9);
  EXPECT_NEAR(CurrentMonitor_SimZento80(0, 100.0), 0.98 * 1.0 - 0.003, 1e-9);
  EXPECT_NEAR(ReadAdc_SimWorld(board, 2, 100.0), (1.01 + 0.002) * 3200, 1.0);
  EXPECT_NEAR(ReadAdc_SimWorld(board, 3, 100.0), (0.98 - 0.003) * 3200, 1.0);
  // Standby: no current, no potential across the cell.
  Answer_SimZento80(0, "R0");
  EXPECT_NEAR(ReadAdc_SimWorld(board, 3, 100.0), -0.003 * 3200, 1.0);
}

// "N" holds an overload a converter saw until it is asked: the current
// beyond the range at a sample and back before the question is still
// reported, and the answer after it is clear.
TEST_F(SimZento80, TheOverloadQueryHoldsAnOverloadUntilItIsAsked) {
  std::string message;
  ASSERT_TRUE(Load_SimWorld(Write("[board]\nkind = brio3\nloopback = no\n[zento80]\nname = Zento80\nboard = 1\n"
                                  "stim_dac = 0\nvoltage_adc = 2\ncurrent_adc = 3\ncell_r = 1000\n"),
                            message))
      << message;
  const int32_t board = 0;
  Answer_SimZento80(0, "R1");
  Answer_SimZento80(0, "P4");  // 1 kV/A: 1 V on 1 kOhm shows as 1 V
  WriteDac_SimWorld(board, 0, 3200, 100.0);
  ReadAdc_SimWorld(board, 3, 100.0);
  EXPECT_EQ(Answer_SimZento80(0, "N"), "N0\r") << "within the range";
  Answer_SimZento80(0, "P2");  // 100 kV/A: 100 V
  ReadAdc_SimWorld(board, 3, 100.1);
  EXPECT_EQ(Answer_SimZento80(0, "N"), "N1\r") << "beyond it";
  EXPECT_EQ(Answer_SimZento80(0, "N"), "N1\r") << "still beyond it";
  WriteDac_SimWorld(board, 0, 0, 100.2);
  ReadAdc_SimWorld(board, 3, 100.2);
  WriteDac_SimWorld(board, 0, 3200, 100.3);
  ReadAdc_SimWorld(board, 3, 100.3);
  WriteDac_SimWorld(board, 0, 0, 100.4);
  ReadAdc_SimWorld(board, 3, 100.4);
  EXPECT_EQ(Answer_SimZento80(0, "N"), "N1\r") << "the overload since the last question";
  EXPECT_EQ(Answer_SimZento80(0, "N"), "N0\r") << "cleared by the answer that reported it";
}

// An instrument given no serial number, as the lab that follows a Zento 80
// configuration makes it, is a Zento 80: the seventh letter of its serial
// number is none of those of the Zento 91, 99, 81 and 89 ('A' to 'D').
TEST_F(SimZento80, WithoutASerialNumberItIsAZento80) {
  std::string message;
  ASSERT_TRUE(Load_SimWorld(Write("[zento80]\nname = Zento80\n"), message)) << message;
  SimZento80Config c;
  c.link_folder = links;
  c.name = "Second";
  ASSERT_EQ(Add_SimZento80(c), 1);
  for (int32_t id : {0, 1}) {
    const std::string reply = Answer_SimZento80(id, "W");
    ASSERT_EQ(reply.size(), 9u) << reply;
    EXPECT_EQ(std::string("ABCD").find(reply[7]), std::string::npos) << reply;
  }
}

TEST_F(SimZento80, BadSectionsAreRefusedWithTheirLine) {
  const char* const bad[] = {
      "[zento80]\nserial = 12345\n",
      "[zento80]\nfault = sometimes\n",
      "[zento80]\nname = ../x\n",
      "[zento80]\nbooster = 3\n",
      "[zento80]\nboard = 1\n",
      "[zento80]\nname = A\n[zento80]\nname = A\n",
  };
  for (const char* text : bad) {
    std::string message;
    EXPECT_FALSE(Load_SimWorld(Write(text), message)) << text;
    EXPECT_NE(message.find("line"), std::string::npos) << message;
    EXPECT_TRUE(LinkPath_SimZento80(0).empty()) << text;
  }
}

TEST_F(SimZento80, FaultsShapeTheRepliesOnTheLine) {
  SimZento80Config c;
  c.link_folder = links;
  c.range_digit = 3;
  const int32_t id = Add_SimZento80(c);
  ASSERT_GE(id, 0);
  SIO_Init();
  const int32_t config[ConfigLength_SysSerial] = {9, 0, 0, 3, 0, 0};
  const int32_t port = SIO_OpenPort("Zento80", config);
  ASSERT_NE(port, 0);
  auto read = [port] {
    char text[128];
    int32_t count = 126;
    SIO_BusyReadString(port, text, count);
    return std::string(text);
  };
  struct Case {
    SimZento80Fault fault;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {SimZento80Fault::None, {"P4\rK4\r"}},
      {SimZento80Fault::Silence, {""}},
      {SimZento80Fault::XReply, {"X\rK4\r"}},
      {SimZento80Fault::OutOfOrder, {"K4\rP4\r"}},
      {SimZento80Fault::SplitReply, {"P4\rK\r", "4\r", ""}},
  };
  for (const Case& k : cases) {
    SetFault_SimZento80(id, k.fault);
    ASSERT_EQ(SIO_WriteBuffer(port, "P4\r", 3), 3);
    ASSERT_EQ(SIO_WriteBuffer(port, "K\r", 2), 2);
    for (const std::string& expected : k.reads) EXPECT_EQ(read(), expected) << int(k.fault);
  }
  EXPECT_EQ(Received_SimZento80(id).size(), 10u);
  SIO_ClosePort(port);
}

TEST_F(SimZento80, OnAnElectrochemicalCellTheMonitorsFollowTheCell) {
  const std::string path = Write(
      "[board]\n"
      "kind = brio3\n"
      "loopback = no\n"
      "[echem]\n"
      "rs = 100\n"
      "cdl = 0\n"
      "rct = 900\n"
      "eoc = 0.1\n"
      "[zento80]\n"
      "board = 1\n"
      "cell = 1\n"
      "voltage_adc = 2\n"
      "current_adc = 3\n");
  std::string message;
  ASSERT_TRUE(Load_SimWorld(path, message)) << message;
  // Standby: the open cell shows its open-circuit potential and no current.
  WriteDac_SimWorld(0, 0, 3200, 100.0);
  EXPECT_NEAR(PotentialMonitor_SimZento80(0, 100.0), 0.1, 1e-9);
  EXPECT_NEAR(CurrentMonitor_SimZento80(0, 100.0), 0.0, 1e-12);
  // Cell on at 1 V, range 3 (1 kV/A): 0.9 V over 1 kohm.
  Answer_SimZento80(0, "R1");
  Answer_SimZento80(0, "P4");
  EXPECT_NEAR(PotentialMonitor_SimZento80(0, 100.5), 1.0, 1e-9);
  EXPECT_NEAR(CurrentMonitor_SimZento80(0, 100.5), 0.9, 1e-6);
  EXPECT_NEAR(ReadAdc_SimWorld(0, 3, 100.5), 0.9 * 3200, 1.0);
  // Galvanostatic: the stimulus sets 1 mA, the cell answers with its potential.
  Answer_SimZento80(0, "S1");
  EXPECT_NEAR(CurrentMonitor_SimZento80(0, 101.0), 1.0, 1e-6);
  EXPECT_NEAR(PotentialMonitor_SimZento80(0, 101.0), 0.1 + 1e-3 * 1000.0, 1e-6);
}
