#include "browser/WindowSwitch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/ModMenus.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "proteditor/ProtDialog.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "terminal/TermWindow.h"

SwitchTarget_WindowSwitch SwitchList_WindowSwitch[Entries_WindowSwitch];
int32_t FirstSwitchItem_WindowSwitch = 0;
int16_t SwitchMenu_WindowSwitch = 0;

namespace {

// Every entry has a procedure of its own that switches to it: the menus and
// function keys only ever hold a procedure, never an index, so an entry
// sharing another's procedure would bring that other window forward.
constexpr int32_t FixedTargets = Entries_WindowSwitch;

bool ValidIndex(int32_t index) { return index >= 0 && index < Entries_WindowSwitch; }

// At most 31 characters of the text are kept.
void SetName(int32_t index, ConstStringRef text) {
  const int32_t length = std::min(Length_Strings(text), NameLength_WindowSwitch - 1);
  if (length == 0)
    SwitchList_WindowSwitch[index].name[0] = '\0';
  else
    Substring_Strings(SwitchList_WindowSwitch[index].name, text, 0, length);
}

bool Used(int32_t index) { return SwitchList_WindowSwitch[index].name[0] != '\0'; }

void SwitchToEntry(int32_t index) {
  const SwitchTarget_WindowSwitch& entry = SwitchList_WindowSwitch[index];
  if (entry.window != nullptr && entry.window->isOpen) {
    if (AllowToSwitch_WindowSwitch()) BringToFront_ModDialog(entry.window);
    return;
  }
  char message[129] = "The Window \"";
  Concat_Strings(message, entry.name);
  Concat_Strings(message, "\" is not yet activated!");
  // While a protocol or an acquisition runs nobody may be there to answer.
  if (!State_StimBase.ProtocolRunning && !State_StimBase.Acquiring) {
    Beep_Alert();
    OK_Alert(message);
  } else {
    WriteAlertLine_TermIO(message);
  }
}

template <int32_t N>
void ToTargetN() {
  SwitchToEntry(N);
}

template <int32_t... N>
constexpr auto MakeTargets(std::integer_sequence<int32_t, N...>) {
  return std::array<NoProc_Type, sizeof...(N)>{ToTargetN<N>...};
}

constexpr auto TargetProcs = MakeTargets(std::make_integer_sequence<int32_t, FixedTargets>{});

NoProc_Type FixedTarget(int32_t index) { return TargetProcs[index]; }

int32_t FunctionKey(int32_t index) {
  const int32_t key = State_StimBase.FunctionKeys[index];
  return key >= 1 && key <= 15 ? key : 0;
}

void MakeMenuText(StringRef text, ConstStringRef name, int32_t key) {
  Assign_Strings(text, name);
  if (key < 1) return;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "  (F%d)", int(key));
  Concat_Strings(text, suffix);
}

bool HasCommandKey(int16_t item) {
  char key = 0;
  GetCommandKey_ModMenus(SwitchMenu_WindowSwitch, item, key);
  return key != 0 && key != ' ';
}

// Sets the item of a used entry: its name alone when the item has a command
// key, else the name with the entry's function key.
void LabelItem(int32_t index, bool keepCommandKeyText) {
  if (FirstSwitchItem_WindowSwitch == 0 || SwitchMenu_WindowSwitch == 0) return;
  const int16_t item = int16_t(FirstSwitchItem_WindowSwitch + index);
  char text[NameLength_WindowSwitch + 16];
  if (HasCommandKey(item)) {
    if (!keepCommandKeyText) return;
    Assign_Strings(text, SwitchList_WindowSwitch[index].name);
  } else {
    MakeMenuText(text, SwitchList_WindowSwitch[index].name, FunctionKey(index));
  }
  SetItemText_ModMenus(SwitchMenu_WindowSwitch, item, text);
}

// The dialog of the first entry registered with this procedure.
DialogRecord* WindowOf(NoProc_Type proc) {
  for (const SwitchTarget_WindowSwitch& entry : SwitchList_WindowSwitch)
    if (entry.proc == proc && entry.window != nullptr) return entry.window;
  return nullptr;
}

// For the key file: item `item` of `menu` is the switch item of a used entry.
bool SwitchEntry(int32_t menu, int32_t item, int32_t& entry) {
  if (FirstSwitchItem_WindowSwitch == 0 || menu != SwitchMenu_WindowSwitch) return false;
  const int32_t index = item - FirstSwitchItem_WindowSwitch;
  if (!ValidIndex(index) || !Used(index)) return false;
  entry = index;
  return true;
}

void BringForward(DialogRecord* dialog) {
  if (dialog != nullptr && AllowToSwitch_WindowSwitch()) BringToFront_ModDialog(dialog);
}

}  // namespace

void InitModule_WindowSwitch() {
  FirstSwitchItem_WindowSwitch = 0;
  SwitchMenu_WindowSwitch = 0;
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i) {
    SwitchList_WindowSwitch[i].name[0] = '\0';
    SwitchList_WindowSwitch[i].window = nullptr;
    SwitchList_WindowSwitch[i].proc = FixedTarget(i);
  }
  // The modules below that register entries or list the switch items.
  Hook_SetSwitchProc_WindowSwitch = SetSwitchProc_WindowSwitch;
  Hook_SwitchEntry_WindowSwitch = SwitchEntry;
  Hook_AppendTarget_WindowSwitch = AppendTarget_WindowSwitch;
  Hook_StringToTarget_WindowSwitch = StringToTarget_WindowSwitch;
  Hook_CreateMenuList_WindowSwitch = CreateMenuList_WindowSwitch;
  Hook_ListSwitch_WindowSwitch = ListSwitch_WindowSwitch;
  Hook_AllowToSwitch_WindowSwitch = AllowToSwitch_WindowSwitch;
}

