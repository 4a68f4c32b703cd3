/*
 * Checks the sound hooks: after InitModule_ModSound the defaults start nothing and report off;
 * Redirect_ModSound routes start, off and is-on to the given functions; Reset_ModSound calls the
 * installed off once, then returns to the defaults.
 */
#include "appenv/ModSound.h"

#include <gtest/gtest.h>

namespace {

int OffCalls = 0;
bool Start(double, double) { return true; }
void Off() { ++OffCalls; }
bool IsOn() { return true; }

}  // namespace

TEST(ModSound, RedirectInstallsAndResetRestoresDefaults) {
  InitModule_ModSound();
  OffCalls = 0;
  Off_ModSound();
  EXPECT_EQ(OffCalls, 0);
  EXPECT_FALSE(Start_ModSound(440.0, 0.1));
  EXPECT_FALSE(IsOn_ModSound());

  Redirect_ModSound(Start, Off, IsOn);
  Off_ModSound();
  EXPECT_EQ(OffCalls, 1);
  EXPECT_TRUE(Start_ModSound(440.0, 0.1));
  EXPECT_TRUE(IsOn_ModSound());

  Reset_ModSound();  // silences the installed hook once, then forgets it
  EXPECT_EQ(OffCalls, 2);
  Off_ModSound();
  EXPECT_EQ(OffCalls, 2);
  EXPECT_FALSE(IsOn_ModSound());
}
