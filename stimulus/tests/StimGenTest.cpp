#include "stimulus/StimGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "storage/Digitizer.h"
#include "stimulus/tests/StimWorld.h"
#include "platform/sys/tests/Restore.h"

using namespace stim;

namespace {

constexpr double UnitsPerVolt = 3200.0;  // the interface's default

class StimGen : public StimWorld {
 protected:
  void SetUp() override {
    StimWorld::SetUp();
    for (DigitizerChannel& c : IO_Digitizer.daChannels) c.presentValue = 0.0;
    DigitalOutState_BrioBase = 0;
    State_StimBase.MaxDigOutBit = 15;
  }

  // The generator's working reals of the last analog channel built.
  const float* Reals() const { return static_cast<const float*>(State_StimBase.ScratchVector); }

  bool Generate(StimulationRecord* s, int32_t sweep = 1) {
    return Stimulus_StimGen(s, sweep, total, leak, 0, 0, false);
  }

  static int16_t Word(double volts) { return int16_t(std::lround(volts * UnitsPerVolt)); }

  int32_t total = 0;
  int32_t leak = 0;
};

TEST_F(StimGen, AnalogTemplateWithItsLeaks) {
  IO_Digitizer.daChannels[0].presentValue = -0.07;
  StimulationRecord* s = AddSequence("Step", {{0.01, -0.07}, {0.02, -0.17}, {0.01, -0.07}});
  s->SampleInterval = 1e-4;
  s->NumberLeaks = 4;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->LeakOn = true;
  c->LeakSize = -0.25;
  c->LeakHoldMode = 0;
  c->LeakHolding = -0.12;
  c->LeakAlternate = true;
  ASSERT_TRUE(Generate(s));
  EXPECT_EQ(total, 408);
  EXPECT_EQ(leak, 408);
  const int16_t* main = MainPulse_StimGen[0];
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main[0], Word(-0.07));
  EXPECT_EQ(main[100], Word(-0.17));
  EXPECT_EQ(main[299], Word(-0.17));
  EXPECT_EQ(main[300], Word(-0.07));
  for (int32_t i = 400; i < 408; ++i) EXPECT_EQ(main[i], Word(-0.07)) << i;
  EXPECT_EQ(HoldDacUnits_StimGen[0], Word(-0.07));
  EXPECT_DOUBLE_EQ(StimHolding_StimGen[0], -0.07);
  // -120 mV + (-0.25) x (-100 mV) = -95 mV; mirrored about the leak base: -145 mV.
  EXPECT_EQ(LeakPulse_StimGen[0][150], Word(-0.095));
  EXPECT_EQ(LeakPulse_StimGen[0][0], Word(-0.12));
  EXPECT_EQ(AltLPulse_StimGen[0][150], Word(-0.145));
  EXPECT_EQ(LeakHoldDacUnits_StimGen[0], Word(-0.12));
  EXPECT_NE(AltLPulse_StimGen[0], LeakPulse_StimGen[0]);

  // A first segment that is not stored is left out of the leak template.
  Segment_Stim(c, 1)->StoreKind = NotStored_Stim;
  ASSERT_TRUE(Generate(s));
  EXPECT_EQ(total, 408);
  EXPECT_EQ(leak, 308);
  EXPECT_EQ(LeakPulse_StimGen[0][0], Word(-0.095));
  EXPECT_EQ(LeakPulse_StimGen[0][199], Word(-0.095));
  EXPECT_EQ(LeakPulse_StimGen[0][200], Word(-0.12));

  // Without leak pulses the leak template holds the level after the sweep.
  c->LeakOn = false;
  ASSERT_TRUE(Generate(s));
  for (int32_t i = 0; i < leak; ++i) ASSERT_EQ(LeakPulse_StimGen[0][i], HoldDacUnits_StimGen[0]);
}

TEST_F(StimGen, TemplateTooLongCountsTheAfterStimulusSamples) {
  MakeScratch(1000);
  StimulationRecord* s = AddSequence("Long", {{0.02, 0.0}, {0.15, 0.01}});
  s->SampleInterval = 1e-4;
  Segment_Stim(Channel_Stim(s, 1), 1)->StoreKind = NotStored_Stim;
  EXPECT_FALSE(Generate(s));
  EXPECT_EQ(LastQuestion(), "Stim. template too long:\r   required:  2 + 1 = 2ksamples\r   allocated: 1ksamples");
  // 996 samples of stimulus and 8 after it no longer fit 1000.
  Reset_UiResponder();
  Segment_Stim(Channel_Stim(s, 1), 2)->Duration = 0.0796;
  EXPECT_FALSE(Generate(s));
  EXPECT_EQ(Questions().size(), 1u);
  Segment_Stim(Channel_Stim(s, 1), 2)->Duration = 0.0790;
  EXPECT_TRUE(Generate(s));
  EXPECT_EQ(total, 998);
}

