/*
 * Drives the simulated world through its public calls and checks what the converters, nets and
 * digital ports report. Boards are added on a fixture world under virtual time, then written and
 * read at explicit times. Hidden converter errors, noise, cell models and net sources shape what
 * the inputs read. Digital ports latch bus words, share words across channel numbers and feed a
 * Rell5 box. Further cases cover board lookup and creation on demand, the choice of data folder,
 * and a rack run that must give the same samples whether or not a listener forces the slow path.
 */
#include <sys/stat.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/sim/SimBrio.h"
#include "platform/sim/tests/SimWorldFixture.h"

using SimWorld = SimWorldFixture;

TEST_F(SimWorld, LoopBackCarriesHiddenGainAndOffsetAndClips) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  LoopBack_SimWorld(board);
  // The output error (true) applies before the net and the input error (false) applies after it.
  // For code 3200 that gives 1.01 × 1 + 0.005 = 1.015 V, then 0.98 × 1.015 − 0.002 = 0.9927 V, and
  // 0.9927 × 3200 rounds to 3177.
  SetConverterError_SimWorld(board, true, 1, {1.01, 0.005});
  SetConverterError_SimWorld(board, false, 1, {0.98, -0.002});
  struct Case {
    int16_t code;
    double unitsPerVolt;
    int16_t expected;
    bool clipped;
  };
  // volts = 1.01 x code / 3200 + 0.005; units = round((0.98 x volts - 0.002) x unitsPerVolt)
  const Case cases[] = {
      {3200, 3200.0, static_cast<int16_t>(std::lround((0.98 * (1.01 + 0.005) - 0.002) * 3200)), false},
      {-16000, 3200.0, static_cast<int16_t>(std::lround((0.98 * (1.01 * -5.0 + 0.005) - 0.002) * 3200)), false},
      {16000, 32000.0, 32767, true},   // 5 V on the +-1.024 V range
      {-32768, 6400.0, -32768, true},  // -10.13 V on the +-5.12 V range
  };
  for (const Case& c : cases) {
    WriteDac_SimWorld(board, 1, c.code, 1.0);
    // The fourth argument sets the input's units per volt. For code 16000 the net carries 5.055 V,
    // and 4.9519 × 32000 is far above 32767, so the reading saturates.
    EXPECT_EQ(ReadAdc_SimWorld(board, 1, 1.0, c.unitsPerVolt), c.expected) << c.code;
    // The clipping word has one bit per input channel, so channel 1 clipping shows as 2.
    EXPECT_EQ(TakeClipping_SimWorld(board), c.clipped ? 2u : 0u) << c.code;
  }
  EXPECT_EQ(TakeClipping_SimWorld(board), 0u);  // reading cleared the flag
  // Input 0 reads its own loop-back net, untouched by output 1.
  EXPECT_EQ(ReadAdc_SimWorld(board, 0, 1.0), 0);
}

TEST_F(SimWorld, NoiseHasItsRmsAroundTheTrueValue) {
  const int32_t board = AddBoard(SimBoardKind::Brio2);
  LoopBack_SimWorld(board);
  // With 3200 units per volt, 0.01 V rms is 32 units rms.
  SetNoise_SimWorld(board, 0.01);  // 32 units rms
  WriteDac_SimWorld(board, 0, 6400, 0.0);
  double sum = 0, sum2 = 0;
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    const double v = ReadAdc_SimWorld(board, 0, 0.0);
    sum += v;
    sum2 += v * v;
  }
  const double mean = sum / n;
  // The standard error of the mean of 4000 samples is about 32 / √4000 ≈ 0.5 units, so ±3 is a
  // wide margin.
  EXPECT_NEAR(mean, 6400, 3);
  // Takes the rms about the mean, as √(E[v²] − mean²), which removes the 6400 level.
  EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 32, 3);
}

