// The "Serial Port Configuration" window: the port, its six line settings,
// the start-up string, opening and closing the port.
#include <cstring>

#include "amplifier/CommPort.h"
#include "appenv/Alert.h"
#include "configdialogs/SerialDialog.h"
#include "daq/SerialPort.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"

// Builds and runs the serial port window, which edits the shared SerialParams_SerialDialog record
// in place. Configure_SerialDialog first copies that record into OldSettings. It then builds the
// window once through InitDialog_SerialDialog: FillDialog lays out the items, CreateMenus fills
// the popups and FillProcs binds the handlers. After that it re-checks which ports may be chosen
// and shows the window. The port popup and the Open switch are bound to this file's PortIndex and
// PortOpen, so their handlers must copy these into the record or act on the port; the six
// line-setting popups are bound straight to PortSettings. Undo and Cancel restore the copy, and
// Done keeps the edits.
DialogItemPtr ItemVector_SerialDialog[LastItem_SerialDialog + 1];
// Runs after Done; it does nothing unless reassigned.
void (*Hook_RecreateSerial_IOControls)() = [] {};

namespace {

// Every helper below works on this one dialog record.
DialogRecord* const D = &Dialog_SerialDialog;

// The record as the dialog found it, for Undo and Cancel.
SerialParameters OldSettings = {};
// The own values of the port popup and the "Open" switch.
uint8_t PortIndex = 0;
bool PortOpen = false;

// Measures the text with strlen, so text must be a null-terminated string and not null.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// One line-setting popup: name is the item name, label the caption shown beside it, entries the
// popup choices in list order.
struct Setting {
  const char* name;
  const char* label;
  std::initializer_list<const char*> entries;
};
// The position k here is the PortSettings index and the item PortItem_SerialDialog + 1 + k.
// FillDialog, CreateMenus and FillProcs all walk the table in this order, so reordering it changes
// which setting each popup writes.
const Setting Settings[6] = {
    {"BaudRate", "Baud Rate",
     {"300", "600", "1200", "1800", "2400", "3600", "4800", "7200", "9600", "19200", "57600", "115200", "128000",
      "256000"}},
    {"StopBit", "Stop Bit", {"Stop_1.0", "Stop_1.5", "Stop_2.0"}},
    {"Parity", "Parity", {"No Parity", "Even Parity", "Odd Parity"}},
    {"DataBit", "Data Bit", {"Data_5", "Data_6", "Data_7", "Data_8"}},
    {"XOnXOff", "XOn/XOff", {"Off", "On"}},
    {"RtsCts", "Rts/Cts", {"Off", "On"}},
};

// Without a port name the Open switch and the six settings popups are greyed, so nothing can be
// opened or set while the port is Off. The loop assumes the six popups are numbered directly after
// the port popup.
void EnableFields() {
  const bool named = Length_Strings(SerialParams_SerialDialog.PortName) > 0;
  D->items[OpenItem_SerialDialog]->isEnabled = named;
  for (int32_t item = PortItem_SerialDialog + 1; item <= PortItem_SerialDialog + 6; ++item)
    D->items[item]->isEnabled = named;
}

// Entry n + 1 is port n: offered when it has a name and nobody reserved it.
void UpdateDeviceNames() {
  const int32_t count = GetPortCount_SerialDialog();
  for (int32_t n = 1; n <= count; ++n) {
    char name[64];
    GetPortName_SerialDialog(n, name);
    EnableItemInList_ModDialogUt(D, PortItem_SerialDialog, n + 1,
                                 Length_Strings(name) > 0 && !PortReserved_SerialDialog(n));
  }
  // Resets the popup's own value to the record's port, so a pick that was not carried into the
  // record is dropped.
  PortIndex = SerialParams_SerialDialog.PortNumber;
}

// Enabling is computed before values are reloaded from their bound variables; the repaint happens
// only if the window is on screen.
void Refresh() {
  EnableFields();
  UpdateValues_ModDialog(D);
  if (D->isShown) DoUpdate_ModDialog(D, true);
}

void ChangePort() {
  if (GetSelectionMode_ModDialog() == 1) return;
  SerialParameters& p = SerialParams_SerialDialog;
  // Example: port 2 is open and port 3 is picked. Any answer other than Close It puts PortIndex
  // back to 2 and redraws the popup, so it shows port 2 again and the record is left unchanged.
  if (PortIndex != p.PortNumber && IsOpen_SerialPort(p.PortNumber)) {
    // Return keeps the port.
    if (Choice_Alert("The previous serial port is still open:", "Close It", "Cancel", "", 2) != 1) {
      PortIndex = p.PortNumber;
      UpdateItem_ModDialog(D, PortItem_SerialDialog);
      return;
    }
    // Only the old port is closed. The new one is not opened here; opening is left to the Open
    // switch.
    Close_SerialPort(p.PortNumber);
  }
  // Index 0 is Off and clears the name, which makes the next Refresh grey the Open switch and the
  // settings.
  p.PortNumber = PortIndex;
  if (PortIndex != 0)
    GetPortName_SerialDialog(PortIndex, p.PortName);
  else
    Clear_Strings(p.PortName);
  Refresh();
}

void HandleOpen() {
  // Acts on the switch's bound value: true opens the port named in the record, false closes the
  // record's port number.
  if (PortOpen)
    OpenPort_SerialDialog();
  else
    Close_SerialPort(SerialParams_SerialDialog.PortNumber);
}

void UpdateOpen() {
  // Reads the real port state rather than keeping PortOpen, so the switch also shows a port that
  // failed to open as closed. The caption names what the next click does: Close while the port is
  // open.
  PortOpen = PortIsOpen_SerialDialog();
  Assign_Strings(D->items[OpenItem_SerialDialog]->text, Ref(PortOpen ? "Close" : "Open"));
}

void EditStartupString() {
  SerialParameters& p = SerialParams_SerialDialog;
  // Works on a copy, so a cancelled edit leaves StartupString as it was.
  char text[1024];
  Assign_Strings(text, p.StartupString);
  if (!EditBigString_Alert("Serial Initialization String:", text, false)) return;
  Assign_Strings(p.StartupString, text);
  // Escapes are checked only after the text is stored. The result is then echoed to the terminal
  // in quotes.
  CheckEscapedChars_SerialDialog(p.StartupString);
  WriteLine_TermIO("Serial Initialization String:");
  WriteString_TermIO("\"");
  WriteString_TermIO(p.StartupString);
  WriteString_TermIO("\"");
  WriteLn_TermIO();
}

void HandleDefault() {
  DefaultState_SerialDialog();
  // PortIndex goes to 0, the Off entry, and values are checked before Refresh repaints.
  PortIndex = 0;
  CheckAllValues_ModDialogUt(D);
  Refresh();
}

void HandleUndo() {
  // Only the record reverts to the copy taken at opening. A port opened or closed since then stays
  // so.
  SerialParams_SerialDialog = OldSettings;
  PortIndex = SerialParams_SerialDialog.PortNumber;
  Refresh();
}

void HandleDone() {
  D->isDone = true;
  D->isCancelled = false;
  // Records the chosen port number in the setup, 0 for Off; the hook runs after the window is
  // hidden.
  Settings_Setup.SerialOn = SerialParams_SerialDialog.PortNumber;
  Hide_ModDialog(D);
  Hook_RecreateSerial_IOControls();
}

// Ports opened or closed meanwhile stay so.
void HandleCancel() {
  D->isDone = true;
  D->isCancelled = true;
  SerialParams_SerialDialog = OldSettings;
  Settings_Setup.SerialOn = SerialParams_SerialDialog.PortNumber;
  Hide_ModDialog(D);
}

// Closing the window acts as Cancel; returning true lets the close go ahead.
bool HideDialog(int32_t) {
  HandleCancel();
  return true;
}

void Activate() { Hook_DisableEditMenu_CopyToClipboard(); }

void RedrawAll() { ForceUpdate_ModDialog(D); }

// Message 1 redraws, 2 re-colours (only if the window is open) and 3 re-fonts; other messages are
// ignored, and the result is always true.
bool BroadcastCall(int32_t message) {
  switch (message) {
    case 1: RedrawAll(); break;
    case 2:
      if (D->isOpen) SetColors_DialogUt(D, RedrawAll);
      break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    default: break;
  }
  return true;
}

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width,
          int32_t height) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, height);
}

