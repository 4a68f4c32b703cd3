/*
 * Runs the protocol editor window: it builds the dialog, gives each item its action and update
 * procedures, and keeps the event list and the current event's pane in step with the pool state
 * held in the ProtBase globals (Protocol_ProtBase, Event_ProtBase, CurrentEvent_ProtBase,
 * FirstEvent_ProtBase, EventsInList_ProtBase). UpdateEvents_ProtDialog is the central refresh. It
 * hides every pane item, refills the list, binds the current event's fields to the items PaneOf
 * lays out for its type, shows them and applies the per-type rules. Handlers edit the event
 * through those bound fields or through Event_ProtBase, mark the pool modified and call that
 * refresh; method and photometry panes act through hook variables that other modules install.
 * InitModules_ProtDialog must run before Initialize_ProtDialog, which builds the window and does
 * the first refresh.
 */
#include "proteditor/ProtDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogConfig.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/OsciProcs.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "proteditor/ProtFill.h"
#include "proteditor/ProtFillInternal.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtMacros.h"
#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineRun.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "protocols/ProtTree.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

// The editor's one window record; every helper reaches it through D().
DialogRecord Dialog_ProtDialog;
// The text the event list item edits. It starts at 10242 bytes, and FillSheet grows it when the
// visible lines need more, never past 32769 bytes.
std::vector<char> ProtocolSheet_ProtDialog(10242, '\0');
// The method panes' handlers start as no-ops. A method module replaces these variables, and
// FillMethodProcs reads them only when an item acts.
NoProc_Type Hook_CheckInput_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_CheckWaveFrequence_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_UpdateWaveFrequence_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_CheckPotIncrement_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_UpdatePotIncrement_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_CheckSampleLeft_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_CheckSampleRight_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_CheckCursorLeft_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_CheckCursorRight_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_SetCycles_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_UpdateTotLength_SqVoltammetry = NoProc_ModDialogUt;
NoProc_Type Hook_CheckInput_OCP_Method = NoProc_ModDialogUt;
NoProc_Type Hook_CheckInput_CV_Method = NoProc_ModDialogUt;
NoProc_Type Hook_EnableItems_CV_Method = NoProc_ModDialogUt;
NoProc_Type Hook_UpdateTotLength_CV_Method = NoProc_ModDialogUt;
NoProc_Type Hook_CheckInput_EIS_Method = NoProc_ModDialogUt;
NoProc_Type Hook_SetFreqPerDecade_EIS_Method = NoProc_ModDialogUt;
NoProc_Type Hook_UpdateFreqPerDecade_EIS_Method = NoProc_ModDialogUt;
NoProc_Type Hook_UpdateTotLength_EIS_Method = NoProc_ModDialogUt;
// Until a photometry module replaces them, no source offers resting, shutter or speed.
bool (*Hook_HasResting_Photometry)() = [] { return false; };
bool (*Hook_HasShutter_Photometry)() = [] { return false; };
bool (*Hook_HasSpeed_Photometry)() = [] { return false; };

namespace {

// The window's item pointers, handed to InitializeRecord_ModDialogUt and shared as
// ItemVector_ProtBase.
DialogItemPtr Items[LastItem_ProtFill + 1];

// The recording items' procedures (below).
void SetMacroRecordMode();
void UpdateMacroRecordMode();
void ToggleRelative();
void UpdateRelativeMode();
void UpdateEventInList();
void FillProc(int32_t item, NoProc_Type action, NoProc_Type update);

// Bounds for the repeat interval of a held step button, and the longest single sleep while waiting
// between repeats.
constexpr double ShortestRate = 0.01;
constexpr double LongestRate = 1.0;
constexpr double WaitSlice = 0.01;

DialogRecord* D() { return &Dialog_ProtDialog; }
bool IsOpen() { return D()->isOpen; }

// Returns null when the window is closed, has no items, the number is out of range, or the slot is
// empty or of unknown kind. Callers can therefore treat items a layout lacks as nothing to do.
DialogItem* It(int32_t item) {
  DialogRecord* d = D();
  if (!d->isOpen || d->items == nullptr || item < 0 || item > d->lastItem) return nullptr;
  DialogItem* it = d->items[item];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

// Wraps a zero-terminated string with its strlen length.
ConstStringRef Z(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

void Redraw(int32_t item) {
  if (It(item) != nullptr) UpdateItem_ModDialog(D(), item);
}

// Text-like items bound to an outside buffer get the text there, within their maxLength; all
// others get their own 80-character text, 79 characters plus the terminator.
void SetText(int32_t item, ConstStringRef text) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  if (it->valueAddress != nullptr && it->valueAddress != it->text &&
      (it->kind == Text_ItemKind || it->kind == FramedText_ItemKind || it->kind == EditText_ItemKind)) {
    Assign_Strings(StringRef(static_cast<char*>(it->valueAddress), it->maxLength), text);
    return;
  }
  Assign_Strings(StringRef(it->text, 79), text);
}

// Writes through the item's bound address in its value type. Integer types truncate toward zero
// (2.7 gives 2, -2.7 gives -2), and a boolean is true for any nonzero value. Unbound items and
// other types are left alone.
void SetValue(int32_t item, double value) {
  DialogItem* it = It(item);
  if (it == nullptr || it->valueAddress == nullptr) return;
  void* a = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: *static_cast<double*>(a) = value; break;
    case Int32Value: *static_cast<int32_t*>(a) = int32_t(value); break;
    case Int16Value: *static_cast<int16_t*>(a) = int16_t(value); break;
    case BooleanValue: *static_cast<bool*>(a) = value != 0.0; break;
    case IndexValue: *static_cast<uint8_t*>(a) = uint8_t(value); break;
    default: break;
  }
}

// Reads the bound value back as a double; unbound items and other types read 0, which the list
// handlers take as no choice.
double Value(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr || it->valueAddress == nullptr) return 0.0;
  const void* a = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: return *static_cast<const double*>(a);
    case Int32Value: return *static_cast<const int32_t*>(a);
    case Int16Value: return *static_cast<const int16_t*>(a);
    case BooleanValue: return *static_cast<const bool*>(a) ? 1.0 : 0.0;
    case IndexValue: return *static_cast<const uint8_t*>(a);
    default: return 0.0;
  }
}

// Visibility and enabling go together, so a hidden item takes no clicks.
void Show(int32_t item, bool shown) {
  if (DialogItem* it = It(item)) {
    it->isVisibleItem = shown;
    it->isEnabled = shown;
  }
}

// Handlers that change an event return early while this holds.
bool Browsing() { return GetSelectionMode_ModDialog() == 1; }

// ---------------------------------------------------------------------------
// The event list.

int32_t LineHeight(const DialogItem& list) {
  // The list's line spacing scaled by the font factor and rounded, at least 1 so that the
  // row-count division never divides by zero; a spacing of 12 at factor 1.25 gives 15.
  return std::max<int32_t>(1, int32_t(std::lround(double(list.lineSpacing) * FontFactor_MacEnv)));
}