TEST_F(SimWorld, RcCellAnswersACommandStepWithItsTimeConstant) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  SimCellConfig cell;
  cell.command_net = Net_SimWorld("command");
  cell.monitor_net = Net_SimWorld("monitor");
  cell.rs = 10e6;
  cell.cm = 10e-12;
  // 10 MΩ × 10 pF = 1e-4 s.
  cell.rm = 0;  // no leak: tau = rs x cm = 100 us
  cell.gain = 1e9;
  ConnectOutput_SimWorld(board, 0, cell.command_net);
  ConnectInput_SimWorld(board, 0, cell.monitor_net);
  ASSERT_GE(AddCell_SimWorld(cell), 0);
  EXPECT_EQ(ReadAdc_SimWorld(board, 0, 0.0), 0);
  // 320 codes at 3200 per volt is 0.1 V. Through 10 MΩ that is 10 nA, and times the gain of 1e9 it
  // reads as 10 V.
  WriteDac_SimWorld(board, 0, 320, 0.0);  // 0.1 V step: 10 nA peak, 10 V on the monitor
  const double peak = NetVolts_SimWorld(cell.monitor_net, 0.0);
  EXPECT_NEAR(peak, 10.0, 1e-9);
  // One time constant after the step the monitor has decayed to 10 / e ≈ 3.68 V.
  EXPECT_NEAR(NetVolts_SimWorld(cell.monitor_net, 100e-6), 10.0 * std::exp(-1.0), 1e-6);
  // After ten time constants 10 × e⁻¹⁰ ≈ 4.5e-4 V remains, which is within the 1e-3 tolerance.
  EXPECT_NEAR(NetVolts_SimWorld(cell.monitor_net, 1e-3), 0.0, 1e-3);
  // Stepping back gives the mirror image.
  WriteDac_SimWorld(board, 0, 0, 1e-3);
  // Written at 1 ms, the 0.1 V fall gives −10 V at that same instant.
  EXPECT_NEAR(NetVolts_SimWorld(cell.monitor_net, 1e-3), -10.0, 1e-3);
}

TEST_F(SimWorld, AnInstrumentComputesItsNetWhenAnInputConverts) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  const int32_t command = Net_SimWorld("command");
  const int32_t monitor = Net_SimWorld("monitor");
  ConnectOutput_SimWorld(board, 0, command);
  ConnectInput_SimWorld(board, 1, monitor);
  // Twice the command plus a ramp in time, and a constant driver on top.
  std::vector<double> asked;
  // Records every time at which the world asks the source for a value. This shows when sources are
  // evaluated.
  const int32_t source = AddNetSource_SimWorld(monitor, [&](double t) {
    asked.push_back(t);
    return 2.0 * NetVolts_SimWorld(command, t) + t;
  });
  ASSERT_GE(source, 0);
  // A constant 0.25 V is added on top of the source's value.
  DriveNet_SimWorld(monitor, 0.25);
  WriteDac_SimWorld(board, 0, 320, 0.5);
  // The command is 0.1 V, so 2 × 0.1 + 0.5 (the time term) + 0.25 = 0.95 V, which is 3040 units.
  EXPECT_EQ(ReadAdc_SimWorld(board, 1, 0.5), static_cast<int16_t>(std::lround((0.2 + 0.5 + 0.25) * 3200)));
  // Writing the DAC does not ask the source; it is asked once, at the conversion time of 0.5.
  EXPECT_EQ(asked, std::vector<double>{0.5});
  // A source that reads its own net (a loop) sees it without itself.
  const int32_t loop = AddNetSource_SimWorld(command, [&](double t) { return NetVolts_SimWorld(monitor, t); });
  // While the monitor's source runs, the loop source sees the monitor without it, that is only the
  // 0.25 V drive. The command is therefore 0.1 + 0.25, and the monitor is 2 × 0.35 + 0 + 0.25.
  EXPECT_NEAR(NetVolts_SimWorld(monitor, 0.0), 2.0 * (0.1 + 0.25) + 0.25, 1e-12);
  RemoveNetSource_SimWorld(loop);
  RemoveNetSource_SimWorld(source);
  // With both sources gone, only the constant drive is left, whatever the time.
  EXPECT_DOUBLE_EQ(NetVolts_SimWorld(monitor, 1.0), 0.25);
  // Net 99 was never made by Net_SimWorld, so no source can be added to it.
  EXPECT_LT(AddNetSource_SimWorld(99, [](double) { return 0.0; }), 0);
}

