/*
 * Read-only window showing the method an acquired series was recorded with. DoShow clears the
 * shown state, then checks in turn that the program is idle, a data file is open and a series is
 * selected that carries a method tag. It then reads that entry's text from the method store,
 * encodes it into TheEvent_MethodDialog and wraps the text for display. Refresh picks the pane
 * matching the event type; the pane's items are bound directly into the bytes of that event and to
 * derived values that FillPane recomputes. Initialize_MethodDialog must build and bind the dialog
 * before DoShow; Show and ToFront do this. The three commands copy the event into the protocol
 * editor, build its analysis through the method modules, or put its text on the clipboard.
 */
#include "echem/MethodDialog.h"

#include <cstring>

#include "analysiseditor/OnlineDialog.h"
#include "appenv/Alert.h"
#include "appenv/ScrapUtil.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "echem/CV_Method.h"
#include "echem/EIS_Method.h"
#include "echem/MethodBase.h"
#include "echem/MethodProcs.h"
#include "echem/OCP_Method.h"
#include "echem/SqVoltammetry.h"
#include "potpanels/PotDialog.h"
#include "potpanels/ShowAmplifier.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtFill.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtEncode.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

DialogRecord Dialog_MethodDialog;
DialogItemPtr ItemVector_MethodDialog[LastItem_MethodDialog + 1];
// The event whose fields the method panes display. A zero Type (after the clears) means no method
// is shown.
ProtocolEventRecord TheEvent_MethodDialog;
// The stored method text as read, always NUL-terminated. It is the source of both the wrapped
// display and the clipboard text.
char MethodText_MethodDialog[256];
char WrappedMethodText_MethodDialog[256];
// Until replaced, the EIS hook reports failure, so Copy To Analysis for EIS does nothing.
bool (*Hook_CreateAnalysis_EIS_Method)(const ProtocolEventRecord*) = [](const ProtocolEventRecord*) { return false; };

