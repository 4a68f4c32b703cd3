// Every window each program kind opens, laid out as a person meets it at a
// first start on the simulated lab: the items inside the window, apart, their
// texts whole in the window's font; and again with the "Switch to" lists
// shown, as macro recording and the item configuration show them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/ButtonColors.h"
#include "app/FontsDialog.h"
#include "app/LineColors.h"
#include "app/MenuProcs.h"
#include "app/Stellion.h"
#include "analysiseditor/OnlineFunction.h"
#include "app/tests/WholeProgram.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SerialDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/WindowLayout.h"
#include "display/ControlDialog.h"
#include "echem/Chirp.h"
#include "dialogs/ModDialogUt.h"
#include "lockin/LockIn.h"
#include "lockin/LockInPgf.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "photometry/Photometry.h"
#include "platform/ui/UiEvents.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "tools/ParserDialog.h"

namespace {

struct Variant {
  const char* name;
  uint8_t kind;
  bool amplOnly;
  // Run once the windows are open, before they are looked at again: a change
  // a person makes in the configuration.
  std::function<void()> change;
};

Variant Wanted;
std::set<std::string> Checked;
bool Looked = false;

// What windows lay out on purpose: frames drawn under their rows, the timer
// with its "Set" button inside its right end, and the oscilloscope's key
// items over the Y fields they step.
windowlayout::Exceptions ExceptionsOf(const DialogRecord& d) {
  windowlayout::Exceptions e;
  const std::string name = d.name;
  if (name == "Control") e.under = {"PGFTitle", "ProtTitle", "FixedProtTitle", "Timer"};
  if (name == "Oscilloscope") e.undrawn = {"YScaleInc", "YScaleDec", "YOffsetInc", "YOffsetDec"};
  // The scroll buttons in their frame; the protocol's lines, as long as
  // the user writes them, show their start in the event list.
  if (name == "Protocol") {
    e.under = {"ScrollFrame"};
    e.clipped = {"List"};
  }
  // The graphs' drawing area under the switch list.
  if (name == "Analysis1" || name == "Analysis2") e.under = {"GraphWindow"};
  if (name == "PgfEditor") {
    // The backgrounds of the channel table's two halves meet under the
    // column between them; the last store list of the segment table leaves
    // room for the scroll buttons.
    e.under = {"DacChanBack", "AdcChanBack"};
    e.clipped = {"Store6"};
  }
  return e;
}

// Windows these checks leave to others: the potentiostat window has a
// layout test of its own for each model and view, the tip window takes the
// size of each tip over items as large as the largest tip, and the
// photometry parameters beside the pulse generator are laid out for the
// channel that opens them (their own tests check each layout alike). The
// zero-potential dialog of the potentiostats is looked at here.
bool LeftOut(const DialogRecord& d) {
  const std::string name = d.name;
  return name == "Potentiostat" || name == "Tooltips" || name == "PhotometryWave";
}

void CheckOpenWindows(const std::string& when) {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    // Amplifier-only, the windows beside the amplifier's are built but never
    // shown.
    if (LeftOut(*d) || (Wanted.amplOnly && !d->isShown)) continue;
    SCOPED_TRACE(std::string(Wanted.name) + when);
    windowlayout::ExpectSound(*d, ExceptionsOf(*d));
    Checked.insert(d->name);
  }
}

void Look(int32_t, void*) {
  if (Looked || (!Dialog_ControlDialog.isOpen && !Wanted.amplOnly)) return;
  Looked = true;
  // Each window brought forward as the Windows menu brings it, which shows
  // it as its owner fills it.
  for (const SwitchTarget_WindowSwitch& entry : SwitchList_WindowSwitch)
    if (entry.name[0] != '\0') entry.proc();
  CheckOpenWindows("");
  DoBroadcast_ModDialog(IconsOn_Broadcast);
  CheckOpenWindows(", switch lists shown");
  DoBroadcast_ModDialog(IconsOff_Broadcast);
  if (Wanted.change) {
    Wanted.change();
    CheckOpenWindows(", changed");
  }
  State_StimBase.StopLoop = true;
}