void FillDialog() {
  // Sizes are in pixels: labels sit at x 4 and popups at x 111, with rows 18 apart from y 22. For
  // example, setting k = 2 (Parity) sits at 22 + 3 * 18 = 76.
  constexpr int32_t width = 103, h = 16, step = 18, top = 22;
  Fill(FirstLabelItem_SerialDialog, Text_ItemKind, "SerialPortH", "Serial Port", 4, top, width, h);
  Fill(PortItem_SerialDialog, List_ItemKind, "SerialPort", "Off", 111, top, width, h);
  for (int32_t k = 0; k < 6; ++k) {
    const Setting& s = Settings[k];
    char label[24];
    // The label item's name is the setting's name plus H, for example BaudRateH.
    Assign_Strings(label, Ref(s.name));
    Concat_Strings(label, "H");
    const int32_t y = top + (k + 1) * step;
    Fill(FirstLabelItem_SerialDialog + 1 + k, Text_ItemKind, label, s.label, 4, y, width, h);
    // Each popup starts out showing the first entry of its list.
    Fill(PortItem_SerialDialog + 1 + k, List_ItemKind, s.name, *s.entries.begin(), 111, y, width, h);
  }
  // The buttons begin 6 pixels below the seventh row: 22 + 7 * 18 + 6 = 154.
  const int32_t y = top + 7 * step + 6;
  Fill(EditStartItem_SerialDialog, Button_ItemKind, "EditStartString", "Edit Start String", 4, y, 124, 18);
  Fill(OpenItem_SerialDialog, Switch_ItemKind, "Open", "Open", 134, y, 80, 18);
  Fill(ToNotebookItem_SerialDialog, CheckBox_ItemKind, "ToNotebook", "To Notebook", 4, y + 22, 124, h);
  Fill(DefaultsItem_SerialDialog, Button_ItemKind, "GetDefaults", "Get Defaults", 4, y + 46, 100, 18);
  Fill(UndoItem_SerialDialog, Button_ItemKind, "Undo", "Undo", 114, y + 46, 100, 18);
  Fill(CancelItem_SerialDialog, Button_ItemKind, "Cancel", "Cancel", 4, y + 72, 100, 18);
  Fill(DoneItem_SerialDialog, Button_ItemKind, "Done", "Done", 114, y + 72, 100, 18);
  // Sets justification on every item numbered from Done to Defaults except the checkbox, so it
  // depends on that numbering being consecutive.
  for (int32_t item = DoneItem_SerialDialog; item <= DefaultsItem_SerialDialog; ++item)
    if (item != ToNotebookItem_SerialDialog) D->items[item]->justification = 1;
}