// Clamps the current event into 0..LastEvent_ProtBase (0 when the protocol is empty) and falls
// back to 0 when no event exists there. When the current event reaches the last visible row, the
// list scrolls so that it becomes the second row, capped at MaxEvents_ProtBase -
// EventsInList_ProtBase + 2: with 10 rows, first 0 and current 9, the first becomes 8. A current
// event above the list is likewise put second, or first when it is event 0.
void ClipAndScroll(int32_t n) {
  CurrentEvent_ProtBase = std::clamp(n, 0, std::max(0, LastEvent_ProtBase));
  Event_ProtBase = GetEvent_ProtBase(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (Event_ProtBase == nullptr) CurrentEvent_ProtBase = 0;
  if (CurrentEvent_ProtBase >= FirstEvent_ProtBase &&
      FirstEvent_ProtBase + EventsInList_ProtBase - 1 <= CurrentEvent_ProtBase) {
    FirstEvent_ProtBase = std::min(CurrentEvent_ProtBase - 1, MaxEvents_ProtBase - EventsInList_ProtBase + 2);
  }
  if (CurrentEvent_ProtBase < FirstEvent_ProtBase) FirstEvent_ProtBase = std::max(0, CurrentEvent_ProtBase - 1);
  if (FirstEvent_ProtBase < 0) FirstEvent_ProtBase = 0;
}

// The rectangle of row `row` of the list.
GfxRect RowRect(const DialogItem& list, int32_t row) {
  const int32_t h = LineHeight(list);
  GfxRect r = list.frame;
  r.bottom = int16_t(list.frame.top + list.textV + row * h + 3);
  r.top = int16_t(r.bottom - h + 1);
  return r;
}

// After the framed text is drawn, the selection bar is inverted only when it lies wholly inside
// the list and there is a current event, so a bar scrolled off the list draws nothing.
void DrawEventList(int32_t item) {
  FrameText_ModDialogIcons(item);
  DialogItem* bar = It(Frame_ProtFill);
  DialogItem* list = It(List_ProtFill);
  if (bar == nullptr || list == nullptr || Event_ProtBase == nullptr) return;
  if (bar->frame.bottom > list->frame.bottom || bar->frame.top < list->frame.top) return;
  InvertRect_Gfx(bar->frame);
}

// The bar item draws nothing itself; DrawEventList inverts its rectangle.
void NoDrawing(int32_t) {}

// Moves the bar's frame to the current event's row, counted from the first visible event; only the
// top and bottom edges change.
void SelectionBar() {
  DialogItem* list = It(List_ProtFill);
  DialogItem* bar = It(Frame_ProtFill);
  if (list == nullptr || bar == nullptr) return;
  const GfxRect r = RowRect(*list, CurrentEvent_ProtBase - FirstEvent_ProtBase);
  bar->frame.top = r.top;
  bar->frame.bottom = r.bottom;
}

// The visible lines; the text grows with the rows so that no line is cut, and
// the rows stop where the framework's text length ends.
void FillSheet() {
  std::string sheet;
  int32_t shown = 0;
  char line[512] = "";
  constexpr size_t Most = 32767;
  for (int32_t i = FirstEvent_ProtBase; i < FirstEvent_ProtBase + EventsInList_ProtBase && i <= LastEvent_ProtBase;
       ++i) {
    // The sheet stops at the first missing event, and before any line that would take it past Most
    // characters including the line's carriage return.
    if (GetEvent_ProtBase(Protocol_ProtBase, i) == nullptr) break;
    EventToString_ProtProcs(i, false, line);
    const size_t length = size_t(Length_Strings(line));
    if (sheet.size() + length + 1 > Most) break;
    sheet.append(line, length);
    sheet += '\r';
    ++shown;
  }
  // The buffer grows only when the text and its terminator no longer fit with a byte to spare. It
  // grows by 1024 bytes of headroom but never beyond Most plus 2, and the field length passed on
  // is two less than the buffer size.
  if (ProtocolSheet_ProtDialog.size() < sheet.size() + 2)
    ProtocolSheet_ProtDialog.resize(std::min(sheet.size() + 1024, Most + 2));
  // The copy includes the terminating zero.
  std::memcpy(ProtocolSheet_ProtDialog.data(), sheet.c_str(), sheet.size() + 1);
  FillEdittextField_ModDialogUt(D(), List_ProtFill, ProtocolSheet_ProtDialog.data(),
                                int32_t(ProtocolSheet_ProtDialog.size() - 2));
}

// ---------------------------------------------------------------------------
// The event panes.

struct PaneRange {
  // pane is the pane number made active (0 activates none); first..last are the items shown; {0,
  // 0, -1} shows nothing.
  int32_t pane, first, last;
};

// The amplifier pane starts where the amplifier and probe choices the
// configuration offers begin; the items below that row are always shown.
PaneRange AmplifierPane(const ProtAmplifierParams& a) {
  // The chart program lays out no amplifier pane.
  if (ProgramKind_StimBase == KindChart_StimBase) return {0, 0, -1};
  const int32_t probes = Settings_Setup.Probes;
  // The first item shown depends on the amplifier kind, the probe count and the selection. A
  // nonzero amplifier kind starts at 81. With no probes, a second amplifier and selection 1, the
  // pane starts at 75. With two probes, selection 1 and probe selector 2, it starts at 73.
  int32_t first = 76;
  if (State_StimBase.AmplKind != 0)
    first = 81;
  else if (probes < 1)
    first = SecondAmplifier_ProtFillInternal() && a.Selection == 1 ? 75 : 76;
  else if (a.Selection == 1)
    first = probes > 1 ? (a.ProbeSelector == 1 || a.ProbeSelector == 2 ? 73 : 74) : 75;
  return {73, first, 86};
}

// The items of each event type's pane, as far as they are laid out.
PaneRange PaneOf(const ProtocolEventRecord& e) {
  switch (e.Type) {
    case AcquireEvent_ProtTree: return {65, 65, 72};
    case SeriesEvent_ProtTree:
    case SweepEvent_ProtTree: return {44, 44, 56};
    case CommentEvent_ProtTree: return {119, 119, 120};
    case BreakEvent_ProtTree: return {248, 248, 249};
    case GotoEvent_ProtTree: return {121, 121, 122};
    case GotoMarkEvent_ProtTree: return {117, 117, 118};
    case CommandEvent_ProtTree: return {169, 169, 170};
    case RepeatEvent_ProtTree:
      if (e.P.Repeat.Owner[0] != 0) return {0, 0, -1};
      if (e.P.Repeat.Mode == RepeatInfinite_ProtTree) return {123, 125, 129};
      if (e.P.Repeat.Mode == RepeatPerSweep_ProtTree) return {123, 126, 129};
      return {123, 123, 129};
    case SerialEvent_ProtTree: return {108, 108, 109};
    case SweepLabelEvent_ProtTree: return {151, 151, 153};
    case WaitEvent_ProtTree:
      switch (e.P.Wait.Kind) {
        case WaitKey_ProtTree: return e.P.Wait.AnyKey ? PaneRange{57, 60, 62} : PaneRange{57, 59, 62};
        case WaitAlert_ProtTree:
        case WaitIcon_ProtTree: return {57, 61, 62};
        default: return {57, 61, 64};
      }
    case IfEvent_ProtTree:
    case ElsifEvent_ProtTree: return {260, 260, 275};
    case ChainEvent_ProtTree: return {154, 154, 158};
    case LaunchEvent_ProtTree: return {159, 159, 162};
    case ExportEvent_ProtTree: return {163, 163, 168};
    case AmplifierEvent_ProtTree: return AmplifierPane(e.P.Amplifier);
    case LockInEvent_ProtTree: return Settings_Setup.LockInOn ? PaneRange{110, 110, 116} : PaneRange{0, 0, -1};
    case SolutionsEvent_ProtTree: return {130, Settings_Setup.ShowSol == 2 ? 130 : 131, 136};
    case SolChangerEvent_ProtTree: return {130, 137, 139};
    // Pane 0: item 150 is shown, but no pane is made active.
    case SwitchEvent_ProtTree: return {0, 150, 150};
    // Operations above 4 drop item 190 from view and show 191 to 193.
    case SetPgfEvent_ProtTree: return e.P.SetPgf.Operation > 4 ? PaneRange{190, 191, 193} : PaneRange{190, 190, 192};
    // No audit trail is kept here, so "Audit File" (180) stays out of the pane.
    case WriteValueEvent_ProtTree: return {171, Settings_Setup.BatchCommKind != 0 ? 171 : 172, 179};
    case FileEvent_ProtTree: return {250, 250, 259};
    case SetOsciEvent_ProtTree: return {235, 235, 247};
    case ReplayEvent_ProtTree: return {302, 302, 306};
    case SetDacEvent_ProtTree: return {96, 96, 99};
    case SetOneDigEvent_ProtTree: return {100, 100, 102};
    case SetAllDigEvent_ProtTree: return {103, 103, 107};
    case ValueEvent_ProtTree: return {140, 140, 149};
    case DigFilterEvent_ProtTree: return {194, 194, 234};
    case TraceBufferEvent_ProtTree:
      if (e.P.TraceBuffer.Mode == 1) return {276, 278, 290};
      if (e.P.TraceBuffer.Mode == 2) return {276, 276, 285};
      return {276, 278, 285};
    case AnalysisEvent_ProtTree: return {181, e.P.Analysis.Mode == 1 ? 181 : 184, 189};
    case PhotometryEvent_ProtTree:
      if (Settings_Setup.PhotoKind == 0 && Settings_Setup.ImagingKind == 0) return {0, 0, -1};
      return {87, Hook_HasResting_Photometry() ? 87 : 90, 95};
    case RastovaEvent_ProtTree: return {291, e.P.Rastova.Scan != 0 ? 291 : 292, 301};
    case SqrVoltammEvent_ProtTree:
      if (ProgramKind_StimBase == KindChart_StimBase) return {0, 0, -1};
      // With Peaks 3 the pane shows items from 307, with Peaks 2 from 310, otherwise from 313,
      // each through 346.
      return {307, e.P.SqrVoltamm.Peaks == 3 ? 307 : e.P.SqrVoltamm.Peaks == 2 ? 310 : 313, 346};
    case OcpEvent_ProtTree: return ProgramKind_StimBase == KindChart_StimBase ? PaneRange{0, 0, -1} : PaneRange{347, 347, 349};
    case CvEvent_ProtTree: return ProgramKind_StimBase == KindChart_StimBase ? PaneRange{0, 0, -1} : PaneRange{350, 350, 380};
    case EisEvent_ProtTree: return ProgramKind_StimBase == KindChart_StimBase ? PaneRange{0, 0, -1} : PaneRange{381, 381, 399};
    default: return {0, 0, -1};  // a pane this window does not lay out
  }
}

// Event types that carry no delay; types numbered at or beyond EventTypes_ProtTree count as such
// too. An event with a positive delay still shows the field.
bool NoDelay(uint8_t type) {
  switch (type) {
    case CommentEvent_ProtTree:
    case BreakEvent_ProtTree:
    case ClearKeyEvent_ProtTree:
    case GotoMarkEvent_ProtTree:
    case ElsifEvent_ProtTree:
    case ElseEvent_ProtTree:
    case WaitEvent_ProtTree:
    case EndIfEvent_ProtTree:
    case EndRepeatEvent_ProtTree: return true;
    default: return type >= EventTypes_ProtTree;
  }
}

// Types whose Skip box is hidden, with the same rule for numbers beyond the known types.
bool NoSkip(uint8_t type) {
  return type == CommentEvent_ProtTree || type == EndIfEvent_ProtTree || type == EndRepeatEvent_ProtTree ||
         type >= EventTypes_ProtTree;
}

// Binds a pane item to its field of the event (of `size` bytes), keeping its
// procedures; a text field takes `length` characters.
void Bind(int32_t item, void* address, int32_t length, int32_t size) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  // Text items become edit-text fields of length characters. All others become sized fields that
  // keep the item's current action and second procedures, so the handlers FillProcs installed
  // survive every rebinding.
  if (it->kind == Text_ItemKind || it->kind == FramedText_ItemKind || it->kind == EditText_ItemKind)
    FillEdittextField_ModDialogUt(D(), item, static_cast<char*>(address), length);
  else
    FillSizedProcField_ModDialogUt(D(), item, address, size, it->actionProc, it->secondProc);
}

// The size of the bound field comes from the pointer's type.
template <typename T> void Bind(int32_t item, T* address) { Bind(item, address, 0, int32_t(sizeof(T))); }

// Walks the pane's items. Method items get their byte offset and size from the method table, the
// others from the pane table, and items without a field are skipped. Offsets count bytes into the
// event record, so each bound item edits the event in place.
void BindPane(ProtocolEventRecord& e, const PaneRange& r) {
  for (int32_t item = r.first; item <= r.last; ++item) {
    if (item >= FirstMethodItem_ProtFill) {
      // Only the method fields shown are bound: the hidden peak windows keep their values.
      const int32_t field = MethodField_ProtFill(item);
      if (field >= 0) Bind(item, reinterpret_cast<uint8_t*>(&e) + field, 0, MethodFieldSize_ProtFill(item));
      continue;
    }
    const PaneItem_ProtFillInternal* p = FindPaneItem_ProtFillInternal(item);
    if (p == nullptr || p->field.offset == NoField_ProtFill) continue;
    // The Sweep loop's mode list stays unbound: its mode is not the user's to change.
    if (item == 125 && e.Type == RepeatEvent_ProtTree && e.P.Repeat.Mode == RepeatPerSweep_ProtTree) continue;
    Bind(item, reinterpret_cast<uint8_t*>(&e) + p->field.offset, p->length, p->field.size);
  }
}

// Writes the name of the bound key into the item's text; an item still pointing at its own value
// slot has no key record and shows empty text.
void KeyText(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  it->text[0] = 0;
  if (it->valueAddress == nullptr || it->valueAddress == &it->value) return;
  const auto* key = static_cast<const ProtocolKeyRecord*>(it->valueAddress);
  KeyToString_ModDialogUt(key->KeyCode, key->KeyChar, 0, StringRef(it->text, 79));
}

// Asks for a key, stores its code and character in the bound record, discards the modifiers, and
// refreshes the pane so the new name shows.
void GetKey(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr || it->valueAddress == nullptr || it->valueAddress == &it->value) return;
  auto* key = static_cast<ProtocolKeyRecord*>(it->valueAddress);
  uint8_t modifiers = 0;
  SelectKey_ModDialogConfig(D(), item, key->KeyCode, key->KeyChar, modifiers, 0);
  UpdateEvents_ProtDialog(true);
}

// ---------------------------------------------------------------------------
// The IF and ELSIF pane.

// The right source list's position: 6 and 7 stand for TRUE (17) and FALSE (18).
uint8_t RightPosition = 0;
// The sources the two channel lists show now (-1: as laid out).
int32_t shownLeft = -1;
// Both are set back to -1 when the procedures are filled, so the first IF event shown rebuilds
// both lists.
int32_t shownRight = -1;

bool IsIf(const ProtocolEventRecord* e) {
  return e != nullptr && (e->Type == IfEvent_ProtTree || e->Type == ElsifEvent_ProtTree);
}

// The highest channel index each source allows, clamped into 0..MaxIfChanM1_ProtFill(). User
// values give ShownListValues - 1, so a setting of 0 gives -1, which clamps to 0.
int32_t MaxChannelSelection(uint8_t source) {
  const int32_t most = MaxIfChanM1_ProtFill();
  int32_t m = most;
  switch (source) {
    case AdSource_ProtTree: m = 15; break;
    case DigitalSource_ProtTree: m = State_StimBase.MaxDigOutBit; break;
    case AmplSource_ProtTree: m = MaxParamsM1_Amplifier(); break;
    case AnalysisSource_ProtTree: m = Settings_Setup.OnlineResults - 1; break;
    case UserSource_ProtTree: m = Settings_Setup.ShownListValues - 1; break;
    default: break;
  }
  return std::clamp(m, 0, most);
}

// The channel list of a side named for its source; the channel and, for the
// left side, the operator brought in line with it.
void CheckIfSource(uint8_t source, uint8_t& channel, uint8_t* comparison, int32_t listItem) {
  DialogItem* list = It(listItem);
  const int32_t m = MaxChannelSelection(source);
  // A channel beyond the source's range is pulled down to its last channel; that changes the
  // event, so the pool is marked modified.
  if (channel > m) {
    channel = uint8_t(m);
    SetModified_ProtBase(true);
  }
  if (list != nullptr) {
    const int32_t entries = list->specific.list.count;
    if (source == AdSource_ProtTree) UpdateAdcMenu_DialogUt(D(), listItem, false, false, false);
    // Every entry is rewritten: entries past the highest channel become blanks, the others get the
    // source's names, and ADC entries keep a name the menu already has.
    for (int32_t k = 0; k < entries; ++k) {
      char text[80] = "";
      if (k > m) {
        Assign_Strings(text, "  ");
      } else if (source == AdSource_ProtTree) {
        GetListText_ModDialogUt(D(), listItem, k + 1, text);
        if (text[0] == 0) {
          Assign_Strings(text, "AD-");
          Integer_Decode(k, text, 0);
        }
      } else if (source == DigitalSource_ProtTree) {
        Assign_Strings(text, "Dig-");
        Integer_Decode(k, text, 0);
      } else if (source == AmplSource_ProtTree) {
        ParamMenuName_Amplifier(k, text);
      } else if (source == AnalysisSource_ProtTree) {
        Assign_Strings(text, "Function ");
        Integer_Decode(k + 1, text, 0);
      } else if (source == UserSource_ProtTree) {
        // The index wraps at 32 so that it stays within the value names.
        Assign_Strings(text, ConstStringRef(Settings_Setup.ValueName[k % 32], 31));
      } else {
        Assign_Strings(text, "Channel ");
        Integer_Decode(k + 1, text, 0);
      }
      ChangeListText_ModDialogUt(D(), listItem, k + 1, ConstStringRef(text, Length_Strings(text)));
      EnableItemInList_ModDialogUt(D(), listItem, k + 1, true);
    }
  }
  // Only the left side passes an operator. Flag-like sources (key, aborted, failed selection,
  // break, overflow, TRUE, FALSE) force Greater; batch, serial and series-name sources fall back
  // to Contains when the operator lies past NotContains.
  if (comparison != nullptr) {
    uint8_t wanted = *comparison;
    switch (source) {
      case KeySource_ProtTree:
      case AbortedSource_ProtTree:
      case SelectionFailedSource_ProtTree:
      case BreakSource_ProtTree:
      case OverflowSource_ProtTree:
      case TrueSource_ProtTree:
      case FalseSource_ProtTree: wanted = Greater_ProtTree; break;
      case BatchSource_ProtTree:
      case SerialSource_ProtTree:
      case SeriesNameSource_ProtTree:
        if (wanted > NotContains_ProtTree) wanted = Contains_ProtTree;
        break;
      default: break;
    }
    // The operator is part of the event: changing it is an edit of the pool.
    if (wanted != *comparison) {
      *comparison = wanted;
      SetModified_ProtBase(true);
    }
  }
  // Redraws the list, the operator item 260 and the event list so they show the change.
  Redraw(listItem);
  Redraw(260);
  Redraw(List_ProtFill);
}