void StartProgram() {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Look, nullptr);
  Run_Stellion(Wanted.kind, Wanted.amplOnly);
  RemoveEventLoopTimer_UiEvents(timer);
}

// A first start in a fresh user's folder; the test program's own comes back.
void StartAs(const Variant& variant) {
  whole_program::ShipBesideTheProgram();
  const char* given = std::getenv("QUORIX_HOME");
  const std::string before = given != nullptr ? given : "";
  IOTestFolder home;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  Wanted = variant;
  Checked.clear();
  Looked = false;
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  ::setenv("QUORIX_HOME", before.c_str(), 1);
}

// A channel row of the pulse generator shows whichever AD input or result and
// leak mode a person picks: each entry that can be chosen, shown in turn in
// the first row, is read whole (the chirp results' names showed as
// "Chirp_Real(" and "Chirp_Imag", Real(Z) and Real(Y) alike).
void EachChoiceOfAChannelRow() {
  DialogRecord& d = Dialog_PgfDialog;
  ASSERT_TRUE(d.isOpen);
  for (int32_t column : {ChanAD_PgfFill, ChanLMode_PgfFill}) {
    const int32_t item = ChnItem_PgfFill(1, column);
    DialogItem* it = d.items[item];
    ASSERT_NE(it->valueAddress, nullptr);
    auto* chosen = static_cast<uint8_t*>(it->valueAddress);
    const uint8_t kept = *chosen;
    int32_t shown = 0;
    for (int32_t n = 1; n <= it->specific.list.count; ++n) {
      char entry[256] = "";
      GetListText_ModDialogUt(&d, item, n, entry);
      if (entry[0] == '\0' || std::strcmp(entry, "-") == 0 || !ItemEnabled_ModDialogUt(&d, item, n)) continue;
      *chosen = uint8_t(n - 1);
      ++shown;
      SCOPED_TRACE(std::string(it->name) + " showing \"" + entry + "\"");
      windowlayout::ExpectSound(d, ExceptionsOf(d));
    }
    *chosen = kept;
    // The results of the spectroscopy and the lock-in are among them.
    EXPECT_GT(shown, column == ChanAD_PgfFill ? 40 : 3) << it->name;
  }
}

// The windows a person opens later: the options of the configuration that
// build their windows, and the small dialogs of the menus.
void OpenTheOthers() {
  ConfigurationRecord& c = Settings_Setup;
  c.SpectroscopyOn = true;
  ASSERT_TRUE(Initialize_Chirp());
  c.LockInOn = true;
  ASSERT_TRUE(Initialize_LockIn(true));
  c.PhotoKind = 1;
  ASSERT_TRUE(Initialize_Photometry(true));
  // The pulse generator's AD lists offer their results, as the Configuration
  // window has them do.
  UpdateChirp_PgfFill();
  UpdateLockIn_PgfFill();
  UpdatePhoto_PgfFill();
  ASSERT_TRUE(InitDialog_ParserDialog());
  ASSERT_TRUE(InitDialog_SerialDialog());
  ASSERT_TRUE(InitDialog_ButtonColors());
  ASSERT_TRUE(InitDialog_LineColors());
  ASSERT_TRUE(InitDialog_FontsDialog());
  // The analysis editor's choice of a function's kind.
  ASSERT_TRUE(InitDialog_OnlineFunction());
  // The sine's frequencies as a lock-in at 1 kHz shows them, their widest
  // text (" 1.000 kHz") in the left column's fields.
  for (int32_t item = 1; item <= Dialog_LockInPgf.lastItem; ++item)
    if (DialogItem* it = Dialog_LockInPgf.items[item]; it != nullptr && (std::strcmp(it->name, "SineReqFreq") == 0 || std::strcmp(it->name, "SineCycle") == 0) &&
        it->valueAddress != nullptr)
      *static_cast<double*>(it->valueAddress) = 1000.0;
  EachChoiceOfAChannelRow();
  // A number prompt of the menus, as it is drawn: its labels in their rows.
  const size_t asked = Asked_UiResponder().size();
  PushCancel_UiResponder();
  SetPulseTraces_MenuProcs();
  ASSERT_GT(Asked_UiResponder().size(), asked);
  windowlayout::ExpectQuestionsSound(asked, {QuestionKind::numberDialog});
}

