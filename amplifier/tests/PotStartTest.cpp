#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAmplInit.h"
#include "amplifier/PotInit.h"
#include "daq/ADMeasure.h"
#include "daq/tests/BrioFixture.h"
#include "dialogs/ModDialog.h"
#include "potentiostat/PotBase.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/sim/SimLab.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Init.h"
#include "storage/tests/SetupFileRun.h"
#include "terminal/ANSITerm.h"

// The start of the potentiostat core on a world without boards: the type
// table, the change of amplifier, the start-up questions as they are asked
// and answered headless, and the scale-file loader.

namespace {

struct PotStart : BrioFixture {
  // The program as delivered, started by each case, given back when it ends.
  Restore<uint8_t> kind{ProgramKind_StimBase};
  Restore<bool> amplifierOnly{AmplOnly_StimBase};
  Restore<ConfigurationRecord> settings{Settings_Setup};
  Restore<ZentoState> zento{State_ZentoTypes};
  Restore<PotSettings> pot{PotState_PotBase};

  void SetUp() override {
    BrioFixture::SetUp();
    StartDeliveredProgram();
    // The amplifier's window opens with a terminal: its heap in this case's
    // buffers, not in those an earlier case let go.
    ASSERT_TRUE(Initialize_ANSITerm());
    Reset_UiResponder();
    InitModules_Amplifier();
    State_StimBase.MaxStimTraces = 2;
    State_StimBase.MaxStimPoints = 1000;
  }
  void TearDown() override {
    Hook_SetError_BatchComm = savedBatch;
    // A change of amplifier builds the amplifier window: it goes with the case.
    Shutdown_ModDialog(&Dialog_PotBase);
    Reset_UiResponder();
    // The windows a case opened (the amplifier's, the serial port's choice)
    // go before the buffers they live in.
    ShutAllModules_ModDialogLoop();
    Shutdown_Buffer();
    BrioFixture::TearDown();
  }
  void Configure(uint8_t type, uint8_t board) {
    Settings_Setup.ActiveAmpl = type;
    Settings_Setup.OldAmpl = type;
    Settings_Setup.ADBoard = board;
    ActiveAmplToAmplKind_Amplifier();
  }
  static bool NotebookHas(const std::string& text) {
    for (const std::string& line : NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void (*savedBatch)(int32_t) = Hook_SetError_BatchComm;
};

TEST_F(PotStart, TypeTableFromListIndexToKindsAndFreeBits) {
  struct Case {
    uint8_t type;
    int32_t listIndex;
    uint8_t programKind;
    uint8_t amplKind;
    int32_t inBits, outBits;  // on a Brio-2
  };
  const Case cases[] = {{1, 0, 0, 7, 15, 15}, {3, 1, 0, 1, 15, 15}, {4, 2, 0, 2, 13, 7},
                        {5, 3, 1, 3, 14, 13}, {6, 4, 1, 4, 14, 13}, {7, 5, 4, 5, 14, 13},
                        {8, 6, 4, 6, 14, 13}, {9, 7, 4, 5, 14, 13}, {2, 1, 4, 5, 14, 13}};
  for (const Case& c : cases) {
    Configure(c.type, 0);
    EXPECT_EQ(AmplifierToChar_Amplifier(), c.listIndex) << int(c.type);
    EXPECT_EQ(State_StimBase.AmplKind, c.programKind) << int(c.type);
    ASSERT_TRUE(DoInitializeHardware_PotAmplInit(false, false, false)) << int(c.type);
    EXPECT_EQ(State_ZentoTypes.AmplKind, c.amplKind) << int(c.type);
    EXPECT_EQ(State_StimBase.MaxDigInBit, c.inBits) << int(c.type);
    EXPECT_EQ(State_StimBase.MaxDigOutBit, c.outBits) << int(c.type);
    if (c.type != 2) {
      uint8_t type = 0;
      char version = 0;
      CharToAmplifier_Amplifier(c.listIndex, type, version);
      EXPECT_EQ(type, c.type);
    }
  }
  // An index beyond the list keeps the configured type and version.
  Configure(4, 0);
  Settings_Setup.AmplVersion = 'F';
  uint8_t type = 0;
  char version = 0;
  CharToAmplifier_Amplifier(8, type, version);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(version, 'F');
}

// The patch-clamp kinds list their own amplifiers: a configured Kova 6 USB
// (type 1) is its third entry, not the potentiostat list's first, and the
// Kova 4 family is told apart by its version letter.
TEST_F(PotStart, PatchClampListMapsItsOwnAmplifiers) {
  const uint8_t savedKind = ProgramKind_StimBase;
  struct Case {
    uint8_t type;
    char version;
    int32_t listIndex;
  };
  const Case cases[] = {{0, 'A', 0},  {2, 'Q', 1},  {1, 'T', 2},  {3, 'U', 3},  {4, 'D', 4},
                        {5, 'C', 5},  {6, 'C', 6},  {5, 'B', 7},  {6, 'A', 8},  {5, 'D', 9},
                        {6, 'E', 10}, {7, 0, 11},   {8, 0, 12},   {9, 0, 13}};
  for (uint8_t kind : {KindPatchClamp_StimBase, KindAnalysis_StimBase}) {
    ProgramKind_StimBase = kind;
    for (const Case& c : cases) {
      Settings_Setup.ActiveAmpl = c.type;
      Settings_Setup.AmplVersion = c.version;
      EXPECT_EQ(AmplifierToChar_Amplifier(), c.listIndex) << int(c.type) << c.version;
      uint8_t type = 99;
      char version = 1;
      Settings_Setup.ActiveAmpl = 10;
      Settings_Setup.AmplVersion = 'Z';
      CharToAmplifier_Amplifier(c.listIndex, type, version);
      EXPECT_EQ(type, c.type) << c.listIndex;
      const bool kova4Family = c.type == 5 || c.type == 6;
      EXPECT_EQ(version, kova4Family ? (c.listIndex < 7 ? 'C' : c.listIndex < 9 ? 'B' : 'D') : 'Z') << c.listIndex;
    }
    // The entry of the configured amplifier keeps its letter; the other
    // entry of the same pair brings its own.
    Settings_Setup.ActiveAmpl = 5;
    Settings_Setup.AmplVersion = 'A';
    uint8_t same = 0;
    char letter = 0;
    CharToAmplifier_Amplifier(AmplifierToChar_Amplifier(), same, letter);
    EXPECT_EQ(same, 5);
    EXPECT_EQ(letter, 'A');
    CharToAmplifier_Amplifier(9, same, letter);
    EXPECT_EQ(letter, 'D');
    // "-" and "Demo Mode" keep the configured type and letter.
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.AmplVersion = 'U';
    uint8_t type = 0;
    char version = 0;
    CharToAmplifier_Amplifier(15, type, version);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(version, 'U');
  }
  ProgramKind_StimBase = savedKind;
}

TEST_F(PotStart, NameAndSerialNumberOfTheAmplifierInUse) {
  Assign_Strings(State_StimBase.AmplifierName, "Zento70");
  Clear_Strings(State_ZentoTypes.SerialNumber);
  char text[64] = {};
  NameAndSerialNumber_Amplifier(nullptr, text);
  EXPECT_STREQ(text, "Zento70_000000");
  Assign_Strings(State_ZentoTypes.SerialNumber, "123456");
  NameAndSerialNumber_Amplifier(nullptr, text);
  EXPECT_STREQ(text, "Zento70_123456");
}

TEST_F(PotStart, PatchClampEntriesGiveTheirFixedAnswers) {
  static int32_t code = 0;
  Hook_SetError_BatchComm = [](int32_t c) { code = c; };
  GetKovaParams_Amplifier();
  EXPECT_EQ(code, 3);
  char message[80] = {};
  EXPECT_FALSE(MakeVCModeSwitchTemplate_Amplifier(nullptr, 0, 0, 0, message));
  EXPECT_STREQ(message, "VC-Switch not supported in Ferrion.");
  EXPECT_FALSE(MakeCCModeSwitchTemplate_Amplifier(nullptr, 0, 0, 0, message));
  EXPECT_STREQ(message, "CC-Switch not supported in Ferrion.");
  double scaler = 2.5;
  HardLeakComp_GetDataScaler_Amplifier(scaler);
  EXPECT_EQ(scaler, 2.5);
  EXPECT_TRUE(HardLeakComp_ExpandStim_Amplifier());
  EXPECT_FALSE(UseStateTree_Amplifier());
}

// A change within the Zento 80 family keeps what the user set up on the
// channels; a change of family starts them afresh.
TEST_F(PotStart, ChangeOfFamilyResetsTheChannelSetUp) {
  struct Case {
    uint8_t from, to;
    bool kept;
  };
  const Case cases[] = {{5, 6, true}, {6, 5, true}, {4, 3, false}};
  for (const Case& c : cases) {
    Configure(c.from, 0);
    Settings_Setup.HoldOut = 2;
    Settings_Setup.VoltageIn = 9;
    Settings_Setup.CurrentIn = 10;
    Assign_Strings(Settings_Setup.AdcTheo[12].name, "Mine");
    ChangeAmplifier_Amplifier(c.to);
    EXPECT_EQ(Settings_Setup.ActiveAmpl, c.to);
    EXPECT_EQ(Settings_Setup.OldAmpl, c.to);
    EXPECT_EQ(std::string(Settings_Setup.AdcTheo[12].name) == "Mine", c.kept) << int(c.from) << int(c.to);
    EXPECT_EQ(Settings_Setup.HoldOut == 2 && Settings_Setup.VoltageIn == 9, c.kept) << int(c.from) << int(c.to);
  }
  EXPECT_EQ(Settings_Setup.AmplVersion, 'I');
  EXPECT_EQ(Settings_Setup.ADBoard, 3);
}

// Without a board nobody answers; headless the question is retried once and
// then answered with the button that lets the program go on.
TEST_F(PotStart, HeadlessStartWithoutBoardRetriesOnceThenGoesOnWithoutHardware) {
  struct Case {
    uint8_t type;
    const char* goOn;
  };
  const Case cases[] = {{3, "Demo Mode"}, {1, "Demo Mode"}, {7, "Demo Mode"}};
  for (const Case& c : cases) {
    InitModules_Amplifier();
    Configure(c.type, 0);
    EXPECT_TRUE(InitializeHardware_Amplifier(true, false)) << int(c.type);
    EXPECT_TRUE(NotebookHas(std::string("Answered \"") + c.goOn + "\"")) << int(c.type);
  }
}

TEST_F(PotStart, StartQuestionsOfferExitAtStartUpAndCancelLater) {
  struct Case {
    uint8_t type;
    const char* retry;
  };
  const Case cases[] = {{4, "Retry"}, {8, "Repeat"}};
  for (const Case& c : cases) {
    InitModules_Amplifier();
    Configure(c.type, 0);
    Reset_UiResponder();
    PushButton_UiResponder(2);  // "Exit"
    EXPECT_FALSE(InitializeHardware_Amplifier(true, false)) << int(c.type);
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    EXPECT_EQ(Asked_UiResponder()[0].buttons, (std::vector<std::string>{"Exit", "Demo Mode", c.retry}));
    EXPECT_EQ(Asked_UiResponder()[0].defaultButton, c.retry);

    PushButton_UiResponder(4);  // retry ...
    PushButton_UiResponder(3);  // ... then go on without hardware
    EXPECT_TRUE(InitializeHardware_Amplifier(true, false)) << int(c.type);
    ASSERT_EQ(Asked_UiResponder().size(), 3u);
    EXPECT_EQ(Asked_UiResponder()[2].buttons, (std::vector<std::string>{"Cancel", "Demo Mode", c.retry}));
  }
}

// The patch-clamp program's Kova 6 (type 3) starts through the Zento 70's
// check for life; on the racks the amplifier's EEPROM answers on the rack's
// input bit 1, so the identity is read there, whether a world file puts the
// potentiostat on the racks or the bench follows the configuration. The
// amplifier count is then the one the potentiostat found: one amplifier
// gives 1 even though two racks were chosen, a Zento 74 gives 2.
TEST_F(PotStart, Zento70OnTheRacksAnswersItsCheckForLife) {
  struct Case {
    const char* world;  // nullptr: the bench follows the configuration
    char letter;        // what the check for life reads
    const char* serial;
    int16_t boards;
  };
  const Case cases[] = {
      {"[board]\nkind = racks\nracks = 2\n[zento70]\nboard = 1\nletter = F\nserial = 654321\n", 'F', "654321", 1},
      {nullptr, 'H', "123456", 2},
  };
  const uint8_t savedKind = ProgramKind_StimBase;
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  // The multiplexer's gain as the service's measurement takes it (a folder
  // above this one installs it in the program).
  const GainProc_Z7Init savedGain = Hook_Gain_ZentoMeasure;
  Hook_Gain_ZentoMeasure = [](int32_t dac, int32_t adc, double amplitude) {
    return Gain_ADMeasure(dac, adc, amplitude, 0.0001);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world != nullptr ? "world file" : "bench");
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(base_ + "/world"));
    std::string message;
    if (c.world != nullptr) {
      const std::string path = base_ + "/racks.world";
      std::ofstream(path) << c.world;
      ASSERT_TRUE(Load_SimWorld(path, message)) << message;
    } else {
      SetFollowConfiguration_SimWorld(true);
      SimLabChoice choice;
      choice.board = 2;
      choice.instrument = SimLabInstrument::Zento70;
      choice.letter = 'U';
      choice.amplifiers = 2;
      ASSERT_TRUE(Follow_SimLab(choice, message)) << message;
    }
    InitModules_Amplifier();
    // Room in the racks' FIFO for the multiplexer's gain measurement.
    State_StimBase.MaxStimTraces = 4;
    State_StimBase.MaxStimPoints = 50000;
    Configure(3, 2);
    Settings_Setup.AmplVersion = 'U';
    Settings_Setup.AmplBoards = 2;
    Settings_Setup.AmplBoard2 = 1;
    Reset_UiResponder();
    const size_t before = NotebookLines().size();
    EXPECT_TRUE(InitializeHardware_Amplifier(true, false));
    EXPECT_TRUE(Asked_UiResponder().empty()) << Asked_UiResponder()[0].message;
    const std::vector<std::string> lines = NotebookLines();
    for (size_t i = before; i < lines.size(); ++i) EXPECT_EQ(lines[i].find("NOT responding"), std::string::npos) << lines[i];
    EXPECT_EQ(Settings_Setup.AmplVersion, c.letter);
    EXPECT_STREQ(State_ZentoTypes.SerialNumber, c.serial);
    EXPECT_EQ(Settings_Setup.AmplBoards, c.boards);
    Shutdown_Brio();
  }
  Hook_Gain_ZentoMeasure = savedGain;
  ProgramKind_StimBase = savedKind;
}

TEST_F(PotStart, ScaleFileLoaderChecksTheLength) {
  const std::string good = base_ + "/SC123456.ZN7";
  const std::string shorter = base_ + "/SCshort.ZN7";
  const int32_t size = GetScaleFileSize_Z7Files();
  ASSERT_GT(size, 4);
  std::string bytes(size_t(size), '\0');
  bytes[0] = 'Z';
  bytes[size - 1] = 'q';
  std::ofstream(good, std::ios::binary) << bytes;
  std::ofstream(shorter, std::ios::binary) << bytes.substr(0, size_t(size - 1));

  char name[256] = {};
  uint8_t* address = nullptr;
  int32_t length = 0;
  Assign_Strings(name, PathRef(good));
  EXPECT_EQ(LoadScaleFile_PotInit(name, address, length, false), 0);
  ASSERT_EQ(address, GetBufferAdr_Z7Files());
  EXPECT_EQ(length, size);
  EXPECT_EQ(address[0], 'Z');
  EXPECT_EQ(address[size - 1], 'q');
  EXPECT_TRUE(Asked_UiResponder().empty());

  Assign_Strings(name, PathRef(shorter));
  EXPECT_EQ(LoadScaleFile_PotInit(name, address, length, false), 11);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "This is not a SCALE file (length mismatch): " + shorter);