TEST_F(StimGen, SegmentWaveforms) {
  StimulationRecord* s = AddSequence("Waves", {{4e-4, 1.0}, {2e-3, 0.5}, {3e-3, 0.2}});
  s->SampleInterval = 1e-4;
  StimChannelRecord* c = Channel_Stim(s, 1);
  Segment_Stim(c, 1)->SegmentClass = Ramp_Stim;
  Segment_Stim(c, 2)->SegmentClass = Sine_Stim;
  Segment_Stim(c, 3)->SegmentClass = Square_Stim;
  c->SineKind = 0;
  c->SineCycle = 8e-4;  // 8 points
  c->SineAmplitude = 0.1;
  c->SquareKind = 0;
  c->SquareCycle = 1e-3;  // 10 points, half up
  c->SquarePosAmplitude = 0.05;
  c->SquareNegAmplitude = -0.05;
  c->SquareBaseIncrement = 0.01;
  ASSERT_TRUE(Generate(s));
  const float* x = Reals();
  const float ramp[] = {0.25f, 0.5f, 0.75f, 1.0f};  // starting from the holding level 0
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(x[i], ramp[i], 1e-6);
  const float* sine = x + 4;
  EXPECT_FLOAT_EQ(sine[0], 0.5f);
  for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(sine[i], 0.5 + 0.1 * std::sin(i * 2 * M_PI / 8), 1e-6);
  for (int32_t i = 16; i < 20; ++i) EXPECT_FLOAT_EQ(sine[i], sine[i - 16]);
  const float* square = x + 24;
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t i = 0; i < 10; ++i) {
      const double level = (i < 5 ? 0.25 : 0.15) + k * 0.01;
      EXPECT_NEAR(square[10 * k + i], level, 1e-6) << k << " " << i;
    }
  }
  // A periodic segment shorter than its period writes its own samples only.
  Segment_Stim(c, 3)->Duration = 3e-4;
  ASSERT_TRUE(Generate(s));
  EXPECT_NEAR(Reals()[24 + 2], 0.25, 1e-6);
  EXPECT_NEAR(Reals()[24 + 3], 0.0, 1e-6);  // the tail at the holding level
  // An illegal class refuses the sweep.
  Segment_Stim(c, 2)->SegmentClass = 9;
  EXPECT_FALSE(Generate(s));
  EXPECT_EQ(NotebookLines().back(), "StimGen.Segment: illegal segment class.");
}