TEST_F(SimWorld, AHeldClippingFlagSurvivesEveryReading) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  HoldClipping_SimWorld(board, 2, true);
  // A held flag on channel 2 (bit value 4) is reported again after each take.
  EXPECT_EQ(TakeClipping_SimWorld(board), 4u);
  EXPECT_EQ(TakeClipping_SimWorld(board), 4u);
  HoldClipping_SimWorld(board, 2, false);
  EXPECT_EQ(TakeClipping_SimWorld(board), 0u);
}

TEST_F(SimWorld, BusLatchesWordsWhenTheStrobeFalls) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  std::vector<SimBusWord> heard;
  const int32_t listener = AddBusListener_SimWorld([&](const SimBusWord& w) { heard.push_back(w); });
  StartCapture_SimWorld();
  BeginRun_SimWorld(board);
  // Two command words as the command port sends them: w, w strobed, w, rest.
  const uint16_t w1 = 0xC123, w2 = 0xC456;
  // Bit 14 is the strobe. Each word latches when bit 14 goes low, and it is recorded without that
  // bit, so 0xC123 is captured as 0x8123.
  const uint16_t samples[] = {w1, uint16_t(w1 & ~0x4000), w1, w2, uint16_t(w2 & ~0x4000), w2, 0x4000};
  double t = 0;
  // Samples go out 5 µs apart on port 9.
  for (uint16_t s : samples) WriteDigital_SimWorld(board, 9, s, t += 5e-6);
  // EEPROM line words keep bit 14 set and latch nothing.
  for (uint16_t s : {0x4300, 0x4100, 0x4000}) WriteDigital_SimWorld(board, 9, static_cast<uint16_t>(s), t += 5e-6);
  const auto words = CapturedWords_SimWorld();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].word, 0x8123);
  EXPECT_EQ(words[1].word, 0x8456);
  EXPECT_EQ(words[0].port, 9);
  EXPECT_EQ(heard.size(), 2u);
  const auto runs = CapturedRuns_SimWorld();
  ASSERT_EQ(runs.size(), 1u);
  // The run keeps every sample written: seven command-port samples and three EEPROM-line samples.
  EXPECT_EQ(runs[0].samples.size(), 10u);
  EXPECT_EQ(runs[0].samples[6], 0x4000);
  RemoveBusListener_SimWorld(listener);
  // Bit 14 falls from the last 0x4000 to 0, so a third word is captured, but the removed listener
  // is no longer called.
  WriteDigital_SimWorld(board, 9, 0x0000, t += 5e-6);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(CapturedWords_SimWorld().size(), 3u);
}

TEST_F(SimWorld, Rell5InputFollowsOutputBit15) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  // Bit 14 of input port 16 is checked against bit 15 of output port 8.
  EXPECT_EQ(ReadDigital_SimWorld(board, 16, 0) & 0x4000, 0);
  WriteDigital_SimWorld(board, 8, 0x8000, 0);
  EXPECT_EQ(ReadDigital_SimWorld(board, 16, 0) & 0x4000, 0);  // no box, no loop-back
  AddRell5_SimWorld(board);
  EXPECT_EQ(ReadDigital_SimWorld(board, 16, 0) & 0x4000, 0x4000);
  WriteDigital_SimWorld(board, 8, 0x0000, 0);
  EXPECT_EQ(ReadDigital_SimWorld(board, 16, 0) & 0x4000, 0);
  WriteDigital_SimWorld(board, 8, 0x80C0, 0);
  WriteDigital_SimWorld(board, 8, 0x00C0, 0);
  // The box keeps the last word written to port 8, not the one carrying bit 15.
  EXPECT_EQ(Rell5LastWord_SimWorld(board), 0x00C0);
}