namespace {

DialogRecord* const D = &Dialog_MethodDialog;
char SeriesName[64];
char TargetId[64];
char MethodName[32];
// List position bound to the window switch list.
uint8_t SwitchIndex = 0;
// Characters per line before WrapText_MethodDialog forces a break.
constexpr int32_t LineWidth = 80;
// The values the panes derive from the shown event.
double SwvTotal = 0.0;
double SwvFrequency = 0.0;
double SwvIncrement = 0.0;
// List position for the EIS per-decade value, bound to item 383.
uint8_t FreqPerDecadeIndex = 0;
// Total-length texts of CV and EIS, bound to items 367 and 392 with room for 79 characters.
char CvTotal[80] = "";
char EisTotal[80] = "";
// The panes: 1 no method, then the methods' item ranges with their first item.
struct MethodPane {
  // pane number, its item range first..last (first is also the pane's owner item), and the event
  // type that selects it.
  int32_t pane, first, last;
  uint8_t type;
};
// Item numbers are the protocol editor's (307..399) mapped through MethodItem_MethodDialog. Pane 1
// holds only the no-method label and is chosen whenever no method event is shown.
constexpr MethodPane Panes[] = {{1, NoMethodItem_MethodDialog, NoMethodItem_MethodDialog, 0},
                                {2, MethodItem_MethodDialog(307), MethodItem_MethodDialog(346), SwvEvent_MethodBase},
                                {3, MethodItem_MethodDialog(347), MethodItem_MethodDialog(349), OcpEvent_MethodBase},
                                {4, MethodItem_MethodDialog(350), MethodItem_MethodDialog(380), CvEvent_MethodBase},
                                {5, MethodItem_MethodDialog(381), MethodItem_MethodDialog(399), EisEvent_MethodBase}};

ConstStringRef Ref(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

bool Busy() { return Busy_MethodBase(); }

// False for the zeroed event, so the copy commands and panes stay off after any failed show.
bool MethodShown() {
  const uint8_t t = TheEvent_MethodDialog.Type;
  return t == SwvEvent_MethodBase || t == OcpEvent_MethodBase || t == CvEvent_MethodBase || t == EisEvent_MethodBase;
}

void Enable(int32_t item, bool on) {
  if (D->items != nullptr && D->items[item] != nullptr) D->items[item]->isEnabled = on;
}

// Maps a protocol editor item number to this dialog's item. Null when out of range or not laid
// out; unlike ShownItem_MethodBase, visibility is not required.
DialogItem* MethodItem(int32_t n) {
  const int32_t item = MethodItem_MethodDialog(n);
  if (D->items == nullptr || item < 0 || item > D->lastItem) return nullptr;
  DialogItem* it = D->items[item];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

void ShowMethodItem(int32_t n, bool shown) {
  if (DialogItem* it = MethodItem(n)) it->isVisibleItem = shown;
}

// What the pane of the shown event shows beyond its bound fields.
void FillPane() {
  // Every method item is first shown and enabled, then the event type narrows that. For SWV, 2
  // peaks show items 310-312 but hide 307-309, 3 or more show all six, and 1 hides all six. For
  // CV, items 350 and 362 are disabled while UseInitial is set.
  const ProtocolEventRecord* e = &TheEvent_MethodDialog;
  for (int32_t n = FirstMethodItem_ProtFill; n <= LastMethodItem_ProtFill; ++n) {
    ShowMethodItem(n, true);
    if (DialogItem* it = MethodItem(n)) it->isEnabled = true;
  }
  switch (e->Type) {
    case SwvEvent_MethodBase: {
      const uint8_t peaks = e->P.SqrVoltamm.Peaks;
      for (int32_t n : {310, 311, 312}) ShowMethodItem(n, peaks > 1);
      for (int32_t n : {307, 308, 309}) ShowMethodItem(n, peaks > 2);
      SwvTotal = GetTotLength_SqVoltammetry(e);
      SwvFrequency = GetWaveFrequence_SqVoltammetry(e);
      SwvIncrement = GetPotIncrement_SqVoltammetry(e);
      break;
    }
    case CvEvent_MethodBase:
      for (int32_t n : {350, 362})
        if (DialogItem* it = MethodItem(n)) it->isEnabled = !e->P.Cv.UseInitial;
      GetTotLength_CV_Method(e, StringRef(CvTotal));
      break;
    case EisEvent_MethodBase:
      FreqPerDecadeIndex = uint8_t(FreqPerDecade_to_Enumeration_EIS_Method(e->P.Eis.PerDecade));
      GetTotLength_EIS_Method(e, StringRef(EisTotal));
      break;
    default: break;
  }
}

// The active pane is the owner item of the pane whose type matches the event, or the no-method
// item. The dialog is repainted only when open and shown.
void Refresh() {
  const bool shown = MethodShown();
  Enable(CopyToProtocolItem_MethodDialog, shown);
  Enable(CopyToAnalysisItem_MethodDialog, shown);
  if (D->items != nullptr && D->items[NoMethodItem_MethodDialog] != nullptr)
    D->items[NoMethodItem_MethodDialog]->isVisibleItem = !shown;
  int32_t owner = NoMethodItem_MethodDialog;
  if (shown) {
    FillPane();
    for (const MethodPane& pane : Panes)
      if (pane.type == TheEvent_MethodDialog.Type) owner = pane.first;
  }
  if (D->isOpen) SetActivePane_ModDialog(D, owner);
  if (D->isOpen && D->isShown) Update_ModDialog(D);
}

// With messages off (ToFront and Update), failures stay silent. alertLine chooses the terminal
// alert line over an OK dialog.
void Message(bool messages, bool alertLine, const char* text) {
  if (!messages) return;
  if (alertLine) WriteAlertLine_TermIO(Ref(text));
  else OK_Alert(Ref(text));
}

// The event and the texts are cleared first, so any later failure shows the no-method pane. When
// busy, it returns before Refresh, and the window keeps its last contents.
void DoShow(bool toFront, bool messages) {
  std::memset(&TheEvent_MethodDialog, 0, sizeof TheEvent_MethodDialog);
  WrappedMethodText_MethodDialog[0] = '\0';
  SeriesName[0] = TargetId[0] = MethodName[0] = '\0';
  if (Busy()) {
    Message(messages, true, "Cannot show method while performing another task such as acquiring! ");
    return;
  }
  TreeHandle& h = State_StimBase.Trees;
  bool ready = true;
  if (!h.DataFile.open) {
    Message(messages, true, "Cannot show method: No data file is open.");
    ready = false;
  }
  // A series is considered only when a data file is open, so one failure yields one message.
  auto* series = ready && h.Series != nullptr ? reinterpret_cast<SeriesRecord*>(h.Series) : nullptr;
  if (ready && series == nullptr) {
    Message(messages, false, "Cannot show method: No valid series is selected.");
    ready = false;
  } else if (series != nullptr && series->Method[0] == '\0') {
    Message(messages, false, "Show Method: Series was not acquired by a method.");
    ready = false;
  } else if (series != nullptr && series->MethodTag == 0) {
    Message(messages, false, "Show Method: No method information stored with this series.");
    ready = false;
  }
  if (ready) {
    AppendTargetID_DialogUt(StringRef(TargetId), h.Group, h.Series, nullptr, nullptr);
    Assign_Strings(SeriesName, ConstStringRef(series->Label));
    Assign_Strings(MethodName, ConstStringRef(series->Method));
    char error[256] = "";
    int32_t length = 0;
    // The buffer is zeroed, and its last byte is forced to NUL below, so the text stays terminated
    // even when the store fills the whole buffer.
    std::memset(MethodText_MethodDialog, 0, sizeof MethodText_MethodDialog);
    if (!GetMethod_MethodProcs(h.MethodStore, series->MethodTag, MethodText_MethodDialog,
                               int32_t(sizeof MethodText_MethodDialog), length, StringRef(error))) {
      Message(messages, true, error);
      ready = false;
    }
    MethodText_MethodDialog[sizeof MethodText_MethodDialog - 1] = '\0';
  }
  if (ready) {
    int32_t level = 0;
    ProtocolEventRecord event{};
    // The text is encoded into a local event and copied only on success, so a partial encode never
    // reaches the panes.
    if (MethodText_MethodDialog[0] == '\0' ||
        !EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, &event, 0, 0, false, level,
                                ConstStringRef(MethodText_MethodDialog))) {
      Message(messages, false, "Show Method: error while converting method description.");
    } else {
      TheEvent_MethodDialog = event;
      WrapText_MethodDialog(ConstStringRef(MethodText_MethodDialog), StringRef(WrappedMethodText_MethodDialog));
    }
  }
  Refresh();
  // With toFront, the window is shown and raised only once it is open.
  if (toFront && D->isOpen) {
    Show_ModDialog(D);
    BringToFront_ModDialog(D);
  }
}

// Registers this window's clipboard copy while it is active.
void Activate() { Hook_SetCopyPasteProcs_CopyToClipboard(true, CopyToClipboard_MethodDialog, false, nullptr); }

// Closing only hides the window; its records stay for the next show.
bool Close(int32_t) {
  Hide_ModDialog(D);
  return true;
}

void SwitchToWindow() { Hook_ListSwitch_WindowSwitch(SwitchIndex); }

// The texts above, the method's pane below them on the left as the protocol
// editor lays it out, the commands to the right of the pane.
void FillDialog() {
  // Parameters: item, kind, item name, initial text, then x, y, width and height in dialog
  // coordinates.
  auto fill = [](int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y,
                 int32_t width, int32_t height) {
    FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, height);
  };
  constexpr int32_t h = 16;
  fill(SeriesNameHItem_MethodDialog, Text_ItemKind, "SeriesNameH", "Series Name", 10, 22, 90, h);
  fill(SeriesNameItem_MethodDialog, FramedText_ItemKind, "SeriesName", "", 104, 22, 190, h);
  fill(TargetIdItem_MethodDialog, FramedText_ItemKind, "TargetID", "", 304, 22, 190, h);
  fill(MethodNameHItem_MethodDialog, Text_ItemKind, "MethodNameH", "Method Name", 10, 42, 90, h);
  fill(MethodNameItem_MethodDialog, FramedText_ItemKind, "MethodName", "", 104, 42, 190, h);
  fill(MethodTextHItem_MethodDialog, Text_ItemKind, "MethodTextH", "Method Text:", 10, 62, 150, h);
  fill(MethodTextItem_MethodDialog, FramedText_ItemKind, "MethodText", "", 10, 130, 560, 66);
  fill(BackPaneItem_MethodDialog, Text_ItemKind, "BackPane", "", 2, 362, 300, 224);
  // The method panes are laid out by the protocol editor's own fill, placed under the texts.
  FillMethodTextFields_ProtFill(D, true, MethodBase_MethodDialog, 4, 140);
  fill(NoMethodItem_MethodDialog, Text_ItemKind, "NoMethod", "No Assigned Protocol Method", 10, 162, 280, h);
  fill(CopyToProtocolItem_MethodDialog, Button_ItemKind, "CopyToProtocol", "Copy To Protocol", 330, 170, 140, 20);
  fill(CopyToAnalysisItem_MethodDialog, Button_ItemKind, "CopyToAnalysis", "Copy To Analysis", 330, 198, 140, 20);
  fill(WindowSwitchItem_MethodDialog, List_ItemKind, "WindowSwitch", "", 330, 226, SwitchListWidth_DialogUt, 20);
}

void CreateMenus() {
  CreateMethodLists_ProtFill(D, MethodBase_MethodDialog);
  Hook_CreateMenuList_WindowSwitch(D, WindowSwitchItem_MethodDialog);
}

// The method items show the shown event's fields and the derived values; none takes input.
void BindPanes() {
  // Each method item with a field offset is bound to that offset inside TheEvent_MethodDialog with
  // the field's size, so showing a new event needs no rebinding. All method items are made
  // non-executable. The derived values and the total-length texts are bound to the statics
  // FillPane recomputes. Last, the pane ranges and owners are registered.
  for (int32_t n = FirstMethodItem_ProtFill; n <= LastMethodItem_ProtFill; ++n) {
    DialogItem* it = MethodItem(n);
    if (it == nullptr) continue;
    const int32_t field = MethodField_ProtFill(n);
    if (field >= 0)
      FillSizedProcField_ModDialogUt(D, MethodItem_MethodDialog(n), reinterpret_cast<uint8_t*>(&TheEvent_MethodDialog) + field,
                                     MethodFieldSize_ProtFill(n), NoProc_ModDialogUt, NoProc_ModDialogUt);
    it->isExecutable = false;
  }
  struct Derived {
    int32_t n;
    void* address;
  };
  const Derived derived[] = {{335, &SwvTotal}, {320, &SwvFrequency}, {321, &SwvIncrement}, {383, &FreqPerDecadeIndex}};
  for (const Derived& d : derived)
    if (MethodItem(d.n) != nullptr)
      FillProcField_ModDialogUt(D, MethodItem_MethodDialog(d.n), d.address, NoProc_ModDialogUt, NoProc_ModDialogUt);
  if (MethodItem(367) != nullptr) FillEdittextField_ModDialogUt(D, MethodItem_MethodDialog(367), CvTotal, 79);
  if (MethodItem(392) != nullptr) FillEdittextField_ModDialogUt(D, MethodItem_MethodDialog(392), EisTotal, 79);
  if (DialogItem* it = D->items[NoMethodItem_MethodDialog]) it->isExecutable = false;
  for (const MethodPane& pane : Panes) {
    SetPaneRange_ModDialogUt(D, pane.pane, pane.first, pane.last);
    SetPaneOwner_ModDialogUt(D, pane.pane, pane.first);
  }
}

void FillProcs() {
  // Sizes leave one byte for the NUL: SeriesName holds at most 63 characters.
  FillEdittextField_ModDialogUt(D, SeriesNameItem_MethodDialog, SeriesName, int32_t(sizeof SeriesName) - 1);
  FillEdittextField_ModDialogUt(D, TargetIdItem_MethodDialog, TargetId, int32_t(sizeof TargetId) - 1);
  FillEdittextField_ModDialogUt(D, MethodNameItem_MethodDialog, MethodName, int32_t(sizeof MethodName) - 1);
  FillEdittextField_ModDialogUt(D, MethodTextItem_MethodDialog, WrappedMethodText_MethodDialog,
                                int32_t(sizeof WrappedMethodText_MethodDialog) - 1);
  FillProcField_ModDialogUt(D, CopyToProtocolItem_MethodDialog, nullptr, CopyToProtocol_MethodDialog,
                            NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, CopyToAnalysisItem_MethodDialog, nullptr, CopyToAnalysis_MethodDialog,
                            NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, WindowSwitchItem_MethodDialog, &SwitchIndex, SwitchToWindow, NoProc_ModDialogUt);
  // Only the activate and close procs are replaced; the dialog's other procs are passed back
  // unchanged.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter, D->refusedFilter,
                     D->afterFilter, D->drawProc, Close, D->broadcastProc, D->executeGuard);
}

