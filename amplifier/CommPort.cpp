/*
 * Runs a small modal dialog (Done, Cancel, a list of serial ports) in which the user picks the
 * port whose name goes into PotState_PotBase.SerialPortName. Build creates the record, items,
 * procs and command keys once; later calls find it already open. GetPort_CommPort preselects the
 * stored port, runs the modal loop and restores the cursor. SelectedPort is the list's value and
 * is read by Done, which either stores that port's name or clears it. When scripted, the idle
 * filter answers the dialog itself with Done.
 */
#include "amplifier/CommPort.h"

#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "daq/SerialPort.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_CommPort;
DialogItemPtr ItemVector_CommPort[LastItem_CommPort + 1];
void (*Hook_DisableEditMenu_CopyToClipboard)() = [] {};

namespace {

// Item numbers match the fill order; LastItem_CommPort, 4, is the last.
constexpr int32_t DoneItem = 1;
constexpr int32_t CancelItem = 2;
constexpr int32_t PortItem = 3;
constexpr int32_t LabelItem = 4;
constexpr char IDName[] = "Zento80SerialPort";

// The list's value: the port number, 0 for "Off".
uint8_t SelectedPort = 0;
// Port count from the last Lists call. Done uses it to bound SelectedPort.
int32_t ListedPorts = 0;

void Fill() {
  DialogRecord* d = &Dialog_CommPort;
  // Positions and sizes are in dialog coordinates: left, top, width, height.
  FillTextField_ModDialogUt(d, DoneItem, Button_ItemKind, "Done", true, "Done", 68, 50, 80, 16);
  FillTextField_ModDialogUt(d, CancelItem, Button_ItemKind, "Cancel", true, "Cancel", 4, 50, 56, 16);
  FillTextField_ModDialogUt(d, PortItem, List_ItemKind, "SerialPort", true, "", 68, 22, 80, 16);
  FillTextField_ModDialogUt(d, LabelItem, Text_ItemKind, "SerialPortH", false, "Serial Port", 4, 26, 148, 22);
}

void Lists() {
  DialogRecord* d = &Dialog_CommPort;
  CreateMenuList_ModDialogUt(d, PortItem, "");
  // "Off" comes first, so list value 0 means no port and ports 1..n follow it.
  AddListItem_ModDialogUt(d, PortItem, "Off");
  ListedPorts = GetPortCount_SerialPort();
  if (ListedPorts == 0) {
    // With no ports the placeholder entry is disabled, which leaves "Off" as the only choice.
    AddListItem_ModDialogUt(d, PortItem, "no device available");
    EnableItemInList_ModDialogUt(d, PortItem, 2, false);
    return;
  }
  for (int32_t n = 1; n <= ListedPorts; ++n) {
    char name[64];
    GetPortName_SerialPort(n, name);
    // A port without a name is listed as "n.a.".
    AddListItem_ModDialogUt(d, PortItem, name[0] != 0 ? ConstStringRef(name) : ConstStringRef("n.a."));
  }
}

void Done() {
  DialogRecord* d = &Dialog_CommPort;
  // Values outside 1..ListedPorts, "Off" included, clear the name. With 3 ports listed, value 2
  // stores port 2's name and value 0 clears it.
  if (SelectedPort >= 1 && SelectedPort <= ListedPorts)
    GetPortName_SerialPort(SelectedPort, PotState_PotBase.SerialPortName);
  else
    Clear_Strings(PotState_PotBase.SerialPortName);
  d->isDone = true;
  d->isCancelled = false;
  Hide_ModDialog(d);
}

void Cancel() {
  DialogRecord* d = &Dialog_CommPort;
  d->isDone = true;
  d->isCancelled = true;
  Hide_ModDialog(d);
}

bool CloseBox(int32_t) {
  // The close box acts like Done, so the current choice is kept.
  Done();
  return false;
}

void Redraw() { Update_ModDialog(&Dialog_CommPort); }

bool Broadcast(int32_t message) {
  DialogRecord* d = &Dialog_CommPort;
  switch (message) {
    // Message 1 forces an update, 2 reapplies colours and 3 the font, each followed by a redraw.
    // Any other message is left unhandled (false).
    case 1: ForceUpdate_ModDialog(d); return true;
    case 2: SetColors_DialogUt(d, Redraw); return true;
    case 3: SetFont_DialogUt(d, Redraw); return true;
    default: return false;
  }
}

void Activate() { Hook_DisableEditMenu_CopyToClipboard(); }

// Nobody sees the dialog (headless, or answered by script): it runs on what
// the event queue holds, and once that is used up it is answered by its
// default button, so that a start-up without a person never waits for a click.
// The dialog's filter sees every pass of the loop, the empty ones included.
int32_t IdlePasses = 0;

void AnswerWhenIdle(uint8_t& code, char&, uint8_t&) {
  // Runs only when scripted; with a person at the screen the dialog waits for input.
  if (!Scripted_UiResponder()) return;
  // Input a person gives; window updates and activations come of themselves.
  constexpr uint16_t input = MDownMask_UiEvents | MUpMask_UiEvents | KeyDownMask_UiEvents | KeyUpMask_UiEvents |
                             AutoKeyMask_UiEvents | WindowMask_UiEvents | MenuChoiceMask_UiEvents | OsMask_UiEvents;
  EventRecord pending;
  // A popup list tracks the pointer in a loop of its own, which runs the
  // filters too: that is no idle pass.
  if (code != 0 || MenuHookItem_ModDialogTools != 0 || EventAvail_UiEvents(input, pending))
    IdlePasses = 0;
  else if (++IdlePasses > 6 && !Dialog_CommPort.isDone)
    Done();
}

bool Build() {
  DialogRecord* d = &Dialog_CommPort;
  // Built once. Later calls reuse the open dialog, and its list is not refilled.
  if (d->isOpen) return true;
  constexpr int32_t left = 130, bottom = 380, width = 156, height = 60;
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(d, ItemVector_CommPort, false, true, "Open Zento80 Serial Port", IDName,
                                    s.DialogFont, s.DialogFontSize, LastItem_CommPort, left, bottom, width, height, 0))
    return false;
  if (!Initialize_ModDialog(d, 1, Fill, Lists, false, true, true, false, false, IDName)) return false;
  FillProcField_ModDialogUt(d, DoneItem, nullptr, Done, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, CancelItem, nullptr, Cancel, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, PortItem, &SelectedPort, NoProc_ModDialogUt, NoProc_ModDialogUt);
  // Return triggers Done and Escape triggers Cancel.
  SetCommandKey_ModDialogUt(d, DoneItem, 2, char(13), 0, true, true);
  SetCommandKey_ModDialogUt(d, CancelItem, 2, char(27), 0, true, true);
  // Only the activate, filter, close-box and broadcast procs are replaced; the record's other
  // procs are passed back unchanged.
  SetProcs_ModDialog(d, d->helpProc, d->resizeProc, Activate, d->deactivateProc, AnswerWhenIdle, d->refusedFilter,
                     d->afterFilter, d->drawProc, CloseBox, Broadcast, d->executeGuard);
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(d, IDName);
  return true;
}

}  // namespace

