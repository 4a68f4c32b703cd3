/*
 * Tests when the amplifier self-tests run, how result buffers are kept per board and selector, and
 * how notebook keys steer a run. The switch depends on a marker file under QUORIX_HOME and on
 * Check_GLP. Result buffers are allocated on first copy and take the limits only once. Keys posted
 * to the UI event queue set the stop, continue and abort flags that Abort_K5TestGraphics reports.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ampcalibration/K5TestGraphics.h"
#include "ampcalibration/K5TestUt.h"
#include "ampcalibration/TestBase.h"
#include "patchclamp/K5Base.h"
#include "platform/ui/UiEvents.h"
#include "storage/GLP.h"

namespace {

std::string Marker() { return std::string(std::getenv("QUORIX_HOME")) + "/KovaTest.Off"; }

TEST(K5TestUt, TheSelfTestSwitch)
{
  // Removes any leftover marker so the first case starts without it.
  std::remove(Marker().c_str());
  const bool glp = Check_GLP;
  struct Case {
    bool marker, glp, execute;
  };
  // The marker alone suppresses the tests, while Check_GLP forces them with or without the marker.
  const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}, {false, true, true}};
  for (const Case& c : cases) {
    // The temporary stream creates an empty marker file and closes it at once.
    if (c.marker) std::ofstream(Marker()) << "";
    Check_GLP = c.glp;
    EXPECT_EQ(ExecuteTests_K5TestUt(), c.execute) << c.marker << c.glp;
    std::remove(Marker().c_str());
  }
  Check_GLP = glp;
}

TEST(K5TestUt, BuffersPerUnitFilledOnce)
{
  InitModule_K5TestUt();
  K5Boards_K5Base = 2;
  MaxSelectors_K5Base = 0;
  TransferResult* mux = nullptr;
  K5TestResults* results = nullptr;
  K5HFResults* hf = nullptr;
  ASSERT_TRUE(SetResultsPointers_K5TestUt(0, 0, mux, results, hf));
  // Board 1's buffer stays null until CopyProtocols_K5TestUt fills it.
  EXPECT_EQ(Buffers_K5TestUt[1][0], nullptr) << "allocated on first use only";
  TransferResult first[4] = {};
  first[0].Gain = {0, 0.9, 1.1};
  K5TestResults r{};
  r.RangesRead = true;
  K5HFResults h{};
  h.Range[1].MaxDev = 0.05;
  CopyProtocols_K5TestUt(first, r, h);
  ASSERT_NE(Buffers_K5TestUt[1][0], nullptr);
  EXPECT_EQ(Buffers_K5TestUt[1][0]->MuxTest[0].Gain.Max, 1.1);
  EXPECT_TRUE(Buffers_K5TestUt[1][0]->Results.RangesRead);
  TransferResult second[4] = {};
  second[0].Gain = {0, 0.5, 2.0};
  // Wider limits than the first copy; the buffers keep 1.1.
  CopyProtocols_K5TestUt(second, r, h);
  EXPECT_EQ(Buffers_K5TestUt[1][0]->MuxTest[0].Gain.Max, 1.1) << "a buffer takes the limits once";
  EXPECT_EQ(Buffers_K5TestUt[0][0]->MuxTest[0].Gain.Max, 1.1);

  // After shutdown and re-init, only buffer [0][0] exists again.
  Shutdown_K5TestUt();
  InitModule_K5TestUt();
  for (int b = 0; b < Boards_K5TestUt; ++b) {
    for (int p = 0; p < Selectors_K5TestUt; ++p) {
      if (b != 0 || p != 0) {
        ASSERT_EQ(Buffers_K5TestUt[b][p], nullptr);
      }
    }
  }
  EXPECT_NE(Buffers_K5TestUt[0][0], nullptr);
  // Restored so later tests see one board.
  K5Boards_K5Base = 1;
}

TEST(K5TestGraphics, NotebookKeysControlTheRun)
{
  InitModule_TestBase();
  ResetInput_UiEvents();
  // 's' stops without aborting, 'x' leaves the run continuing, and 'q' aborts from then on.
  EXPECT_FALSE(Abort_K5TestGraphics(false));
  PostKey_UiEvents(0, 's', 0);
  EXPECT_FALSE(Abort_K5TestGraphics(false));
  EXPECT_TRUE(DoStop_K5TestGraphics());
  PostKey_UiEvents(0, 'x', 0);
  EXPECT_FALSE(Abort_K5TestGraphics(false));
  EXPECT_FALSE(Stopped_TestBase);
  EXPECT_TRUE(Continue_TestBase);
  PostKey_UiEvents(0, 'q', 0);
  EXPECT_TRUE(Abort_K5TestGraphics(false));
  EXPECT_TRUE(Abort_K5TestGraphics(false)) << "every later call too";
  EXPECT_TRUE(DoAbort_K5TestGraphics());
  InitModule_TestBase();
  // Key code 2 aborts when the call passes true.
  PostKey_UiEvents(0, char(2), 0);
  EXPECT_TRUE(Abort_K5TestGraphics(true));
  InitModule_TestBase();
  ResetInput_UiEvents();
}

}  // namespace