void CheckIfLSource() {
  if (!IsIf(Event_ProtBase)) return;
  ProtIfParams& p = Event_ProtBase->P.If;
  // An unknown left source is reset to the ADC before its list is built.
  if (p.LeftSource >= Sources_ProtTree) p.LeftSource = AdSource_ProtTree;
  CheckIfSource(p.LeftSource, p.LeftIndex, &p.Comparison, 261);
}

void CheckIfRSource() {
  if (!IsIf(Event_ProtBase)) return;
  ProtIfParams& p = Event_ProtBase->P.If;
  CheckIfSource(p.RightSource, p.RightIndex, nullptr, 264);
}

void UpdateIfRSource() {
  if (!IsIf(Event_ProtBase)) return;
  const uint8_t r = Event_ProtBase->P.If.RightSource;
  // Maps the source to the right list's position: TRUE to 6, FALSE to 7, sources up to
  // ConstantSource_ProtTree to their own number, all others to 5.
  RightPosition = r == TrueSource_ProtTree ? 6 : r == FalseSource_ProtTree ? 7 : r <= ConstantSource_ProtTree ? r : 5;
}

// The left list already holds the new source; its channel list and operator are brought in line
// before the pane is rebuilt.
void DoIfLSource() {
  if (Browsing() || !IsIf(Event_ProtBase)) return;
  CheckIfLSource();
  UpdateEvents_ProtDialog(true);
}

void DoIfRSource() {
  if (Browsing() || !IsIf(Event_ProtBase)) return;
  // The reverse of UpdateIfRSource; positions past 7 are taken as FALSE.
  const uint8_t position = std::min<uint8_t>(RightPosition, 7);
  Event_ProtBase->P.If.RightSource = position == 6 ? TrueSource_ProtTree : position == 7 ? FalseSource_ProtTree : position;
  CheckIfRSource();
  UpdateEvents_ProtDialog(true);
}

// A channel choice refreshes the pane and list only for IF and ELSIF events.
void DoIfChannel() {
  if (IsIf(Event_ProtBase)) UpdateEvents_ProtDialog(true);
}

// Which of the pane's items the sources and the operator leave in view.
void IfRules(const ProtIfParams& p) {
  // Every right-side and extra item is hidden first. Each left source then opens what it needs,
  // and the right side (265 and 266) opens only where right ends up true.
  for (int32_t item : {264, 267, 268, 269, 270, 271, 272, 273, 274, 275}) Show(item, false);
  bool right = false;
  auto hideOperatorAndChannel = [] {
    Show(260, false);
    Show(261, false);
  };
  switch (p.LeftSource) {
    case AdSource_ProtTree:
    case DigitalSource_ProtTree:
    case AmplSource_ProtTree:
    case AnalysisSource_ProtTree:
    // Numeric sources open the right side unless the operator is invalid.
    case UserSource_ProtTree: right = p.Comparison != InvalidCompare_ProtTree; break;
    case KeySource_ProtTree:
      hideOperatorAndChannel();
      Show(274, true);
      Show(275, true);
      KeyText(274);
      break;
    case IconSource_ProtTree:
      Show(261, false);
      Show(270, true);
      Show(271, true);
      SetText(271, "Icon");
      right = true;
      break;
    case RepeatSource_ProtTree:
    case SweepSource_ProtTree:
      Show(261, false);
      right = true;
      break;
    case BreakSource_ProtTree:
      hideOperatorAndChannel();
      Show(270, true);
      Show(271, true);
      SetText(271, "Title");
      break;
    case BatchSource_ProtTree:
    case SerialSource_ProtTree:
    case SeriesNameSource_ProtTree:
      hideOperatorAndChannel();
      Show(272, true);
      Show(273, true);
      break;
    default: hideOperatorAndChannel(); break;
  }
  Show(265, right);
  Show(266, right);
  if (!right) return;
  // The right channel list appears for sources up to UserSource_ProtTree, and the constant field
  // for the constant source.
  if (p.RightSource <= UserSource_ProtTree) Show(264, true);
  if (p.RightSource == ConstantSource_ProtTree) Show(267, true);
  const bool equality = p.Comparison == Equal_ProtTree || p.Comparison == NotEqual_ProtTree;
  const bool exact = p.RightSource == DigitalSource_ProtTree || p.RightSource == TrueSource_ProtTree ||
                     p.RightSource == FalseSource_ProtTree;
  // Items 268 and 269 belong only to Equal and NotEqual tests against a source that is not
  // digital, TRUE or FALSE.
  Show(268, equality && !exact);
  Show(269, equality && !exact);
}


// ---------------------------------------------------------------------------
// The Amplifier pane.

bool IsType(const ProtocolEventRecord* e, uint8_t type) { return e != nullptr && e->Type == type; }

// Program kinds up to the analysis kind count Mode 4 as current mode with an active amplifier and
// Mode 0 without one; the potentiostat program counts Mode 1; other kinds never count as current
// mode.
bool CurrentMode(const ProtAmplifierParams& a) {
  if (ProgramKind_StimBase <= KindAnalysis_StimBase)
    return Settings_Setup.ActiveAmpl != 0 ? a.Mode == 4 : a.Mode == 0;
  return ProgramKind_StimBase == KindPotentiostat_StimBase && a.Mode == 1;
}

// The automatic compensations make no sense in current mode; clearing them is
// an edit of the pool like any other.
void UpdateAmplMode(ProtocolEventRecord& e, bool& current) {
  if (ProgramKind_StimBase == KindChart_StimBase) return;
  ProtAmplifierParams& a = e.P.Amplifier;
  current = CurrentMode(a);
  const bool patchClamp = ProgramKind_StimBase <= KindAnalysis_StimBase;
  // Compensations are cleared in current mode of the patch-clamp kinds, and in every other case
  // where the amplifier kind is nonzero; a patch-clamp voltage mode with amplifier kind 0 keeps
  // them.
  const bool clear = (patchClamp && current) ||
                     ((!patchClamp || !current) && State_StimBase.AmplKind != 0);
  if (clear && (a.CFast || a.CSlow || a.CSlowWithLeak)) {
    a.CFast = a.CSlow = a.CSlowWithLeak = false;
    SetModified_ProtBase(true);
  }
  HoldingUnit_ProtFillInternal(current);
  if (DialogItem* it = It(81); it != nullptr && it->text[0] != 0) it->text[0] = current ? 'I' : patchClamp ? 'V' : 'E';
}

void SetAmplMode() {
  if (Browsing() || !IsType(Event_ProtBase, AmplifierEvent_ProtTree)) return;
  if (ProgramKind_StimBase > KindPotentiostat_StimBase) return;
  ProtAmplifierParams& a = Event_ProtBase->P.Amplifier;
  const uint8_t chosen = a.Mode;
  // The list's previous choice is put into Mode for a moment to learn whether the mode before was
  // a current mode, then the new choice is restored.
  if (D()->lastValue.item == 86) a.Mode = uint8_t(D()->lastValue.value.words.index);
  const bool was = CurrentMode(a);
  a.Mode = chosen;
  bool current = was;
  UpdateAmplMode(*Event_ProtBase, current);
  // Crossing between current and voltage mode changes the holding's unit, so the holding is reset
  // to 0.
  if (current != was) a.Holding = 0.0;
  for (int32_t item : {78, 79, 80})
    if (DialogItem* it = It(item)) it->isEnabled = !current;
  for (int32_t item = 78; item <= 82; ++item) Redraw(item);
  UpdateEventInList();
}

// ---------------------------------------------------------------------------
// Digital outputs, filters, Set Value, Trace Buffer.

void CheckDigNumber() {
  if (Browsing() || !IsType(Event_ProtBase, SetOneDigEvent_ProtTree)) return;
  // The bit is clamped to the highest digital output bit, which is itself kept within 0..15.
  const uint8_t n = uint8_t(std::clamp<int32_t>(State_StimBase.MaxDigOutBit, 0, 15));
  if (Event_ProtBase->P.SetOneDig.Bit > n) Event_ProtBase->P.SetOneDig.Bit = n;
  UpdateEvents_ProtDialog(true);
}

// The level item's label follows its bound value: nonzero reads high, zero reads low.
void UpdateHighLow() {
  DialogItem* it = It(102);
  if (it == nullptr) return;
  Assign_Strings(StringRef(it->text, 79), Z(Value(102) != 0.0 ? "high" : "low"));
}

void DoHighLow() {
  UpdateHighLow();
  Redraw(List_ProtFill);
  UpdateEvents_ProtDialog(true);
}

void SetDigWord() {
  if (Browsing()) return;
  Redraw(103);
  UpdateEvents_ProtDialog(true);
}

// Item 103's action redraws item 105, and item 105's action, SetDigWord, redraws 103; both then
// refresh the pane.
void SetDigBits() {
  Redraw(105);
  UpdateEvents_ProtDialog(true);
}

// The list position of "FilterSelect" and the entry it stands for now.
uint8_t FilterPosition = 0;
int32_t FilterEntry = 0;

// With the alternate layout, a single pair (items 194 and 195) is bound to the chosen entry.
// Otherwise up to 20 pairs, 194 + 2i and 195 + 2i, are bound to the entries the table gives,
// skipping negative entries; i = 3 binds items 200 and 201.
void BindFilters(ProtocolEventRecord& e, bool redraw) {
  ProtDigFilterParams& f = e.P.DigFilter;
  if (AlternateDigFilter_ProtFill()) {
    Bind(194, &f.Frequency[FilterEntry]);
    Bind(195, &f.Set[FilterEntry]);
    if (redraw) {
      Redraw(194);
      Redraw(195);
    }
    return;
  }
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t entry = FilterEntry_ProtFillInternal(i);
    if (entry < 0) continue;
    Bind(2 * i + 194, &f.Frequency[entry]);
    Bind(2 * i + 195, &f.Set[entry]);
  }
}

// A position the list has no entry for (the separator, or past the buffers)
// is refused: the chooser shows the entry edited before.
void SetDigFilter() {
  if (!AlternateDigFilter_ProtFill() || !IsType(Event_ProtBase, DigFilterEvent_ProtTree)) return;
  const int32_t entry = FilterSelectionEntry_ProtFillInternal(FilterPosition);
  if (entry >= 0) {
    FilterEntry = entry;
  } else {
    // The position is rebuilt from the entry: entries below 32 sit at their own number and later
    // ones follow the traces, so with 8 shown traces entry 32 sits at 9.
    FilterPosition = uint8_t(FilterEntry < 32 ? FilterEntry : Settings_Setup.ShownTraces + FilterEntry - 31);
    Redraw(196);
  }
  BindFilters(*Event_ProtBase, true);
}

// New Group, New Experiment, Update File and File Status exclude each other:
// setting one clears the other three; Close File stands alone.
void UpdateFile() {
  if (Browsing() || !IsType(Event_ProtBase, FileEvent_ProtTree)) return;
  ProtFileParams& f = Event_ProtBase->P.File;
  struct Option {
    int32_t item;
    bool* flag;
  };
  const Option options[] = {{250, &f.NewGroup}, {251, &f.NewExperiment}, {256, &f.Update}, {258, &f.Status}};
  // Close File (257) is not among the options, so clicking it only refreshes.
  const int32_t clicked = ActiveItem_ModDialogTools;
  bool set = false;
  for (const Option& o : options)
    if (o.item == clicked) set = *o.flag;
  // Only an option that became set clears the others; clearing the clicked one leaves them as they
  // are.
  if (set) {
    for (const Option& o : options) {
      if (o.item == clicked || !*o.flag) continue;
      *o.flag = false;
      Redraw(o.item);
    }
  }
  UpdateEvents_ProtDialog(true);
}

bool IsValueEvent() { return IsType(Event_ProtBase, ValueEvent_ProtTree); }