void CreateMenus() {
  CreateMenuList_ModDialogUt(D, PortItem_SerialDialog, "");
  // Off comes first and port n follows at position n + 1. A port without a name is still listed as
  // n.a., so the positions match the port numbers.
  AddListItem_ModDialogUt(D, PortItem_SerialDialog, "Off");
  const int32_t count = GetPortCount_SerialDialog();
  for (int32_t n = 1; n <= count; ++n) {
    char name[64];
    GetPortName_SerialDialog(n, name);
    AddListItem_ModDialogUt(D, PortItem_SerialDialog, Length_Strings(name) > 0 ? ConstStringRef(name) : "n.a.");
  }
  for (int32_t k = 0; k < 6; ++k) {
    CreateMenuList_ModDialogUt(D, PortItem_SerialDialog + 1 + k, "");
    // Entries go in table order, so each popup's value indexes the same list the table holds.
    for (const char* entry : Settings[k].entries) AddListItem_ModDialogUt(D, PortItem_SerialDialog + 1 + k, Ref(entry));
  }
}

void FillProcs(bool newlyBuilt) {
  SerialParameters& p = SerialParams_SerialDialog;
  FillProcField_ModDialogUt(D, DoneItem_SerialDialog, nullptr, HandleDone, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, CancelItem_SerialDialog, nullptr, HandleCancel, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, UndoItem_SerialDialog, nullptr, HandleUndo, NoProc_ModDialogUt);
  // The checkbox writes straight into the setup, with no action.
  FillProcField_ModDialogUt(D, ToNotebookItem_SerialDialog, &Settings_Setup.SerialWrite, NoProc_ModDialogUt,
                            NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, OpenItem_SerialDialog, &PortOpen, HandleOpen, UpdateOpen);
  FillProcField_ModDialogUt(D, EditStartItem_SerialDialog, nullptr, EditStartupString, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, DefaultsItem_SerialDialog, nullptr, HandleDefault, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, PortItem_SerialDialog, &PortIndex, ChangePort, NoProc_ModDialogUt);
  for (int32_t k = 0; k < 6; ++k)
    FillProcField_ModDialogUt(D, PortItem_SerialDialog + 1 + k, &p.PortSettings[k], NoProc_ModDialogUt,
                              NoProc_ModDialogUt);
  // Return triggers Done and Escape triggers Cancel.
  SetCommandKey_ModDialogUt(D, DoneItem_SerialDialog, 2, char(13), 0, true, true);
  SetCommandKey_ModDialogUt(D, CancelItem_SerialDialog, 2, char(27), 0, true, true);
  // Window-level procs are replaced only on the first build; every other slot is passed back
  // unchanged from the record.
  if (newlyBuilt)
    SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter,
                       D->refusedFilter, D->afterFilter, D->drawProc, HideDialog, BroadcastCall, D->executeGuard);
}

}  // namespace

