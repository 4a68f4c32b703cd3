// The "LockIn Configuration" window driven as the dialog framework plays a
// person's choices back: modes, phase range, amplifier set, calibration names.
#include "lockin/LockInDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/tests/DialogWorld.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "platform/ui/UiResponder.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Every helper and test below drives this one dialog record and reaches its items by index.
DialogRecord* const D = &Dialog_LockIn;

// Builds a playback step the way a recorded user action would look. A list item takes value as the
// chosen index and carries over its current mark set, or 0 when it has none. Any other item kind
// treats a nonzero value as true. The step is then replayed through PlaybackItem_ModDialog.
void Play(int32_t item, int32_t value) {
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  if (D->items[item]->kind == List_ItemKind) {
    step.value.words.index = int16_t(value);
    step.value.words.marks = D->items[item]->specific.list.markSet != nullptr ? *D->items[item]->specific.list.markSet : 0;
  } else {
    step.value.boolean = value != 0;
  }
  PlaybackItem_ModDialog(D, step, true);
}

// Returns the message of the most recent alert the responder recorded, or an empty string when
// nothing was asked, so a test can compare it directly.
std::string LastAlert() {
  const auto& asked = Asked_UiResponder();
  return asked.empty() ? std::string() : asked.back().message;
}

struct LockInWindow : world::DialogWorld {
  // The order matters: the stimulus base and menus come up first, the setup is zeroed and then
  // gets lock-in on with 3 amplifier boards, and the program kind is set before the lock-in
  // modules initialize. Configure_LockIn then shows the dialog, and each ASSERT stops the test
  // early if initialization fails or the window is not shown.
  void Open(uint8_t kind) {
    InitModule_StimBase();
    InitModule_ModMenus();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.LockInOn = true;
    Settings_Setup.AmplBoards = 3;
    ProgramKind_StimBase = kind;
    InitModules_LockIn();
    Initialize_LockInCalc(false);
    ASSERT_TRUE(Initialize_LockIn(false));
    Configure_LockIn();
    ASSERT_TRUE(D->isShown);
  }
  // Open changes the global program kind, so it is put back to potentiostat after lock-in shuts
  // down and before the base world tears down.
  void TearDown() override {
    Shutdown_LockIn();
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    world::DialogWorld::TearDown();
  }
  // The live parameter record that every dialog choice writes into.
  LockInParams& P() { return *LockInPtr_LockInCalc; }
};

// The potentiostat kind gets the reduced 256 by 301 layout. Choosing "On" (index 1) gives mode 4
// and forces calibration from 0 to 2.
TEST_F(LockInWindow, ReducedLayoutOffersOnAndOff) {
  Open(KindPotentiostat_StimBase);
  GfxRect r = world::Content(D);
  EXPECT_EQ(r.right - r.left, 256);
  EXPECT_EQ(r.bottom - r.top, 301);
  P().Calibration = 0;
  Play(3, 1);  // "On"
  EXPECT_EQ(P().LMode, 4);
  EXPECT_EQ(P().Calibration, 2);
  Play(3, 0);  // "Off"
  EXPECT_EQ(P().LMode, 0);
  EXPECT_FALSE(P().PhaseRange180);
  EXPECT_FALSE(D->items[5]->isVisibleItem);  // no calibration mode here
}

// The patch-clamp kind gets the full 502 by 275 layout. The "On Cell" mode keeps a preset CM flag
// and enables the CV items.
TEST_F(LockInWindow, ModesEnableTheirItems) {
  Open(KindPatchClamp_StimBase);
  GfxRect r = world::Content(D);
  EXPECT_EQ(r.right - r.left, 502);
  EXPECT_EQ(r.bottom - r.top, 275);
  P().CreateCM = P().CreateDC = true;
  Play(3, 3);  // "On Cell"
  EXPECT_EQ(P().LMode, 3);
  EXPECT_TRUE(P().CreateCM);
  EXPECT_TRUE(D->items[67]->isEnabled);  // CV
  EXPECT_TRUE(D->items[70]->isEnabled);  // CV computation
  // Basic spectroscopy clears both the CM and DC creation flags, disables items 62 and 67, and
  // leaves calibration at 2.
  Play(3, 4);  // "Basic Spectroscopy"
  EXPECT_EQ(P().LMode, 4);
  EXPECT_FALSE(P().CreateCM);
  EXPECT_FALSE(P().CreateDC);
  EXPECT_FALSE(D->items[62]->isEnabled);
  EXPECT_FALSE(D->items[67]->isEnabled);
  EXPECT_EQ(P().Calibration, 2);
  // A calibration mode other than manual gives the linked trace back.
  P().ParentTrace = 3;
  Play(5, 0);
  EXPECT_EQ(P().ParentTrace, 0);
  EXPECT_FALSE(D->items[11]->isEnabled);
}

// List item 20 maps index 2 to 0 and index 3 to 0xFFFF. After the set is reset to 0, each numbered
// choice toggles one bit: amplifiers 1 and 3 give bits 0 and 2, that is 0x5. The item's text
// follows each change.
TEST_F(LockInWindow, AmplifierSetChoices) {
  Open(KindPatchClamp_StimBase);
  Play(20, 2);  // "Active Amplifier Only"
  EXPECT_EQ(P().AmplifierSet, 0);
  EXPECT_STREQ(D->items[20]->text, "active only");
  Play(20, 3);  // "All Amplifiers"
  EXPECT_EQ(P().AmplifierSet, 0xFFFF);
  EXPECT_STREQ(D->items[20]->text, "all amplifiers");
  P().AmplifierSet = 0;
  Play(20, 5);  // "1. Amplifier"
  Play(20, 7);  // "3. Amplifier"
  EXPECT_EQ(P().AmplifierSet, 0x5);
  EXPECT_STREQ(D->items[20]->text, "amplifier 1, 3");
}

// Item 18 with an empty sequence name raises the first alert. A name that is not in the pool
// raises the second, and in neither case is the calibration flag set.
TEST_F(LockInWindow, CalibrationNeedsASequenceOfThePool) {
  Open(KindPatchClamp_StimBase);
  P().Calibration = 0;
  Clear_Strings(P().CalibSequence);
  Play(18, 1);
  EXPECT_EQ(LastAlert(), "You must select a valid calibration Series beforehand!");
  Assign_Strings(P().CalibSequence, "Nowhere");
  Play(18, 1);
  EXPECT_EQ(LastAlert(), "Calibration Series not found!");
  EXPECT_FALSE(CalibrationFlag_LockInCalc);
}

// Only the alert after the mode-1 call is checked; with no data file open the computation is
// refused.
TEST_F(LockInWindow, OfflineComputationRefusals) {
  Open(KindPatchClamp_StimBase);
  P().LMode = 0;
  DoComputeMarked_LockInDialog(false);
  P().LMode = 1;
  DoComputeMarked_LockInDialog(false);
  EXPECT_EQ(LastAlert(), "No open data file!");
}

}  // namespace