TEST_F(SimWorld, BoardsAreFoundByKindAndNumberAndRefusedTwice) {
  const int32_t a = AddBoard(SimBoardKind::Brio3, 0);
  const int32_t b = AddBoard(SimBoardKind::Brio3, 65537);
  EXPECT_EQ(FindBoard_SimWorld(SimBoardKind::Brio3, 65537), b);
  EXPECT_EQ(FindBoard_SimWorld(SimBoardKind::Brio3, 0), a);
  EXPECT_EQ(FindBoard_SimWorld(SimBoardKind::Brio2, 0), -1);
  SimBoardConfig again;
  again.kind = SimBoardKind::Brio3;
  // This Brio3 config leaves its number at the default and is refused; only the two boards above
  // may stay.
  EXPECT_EQ(AddBoard_SimWorld(again), -1);
  SimBoardConfig bad;
  bad.kind = SimBoardKind::Racks;
  bad.racks = 3;
  // A Racks board with racks set to 3 is refused.
  EXPECT_EQ(AddBoard_SimWorld(bad), -1);
  // Following the configuration, an opened board is there when asked for.
  EXPECT_EQ(BoardOnDemand_SimWorld(SimBoardKind::Brio2, 1), -1);
  SetFollowConfiguration_SimWorld(true);
  const int32_t made = BoardOnDemand_SimWorld(SimBoardKind::Brio2, 1);
  ASSERT_GE(made, 0);
  // A second request finds the board made by the first one instead of adding another.
  EXPECT_EQ(BoardOnDemand_SimWorld(SimBoardKind::Brio2, 1), made);
  WriteDac_SimWorld(made, 2, 1000, 0);
  // Equal output and input scales make a looped-back code read as the same code.
  EXPECT_EQ(ReadAdc_SimWorld(made, 2, 0), 1000);  // looped back
}

TEST_F(SimWorld, DetachForgetsEverything) {
  AddBoard(SimBoardKind::Brio3);
  Detach_SimWorld();
  EXPECT_FALSE(IsAttached_SimWorld());
  EXPECT_EQ(DeviceCount_SimWorld(), 0);
  SimBoardConfig config;
  // A detached world refuses boards.
  EXPECT_EQ(AddBoard_SimWorld(config), -1);
  // Attaching again leaves the world attached for TearDown's Detach.
  EXPECT_TRUE(Attach_SimWorld(folder_));
}

TEST(SimWorldFolder, FollowsQuorixHomeThenXdgThenHome) {
  struct Case {
    const char* quorixHome;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // QUORIX_HOME wins and gets "/sim" appended. Otherwise XDG_DATA_HOME gets "/quorix/sim". An
  // empty string counts as unset, which falls through to HOME/.local/share/quorix/sim.
  const Case cases[] = {
      {"/q", "/x", "/h", "/q/sim"},
      {nullptr, "/x", "/h", "/x/quorix/sim"},
      {"", "", "/h", "/h/.local/share/quorix/sim"},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
    };
    set("QUORIX_HOME", c.quorixHome);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(DefaultFolder_SimWorld(), c.expected);
  }
}

// The world started in a user's folder that does not exist yet makes that
// folder as the program makes it, for the user alone, before its own inside.
TEST(SimWorldFolder, StartingMakesTheUsersFolderPrivate) {
  const std::string base = ::testing::TempDir() + "simworldhome_" + std::to_string(::getpid());
  std::filesystem::remove_all(base);
  const std::string home = base + "/quorix";
  // Copies the old value so that it survives the setenv below and can be put back.
  const char* had = std::getenv("QUORIX_HOME");
  const std::string saved = had != nullptr ? had : "";
  ::setenv("QUORIX_HOME", home.c_str(), 1);
  SetVirtual_SysClock(true, 100.0);
  std::string message;
  // An empty folder argument makes Start use the default folder, which here comes from
  // QUORIX_HOME.
  EXPECT_TRUE(Start_SimWorld("", message)) << message;
  Stop_SimWorld();
  SetVirtual_SysClock(false);
  if (had != nullptr)
    ::setenv("QUORIX_HOME", saved.c_str(), 1);
  else
    ::unsetenv("QUORIX_HOME");
  struct stat st {};
  ASSERT_EQ(::stat(home.c_str(), &st), 0);
  // The user's folder is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_directory(home + "/sim"));
  std::filesystem::remove_all(base);
}

