/*
 * Tests the Zento 70 engineering panel of a simulated Zento 74 on a Brio-3 by playing macro lines
 * the way a calibration script does. Each test builds a fresh folder and simulated world, and
 * Start brings the hardware and the potentiostat window up. The helpers then read dialog items,
 * notebook lines and questions asked through the UI responder. The tests cover field visibility
 * per amplifier, register naming, automatic nulls against the simulator's hidden codes, full
 * script-driven calibrations, EEPROM identity, script naming, and the layout of the Zento 50
 * panel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "appenv/ModMenus.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimZento70.h"
#include "platform/sys/SysSpawn.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7EEPROM.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potservice/PotCalib.h"
#include "potservice/PotDebug.h"
#include "potservice/PotDebugZento50.h"
#include "potservice/PotDebugZento70.h"
#include "potservice/PotDebugZento70Internal.h"
#include "potservice/ZentoMeasure.h"
#include "remote/MacrosTools.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// The Zento 70 engineering panel in the potentiostat window of a simulated
// Zento 74 (edition N, noise off) on a Brio-3, driven by macro lines as a
// calibration script drives it.

namespace {

namespace fs = std::filesystem;

// Keeps every test's files, QUORIX_HOME and the common path inside a temporary folder, and keeps
// the simulated device's index and configuration for the checks.
class Zento70Panel : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;
  int32_t zento_ = -1;
  SimZento70Config config_;

  void SetUp() override {
    // The old value is saved so that TearDown can put it back for later tests.
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    // The world lives under the test folder, so simulated EEPROM images land where the tests look
    // for them.
    ASSERT_TRUE(Attach_SimWorld(folder.Root() + "/world"));
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    InitModule_StimBase();
    InitSettings_SetupProcs(false);
    InitModule_ModMenus();
    InitModule_MacrosTools();
    InitModule_PotDebug();
    InitModules_Amplifier();
    InitModule_Monitor();
    InitModule_ZentoTypes();
    InitModule_PotDialog();
    InitModule_ZentoMeasure();
    ConfigurationRecord& s = Settings_Setup;
    s.AmplLeft = 10;
    s.AmplTop = 40;
    s.AmplShow = true;
    s.AmplWindMode = 3;
    s.AmplProtocols = 0;
    s.HideChargeItems = true;
    s.HideDensityItems = true;
    // The trailing slash is included because the calibration code builds paths from CommonPath by
    // appending names to it.
    std::snprintf(s.CommonPath, sizeof s.CommonPath, "%s/", folder.Root().c_str());
  }
  void TearDown() override {
    // Teardown runs in reverse of setup: the dialog goes first, then the board, then the world.
    // The global flags are reset so that the next test starts with no engineering mode.
    Shutdown_PotDialog();
    Shutdown_Brio();
    Detach_SimWorld();
    AmplOnly_StimBase = false;
    DebugOn_PotBase = false;
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  // A Zento 74 started as the program starts it, with or without the panel.
  void Start(bool engineering, void (*adjust)(SimZento70Config&) = nullptr) {
    ConfigurationRecord& s = Settings_Setup;
    SimBoardConfig board;
    board.kind = SimBoardKind::Brio3;
    // The board has to exist before the amplifier's configuration can name its device index.
    const int32_t device = AddBoard_SimWorld(board);
    ASSERT_GE(device, 0);
    s.ActiveAmpl = 3;
    s.OldAmpl = 3;
    s.ADBoard = Brio3_Brio;
    ActiveAmplToAmplKind_Amplifier();
    config_.device = device;
    config_.letter = 'N';
    config_.serial = "246810";
    config_.cable = true;
    // Tests change the simulator through adjust before the amplifier is added, because the
    // configuration is read when it is added.
    if (adjust != nullptr) adjust(config_);
    zento_ = Add_SimZento70(config_);
    ASSERT_GE(zento_, 0);
    ASSERT_TRUE(InitializeHardware_Amplifier(true, false));
    // An idle Brio after initialization shows that the amplifier answered its first check.
    ASSERT_EQ(Status_Brio(), Idle_Brio) << "the check for life failed";
    // The engineering flag is set before the dialog is built, because the panel items are created
    // only when it is on.
    DebugOn_PotBase = engineering;
    ASSERT_TRUE(Initialize_PotDialog());
  }

  static bool Play(const std::string& line) {
    char text[256] = "";
    // The macro executor takes a writable buffer, so the line is copied into one; text past 255
    // characters is cut off.
    std::strncpy(text, line.c_str(), 255);
    return ExecuteString_MacrosTools(text);
  }
  static DialogItem* Item(int32_t item) { return z7panel::Item(item); }
  static bool Visible(int32_t item) { return Item(item) != nullptr && Item(item)->isVisibleItem; }
  // Reads the bound variable as uint16_t, which holds for the DAC fields these tests inspect.
  static uint16_t Field(int32_t item) { return *static_cast<uint16_t*>(Item(item)->valueAddress); }
  static bool Said(const std::string& text) {
    for (const std::string& line : world::NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
    return texts;
  }
  static bool Asked(const std::string& text) {
    for (const std::string& q : Questions())
      if (q.find(text) != std::string::npos) return true;
    return false;
  }
  // The shipped scripts in the common path's "Calib" folder (the common
  // path in the system's spelling).
  void ShipScripts(const fs::path& common = {}) {
    // Copies every file from the repository's Calib folder, found two levels above the test data,
    // into the Calib folder of the chosen common path.
    const fs::path target = (common.empty() ? fs::path(folder.Root()) : common) / "Calib";
    fs::create_directories(target);
    for (const auto& e : fs::directory_iterator(fs::path(QUORIX_TEST_DATA).parent_path().parent_path() / "Calib"))
      fs::copy_file(e.path(), target / e.path().filename(), fs::copy_options::overwrite_existing);
  }
};

TEST_F(Zento70Panel, ThePanelFollowsTheActiveAmplifier) {
  Start(true);
  ASSERT_TRUE(DebugOn_PotBase);
  ASSERT_NE(Item(WriteStateItem_PotDebugZento70), nullptr);
  EXPECT_STREQ(Item(AutoOffsetItem_PotDebugZento70)->name, "AutoOffset");
  EXPECT_STREQ(Item(VpOffsetItem_PotDebugZento70 + 1)->name, "VpOffsetH");
  // Edition N has the fast and slow head-stage fields; the disk is active.
  EXPECT_NE(Item(TFastSeriesItem_PotDebugZento70), nullptr);
  struct Case {
    int32_t item;
    bool onDisk;
  };
  // onDisk means the field is shown while the disk amplifier (index 0) is active. The last entry
  // is shared by both amplifiers.
  const Case cases[] = {{CoAmpOffsetItem_PotDebugZento70, true},  {IRCompensationOffsetItem_PotDebugZento70, true},
                        {CurrAmpGainDacItem_PotDebugZento70, true}, {CMR2DacItem_PotDebugZento70, false},
                        {StimInOffsetItem_PotDebugZento70, false},  {AutoCMRItem_PotDebugZento70, false},
                        {DiffAmpOffsetItem_PotDebugZento70 + 1, true}};
  for (const Case& c : cases) EXPECT_EQ(Visible(c.item), c.onDisk) << c.item;
  // Switching to the ring should invert each amplifier-specific field's visibility once the panel
  // is refreshed.
  SetActiveAmpl_PotDialog(1);
  Update_PotDebug();
  for (const Case& c : cases) {
    if (c.item != DiffAmpOffsetItem_PotDebugZento70 + 1) {
      EXPECT_EQ(Visible(c.item), !c.onDisk) << c.item;
    }
  }
  EXPECT_TRUE(Visible(DiffAmpOffsetItem_PotDebugZento70 + 1)) << "the rule leaves shared fields alone";
  SetActiveAmpl_PotDialog(0);
  Update_PotDebug();
  EXPECT_TRUE(Visible(CoAmpOffsetItem_PotDebugZento70));
  // The labels name the ranges the fields are bound to now.
  const std::string r = "[" + std::to_string(State_ZentoTypes.Z7.HardwareRange) + "]";
  EXPECT_EQ(std::string(Item(CurrAmpOffsetItem_PotDebugZento70 + 1)->text), "Curr.Amp.Offs" + r);
  EXPECT_EQ(Item(CurrAmpOffsetItem_PotDebugZento70)->valueAddress,
            &Scale_Z7Scale.CurrAmpOffset[State_ZentoTypes.Z7.HardwareRange]);
}

TEST_F(Zento70Panel, WithoutTheMarkerThereIsNoPanel) {
  Start(false);
  for (int32_t item = FirstItem_PotDebugZento70; item <= LastItem_PotDebugZento70; ++item)
    EXPECT_EQ(Item(item), nullptr) << item;
  // A generic amplifier type switches the mode off for good.
  Settings_Setup.ActiveAmpl = 9;
  DebugOn_PotBase = true;
  FillItemFields_PotDebug();
  EXPECT_FALSE(DebugOn_PotBase);
}

// The text a number field shows.
std::string Shown(int32_t item) {
  // Conversion works on the current dialog, so the potentiostat dialog is made current first;
  // leading pad spaces are stripped from the text.
  DialogPtr_ModDialog = &Dialog_PotBase;
  ConvertToString_ModDialogTools(item);
  std::string text = z7panel::Item(item)->text;
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

TEST_F(Zento70Panel, TheStimulusFilterBypassShowsItsCodeUnsigned) {
  Start(true);
  ASSERT_NE(Item(StimFilterDacItem_PotDebugZento70), nullptr);
  // Edition N: settings 5 to 10 have scale entries 0 to 5, setting 4 is the bypass.
  SetStimFilter_Z7Panel(6);
  Update_PotDebug();
  Scale_Z7Scale.StimFilterDac[1] = 3000;
  Update_PotDebug();
  EXPECT_EQ(Shown(StimFilterDacItem_PotDebugZento70), "3000");
  EXPECT_STREQ(Item(StimFilterDacItem_PotDebugZento70 + 1)->text, "Stim-Filter[1]");
  ASSERT_TRUE(Play("E StimFilterDac 1234"));
  EXPECT_EQ(Scale_Z7Scale.StimFilterDac[1], 1234);
  SetStimFilter_Z7Panel(4);
  Update_PotDebug();
  // The bypass has no entry: its code -1 is shown as the unsigned 65535 and the label reads [-1].
  EXPECT_EQ(Shown(StimFilterDacItem_PotDebugZento70), "65535");
  EXPECT_STREQ(Item(StimFilterDacItem_PotDebugZento70 + 1)->text, "Stim-Filter[-1]");
  // An edit in the bypass changes no scale entry.
  uint16_t before[6];
  std::memcpy(before, Scale_Z7Scale.StimFilterDac, sizeof before);
  ASSERT_TRUE(Play("E StimFilterDac 100"));
  EXPECT_EQ(std::memcmp(before, Scale_Z7Scale.StimFilterDac, sizeof before), 0);
  EXPECT_EQ(Shown(StimFilterDacItem_PotDebugZento70), "65535");
}

TEST_F(Zento70Panel, RegistersByChipName) {
  Start(true);
  struct Case {
    const char* typed;
    int32_t address;  // -1: not found
  };
  // Lookup ignores case, and a name without a suffix letter finds its first register: "ic62" gives
  // the same 0 as "IC62A".
  const Case cases[] = {{"IC62A", 0}, {"ic124", 8}, {"ic62", 0}, {"ic166b", 47}, {"ic999", -1}};
  for (const Case& c : cases) {
    // Address starts at 5 so that a failed lookup can be told apart from a match at address 0.
    z7panel::Address = 5;
    PushText_UiResponder(c.typed);
    z7panel::SetSwitchAddressByName();
    EXPECT_EQ(z7panel::Address, c.address < 0 ? 5 : c.address) << c.typed;
    EXPECT_EQ(Asked(std::string("Not found: \"") + c.typed + "\""), c.address < 0) << c.typed;
  }
  // 300 at an 8-bit DAC address is clipped in the image and in the word sent.
  ASSERT_TRUE(Play("E Address 6"));
  EXPECT_STREQ(Item(ICNameItem_PotDebugZento70)->text, "ic66a ");
  ASSERT_TRUE(Play("E Switch 300"));
  EXPECT_EQ(SwitchState_Z7Set[6], 255);
  EXPECT_EQ(Register_SimZento70(zento_, 6), 255);
  // 20 at a switch address becomes 15; its pair's neighbour goes out too.
  SwitchState_Z7Set[9] = 3;
  ASSERT_TRUE(Play("E Address 8"));
  ASSERT_TRUE(Play("E Switch 20"));
  EXPECT_EQ(SwitchState_Z7Set[8], 15);
  EXPECT_EQ(Register_SimZento70(zento_, 8), 15);
  EXPECT_EQ(Register_SimZento70(zento_, 9), 3);
}

TEST_F(Zento70Panel, AutomaticAdjustmentsFindTheHiddenCodes) {
  Start(true);
  // The simulator's hidden null codes; each automatic adjustment has to land within one code of
  // its entry.
  const std::array<int32_t, 80>& nulls = config_.null_code;
  struct Case {
    std::vector<std::string> lines;
    int32_t item;
    int32_t hidden;
  };
  const Case cases[] = {
      {{"E MuxChannel 4", "E AutoOffsetParam 3", "E AutoOffset"},
       UweUreOffsetItem_PotDebugZento70, nulls[19]},
      {{"E MuxChannel 11", "E AutoOffsetParam 5", "E AutoOffset"},
       IRCompensationOffsetItem_PotDebugZento70, nulls[0]},
      {{"E MuxChannel 2", "E AutoOffsetParam 6", "E AutoOffset"},
       CurrF2OffsetItem_PotDebugZento70, nulls[6]},
      {{"E MuxChannel 15", "E AutoGainParam 2", "E AutoGain"},
       HFCompDacItem_PotDebugZento70, nulls[4]},
      {{"E MuxChannel 14", "E AutoGainParam 0", "E AutoGain"},
       CurrAmpGainDacItem_PotDebugZento70,
       FactoryTrims_SimZento70(config_, 0).curr_amp_gain[State_ZentoTypes.Z7.HardwareRange]},
  };
  // Both automatic searches read AD channel 7 for every case below.
  ASSERT_TRUE(Play("E AutoOffsetAdc 7"));
  ASSERT_TRUE(Play("E AutoGainAdc 7"));
  for (const Case& c : cases) {
    // The error flag is cleared before each case, so a failure is pinned to that case.
    CalibError_PotDebugZento70 = false;
    for (const std::string& line : c.lines) ASSERT_TRUE(Play(line)) << line;
    EXPECT_FALSE(CalibError_PotDebugZento70) << c.lines.back() << " " << c.item;
    EXPECT_NEAR(Field(c.item), c.hidden, 1) << c.item;
  }
  // Auto CMR needs the ring: on the disk it refuses.
  CalibError_PotDebugZento70 = false;
  EXPECT_FALSE(Visible(AutoCMRItem_PotDebugZento70));
  // Called directly because the item is hidden while the disk is active, and a hidden item cannot
  // be reached by macro.
  z7panel::DoAutoCMR();
  EXPECT_TRUE(CalibError_PotDebugZento70);
  EXPECT_TRUE(Said("Error computing AutoCRC: Ring Ampl. not active"));
  SetActiveAmpl_PotDialog(1);
  Update_PotDebug();
  ASSERT_TRUE(Play("E RingMuxPath 1"));
  ASSERT_TRUE(Play("E RMuxChannel 2"));
  ASSERT_TRUE(Play("E AutoCMRAdc 7"));
  // Parameters 0, 1 and 2 fill CMR1, CMR2 and CMR3 in turn; the last two are indexed by hardware
  // range.
  for (int32_t k = 0; k < 3; ++k) {
    CalibError_PotDebugZento70 = false;
    ASSERT_TRUE(Play("E AutoCMRParam " + std::to_string(k)));
    ASSERT_TRUE(Play("E AutoCMR"));
    EXPECT_FALSE(CalibError_PotDebugZento70) << k;
  }
  EXPECT_NEAR(Scale_Z7Scale.CMR1, nulls[14], 1);
  EXPECT_NEAR(Scale_Z7Scale.CMR2[State_ZentoTypes.Z7.HardwareRange], nulls[15], 1);
  EXPECT_NEAR(Scale_Z7Scale.CMR3[State_ZentoTypes.Z7.HardwareRange], nulls[3], 1);
}

TEST_F(Zento70Panel, ADeadPathFailsTheGainStep) {
  // Path 4 is dead in the simulator, so the gain search that runs over it has nothing to measure.
  Start(true, [](SimZento70Config& c) { c.dead_path = 4; });
  ASSERT_TRUE(Play("E AutoGainAdc 7"));
  ASSERT_TRUE(Play("E MuxChannel 15"));
  ASSERT_TRUE(Play("E AutoGainParam 2"));
  CalibError_PotDebugZento70 = false;
  ASSERT_TRUE(Play("E AutoGain"));
  EXPECT_TRUE(CalibError_PotDebugZento70);
  EXPECT_TRUE(Said("AutoGain failed: no gain measured"));
}

TEST_F(Zento70Panel, CalibrationRunsTheShippedScriptsAndSavesTheScale) {
  Start(true, [](SimZento70Config& c) { c.eeprom_file = "zn7.eep"; });
  ShipScripts();
  // Moved away from its null so that the calibration has to find it again for the check after the
  // run.
  Scale_Z7Scale.UweUreOffset = 100;
  EXPECT_EQ(ScriptName_PotCalib("Zento74_USB"), "CalZento74_USB.ZN7");
  Calibrate_PotDebug();
  EXPECT_TRUE(Said("Calibrating Zento74_USB; Serial No: 246810 - N ... ")) << world::NotebookLines().size();
  EXPECT_TRUE(Said("Calibration of potentiostat SUCCESSFUL. "));
  EXPECT_FALSE(Said("Calibrating external")) << "no pre-amplifier attached, none calibrated";
  EXPECT_TRUE(Asked("Calibration SUCCESSFUL. "));
  EXPECT_TRUE(Asked("Save the modified SCALE record?"));
  EXPECT_NE(Scale_Z7Scale.CalibrationDate[0], 0);
  EXPECT_FALSE(Calibrating_PotDebugZento70);
  // The panel follows its rules again: the disk is active, so the ring's
  // fields, which lie where the disk's do, are hidden, not drawn over them.
  ASSERT_EQ(State_ZentoTypes.AmplIndex, 0);
  EXPECT_TRUE(Visible(RefElectrodeOffsetItem_PotDebugZento70));
  EXPECT_TRUE(Visible(IRCompensationOffsetItem_PotDebugZento70));
  EXPECT_FALSE(Visible(CMR1DacItem_PotDebugZento70));
  EXPECT_FALSE(Visible(CMR3DacItem_PotDebugZento70));
  EXPECT_FALSE(Visible(AutoCMRItem_PotDebugZento70));
  EXPECT_FALSE(Visible(StimInOffsetItem_PotDebugZento70));
  // The ring was left for the disk again; the disk's fields sit on their nulls.
  EXPECT_NEAR(Scales_Z7Scale[0].UweUreOffset, config_.null_code[19], 1);
  // The independent walker of the records reads the EEPROM as written.
  const std::string image = folder.Root() + "/world/zn7.eep";
  ASSERT_TRUE(fs::exists(image));
  const fs::path walker =
      fs::path(QUORIX_TEST_DATA).parent_path().parent_path().parent_path() / "potentiostat/tests/zn7_records.py";
  // An external Python script walks the EEPROM image, and its exit status of 0 means every record
  // was read.
  const int32_t process = Start_SysSpawn("/usr/bin/python3", {walker.string(), image});
  ASSERT_GT(process, 0);
  EXPECT_EQ(Wait_SysSpawn(process), 0);
}

// Pre-amplifier scripts run only for what is attached; a Zento 79 (edition B:
// one amplifier, no pre-amplifier option) runs one script, and without the
// marker the calibration still runs.
TEST_F(Zento70Panel, ScriptsFollowTheModelAndItsPreAmplifiers) {
  // Edition B without the engineering marker; the calibration runs all the same.
  Start(false, [](SimZento70Config& c) {
    c.letter = 'B';
    c.serial = "135791";
  });
  ShipScripts();
  Calibrate_PotDebug();
  EXPECT_TRUE(Said("Calibrating Zento79; Serial No: 135791 - B ... "));
  EXPECT_TRUE(Said("Calibration of potentiostat SUCCESSFUL. "));
  EXPECT_FALSE(Asked("pre-amplifier")) << "no pre-amplifier option, no question";
  EXPECT_FALSE(Said("Calibrating external"));
  EXPECT_TRUE(Asked("Calibration SUCCESSFUL. "));
}

// A laboratory's scripts are found in a common path named beyond ASCII.
TEST_F(Zento70Panel, ScriptsOfACommonPathNamedBeyondAscii) {
  Start(false, [](SimZento70Config& c) {
    c.letter = 'B';
    c.serial = "135791";
  });
  const fs::path common = fs::path(folder.Root()) / "Mess \u00fc \u03a9";
  ShipScripts(common);
  const std::string utf8 = common.string() + "/";
  ConfigurationRecord& s = Settings_Setup;
  // The settings hold the common path in the Roman text encoding, so the UTF-8 path is converted
  // first. The size passed is one less than the buffer, leaving room for the terminator.
  ASSERT_TRUE(RomanFromUtf8_SysText(utf8.c_str(), int32_t(utf8.size()), s.CommonPath, int32_t(sizeof s.CommonPath) - 1));
  Calibrate_PotDebug();
  EXPECT_TRUE(Said("Calibration of potentiostat SUCCESSFUL. "));
}

TEST_F(Zento70Panel, AttachedPreAmplifiersAreCalibratedToo) {
  Start(true, [](SimZento70Config& c) {
    c.preamp = true;
    c.ring_preamp = true;
  });
  ShipScripts();
  Calibrate_PotDebug();
  EXPECT_TRUE(Said("Calibration of potentiostat SUCCESSFUL. "));
  EXPECT_TRUE(Said("Calibrating external DISK pre-amplifier ... "));
  EXPECT_TRUE(Said("Calibrating external RING pre-amplifier ... "));
  EXPECT_FALSE(Said("Calibration of external pre-amplifier FAILED. "));
  EXPECT_FALSE(Asked("calibrate it as well")) << "attached pre-amplifiers need no question";
  EXPECT_TRUE(Asked("Calibration SUCCESSFUL. "));
}

TEST_F(Zento70Panel, ANullNeverCrossedFailsTheCalibration) {
  // Null 19 is never crossed, so the offset search fails and the whole calibration fails with it.
  Start(true, [](SimZento70Config& c) { c.never_nulled = 19; });
  ShipScripts();
  Calibrate_PotDebug();
  EXPECT_TRUE(Said("Error computing AutoOffset"));
  EXPECT_TRUE(Said("Calibration of potentiostat FAILED. "));
  EXPECT_TRUE(Asked("Calibration FAILED. "));
  EXPECT_FALSE(Asked("Save the modified SCALE record?")) << "nothing is saved";
  // '0' is the simulator's factory date; a failed run writes no date and saves no scale.
  EXPECT_EQ(Scale_Z7Scale.CalibrationDate[0], '0') << "the factory's date stays";
}

TEST_F(Zento70Panel, ScriptVersionOneFailsBeforeAnyCommand) {
  Start(true);
  const std::string path = folder.Root() + "/Old.ZN7";
  // The second line is not a plain CALIB-SKRIPT line, so no version 2 is found and no command
  // runs.
  std::ofstream(path) << "MACRO-FILE 900\nx CALIB-SKRIPT 1\nE AutoOffsetParam 3\n";
  z7panel::AutoOffsetParam = 0;
  char name[256] = "";
  std::strncpy(name, path.c_str(), 255);
  EXPECT_FALSE(RunScript_PotCalib(name));
  EXPECT_EQ(z7panel::AutoOffsetParam, 0) << "no command ran";
  EXPECT_TRUE(Asked("Script \"" + path + "\": script version (1) not found or not = 2"));
  // Comments and empty lines are skipped.
  std::ofstream(path) << "MACRO-FILE 900\nCALIB-SKRIPT 2\n\n; E AutoOffsetParam 5\nE AutoOffsetParam 3\n";
  EXPECT_TRUE(RunScript_PotCalib(name));
  EXPECT_EQ(z7panel::AutoOffsetParam, 3);
  // A file that is no macro file does not run.
  std::ofstream(path) << "CALIB-SKRIPT 2\nE AutoOffsetParam 4\n";
  EXPECT_FALSE(RunScript_PotCalib(name));
  EXPECT_EQ(z7panel::AutoOffsetParam, 3);
  EXPECT_TRUE(Said("Opening \"" + path + "\""));
}

// At a window the screen shows what was drawn only when the event queue is
// looked into; a calibration runs for a minute without looking. It must give
// the screen its turns meanwhile: the answered question goes, and a field is
// seen moving while its search runs, not only at the end of the run.
namespace turns {
int32_t During = 0;
int32_t Unshown = 0;
std::vector<uint16_t> CMR1Seen;
void Pump(double) {
  // Only turns taken while a calibration runs are counted.
  if (!Calibrating_PotDebugZento70) return;
  ++During;
  // What the window drew must be handed to the screen before it is shown.
  if (Dialog_PotBase.macWindow != 0 && !EmptyRect_Gfx(GetWindowPort_UiWindows(Dialog_PotBase.macWindow)->drawnRect))
    ++Unshown;
  const DialogItem* cmr1 = z7panel::Item(CMR1DacItem_PotDebugZento70);
  // CMR-1 is tracked only while the ring is active and its field is visible. Only changes are
  // recorded, so repeated values count once.
  if (cmr1 == nullptr || !cmr1->isVisibleItem || State_ZentoTypes.AmplIndex != 1) return;
  const uint16_t value = *static_cast<uint16_t*>(cmr1->valueAddress);
  if (CMR1Seen.empty() || CMR1Seen.back() != value) CMR1Seen.push_back(value);
}
}  // namespace turns

TEST_F(Zento70Panel, ALongRunLetsTheScreenShowItsProgress) {
  Start(true);
  ShipScripts();
  turns::During = 0;
  turns::Unshown = 0;
  turns::CMR1Seen.clear();
  // The pump is installed for this run only and removed right after it, so other tests see no
  // backend.
  InstallBackend_UiEvents(InputBackend{turns::Pump});
  Calibrate_PotDebug();
  InstallBackend_UiEvents(InputBackend{nullptr});
  ASSERT_TRUE(Said("Calibration of potentiostat SUCCESSFUL. "));
  EXPECT_GT(turns::During, 50) << "a turn after each command of the script";
  EXPECT_EQ(turns::Unshown, 0) << "turns that showed the screen without the window's latest drawing";
  // CMR-1's minimum search starts at the middle and steps by 32 before it
  // closes in: its field shows several values on the way.
  EXPECT_GE(turns::CMR1Seen.size(), 4u);
}

TEST_F(Zento70Panel, TheEEPROMIsTheFirstAmplifiers) {
  Start(true);
  SetActiveAmpl_PotDialog(1);
  // The EEPROM is read from the first amplifier even while the ring is active, and the ring is
  // made active again afterwards.
  ASSERT_TRUE(Play("E ReadEEPROM"));
  EXPECT_STREQ(EEPROMStr_PotDebugZento70, "246810N");
  EXPECT_TRUE(Asked("246810N"));
  EXPECT_EQ(State_ZentoTypes.AmplIndex, 1) << "the ring is active again";
  // A new identity goes to the large EEPROM and is read back.
  SetActiveAmpl_PotDialog(0);
  ClearAnswers_UiResponder();
  // The texts answer the serial prompt and then the letter prompt; the lower-case n is expected
  // back as N.
  PushTexts_UiResponder({"135790", "n"});
  PushButton_UiResponder(3);  // YES, the version
  PushButton_UiResponder(3);  // YES, the serial
  z7panel::WriteEEPROM();
  EXPECT_STREQ(EEPROMStr_PotDebugZento70, "135790N");
}

TEST(PotCalibNames, PreAmplifierScriptsByTheLiteralRule) {
  struct Case {
    const char* name;
    char amplifier;
    const char* expected;
  };
  // The expected names are literal outputs of the naming rule, and each one has to exist among the
  // shipped scripts.
  const Case cases[] = {{"CalZento71.ZN7", 0, "CalZeEXo71.ZN7"},
                        {"CalZento74.ZN7", 'D', "CalZeEXo7D.ZN7"},
                        {"CalZento74.ZN7", 'R', "CalZeEXo7R.ZN7"},
                        {"CalZento74_USB.ZN7", 'D', "CalZento7EXUSD.ZN7"},
                        {"CalZento71_USB.ZN7", 0, "CalZento7EXUSB.ZN7"}};
  for (const Case& c : cases) EXPECT_EQ(PreAmpScriptName_PotCalib(c.name, c.amplifier), c.expected) << c.name;
  // Every name the rule derives for a model with a pre-amplifier ships.
  const fs::path shipped = fs::path(QUORIX_TEST_DATA).parent_path().parent_path() / "Calib";
  for (const Case& c : cases) {
    EXPECT_TRUE(fs::exists(shipped / c.name)) << c.name;
    EXPECT_TRUE(fs::exists(shipped / c.expected)) << c.expected;
  }
}

TEST_F(Zento70Panel, SerialNumbersAreCheckedBeforeTheyAreWritten) {
  Start(true);
  struct Case {
    const char* serial;
    const char* alert;  // nullptr: accepted
  };
  // Five digits, a letter among the digits, and all zeros are each refused with their own alert;
  // only 135790 is accepted.
  const Case cases[] = {{"12345", "Serial number must have 6 digits!"},
                        {"12a456", "Illegal Serial number (digits ONLY, please)!"},
                        {"000000", "Serial number cannot be negative !"},
                        {"135790", nullptr}};
  for (const Case& c : cases) {
    ClearAnswers_UiResponder();
    PushTexts_UiResponder({c.serial, "n"});
    PushButton_UiResponder(3);  // YES (the second button), the version
    // An accepted serial asks one more YES, to confirm the serial itself.
    if (c.alert == nullptr) PushButton_UiResponder(3);  // YES, the serial
    char serial[8] = "";
    char letter = 'N';
    const bool ok = z7panel::InputSerialNumber(serial, letter);
    EXPECT_EQ(ok, c.alert == nullptr) << c.serial;
    if (c.alert != nullptr) {
      EXPECT_TRUE(Asked(c.alert)) << c.serial;
      EXPECT_TRUE(Said("Writing to EEPROM aborted.")) << "headless, the prompt gives up after its retry";
    } else {
      EXPECT_EQ(std::string(serial, 6), "135790");
      EXPECT_EQ(letter, 'N') << "a lower-case letter is taken in upper case";
    }
  }
}

// The Zento 50 panel in the widened window of a Zento 52 (engineering mode;
// its layout needs no hardware).
TEST_F(Zento70Panel, TheZento50PanelLiesBesideTheWindowsOwnItems) {
  // No Start here: the Zento 52 state is written directly, because the layout needs no hardware.
  Install_PotDebugZento50();
  ConfigurationRecord& s = Settings_Setup;
  ZentoState& z = State_ZentoTypes;
  s.ActiveAmpl = 1;
  s.AmplVersion = 'B';
  s.AmplWindMode = 0;
  z.VersionLetter = 'B';
  z.AmplKind = 7;
  z.BoardType = 3;
  AssignVersion_Z5Panel('B');
  VersionToStateFields_Z5Panel(z);
  // Both amplifier slots get the same state, and the second is marked as index 1.
  States_ZentoTypes[0] = z;
  States_ZentoTypes[1] = z;
  States_ZentoTypes[1].AmplIndex = 1;
  ActiveAmplToAmplKind_Amplifier();
  DebugOn_PotBase = true;
  ASSERT_TRUE(Initialize_PotDialog());
  ASSERT_NE(Item(171), nullptr);
  EXPECT_EQ(ZoomHeight1_PotBase, Item(171)->frame.bottom + 3) << "the zoomed window ends under the tests";
  int32_t windowBottom = 0;
  // Items 1 to 145 belong to the window itself; kind 0 marks an item that does not exist.
  for (int32_t i = 1; i < 146; ++i)
    if (const DialogItem* it = Item(i); it != nullptr && it->kind != 0) windowBottom = std::max<int32_t>(windowBottom, it->frame.bottom);
  EXPECT_GE(ZoomHeight1_PotBase, windowBottom) << "the zoomed window shows the window's own items too";
  std::vector<const DialogItem*> panel;
  // Items 146 to 258 form the panel. Each has to lie right of x 234, inside x 699 and above the
  // zoom height. Each is compared with every panel item before it, so that any two overlapping
  // items fail the test.
  for (int32_t i = 146; i <= 258; ++i) {
    const DialogItem* it = Item(i);
    if (it == nullptr || it->kind == 0) continue;
    EXPECT_GE(it->frame.left, 234) << "item " << i << " beside the window's own column";
    EXPECT_LE(it->frame.right, 699) << "item " << i << " inside the widened window";
    EXPECT_LE(it->frame.bottom, ZoomHeight1_PotBase) << "item " << i;
    for (const DialogItem* other : panel) {
      const bool apart = it->frame.right <= other->frame.left || other->frame.right <= it->frame.left ||
                         it->frame.bottom <= other->frame.top || other->frame.bottom <= it->frame.top;
      EXPECT_TRUE(apart) << it->name << " overlaps " << other->name;
    }
    panel.push_back(it);
  }
  EXPECT_GT(panel.size(), 100u);
}

}  // namespace
