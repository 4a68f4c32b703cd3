// Every window of every program kind, as start-up opens it and as its entry
// of the window switch list brings it forward: each item bound to a variable
// whose size the framework knows reads and writes exactly that variable by its
// value type, and each item's value goes through a store and a restore (as a
// macro step and the undo of a refused change take it), which under the
// address sanitizer also shows any item that reads past what it is bound to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "browser/WindowSwitch.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

struct Walk {
  uint8_t kind = KindPatchClamp_StimBase;
  bool amplifierOnly = false;
  int32_t ticks = 0;
  bool done = false;
  std::set<std::string> windows;  // the windows walked, by their names
  int32_t sized = 0;              // items whose variable's size was known
  int32_t stored = 0;             // items whose value was stored and restored
  std::set<std::string> misfits;  // each found once, however often walked
};
Walk R;

void WalkOpenWindows() {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (!d->isOpen || d->items == nullptr) continue;
    R.windows.insert(d->name);
    for (int32_t item = 1; item <= d->lastItem; ++item) {
      const DialogItem& it = *d->items[item];
      if (it.kind == NotKnown_ItemKind || it.valueAddress == nullptr) continue;
      if (it.typedSize > 0 && it.typedAddress == it.valueAddress) ++R.sized;
      if (!BindingFits_ModDialogUt(it))
        R.misfits.insert(std::string(d->name) + "[" + std::to_string(item) + "] \"" + it.name +
                            "\": value type " + std::to_string(it.valueType) + " reads " +
                            std::to_string(ValueSize_ModDialogUt(it)) + " bytes of " + std::to_string(it.typedSize));
      // Each value read; where the person can reach the item (its window
      // shown), written back too, with the item's update as it runs then.
      ItemValueRecord record{};
      StoreItemValue_ModDialog(d, item, record, false);
      if (d->isVisible) PlaybackItem_ModDialog(d, record, false);
      ++R.stored;
    }
  }
}

// Once start-up is over: the windows it opened, then each window the switch
// list brings forward.
void Person(int32_t, void*) {
  if (R.done || ++R.ticks < 20 || ModalDepth_UiResponder() > 0) return;
  R.done = true;
  WalkOpenWindows();
  for (const SwitchTarget_WindowSwitch& entry : SwitchList_WindowSwitch) {
    if (entry.name[0] == '\0' || entry.proc == nullptr) continue;
    entry.proc();
    WalkOpenWindows();
  }
  State_StimBase.StopLoop = true;
}

void StartProgram() {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(R.kind, R.amplifierOnly);
  RemoveEventLoopTimer_UiEvents(timer);
}

}  // namespace

TEST(BoundItems, EveryWindowReadsExactlyTheVariablesItsItemsAreBoundTo) {
  struct Case {
    const char* what;
    uint8_t kind;
    bool amplifierOnly;
  };
  const Case cases[] = {
      {"delivered", KindPotentiostat_StimBase, true},
      {"potentiostat", KindPotentiostat_StimBase, false},
      {"patch clamp", KindPatchClamp_StimBase, false},
      {"chart", KindChart_StimBase, false},
  };
  const char* home = std::getenv("QUORIX_HOME");
  const std::string savedHome = home != nullptr ? home : "";
  const bool hadHome = home != nullptr;
  AtExit giveHomeBack([&] {
    if (hadHome)
      ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
    else
      ::unsetenv("QUORIX_HOME");
  });
  whole_program::ShipBesideTheProgram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IOTestFolder folder;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    R = Walk{};
    R.kind = c.kind;
    R.amplifierOnly = c.amplifierOnly;
    whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
    ASSERT_TRUE(R.done) << "the program ran its main loop";
    EXPECT_GE(R.windows.size(), 3u);
    EXPECT_GT(R.sized, 50) << "the windows' variables are bound with their sizes";
    EXPECT_GT(R.stored, R.sized);
    std::string misfits;
    for (const std::string& m : R.misfits) misfits += m + "\n";
    EXPECT_TRUE(R.misfits.empty()) << misfits;
  }
}
