#pragma once
// The whole program as the tests that use it as a person does run it: on the
// simulated world in virtual time, started as "quorix <settings> -nologo",
// and clicked at its dialog items.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ExecStellion.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "runtime/TermIO.h"

namespace whole_program {

// The point at the given fractions of an item, in global coordinates.
inline void At(DialogRecord* dialog, DialogItem* item, double fx, double fy, int16_t& h, int16_t& v) {
  const GfxRect& f = item->frame;
  int32_t gh = 0, gv = 0;
  LocalToGlobal_ModDialogTools(dialog, int32_t(f.left + fx * (f.right - f.left)),
                               int32_t(f.top + fy * (f.bottom - f.top)), gh, gv);
  h = int16_t(gh);
  v = int16_t(gv);
}

inline void ClickAt(DialogRecord* dialog, DialogItem* item) {
  int16_t h = 0, v = 0;
  At(dialog, item, 0.5, 0.5, h, v);
  PostMouseMove_UiEvents(h, v, 0);
  PostClick_UiEvents(h, v, 0);
}

// A value put into an item and taken, as a macro line gives it: the item's
// value (with the marks of a list's other entries) taken, the new one put
// in (a real number, or a list's entry), the value before kept for the
// item's action, then the step played.
inline void Play(DialogRecord* dialog, int32_t item, double value) {
  ItemValueRecord step{};
  StoreItemValue_ModDialog(dialog, item, step, false);
  if (dialog->items[item]->valueType == LongRealValue)
    step.value.longReal = value;
  else if (dialog->items[item]->valueType == Int32Value)
    step.value.int32 = int32_t(value);
  else
    step.value.words.index = int16_t(value);
  StoreItemValue_ModDialog(dialog, item, dialog->lastValue, false);
  PlaybackItem_ModDialog(dialog, step, true);
}

// An item's action run as the framework runs a completed choice: the value
// before kept for a restore, the change made, the action, the item drawn
// anew and the refresh after the event.
inline void Act(DialogRecord* dialog, int32_t item, const std::function<void()>& change = {}) {
  DialogContext context;
  if (!GetState_ModDialogTools(context, dialog)) return;
  StoreItemValue_ModDialog(dialog, item, dialog->lastValue, false);
  if (change) change();
  LastSelectedItem_ModDialog = item;
  ActiveItem_ModDialogTools = item;
  ActiveSelectionMode_ModDialogTools = 3;
  dialog->items[item]->actionProc();
  ActiveSelectionMode_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ResetState_ModDialogTools(context);
  UpdateItem_ModDialog(dialog, item);
  uint8_t code = 48;
  char character = 0;
  uint8_t modifiers = 0;
  dialog->afterFilter(code, character, modifiers);
}

// A list's entry (0-based) chosen.
inline void Choose(DialogRecord* dialog, int32_t item, uint8_t entry) {
  Act(dialog, item, [dialog, item, entry] { *static_cast<uint8_t*>(dialog->items[item]->valueAddress) = entry; });
}

// A mark (0-based bit) of a list of marks toggled.
inline void Mark(DialogRecord* dialog, int32_t item, int32_t bit) {
  Act(dialog, item, [dialog, item, bit] {
    int16_t* marks = dialog->items[item]->specific.list.markSet;
    *marks = int16_t(uint16_t(*marks) ^ (1u << bit));
  });
}

// A number typed into a numeric item, in the unit the item's value keeps.
inline void Type(DialogRecord* dialog, int32_t item, double value) {
  Act(dialog, item, [dialog, item, value] {
    DialogItem* it = dialog->items[item];
    if (it->valueType == Int32Value)
      *static_cast<int32_t*>(it->valueAddress) = int32_t(value);
    else
      *static_cast<double*>(it->valueAddress) = value;
  });
}

// What the build ships beside quorix (the default stimulus pools, the help
// file and the amplifiers' lookup tables) lies beside the program, as it
// does for a person.
inline void ShipBesideTheProgram() {
  char programFolder[256] = {};
  ProgramFolder_SysFiles(programFolder, 255);
  const std::filesystem::path shipped(QUORIX_SHIPPED_FOLDER);
  const std::filesystem::path beside(programFolder);
  const auto overwrite = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy(shipped / "Setup_Protocols", beside / "Setup_Protocols", overwrite);
  std::filesystem::copy(shipped / "Quorix.hlp", beside / "Quorix.hlp", overwrite);
  std::filesystem::copy(shipped / "LookupTables", beside / "LookupTables", overwrite);
}

// Runs the program with the given command-line arguments (after "quorix") on
// the world a world file describes (as "--sim=<file>");
// start is what it runs when it starts (the test's configuration and program
// kind), and whileTheWorldRuns, when given, reads what it needs of the
// simulated world after the program ended and before the world stops. The
// program's time is virtual: its waits take no real time.
inline void Run(const std::vector<std::string>& arguments, const std::string& worldFile, void (*start)(),
                const std::function<void()>& whileTheWorldRuns = {}) {
  SetVirtual_SysClock(true, 1000.0);
  std::string message;
  ASSERT_TRUE(Start_SimWorld(worldFile, message)) << message;
  Reset_UiResponder();
  ResetInput_UiEvents();
  while (UiWindowRef w = GetWindowList_UiWindows()) DisposeWindow_UiWindows(w);
  EchoToStdout_TermIO = false;
  InitModule_ExecStellion();
  Hook_StartQuorix_ExecStellion = start;
  std::vector<const char*> argv = {"quorix"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  Run_MacEnv(int32_t(argv.size()), argv.data());
  if (whileTheWorldRuns) whileTheWorldRuns();
  Stop_SimWorld();
  SetVirtual_SysClock(false);
}

// The same on the world the configuration names (boards made as the program
// opens them).
inline void Run(const std::vector<std::string>& arguments, void (*start)(),
                const std::function<void()>& whileTheWorldRuns = {}) {
  Run(arguments, "", start, whileTheWorldRuns);
}

// Runs the program as "quorix <settings> -nologo".
inline void Run(const std::string& settings, void (*start)()) { Run({settings, "-nologo"}, start); }

}  // namespace whole_program