TEST_F(SimWorld, BoardsShareTheirFewDigitalWordsAmongTheChannelNumbers) {
  const int32_t brio2 = AddBoard(SimBoardKind::Brio2);
  const int32_t brio3 = AddBoard(SimBoardKind::Brio3);
  const int32_t racks = AddBoard(SimBoardKind::Racks);
  struct Case {
    int32_t board;
    int32_t written;
    int32_t seen;
    bool same;
  };
  // The same flag says whether a write to the written channel shows on the seen channel. Brio2
  // channels 8, 9 and 10 share one word. Brio3 shares 8 with 10 but not with 9 or 12. Racks
  // channels 8 to 12 stay apart.
  const Case cases[] = {
      {brio2, 8, 9, true},   {brio2, 10, 8, true},  {brio3, 9, 8, false}, {brio3, 10, 8, true},
      {brio3, 12, 9, false}, {racks, 8, 10, false}, {racks, 9, 12, false},
  };
  for (const Case& c : cases) {
    // Clears the seen channel first, so that a match can only come from the write that follows.
    WriteDigital_SimWorld(c.board, c.seen, 0x0000, 0);
    WriteDigital_SimWorld(c.board, c.written, 0x1234, 0);
    EXPECT_EQ(DigitalOut_SimWorld(c.board, c.seen) == 0x1234, c.same) << c.board << " " << c.written;
  }
  // Input channel 17 on a Brio3 and 19 on a Brio2 are read through channel 16. On Racks, channel
  // 17 does not reach channel 16.
  SetDigitalInput_SimWorld(brio3, 17, 0x0F00, 0x0500);
  EXPECT_EQ(ReadDigital_SimWorld(brio3, 16, 0), 0x0500);
  SetDigitalInput_SimWorld(brio2, 19, 0x00F0, 0x0050);
  EXPECT_EQ(ReadDigital_SimWorld(brio2, 16, 0), 0x0050);
  SetDigitalInput_SimWorld(racks, 17, 0x0F00, 0x0500);
  EXPECT_EQ(ReadDigital_SimWorld(racks, 16, 0), 0);
}

// The output filter smooths the converter's steps before the cell: through
// the model's resistor its lag, alone and with the monitor's, is what the
// truth gives.
TEST_F(SimWorld, TheOutputFilterIsPartOfTheMonitorTruth) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  struct Case {
    double monitorTau, commandTau;
  };
  // Both channels have a 20 µs command filter; the second adds a 5 µs monitor lag.
  const Case cases[] = {{0.0, 20e-6}, {5e-6, 20e-6}};
  for (int32_t channel = 0; channel < 2; ++channel) {
    const Case& c = cases[channel];
    SimCellConfig cell;
    cell.command_net = Net_SimWorld("command " + std::to_string(channel));
    cell.monitor_net = Net_SimWorld("monitor " + std::to_string(channel));
    cell.gain = 1e9;
    cell.model = ResistorModel_SimWorld;
    cell.monitor_tau = c.monitorTau;
    cell.command_tau = c.commandTau;
    ConnectOutput_SimWorld(board, channel, cell.command_net);
    ConnectInput_SimWorld(board, channel, cell.monitor_net);
    const int32_t id = AddCell_SimWorld(cell);
    ASSERT_GE(id, 0);
    const double dt = 1e-5, f = 1e3;
    std::complex<double> sum = 0.0;
    int32_t n = 0;
    const double start = 1.0 + channel;  // each case on a fresh stretch of time
    for (int32_t k = 0; k < 2000; ++k) {
      const double t = start + k * dt;
      // The phase is taken from k × dt rather than t, so each channel's sine starts at phase 0 on
      // its own stretch. At 10 µs steps a 1 kHz period is 100 samples.
      const double v = 0.1 * std::sin(2.0 * M_PI * f * k * dt);
      WriteDac_SimWorld(board, channel, int16_t(std::lround(v * 3200.0)), t);
      const double monitor = NetVolts_SimWorld(cell.monitor_net, t);
      // The first 10 ms are skipped so that the filters settle. The remaining 1000 samples cover
      // ten whole periods.
      if (k >= 1000) {
        // Demodulating at f over whole periods cancels the DC and the terms at 2f. Scaled by 2/n,
        // the sum is the complex amplitude of the 1 kHz part.
        sum += monitor * std::polar(1.0, -2.0 * M_PI * f * k * dt);
        ++n;
      }
    }
    const std::complex<double> measured = 2.0 * sum / double(n);
    // A unit sine at phase 0 demodulates to −i. The unfiltered monitor would be 0.1 V / 10 MΩ ×
    // 1e9 = 10 V.
    const std::complex<double> ideal = std::complex<double>(0.0, -1.0) * (0.1 / 10e6 * 1e9);
    double attenuation = 0, phase = 0;
    // The truth gives an attenuation ratio and a phase in degrees for this frequency and step.
    ASSERT_TRUE(CellMonitorTruth_SimWorld(id, f, dt, attenuation, phase));
    EXPECT_NEAR(std::abs(measured / ideal), attenuation, 3e-3) << c.monitorTau;
    EXPECT_NEAR(std::arg(measured / ideal) * 180.0 / M_PI, phase, 0.05) << c.monitorTau;
    // A 20 µs filter alone at 1 kHz lags by atan(2π × 1e3 × 2e-5) ≈ 7.2°.
    EXPECT_LT(phase, -7.0) << "the filter's lag is there to be found";
  }
}

