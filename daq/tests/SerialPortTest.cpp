#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sys/ioctl.h>

#include "daq/SerialPort.h"
#include "platform/sys/SysSerial.h"
#include "platform/ui/UiResponder.h"
#include "storage/tests/IOTestFolder.h"

// The kernel's termios with free speeds (TCGETS2 names it), to read back
// what stty cannot show.
struct termios2 {
  tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
  cc_t c_line;
  cc_t c_cc[19];
  speed_t c_ispeed, c_ospeed;
};

namespace {

// A pseudo-terminal whose slave is offered as a serial port through a link
// named like a device; the test keeps the master side.
// The slave stays open on our side too, to look at its settings while the
// port holds it exclusively.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string slavePath;
  Pty(const std::string& folder, const std::string& name)
  {
    char path[256];
    EXPECT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    slavePath = path;
    EXPECT_EQ(::symlink(slavePath.c_str(), (folder + "/" + name).c_str()), 0);
  }
  ~Pty()
  {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  // What the port sent, waiting for the first byte at most waitMillis (a
  // pseudo-terminal hands data over through the kernel's work queue).
  std::string ReadAll(int waitMillis = 2000)
  {
    std::string got;
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, waitMillis) <= 0) return got;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }
  // Waits until what the test wrote to the master is ready on the port's side.
  bool InputReady()
  {
    pollfd ready{slave, POLLIN, 0};
    return ::poll(&ready, 1, 2000) > 0;
  }
};