  Assign_Strings(name, PathRef(base_ + "/missing.ZN7"));
  EXPECT_NE(LoadScaleFile_PotInit(name, address, length, false), 0);
  EXPECT_EQ(Asked_UiResponder().size(), 1u);  // the check for life reports a missing file itself
}

TEST_F(PotStart, SettingsOfAnotherVersionAreReplacedAndReachTheStates) {
  PotSettings& p = PotState_PotBase;
  Assign_Strings(p.Version, "v2x60");
  p.PH = 3.0;
  VerifySettings_PotInit();
  EXPECT_STREQ(p.Version, "v2x74");
  EXPECT_EQ(State_ZentoTypes.PH, 7.0);

  p.PH = 4.5;
  p.ElectrodeArea = 0.5;
  p.ElectrodeArea2 = 0.25;
  p.CellActivateDelay = 3.0;
  VerifySettings_PotInit();
  EXPECT_EQ(State_ZentoTypes.PH, 4.5);
  EXPECT_EQ(States_ZentoTypes[1].ElectrodeArea, 0.25);
  EXPECT_EQ(Settings_Setup.SealResistance.value, 0.5);
  EXPECT_EQ(CellActivateDelay_ZentoTypes, 3.0);

  // The area the window put into the active first amplifier's state is the
  // one kept, not its copy's.
  State_ZentoTypes.PH = 9.0;
  State_ZentoTypes.ElectrodeArea = 2.0;
  OffsetTimeout_ZentoTypes = 1.5;
  CopySettings_PotInit();
  EXPECT_EQ(p.PH, 9.0);
  EXPECT_EQ(p.ElectrodeArea, 2.0);
  EXPECT_EQ(p.ElectrodeArea2, 0.25);
  EXPECT_EQ(p.OffsetTimeout, 1.5);
}