void SetSwitchProc_WindowSwitch(int32_t index, ConstStringRef name, DialogRecord* window, NoProc_Type proc) {
  if (!ValidIndex(index)) return;
  SwitchTarget_WindowSwitch& entry = SwitchList_WindowSwitch[index];
  SetName(index, name);
  entry.window = window;
  entry.proc = proc == ToTarget_WindowSwitch || proc == nullptr ? FixedTarget(index) : proc;
}

void ChangeItemText_WindowSwitch(int32_t index, ConstStringRef text) {
  if (!ValidIndex(index)) return;
  SetName(index, text);
  LabelItem(index, true);
}

void AppendSwitchMenu_WindowSwitch(int16_t menu) {
  SwitchMenu_WindowSwitch = menu;
  FirstSwitchItem_WindowSwitch = CountItems_ModMenus(menu) + 1;
  // Room for the longest name with a two-digit function key, so the items
  // need not widen when the keys are shown later.
  int32_t width = 0;
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i)
    if (Used(i) && Length_Strings(SwitchList_WindowSwitch[i].name) + 7 > width)
      width = Length_Strings(SwitchList_WindowSwitch[i].name) + 7;
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i) {
    if (!Used(i)) continue;
    char text[NameLength_WindowSwitch + 16];
    Assign_Strings(text, SwitchList_WindowSwitch[i].name);
    for (int32_t blanks = width - (Length_Strings(text) + 3) + 1; blanks > 0; --blanks) Concat_Strings(text, " ");
    AppendItem_ModMenus(menu, text);
    SetItemProc_ModMenus(menu, int16_t(FirstSwitchItem_WindowSwitch + i), SwitchList_WindowSwitch[i].proc);
  }
}

void AssignFunctionKeys_WindowSwitch() {
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i)
    if (Used(i)) LabelItem(i, false);
}

bool ExecFunctionKey_WindowSwitch(uint8_t& code) {
  if (code < 25 || code > 39) return false;
  const int32_t key = code - 24;
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i) {
    if (State_StimBase.FunctionKeys[i] != key) continue;
    code = 1;
    SwitchList_WindowSwitch[i].proc();
    return true;
  }
  return false;
}

void CreateMenuList_WindowSwitch(DialogRecord* dialog, int32_t item) {
  CreateMenuList_ModDialogUt(dialog, item, "");
  for (int32_t i = 0; i < Entries_WindowSwitch && Used(i); ++i) {
    char text[NameLength_WindowSwitch + 16] = "Switch to ";
    Concat_Strings(text, SwitchList_WindowSwitch[i].name);
    AddListItem_ModDialogUt(dialog, item, text);
  }
}

void ListSwitch_WindowSwitch(int32_t index) {
  const uint8_t mode = GetSelectionMode_ModDialog();
  // Modes 1 and 2: the popup is still tracking, or it closed without a choice.
  if ((mode == 0 || mode == 3) && ValidIndex(index)) SwitchList_WindowSwitch[index].proc();
}

int32_t StringToTarget_WindowSwitch(ConstStringRef text) {
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i)
    if (Used(i) && EqualCap_Strings(SwitchList_WindowSwitch[i].name, text)) return i;
  return -1;
}

void AppendTarget_WindowSwitch(int32_t index, StringRef text) {
  if (ValidIndex(index)) Concat_Strings(text, SwitchList_WindowSwitch[index].name);
}

bool AllowToSwitch_WindowSwitch() {
  if (InPollLoop_TermWindow) return true;
  if (IsFrontOnly_ModDialog()) return false;
  return AllowToSwitch_PgfProcs();
}

void ToTarget_WindowSwitch() {}

void ToOsci_WindowSwitch() { BringForward(&Dialog_OsciDialog); }

void ToProtocol_WindowSwitch() { BringForward(&Dialog_ProtDialog); }

// The pulse generator has no replay view yet, so both views are its one window.
void ToPGF_WindowSwitch() {
  if (AllowToActivate_PgfDialog()) BringForward(&Dialog_PgfDialog);
}

void ToReplayPGF_WindowSwitch() { ToPGF_WindowSwitch(); }

void ToControl_WindowSwitch() { BringForward(&Dialog_ControlDialog); }

void ToSetup_WindowSwitch() {
  if (State_StimBase.ConfigLocked) {
    WriteAlertLine_TermIO("Cannot open Configuration Window: Configuration is locked.");
    return;
  }
  if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
    StopTestPulse_Amplifier();
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      WriteAlertLine_TermIO("Cannot open Configuration Window: still executing or acquiring... ");
      return;
    }
  }
  // The configuration window lives above this module: it is the window its
  // entry was registered with.
  BringForward(WindowOf(ToSetup_WindowSwitch));
}

void ToNotebook_WindowSwitch() {
  if (AllowToSwitch_WindowSwitch()) DoOpen_TermWindow();
}

void DeactivateNotebook_WindowSwitch() { MoveToEnd_TermWindow(); }