std::string Shell(const std::string& command)
{
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

class SerialPortTest : public ::testing::Test {
protected:
  IOTestFolder folder;
  std::string devices = folder / "dev";
  std::string links = folder / "links";
  void SetUp() override
  {
    ::mkdir(devices.c_str(), 0755);
    ::mkdir(links.c_str(), 0755);
    SetFolders_SysSerial(devices.c_str(), links.c_str());
    InitModule_SerialPort();
    Reset_UiResponder();
  }
  void TearDown() override { CloseAllPorts_SerialPort(); }
  std::string Error()
  {
    char text[128];
    GetErrorMessage_SerialPort(text);
    return text;
  }
};

SerialPortConfig Config(uint8_t speed, uint8_t stop, uint8_t parity, uint8_t bits, uint8_t handshake)
{
  return SerialPortConfig{{speed, stop, parity, bits, 0, handshake}};
}

TEST_F(SerialPortTest, OpenSetsTheConfigurationThatSttySees)
{
  // A pseudo-terminal always keeps eight bits and no parity (the kernel's pty
  // driver forces cs8 -parenb), so those two are read from a real line only;
  // speed, stop bits, odd parity, handshake and raw mode show here.
  struct Case {
    SerialPortConfig config;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {Config(9, 1, 2, 2, 0), {"speed 19200 baud", " parodd", " -cstopb", " -crtscts"}},
      {Config(10, 0, 0, 3, 1), {"speed 38400 baud", " -parodd", " cstopb", " crtscts"}},
      // Codes outside the tables: 9600 baud, two stop bits.
      {Config(99, 7, 3, 7, 0), {"speed 9600 baud", " -parodd", " cstopb"}},
      {Config(8, 0, 5, 0, 0), {"speed 9600 baud", " -parodd"}},
  };
  Pty pty(links, "modem");
  SerialPortConfig defaults;
  GetDefaults_SerialPort(defaults);
  EXPECT_EQ(std::memcmp(defaults.Value, Config(8, 0, 0, 3, 0).Value, 4), 0);
  const std::string before = Shell("stty -F " + pty.slavePath + " -g");
  ASSERT_FALSE(before.empty());
  for (const Case& c : cases) {
    ASSERT_TRUE(Open_SerialPort(1, "modem", c.config)) << Error();
    EXPECT_TRUE(IsOpen_SerialPort(1));
    const std::string shown = Shell("stty -a -F " + pty.slavePath + " 2>&1");
    for (const std::string& word : c.words)
      EXPECT_NE(shown.find(word), std::string::npos) << word << " in " << shown;
    EXPECT_NE(shown.find(" -icanon"), std::string::npos) << "raw mode";
    EXPECT_NE(shown.find("min = 1; time = 10;"), std::string::npos);
  }
  // Closing restores what the port had before.
  Close_SerialPort(1);
  EXPECT_FALSE(IsOpen_SerialPort(1));
  EXPECT_EQ(Shell("stty -F " + pty.slavePath + " -g"), before);
}

TEST_F(SerialPortTest, SpeedsBeyondTheClassicCodesAreSetExactly)
{
  Pty pty(links, "fast");
  for (uint8_t code : {uint8_t(5), uint8_t(13), uint8_t(14)}) {
    ASSERT_TRUE(Open_SerialPort(1, "fast", Config(code, 1, 3, 3, 0))) << Error();
    termios2 t2{};
    ASSERT_EQ(::ioctl(pty.slave, TCGETS2, &t2), 0);
    EXPECT_EQ(int32_t(t2.c_ospeed), Baud_SysSerial(code));
    EXPECT_EQ(int32_t(t2.c_ispeed), Baud_SysSerial(code));
  }
  EXPECT_EQ(Baud_SysSerial(5), 3600);
  EXPECT_EQ(Baud_SysSerial(13), 128000);
  EXPECT_EQ(Baud_SysSerial(14), 256000);
}

TEST_F(SerialPortTest, SlotsAndNamesThatCannotBeOpened)
{
  Pty a(links, "alpha");
  const SerialPortConfig config = Config(8, 0, 0, 3, 0);
  EXPECT_FALSE(Open_SerialPort(0, "alpha", config));
  EXPECT_EQ(Error(), "Error opening serial port: \"no port\" cannot be opened.");
  EXPECT_FALSE(Open_SerialPort(9, "alpha", config));
  EXPECT_EQ(Error(), "Error opening serial port: illegal port specified.");
  EXPECT_FALSE(Open_SerialPort(2, "beta", config));
  EXPECT_EQ(Error().rfind("Error while opening port \"beta\": ", 0), 0u) << Error();

  ASSERT_TRUE(Open_SerialPort(1, "alpha", config)) << Error();
  EXPECT_FALSE(Open_SerialPort(2, "alpha", config));
  EXPECT_EQ(Error(), "Error while opening port \"alpha\": Port is busy/open");
  EXPECT_FALSE(IsOpen_SerialPort(2));

  char text[64];
  EXPECT_FALSE(Send_SerialPort(3, "x", 1));
  EXPECT_EQ(Error(), "-1: serial port not open.");
  EXPECT_FALSE(Read_SerialPort(3, text));
  EXPECT_EQ(Error(), "-1: serial port not open.");
}

TEST_F(SerialPortTest, AnExactNameWinsOverAnEarlierPortItBegins)
{
  // Devices are listed before the links, so ttyUSB10 comes first.
  Pty longer(devices, "ttyUSB10");
  Pty exact(links, "ttyUSB1");
  ASSERT_EQ(GetPortCount_SerialPort(), 2);
  char name[64];
  GetPortName_SerialPort(1, name);
  EXPECT_STREQ(name, "ttyUSB10");
  GetPortName_SerialPort(3, name);
  EXPECT_STREQ(name, "");

  const SerialPortConfig config = Config(8, 0, 0, 3, 0);
  ASSERT_TRUE(Open_SerialPort(1, "ttyUSB1", config)) << Error();
  ASSERT_TRUE(Send_SerialPort(1, "E", 1));
  EXPECT_EQ(exact.ReadAll(), "E");
  EXPECT_EQ(longer.ReadAll(0), "");
  // Only the beginning of a name: the first port in detection order.
  ASSERT_TRUE(Open_SerialPort(2, "ttyUSB", config)) << Error();
  ASSERT_TRUE(Send_SerialPort(2, "P", 1));
  EXPECT_EQ(longer.ReadAll(), "P");
}

// The links' folder and names are UTF-8 on the disk: a port is named as the
// program spells it, a name it cannot spell is not offered, and a failure
// names the path in the program's spelling.
TEST_F(SerialPortTest, LinksNamedBeyondAscii)
{
  const std::string named = folder / "Mess \u00fc \u03a9";
  ASSERT_EQ(::mkdir(named.c_str(), 0755), 0);
  SetFolders_SysSerial(devices.c_str(), named.c_str());
  InitModule_SerialPort();
  auto zento = std::make_unique<Pty>(named, "Zento \u00fc");
  Pty unspellable(named, "\u041f\u0440\u0438\u0431\u043e\u0440");
  ASSERT_EQ(GetPortCount_SerialPort(), 1);
  char name[64];
  GetPortName_SerialPort(1, name);
  EXPECT_STREQ(name, "Zento \x9f");
  const SerialPortConfig config = Config(8, 0, 0, 3, 0);
  ASSERT_TRUE(Open_SerialPort(1, "Zento \x9f", config)) << Error();
  ASSERT_TRUE(Send_SerialPort(1, "E", 1));
  EXPECT_EQ(zento->ReadAll(), "E");
  Close_SerialPort(1);
  zento.reset();  // the pseudo-terminal is gone, its link stays
  EXPECT_FALSE(Open_SerialPort(1, "Zento \x9f", config));
  EXPECT_NE(Error().find("Mess \x9f \xbd/Zento \x9f"), std::string::npos) << Error();
  SetFolders_SysSerial(devices.c_str(), links.c_str());
}

TEST_F(SerialPortTest, CheckDeviceNameFindsExactNamesOnly)
{
  Pty a(links, "ttyACM0");
  char name[64] = "ttyACM0";
  int32_t index = -1;
  CheckDeviceName_SerialPort(name, index);
  EXPECT_EQ(index, 1);
  std::strcpy(name, "ttyACM");
  CheckDeviceName_SerialPort(name, index);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(name, "");
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_NE(Asked_UiResponder()[0].message.find("Port \"ttyACM\" not found. Port selection disabled!"),
            std::string::npos);
  CheckDeviceName_SerialPort(name, index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Asked_UiResponder().size(), 1u) << "an empty name is no error";
}

TEST_F(SerialPortTest, AtMostEightPortsAreOffered)
{
  std::vector<std::unique_ptr<Pty>> ptys;
  for (int i = 0; i < 10; ++i) ptys.push_back(std::make_unique<Pty>(links, "p" + std::to_string(i)));
  EXPECT_EQ(GetPortCount_SerialPort(), 8);
  // A link to something that is no terminal is not offered.
  InitModule_SerialPort();
  WriteFileText(links + "/zz-file", "x");
  EXPECT_EQ(GetPortCount_SerialPort(), 8);
  EXPECT_EQ(SIO_PortCount(), 10);
}

TEST_F(SerialPortTest, ReadingTakesSevenBitCharactersUpToTheTextsCapacity)
{
  Pty pty(links, "in");
  ASSERT_TRUE(Open_SerialPort(1, "in", Config(12, 1, 3, 3, 0))) << Error();
  std::string sent;
  for (int i = 0; i < 400; ++i) sent += char(i % 3 != 1 ? 'a' + i % 26 : (i % 2 == 0 ? 0 : 200));
  ASSERT_EQ(::write(pty.master, sent.data(), sent.size()), ssize_t(sent.size()));
  std::string expected;
  for (char c : sent)
    if (c > 0) expected += c;

  char text[128];
  std::string got;
  // Each read takes at most 126 characters; the rest is kept for the next.
  for (int i = 0; i < 50 && got.size() < expected.size() && pty.InputReady(); ++i) {
    ASSERT_TRUE(Read_SerialPort(1, text));
    EXPECT_LE(std::strlen(text), 126u);
    got += text;
  }
  EXPECT_EQ(got, expected);
  EXPECT_GT(expected.size(), 126u);
}

TEST_F(SerialPortTest, SendHandsOverEveryByteAndReportsAFailedWrite)
{
  Pty pty(links, "out");
  ASSERT_TRUE(Open_SerialPort(1, "out", Config(12, 1, 3, 3, 0))) << Error();
  // Far more than a pseudo-terminal's queue holds: the write must wait and go on.
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('A' + i % 23);
  std::atomic<bool> done{false};
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    while (received.size() < big.size()) {
      ssize_t n = ::read(pty.master, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, size_t(n));
    }
    done = true;
  });
  EXPECT_TRUE(Send_SerialPort(1, big.data(), int32_t(big.size()))) << Error();
  reader.join();
  EXPECT_EQ(received.size(), big.size());
  EXPECT_TRUE(received == big);

  // The other side is gone: the write fails and says so.
  ::close(pty.master);
  pty.master = -1;
  EXPECT_FALSE(Send_SerialPort(1, "lost", 4));
  EXPECT_EQ(Error().rfind("Error writing to serial port: ", 0), 0u) << Error();
  EXPECT_TRUE(Send_SerialPort(1, "", 0));
}

}  // namespace