bool GetPort_CommPort() {
  DialogRecord* d = &Dialog_CommPort;
  if (!Build()) {
    OK_Alert("Could not initialize Open Port Dialog");
    return false;
  }
  int32_t index = 0;
  // Turns the stored name into its list index, which preselects that entry.
  CheckDeviceName_SerialPort(PotState_PotBase.SerialPortName, index);
  SelectedPort = uint8_t(index);
  d->isDone = false;
  d->isCancelled = false;
  Update_ModDialog(d);
  const uint8_t cursor = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  // Reset so the scripted answer counts idle passes from this showing only.
  IdlePasses = 0;
  Show_ModDialog(d);
  ModalDialog_ModDialogLoop(d, State_StimBase.StopLoop);
  SetCursorShape_Mouse(cursor);
  // Fails on Cancel, on a stopped loop or when the program is terminating.
  return d->isDone && !d->isCancelled && !State_StimBase.StopLoop && !Terminated_MacEnv;
}

void InitModule_CommPort() {
  // Shuts down an open dialog before its record is cleared, so Build starts over.
  if (Dialog_CommPort.isOpen) Shutdown_ModDialog(&Dialog_CommPort);
  ClearRecord_ModDialogUt(&Dialog_CommPort);
}

void Shutdown_CommPort() { Shutdown_ModDialog(&Dialog_CommPort); }