// False when decoding fails, in which case nothing is appended.
bool AppendDecoded(BufferDescriptor* buffer, ProtocolEventRecord& event) {
  char line[256] = "";
  if (!DecodeEvent_ProtASCII(&event, 0, 0, StringRef(line), true)) return false;
  Append_BufferText(buffer, ConstStringRef(line));
  return true;
}

}  // namespace

void WrapText_MethodDialog(ConstStringRef text, StringRef wrapped) {
  Clear_Strings(wrapped);
  const int32_t n = Length_Strings(text);
  char* w = wrapped.Chars;
  int32_t out = 0, lineStart = 0, lastComma = -1;
  bool skip = false;  // blanks right after a break go
  for (int32_t i = 0; i < n && out < wrapped.High; ++i) {
    const char c = text.Chars[i];
    if (skip && c == ' ') continue;
    skip = false;
    w[out++] = c;
    // lastComma is the output position just past the comma, i.e. where the break would go.
    if (c == ',') lastComma = out;
    if (out - lineStart < LineWidth || out >= wrapped.High) continue;
    // The break goes after the line's last comma, or after 80 characters.
    const int32_t at = lastComma > lineStart ? lastComma : out;
    std::memmove(w + at + 1, w + at, size_t(out - at));
    w[at] = '\r';
    ++out;
    int32_t blanks = 0;
    while (at + 1 + blanks < out && w[at + 1 + blanks] == ' ') ++blanks;
    std::memmove(w + at + 1, w + at + 1 + blanks, size_t(out - at - 1 - blanks));
    out -= blanks;
    lineStart = at + 1;
    lastComma = -1;
    skip = out == lineStart;
  }
  w[out] = '\0';
}