void SetValOp1() {
  if (Browsing() || !IsValueEvent()) return;
  ProtValueParams& v = Event_ProtBase->P.Value;
  const uint8_t chosen = v.Operation;
  // The operation before the change comes from the list's last value when that value belongs to
  // item 146.
  const uint8_t previous =
      D()->lastValue.item == 146 ? uint8_t(D()->lastValue.value.words.index) : chosen;
  // Leaving the input operation clears its title. Any other new operation has its text checked,
  // and the check's message is not shown here. Entering the input operation sets a placeholder
  // title.
  if (chosen != 26) {
    // The input operation's text is a title, no source.
    if (previous == 26) v.Text[0] = 0;
    char error[256] = "";
    CheckGetValue_ProtMacros(Event_ProtBase, StringRef(error, 255));
  } else if (previous != 26) {
    Assign_Strings(StringRef(v.Text, 63), "-- title --");
  }
  UpdateEvents_ProtDialog(true);
}

void SetValText1() {
  if (Browsing() || !IsValueEvent()) return;
  char error[256] = "";
  if (!CheckGetValue_ProtMacros(Event_ProtBase, StringRef(error, 255))) OK_Alert(Z(error));
  UpdateEvents_ProtDialog(true);
}

void SetValOp2() {
  if (Browsing() || !IsValueEvent()) return;
  char error[256] = "";
  // A copy target that the check refuses is cleared.
  if (!CheckCopyValue_ProtMacros(Event_ProtBase, StringRef(error, 255))) Event_ProtBase->P.Value.CopyTarget[0] = 0;
  UpdateEvents_ProtDialog(true);
}

void SetValText2() {
  if (Browsing() || !IsValueEvent()) return;
  char error[256] = "";
  if (!CheckCopyValue_ProtMacros(Event_ProtBase, StringRef(error, 255))) OK_Alert(Z(error));
  UpdateEvents_ProtDialog(true);
}

// Called by the equation editor when it finishes, so the pane shows the edited text.
void EquationDone() { UpdateEvents_ProtDialog(true); }

void DoEditValue() {
  if (Browsing() || !IsValueEvent()) return;
  ProtValueParams& v = Event_ProtBase->P.Value;
  // Operation 25 edits its text as an equation and refreshes when the parser dialog is done.
  // Operation 26 edits it as a long string, which is cut back to 63 characters. Other operations
  // do nothing.
  if (v.Operation == 25) {
    Hook_Edit_ParserDialog(Z("\"SetValue\" Event Equation:"), StringRef(v.Text, 63), EquationDone);
  } else if (v.Operation == 26) {
    char text[256] = "";
    Assign_Strings(text, ConstStringRef(v.Text, 63));
    if (EditBigString_Alert("Input Text:", StringRef(text, 255), false)) {
      Assign_Strings(StringRef(v.Text, 63), ConstStringRef(text, Length_Strings(text)));
      SetModified_ProtBase(true);
    }
    UpdateEvents_ProtDialog(true);
  }
}

// Which operand the operation's group asks for, and the copy target when copying.
void ValueRules(const ProtValueParams& v) {
  // All operand items are hidden, then one group per operation range opens: operation 12 shows
  // only 143, operation 25 shows 148 and 141, and any copy mode adds 149.
  for (int32_t item : {140, 141, 143, 144, 145, 148, 149}) Show(item, false);
  const uint8_t op = v.Operation;
  if (op <= 3) Show(140, true);
  if (op >= 10 && op <= 14) Show(143, true);
  if (op >= 15 && op <= 19) Show(144, true);
  if (op >= 20 && op <= 24) Show(145, true);
  if ((op >= 5 && op <= 9) || op == 25 || op == 26) Show(148, true);
  if (op == 25 || op == 26) Show(141, true);
  if (v.CopyMode != 0) Show(149, true);
}

// The list position of "TBufSource": a trace, the separator, then the buffers.
uint8_t TraceSourcePosition = 0;

void UpdateTraceCount() {
  if (!IsType(Event_ProtBase, TraceBufferEvent_ProtTree)) return;
  // Sets the list position from the event's trace.
  TraceSourcePosition = uint8_t(PositionOfTraceSource_ProtFillInternal(Event_ProtBase->P.TraceBuffer.Trace));
}

// The separator and positions past the buffers name no source: refused, the
// list shows the event's source again.
void SetTraceCount() {
  if (Browsing() || !IsType(Event_ProtBase, TraceBufferEvent_ProtTree)) return;
  const int32_t source = TraceSourceOfPosition_ProtFillInternal(TraceSourcePosition);
  // A position without a source leaves the trace as it was; the position is then recomputed from
  // the trace, which puts the list back.
  if (source >= 0) Event_ProtBase->P.TraceBuffer.Trace = uint8_t(source);
  UpdateTraceCount();
  Redraw(278);
  UpdateEventInList();
}

// The equation is edited in place, up to 127 characters.
void DoEditEquation() {
  if (Browsing() || !IsType(Event_ProtBase, TraceBufferEvent_ProtTree)) return;
  Hook_Edit_ParserDialog(Z("\"TraceBuffer\" Event Equation:"), StringRef(Event_ProtBase->P.TraceBuffer.Equation, 127),
                         EquationDone);
}

// ---------------------------------------------------------------------------
// The Analysis, Photometry and method panes.

// "AnalysisMode": the name, its label and "Edit" belong to a given method only.
void SetOnline() {
  if (Browsing() || !IsType(Event_ProtBase, AnalysisEvent_ProtTree)) return;
  UpdateEvents_ProtDialog(true);
}

// "Edit": the named method becomes the analysis editor's current one.
void DoEditOnline() {
  if (Browsing() || !IsType(Event_ProtBase, AnalysisEvent_ProtTree)) return;
  // An empty name is refused. A name the analysis editor can select brings that editor to the
  // front. Any other name is reported as not found.
  char name[80] = "";
  Assign_Strings(name, ConstStringRef(Event_ProtBase->P.Analysis.Method, 79));
  if (name[0] == 0) {
    OK_Alert("Analysis name is undefined.");
    return;
  }
  if (Hook_SelectAnalysis_OnlineDialog(ConstStringRef(name, Length_Strings(name)))) {
    if (DialogRecord* editor = Hook_Dialog_OnlineDialog()) BringToFront_ModDialog(editor);
    return;
  }
  OK_Alert(Z((std::string("Analysis \"") + name + "\" not found.").c_str()));
}

// The wavelengths carry the source's unit; shutter and speed act only where
// the source has them.
void PhotometryRules() {
  char unit[16] = "";
  Hook_GetUnit_Photometry(StringRef(unit, 8));
  char shown[16] = "";
  // A unit that is not empty and does not start with a blank gets a leading blank, so "nm" shows
  // as " nm" after the wavelengths.
  if (unit[0] != 0 && unit[0] != ' ') Assign_Strings(shown, " ");
  Concat_Strings(shown, ConstStringRef(unit, Length_Strings(unit)));
  for (int32_t item : {87, 90})
    if (DialogItem* it = It(item)) Assign_Strings(StringRef(it->unit, 7), ConstStringRef(shown, Length_Strings(shown)));
  const bool shutter = Hook_HasShutter_Photometry();
  const bool speed = Hook_HasSpeed_Photometry();
  // Shutter and speed items stay disabled while hidden or when the source lacks the feature.
  for (int32_t item : {94, 95})
    if (DialogItem* it = It(item)) it->isEnabled = it->isVisibleItem && shutter;
  for (int32_t item : {92, 93})
    if (DialogItem* it = It(item)) it->isEnabled = it->isVisibleItem && speed;
}

// The values the methods derive for their panes, brought up to date.
void MethodRules(uint8_t type) {
  // Refreshes the derived values of the method panes through their hooks.
  switch (type) {
    case SqrVoltammEvent_ProtTree:
      // The difference and mean traces are always made: their boxes only inform.
      for (int32_t item : {329, 330})
        if (DialogItem* it = It(item)) it->isEnabled = false;
      Hook_UpdateWaveFrequence_SqVoltammetry();
      Hook_UpdatePotIncrement_SqVoltammetry();
      Hook_UpdateTotLength_SqVoltammetry();
      break;
    case CvEvent_ProtTree:
      Hook_EnableItems_CV_Method();
      Hook_UpdateTotLength_CV_Method();
      break;
    case EisEvent_ProtTree:
      Hook_UpdateFreqPerDecade_EIS_Method();
      Hook_UpdateTotLength_EIS_Method();
      break;
    default: break;
  }
}

// The method handlers are looked up when they act, so an installation after
// the window was built still counts.
void FillMethodProcs() {
  struct Proc {
    int32_t item;
    NoProc_Type action, update;
  };
  // Each lambda reads its hook variable when the item acts, so a handler installed after FillProcs
  // still runs.
  const NoProc_Type swv = [] { Hook_CheckInput_SqVoltammetry(); };
  const NoProc_Type cv = [] { Hook_CheckInput_CV_Method(); };
  const NoProc_Type cvEnable = [] { Hook_EnableItems_CV_Method(); };
  const NoProc_Type eis = [] { Hook_CheckInput_EIS_Method(); };
  const NoProc_Type left = [] { Hook_CheckCursorLeft_SqVoltammetry(); };
  const NoProc_Type right = [] { Hook_CheckCursorRight_SqVoltammetry(); };
  const NoProc_Type none = NoProc_ModDialogUt;
  // Whole ranges get the general check first; the table below then overwrites single items such as
  // 320 and 321, so its entries must come after these loops.
  for (int32_t item = 314; item <= 330; ++item) FillProc(item, swv, none);
  for (int32_t item = 350; item <= 363; ++item) FillProc(item, cv, none);
  FillProc(368, cv, cvEnable);
  for (int32_t item = 381; item <= 389; ++item) FillProc(item, eis, none);
  const Proc procs[] = {
      {320, [] { Hook_CheckWaveFrequence_SqVoltammetry(); }, [] { Hook_UpdateWaveFrequence_SqVoltammetry(); }},
      {321, [] { Hook_CheckPotIncrement_SqVoltammetry(); }, [] { Hook_UpdatePotIncrement_SqVoltammetry(); }},
      {322, [] { Hook_CheckSampleLeft_SqVoltammetry(); }, none},
      {323, [] { Hook_CheckSampleRight_SqVoltammetry(); }, none},
      {307, left, none},
      {310, left, none},
      {313, left, none},
      {308, right, none},
      {311, right, none},
      {333, [] { Hook_SetCycles_SqVoltammetry(); }, none},
      {335, none, [] { Hook_UpdateTotLength_SqVoltammetry(); }},
      {348, [] { Hook_CheckInput_OCP_Method(); }, none},
      {362, cv, cvEnable},
      {363, cv, cvEnable},
      {367, none, [] { Hook_UpdateTotLength_CV_Method(); }},
      {383, [] { Hook_SetFreqPerDecade_EIS_Method(); }, [] { Hook_UpdateFreqPerDecade_EIS_Method(); }},
      {392, none, [] { Hook_UpdateTotLength_EIS_Method(); }},
  };
  for (const Proc& p : procs) FillProc(p.item, p.action, p.update);
}

// ---------------------------------------------------------------------------
// Handlers.

void UpdateEventInList() {
  if (Browsing()) return;
  // Series and Sweep events get their sequence name trimmed of blanks and written back. An empty
  // or unknown name only prints a warning, and the event stays as it is.
  if (Event_ProtBase != nullptr &&
      (Event_ProtBase->Type == SeriesEvent_ProtTree || Event_ProtBase->Type == SweepEvent_ProtTree)) {
    char* name = Event_ProtBase->P.Series.Sequence;
    std::string trimmed(name, strnlen(name, sizeof Event_ProtBase->P.Series.Sequence));
    const size_t first = trimmed.find_first_not_of(' ');
    // Trims leading and trailing blanks: "  abc " becomes "abc", and a name of blanks only becomes
    // empty.
    trimmed = first == std::string::npos ? "" : trimmed.substr(first, trimmed.find_last_not_of(' ') - first + 1);
    Assign_Strings(StringRef(name, 31), Z(trimmed.c_str()));
    if (trimmed.empty())
      WriteAlertLine_TermIO(" ## Warning: empty Sequence name ! ## ");
    else if (Hook_FindSequence_PgfProcs(Z(trimmed.c_str())) == nullptr)
      WriteAlertLine_TermIO(" ## Warning: Sequence not found ! ## ");
  }
  Redraw(List_ProtFill);
  UpdateBlocking_ProtProcs();
}

// Items whose choice changes the pane's layout rebuild the whole pane, not only the list.
void UpdateEventAndList() {
  if (!Browsing()) UpdateEvents_ProtDialog(true);
}

void HandleSkip() {
  DoSkip_ProtProcs();
  UpdateEventInList();
}

// Reads 0 when the item is absent.
int32_t ListValue(int32_t item) {
  DialogItem* it = It(item);
  return it == nullptr ? 0 : int32_t(Value(item));
}

void InsertFrom(int32_t item, bool after) {
  if (Browsing()) return;
  // The chosen entry becomes an event type, inserted after or before the current event; the list
  // is reset to 0 so that it shows no choice afterward.
  InsertChosen_ProtProcs(SelectionToEvent_ProtFill(ListValue(item)), after);
  SetValue(item, 0);
  Redraw(item);
}