// A start of a potentiostat with registers that was set up before keeps the
// definitions the user gave the channels the amplifier does not use; it
// defines its own anew, and one it wrote earlier for a channel it no longer
// uses becomes a plain channel again. A fresh set-up (never stored, or
// another type before) starts every channel afresh.
TEST_F(PotStart, AStartKeepsTheChannelsTheAmplifierDoesNotDefine) {
  struct Case {
    bool neverStored;
    uint8_t oldType;
    bool kept;
  };
  const Case cases[] = {{false, 3, true}, {true, 3, false}, {false, 10, false}, {false, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.neverStored) + " " + std::to_string(c.oldType));
    Configure(3, 3);
    ConfigurationRecord& s = Settings_Setup;
    s.NeverStored = c.neverStored;
    s.OldAmpl = c.oldType;
    Assign_Strings(s.AdcTheo[0].name, "Mine");
    s.AdcTheo[0].value = s.AdcTheo[0].storedValue = 2.5;
    s.AdcTheo[0].source = 16;
    Assign_Strings(s.DacTheo[1].name, "Piezo");
    s.DacTheo[1].factor = 3.0;
    Assign_Strings(s.AdcTheo[9].name, "Mux");  // what the amplifier wrote before
    s.AdcTheo[9].source = 17;
    Assign_Strings(s.DacTheo[7].name, "Stim-ring");
    s.DacTheo[7].factor = 0.5;
    ASSERT_TRUE(DoInitializeHardware_PotAmplInit(false, false, false));
    ASSERT_FALSE(DefinesAdc_PotAmplInit(0));
    ASSERT_FALSE(DefinesDac_PotAmplInit(1));
    ASSERT_FALSE(DefinesAdc_PotAmplInit(9));
    ASSERT_FALSE(DefinesDac_PotAmplInit(7));
    EXPECT_EQ(std::string(s.AdcTheo[0].name) == "Mine", c.kept);
    EXPECT_EQ(s.AdcTheo[0].value, c.kept ? 2.5 : 1.0);
    EXPECT_EQ(IO_Digitizer.adChannels[0].factor, c.kept ? 2.5 : 1.0);
    EXPECT_EQ(std::string(s.DacTheo[1].name) == "Piezo", c.kept);
    EXPECT_EQ(s.DacTheo[1].factor, c.kept ? 3.0 : 1.0);
    EXPECT_STREQ(s.AdcTheo[9].name, "Adc-9");
    EXPECT_EQ(s.AdcTheo[9].source, 16);
    EXPECT_STREQ(s.DacTheo[7].name, "Dac-7");
    EXPECT_EQ(s.DacTheo[7].factor, 1.0);
    // The amplifier's own channels, defined either way.
    ASSERT_TRUE(DefinesDac_PotAmplInit(s.HoldOut));
    ASSERT_TRUE(DefinesAdc_PotAmplInit(s.CurrentIn));
    ASSERT_TRUE(DefinesAdc_PotAmplInit(s.VoltageIn));
    EXPECT_STREQ(s.DacTheo[s.HoldOut].name, "Stim-out");
    EXPECT_STREQ(s.AdcTheo[s.CurrentIn].unit, "A");
    EXPECT_NE(std::string(s.AdcTheo[s.VoltageIn].name), "Adc-" + std::to_string(s.VoltageIn));
  }
}

