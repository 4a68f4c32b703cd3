/*
 * Tests of the Vorn board command layer on simulated Brio interfaces. They cover how Kova, Zento
 * and probe selector words become stimuli on the command port, when the word cache is flushed,
 * Rell5 detection and the Tavi extension board's setup words. Each test opens a simulated board
 * and sets the cache properties. It then starts capture in the sim world before sending, because
 * the fixture's helpers read only what was captured for the fixture's device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daq/tests/SimBoardFixture.h"
#include "runtime/TermIO.h"
#include "platform/sys/tests/Restore.h"

namespace {

// Collects terminal output while a test routes Output_TermIO to Capture, so the cache trace can be
// searched.
std::string Notebook;
// A line end adds only '\n' and ignores the text; otherwise the text is appended. The middle flag
// is not used.
void Capture(ConstStringRef text, bool, bool lineEnd)
{
  if (lineEnd)
    Notebook += '\n';
  else
    Notebook.append(text.Chars, size_t(Length_Strings(text)));
}

class VornBoardsTest : public SimBoardFixture {
 protected:
  // The samples each stimulus put on the command port since capture began.
  std::vector<std::vector<uint16_t>> PortRuns(int32_t port)
  {
    // Empty runs are skipped, so each entry is one stimulus that carried samples, in capture
    // order.
    std::vector<std::vector<uint16_t>> runs;
    for (const SimPortRun& run : CapturedRuns_SimWorld())
      if (run.device == device_ && run.port == port && !run.samples.empty()) runs.push_back(run.samples);
    return runs;
  }
  // The command port's bus words; on a Brio-2 it is the one digital word (8).
  std::vector<uint16_t> BusWords(int32_t port = 9)
  {
    // Only words of the fixture's device on the given port are kept, in capture order.
    std::vector<uint16_t> words;
    for (const SimBusWord& w : CapturedWords_SimWorld())
      if (w.device == device_ && w.port == port) words.push_back(w.word);
    return words;
  }
};

TEST_F(VornBoardsTest, TwoCachedKovaWordsAreOneStimulusOfSevenSamplesOnABrio3)
{
  Open(SimBoardKind::Brio3);
  SetProperties_VornBoards(true, false);
  StartCapture_SimWorld();
  // Without the last flag both words are held. The count of 7 is three samples per word plus one
  // closing sample (3 + 3 + 1).
  SendToKova5Port_VornBoards(9, 0x0123, false);
  SendToKova5Port_VornBoards(9, 0x0456, false);
  EXPECT_TRUE(PortRuns(9).empty()) << "held in the cache";
  EXPECT_EQ(CachedSamples_VornBoards, 7);
  FlushCache_VornBoards();
  // Each word goes out with bits 15 and 14 set (0x0123 becomes 0xC123), again with bit 14 cleared,
  // and then set again. A closing 0x4000 follows, while the bus itself sees the words with bit 15
  // only (0x8123).
  const uint16_t w1 = 0xC123, w2 = 0xC456;
  const std::vector<std::vector<uint16_t>> expected = {
      {w1, uint16_t(w1 & ~0x4000), w1, w2, uint16_t(w2 & ~0x4000), w2, 0x4000}};
  EXPECT_EQ(PortRuns(9), expected);
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x8123, 0x8456}));
  EXPECT_EQ(CachedSamples_VornBoards, 0);
}

TEST_F(VornBoardsTest, TwoCachedKovaWordsAreNineSamplesOnABrio2)
{
  Open(SimBoardKind::Brio2);
  SetDigValue_Brio(0x0403);  // user bits and the chip select
  SetProperties_VornBoards(true, false);
  StartCapture_SimWorld();
  SendToKova5Port_VornBoards(9, 0x0123, false);
  SendToKova5Port_VornBoards(9, 0x0456, false);
  FlushCache_VornBoards();
  // The Brio-2 wraps the six word samples: the state with bits 15 and 14 added (0x0403 becomes
  // 0xC403), then that value without bit 10 after them, and finally 0x4403. That last value stays
  // the digital output state, giving 1 + 6 + 2 = 9 samples.
  const uint16_t s = 0x4403, d = 0xC403, w1 = 0xC123, w2 = 0xC456;
  const std::vector<uint16_t> expected = {d,  w1, uint16_t(w1 & ~0x4000), w1, w2, uint16_t(w2 & ~0x4000),
                                          w2, uint16_t(d & ~0x0400),      s};
  ASSERT_EQ(PortRuns(8).size(), 1u);
  EXPECT_EQ(PortRuns(8)[0], expected);
  EXPECT_EQ(DigitalOutState_BrioBase, s);
  EXPECT_EQ(BusWords(8), (std::vector<uint16_t>{0x8123, 0x8456}));

  // Masking the chip select takes bit 10 out of the state for good.
  SendToKova5Port_VornBoards(9, 0x0001, true);
  // After the masked word is flushed, 0x4403 becomes 0x4003.
  FlushCache_VornBoards();
  EXPECT_EQ(DigitalOutState_BrioBase, 0x4003);
}

TEST_F(VornBoardsTest, AnotherChannelOrAWaitFlushesTheWordsBefore)
{
  Open(SimBoardKind::Brio3);
  SetProperties_VornBoards(true, false);
  StartCapture_SimWorld();
  SendToZento70Port_VornBoards(9, 0x1858);  // then one for the digital word
  SendToZento70Port_VornBoards(8, 0x0001);
  // Sending to port 8 flushed the cached port-9 word as one run; 0x1858 arrives as 0x5858, with
  // bit 14 set.
  ASSERT_EQ(PortRuns(9).size(), 1u);
  EXPECT_EQ(PortRuns(9)[0][0], 0x5858) << "Zento 70 words keep bit 15 clear on a Brio-3";
  // The port-8 word itself is still held until the wait.
  EXPECT_EQ(CachedDigOut_VornBoards, 8);
  Wait_VornBoards(0.001);
  EXPECT_EQ(PortRuns(8).size(), 1u);
  EXPECT_EQ(CachedCommands_VornBoards, 0);
  // Any other use of the interface sends the cache first.
  SendToKova5Port_VornBoards(9, 0x0007, false);
  ReadAdc_Brio(0);
  EXPECT_EQ(PortRuns(9).size(), 2u);
}

TEST_F(VornBoardsTest, WithoutCachingEachWordGoesAtOnceAndAFlushOnlyTraces)
{
  Open(SimBoardKind::Brio3);
  // Terminal output goes to Capture for this test, so Notebook receives the trace.
  Restore output(Output_TermIO, Capture);
  Notebook.clear();
  SetProperties_VornBoards(false, true);
  StartCapture_SimWorld();
  SendToKova5Port_VornBoards(9, 0x0011, false);
  SendToKova5Port_VornBoards(9, 0x0022, false);
  EXPECT_EQ(PortRuns(9).size(), 2u);
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0x8011, 0x8022}));
  FlushCache_VornBoards();
  EXPECT_EQ(PortRuns(9).size(), 2u);
  EXPECT_EQ(CachedCommands_VornBoards, 0);
  // Each word flushed the one before it, which only writes the trace.
  EXPECT_EQ(Notebook.rfind("\n\nStartTracking cache: ", 0), 0u) << Notebook;
  EXPECT_NE(Notebook.find("        1        4        4\n"), std::string::npos) << Notebook;
}

TEST_F(VornBoardsTest, ProbeSelectorWordsAndClosedInterface)
{
  // Closed: command words are dropped, the probe selector still keeps the state.
  SendToKova5Port_VornBoards(9, 0x0123, false);
  EXPECT_EQ(CachedCommands_VornBoards, 0);
  // Before Open the selector word still rewrites the state: 0x8001 becomes 0x4001, with bit 15
  // cleared, bit 14 set and the low bits kept.
  DigitalOutState_BrioBase = 0x8001;
  SendToKova4Port_VornBoards(10, 0x9234);
  EXPECT_EQ(DigitalOutState_BrioBase, 0x4001);

  Open(SimBoardKind::Brio3);
  SetProperties_VornBoards(true, false);
  StartCapture_SimWorld();
  // On an open Brio-3 the selector word becomes three samples (0x9234 as 0x5234, then without bit
  // 14, then again). The current digital output state follows them.
  SendToKova4Port_VornBoards(8, 0x9234);
  const uint16_t v = 0x5234;
  ASSERT_EQ(PortRuns(8).size(), 1u);
  EXPECT_EQ(PortRuns(8)[0], (std::vector<uint16_t>{v, uint16_t(v & ~0x4000), v, DigitalOutState_BrioBase}));
}

TEST_F(VornBoardsTest, TheRell5BoxIsFoundByItsLoopBack)
{
  const int32_t device = Open(SimBoardKind::Brio3);
  // The box counts as present only while the sim world loops it back on an open interface; after
  // Shutdown_Brio it is gone again.
  EXPECT_FALSE(Rell5Present_VornBoards());
  AddRell5_SimWorld(device);
  EXPECT_TRUE(Rell5Present_VornBoards());
  EXPECT_TRUE(Rell5Initialize_VornBoards());
  Shutdown_Brio();
  EXPECT_FALSE(Rell5Present_VornBoards());
}

TEST_F(VornBoardsTest, TheTaviExtensionBoardGetsItsFourWords)
{
  Open(SimBoardKind::Brio3);
  SetProperties_VornBoards(true, false);
  StartCapture_SimWorld();
  InitTaviExtBoard_VornBoards(9);
  FlushCache_VornBoards();
  // The four bus words differ only in one bit each, bits 4 to 7 in turn.
  EXPECT_EQ(BusWords(), (std::vector<uint16_t>{0xAD10, 0xAD20, 0xAD40, 0xAD80}));
}

}  // namespace