void DoAppend() { InsertFrom(InsertAfter_ProtFill, true); }
void DoInsertBefore() { InsertFrom(InsertBefore_ProtFill, false); }

void DoName() {
  DialogItem* it = It(Name_ProtFill);
  if (it == nullptr || Browsing()) return;
  char previous[ProtNameSize_ProtTree] = "";
  // The name before the edit is passed along with the typed one.
  if (Protocol_ProtBase != nullptr) Assign_Strings(previous, ConstStringRef(Protocol_ProtBase->Name, 31));
  DoName_ProtProcs(StringRef(it->text, 79), ConstStringRef(previous, Length_Strings(previous)));
  Redraw(Name_ProtFill);
}

void DoSave() {
  // A successful save updates the window's title.
  if (Save_ProtProcs()) SetTitle_ProtFill(true);
}

void DoNew() {
  if (!Browsing()) ScrollProtocol_ProtProcs(4, 0, 0);
}

void DoSetProtocolPool() {
  const int32_t item = ActiveItem_ModDialogTools;
  // Pool buttons sit at FirstPool_ProtFill plus 0, 2, ... 10, so (item - first) / 2 + 1 numbers
  // them 1..6, and FirstPool + 4 is button 3; the index is passed together with the scroll offset.
  if (Browsing() || item < FirstPool_ProtFill || item > FirstPool_ProtFill + 10) return;
  if (!SetProtocolByIndex_ProtProcs((item - FirstPool_ProtFill) / 2 + 1, ProtScrollOffset_ProtBase)) {
    // The button clicked shows its previous state again.
    SetProtocolPool_ProtProcs(true);
  }
}

void DoSetProtIndex() {
  if (!Browsing()) SetProtIndex_ProtProcs(ListValue(ProtIndex_ProtFill));
}

void UpdateProtIndex() {
  // The index item shows the absolute protocol number: the active position plus the scroll offset.
  if (!Browsing()) SetValue(ProtIndex_ProtFill, ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase);
}

void Scroll(int32_t mode) {
  if (!Browsing()) ScrollProtocol_ProtProcs(mode, 0, 0);
}

void DoPgfList() {
  if (Browsing() || Event_ProtBase == nullptr) return;
  // The list is reset before the type check, so it shows no choice whatever follows.
  const int32_t chosen = ListValue(48);
  SetValue(48, 0);
  if (Event_ProtBase->Type != SeriesEvent_ProtTree && Event_ProtBase->Type != SweepEvent_ProtTree) return;
  int32_t n = chosen;
  if (chosen == 34) {  // "Select by index"
    n = Number_Alert("Index of PGF-Template to select:", 1);
  }
  // Only template indices 1..32 are accepted, including one typed into the alert.
  if (n < 1 || n > 32) return;
  const StimulationRecord* s = GetIndexedSequence_PgfDialog(n);
  if (s == nullptr) return;
  Assign_Strings(StringRef(Event_ProtBase->P.Series.Sequence, 31),
                 ConstStringRef(s->EntryName, 31));
  SetModified_ProtBase(true);
  UpdateEvents_ProtDialog(true);
}

void DoProtList() {
  if (Browsing() || Event_ProtBase == nullptr || Event_ProtBase->Type != ChainEvent_ProtTree) return;
  const int32_t chosen = ListValue(155);
  SetValue(155, 0);
  Redraw(155);
  if (chosen < 1) return;
  // Entries 1..32 are the pool's protocols; beyond them the index is asked for.
  const int32_t n = chosen <= 32 ? chosen : Number_Alert("Index of Protocole to select:", 1);
  // A missing protocol is reported on the terminal; choosing the protocol being edited is refused
  // with a bell and an alert.
  const ProtocolRecord* p = GetProtocol_ProtBase(n);
  if (p == nullptr) {
    WriteAlertLine_TermIO(Z(("Protocol-" + std::to_string(n) + " not found.").c_str()));
    return;
  }
  if (p == Protocol_ProtBase) {
    Bell_Alert(0.0, 1);
    OK_Alert("A Protocol cannot chain to itself.");
    return;
  }
  Assign_Strings(StringRef(Event_ProtBase->P.Chain.Name, 79), ConstStringRef(p->Name, 31));
  SetModified_ProtBase(true);
  Redraw(157);
  UpdateEvents_ProtDialog(true);
}

// A typed chain name: one of the pool's other protocols.
void FindChainProtocol() {
  if (Browsing() || Event_ProtBase == nullptr || Event_ProtBase->Type != ChainEvent_ProtTree) return;
  char* name = Event_ProtBase->P.Chain.Name;
  // The name is trimmed in place first; when it names the protocol being edited, the previous name
  // is put back.
  std::string trimmed(name, strnlen(name, 80));
  const size_t first = trimmed.find_first_not_of(' ');
  trimmed = first == std::string::npos ? "" : trimmed.substr(first, trimmed.find_last_not_of(' ') - first + 1);
  Assign_Strings(StringRef(name, 79), Z(trimmed.c_str()));
  int32_t n = 0;
  if (!FindProtocolByName_ProtProcs(Z(trimmed.c_str()), n, 1)) return;
  if (GetProtocol_ProtBase(n) == Protocol_ProtBase) {
    Bell_Alert(0.0, 1);
    OK_Alert("A Protocol cannot chain to itself.");
    RestoreLastValue_ModDialog(D());
  }
  Redraw(157);
}

// The pulse generator window in front, as the window switch brings it.
void SwitchToPGF() {
  // As the window switch does: a front-only dialog or a pulse generator that
  // cannot be left keeps the editor where it is.
  if (!Hook_AllowToSwitch_WindowSwitch()) return;
  // In replay mode the pulse generator leaves replay instead of coming to the front.
  if (State_StimBase.ReplayMode)
    LeaveReplay_PgfDialog();
  else if (AllowToActivate_PgfDialog())
    BringToFront_ModDialog(&Dialog_PgfDialog);
}

// "Edit PGF Template": the event's sequence becomes the pool's current one.
void DoEditPgf() {
  ProtocolEventRecord* e = Event_ProtBase;
  if (Browsing() || e == nullptr || (e->Type != SeriesEvent_ProtTree && e->Type != SweepEvent_ProtTree)) return;
  char name[32] = "";
  Assign_Strings(name, ConstStringRef(e->P.Series.Sequence, 31));
  if (name[0] == 0) {
    OK_Alert("PGF-sequence not defined!");
    return;
  }
  const StimulationRecord* wanted = Hook_FindSequence_PgfProcs(ConstStringRef(name, Length_Strings(name)));
  if (wanted == nullptr) {
    OK_Alert(Z((std::string("PGF-sequence not found: ") + name).c_str()));
    return;
  }
  // Walks the indexed sequences from 1 until one is missing, to find the pool index of the wanted
  // sequence.
  for (int32_t n = 1; const StimulationRecord* s = GetIndexedSequence_PgfDialog(n); ++n) {
    if (s != wanted) continue;
    UpdateSeqPool_ControlDialog(n);
    break;
  }
  SwitchToPGF();
}

// A typed macro line must address an item that exists; otherwise the line
// typed before comes back.
void SetMacroText() {
  if (Browsing() || !IsType(Event_ProtBase, CommandEvent_ProtTree)) return;
  const char* text = Event_ProtBase->P.Text.Text;
  // A valid line is kept; otherwise the previous text is restored and redrawn.
  if (CheckMacroText_ProtMacros(Z(text))) return;
  OK_Alert(" ## Error: target item not found ## ");
  RestoreLastValue_ModDialog(D());
  Redraw(169);
}

// "Edit Protocol": the chained protocol becomes current at its first event.
void DoEditProt() {
  if (Browsing() || Event_ProtBase == nullptr || Event_ProtBase->Type != ChainEvent_ProtTree) return;
  int32_t n = 0;
  char name[80] = "";
  Assign_Strings(name, ConstStringRef(Event_ProtBase->P.Chain.Name, 79));
  // A name that is not found leaves the editor as it is; otherwise the chained protocol becomes
  // active and scrolls to its first event.
  if (!FindProtocolByName_ProtProcs(name, n, 2)) return;
  ActivateProtocol_ProtProcs(n);
  DoScroll_ProtProcs(0);
}

// The break keys typed: read into the event's keys, the text rewritten from them.
void DoPGFBreakKey() {
  // Acts only in selection mode 3 and only for Series or Sweep events.
  if (GetSelectionMode_ModDialog() != 3 || Event_ProtBase == nullptr) return;
  if (Event_ProtBase->Type != SeriesEvent_ProtTree && Event_ProtBase->Type != SweepEvent_ProtTree) return;
  BreakKeyNameToKeys_ProtProcs(*Event_ProtBase);
  Redraw(51);
  Redraw(List_ProtFill);
}

// "Any Key": the key capture is offered only without it.
void SetAnyKey() { UpdateEvents_ProtDialog(true); }

// Brings up the window named in this editor's window-switch entry.
void SwitchToWindow() { Hook_ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[WindowSwitchEntry_ProtFill]); }

// A held single-step button steps once per ScrollRate.
double Rate() {
  const double rate = Settings_Setup.ScrollRate;
  // The negated comparison also sends a NaN rate to the shortest: 0.005 gives 0.01, 2.0 gives 1.0,
  // and 0.2 stays 0.2.
  if (!(rate >= ShortestRate)) return ShortestRate;
  return std::min(rate, LongestRate);
}

// Steps once, then flashes the item by inverting it twice. While the button stays down, it polls
// the dialog and sleeps in slices up to the deadline, and it steps again if the button is still
// held then. A step that does not move the current event ends the loop at once, so a held button
// stops at the list's end.
void RepeatScroll(int32_t item, int32_t step) {
  for (;;) {
    const double deadline = GetTime_RealTime() + Rate();
    const int32_t before = CurrentEvent_ProtBase;
    DoScroll_ProtProcs(CurrentEvent_ProtBase + step);
    if (It(item) != nullptr) InvertItem_ModDialog(D(), item);
    bool again = false;
    if (CurrentEvent_ProtBase != before) {
      while (Button_UiEvents()) {
        if (GetTime_RealTime() >= deadline) {
          again = true;
          break;
        }
        Poll_ModDialogLoop();
        // Each sleep is never longer than WaitSlice or the time left, and never negative.
        SleepFor_SysClock(std::min(WaitSlice, std::max(0.0, deadline - GetTime_RealTime())));
      }
    }
    if (It(item) != nullptr) InvertItem_ModDialog(D(), item);
    if (!again) break;
  }
  Redraw(item);
}

void UpDown(bool next) {
  // Up_ProtFill steps forward and Down_ProtFill back; a held button repeats only while the window
  // is open.
  const int32_t item = next ? Up_ProtFill : Down_ProtFill;
  if (IsOpen() && Button_UiEvents())
    RepeatScroll(item, next ? 1 : -1);
  else
    DoScroll_ProtProcs(CurrentEvent_ProtBase + (next ? 1 : -1));
}

// Closing the window only hides it; returning true reports the close as handled.
bool HideDialog(int32_t) {
  Hide_ModDialog(D());
  return true;
}

// Answers the framework's broadcasts: 1 redraws, 2 resets colours, 3 applies the font and resizes,
// and 5 and 6 move the window-switch icon one way or the other; every code returns true.
bool BroadcastCall(int32_t code) {
  switch (code) {
    case 1: Update_ModDialog(D()); break;
    case 2: ResetColors_ProtFill(); break;
    case 3:
      SetFont_DialogUt(D(), NoProc_ModDialogUt);
      ResizeProc_ProtFill(1);
      Update_ModDialog(D());
      break;
    case 5:
      if (DialogItem* it = It(WindowSwitch_ProtFill)) MoveHideIcon_DialogUt(*it, true);
      Redraw(WindowSwitch_ProtFill);
      break;
    case 6:
      if (DialogItem* it = It(WindowSwitch_ProtFill)) MoveHideIcon_DialogUt(*it, false);
      Update_ModDialog(D());
      break;
    default: break;
  }
  return true;
}

void Activate() {
  // While the window is active, copy and paste go to the protocol's clipboard procedures.
  Hook_SetCopyPaste_CopyToClipboard(true, ToClipboard_ProtProcs, true, FromClipboard_ProtASCII);
}

void FillProc(int32_t item, NoProc_Type action, NoProc_Type update) {
  // The item gets no value field, only its procedures.
  if (It(item) != nullptr) FillProcField_ModDialogUt(D(), item, nullptr, action, update);
}