// The current input's scale of an amplifier without registers is the
// user's (the Configuration window's Hardware pane sets it): a start of the
// type set up before keeps the one saved, in the definition and in the
// channel table; a fresh set-up starts it at 1.
TEST_F(PotStart, AStartKeepsTheCurrentScaleOfAnAmplifierWithoutRegisters) {
  struct Case {
    uint8_t type;
    bool neverStored;
    uint8_t oldType;
    double scale;
  };
  const Case cases[] = {{7, false, 7, 1e-9}, {9, false, 9, 1e-9}, {9, true, 9, 1.0}, {9, false, 7, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.neverStored) + " " + std::to_string(c.oldType));
    Configure(c.type, 3);
    ConfigurationRecord& s = Settings_Setup;
    s.NeverStored = c.neverStored;
    s.OldAmpl = c.oldType;
    s.CurrentIn = 6;
    s.AdcTheo[6].value = s.AdcTheo[6].storedValue = 1e-9;
    ASSERT_TRUE(DoInitializeHardware_PotAmplInit(false, false, false));
    ASSERT_EQ(s.CurrentIn, 6);
    EXPECT_STREQ(s.AdcTheo[6].name, "CurrentIn");
    EXPECT_EQ(s.AdcTheo[6].value, c.scale);
    EXPECT_EQ(s.AdcTheo[6].storedValue, c.scale);
    EXPECT_EQ(IO_Digitizer.adChannels[6].factor, c.scale);
  }
}