// Returns at once when already open. The order matters: the record is made first, then the items
// are laid out and their menus made, and only then are the procs, drag fields and pane bindings
// attached to those items. The top edge passed is top + height.
bool Initialize_MethodDialog() {
  if (D->isOpen) return true;
  constexpr int32_t left = 120, top = 80, width = 580, height = 370;
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_MethodDialog, false, true, "Acquisition Method",
                                    "AcquisitionMethods", s.DialogFont, s.DialogFontSize, LastItem_MethodDialog, left,
                                    top + height, width, height, 0)) {
    OK_Alert("Method Dialog failed to initalize.");
    return false;
  }
  if (!Initialize_ModDialog(D, 1, FillDialog, CreateMenus, false, true, false, false, false, "AcquisitionMethods")) {
    OK_Alert("Method Dialog failed to initalize.");
    return false;
  }
  FillProcs();
  FillMethodDragFields_ProtFill(D, true, MethodBase_MethodDialog);
  BindPanes();
  // The texts only show; their labels stay readable.
  for (int32_t item : {TargetIdItem_MethodDialog, SeriesNameItem_MethodDialog, MethodNameItem_MethodDialog,
                       MethodTextItem_MethodDialog})
    if (D->items[item] != nullptr) D->items[item]->isEnabled = false;
  Refresh();
  return true;
}

