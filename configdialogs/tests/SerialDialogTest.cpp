/*
 * Tests for the serial-port part of the configuration. They cover the defaults and the settings
 * block in the setup file, and the conversion between typed escape text and raw bytes. They also
 * run a simulated line through opening, polled reading, sending, port switching, reservations and
 * failures. Each fixture starts the delivered program and the serial module, writes files only
 * into a temporary folder, and in TearDown closes the port, removes the simulated lines and puts
 * the module's two hooks back.
 */
#include "configdialogs/SerialDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "daq/SerialPort.h"
#include "platform/sim/SimSerialLine.h"
#include "platform/sys/SysSerial.h"
#include "platform/ui/UiResponder.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

// These hold the hooks' values from static initialisation, before any test runs, so that TearDown
// can restore them after a test has replaced them.
void (*const NoSerialBlock)() = Hook_ProcessSettings_SerialDialog;
void (*const NoSerialDefaults)() = Hook_DefaultState_SerialDialog;

struct SerialDialog : ::testing::Test {
  IOTestFolder tmp;
  std::string path;

  // The program has to be started before the module is initialised. The set file path lies in the
  // per-test temporary folder.
  void SetUp() override {
    StartDeliveredProgram();
    InitModule_SerialDialog();
    path = tmp / "Quorix.set";
  }
  // The port is shut down before the simulated lines are cleared, so no open handle is left on a
  // line that no longer exists.
  void TearDown() override {
    Shutdown_SerialDialog();
    Clear_SimSerialLine();
    Hook_ProcessSettings_SerialDialog = NoSerialBlock;
    Hook_DefaultState_SerialDialog = NoSerialDefaults;
    Shutdown_Buffer();
  }
};

// PortNumber is set to 3 first to show that the settings reset overwrites it with 0 instead of
// keeping the earlier value.
TEST_F(SerialDialog, TheConfigurationDefaultsIncludeTheSerialPort) {
  SerialParams_SerialDialog.PortNumber = 3;
  InitSettings_SetupProcs(false);
  const SerialParameters& p = SerialParams_SerialDialog;
  EXPECT_STREQ(p.Version, "2.12");
  EXPECT_STREQ(p.PortName, "");
  EXPECT_STREQ(p.StartupString, "");
  EXPECT_EQ(p.PortNumber, 0);
  EXPECT_EQ(std::vector<int>(p.PortSettings, p.PortSettings + 6),
            (std::vector<int>{8, 0, 0, 3, 1, 0}));
}

// Round trip through the setup file: write, check the keys and the checksum, then read back, and
// finally read a hand-damaged copy.
TEST_F(SerialDialog, BlockFollowsTheSerialString) {
  InitSettings_SetupProcs(false);
  SerialParameters& p = SerialParams_SerialDialog;
  Assign_Strings(p.PortName, "ttyUSB1");
  // The start-up string is over a thousand characters long and holds escapes, so the block must
  // store long text unchanged, escapes included.
  const std::string startup = "*RST\\r" + std::string(1000, 'x') + "\\033[0m\\l";
  Assign_Strings(p.StartupString, ConstStringRef(startup.c_str(), int32_t(startup.size())));
  p.PortSettings[0] = 11;
  p.PortSettings[5] = 1;
  ASSERT_TRUE(WriteSetFile(path));
  const std::string text = ReadFileText(path);
  // The serial block must hold exactly these four keys, in this order, between the SerialString
  // and DacTheo1 keys.
  EXPECT_EQ(KeysBetween(text, "SerialString", "DacTheo1"),
            (std::vector<std::string>{"SerialVersion", "SerialPortName", "SerialStartupString",
                                      "SerialPortSettings"}));
  EXPECT_NE(text.find("\nSerialPortSettings 11,0,0,3,1,1\n"), std::string::npos);
  EXPECT_NE(text.find("\nSerialVersion \"2.12\"\n"), std::string::npos);
  EXPECT_EQ(ChecksumCheck(path), "OK " + std::to_string(Settings_Setup.CRC));

  ASSERT_TRUE(ReadSetFile(path));  // the configuration's reset gives the defaults first
  EXPECT_STREQ(p.Version, "2.12");
  EXPECT_STREQ(p.PortName, "ttyUSB1");
  EXPECT_EQ(std::string(p.StartupString), startup);
  EXPECT_EQ(std::vector<int>(p.PortSettings, p.PortSettings + 6),
            (std::vector<int>{11, 0, 0, 3, 1, 1}));

  // Each setting picks an entry of its list: one beyond takes the default.
  std::string damaged = ReadFileText(path);
  // 31 is the length of "SerialPortSettings 11,0,0,3,1,1". Each new value is past its list, so the
  // expected result is the default of each entry: 14→8, 3→0, 3→0, 4→3, 2→1, 9→0.
  damaged.replace(damaged.find("SerialPortSettings 11,0,0,3,1,1"), 31, "SerialPortSettings 14,3,3,4,2,9");
  // The read below succeeds with a checksum of 0.
  damaged.replace(damaged.find("\nCRC "), std::string::npos, "\nCRC 0\n");  // a hand-edited file
  WriteFileText(path, damaged);
  ASSERT_TRUE(ReadSetFile(path));
  EXPECT_EQ(std::vector<int>(p.PortSettings, p.PortSettings + 6),
            (std::vector<int>{8, 0, 0, 3, 1, 0}));
}

