#pragma once
// The configuration's small windows (colours, fonts) and the icon window on a
// headless screen: the dialog world of the framework's tests with the default
// configuration, a window module of its own that counts the broadcasts, and
// input given the way a person gives it, through the event queue and the
// program's event loop.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "terminal/TermWindow.h"

// Colours compared and printed by value.
inline bool operator==(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline void PrintTo(const RGBColor& c, std::ostream* os) {
  *os << "{" << c.red << ", " << c.green << ", " << c.blue << "}";
}

namespace settings {

// Broadcast messages the other window (world module 0) received.
inline std::vector<int> Broadcasts() {
  std::vector<int> seen;
  const std::string prefix = "A broadcast ";
  for (const std::string& s : world::Log())
    if (s.rfind(prefix, 0) == 0) seen.push_back(std::stoi(s.substr(prefix.size())));
  return seen;
}

// The open dialog of that name, NIL when there is none.
inline DialogRecord* Find(const char* name) {
  DialogRecord* dialog = nullptr;
  return WindowNameToDialogPtr_ModDialogLoop(ConstStringRef(name, int32_t(std::strlen(name))), dialog) ? dialog
                                                                                                        : nullptr;
}

// The item of a dialog that shows this text; 0 when none does.
inline int32_t ItemOf(const DialogRecord* dialog, const std::string& text) {
  for (int32_t i = 1; i <= dialog->lastItem; ++i)
    if (dialog->items[i]->isVisibleItem && text == dialog->items[i]->text) return i;
  return 0;
}

inline DialogItem& Item(const DialogRecord* dialog, const std::string& text) {
  const int32_t item = ItemOf(dialog, text);
  EXPECT_NE(item, 0) << text;
  return *dialog->items[item];
}

// The event loop, on the front window, until nothing is left to read.
inline bool Idle = false;
inline int IdlePasses = 0;
inline void IdleFilter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
  IdlePasses = code == 0 ? IdlePasses + 1 : 0;
  if (IdlePasses >= 6) Idle = true;
}
inline void RunLoop() {
  Idle = false;
  IdlePasses = 0;
  DialogRecord* front = nullptr;
  if (FrontDialog_ModDialog(front))
    Execute_ModDialogLoop(front->terminal, front, IdleFilter, Idle);
  else
    Execute_ModDialogLoop(Terminal_TermWindow, nullptr, IdleFilter, Idle);
}

// A click into the middle of an item of a shown dialog, a second after the
// last so that clicks never pair up as double clicks.
inline void Click(DialogRecord* dialog, int32_t item) {
  Advance_SysClock(1.0);
  const GfxRect& f = dialog->items[item]->frame;
  int32_t h = 0;
  int32_t v = 0;
  LocalToGlobal_ModDialogTools(dialog, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
  PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
  PostClick_UiEvents(int16_t(h), int16_t(v), 0);
  RunLoop();
}

inline void PressReturn() {
  PostKey_UiEvents(KeyReturn_UiEvents, '\r', 0);
  RunLoop();
}
inline void PressEscape() {
  PostKey_UiEvents(KeyEscape_UiEvents, char(27), 0);
  RunLoop();
}

// The dialog world with the default configuration and another window, A, in
// front, which logs the broadcasts it receives.
class SettingsWindowsWorld : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    InitSettings_SetupProcs(false);
    other = world::Open<0>("Other", "Other");
    ASSERT_NE(other, nullptr);
    RunLoop();
    world::Log().clear();
  }
  DialogRecord* other = nullptr;
};

}  // namespace settings
