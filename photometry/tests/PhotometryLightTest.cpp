// The light source: wavelength conversions, the hand controls and the
// "Photometry" event on the simulated light path, and the monochromator's
// calibration.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "daq/tests/BrioFixture.h"
#include "photometry/Photometry.h"
#include "platform/sim/SimLight.h"
#include "platform/ui/UiResponder.h"
#include "protocols/ProtTree.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/NotebookLines.h"

namespace {

class PhotometryLight : public BrioFixture {
 protected:
  void SetUp() override {
    BrioFixture::SetUp();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Reset_UiResponder();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    InitModule_StimBase();
    InitModule_Photometry();
    Settings_Setup.PhotoKind = 1;
  }
  PhotometryParameters& P() { return *Params_Photometry; }
  void Kind(uint8_t kind) {
    Settings_Setup.PhotoKind = kind;
    InitParams_Photometry(P(), kind);
  }
  int32_t OpenWithLight(const SimLightConfig& light) {
    const int32_t device = Open(SimBoardKind::Brio3);
    SimLightConfig c = light;
    c.device = device;
    EXPECT_TRUE(SetSource_SimLight(c));
    return device;
  }
  static ProtocolEventRecord Event() {
    ProtocolEventRecord e{};
    e.Type = PhotometryEvent_ProtTree;
    return e;
  }
  static bool NotebookHas(const std::string& text) {
    for (const std::string& line : NotebookLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static std::vector<uint16_t> Words() {
    std::vector<uint16_t> words;
    for (const SimLightWord& w : Journal_SimLight()) words.push_back(w.word);
    return words;
  }
};

TEST_F(PhotometryLight, MonochromatorConversionWithTheDefaults) {
  Kind(1);
  EXPECT_NEAR(WavelengthToVolts_Photometry(380.0), -4.45, 0.02);
  EXPECT_NEAR(WavelengthToVolts_Photometry(505.0), 2.55, 0.02);
  EXPECT_NEAR(WavelengthToVolts_Photometry(280.0), -9.95, 0.02);
  for (double wl : {300.0, 340.0, 380.0, 505.0, 600.0})
    EXPECT_NEAR(VoltsToWavelength_Photometry(WavelengthToVolts_Photometry(wl)), wl, 1e-9) << wl;
  // Beyond the range's ends the limits, and beyond the grating's reach (the
  // arcsine has no value) the upper limit rather than an invalid number.
  EXPECT_EQ(WavelengthToVolts_Photometry(200.0), -10.0);
  EXPECT_EQ(WavelengthToVolts_Photometry(900.0), 10.0);
  // The grating stops at the end of its travel on that side: from k
  // (about 1610 nm) up at the top, from -k down at the bottom.
  struct Case {
    double wavelength, volts;
  };
  const Case beyond[] = {{1610.0, 10.0}, {1e6, 10.0}, {double(INFINITY), 10.0}, {double(NAN), 10.0},
                         {-1e6, -10.0},  {-double(INFINITY), -10.0}};
  for (const Case& c : beyond) EXPECT_EQ(WavelengthToVolts_Photometry(c.wavelength), c.volts) << c.wavelength;
  // No slope: no defined voltage, yet a limit reaches the DAC: the bottom
  // where nothing is defined (0 / 0), else the limit on the side it lies.
  P().FSlope = 0.0;
  P().FOffset = ArcSin_Photometry(380.0) * 6.283185307179585;
  const Case flat[] = {{380.0, -10.0}, {505.0, 10.0}, {300.0, -10.0}, {1e6, 10.0}};
  for (const Case& c : flat) EXPECT_EQ(WavelengthToVolts_Photometry(c.wavelength), c.volts) << c.wavelength;
}

TEST_F(PhotometryLight, OtherSourcesConvert) {
  Kind(4);
  EXPECT_DOUBLE_EQ(WavelengthToVolts_Photometry(450.0), 0.0);
  EXPECT_NEAR(WavelengthToVolts_Photometry(400.0), 50 * 0.021414, 1e-12);
  EXPECT_NEAR(VoltsToWavelength_Photometry(50 * 0.021414), 400.0, 1e-9);
  Kind(0);
  EXPECT_EQ(WavelengthToVolts_Photometry(345.0), 345.0);
  P().Resting = 300.0;
  EXPECT_EQ(GetResting_Photometry(), 0.0);
  EXPECT_FALSE(HasResting_Photometry());
  Kind(5);
  P().Resting = 300.0;
  EXPECT_EQ(GetResting_Photometry(), 0.0);
}

TEST_F(PhotometryLight, FilterPositionsBecomeOutputWords) {
  Kind(2);
  SetDigValue_Brio(0xFFF0);  // closed interface: the word is still remembered
  EXPECT_EQ(WavelengthToVolts_Photometry(5.0), -11.0);  // 0xFFF5 as a signed word
  EXPECT_EQ(SutterPosToBits_Photometry(18), 0xFFF2);     // only the low four bits
  Kind(3);
  P().Speed = 2;
  SetDigValue_Brio(0);
  EXPECT_EQ(WavelengthToVolts_Photometry(9.0), 41.0);
  EXPECT_EQ(WavelengthToVolts_Photometry(8.5), double(SutterPosToBits_Photometry(9)));  // halves away from zero
}

TEST_F(PhotometryLight, OutputDescriptors) {
  struct Case {
    uint8_t kind;
    int16_t trigger;
    uint8_t filterMode, cameraMode;
    int16_t cameraDac, cameraBit;
    const char* unit;
  };
  const Case cases[] = {{1, 3, 1, 1, 3, 0, "nm"}, {2, 11, 2, 3, 0, 0, ""}, {4, 26, 1, 3, 0, 15, "nm"}};
  for (const Case& c : cases) {
    Kind(c.kind);
    P().DacFilter = 2;
    P().CameraTrigger = c.trigger;
    StimChannelRecord filter{}, camera{};
    GetFilterDac_Photometry(filter);
    GetCameraDac_Photometry(camera);
    EXPECT_EQ(filter.DacMode, c.filterMode) << int(c.kind);
    EXPECT_EQ(filter.DacChannel, c.filterMode == 1 ? 2 : 0);
    EXPECT_STREQ(filter.DacUnit, c.unit);
    EXPECT_EQ(camera.DacMode, c.cameraMode);
    EXPECT_EQ(camera.DacChannel, c.cameraDac);
    EXPECT_EQ(camera.DacBit, c.cameraBit);
  }
  Kind(0);
  StimChannelRecord untouched{};
  untouched.DacMode = 7;
  GetFilterDac_Photometry(untouched);
  EXPECT_EQ(untouched.DacMode, 7);
}

TEST_F(PhotometryLight, ChangerJournalAndShutters) {
  SimLightConfig light;
  light.kind = SimLightKind::FilterChanger;
  light.shutter = SimShutterKind::Line7;
  const int32_t device = OpenWithLight(light);
  Kind(2);
  SetDigValue_Brio(0xFFF0);
  ClearJournal_SimLight();
  P().FilterPos = 5;
  SetSpeedAndFilterPos_Photometry();
  EXPECT_EQ(Words(), std::vector<uint16_t>{0xFFF5});
  EXPECT_EQ(Wavelength_SimLight(Now_SysClock() + 1.0), light.filters[5]);

  // "Digital-out 7": line 7 alone goes.
  P().Shutter = 2;
  SetDigValue_Brio(0x0F05);
  ClearJournal_SimLight();
  OpenShutter_Photometry();
  EXPECT_TRUE(ShutterOpen_SimLight(Now_SysClock()));
  CloseShutter_Photometry();
  EXPECT_EQ(Words(), (std::vector<uint16_t>{0x0F85, 0x0F05}));
  EXPECT_FALSE(ShutterOpen_SimLight(Now_SysClock()));

  // "Shutter Controller": the whole word, whatever the lines held.
  P().Shutter = 1;
  ClearJournal_SimLight();
  OpenShutter_Photometry();
  EXPECT_EQ(DigitalOut_SimWorld(device, 8), 170);
  CloseShutter_Photometry();
  EXPECT_EQ(Words(), (std::vector<uint16_t>{170, 172}));
}

TEST_F(PhotometryLight, EventOrderAndShutterWins) {
  SimLightConfig light;
  light.kind = SimLightKind::FilterWheel;
  light.shutter = SimShutterKind::Controller;
  OpenWithLight(light);
  Kind(3);
  P().Shutter = 1;
  SetDigValue_Brio(0);
  ClearJournal_SimLight();

  // Only a speed: no output, it waits for the next position.
  ProtocolEventRecord e = Event();
  e.P.Photometry.SpeedGiven = true;
  e.P.Photometry.Speed = 3;
  ExecuteEvent_Photometry(&e);
  EXPECT_EQ(P().Speed, 3);
  EXPECT_TRUE(Journal_SimLight().empty());

  // Go to resting, open and close, a new position: ends there, closed.
  e = Event();
  e.P.Photometry.Rest = 4.0;
  e.P.Photometry.RestGiven = true;
  e.P.Photometry.SetRest = true;
  e.P.Photometry.Open = true;
  e.P.Photometry.Close = true;
  e.P.Photometry.Wavelength = 6.0;
  e.P.Photometry.WavelengthGiven = true;
  ExecuteEvent_Photometry(&e);
  const std::vector<uint16_t> words = Words();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), 0x34);  // resting position 4 at speed 3
  EXPECT_EQ(words.back(), (172 & ~0x7F) | 0x36);  // the controller's word, then the position
  EXPECT_EQ(std::count(words.begin(), words.end(), uint16_t(170)), 0);
  EXPECT_FALSE(ShutterOpen_SimLight(Now_SysClock()));
  EXPECT_EQ(P().FilterPos, 6);

