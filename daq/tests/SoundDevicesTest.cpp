/*
 * Tests how the sound-device module routes the tone of the sound module, on simulated Tavi 4+4
 * units. Each case installs a sound kind, either through the configuration's hooks or directly,
 * then checks the selected kind, the questions put to the user and whether a started tone is on.
 * Kind 3 leads to the Tavi unit's control outputs. Kind 0, and the failed installs shown here,
 * leave the no-sound procedures, which accept a start but switch nothing on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "appenv/ModSound.h"
#include "daq/SoundDevices.h"
#include "daq/tests/Tavi44Fixture.h"
#include "platform/ui/UiResponder.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"

namespace {

class SoundDevicesTest : public Tavi44Fixture {
 protected:
  void SetUp() override
  {
    Tavi44Fixture::SetUp();
    // Clears the recorded questions, so the later check that the Tavi install asked nothing sees
    // only this test's questions.
    Reset_UiResponder();
    InitModule_ModSound();
    InitModule_SoundDevices();
  }
  void TearDown() override
  {
    // The module shuts down before the fixture's teardown, which shuts the Tavi interface and
    // destroys the simulated units.
    Shutdown_SoundDevices();
    Tavi44Fixture::TearDown();
  }
};

TEST_F(SoundDevicesTest, ATaviToneSetsTheUnitsControlOutputs)
{
  SimTavi44Unit* unit = AddUnit(0);
  ASSERT_NE(unit, nullptr);
  // Start-up reaches the module through the configuration's hooks.
  ASSERT_TRUE(Hook_Available_SoundDevices(3));
  ASSERT_TRUE(Hook_Install_SoundDevices(3));
  EXPECT_EQ(SoundKind_SoundDevices, Tavi44_SoundKind);
  EXPECT_TRUE(Asked_UiResponder().empty());

  ASSERT_TRUE(Start_ModSound(1000.0, 0.5));
  EXPECT_TRUE(IsOn_ModSound());
  // Pitch control volts: 1000 Hz within 200..4000 Hz gives 5 × 800 / 3800 ≈ 1.05 V, and volume 0.5
  // puts the attenuation output at half of 5 V.
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 0), 5.0 * 800.0 / 3800.0, 2e-3);
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 1), 2.5, 2e-3);

  // Routing to no sound switches the tone off first.
  ASSERT_TRUE(Install_SoundDevices(0));
  EXPECT_EQ(SoundKind_SoundDevices, None_SoundKind);
  EXPECT_FALSE(SoundIsOn_Tavi44Interface());
  EXPECT_TRUE(Start_ModSound(1000.0, 0.5));
  EXPECT_FALSE(IsOn_ModSound());
}

TEST_F(SoundDevicesTest, KindsThatCannotBeUsedLeaveNoSoundAndSaySo)
{
  struct Case {
    int32_t kind;
    std::string message;
  };
  const Case cases[] = {
      {1, "No system sound for CARBON !"},
      {9, "Unknown Sound Device specified!"},
      {2, ""},  // the Sono 3 module's own message
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    EXPECT_FALSE(Install_SoundDevices(c.kind)) << c.kind;
    EXPECT_EQ(SoundKind_SoundDevices, None_SoundKind);
    ASSERT_EQ(Asked_UiResponder().size(), 1u) << c.kind;
    EXPECT_NE(Asked_UiResponder()[0].message.find(c.message), std::string::npos);
    EXPECT_TRUE(Start_ModSound(440.0, 1.0)) << "the no-sound procedures";
  }
  EXPECT_TRUE(Available_SoundDevices(0));
  EXPECT_FALSE(Available_SoundDevices(1));
  EXPECT_FALSE(Available_SoundDevices(2));
  EXPECT_FALSE(Available_SoundDevices(7));
}

TEST_F(SoundDevicesTest, AFailedTaviOpenAsksRetryOrAbort)
{
  // Nothing connected. A scripted "Retry" tries again, "Abort" gives up
  // (the choice's three buttons are items 2 to 4).
  PushButton_UiResponder(4);
  PushButton_UiResponder(3);
  EXPECT_FALSE(Install_SoundDevices(3));
  ASSERT_EQ(Asked_UiResponder().size(), 2u);
  const AskedQuestion& asked = Asked_UiResponder()[0];
  // rfind with position 0 matches only at the start, so this checks the message's prefix.
  EXPECT_EQ(asked.message.rfind("Initializing Sound - Tavi 4+4 error: ", 0), 0u) << asked.message;
  EXPECT_EQ(asked.defaultButton, "Retry");
  // Given up, the tone goes nowhere: kind 0 with the no-sound procedures.
  EXPECT_EQ(SoundKind_SoundDevices, None_SoundKind);
  EXPECT_TRUE(Start_ModSound(440.0, 1.0));
  EXPECT_FALSE(IsOn_ModSound());
}

TEST_F(SoundDevicesTest, HeadlessTheUnansweredQuestionIsRetriedOnceThenAborted)
{
  // Taken as a baseline, because earlier tests may already have written alert lines.
  const int32_t alertLines = AlertLines_TermIO;
  EXPECT_FALSE(Install_SoundDevices(3));
  const auto& asked = Asked_UiResponder();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].defaultButton, "Retry");
  EXPECT_EQ(asked[1].defaultButton, "Abort");
  EXPECT_EQ(SoundKind_SoundDevices, None_SoundKind);
  EXPECT_GT(AlertLines_TermIO, alertLines) << "the notebook says why Abort was taken";
}

}  // namespace