// Every pane item first gets UpdateEventInList as its action; the specific handlers below
// overwrite it item by item, so they must come later. Items bound to variables (WriteEvents,
// Relative, RightPosition, FilterPosition, TraceSourcePosition, the window switch) change those
// variables directly.
void FillProcs() {
  DialogRecord* d = D();
  for (int32_t item = Delay_ProtFill; item <= LastPaneItem_ProtFill; ++item)
    if (DialogItem* it = It(item)) it->actionProc = UpdateEventInList;
  FillProc(List_ProtFill, MouseInEventList_ProtProcs, UpdateEventList_ProtDialog);
  FillProc(ProtIndex_ProtFill, DoSetProtIndex, UpdateProtIndex);
  for (int32_t k = 0; k < 6; ++k) FillProc(FirstPool_ProtFill + 2 * k, DoSetProtocolPool, NoProc_ModDialogUt);
  FillProc(ProtBegin_ProtFill, [] { Scroll(2); }, NoProc_ModDialogUt);
  FillProc(ProtPageLeft_ProtFill, [] { Scroll(0); }, NoProc_ModDialogUt);
  FillProc(ProtPageRight_ProtFill, [] { Scroll(1); }, NoProc_ModDialogUt);
  FillProc(ProtEnd_ProtFill, [] { Scroll(3); }, NoProc_ModDialogUt);
  FillProc(Load_ProtFill, [] { if (!Browsing()) DoLoad_ProtProcs(); }, NoProc_ModDialogUt);
  FillProc(Name_ProtFill, DoName, NoProc_ModDialogUt);
  FillProc(Save_ProtFill, DoSave, NoProc_ModDialogUt);
  FillProc(MoveProt_ProtFill, DoMove_ProtProcs, NoProc_ModDialogUt);
  FillProc(DeleteProt_ProtFill, DoDelete_ProtProcs, NoProc_ModDialogUt);
  FillProc(ListEvents_ProtFill, DoListEvents_ProtProcs, NoProc_ModDialogUt);
  FillProc(New_ProtFill, DoNew, NoProc_ModDialogUt);
  if (It(WriteEvents_ProtFill) != nullptr)
    FillProcField_ModDialogUt(d, WriteEvents_ProtFill, &Settings_Setup.WriteEvents, NoProc_ModDialogUt,
                              NoProc_ModDialogUt);
  FillProc(Event_ProtFill, NoProc_ModDialogUt, UpdateEvent_ProtRun);
  FillProc(InsertAfter_ProtFill, DoAppend, NoProc_ModDialogUt);
  FillProc(InsertBefore_ProtFill, DoInsertBefore, NoProc_ModDialogUt);
  FillProc(DuplEvent_ProtFill, DoDuplEvent_ProtProcs, NoProc_ModDialogUt);
  FillProc(DelEvent_ProtFill, DoDeleteEvent_ProtProcs, NoProc_ModDialogUt);
  FillProc(MoveEvent_ProtFill, DoMoveEvent_ProtProcs, NoProc_ModDialogUt);
  FillProc(Skip_ProtFill, HandleSkip, NoProc_ModDialogUt);
  FillProc(RecordMacro_ProtFill, SetMacroRecordMode, UpdateMacroRecordMode);
  FillProc(ToggleRelative_ProtFill, ToggleRelative, UpdateRelativeMode);
  if (It(Relative_ProtFill) != nullptr)
    FillProcField_ModDialogUt(d, Relative_ProtFill, &RelativeChange_ModDialogTools, NoProc_ModDialogUt,
                              NoProc_ModDialogUt);
  FillProc(48, DoPgfList, NoProc_ModDialogUt);
  // Forces the first IF event shown to rebuild both channel lists.
  shownLeft = shownRight = -1;
  FillProc(262, DoIfLSource, NoProc_ModDialogUt);
  FillProc(261, DoIfChannel, NoProc_ModDialogUt);
  FillProc(264, DoIfChannel, NoProc_ModDialogUt);
  if (It(265) != nullptr) FillProcField_ModDialogUt(d, 265, &RightPosition, DoIfRSource, UpdateIfRSource);
  FillProc(155, DoProtList, NoProc_ModDialogUt);
  FillProc(49, DoEditPgf, NoProc_ModDialogUt);
  if (DialogItem* it = It(169)) it->actionProc = SetMacroText;
  if (DialogItem* it = It(157)) it->actionProc = FindChainProtocol;
  FillProc(156, DoEditProt, UpdateEventList_ProtDialog);
  if (DialogItem* it = It(51)) it->actionProc = DoPGFBreakKey;
  if (DialogItem* it = It(60)) it->actionProc = SetAnyKey;
  for (int32_t item : {61, 125, 260, 272, 83, 76, 74, 285})
    if (DialogItem* it = It(item)) it->actionProc = UpdateEventAndList;
  FillProc(86, SetAmplMode, NoProc_ModDialogUt);
  FillProc(100, CheckDigNumber, NoProc_ModDialogUt);
  FillProc(102, DoHighLow, UpdateHighLow);
  FillProc(103, SetDigBits, NoProc_ModDialogUt);
  FillProc(105, SetDigWord, NoProc_ModDialogUt);
  if (DialogItem* it = It(104)) {
    it->isExecutable = false;
    it->drawItemProc = MultiCheckLabel_ModDialogIcons;
  }
  // One box per digital output bit: a highest bit of 7 gives 8 boxes.
  for (int32_t item : {103, 104})
    if (DialogItem* it = It(item)) it->digits = int16_t(std::clamp<int32_t>(State_StimBase.MaxDigOutBit, 0, 15) + 1);
  // The trace boxes: 1..16 in the first row, the rest in the second.
  const int32_t traces = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  for (int32_t item : {239, 241})
    if (DialogItem* it = It(item)) it->digits = int16_t(std::min(traces, 16));
  // With 20 shown traces, items 239 and 241 get 16 boxes and item 240 gets 4.
  if (DialogItem* it = It(240)) it->digits = int16_t(std::max(traces - 16, 0));
  if (DialogItem* it = It(241)) {
    it->isExecutable = false;
    it->drawItemProc = MultiCheckLabel_ModDialogIcons;
  }
  for (int32_t item : {250, 251, 256, 258, 257}) FillProc(item, UpdateFile, NoProc_ModDialogUt);
  FillProc(192, UpdateEventAndList, NoProc_ModDialogUt);
  FillProc(146, SetValOp1, NoProc_ModDialogUt);
  FillProc(148, SetValText1, NoProc_ModDialogUt);
  FillProc(147, SetValOp2, NoProc_ModDialogUt);
  FillProc(149, SetValText2, NoProc_ModDialogUt);
  FillProc(141, DoEditValue, NoProc_ModDialogUt);
  FilterPosition = 0;
  FilterEntry = 0;
  if (AlternateDigFilter_ProtFill() && It(196) != nullptr)
    FillProcField_ModDialogUt(d, 196, &FilterPosition, SetDigFilter, NoProc_ModDialogUt);
  if (It(278) != nullptr) FillProcField_ModDialogUt(d, 278, &TraceSourcePosition, SetTraceCount, UpdateTraceCount);
  FillProc(277, DoEditEquation, NoProc_ModDialogUt);
  FillProc(181, DoEditOnline, NoProc_ModDialogUt);
  FillProc(184, SetOnline, NoProc_ModDialogUt);
  if (DialogItem* it = It(301)) it->actionProc = UpdateEventAndList;
  // The graph boxes: 16 graphs, the label row above them only labels.
  for (int32_t item : {186, 187, 188})
    if (DialogItem* it = It(item)) it->digits = 16;
  if (DialogItem* it = It(188)) {
    it->isExecutable = false;
    it->drawItemProc = MultiCheckLabel_ModDialogIcons;
  }
  // Box k stands for graph k + 1, as the trace boxes for trace k + 1.
  for (int32_t item : {188, 241})
    if (DialogItem* it = It(item)) it->specific.check.firstLabel = 1;
  FillMethodProcs();
  FillProc(ToEnd_ProtFill, DoToEnd_ProtProcs, NoProc_ModDialogUt);
  FillProc(Step_ProtFill, DoStep_ProtProcs, NoProc_ModDialogUt);
  FillProc(Up_ProtFill, DoUp_ProtProcs, NoProc_ModDialogUt);
  FillProc(Down_ProtFill, DoDown_ProtProcs, NoProc_ModDialogUt);
  FillProc(UpPage_ProtFill, DoUpPage_ProtProcs, NoProc_ModDialogUt);
  FillProc(DownPage_ProtFill, DoDownPage_ProtProcs, NoProc_ModDialogUt);
  FillProc(Home_ProtFill, DoHome_ProtProcs, NoProc_ModDialogUt);
  FillProc(End_ProtFill, DoEnd_ProtProcs, NoProc_ModDialogUt);
  if (It(WindowSwitch_ProtFill) != nullptr) {
    FillProcField_ModDialogUt(d, WindowSwitch_ProtFill, &Settings_Setup.WindowSwitch[WindowSwitchEntry_ProtFill],
                              SwitchToWindow, NoProc_ModDialogUt);
    It(WindowSwitch_ProtFill)->clickExecutes = true;
  }
  // The user items that take input: the event list's clicks, the scroll column's single
  // steps and the key captures.
  for (int32_t item : {List_ProtFill, Up_ProtFill, Down_ProtFill})
    if (DialogItem* it = It(item)) it->isExecutable = true;
  struct Draw {
    int32_t item;
    ItemProc_Type proc;
  };
  const Draw draws[] = {{List_ProtFill, DrawEventList},           {Frame_ProtFill, NoDrawing},
                        {Down_ProtFill, ArrowUp_ModDialogIcons},   {DownPage_ProtFill, ArrowUp_ModDialogIcons},
                        {Home_ProtFill, ArrowUp_ModDialogIcons},   {Up_ProtFill, ArrowDown_ModDialogIcons},
                        {UpPage_ProtFill, ArrowDown_ModDialogIcons}, {End_ProtFill, ArrowDown_ModDialogIcons},
                        {ScrollFrame_ProtFill, SimpleFrame_ModDialogIcons},
                        {ProtBegin_ProtFill, ArrowLeft_ModDialogIcons}, {ProtPageLeft_ProtFill, ArrowLeft_ModDialogIcons},
                        {ProtPageRight_ProtFill, ArrowRight_ModDialogIcons}, {ProtEnd_ProtFill, ArrowRight_ModDialogIcons}};
  for (const Draw& draw : draws)
    if (DialogItem* it = It(draw.item)) it->drawItemProc = draw.proc;
  // The key captures of the Wait and IF panes.
  for (int32_t item : {59, 274}) {
    DialogItem* it = It(item);
    if (it == nullptr) continue;
    // The key captures take index values and up to 79 characters, act on a click, and each item
    // gets its own lambdas because a procedure receives no item number.
    it->valueType = IndexValue;
    it->maxLength = 79;
    it->justification = 1;
    it->isExecutable = true;
    it->drawItemProc = DropShadow_ModDialogIcons;
    it->backColor = Settings_Setup.TextRGB;
    it->actionProc = item == 59 ? NoProc_Type([] { GetKey(59); }) : NoProc_Type([] { GetKey(274); });
    it->secondProc = item == 59 ? NoProc_Type([] { KeyText(59); }) : NoProc_Type([] { KeyText(274); });
  }
  // The run indicator stays hidden until a protocol runs, and relative recording stays disabled
  // until recording starts.
  if (DialogItem* it = It(RunBack_ProtFill)) it->isVisibleItem = false;
  if (DialogItem* it = It(ToggleRelative_ProtFill)) it->isEnabled = false;
  UpdatePgfList_ProtFill();
  UpdateProtocolList_ProtFill();
  // Only the check, resize, activate, hide and broadcast procedures are replaced; the others keep
  // what the record already holds.
  SetProcs_ModDialog(d, CheckModification_ProtDialog, [](int32_t) { ResizeProc_ProtFill(0); }, Activate,
                     d->deactivateProc, d->beforeFilter, d->refusedFilter, d->afterFilter, d->drawProc, HideDialog,
                     BroadcastCall, d->executeGuard);
}

// Items that never change a protocol.
bool ActsWithoutChange(int32_t item) {
  // The items listed here may act without marking the pool modified, even on a read-only protocol.
  return item == 1 || (item >= 3 && item <= 20) || item == 22 || item == 25 || item == 26 || item == 28 ||
         item == 34 || item == 35 || item == 49 || item == 156 || item == 181 || (item >= 401 && item <= 409) ||
         item == 414;
}

void AppendStatusText(ConstStringRef text) {
  // Appends to the run's status text and shows all of it in the IF result item.
  Concat_Strings(StatusText_ProtRun, text);
  SetText(IfResult_ProtFill, ConstStringRef(StatusText_ProtRun, Length_Strings(StatusText_ProtRun)));
  Redraw(IfResult_ProtFill);
}