  // Kinds 0 and 5 do nothing at all.
  for (uint8_t kind : {uint8_t(0), uint8_t(5)}) {
    Kind(kind);
    ClearJournal_SimLight();
    ExecuteEvent_Photometry(&e);
    EXPECT_TRUE(Journal_SimLight().empty()) << int(kind);
  }
}

TEST_F(PhotometryLight, HandVoltageAndWavelengthLimits) {
  SimLightConfig light;
  light.kind = SimLightKind::Linear;
  const int32_t device = OpenWithLight(light);
  Kind(4);
  P().MaxVolt = 10.0;
  // A typed control voltage is limited by its field only.
  FilterDac_Photometry = 10.1;
  SetFilterDac_Photometry();
  EXPECT_NEAR(DacVolts_SimWorld(device, 1), 10.1, 0.001);
  // A wavelength whose voltage lies beyond the range gives the range's end.
  P().WaveLength0 = P().FOffset + 10.1 / P().FSlope;
  SetWavelength_Photometry();
  EXPECT_DOUBLE_EQ(FilterDac_Photometry, 10.0);
  EXPECT_NEAR(DacVolts_SimWorld(device, 1), 10.0, 0.001);
}

TEST_F(PhotometryLight, ExcitationDacGuards) {
  Kind(1);
  P().DacFilter = 1;
  Settings_Setup.TestTrigMode = 1;
  Settings_Setup.TestTrigChannel = 1;
  EXPECT_FALSE(InitFilterDac_Photometry());
  EXPECT_TRUE(NotebookHas(" ## Photometry-DAC used for Trigger-DAC ## "));
  Settings_Setup.TestTrigChannel = 3;
  IO_Digitizer.daChannels[1].factor = 5.0;
  EXPECT_TRUE(InitFilterDac_Photometry());
  EXPECT_EQ(IO_Digitizer.daChannels[1].factor, 1.0);
  Kind(2);
  Settings_Setup.TestTrigMode = 3;
  Settings_Setup.TestTrigBit = 5;
  EXPECT_FALSE(InitFilterDac_Photometry());
  EXPECT_TRUE(NotebookHas(" ##       Trigger-out is digital line  5    ## "));
  // A camera trigger on a digital line with a filter changer is refused.
  P().CameraTrigger = 12;
  EXPECT_FALSE(ChangeCameraTrigger_Photometry());
  EXPECT_EQ(Asked_UiResponder().back().message, " ## Photometry: Digital port used for Filter device ## ");
}

TEST_F(PhotometryLight, ComputeFactorsAndEqualVoltages) {
  Kind(1);
  P().FSlope = 1.0;
  P().FOffset = 0.0;
  ASSERT_TRUE(ComputeFactors_Photometry());
  EXPECT_NEAR(P().FSlope, 0.0725, 0.0002);
  EXPECT_NEAR(P().FOffset, 1.82, 0.005);
  P().Volt2 = P().Volt1;
  const double slope = P().FSlope, offset = P().FOffset;
  EXPECT_FALSE(ComputeFactors_Photometry());
  EXPECT_EQ(Asked_UiResponder().back().message, "Compute Factors: the two calibration voltages must differ!");
  EXPECT_EQ(P().FSlope, slope);
  EXPECT_EQ(P().FOffset, offset);
}

TEST_F(PhotometryLight, ScanWithoutInterfaceFindsTheMarker) {
  Kind(1);
  P().MinVolt = -12.0;
  P().MaxVolt = 12.0;
  double volts = 99.0;
  GetMaximum_Photometry(0, volts);
  EXPECT_EQ(P().MinVolt, -10.0);  // the stored range is limited
  EXPECT_EQ(P().MaxVolt, 10.0);
  // The samples are the output in DAC units; the marker stands out where the
  // top steps stay below it.
  P().MaxVolt = 9.0;
  const double step = 19.0 / 398.0;
  GetMaximum_Photometry(0, volts);
  EXPECT_NEAR(volts, -10.0 + 100 * step, 1e-9);
  GetMaximum_Photometry(1, volts);
  EXPECT_NEAR(volts, -10.0 + 300 * step, 1e-9);
}

TEST_F(PhotometryLight, ScanFindsTheLampLinesAndAWavelengthReachesTheSource) {
  SimLightConfig light;
  light.kind = SimLightKind::Monochromator;
  light.dac = 1;
  light.grating_offset = 1.79;
  light.grating_slope = 0.0738;
  const int32_t device = OpenWithLight(light);
  SimFluorCellConfig reference;
  reference.device = device;
  reference.emit1_adc = 1;
  reference.reference = true;
  reference.dark = 0.02;
  ASSERT_TRUE(SetCell_SimLight(reference));
  Kind(1);
  const double step = 20.0 / 398.0;
  struct Line {
    double nm;
    double* volts;
  } lines[] = {{380.0, &P().Volt1}, {505.0, &P().Volt2}};
  for (int32_t which = 0; which < 2; ++which) {
    reference.reference_band = lines[which].nm;
    ASSERT_TRUE(SetCell_SimLight(reference));
    if (which == 0) DoScan1_Photometry(); else DoScan2_Photometry();
    EXPECT_NEAR(*lines[which].volts, VoltsFor_SimLight(lines[which].nm), step) << lines[which].nm;
  }
  ASSERT_TRUE(ComputeFactors_Photometry());
  P().WaveLength0 = 340.0;
  SetWavelength_Photometry();
  EXPECT_NEAR(Wavelength_SimLight(Now_SysClock() + 0.1), 340.0, 1.0);
}

}  // namespace