TEST_F(SimWorld, CellPlaceSwitchesAndTheMonitorChainHasItsHiddenLag) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  SimCellConfig cell;
  cell.command_net = Net_SimWorld("command");
  cell.monitor_net = Net_SimWorld("monitor");
  cell.gain = 1e9;
  cell.model = ResistorModel_SimWorld;
  // The gain error is not part of the truth, so the measurement is compared with 1.02 ×
  // attenuation.
  cell.monitor_gain_error = 1.02;
  cell.monitor_tau = 50e-6;
  ConnectOutput_SimWorld(board, 0, cell.command_net);
  ConnectInput_SimWorld(board, 0, cell.monitor_net);
  const int32_t id = AddCell_SimWorld(cell);
  ASSERT_GE(id, 0);
  // A 1 kHz sine of 0.1 V through 10 MOhm, written and read every 10 us.
  const double dt = 1e-5, f = 1e3;
  std::complex<double> sum = 0.0;
  int32_t n = 0;
  for (int32_t k = 0; k < 2000; ++k) {
    const double t = k * dt;
    const double v = 0.1 * std::sin(2.0 * M_PI * f * t);
    WriteDac_SimWorld(board, 0, int16_t(std::lround(v * 3200.0)), t);
    const double monitor = NetVolts_SimWorld(cell.monitor_net, t);
    if (k >= 1000) {  // settled
      sum += monitor * std::polar(1.0, -2.0 * M_PI * f * t);
      ++n;
    }
  }
  const std::complex<double> measured = 2.0 * sum / double(n);  // complex amplitude against sine at phase 0
  const std::complex<double> ideal = std::complex<double>(0.0, -1.0) * (0.1 / 10e6 * 1e9);
  double attenuation = 0, phase = 0;
  ASSERT_TRUE(CellMonitorTruth_SimWorld(id, f, dt, attenuation, phase));
  EXPECT_NEAR(std::abs(measured / ideal), 1.02 * attenuation, 3e-3);
  EXPECT_NEAR(std::arg(measured / ideal) * 180.0 / M_PI, phase, 0.05);
  // A 50 µs lag at 1 kHz passes 1 / √(1 + (2π × 1e3 × 5e-5)²) ≈ 0.954.
  EXPECT_LT(attenuation, 0.99);  // the lag is there to be found

  // Open, and back to the cell, while the world runs.
  SetCellModel_SimWorld(id, OpenModel_SimWorld);
  // The 0.1 V step goes in while the cell is open, so the monitor stays near 0.
  WriteDac_SimWorld(board, 0, 320, 0.03);
  EXPECT_NEAR(NetVolts_SimWorld(cell.monitor_net, 0.031), 0.0, 1e-3);
  SetCellModel_SimWorld(id, ResistorModel_SimWorld);
  // Back on the resistor, 10 ms after the step, the monitor is settled at 10 V × 1.02 = 10.2 V.
  EXPECT_NEAR(NetVolts_SimWorld(cell.monitor_net, 0.04), 0.1 / 10e6 * 1e9 * 1.02, 1e-3);
}