TEST_F(PotStart, MuxChannelOfTheBoardAndUnityFactorForAZeroGain) {
  EXPECT_EQ(GetLocMuxAdc_PotAmplInit(18), 7);
  EXPECT_EQ(GetLocMuxAdc_PotAmplInit(5), 5);
  // A stimulus scale of 0 (nothing loaded) must not put an infinite factor
  // into the channel table.
  Configure(7, 0);
  Settings_Setup.OldAmpl = 10;  // a fresh channel set-up: stimulus on DAC 3
  ASSERT_TRUE(DoInitializeHardware_PotAmplInit(false, false, false));
  ASSERT_EQ(Settings_Setup.HoldOut, 3);
  for (double scale : {0.0, -2.0}) {
    Settings_Setup.VCStimScale = scale;
    IO_Digitizer.daChannels[3].factor = 7.0;
    UpdateAdcAndDacValues_PotAmplInit(0);
    EXPECT_EQ(IO_Digitizer.daChannels[3].factor, 1.0) << scale;
  }
  EXPECT_TRUE(NotebookHas("VCStimScale is 0 or less"));
  Settings_Setup.VCStimScale = 0.5;
  UpdateAdcAndDacValues_PotAmplInit(0);
  EXPECT_EQ(IO_Digitizer.daChannels[3].factor, 2.0);
}

}  // namespace