// Installs the update hook so other modules can ask this window to refresh.
void InitModule_MethodDialog() {
  ClearRecord_ModDialogUt(&Dialog_MethodDialog);
  std::memset(&TheEvent_MethodDialog, 0, sizeof TheEvent_MethodDialog);
  MethodText_MethodDialog[0] = '\0';
  WrappedMethodText_MethodDialog[0] = '\0';
  Hook_Update_MethodDialog = Update_MethodDialog;
}

void Shutdown_MethodDialog() { Shutdown_ModDialog(&Dialog_MethodDialog); }

void Show_MethodDialog() {
  if (Initialize_MethodDialog()) DoShow(true, true);
}

void ToFront_MethodDialog() {
  if (Initialize_MethodDialog()) DoShow(true, false);
}

// Only an open, shown window refreshes, and silently.
void Update_MethodDialog() {
  if (D->isOpen && D->isShown) DoShow(false, false);
}

// A new event of the shown type is inserted through the protocol editor. Only its parameter block
// P is overwritten, so the type, level and other fields the editor set are kept. It stops when the
// editor's current event is not that inserted type.
void CopyToProtocol_MethodDialog() {
  if (Busy()) {
    WriteAlertLine_TermIO("Cannot copy method while performing another task such as acquiring! ");
    return;
  }
  if (!MethodShown()) return;
  if (Protocol_ProtBase == nullptr) {
    OK_Alert("Copy to Protocol: protocol is nil.");
    return;
  }
  int32_t position = 0;
  bool empty = false;
  if (!InsertItem_ProtProcs(TheEvent_MethodDialog.Type, true, position, empty)) return;
  ProtocolEventRecord* inserted = Event_ProtBase;
  if (inserted == nullptr || inserted->Type != TheEvent_MethodDialog.Type) return;
  std::memcpy(&inserted->P, &TheEvent_MethodDialog.P, sizeof inserted->P);
  SetModified_ProtBase(true);
  // After the insert, the protocol is marked modified, the protocol's event maximum recomputed and
  // the editor's event list refreshed.
  GetMaxEvents_ProtProcs();
  UpdateEvents_ProtDialog(true);
  if (Dialog_ProtDialog.isOpen) {
    Show_ModDialog(&Dialog_ProtDialog);
    BringToFront_ModDialog(&Dialog_ProtDialog);
  }
}