TEST_F(StimGen, DigitalBitsAndWordsShareTheDigitalSlot) {
  DigitalOutState_BrioBase = 0x0100;
  State_StimBase.MaxDigOutBit = 7;
  StimulationRecord* s = AddSequence("Dig", {{3e-4, 0.0}, {3e-4, 0.0}, {3e-4, 0.0}}, {0, 0, 0});
  s->SampleInterval = 1e-4;
  const double bit0[] = {1, 0, -1};
  const double bit3[] = {0, 1, 0};
  const double word[] = {0, 300, 2};
  for (int32_t k = 1; k <= 3; ++k) {
    StimChannelRecord* c = Channel_Stim(s, k);
    c->DacMode = k == 3 ? ModeDigitalPort_Stim : ModeDigitalBit_Stim;
    c->DacBit = k == 1 ? 0 : 3;
    for (int32_t j = 1; j <= 3; ++j)
      Segment_Stim(c, j)->Voltage = (k == 1 ? bit0 : k == 2 ? bit3 : word)[j - 1];
  }
  // The word channel alone first: 300 keeps only its usable bits.
  Channel_Stim(s, 1)->DacMode = ModeOff_Stim;
  Channel_Stim(s, 2)->DacMode = ModeOff_Stim;
  ASSERT_TRUE(Generate(s));
  const auto* words = reinterpret_cast<const uint16_t*>(MainPulse_StimGen[8]);
  EXPECT_EQ(words[0], 0x0100);
  EXPECT_EQ(words[3], 0x0100 | (300 & 255));
  EXPECT_EQ(words[6], 0x0102);
  Channel_Stim(s, 3)->DacMode = ModeOff_Stim;
  Channel_Stim(s, 1)->DacMode = ModeDigitalBit_Stim;
  Channel_Stim(s, 2)->DacMode = ModeDigitalBit_Stim;
  ASSERT_TRUE(Generate(s));
  words = reinterpret_cast<const uint16_t*>(MainPulse_StimGen[8]);
  EXPECT_EQ(words[0], 0x0101);  // bit 0 set, bit 3 kept clear
  EXPECT_EQ(words[3], 0x0108);  // bit 0 left as the word was, bit 3 set
  EXPECT_EQ(words[6], 0x0100);  // bit 0 cleared
  // After the stimulus each bit returns to the present word's state...
  DigitalOutState_BrioBase = 0x0009;
  ASSERT_TRUE(Generate(s));
  words = reinterpret_cast<const uint16_t*>(MainPulse_StimGen[8]);
  EXPECT_EQ(words[6], 0x0008);
  EXPECT_EQ(words[total - 1], 0x0009);
  // ... or keeps the last segment's level; the port then holds the
  // template's last word, not its first.
  Channel_Stim(s, 1)->SetLastSegAmpl = true;
  ASSERT_TRUE(Generate(s));
  words = reinterpret_cast<const uint16_t*>(MainPulse_StimGen[8]);
  EXPECT_EQ(words[0], 0x0009);
  EXPECT_EQ(words[total - 1], 0x0008);
  EXPECT_EQ(HoldDacUnits_StimGen[8], 0x0008);
}

TEST_F(StimGen, HoldWordsAreClippedLikeTemplates) {
  IO_Digitizer.daChannels[1].presentValue = 20.0;
  StimulationRecord* s = AddSequence("High", {{1e-3, -20.0}}, {1});
  s->SampleInterval = 1e-4;
  ASSERT_TRUE(Generate(s));
  EXPECT_EQ(MainPulse_StimGen[1][0], -32768);
  EXPECT_EQ(MainPulse_StimGen[1][total - 1], 32767);
  EXPECT_EQ(HoldDacUnits_StimGen[1], 32767);
}

TEST_F(StimGen, ScaledDacValues) {
  Restore table2(DacTables_StimGen[2], DacLookupTable{});
  Restore scaling2(DacScalings_StimGen[2]);
  Restore scaling3(DacScalings_StimGen[3]);
  Restore scaling4(DacScalings_StimGen[4]);
  DacLookupTable& table = DacTables_StimGen[2];
  const double pairs[][2] = {{5, 50}, {0, 10}, {-100, -1}};
  std::memcpy(table.Pairs, pairs, sizeof pairs);
  table.CountLess2 = 1;
  table.Enabled = true;
  DacScalings_StimGen[2].Mode = 1;
  struct Case {
    double in, out;
  };
  for (Case c : {Case{7, 50}, Case{3, 10}, Case{-200, -1}, Case{5, 10}}) EXPECT_EQ(ScaledDacValue_StimGen(c.in, 2, true), c.out);
  table.Enabled = false;
  EXPECT_EQ(ScaledDacValue_StimGen(7, 2, true), 0.0);
  DacScalings_StimGen[3].Mode = 2;
  std::snprintf(DacScalings_StimGen[3].Equation, 257, "AMPL*2+1");
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(3, 3, true), 7.0);
  std::snprintf(DacScalings_StimGen[3].Equation, 257, "AMPL*(2");
  EXPECT_EQ(ScaledDacValue_StimGen(3, 3, true), 0.0);
  EXPECT_NE(NotebookLines().back().find(" at position "), std::string::npos);
  DacScalings_StimGen[4] = DacScaling{0, 2.5, ""};
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(2, 4, true), 5.0);
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(2, 4, false), 2.0);
  EXPECT_DOUBLE_EQ(ScaledDacValue_StimGen(2, 8, true), 2.0);
  for (int32_t i = 2; i <= 4; ++i) DacScalings_StimGen[i] = DacScaling{0, 1.0, ""};
  EXPECT_FALSE(ImmediateMode_StimGen(0.25, true));
}