void InstallHooks() {
  // The editor counts as shown only while it is open and displayed.
  Hook_EditorShown_ProtDialog = [] { return IsOpen() && D()->isShown; };
  Hook_UpdateEventList_ProtDialog = UpdateEventList_ProtDialog;
  Hook_UpdateEvents_ProtDialog = UpdateEvents_ProtDialog;
  Hook_UpdateRelative_ProtDialog = UpdateRelative_ProtDialog;
  Hook_StopMacroRecordMode_ProtDialog = StopMacroRecordMode_ProtDialog;
  // The indicator is shown only while running without written events; when it goes off, the pane
  // is rebuilt.
  Hook_RunIndicator_ProtDialog = [](bool on) {
    if (It(RunBack_ProtFill) == nullptr) return;
    if (on && !Settings_Setup.WriteEvents) {
      Show(RunBack_ProtFill, true);
      Redraw(RunBack_ProtFill);
    } else if (!on) {
      Show(RunBack_ProtFill, false);
      UpdateEvents_ProtDialog(true);
    }
  };
  Hook_SetItemText_ProtDialog = [](int32_t item, ConstStringRef text) {
    // "Event" (28) fills itself through this from its own update procedure,
    // which its redraw runs: the inner call only sets the text.
    static bool drawing = false;
    SetText(item, text);
    // The guard lets only the outermost call redraw.
    if (drawing) return;
    drawing = true;
    Redraw(item);
    drawing = false;
  };
  Hook_RedrawItem_ProtDialog = Redraw;
  Hook_AppendStatusText_ProtDialog = AppendStatusText;
  Hook_ProtEditorDialog_ProtDialog = [] { return D(); };
  // Refills the pool buttons, the protocol list and the pane, in that order.
  Hook_RefillEvents_ProtDialog = [] {
    SetProtocolPool_ProtProcs(true);
    UpdateProtocolList_ProtFill();
    UpdateEvents_ProtDialog(true);
  };
  Hook_UpdatePgfList_ProtFill = UpdatePgfList_ProtFill;
}

}  // namespace

bool Initialize_ProtDialog() {
  ConfigurationRecord& s = Settings_Setup;
  // A locked configuration makes the protocols read-only.
  if (State_StimBase.ConfigLocked) State_StimBase.ProtReadOnly = true;
  // A stored width of 0 or less falls back to the design width.
  const int32_t width = s.ProtWidth > 0 ? s.ProtWidth : DesignWidth_ProtFill;
  // The layout's last row, the "Switch to" list's, lies below the status rows
  // of the laid-out height: the window keeps room for it.
  constexpr int32_t LeastHeight = DesignHeight_ProtFill + 16;
  // The stored height itself is raised to at least this, so the settings keep the larger value.
  if (s.ProtHeight < LeastHeight) s.ProtHeight = LeastHeight;
  const int32_t height = s.ProtHeight;
  if (!InitializeRecord_ModDialogUt(D(), Items, true, true, "Protocol Editor", "Protocol", s.DialogFont,
                                    s.DialogFontSize, LastItem_ProtFill, s.ProtLeft, s.ProtTop + height, width, height,
                                    900)) {
    OK_Alert("Cannot setup Protocol Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D(), 1, FillDialog_ProtFill, CreateMenuLists_ProtFill, true, true, false, s.ProtShow,
                            false, "Protocol")) {
    OK_Alert("Cannot initialize Protocol Dialog");
    return false;
  }
  // Registered so that the setup's window list finds the editor.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::protocolEditor)] = D();
  SetMaxZoom_ModDialogUt(D(), 53, 50, 620, 460, false, false);
  // The handlers are in place before the pool, the lists and the pane are filled, and binding
  // keeps each item's procedures, so the first refresh already uses them.
  FillProcs();
  FillDragFields_ProtFill();
  UpdateEventLists_ProtFill();
  // The pool buttons and the pane are filled before all values are checked and the amplifier
  // choices enabled; the window is then drawn once.
  SetProtocolPool_ProtProcs(false);
  UpdateEvents_ProtDialog(false);
  CheckAllValues_ModDialogUt(D());
  EnableKova5Items_ProtDialog();
  Update_ModDialog(D());
  // The window's real size after building is stored back into the settings.
  if (DialogItem* w = D()->items[0]) {
    s.ProtWidth = int16_t(w->frame.right - w->frame.left);
    s.ProtHeight = int16_t(w->frame.bottom - w->frame.top);
  }
  StoreAndAlert_ModDialog(D(), "Protocol");
  return true;
}

void InitModules_ProtDialog() {
  // Read-only is cleared and the record emptied before the modules start; ItemVector_ProtBase is
  // set before ProtRun starts, and the hooks are installed last.
  State_StimBase.ProtReadOnly = false;
  ClearRecord_ModDialogUt(&Dialog_ProtDialog);
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitModule_ProtBase();
  InitModule_ProtProcs();
  InitEvents_ProtProcs();
  ItemVector_ProtBase = Items;
  InitModule_ProtRun();
  InstallHooks();
  // The control window's macro import appends its lines as events.
  Hook_AppendEvent_ProtDialog = [](uint8_t kind, ConstStringRef text) {
    // Beep and comment lines keep their kind and any other line becomes a command; the result is
    // the current event's 1-based position after appending, or 0 on failure.
    const uint8_t type = kind == BeepEvent_ControlDialog      ? BeepEvent_ProtTree
                         : kind == CommentEvent_ControlDialog ? CommentEvent_ProtTree
                                                              : CommandEvent_ProtTree;
    return AppendEvent_ProtDialog(type, text, true) ? CurrentEvent_ProtBase + 1 : int32_t(0);
  };
}

void Shutdown_ProtDialog() {
  // All protocols go with their tree; nothing may find them afterwards.
  Shutdown_Tree(ProtocolTree_ProtBase);
  // The event state is reset after the tree is gone and before the window is shut down.
  InitEvents_ProtProcs();
  Shutdown_ModDialog(&Dialog_ProtDialog);
}

void EnableKova5Items_ProtDialog() {
  if (!IsOpen()) return;
  const ConfigurationRecord& c = Settings_Setup;
  if (DialogItem* board = It(75)) {
    // The amplifier choice 75 is hidden without a second amplifier. Its entries are enabled in the
    // potentiostat program, or otherwise up to the number of amplifier boards; probe entries are
    // enabled up to the probe count.
    if (!SecondAmplifier_ProtFillInternal()) Show(75, false);
    for (int32_t k = 1; k <= board->specific.list.count; ++k)
      EnableItemInList_ModDialogUt(D(), 75, k, ProgramKind_StimBase == KindPotentiostat_StimBase || k <= c.AmplBoards);
  }
  if (DialogItem* probes = It(73))
    for (int32_t k = 1; k <= probes->specific.list.count; ++k) EnableItemInList_ModDialogUt(D(), 73, k, k <= c.Probes);
  CheckMaxDigBits_ProtFill();
  for (int32_t item : {InsertAfter_ProtFill, InsertBefore_ProtFill, 75}) Redraw(item);
}

bool Load_ProtDialog(bool ask, bool useDefault) { return Load_ProtProcs(ask, useDefault); }

// Quitting asks only while the pool differs from its file; without a pool nothing is left unsaved.
bool Save_ProtDialog() { return ProtocolTree_ProtBase == nullptr || Save_ProtProcs(); }

// Only types from comments through beeps, plus commands, are accepted. Empty command text succeeds
// without adding an event. An empty command at the current position is reused unless forceNew is
// set; otherwise a new event is inserted and must become current with the wanted type. Beeps carry
// no text.
bool AppendEvent_ProtDialog(uint8_t type, ConstStringRef text, bool forceNew) {
  if (type < CommentEvent_ProtTree || (type > BeepEvent_ProtTree && type != CommandEvent_ProtTree)) {
    OK_Alert("This event kind is not implemented.");
    return false;
  }
  if (type == CommandEvent_ProtTree && Length_Strings(text) == 0) return true;
  ProtocolEventRecord* event = nullptr;
  ProtocolEventRecord* current = GetEvent_ProtBase(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (!forceNew && type == CommandEvent_ProtTree && current != nullptr && current->Type == CommandEvent_ProtTree &&
      current->P.Text.Text[0] == 0) {
    event = current;
  } else {
    int32_t position = 0;
    bool wasEmpty = false;
    if (!InsertionAllowed_ProtProcs(type, true) || !InsertItem_ProtProcs(type, true, position, wasEmpty)) return false;
    event = Event_ProtBase;
  }
  if (event == nullptr || event->Type != type) return false;
  if (type != BeepEvent_ProtTree) {
    SetModified_ProtBase(true);
    Assign_Strings(StringRef(event->P.Text.Text, 79), text);
  }
  UpdateEvents_ProtDialog(true);
  return true;
}

// ---------------------------------------------------------------------------
// Macro recording.

bool (*Hook_MacroItemToText_MacrosTools)(const ItemValueRecord&, StringRef) = [](const ItemValueRecord&, StringRef) {
  // Until the macro tools replace it, no item turns into a line, so nothing is recorded.
  return false;
};

namespace {

// Relative mode counts while it is set, or while the last change was relative.
bool IsRelativeMode() { return RelativeChange_ModDialogTools || WasRelativeChange_ModDialogTools; }

// The record button's value and label follow the recording state.
void UpdateMacroRecordMode() {
  if (It(RecordMacro_ProtFill) == nullptr) return;
  SetValue(RecordMacro_ProtFill, RecordingActive_ModDialog ? 1.0 : 0.0);
  SetText(RecordMacro_ProtFill, Z(RecordingActive_ModDialog ? "Stop Recording" : "Record Macros"));
}

// Passed to the macro tools as the callback that resets and redraws both buttons.
void ResetMacroRecordMode() {
  UpdateMacroRecordMode();
  Redraw(RecordMacro_ProtFill);
  Redraw(ToggleRelative_ProtFill);
}

void SetMacroRecordMode() {
  const bool on = Value(RecordMacro_ProtFill) != 0.0;
  // Recording is refused for read-only protocols and while a protocol runs; either way, the button
  // shows the actual recording state afterward.
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only protocol.");
  } else if (State_StimBase.ProtocolRunning) {
    WriteAlertLine_TermIO("Cannot record a macro while executing a protocol !");
  } else {
    Hook_SetRecordMode_MacrosTools(on, AddMacroText_ProtDialog, ResetMacroRecordMode, UpdateRelative_ProtDialog,
                                   ConstStringRef(D()->idName, 79), RecordMacro_ProtFill);
  }
  UpdateMacroRecordMode();
  // Relative recording is offered only while recording.
  if (DialogItem* it = It(ToggleRelative_ProtFill)) it->isEnabled = RecordingActive_ModDialog;
  Redraw(RecordMacro_ProtFill);
  Redraw(ToggleRelative_ProtFill);
}

void ToggleRelative() {
  if (!RecordingActive_ModDialog) return;
  // Toggling also forgets whether the last change was relative.
  RelativeChange_ModDialogTools = !RelativeChange_ModDialogTools;
  WasRelativeChange_ModDialogTools = false;
}

void UpdateRelativeMode() { SetValue(ToggleRelative_ProtFill, IsRelativeMode() ? 1.0 : 0.0); }

}  // namespace

void StopMacroRecordMode_ProtDialog() {
  // Does nothing unless recording; otherwise it switches recording off with empty callbacks and
  // resets the buttons.
  if (!RecordingActive_ModDialog) return;
  Hook_SetRecordMode_MacrosTools(false, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt, ConstStringRef("", 0), 0);
  WriteAlertLine_TermIO("Recording macros aborted. ");
  ResetMacroRecordMode();
}

void UpdateRelative_ProtDialog() {
  DialogItem* it = It(ToggleRelative_ProtFill);
  if (it == nullptr) return;
  // Acts only when the box disagrees with the mode, so an unchanged box is not redrawn.
  if ((Value(ToggleRelative_ProtFill) != 0.0) == IsRelativeMode()) return;
  UpdateRelativeMode();
  it->isEnabled = RecordingActive_ModDialog;
  Redraw(ToggleRelative_ProtFill);
}

bool AddMacroText_ProtDialog(const ItemValueRecord& record) {
  if (!RecordingActive_ModDialog) return false;
  ItemValueRecord step = record;
  // A click on this window's own Relative toggle is recorded only in relative mode, and then as a
  // step on the Relative item.
  const bool relativeClick =
      step.item == ToggleRelative_ProtFill && EqualCap_Strings(ConstStringRef(step.dialogName, 79), ConstStringRef(D()->idName, 79));
  if (relativeClick) {
    if (!IsRelativeMode()) return false;
    // Played back, the step sets "Relative" itself.
    step.item = Relative_ProtFill;
  }
  char line[256] = "";
  bool stored = false;
  if (Hook_MacroItemToText_MacrosTools(step, StringRef(line, 255)) && line[0] != 0) {
    WriteLine_TermIO(ConstStringRef(line, 255));
    std::string text(line);
    // Leading blanks are dropped before the length check, so an 82-character line indented by 4
    // blanks is stored as 78 characters.
    text.erase(0, text.find_first_not_of(' '));
    if (text.size() > 79) {
      // A cut line would play back as another action: it is not stored.
      WriteAlertLine_TermIO(Z((" ## Macro line longer than 79 characters, not recorded: \"" + text.substr(0, 40) +
                               "...\" ## ")
                                  .c_str()));
    } else {
      stored = AppendEvent_ProtDialog(CommandEvent_ProtTree, Z(text.c_str()), false);
    }
  }
  // After a relative click both relative flags are cleared, whether the step was recorded or not.
  if (relativeClick) {
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
  }
  return stored;
}