namespace {

// A Tavi 900 rack whose FIFO holds fewer samples than the longest stimulus:
// the user is told, and either goes on without the interface or stops.
TEST_F(PotStart, SmallRackFifoIsReportedAndContinueLeavesTheHardwareOff) {
  AddBoard(SimBoardKind::Racks, [](SimBoardConfig& c) { c.fifo_size = 100000; });
  State_StimBase.MaxStimTraces = 2;
  State_StimBase.MaxStimPoints = 1000000;
  struct Case {
    int16_t item;
    bool result;
  };
  const Case cases[] = {{4, false}, {2, true}};  // "Exit", "Continue"
  for (const Case& c : cases) {
    InitModules_Amplifier();
    Configure(7, 2);
    State_StimBase.HardwareOff = false;
    Reset_UiResponder();
    PushButton_UiResponder(c.item);
    EXPECT_EQ(InitializeHardware_Amplifier(true, false), c.result);
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    EXPECT_EQ(Asked_UiResponder()[0].message,
              "Error allocating FIFO of Tavi900:\r\rThe allocated FIFO size is smaller than the requested FIFO:\r"
              "   allocated:  100 kSamples\r   requesting:  2 * 1000 = 2000 kSamples\r"
              "      i.e.:  Max. Stim. Traces * Max. Stim. Points");
    EXPECT_EQ(Asked_UiResponder()[0].buttons, (std::vector<std::string>{"Continue", "Exit"}));
    EXPECT_EQ(State_StimBase.HardwareOff, c.result);
    EXPECT_EQ(Status_Brio() == Closed_Brio, c.result);
  }
}

}  // namespace