TEST_F(StimGen, TemplateFilesOfTheThreeSchemes) {
  StimulationRecord* s = AddSequence("Seq", {{1.5e-2, 0.0}});
  s->SampleInterval = 1e-4;
  s->NumberSweeps = 2;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->StimToDac = FileTemplate_Stim;
  IO_Digitizer.daChannels[0].presentValue = -0.05;
  auto write = [&](const std::string& path, int32_t samples, float first) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    for (int32_t i = 0; i < samples; ++i) {
      const float v = first + 0.001f * i;
      out.write(reinterpret_cast<const char*>(&v), 4);
    }
  };
  // Scheme 3 for sweep 2 only: sweep 1 finds no file.
  write(folder / "Seq/Seq_2_1.tpl", 150, 0.5f);
  EXPECT_FALSE(Generate(s, 1));
  EXPECT_NE(LastQuestion().find("Seq/Seq_1_1.tpl'"), std::string::npos);
  ASSERT_TRUE(Generate(s, 2));
  EXPECT_NEAR(Reals()[10], 0.51, 1e-6);
  EXPECT_FALSE(c->SharedFileTemplate);
  // Scheme 1 serves the whole series; a short file is filled with the holding.
  write(folder / "Seq_1.tpl", 100, 0.2f);
  ASSERT_TRUE(Generate(s, 1));
  EXPECT_TRUE(c->SharedFileTemplate);
  EXPECT_NEAR(Reals()[99], 0.299, 1e-6);
  EXPECT_NEAR(Reals()[100], -0.05, 1e-6);
  EXPECT_NEAR(Reals()[149], -0.05, 1e-6);
  EXPECT_EQ(NotebookLines().back(), "Seq_1.tpl - requested: 150 -> missing: 50");
  EXPECT_TRUE(ValidSeq_StimGen(s, 2));
  // A file longer than the template: the notice tells the excess.
  write(folder / "Seq_1.tpl", 160, 0.2f);
  ASSERT_TRUE(Generate(s, 1));
  EXPECT_EQ(NotebookLines().back(), "Seq_1.tpl - loaded: 150 -> excess: 10");
  // A name that cannot be a file name never forms a path.
  Reset_UiResponder();
  std::snprintf(s->EntryName, sizeof s->EntryName, "../Seq");
  EXPECT_FALSE(Generate(s, 1));
  EXPECT_TRUE(Questions().empty());
  // The reason's own line break is the notebook's: its first line names the template.
  const std::vector<std::string> lines = NotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Template file name: Filename cannot contain path separators:"),
            lines.end());
}

TEST_F(StimGen, FixedSweepsReuseTheirTemplates) {
  StimulationRecord* s = AddSequence("Fixed", {{1e-3, 0.0}, {1e-3, 0.02}});
  s->SampleInterval = 1e-4;
  s->NumberSweeps = 3;
  Restore poolRoot(Hook_PgfPoolRoot_PgfBase, &root);
  auto* r = static_cast<StimRootRecord*>(root);
  ComputeFixed_CheckStim(root);
  ASSERT_TRUE(Generate(s, 1));
  EXPECT_TRUE(ValidSeq_StimGen(s, 2));
  // A parameter changed during the series is put back at the next sweep.
  r->Params[0] = 0.5;
  EXPECT_FALSE(ValidSeq_StimGen(s, 2));
  ASSERT_TRUE(Generate(s, 2));
  EXPECT_EQ(r->Params[0], 0.0);
  // An increment makes every sweep its own.
  Segment_Stim(Channel_Stim(s, 1), 2)->DeltaVIncrement = 0.01;
  ComputeFixed_CheckStim(root);
  ASSERT_TRUE(Generate(s, 1));
  EXPECT_FALSE(ValidSeq_StimGen(s, 2));
  EXPECT_TRUE(ValidSeq_StimGen(s, 1));
  InvalidateSeq_StimGen();
  EXPECT_FALSE(ValidSeq_StimGen(s, 1));
}

