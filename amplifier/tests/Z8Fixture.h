#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "amplifier/CommPort.h"
#include "amplifier/Z8Ampl.h"
#include "daq/SerialPort.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sim/SimZento80.h"
#include "platform/sys/SysSerial.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// The Zento 80 driver against the simulated instrument on a real
// pseudo-terminal, in a headless world of dialogs on virtual time (nothing
// else sleeps on the clock, so the driver's own waits move it), with the
// notebook's lines collected.
class Z8Fixture : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string devices = folder / "dev";
  std::string links = folder / "links";
  int32_t zento = -1;

  std::string savedHome;

  void SetUp() override {
    // The test's folder is the user's folder: its marker files are its own.
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    ::mkdir(devices.c_str(), 0755);
    ::mkdir(links.c_str(), 0755);
    SetFolders_SysSerial(devices.c_str(), links.c_str());
    Lines().clear();
    Pending().clear();
    Output_TermIO = Capture;
    InitModule_SerialPort();
    InitModule_ZentoTypes();
    Settings_Setup = ConfigurationRecord{};
    Settings_Setup.ActiveAmpl = 5;
    Settings_Setup.ADBoard = 4;
    Settings_Setup.VoltageIn = 0;
    Settings_Setup.CurrentIn = 1;
    Settings_Setup.HoldOut = 0;
    State_StimBase = ProgramState{};
    PotState_PotBase = PotSettings{};
    InitModule_Z8Ampl();
  }
  void TearDown() override {
    Shutdown_Z8Ampl();
    CloseAllPorts_SerialPort();
    Clear_SimZento80();
    Output_TermIO = nullptr;
    SetFolders_SysSerial("/dev", "");
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  // The instrument on a link named "Zento80" in the link folder.
  int32_t AddInstrument(const std::string& serial = "123456B") {
    SimZento80Config c;
    c.link_folder = links;
    c.serial = serial;
    zento = Add_SimZento80(c);
    EXPECT_GE(zento, 0);
    InitModule_SerialPort();  // the port list is made again at its next use
    return zento;
  }
  // Started with the port stored, as after an earlier run.
  void StartWithPort() {
    Assign_Strings(PotState_PotBase.SerialPortName, "Zento80");
    ASSERT_TRUE(InitAndCheckForLife_Z8Ampl(true));
    ASSERT_NE(ThePort_Z8Ampl, 0);
    ClearReceived_SimZento80(zento);
    Lines().clear();
  }
  std::vector<std::string> Received() { return Received_SimZento80(zento); }

  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::string& Pending() {
    static std::string pending;
    return pending;
  }
  static void Capture(ConstStringRef text, bool, bool lineEnd) {
    if (lineEnd)
      Lines().push_back(std::exchange(Pending(), std::string()));
    else
      Pending().append(text.Chars, size_t(Length_Strings(text)));
  }
  static bool Noted(const std::string& line) {
    return std::find(Lines().begin(), Lines().end(), line) != Lines().end();
  }
  // How often a text stands in the notebook, its line breaks (CR) as the
  // notebook's own, so its lines one after another.
  static int32_t Said(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
      if (c == '\r')
        lines.emplace_back();
      else
        lines.back().push_back(c);
    }
    int32_t count = 0;
    for (size_t n = 0; n + lines.size() <= Lines().size(); ++n)
      count += std::equal(lines.begin(), lines.end(), Lines().begin() + std::ptrdiff_t(n)) ? 1 : 0;
    return count;
  }
  static std::string AllLines() {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    return all;
  }
};