// The comma expressions set both the result and the analysis name in one case. With no method
// shown it returns silently.
void CopyToAnalysis_MethodDialog() {
  if (Busy()) {
    WriteAlertLine_TermIO("Cannot copy analysis while performing another task such as acquiring! ");
    return;
  }
  bool ok = false;
  const char* name = "";
  switch (TheEvent_MethodDialog.Type) {
    case SwvEvent_MethodBase: ok = CreateAnalysis_SqVoltammetry(&TheEvent_MethodDialog), name = SwvName_MethodBase; break;
    case OcpEvent_MethodBase: ok = CreateAnalysis_OCP_Method(&TheEvent_MethodDialog), name = OcpName_MethodBase; break;
    case CvEvent_MethodBase: ok = CreateAnalysis_CV_Method(&TheEvent_MethodDialog), name = CvName_MethodBase; break;
    case EisEvent_MethodBase:
      ok = Hook_CreateAnalysis_EIS_Method(&TheEvent_MethodDialog), name = EisName_MethodBase;
      break;
    default: return;
  }
  if (!ok) return;
  // On success the new analysis method is selected by name and the analysis editor is raised if
  // open.
  SelectAnalysis_OnlineDialog(Ref(name));
  if (Dialog_OnlineDialog.isOpen) {
    Show_ModDialog(&Dialog_OnlineDialog);
    BringToFront_ModDialog(&Dialog_OnlineDialog);
  }
}

// The option-copy hook can take the copy over entirely. Otherwise the unwrapped method text goes
// into a new paste buffer; if a decode fails, the buffer is deleted instead of posted.
void CopyToClipboard_MethodDialog() {
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  BufferDescriptor* paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (paste == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  const uint8_t type = TheEvent_MethodDialog.Type;
  // CV and EIS lines are framed by a REPEAT owned by the method's name and an END REPEAT, matching
  // the REPEAT that OwningRepeat_MethodBase looks for.
  const bool owned = type == CvEvent_MethodBase || type == EisEvent_MethodBase;
  bool ok = true;
  if (owned) {
    // The editor wraps these in their own REPEAT; the lines carry it along.
    ProtocolEventRecord repeat{};
    FillDefaultEvent_ProtProcs(repeat, RepeatEvent_ProtTree, 0);
    Assign_Strings(repeat.P.Repeat.Owner, Ref(type == CvEvent_MethodBase ? CvName_MethodBase : EisName_MethodBase));
    ok = AppendDecoded(paste, repeat);
  }
  if (ok) Append_BufferText(paste, ConstStringRef(MethodText_MethodDialog));
  if (ok && owned) {
    ProtocolEventRecord end{};
    FillDefaultEvent_ProtProcs(end, EndRepeatEvent_ProtTree, 0);
    ok = AppendDecoded(paste, end);
  }
  if (ok) PutPasteBuffer_ScrapUtil();
  else Delete_Buffer(paste);
}