// ---------------------------------------------------------------------------

bool CheckModification_ProtDialog(int32_t item) {
  // Returns true wherever the item is refused (absent, inert, hidden, disabled, running or
  // read-only) and false where it may act; only an accepted item that may change the protocol
  // marks the pool modified.
  DialogItem* it = It(item);
  if (it == nullptr || !it->isExecutable || !it->isVisibleItem || !it->isEnabled) return true;
  if (State_StimBase.ProtocolRunning) {
    // While a protocol runs, only these items act; all others are refused with a note on the
    // terminal.
    if (item == WriteEvents_ProtFill || item == Relative_ProtFill || item == Step_ProtFill ||
        item == WindowSwitch_ProtFill)
      return false;
    WriteAlertLine_TermIO("Cannot run: protocol is already executing. ");
    return true;
  }
  if (ActsWithoutChange(item)) return false;
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only protocol.");
    return true;
  }
  SetModified_ProtBase(true);
  return false;
}

void UpdateEventList_ProtDialog() {
  GetMaxEvents_ProtProcs();
  DialogItem* list = It(List_ProtFill);
  // Without a list item, every event counts as visible.
  if (list == nullptr) {
    FirstEvent_ProtBase = 0;
    EventsInList_ProtBase = MaxEvents_ProtBase + 1;
    ClipAndScroll(CurrentEvent_ProtBase);
    return;
  }
  // The row count is the list's height in line heights: 300 pixels at 15 per line give 20. One row
  // or fewer is raised to 2, and anything above MaxEvents_ProtBase is cut to MaxEvents_ProtBase +
  // 1.
  int32_t rows = (list->frame.bottom - list->frame.top) / LineHeight(*list);
  if (rows <= 1) rows = 2;
  if (rows > MaxEvents_ProtBase) rows = MaxEvents_ProtBase + 1;
  EventsInList_ProtBase = rows;
  ClipAndScroll(CurrentEvent_ProtBase);
  FillSheet();
  SelectionBar();
}

void UpdateEvents_ProtDialog(bool redraw) {
  if (!IsOpen()) {
    UpdateEventList_ProtDialog();
    return;
  }
  // While a protocol runs without written events, only the run indicator shows and the pane is
  // left as it was.
  if (State_StimBase.ProtocolRunning && !Settings_Setup.WriteEvents) {
    Show(RunBack_ProtFill, true);
    if (redraw) Redraw(RunBack_ProtFill);
    return;
  }
  Show(RunBack_ProtFill, false);
  Show(BackPane_ProtFill, true);
  SetText(BackPane_ProtFill, "");
  // Every pane item is hidden first so that only the current type's items come back, and method
  // items lose their bound fields before rebinding, so a hidden method item no longer points into
  // an event.
  for (int32_t item = Delay_ProtFill; item <= LastPaneItem_ProtFill; ++item) Show(item, false);
  // A method item shows an event's field only while its pane shows it.
  for (int32_t item = FirstMethodItem_ProtFill; item <= LastMethodItem_ProtFill; ++item)
    if (DialogItem* it = It(item); it != nullptr && it->kind != NotKnown_ItemKind && MethodField_ProtFill(item) >= 0)
      FillProcField_ModDialogUt(D(), item, nullptr, it->actionProc, it->secondProc);
  Show(BlockingEvent_ProtFill, true);
  UpdateEventList_ProtDialog();
  PaneRange range{0, 0, -1};
  if (ProtocolEventRecord* e = Event_ProtBase) {
    PaneLabel_ProtFill();
    // Delay and Skip are bound for every event, the pane's items after them.
    Bind(Delay_ProtFill, &e->Delay);
    Bind(Skip_ProtFill, &e->Skip);
    range = PaneOf(*e);
    BindPane(*e, range);
    if (e->Type == RepeatEvent_ProtTree) {
      if (e->P.Repeat.Owner[0] != 0) {
        char label[80] = "REPEAT of event ";
        Concat_Strings(label, ConstStringRef(e->P.Repeat.Owner, 31));
        SetText(BackPane_ProtFill, ConstStringRef(label, Length_Strings(label)));
      } else if (e->P.Repeat.Mode == RepeatPerSweep_ProtTree) {
        SetText(BackPane_ProtFill, "REPEAT Each Sweep");
      }
    }
    // All items of the range are shown before the per-type rules hide some again.
    for (int32_t item = range.first; item <= range.last; ++item) Show(item, true);
    if (IsIf(e)) {
      // The channel lists follow the sources the event has.
      if (shownLeft != e->P.If.LeftSource) CheckIfLSource();
      if (shownRight != e->P.If.RightSource) CheckIfRSource();
      shownLeft = e->P.If.LeftSource;
      shownRight = e->P.If.RightSource;
      UpdateIfRSource();
      IfRules(e->P.If);
    }
    // An alert wait shows 57 and 58 and hides 63 and 64 of its range.
    if (e->Type == WaitEvent_ProtTree && e->P.Wait.Kind == WaitAlert_ProtTree) {
      Show(57, true);
      Show(58, true);
      Show(63, false);
      Show(64, false);
    }
    if (e->Type == WaitEvent_ProtTree && e->P.Wait.Kind == WaitKey_ProtTree) KeyText(59);
    if (e->Type == AmplifierEvent_ProtTree) {
      bool current = false;
      UpdateAmplMode(*e, current);
      for (int32_t item : {78, 79, 80})
        if (DialogItem* it = It(item); it != nullptr && it->isVisibleItem) it->isEnabled = !current;
    }
    if (e->Type == SetDacEvent_ProtTree && It(96) != nullptr)
      UpdateDacMenu_DialogUt(D(), 96, false, false, false, false, false, State_StimBase.AmplKind == 0);
    if (e->Type == SetOneDigEvent_ProtTree) UpdateHighLow();
    if (e->Type == DigFilterEvent_ProtTree) {
      BindFilters(*e, false);
      // The grid shows only the pairs laid out; the chooser its three items.
      for (int32_t item = 194; item <= 234; ++item) Show(item, It(item) != nullptr);
    }
    if (e->Type == ValueEvent_ProtTree) ValueRules(e->P.Value);
    if (e->Type == FileEvent_ProtTree) {
      // The label items are enabled only for a new group or a new experiment.
      const bool label = e->P.File.NewGroup || e->P.File.NewExperiment;
      for (int32_t item : {252, 253})
        if (DialogItem* it = It(item)) it->isEnabled = label;
    }
    if (e->Type == TraceBufferEvent_ProtTree) UpdateTraceCount();
    if (e->Type == PhotometryEvent_ProtTree) PhotometryRules();
    MethodRules(e->Type);
    // The delay shows for types that carry one, and for any event with a positive delay.
    const bool delay = !NoDelay(e->Type) || e->Delay > 0.0;
    Show(Delay_ProtFill, delay);
    Show(DelayH_ProtFill, delay);
    Show(Skip_ProtFill, !NoSkip(e->Type));
    if (range.pane > 0) SetActivePane_ModDialog(D(), range.pane);
    SetText(BlockingEvent_ProtFill, Z(IsBlockingEvent_ProtRun(e) ? "blocking" : "non-blocking"));
  } else {
    Show(BlockingEvent_ProtFill, false);
  }
  if (redraw) {
    Redraw(BackPane_ProtFill);
    // Items are redrawn from the last to the first of the range, and only those that are visible.
    for (int32_t item = range.last; item >= range.first; --item)
      if (It(item) != nullptr && It(item)->isVisibleItem) Redraw(item);
    for (int32_t item : {BlockingEvent_ProtFill, DelayH_ProtFill, Delay_ProtFill, Skip_ProtFill})
      if (It(item) != nullptr && It(item)->isVisibleItem) Redraw(item);
    Redraw(List_ProtFill);
    Redraw(Event_ProtFill);
  }
  UpdateBlocking_ProtProcs();
}

// ---------------------------------------------------------------------------
// The pool buttons, the blocking indicator, the list's buttons and clicks.

void SetProtocolPool_ProtProcs(bool update) {
  // Six buttons show the protocols at the scroll offset plus 1..6, and the button at the active
  // position is set. When protocol 1 does not exist its button reads "Prot-1", and the item after
  // each button shows its number.
  for (int32_t i = 1; i <= 6; ++i) {
    const int32_t button = FirstPool_ProtFill + 2 * (i - 1);
    const int32_t n = ProtScrollOffset_ProtBase + i;
    const ProtocolRecord* p = GetProtocol_ProtBase(n);
    char name[ProtNameSize_ProtTree] = "";
    if (p != nullptr)
      Assign_Strings(name, ConstStringRef(p->Name, 31));
    else if (n == 1)
      Assign_Strings(name, "Prot-1");
    SetNameLabel_DialogUt(D(), button, ConstStringRef(name, Length_Strings(name)));
    SetValue(button, i == ActiveProtIndex_ProtBase ? 1.0 : 0.0);
    char number[16] = "";
    Integer_Decode(n, number, 0);
    SetText(button + 1, ConstStringRef(number, Length_Strings(number)));
    if (update) {
      Redraw(button);
      Redraw(button + 1);
    }
  }
  if (DialogItem* it = It(Name_ProtFill)) {
    if (Protocol_ProtBase != nullptr)
      Assign_Strings(StringRef(it->text, 79),
                     ConstStringRef(Protocol_ProtBase->Name, 31));
    else
      it->text[0] = 0;
  }
  if (update) {
    Redraw(Name_ProtFill);
    SetValue(ProtIndex_ProtFill, ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase);
    Redraw(ProtIndex_ProtFill);
  }
}

void UpdateBlocking_ProtProcs() {
  DialogItem* it = It(BlockingProt_ProtFill);
  if (it == nullptr) return;
  // The protocol's tree entry decides whether it is blocking; no protocol, or entry 0, reads as
  // non-blocking.
  const int32_t n = Protocol_ProtBase != nullptr ? GetEntry_Tree(Protocol_ProtBase) : 0;
  const char* text = n > 0 && !IsNonblockingProtocol_ControlDialog(n) ? "blocking" : "non-blocking";
  char now[80] = "";
  Assign_Strings(now, it->valueAddress != nullptr && it->valueAddress != it->text
                          ? ConstStringRef(static_cast<const char*>(it->valueAddress), it->maxLength)
                          : ConstStringRef(it->text, 79));
  // Unchanged text is not redrawn.
  if (std::strcmp(now, text) == 0) return;
  SetText(BlockingProt_ProtFill, Z(text));
  Redraw(BlockingProt_ProtFill);
}

void DoUp_ProtProcs() { UpDown(true); }
void DoDown_ProtProcs() { UpDown(false); }
// A page moves one row less than the list shows: 20 rows step 19 events.
void DoUpPage_ProtProcs() { DoScroll_ProtProcs(CurrentEvent_ProtBase + (EventsInList_ProtBase - 1)); }
void DoDownPage_ProtProcs() { DoScroll_ProtProcs(CurrentEvent_ProtBase - (EventsInList_ProtBase - 1)); }
void DoHome_ProtProcs() { DoScroll_ProtProcs(0); }

void MouseInEventList_ProtProcs() {
  DialogItem* list = It(List_ProtFill);
  // Only a mouse-down inside the list frame selects, and only when the list has at least 2 rows.
  if (list == nullptr || EventsInList_ProtBase < 2) return;
  if (theEvent_MacEnv.what != MouseDown_UiEvents) return;
  GfxPoint local = theEvent_MacEnv.where;
  GlobalToLocal_UiWindows(D()->macWindow, local);
  if (!PtInRect_Gfx(local, list->frame)) return;
  // A click above row 0 selects the first visible event, a click on a row selects that row's
  // event, and a click below all rows selects the last event; rows are tried only as far as events
  // exist.
  int32_t target = LastEvent_ProtBase;
  for (int32_t row = 0; FirstEvent_ProtBase + row <= LastEvent_ProtBase; ++row) {
    const GfxRect r = RowRect(*list, row);
    if (row == 0 && local.v < r.top) {
      target = FirstEvent_ProtBase;
      break;
    }
    if (local.v >= r.top && local.v <= r.bottom) {
      target = FirstEvent_ProtBase + row;
      break;
    }
  }
  CurrentEvent_ProtBase = target;
  Event_ProtBase = GetEvent_ProtBase(Protocol_ProtBase, target);
  UpdateEvents_ProtDialog(true);
}