bool InitDialog_SerialDialog() {
  // The window is built once; later calls only rebind the item procs.
  const bool newlyBuilt = !D->isOpen;
  if (newlyBuilt) {
    constexpr int32_t left = 130, top = 320, width = 218, height = 235;
    const ConfigurationRecord& s = Settings_Setup;
    // The window's bottom is passed as top + height, here 555.
    const bool built =
        InitializeRecord_ModDialogUt(D, ItemVector_SerialDialog, false, true, "Serial Port Configuration",
                                     "SerialPortConfig", s.DialogFont, s.DialogFontSize, LastItem_SerialDialog, left,
                                     top + height, width, height, 0) &&
        Initialize_ModDialog(D, 2, FillDialog, CreateMenus, false, true, false, false, false, "SerialPortConfig");
    if (!built) {
      OK_Alert("Could not initialize Serial Dialog");
      return false;
    }
    // When WriteAllDialogs_ModDialog is set, the freshly built layout is also stored under the
    // window's name.
    if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "SerialPortConfig");
  }
  FillProcs(newlyBuilt);
  return true;
}

void Configure_SerialDialog() {
  // The copy is taken before anything else, so Undo and Cancel return to the state at opening.
  OldSettings = SerialParams_SerialDialog;
  if (!InitDialog_SerialDialog()) return;
  CheckDeviceName_SerialDialog();
  // Port availability is re-checked at every opening, not only on the first build.
  UpdateDeviceNames();
  Show_ModDialog(D);
  if (!BringToFront_ModDialog(D)) OK_Alert("BringToFront failed");
  CheckAllValues_ModDialogUt(D);
  Refresh();
}
