#pragma once
// The potentiostat window's model as its start-up finds it, and the window
// operated as a person operates it: clicks, drags and typed numbers go
// through the event loop, list choices are played back as a macro plays them.

#include <string>

#include "amplifier/Amplifier.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialogInternal.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace potinput {

// The model of that type and version letter as its start-up finds it.
inline void StartedModel(uint8_t type, char letter) {
  ConfigurationRecord& s = Settings_Setup;
  ZentoState& z = State_ZentoTypes;
  s.ActiveAmpl = type;
  s.AmplVersion = letter;
  z.VersionLetter = letter;
  switch (type) {
    case 1:
      z.AmplKind = 7;
      z.BoardType = 3;
      AssignVersion_Z5Panel(letter);
      VersionToStateFields_Z5Panel(z);
      break;
    case 3:
    case 4:
      z.AmplKind = type == 3 ? 1 : 2;
      z.BoardType = type == 3 ? 3 : 0;
      AssignVersion_Z7Panel(letter);
      VersionToStateFields_Z7Panel(z);
      break;
    default: z.AmplKind = uint8_t(type >= 5 && type <= 8 ? type - 2 : 0); break;
  }
  States_ZentoTypes[0] = z;
  States_ZentoTypes[1] = z;
  States_ZentoTypes[1].AmplIndex = 1;
  ActiveAmplToAmplKind_Amplifier();
}

// Runs the event loop on the window until every posted input is used.
inline bool Stop = false;
inline void Filter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool fromLoop) {
  EventRecord pending;
  if (fromLoop && code == 0 && !EventAvail_UiEvents(EveryEvent_UiEvents, pending)) Stop = true;
}
inline void Run() {
  Stop = false;
  Execute_ModDialogLoop(Dialog_PotBase.terminal, &Dialog_PotBase, Filter, Stop);
}

// The middle of an item in screen coordinates, a second after the last
// input (so never part of a double click).
inline bool Middle(int32_t item, int16_t& h, int16_t& v) {
  Advance_SysClock(1.0);
  const DialogItem* it = potdialog::Item(item);
  if (it == nullptr || !IsVisible_ModDialog(&Dialog_PotBase, item)) return false;
  int32_t gh = 0, gv = 0;
  LocalToGlobal_ModDialogTools(&Dialog_PotBase, (it->frame.left + it->frame.right) / 2,
                               (it->frame.top + it->frame.bottom) / 2, gh, gv);
  h = int16_t(gh);
  v = int16_t(gv);
  PostMouseMove_UiEvents(h, v, 0);
  return true;
}

// A click into an item; FALSE when it is not shown.
inline bool Click(int32_t item) {
  int16_t h = 0, v = 0;
  if (!Middle(item, h, v)) return false;
  PostClick_UiEvents(h, v, 0);
  Run();
  return true;
}

// A press on an item and a move by dy pixels from where the window parks
// the pointer (its middle); headless the button counts as released once the
// movement is taken up.
inline bool Drag(int32_t item, int32_t dy) {
  int16_t h = 0, v = 0;
  if (!Middle(item, h, v)) return false;
  PostMouseDown_UiEvents(h, v, 0);
  PostMouseMove_UiEvents(h, int16_t(v + dy), 0);
  Run();
  return true;
}

// A number typed into a field: a double click opens it for typing, Return takes it.
inline bool Type(int32_t item, const std::string& text) {
  int16_t h = 0, v = 0;
  if (!Middle(item, h, v)) return false;
  PostClick_UiEvents(h, v, 0);
  PostClick_UiEvents(h, v, 0);
  PostText_UiEvents(text + "\r");
  Run();
  return true;
}

// A list choice or a typed value, as a macro plays it: the value before the
// step is kept as the interpreter keeps it.
inline void Play(int32_t item, double value) {
  DialogRecord* d = &Dialog_PotBase;
  StoreItemValue_ModDialog(d, item, d->lastValue, false);
  const double before = potdialog::Value(item);
  potdialog::SetValue(item, value);
  ItemValueRecord step{};
  StoreItemValue_ModDialog(d, item, step, false);
  potdialog::SetValue(item, before);
  PlaybackItem_ModDialog(d, step, true);
}

}  // namespace potinput