TEST_F(StimGen, ChannelInformationForTheInterface) {
  StimulationRecord* s = AddSequence("Info", {{1e-3, 0.0}}, {0, 1, 2});
  s->SampleInterval = 1e-4;
  Channel_Stim(s, 2)->DacMode = ModeDigitalBit_Stim;
  Channel_Stim(s, 3)->DacMode = ModeDigitalPort_Stim;  // the same digital slot
  Channel_Stim(s, 3)->AdcMode = ModeDigitalPort_Stim;
  double shortest = 0.0;
  const int32_t physical = GetChannelInfo_StimGen(s, false, shortest);
  EXPECT_EQ(s->DacChannelCount, 2);
  EXPECT_EQ(s->AdcChannelCount, 3);
  EXPECT_EQ(physical, 4);
  EXPECT_EQ(s->SampleInterval, 1e-4);
  EXPECT_GT(shortest, 0.0);
  StimChannelRecord* c = Channel_Stim(s, 1);
  const double plain = c->AdcDelay;
  c->CompressionFactor = 4;
  c->CompressionSkip = 1;
  c->CompressionOffset = 1;
  c->CompressionMode = CompressMean_Stim;
  GetChannelInfo_StimGen(s, false, shortest);
  EXPECT_NEAR(c->AdcDelay - plain, (1 + 1 + (4 - 1) / 2) * 1e-4, 1e-12);
  // Values a damaged pool file holds (checked only later) give their delay
  // without an overflow of the sums.
  c->CompressionFactor = INT32_MAX;
  c->CompressionSkip = INT32_MIN;
  c->CompressionOffset = INT32_MAX;
  GetChannelInfo_StimGen(s, false, shortest);
  const double k = (double(INT32_MAX) + INT32_MIN) + std::trunc((double(INT32_MAX) - INT32_MIN) / 2);
  EXPECT_NEAR(c->AdcDelay - plain, k * 1e-4, 1e-6);
}

TEST_F(StimGen, ModeSwitchTemplatesAreRefused) {
  StimulationRecord* s = AddSequence("Switch", {{1e-3, 0.0}, {1e-3, 1.0}});
  s->SampleInterval = 1e-4;
  Channel_Stim(s, 1)->DacMode = ModeDigitalPort_Stim;
  EXPECT_FALSE(Stimulus_StimGen(s, 1, total, leak, 1, 2, false));
  EXPECT_EQ(LastQuestion(), "VC-Switch not supported in Ferrion.");
  EXPECT_FALSE(Stimulus_StimGen(s, 1, total, leak, 1, -2, false));
  EXPECT_EQ(LastQuestion(), "CC-Switch not supported in Ferrion.");
  EXPECT_TRUE(Stimulus_StimGen(s, 1, total, leak, 1, 0, false));
}

TEST_F(StimGen, BuffersThatCannotBeAllocatedStopTheSweep) {
  StimulationRecord* s = AddSequence("A", {{1e-3, 0.0}});
  s->SampleInterval = 1e-4;
  BufferDescriptor* heap = State_StimBase.ScratchHeap;
  State_StimBase.ScratchHeap = nullptr;
  EXPECT_FALSE(Generate(s));
  EXPECT_EQ(LastQuestion(), "Stimulus buffers could not be allocated.");
  EXPECT_FALSE(ValidSeq_StimGen(s, 1));
  EXPECT_EQ(GetHardLeakBuffer_StimGen(), nullptr);
  // The next sweep allocates again.
  State_StimBase.ScratchHeap = heap;
  EXPECT_TRUE(Generate(s));
  EXPECT_NE(GetHardLeakBuffer_StimGen(), nullptr);
}

TEST_F(StimGen, IllegalCallsAndTooManyOutputs) {
  StimulationRecord* s = AddSequence("Many", {{1e-3, 0.0}}, {0, 1, 2, 3, 4, 5});
  EXPECT_FALSE(Stimulus_StimGen(s, 0, total, leak, 0, 0, false));
  EXPECT_EQ(NotebookLines().back(), "StimGen.Stimulus: illegal parameters.");
  EXPECT_FALSE(Generate(s));
  EXPECT_EQ(LastQuestion(),
            "Error in sequence \"Many\": \rToo many DAC channels:\r   required:  6\r   allocated: 5");
}

// An analog output on no DA slot (the -1 a pool gets where no amplifier's
// stimulus output was chosen) refuses the sweep with the check's alert: the
// person who pressed the sequence's button learns why nothing ran.
TEST_F(StimGen, AnOutputOnNoDASlotIsRefusedWithItsAlert) {
  for (const int16_t dac : {int16_t(-1), int16_t(Slots_StimGen)}) {
    StimulationRecord* s = AddSequence("NoOut", {{1e-3, 0.0}}, {0, 1});
    Channel_Stim(s, 2)->DacChannel = dac;
    EXPECT_FALSE(Generate(s)) << dac;
    EXPECT_EQ(LastQuestion(), "Error in sequence \"NoOut\", channel-2: \rIllegal DAC.") << dac;
  }
}

}  // namespace