// A rack run whose converters are all plain takes a shortcut past the
// world's lookups; one whose outputs a listener watches goes the long way.
// Both give the same samples, with gain and offset errors and clipping.
TEST_F(SimWorld, RacksGiveTheSameSamplesWithOrWithoutTheShortcut) {
  constexpr int32_t kFrames = 3000;
  std::vector<int16_t> ramp(kFrames);
  // The ramp runs from −32768 to about 30220, with a small zigzag of (i % 7) × 3 on top. With the
  // converter errors, its ends clip.
  for (int32_t i = 0; i < kFrames; ++i) ramp[size_t(i)] = int16_t(-32768 + i * 21 + (i % 7) * 3);
  struct Run {
    std::vector<int16_t> in0, in1;
    uint32_t clipping = 0;
  };
  const int32_t racks = AddBoard(SimBoardKind::Racks);
  LoopBack_SimWorld(racks);
  // Output 0 carries its own errors, and input 1 carries its own.
  SetConverterError_SimWorld(racks, true, 0, SimConverterError{0.99, -0.011});
  SetConverterError_SimWorld(racks, false, 1, SimConverterError{1.02, 0.0031});
  auto record = [&](bool watched) {
    Run r;
    // Any DAC listener, even one that does nothing, sends the run down the slow path.
    const int32_t listener = watched ? AddDacListener_SimWorld([](int32_t, int32_t, double, double) {}) : -1;
    uint32_t master = 0, slave = 0;
    EXPECT_EQ(RackOpen_SimBrio(racks), Ok_SimBrio);
    EXPECT_EQ(RackInitialize_SimBrio(racks, 0, master, slave), Ok_SimBrio);
    for (int32_t port : {0, 1}) {
      EXPECT_EQ(RackSetChannel_SimBrio(racks, true, port, 1e-5, 0.0, 1), Ok_SimBrio);
      EXPECT_EQ(RackSetChannel_SimBrio(racks, false, port, 1e-5, 0.0, 1), Ok_SimBrio);
    }
    EXPECT_EQ(RackUpdateChannels_SimBrio(racks), Ok_SimBrio);
    // Output 1 plays the ramp backwards, so input 1 starts near the top of the range.
    std::vector<int16_t> reversed(ramp.rbegin(), ramp.rend());
    EXPECT_EQ(RackWriteOutput_SimBrio(racks, 0, kFrames, ramp.data()), Ok_SimBrio);
    EXPECT_EQ(RackWriteOutput_SimBrio(racks, 1, kFrames, reversed.data()), Ok_SimBrio);
    EXPECT_EQ(RackStart_SimBrio(racks, false, true), Ok_SimBrio);
    // Virtual time moves to just short of kFrames × 1e-5 s.
    Advance_SysClock(kFrames * 1e-5 * 0.999);
    // The inputs are read 10 frames short of the number written.
    r.in0.resize(kFrames - 10);
    r.in1.resize(kFrames - 10);
    EXPECT_EQ(RackReadInput_SimBrio(racks, 0, kFrames - 10, r.in0.data()), Ok_SimBrio);
    EXPECT_EQ(RackReadInput_SimBrio(racks, 1, kFrames - 10, r.in1.data()), Ok_SimBrio);
    EXPECT_EQ(RackClipping_SimBrio(racks, r.clipping), Ok_SimBrio);
    RackStop_SimBrio(racks);
    RackClose_SimBrio(racks);
    if (listener >= 0) RemoveDacListener_SimWorld(listener);
    return r;
  };
  const Run plain = record(false);
  const Run watched = record(true);
  EXPECT_EQ(plain.in0, watched.in0);
  EXPECT_EQ(plain.in1, watched.in1);
  EXPECT_EQ(plain.clipping, watched.clipping);
  EXPECT_NE(plain.clipping, 0u);
  // The loop back holds: output 0 with its errors, input 1 with its own.
  EXPECT_EQ(plain.in0[1500], int16_t(std::lround((0.99 * (ramp[1500] / 3200.0) - 0.011) * 3200.0)));
  EXPECT_NE(plain.in1[0], 0);
}
