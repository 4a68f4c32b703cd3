#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DialogScene.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"

// A dialog driven the way a person drives it: input posted to the platform's
// event queue and the program's event loop run until nothing is left to do.

struct InputScene : DialogScene {
  // How often the program's global filter ran, and with how many events.
  static inline int32_t FilterCalls = 0;
  static inline int32_t FilterEvents = 0;
  static inline bool Stop = false;

  InputScene() {
    SetVirtual_SysClock(true, 1000.0);
    // The clock starts again: a double-click deadline of an earlier scene
    // would make this scene's first click a double click.
    MouseDoubleTime = 0;
    ResetInput_UiEvents();
    FilterCalls = 0;
    FilterEvents = 0;
  }
  ~InputScene() {
    Close();
    DialogPtr_ModDialog = &RootDialog_ModDialogTools;
    ResetInput_UiEvents();
    SetVirtual_SysClock(false);
  }

  // The global point of a point of the dialog's window.
  GfxPoint Global(int32_t h, int32_t v) {
    int32_t gh = 0;
    int32_t gv = 0;
    LocalToGlobal_ModDialogTools(&dialog, h, v, gh, gv);
    return GfxPoint{int16_t(gv), int16_t(gh)};
  }
  // A click into an item, a little inside its frame. A number field acts
  // while the button is still held: it is only pressed.
  void Click(int32_t item) {
    const GfxRect& f = Item(item).frame;
    const GfxPoint p = Global(f.left + 4, (f.top + f.bottom) / 2);
    PostMouseMove_UiEvents(p.h, p.v, 0);
    if (Item(item).kind == Drag_ItemKind)
      PostMouseDown_UiEvents(p.h, p.v, 0);
    else
      PostClick_UiEvents(p.h, p.v, 0);
  }
  void Type(const char* text) { PostText_UiEvents(text); }
  void Key(uint8_t keyCode, char character) { PostKey_UiEvents(keyCode, character, 0); }

  // The global filter of the program while the test runs: it counts, and it
  // ends the loop on the first idle pass.
  static void Filter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool fromLoop) {
    ++FilterCalls;
    if (code != 0) ++FilterEvents;
    EventRecord pending;
    if (fromLoop && code == 0 && !EventAvail_UiEvents(EveryEvent_UiEvents, pending)) Stop = true;
  }
  // Input the person gives only once they see the text line open (a click
  // released before the edit began would never have started it).
  static inline std::vector<std::function<void()>> WhileEditing;
  static void EditingDisplay(double) {
    if (!Editting_LineEditor || WhileEditing.empty()) return;
    for (const auto& give : WhileEditing) give();
    WhileEditing.clear();
  }

  // Runs the event loop on this dialog until every posted input is used.
  void Run() {
    Stop = false;
    if (!WhileEditing.empty()) InstallBackend_UiEvents(InputBackend{EditingDisplay});
    Execute_ModDialogLoop(dialog.terminal, &dialog, Filter, Stop);
    InstallBackend_UiEvents(InputBackend{nullptr});
    WhileEditing.clear();
  }
};