// Each case is checked both ways: RemoveEscapedChars gives the bytes to send, and
// CheckEscapedChars rewrites the text into the form that is shown. In the first case, "\R" becomes
// a carriage return, a tab is shown as "\011", and a backslash that starts no escape is kept as a
// byte and doubled when shown. The two-digit "\04" comes back as "\004", and a trailing backslash
// is kept and doubled.
TEST(SerialEscapes, TextsTakeTheirEscapedFormAndBack) {
  struct Case {
    std::string text;       // as typed or stored
    std::string bytes;      // what it sends
    std::string canonical;  // as it is shown again
  };
  const Case cases[] = {
      {"A\\Rb\tq\\q", std::string("A\rb\tq\\q"), "A\\rb\\011q\\\\q"},
      {"\\l\\L\\\\", "\n\n\\", "\\l\\l\\\\"},
      {"x\\1x9y", "x?y", "x?y"},
      {"\\000AB", std::string("\0AB", 3), "\\000AB"},
      {"\\033[0m", "\033[0m", "\\033[0m"},
      {"end\\04", std::string("end\004", 4), "end\\004"},
      {"end\\", "end\\", "end\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char bytes[64];
    // The byte count is returned separately because the bytes may contain zeros, as in the
    // "\000AB" case.
    const int32_t n = RemoveEscapedChars_SerialDialog(ConstStringRef(c.text.c_str(), int32_t(c.text.size())), bytes,
                                                      int32_t(sizeof bytes));
    EXPECT_EQ(std::string(bytes, size_t(n)), c.bytes);
    char text[64];
    Assign_Strings(text, ConstStringRef(c.text.c_str(), int32_t(c.text.size())));
    CheckEscapedChars_SerialDialog(text);
    EXPECT_EQ(std::string(text), c.canonical);
  }
  // Escaping stops at the text's end; what does not fit is dropped whole.
  char small[6];
  // The length 1025 is larger than the text, so conversion stops at the text's terminating zero.
  // "ab\r" takes 4 characters plus the terminator in the 6-byte buffer, and "\n" would need 2
  // more, so it is left out entirely.
  MakeEscapedString_SerialDialog("ab\r\ncd", 1025, small);
  EXPECT_STREQ(small, "ab\\r");
  char tab[9];
  // "\011\033" is 8 characters, so a 9-byte buffer fits it exactly with its terminator.
  MakeEscapedString_SerialDialog("\t\x1b", 3, tab);
  EXPECT_STREQ(tab, "\\011\\033");
}

// The general serial port on a plain line of the simulated world.
struct SerialLine : SerialDialog {
  std::string links = tmp / "links";
  int32_t line = -1;
  // The device and link folders must be set before InitSerialPort lists the ports. After the line
  // "modem" is added, CheckDeviceName turns the configured name into port number 1.
  void SetUp() override {
    SerialDialog::SetUp();
    ::mkdir(links.c_str(), 0755);
    SetFolders_SysSerial((tmp / "dev").c_str(), links.c_str());
    InitSerialPort_SerialDialog();
    InitSettings_SetupProcs(false);
    line = Add_SimSerialLine(SimSerialLineConfig{links, "modem"});
    ASSERT_GE(line, 0);
    Assign_Strings(SerialParams_SerialDialog.PortName, "modem");
    CheckDeviceName_SerialDialog();
    ASSERT_EQ(SerialParams_SerialDialog.PortNumber, 1);
  }
  // Reads the real line settings back through stty, with errors captured too. The result is empty
  // when the pipe cannot be started.
  static std::string Stty(const std::string& device) {
    std::string out;
    FILE* pipe = ::popen(("stty -a -F " + device + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
    return out;
  }
  // True when any notebook line contains the text as a substring.
  static bool Noted(const std::string& text) {
    for (const std::string& l : NotebookLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(SerialLine, TheDialogsEntriesAreTheLinesSettings) {
  // "57600", "Stop_1.0", "No Parity", "Data_8", XOn/XOff "On", RTS/CTS "Off".
  const uint8_t settings[6] = {10, 0, 0, 3, 1, 0};
  std::memcpy(SerialParams_SerialDialog.PortSettings, settings, 6);
  ASSERT_TRUE(OpenPort_SerialDialog());
  const std::string shown = Stty(DevicePath_SimSerialLine(line));
  for (const char* word : {"speed 57600 baud", " -cstopb", "-parenb", " ixon", " ixoff", " -crtscts"})
    EXPECT_NE(shown.find(word), std::string::npos) << word << " in " << shown;
  struct Case {
    uint8_t settings[6];
    uint8_t codes[6];
  };
  // LineSettings turns dialog list indices into line codes. Speed index 9 stays 9, while 11 and 13
  // move up by one. Stop index 0 becomes code 1, and indices 1 and 2 both become 2. Parity, data
  // bits and both handshakes are passed through unchanged.
  const Case cases[] = {
      {{9, 0, 0, 3, 1, 0}, {9, 1, 3, 3, 1, 0}},    // 19200: the same code
      {{13, 2, 1, 0, 0, 1}, {14, 2, 1, 0, 0, 1}},  // 256000, two stop bits, even parity
      {{11, 1, 2, 2, 0, 0}, {12, 2, 2, 2, 0, 0}},  // 115200, 1.5 stop bits are two, odd parity
  };
  for (const Case& c : cases) {
    uint8_t codes[6];
    LineSettings_SerialDialog(c.settings, codes);
    EXPECT_EQ(std::vector<int>(codes, codes + 6), std::vector<int>(c.codes, c.codes + 6));
  }
  // The Zento 80 driver's own codes reach the line as they always did.
  Shutdown_SerialDialog();
  // Open_SerialPort takes codes directly, with no LineSettings conversion. Stop code 0 here shows
  // up as cstopb, and XOn code 0 shows up as -ixon.
  ASSERT_TRUE(Open_SerialPort(2, "modem", SerialPortConfig{{9, 0, 0, 3, 0, 0}}));
  const std::string zento = Stty(DevicePath_SimSerialLine(line));
  for (const char* word : {"speed 19200 baud", " cstopb", " -ixon"})
    EXPECT_NE(zento.find(word), std::string::npos) << word << " in " << zento;
}

// Each poll appends what arrived, in escaped form. A line end closes the input, so the "X" after
// "OK\r" starts a new input, and the "Y" that follows is added to it.
TEST_F(SerialLine, ThePolledReaderCollectsLinesInEscapedForm) {
  ASSERT_TRUE(OpenPort_SerialDialog());
  PeriodicTask_SerialDialog();
  EXPECT_STREQ(LastInput_SerialDialog, "") << "nothing came";
  struct Step {
    std::string bytes;
    const char* input;
  };
  const Step steps[] = {
      {"OK\r", "OK\\r"},
      {"X", "X"},
      {"Y", "XY"},
      {std::string("a\0b", 3), "XYa\\000b"},  // a zero byte is kept
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(Send_SimSerialLine(line, s.bytes));
    PeriodicTask_SerialDialog();
    EXPECT_STREQ(LastInput_SerialDialog, s.input);
  }
  // With "To Notebook" on, each line end closes a line of its own.
  Settings_Setup.SerialWrite = true;
  SendString_SerialDialog("AT\\r");
  EXPECT_EQ(Received_SimSerialLine(line), "AT\r");
  EXPECT_STREQ(LastInput_SerialDialog, "") << "a send clears the input";
  // Two line ends in one read give two notebook lines. The second is indented under "Serial-Read:"
  // rather than repeating the label.
  ASSERT_TRUE(Send_SimSerialLine(line, "A\rB\r"));
  PeriodicTask_SerialDialog();
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Serial-Send: \"AT\\r\"");
  EXPECT_EQ(lines[lines.size() - 2], "Serial-Read: \"A\\r\"");
  EXPECT_EQ(lines[lines.size() - 1], "             \"B\\r\"");
}

// A send with no open port sends nothing and only writes a note.
TEST_F(SerialLine, SendingTakesEveryByteOfTheEscapedText) {
  SendString_SerialDialog("A");
  EXPECT_TRUE(Noted("Serial Port not open."));
  ASSERT_TRUE(OpenPort_SerialDialog());
  SendString_SerialDialog("A\\000B\\r");
  EXPECT_EQ(Received_SimSerialLine(line), std::string("A\0B\r", 4));
  // Sending stops at the first zero byte only when it is the very first byte. A zero inside the
  // text, as above, is sent.
  SendString_SerialDialog("\\000AB");
  EXPECT_EQ(Received_SimSerialLine(line), "") << "a text that begins with a zero byte sends nothing";
  // The start-up string goes out as the port opens.
  Shutdown_SerialDialog();
  Assign_Strings(SerialParams_SerialDialog.StartupString, "*RST\\r");
  ASSERT_TRUE(OpenPort_SerialDialog());
  EXPECT_EQ(Received_SimSerialLine(line), "*RST\r");
}

// SerialOn chooses a port by its listed number. The same number keeps the open port, and another
// number switches the port name and number over.
TEST_F(SerialLine, TheConfigurationsPortChoiceIsTakenOverUnlessReserved) {
  ASSERT_GE(Add_SimSerialLine(SimSerialLineConfig{links, "modem2"}), 0);
  InitSerialPort_SerialDialog();  // the ports are listed again
  CheckDeviceName_SerialDialog();
  ASSERT_TRUE(OpenPort_SerialDialog());
  Settings_Setup.SerialOn = 1;
  EXPECT_TRUE(SwitchPort_SerialDialog()) << "the same port";
  EXPECT_TRUE(IsOpen_SerialPort(1));
  // Another port: the open one is offered to be closed (Return keeps it).
  Settings_Setup.SerialOn = 2;
  // This queues the answer to the question asked next, so the open port 1 gets closed.
  PushButton_UiResponder(2);  // "Close All", the first button
  EXPECT_TRUE(SwitchPort_SerialDialog());
  EXPECT_EQ(Asked_UiResponder().back().message, "A serial port is open:");
  EXPECT_FALSE(IsOpen_SerialPort(1));
  EXPECT_STREQ(SerialParams_SerialDialog.PortName, "modem2");
  EXPECT_EQ(SerialParams_SerialDialog.PortNumber, 2);
  // A reserved port is refused.
  ReservePort_SerialDialog(1);
  Settings_Setup.SerialOn = 1;
  EXPECT_FALSE(SwitchPort_SerialDialog());
  EXPECT_EQ(Settings_Setup.SerialOn, 0);
  EXPECT_TRUE(Noted("This Serial Port is already reserved!"));
  // A port that is not there.
  Settings_Setup.SerialOn = 7;
  EXPECT_FALSE(SwitchPort_SerialDialog());
  EXPECT_EQ(SerialParams_SerialDialog.PortNumber, 0);
  EXPECT_EQ(Settings_Setup.SerialOn, 0);
}

TEST_F(SerialLine, FailuresAndReservationsAreReported) {
  // Reserved by another module: neither opened nor counted as open.
  ReservePort_SerialDialog(1);
  EXPECT_TRUE(PortReserved_SerialDialog(1));
  EXPECT_FALSE(OpenPort_SerialDialog());
  EXPECT_TRUE(Noted("This Serial Port is already reserved!"));
  ReleasePort_SerialDialog(1);
  // Reserving 0, 9 or -1 has no effect. PortReserved stays false for them, so only listed port
  // numbers can be reserved.
  for (int32_t port : {0, 9, -1}) {
    ReservePort_SerialDialog(port);
    EXPECT_FALSE(PortReserved_SerialDialog(port));
  }
  // A line that cannot be opened.
  SetOpenFault_SimSerialLine(line, true);
  EXPECT_FALSE(OpenPort_SerialDialog());
  EXPECT_TRUE(Noted("Error while opening port \"modem\": "));
  SetOpenFault_SimSerialLine(line, false);
  ASSERT_TRUE(OpenPort_SerialDialog());
  // A line that fails while it is read.
  HangUp_SimSerialLine(line);
  PeriodicTask_SerialDialog();
  EXPECT_STREQ(LastInput_SerialDialog, "--error--");
  EXPECT_TRUE(Noted(": Error while recieving."));
  // No port chosen: nothing to open, nothing said.
  Shutdown_SerialDialog();
  const size_t before = NotebookLines().size();
  // With an empty port name, opening fails without writing any note, which the unchanged notebook
  // line count confirms.
  Clear_Strings(SerialParams_SerialDialog.PortName);
  EXPECT_FALSE(OpenPort_SerialDialog());
  EXPECT_EQ(NotebookLines().size(), before);
}

}  // namespace