namespace {

// A stored series of a two-amplifier potentiostat: the states stored with it
// and the facts of its traces, as the data tree gives them.
ZentoState StoredStates[2];
TraceFacts_PotAmplInit Facts;
TreeNodeHeader* const SeriesNode = reinterpret_cast<TreeNodeHeader*>(&Facts);

struct GetAmplState : PotStart {
  void SetUp() override {
    PotStart::SetUp();
    savedFacts = Hook_TraceFacts_PotAmplInit;
    savedStored = Hook_StoredState_PotAmplInit;
    Hook_TraceFacts_PotAmplInit = [](TreeNodeHeader*, TraceFacts_PotAmplInit& f) {
      f = Facts;
      return true;
    };
    Hook_StoredState_PotAmplInit = [](TreeNodeHeader* series, int32_t n) {
      return series == SeriesNode && n >= 0 && n < 2 ? &StoredStates[n] : nullptr;
    };
    StoredStates[0] = ZentoState{};
    StoredStates[1] = ZentoState{};
    StoredStates[0].HasSecondAmpl = StoredStates[1].HasSecondAmpl = true;
    StoredStates[1].IsSecondAmpl = true;
    Facts = TraceFacts_PotAmplInit{1, 4, 0, SeriesNode, 0, 0.0};
  }
  void TearDown() override {
    Hook_TraceFacts_PotAmplInit = savedFacts;
    Hook_StoredState_PotAmplInit = savedStored;
    PotStart::TearDown();
  }
  bool (*savedFacts)(TreeNodeHeader*, TraceFacts_PotAmplInit&) = nullptr;
  ZentoState* (*savedStored)(TreeNodeHeader*, int32_t) = nullptr;
};

TEST_F(GetAmplState, StoredTraceOfTheSecondAmplifierTakesTheSecondState) {
  ZentoState* state = nullptr;
  ASSERT_TRUE(GetAmplState_PotAmplInit(nullptr, false, state));
  EXPECT_EQ(state, &StoredStates[0]);
  Facts.amplIndex = 1;
  ASSERT_TRUE(GetAmplState_PotAmplInit(nullptr, false, state));
  EXPECT_EQ(state, &StoredStates[1]);
  EXPECT_EQ(GetAmplIndex_PotAmplInit(nullptr), 1);

  Facts.channelKind = 0;  // not an amplifier channel
  EXPECT_FALSE(GetAmplState_PotAmplInit(nullptr, false, state));
  EXPECT_EQ(state, nullptr);

  Facts.channelKind = 1;
  Facts.series = nullptr;
  EXPECT_FALSE(GetAmplState_PotAmplInit(nullptr, false, state));
  EXPECT_TRUE(NotebookHas("GetAmplState: Trace without Series!"));
}

}  // namespace