bool Has(const char* window) { return Checked.count(window) > 0; }

// Amplifier-only: the windows of its "Switch to" list beside the amplifier's.
TEST(WindowLayout, TheWindowsOfTheProgramAsDeliveredKeepTheirItemsInsideApartAndReadable) {
  StartAs({"as delivered", KindPotentiostat_StimBase, true, nullptr});
  ASSERT_TRUE(Looked);
  EXPECT_TRUE(Has("IOControl"));
  EXPECT_FALSE(Has("Control"));
}

TEST(WindowLayout, EveryWindowOfThePatchClampKindKeepsItsItemsInsideApartAndReadable) {
  StartAs({"patch clamp", KindPatchClamp_StimBase, false, OpenTheOthers});
  ASSERT_TRUE(Looked);
  for (const char* window : {"Control", "Oscilloscope", "Replay", "PgfEditor", "Protocol", "Parameters", "Analysis",
                             "Analysis1", "Configuration", "IOControl", "Spectroscopy", "Chirpwave", "LockIn",
                             "Sinewave", "Photometry", "Markers", "Calculator", "Equation", "SerialPortConfig", "OnlineFunction",
                             "Ezero"})
    EXPECT_TRUE(Has(window)) << window;
}

// The potentiostat kind hides the control window's sequence row at first;
// the configuration's "Hide PGF-Bar in Control Window" shows it, and the
// window rebuilt with it and two rows of fixed protocols keeps its layout.
TEST(WindowLayout, EveryWindowOfThePotentiostatKindKeepsItsItemsInsideApartAndReadable) {
  struct Rows {
    bool sequenceRowBefore = true, sequenceRowAfter = false;
    std::string firstSequence;
  };
  static Rows rows;
  rows = Rows{};
  auto sequenceRowShown = [] {
    const DialogItem* button = ItemVector_ControlDialog[FirstPGItem_ControlDialog];
    return button != nullptr && button->frame.top >= 0 && button->isVisibleItem;
  };
  static bool (*shown)() = nullptr;
  shown = sequenceRowShown;
  StartAs({"potentiostat", KindPotentiostat_StimBase, false, [] {
             rows.sequenceRowBefore = shown();
             Settings_Setup.HideCtrlPGF = false;
             Settings_Setup.FixedProtocols = 10;
             Recreate_ControlDialog();
             rows.sequenceRowAfter = shown();
             rows.firstSequence = ItemVector_ControlDialog[FirstPGItem_ControlDialog]->text;
           }});
  ASSERT_TRUE(Looked);
  EXPECT_FALSE(rows.sequenceRowBefore);
  EXPECT_TRUE(rows.sequenceRowAfter);
  EXPECT_FALSE(rows.firstSequence.empty());
  EXPECT_TRUE(Has("Control"));
  EXPECT_TRUE(Has("LockIn"));
  EXPECT_TRUE(Has("Ezero"));
}

// The analysis-only kind opens no window here: it needs the companion
// fitting program and ends at its start.
TEST(WindowLayout, EveryWindowOfTheChartKindKeepsItsItemsInsideApartAndReadable) {
  StartAs({"chart", KindChart_StimBase, false, nullptr});
  ASSERT_TRUE(Looked);
  EXPECT_TRUE(Has("Control"));
  EXPECT_TRUE(Has("Oscilloscope"));
}

}  // namespace
