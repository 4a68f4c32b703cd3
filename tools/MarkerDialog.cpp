/*
 * Runs the "Markers" window over the marker list kept by MarkerProcs. Globals bound to the items
 * are the window's state: the new text, time and trace, and the shown text and trace.
 * ShowMarker_MarkerDialog reads one marker into them by ShownIndex_MarkerDialog, and ChangeShown
 * and DeleteAction write back through MarkerProcs before showing again. MarkerToSweep and
 * SweepToMarker map a marker's time onto the data tree's sweeps and back. InitModule_MarkerDialog
 * must run first to install the add and reset hooks, and Initialize_MarkerDialog then builds the
 * window. Reset_MarkerDialog, called after a file set changes, merges markers waiting from older
 * files and shows the first one.
 */
#include "tools/MarkerDialog.h"

#include <algorithm>
#include <cstring>

#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "appenv/ScrapUtil.h"
#include "browser/WindowSwitch.h"
#include "datafiles/Pulsed.h"
#include "datafiles/FileIO.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "display/Display.h"
#include "display/OsciProcs.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "tools/MarkerProcs.h"

DialogRecord Dialog_MarkerDialog;
int32_t ShownIndex_MarkerDialog = -1;
char NewText_MarkerDialog[80] = "";
char ShownText_MarkerDialog[80] = "";

namespace {

// Every use of the window record in this file goes through D, a fixed pointer to
// Dialog_MarkerDialog.
DialogRecord* const D = &Dialog_MarkerDialog;
// Item pointer table handed to InitializeRecord_ModDialogUt; sized LastItem_MarkerDialog + 1 so
// every item number up to 24 is a valid index.
DialogItemPtr Items[LastItem_MarkerDialog + 1];

// Width and height passed to InitializeRecord_ModDialogUt; FillDialog's item frames reach x 370
// and y 162, inside them.
constexpr int32_t Width = 374;
constexpr int32_t Height = 168;
// ChangeShown stores no text while the shown index is outside the marker range, which is where
// every caller of ShowNoMarker leaves it, so this text is not written to a marker.
constexpr char NoMarker[] = "- no marker -";

// Own values of the items: the two trace popups (0-based entries: entry 0
// "Sweep" is trace 0, entry n trace n), the typed time and the window switch
// list.
uint8_t NewTrace = 0;
// Entry of the "Edit Marker" trace popup: ShowMarker_MarkerDialog loads the marker's number
// clamped to 0..255, and ChangeShown stores it back as the marker's number.
uint8_t OldTrace = 0;
// Typed time of the new marker; empty means the current time when AddMarkerAction runs, and a
// successful add empties it again.
char NewTime[80] = "";
// Entry chosen in the window switch list, read by SwitchToWindow.
uint8_t SwitchIndex = 0;

TreeHandle& Trees() { return State_StimBase.Trees; }

// Changing markers needs an open data file opened for reading and writing; otherwise the
// new-marker items are disabled and edits and deletes alert.
bool Writable() { return Trees().DataFile.open && Trees().ReadWrite; }

// Item updates happen only while the window exists, so the show functions can run before
// Initialize_MarkerDialog or after shutdown.
void Redraw(int32_t item) {
  if (D->isOpen) UpdateItem_ModDialog(D, item);
}

// The text goes into the item itself, not into a bound variable; while the window does not exist
// it is dropped, and ShowMarker_MarkerDialog sets it again on its next call.
void SetItemText(int32_t item, ConstStringRef text) {
  if (!D->isOpen) return;
  Assign_Strings(D->items[item]->text, text);
  Redraw(item);
}

// Removes leading and trailing spaces in place: "  ab c " becomes "ab c". Only the space character
// counts; tabs stay.
void Trim(char (&text)[80]) {
  char trimmed[80] = "";
  const char* from = text;
  while (*from == ' ') ++from;
  // The result is built in a separate buffer because the source pointer points into text itself.
  Assign_Strings(trimmed, ConstStringRef(from, int32_t(std::strlen(from))));
  int32_t n = int32_t(std::strlen(trimmed));
  while (n > 0 && trimmed[n - 1] == ' ') trimmed[--n] = '\0';
  std::memcpy(text, trimmed, sizeof trimmed);
}

// Shows the 1-based position of the shown marker and the count: index 2 of 5 markers gives "3 of
// 5", and index -1 gives "0 of 5".
void UpdateIndexText() {
  char text[48] = "";
  Integer_Decode(ShownIndex_MarkerDialog + 1, text, 0);
  Concat_Strings(text, " of ");
  Integer_Decode(GetEntries_MarkerProcs(), text, 0);
  SetItemText(OldMarkerIndexItem_MarkerDialog, text);
}

// The new-marker items, numbers NewMarker 1 through NewText 7 with their labels, follow Writable.
// Prev needs a marker before the shown one; Next stays enabled through index n, so from the last
// marker it leads to the "- no marker -" state that NextAction sets.
void SetEnabling() {
  if (!D->isOpen) return;
  const bool writable = Writable();
  for (int32_t item = NewMarkerItem_MarkerDialog; item <= NewTextItem_MarkerDialog; ++item) {
    D->items[item]->isEnabled = writable;
    Redraw(item);
  }
  D->items[PrevMarkerItem_MarkerDialog]->isEnabled = ShownIndex_MarkerDialog > 0;
  D->items[NextMarkerItem_MarkerDialog]->isEnabled = ShownIndex_MarkerDialog <= GetEntries_MarkerProcs();
  Redraw(PrevMarkerItem_MarkerDialog);
  Redraw(NextMarkerItem_MarkerDialog);
}

// The shown text and trace live in bound variables, so a redraw is what makes changes to them
// visible; the time item was already set through SetItemText.
void RedrawShown() {
  Redraw(OldTextItem_MarkerDialog);
  Redraw(OldTraceItem_MarkerDialog);
  Redraw(OldTimeItem_MarkerDialog);
  UpdateIndexText();
  SetEnabling();
}

// Leaves ShownIndex_MarkerDialog to the caller; each caller sets it to -1 or to the count, or
// calls with no markers at all.
void ShowNoMarker() {
  Assign_Strings(ShownText_MarkerDialog, NoMarker);
  OldTrace = 0;
  SetItemText(OldTimeItem_MarkerDialog, "");
  RedrawShown();
}

// Writes the message to the terminal as well as showing it in an alert box.
void Alert(ConstStringRef text) {
  WriteAlertLine_TermIO(text);
  OK_Alert(text);
}

void ReadOnlyAlert() { OK_Alert("Data file cannot be modified: It is \"read-only\"."); }

// The time of a sweep's end: its time plus its longest trace.
double SweepDuration(void* sweep) {
  // Returns the longest trace extent rather than an end time: among traces whose x-unit is "s",
  // DataPoints * XInterval + XStart + TimeOffset. Example: 1000 points at 0.0001 s, start 0 and
  // offset 0.002 give 0.102, and callers add the sweep's Time. Traces in other units are skipped,
  // and a sweep without any gives 0.
  double longest = 0.0;
  const int32_t n = Entries_Tree(sweep);
  for (int32_t k = 1; k <= n; ++k) {
    const auto* trace = static_cast<const TraceRecord*>(Get_Tree(sweep, k));
    if (std::strncmp(trace->XUnit, "s", sizeof trace->XUnit) != 0) continue;
    longest = std::max(longest, trace->DataPoints * trace->XInterval + trace->XStart + trace->TimeOffset);
  }
  return longest;
}

// Start time of a series (level 2) or sweep (level 3); other levels give 0.
double TimeOf(void* record, int32_t level) {
  switch (level) {
    case 2: return static_cast<SeriesRecord*>(record)->Time;
    case 3: return static_cast<SweepRecord*>(record)->Time;
    default: return 0.0;
  }
}

// The last child of parent that began before t (nullptr when none).
void* LastBefore(void* parent, int32_t level, double t) {
  // Every child is scanned without stopping, so with children in ascending time the result is the
  // last one earlier than t; a time equal to t does not count.
  void* found = nullptr;
  const int32_t n = Entries_Tree(parent);
  for (int32_t k = 1; k <= n; ++k) {
    void* child = Get_Tree(parent, k);
    if (TimeOf(child, level) < t) found = child;
  }
  return found;
}

// The sweeps of the file in tree order, from a start sweep on.
struct SweepWalk {
  int32_t g, s, w;  // 1-based
  // Checks each level's number against the entries of its parent, so a walk pointing into an empty
  // series or group is invalid.
  bool Valid(void* root) const {
    if (g < 1 || g > Entries_Tree(root)) return false;
    void* group = Get_Tree(root, g);
    if (s < 1 || s > Entries_Tree(group)) return false;
    return w >= 1 && w <= Entries_Tree(Get_Tree(group, s));
  }
  void* Group(void* root) const { return Get_Tree(root, g); }
  void* Series(void* root) const { return Get_Tree(Group(root), s); }
  void* Sweep(void* root) const { return Get_Tree(Series(root), w); }
  // The next sweep of the file; FALSE after the last one.
  bool Next(void* root) {
    // Moves to the next sweep, and past the end of a series or group on to the first later one
    // that has sweeps, passing over empty ones. Example: in a series of 2 sweeps at w 2, w becomes
    // 3, so s advances and w restarts at 1. On FALSE, g is past the last group.
    ++w;
    while (g <= Entries_Tree(root)) {
      void* group = Get_Tree(root, g);
      while (s <= Entries_Tree(group)) {
        if (w <= Entries_Tree(Get_Tree(group, s))) return true;
        ++s;
        w = 1;
      }
      ++g;
      s = 1;
      w = 1;
    }
    return false;
  }
};

// Uses {1,1,1} when that sweep exists; otherwise Next from w 0 finds the first non-empty series.
// FALSE when the file has no sweep.
bool FirstSweep(void* root, SweepWalk& walk) {
  walk = {1, 1, 1};
  if (walk.Valid(root)) return true;
  walk.w = 0;
  return walk.Next(root);
}

// Steps a copy forward so walk keeps the last position that Next accepted; on FALSE, Next leaves a
// position past the end.
bool LastSweep(void* root, SweepWalk& walk) {
  bool any = FirstSweep(root, walk);
  SweepWalk probe = walk;
  while (any && probe.Next(root)) walk = probe;
  return any;
}

void ShowSweepOf(void* root, const SweepWalk& walk) {
  NewSelection_TreeProcs(walk.Sweep(root), false);
}

// Shows the sweep in which the shown marker's time t falls, or else the first sweep after t, on
// the display page that holds t.
void MarkerToSweep() {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot change Sweep while acquiring.");
    return;
  }
  // With no marker shown the first one is taken; the check below catches a file without markers
  // and the index n set by NextAction.
  if (ShownIndex_MarkerDialog < 0) ShowMarker_MarkerDialog(0);
  const int32_t n = GetEntries_MarkerProcs();
  if (ShownIndex_MarkerDialog < 0 || ShownIndex_MarkerDialog >= n) {
    Alert("No marker selected.");
    return;
  }
  double t = 0.0;
  int32_t number = 0, kind = 0;
  char text[80] = "";
  if (!GetMarkerInfo_MarkerProcs(ShownIndex_MarkerDialog, t, number, kind, text)) {
    Alert("Marker not found.");
    return;
  }
  void* root = Trees().DataRoot;
  if (root == nullptr) {
    Alert("No matching sweep found.");
    return;
  }
  // The start: the last sweep that began before t in the last series and
  // group that began before it.
  SweepWalk walk{0, 0, 0};
  // Set when some group began before t; on a miss the fallback then shows the last sweep instead
  // of the first.
  bool groupFound = false;
  bool start = false;
  {
    const int32_t groups = Entries_Tree(root);
    int32_t g = 0;
    for (int32_t k = 1; k <= groups; ++k) {
      void* group = Get_Tree(root, k);
      // A group's start is its first series' time; empty groups are skipped.
      if (Entries_Tree(group) > 0 && TimeOf(Get_Tree(group, 1), 2) < t) g = k;
    }
    if (g > 0) {
      groupFound = true;
      void* group = Get_Tree(root, g);
      void* series = LastBefore(group, 2, t);
      // Within that group, the last series and in it the last sweep that began before t; if either
      // is missing, the search starts from the file's first sweep instead.
      void* sweep = series != nullptr ? LastBefore(series, 3, t) : nullptr;
      if (sweep != nullptr) {
        // GetEntry_Tree gives each record's position under its parent, turning the found records
        // into walk numbers.
        walk = {g, GetEntry_Tree(series), GetEntry_Tree(sweep)};
        start = true;
      }
    }
  }
  if (!start) start = FirstSweep(root, walk);
  bool found = false;
  while (start) {
    auto* sweep = static_cast<SweepRecord*>(walk.Sweep(root));
    // Walks forward to the first sweep whose end, Time plus SweepDuration, is not before t: a
    // sweep still running at t, or the first one starting after it.
    if (!(sweep->Time + SweepDuration(sweep) < t)) {
      found = true;
      break;
    }
    if (!walk.Next(root)) break;
  }
  if (found) {
    auto* group = static_cast<GroupRecord*>(walk.Group(root));
    auto* series = static_cast<SeriesRecord*>(walk.Series(root));
    auto* sweep = static_cast<SweepRecord*>(walk.Sweep(root));
    Wipe_Display();
    ShowSweepOf(root, walk);
    double page = 1.0;
    // The page puts t on screen: 0.9 + offset / PageWidth, at least 1. Example: t 2.5 s after the
    // sweep's start with a 1 s page gives 3.4; a t before the sweep's start, or no page width,
    // gives page 1.
    if (t >= sweep->Time && series->PageWidth > 0.0) page = std::max(1.0, 0.9 + (t - sweep->Time) / series->PageWidth);
    State_StimBase.DisplayPage = page;
    Sweep_Display(group, series, sweep, true, false, false);
    return;
  }
  SweepWalk fallback{0, 0, 0};
  // No sweep ends at or after t: the last sweep is shown if some group began before t, else the
  // first, and the alert still reports the miss.
  if (groupFound ? LastSweep(root, fallback) : FirstSweep(root, fallback)) ShowSweepOf(root, fallback);
  Alert("No matching sweep found.");
}

void SweepToMarker() {
  // Acts on the tree's current sweep; nothing happens without a current sweep or stimulation.
  auto* sweep = reinterpret_cast<SweepRecord*>(Trees().Sweep);
  if (sweep == nullptr || Trees().Stimulation == nullptr) return;
  int32_t index = -1;
  // Looks for a marker within the sweep's span, from its Time to Time plus SweepDuration; without
  // one the window shows "- no marker -" with index -1.
  if (GetMarkerByTime_MarkerProcs(sweep->Time, sweep->Time + SweepDuration(sweep), false, true, index)) {
    ShowMarker_MarkerDialog(index);
  } else {
    ShownIndex_MarkerDialog = -1;
    ShowNoMarker();
  }
}

void AddMarkerAction() {
  // Trims before parsing, so a time of only spaces counts as empty.
  Trim(NewTime);
  double time = 0.0;
  const ConstStringRef typed(NewTime, int32_t(std::strlen(NewTime)));
  // An empty time means now; a '-' or '/' selects the date parser, anything else the time parser.
  if (NewTime[0] == '\0') {
    time = GetTime_RealTime();
  } else if (std::strchr(NewTime, '-') != nullptr || std::strchr(NewTime, '/') != nullptr) {
    time = FromDate_RealTime(typed);
  } else {
    time = FromTime_RealTime(typed);
  }
  int32_t index = 0;
  char error[128] = "";
  // Goes to MarkerProcs directly as a general marker (kind 0) on the chosen trace;
  // ShowMarker_MarkerDialog below sets the shown index itself.
  if (!AddMarker_MarkerProcs(0, int32_t(NewTrace), time, NewText_MarkerDialog, index, error)) {
    Beep_Alert();
    OK_Alert(error);
    return;
  }
  ShowMarker_MarkerDialog(index);
  // The typed time is cleared after a successful add, while the text is kept for the next marker.
  if (NewTime[0] != '\0') {
    NewTime[0] = '\0';
    Redraw(NewTimeItem_MarkerDialog);
  }
}

void TimeFromSweep() {
  const auto* sweep = reinterpret_cast<const SweepRecord*>(Trees().Sweep);
  char text[80] = "";
  // Copies the current sweep's time, or the current time when there is no sweep, into the typed
  // time as ToAltDate_RealTime formats it; AddMarkerAction parses it when the marker is added.
  ToAltDate_RealTime(sweep != nullptr ? sweep->Time : GetTime_RealTime(), text, true, true);
  Assign_Strings(NewTime, text);
  Redraw(NewTimeItem_MarkerDialog);
}

// Run after the text entry is edited, keeping the bound buffer free of outer spaces.
void TrimNewText() {
  Trim(NewText_MarkerDialog);
  Redraw(NewTextItem_MarkerDialog);
}

void TrimNewTime() {
  Trim(NewTime);
  Redraw(NewTimeItem_MarkerDialog);
}

// Runs after the shown text or trace was edited, storing both into the shown marker with its
// original time and kind.
void ChangeShown() {
  const int32_t n = GetEntries_MarkerProcs();
  if (ShownIndex_MarkerDialog < 0 || ShownIndex_MarkerDialog >= n) return;
  double time = 0.0;
  int32_t number = 0, kind = 0;
  char old[80] = "";
  GetMarkerInfo_MarkerProcs(ShownIndex_MarkerDialog, time, number, kind, old);
  // On a read-only file the edit is undone in the window by reloading the text and trace from the
  // marker.
  if (!Writable()) {
    ReadOnlyAlert();
    // The marker keeps its text; so does the window.
    Assign_Strings(ShownText_MarkerDialog, old);
    OldTrace = uint8_t(std::clamp(number, 0, 255));
    Redraw(OldTextItem_MarkerDialog);
    Redraw(OldTraceItem_MarkerDialog);
    return;
  }
  const uint8_t mode = GetSelectionMode_ModDialog();
  if (mode == 1 || mode == 2) return;
  // Stored text is trimmed first; the redraw below shows the trimmed form.
  Trim(ShownText_MarkerDialog);
  if (!SetMarkerInfo_MarkerProcs(ShownIndex_MarkerDialog, time, int32_t(OldTrace), kind,
                                 ShownText_MarkerDialog)) {
    OK_Alert("New marker text could not be stored.");
    return;
  }
  Redraw(OldTextItem_MarkerDialog);
  // Called after the marker changed, so that drawing reflects it.
  DrawLast_OsciProcs();
}

// After a delete the same index names the marker that followed; ShowMarker_MarkerDialog clamps, so
// deleting the last of 3 markers (index 2) shows index 1.
void DeleteAction() {
  const int32_t n = GetEntries_MarkerProcs();
  if (ShownIndex_MarkerDialog < 0 || ShownIndex_MarkerDialog >= n) return;
  if (!Writable()) {
    ReadOnlyAlert();
    return;
  }
  DeleteMarker_MarkerProcs(ShownIndex_MarkerDialog);
  if (GetEntries_MarkerProcs() == 0) {
    ShownIndex_MarkerDialog = -1;
    ShowNoMarker();
  } else {
    ShowMarker_MarkerDialog(ShownIndex_MarkerDialog);
  }
}

// From the past-the-end index n this shows the last marker; at index 0 the button is disabled.
void PrevAction() { ShowMarker_MarkerDialog(ShownIndex_MarkerDialog - 1); }

void NextAction() {
  // Past the last marker the index becomes the count and "- no marker -" is shown: with 5 markers,
  // Next from index 4 gives index 5.
  const int32_t n = GetEntries_MarkerProcs();
  if (ShownIndex_MarkerDialog + 1 >= n) {
    ShownIndex_MarkerDialog = n;
    ShowNoMarker();
    return;
  }
  ShowMarker_MarkerDialog(ShownIndex_MarkerDialog + 1);
}

// Lists into no buffer, whereas Copy_MarkerDialog passes its paste buffer.
void ListAction() { ListToNotebook_MarkerProcs(nullptr, false); }

void SwitchToWindow() {
  if (GetSelectionMode_ModDialog() == 1 || GetSelectionMode_ModDialog() == 2) return;
  ListSwitch_WindowSwitch(SwitchIndex);
}

// Closing the window only hides it; TRUE accepts the close.
bool HideDialog(int32_t) {
  Hide_ModDialog(D);
  return true;
}

// While the window is active, copy runs Copy_MarkerDialog.
void Activate() { Hook_SetCopyPaste_CopyToClipboard(true, Copy_MarkerDialog, false, NoProc_ModDialogUt); }

void RedrawAll() { ForceUpdate_ModDialog(D); }

// The "Switch to" list waits out of view until the switch lists are shown.
constexpr int32_t SwitchHiddenLeft = -400;
// Below the new marker's items, left of "Write to Notebook".
constexpr int32_t SwitchShownLeft = 4;

// RepositionItem_ModDialogUt takes an offset, so the distance from the current left edge is
// passed: from -400 to 4 moves it by 404. The vertical position stays.
void MoveSwitchItem(int32_t left) {
  DialogItem& it = *D->items[WindowSwitchItem_MarkerDialog];
  RepositionItem_ModDialogUt(D, WindowSwitchItem_MarkerDialog, left - it.frame.left, 0);
}

// Message 1 redraws, 2 and 3 apply colors or font, 5 brings the switch list into view and 6 moves
// it out again; others are ignored. TRUE in every case.
bool BroadcastCall(int32_t message) {
  switch (message) {
    case 1: RedrawAll(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5:
      MoveSwitchItem(SwitchShownLeft);
      RedrawAll();
      break;
    case 6:
      MoveSwitchItem(SwitchHiddenLeft);
      RedrawAll();
      break;
    default: break;
  }
  return true;
}

// Lays out every item, "New Marker" on the left from x 4 and "Edit Marker" from x 190; each call
// names the item and gives its first text and frame (x, y, width, height).
void FillDialog() {
  auto fill = [](int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
                 int32_t h) {
    FillTextField_ModDialogUt(D, item, kind, ConstStringRef(name, int32_t(std::strlen(name))), true,
                              ConstStringRef(text, int32_t(std::strlen(text))), x, y, w, h);
  };
  constexpr int32_t h = 16;
  // "New Marker" on the left, "Edit Marker" on the right.
  fill(NewMarkerHItem_MarkerDialog, Text_ItemKind, "NewMarkerH", "New Marker", 4, 22, 120, h);
  fill(NewMarkerItem_MarkerDialog, Button_ItemKind, "NewMarker", "Add Marker", 84, 40, 90, 18);
  fill(NewTextHItem_MarkerDialog, Text_ItemKind, "NewTextH", "Text", 4, 60, 40, h);
  fill(NewTextItem_MarkerDialog, EditText_ItemKind, "NewText", "", 44, 60, 130, h);
  fill(NewTraceHItem_MarkerDialog, Text_ItemKind, "NewTraceH", "Trace", 4, 80, 40, h);
  fill(NewTraceItem_MarkerDialog, List_ItemKind, "NewTrace", "Sweep", 44, 80, 130, h);
  fill(NewTimeHItem_MarkerDialog, Text_ItemKind, "NewTimeH", "Time", 4, 100, 40, h);
  fill(NewTimeItem_MarkerDialog, EditText_ItemKind, "NewTime", "", 44, 100, 130, h);
  fill(NewGetTimeItem_MarkerDialog, Button_ItemKind, "NewGetTime", "From Sweep", 84, 120, 90, 18);
  fill(OldMarkerHItem_MarkerDialog, Text_ItemKind, "OldMarkerH", "Edit Marker", 190, 22, 100, h);
  fill(MarkerToSweepItem_MarkerDialog, Button_ItemKind, "MarkerToSweep", "Show Sweep", 190, 40, 88, 18);
  fill(SweepToMarkerItem_MarkerDialog, Button_ItemKind, "SweepToMarker", "Show Marker", 282, 40, 88, 18);
  fill(OldMarkerIndexItem_MarkerDialog, Text_ItemKind, "OldMarkerIndex", "0 of 0", 294, 22, 76, h);
  fill(OldTextHItem_MarkerDialog, Text_ItemKind, "OldTextH", "Text", 190, 60, 40, h);
  fill(OldTextItem_MarkerDialog, EditText_ItemKind, "OldText", "", 230, 60, 120, h);
  fill(OldTraceHItem_MarkerDialog, Text_ItemKind, "OldTraceH", "Trace", 190, 80, 40, h);
  fill(OldTraceItem_MarkerDialog, List_ItemKind, "OldTrace", "Sweep", 230, 80, 120, h);
  fill(OldTimeHItem_MarkerDialog, Text_ItemKind, "OldTimeH", "Time", 190, 100, 40, h);
  fill(OldTimeItem_MarkerDialog, FramedText_ItemKind, "OldTime", "", 230, 100, 140, h);
  // The step buttons have no text; FillProcs gives them arrow icons.
  fill(PrevMarkerItem_MarkerDialog, Button_ItemKind, "PrevMarker", "", 354, 58, 16, 18);
  fill(NextMarkerItem_MarkerDialog, Button_ItemKind, "NextMarker", "", 354, 78, 16, 18);
  fill(DeleteMarkerItem_MarkerDialog, Button_ItemKind, "DeleteMarker", "Delete", 190, 120, 88, 18);
  fill(ListMarkersItem_MarkerDialog, Button_ItemKind, "ListMarkers", "Write to Notebook", 190, 144, 180, 18);
  fill(WindowSwitchItem_MarkerDialog, List_ItemKind, "WindowSwitch", "", SwitchHiddenLeft, 144, SwitchListWidth_DialogUt,
       18);
  // Buttons get justification 1; the two headings are bold.
  for (int32_t item : {NewMarkerItem_MarkerDialog, NewGetTimeItem_MarkerDialog, MarkerToSweepItem_MarkerDialog,
                       SweepToMarkerItem_MarkerDialog, DeleteMarkerItem_MarkerDialog, ListMarkersItem_MarkerDialog,
                       PrevMarkerItem_MarkerDialog, NextMarkerItem_MarkerDialog})
    D->items[item]->justification = 1;
  D->items[NewMarkerHItem_MarkerDialog]->textStyle = Bold_TextStyle;
  D->items[OldMarkerHItem_MarkerDialog]->textStyle = Bold_TextStyle;
}

// Entry 0 is "Sweep" and the trace entries follow, matching a marker number of 0 for the sweep and
// n for trace n.
void FillTraceList(int32_t item) {
  CreateMenuList_ModDialogUt(D, item, "");
  AddListItem_ModDialogUt(D, item, "Sweep");
  AppendTraceMenuList_TraceBuffer(D, item, false);
}

// Builds the two trace popups and the window switch list; passed to Initialize_ModDialog along
// with FillDialog.
void CreateMenus() {
  FillTraceList(NewTraceItem_MarkerDialog);
  FillTraceList(OldTraceItem_MarkerDialog);
  CreateMenuList_WindowSwitch(D, WindowSwitchItem_MarkerDialog);
}

// Binds items to variables and actions. Edit lengths are buffer size minus one, leaving room for
// the terminator: 79 characters for the texts and the time. Both the shown text and the shown
// trace run ChangeShown.
void FillProcs() {
  D->items[PrevMarkerItem_MarkerDialog]->drawItemProc = ArrowUp_ModDialogIcons;
  D->items[NextMarkerItem_MarkerDialog]->drawItemProc = ArrowDown_ModDialogIcons;
  FillProcField_ModDialogUt(D, NewMarkerItem_MarkerDialog, nullptr, AddMarkerAction, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, NewTextItem_MarkerDialog, NewText_MarkerDialog,
                                int32_t(sizeof NewText_MarkerDialog) - 1);
  FillProcField_ModDialogUt(D, NewTextItem_MarkerDialog, NewText_MarkerDialog, TrimNewText, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, NewTraceItem_MarkerDialog, &NewTrace, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, NewTimeItem_MarkerDialog, NewTime, int32_t(sizeof NewTime) - 1);
  FillProcField_ModDialogUt(D, NewTimeItem_MarkerDialog, NewTime, TrimNewTime, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, NewGetTimeItem_MarkerDialog, nullptr, TimeFromSweep, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, MarkerToSweepItem_MarkerDialog, nullptr, MarkerToSweep, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, SweepToMarkerItem_MarkerDialog, nullptr, SweepToMarker, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, DeleteMarkerItem_MarkerDialog, nullptr, DeleteAction, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, OldTextItem_MarkerDialog, ShownText_MarkerDialog,
                                int32_t(sizeof ShownText_MarkerDialog) - 1);
  FillProcField_ModDialogUt(D, OldTextItem_MarkerDialog, ShownText_MarkerDialog, ChangeShown, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, OldTraceItem_MarkerDialog, &OldTrace, ChangeShown, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, PrevMarkerItem_MarkerDialog, nullptr, PrevAction, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, NextMarkerItem_MarkerDialog, nullptr, NextAction, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ListMarkersItem_MarkerDialog, nullptr, ListAction, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, WindowSwitchItem_MarkerDialog, &SwitchIndex, SwitchToWindow, NoProc_ModDialogUt);
  // Only the activate, hide and broadcast procs are replaced; the others are passed back as they
  // were.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter, D->refusedFilter,
                     D->afterFilter, D->drawProc, HideDialog, BroadcastCall, D->executeGuard);
}

// Markers that an older data file kept in its sweeps wait for the set's
// marker tree, which is loaded after the data tree.
void TakeOldMarkers() {
  // Each waiting marker keeps its kind, trace and time. A failed add only writes its error to the
  // terminal, and the count is reset so the list is taken once.
  for (int32_t k = 0; k < OldMarkerCount_PulsedFile; ++k) {
    const OldMarker_PulsedFile& m = OldMarkers_PulsedFile[k];
    int32_t index = 0;
    char error[128] = "";
    if (!AddMarker_MarkerProcs(m.kind, m.trace, m.time, m.text, index, error)) WriteAlertLine_TermIO(error);
  }
  OldMarkerCount_PulsedFile = 0;
}

// The protocols and the batch link add markers as (solutions given, kind):
// a marker of a solution event without a kind of its own is a solution-index
// marker.
bool AddFromBelow(bool solutionsGiven, int32_t kind, double time, ConstStringRef text, StringRef errorText) {
  // Example: kind 0 with solutions given becomes 1, without them stays 0; any non-zero kind passes
  // unchanged. The marker always gets number 0 and goes through AddMarker_MarkerDialog so the
  // window follows.
  const int32_t k = kind != 0 ? kind : (solutionsGiven ? 1 : 0);
  int32_t index = 0;
  return AddMarker_MarkerDialog(k, 0, time, text, index, errorText);
}

}  // namespace

// Installs AddFromBelow and Reset_MarkerDialog in the MarkerDialog hooks after MarkerProcs is
// initialized.
void InitModule_MarkerDialog() {
  ShownIndex_MarkerDialog = -1;
  NewText_MarkerDialog[0] = '\0';
  ShownText_MarkerDialog[0] = '\0';
  NewTime[0] = '\0';
  NewTrace = OldTrace = 0;
  ClearRecord_ModDialogUt(D);
  InitModule_MarkerProcs();
  Hook_AddMarker_MarkerDialog = AddFromBelow;
  Hook_Reset_MarkerDialog = Reset_MarkerDialog;
}

// Does nothing when the window already exists.
bool Initialize_MarkerDialog() {
  if (D->isOpen) return true;
  const ConfigurationRecord& s = Settings_Setup;
  int32_t left = s.MarkerLeft;
  int32_t top = s.MarkerTop;
  // A saved position of 0,0 means none: the window goes under the control window, 23 below its
  // bottom.
  if (left == 0 && top == 0) {
    left = s.CtrlLeft;
    top = s.CtrlTop + s.CtrlHeight + 23;
  }
  if (!InitializeRecord_ModDialogUt(D, Items, false, true, "Markers", "Markers", s.DialogFont, s.DialogFontSize,
                                    LastItem_MarkerDialog, left, top + Height, Width, Height, 0)) {
    OK_Alert("Cannot setup Markers Dialog");
    return false;
  }
  // Builds the items through FillDialog and CreateMenus; FillProcs runs afterwards because it sets
  // fields of those items.
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateMenus, false, true, false, s.MarkerShow, false, "Markers")) {
    OK_Alert("Cannot initialize Markers Dialog");
    return false;
  }
  // Registered as the marker window among the setup's window dialogs.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::marker)] = D;
  FillProcs();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Markers");
  // Shows the first marker, if any, and sets the enabling.
  Reset_MarkerDialog();
  return true;
}

void Shutdown_MarkerDialog() { Shutdown_ModDialog(D); }

bool AddMarker_MarkerDialog(int32_t kind, int32_t number, double time, ConstStringRef text, int32_t& index,
                            StringRef errorText) {
  // The marker is stored first; the window only adjusts its index afterwards.
  if (!AddMarker_MarkerProcs(kind, number, time, text, index, errorText)) return false;
  if (D->isOpen) {
    // A marker before the shown one moves it one place on.
    if (ShownIndex_MarkerDialog >= 0 && index <= ShownIndex_MarkerDialog) ++ShownIndex_MarkerDialog;
    // Only the index text and enabling change, since the shown marker is the same record one place
    // later. Example: showing index 3 of 5 ("4 of 5"), a new marker at 2 gives index 4, "5 of 6".
    UpdateIndexText();
    SetEnabling();
  }
  return true;
}

// Old markers are merged first, so the marker shown below can be one of them. Index and texts are
// cleared even with no window; popups, time and items only while it exists.
void Reset_MarkerDialog() {
  TakeOldMarkers();
  ShownIndex_MarkerDialog = -1;
  NewText_MarkerDialog[0] = '\0';
  ShownText_MarkerDialog[0] = '\0';
  if (!D->isOpen) return;
  NewTrace = OldTrace = 0;
  NewTime[0] = '\0';
  SetItemText(OldTimeItem_MarkerDialog, "");
  if (GetEntries_MarkerProcs() > 0) {
    ShowMarker_MarkerDialog(0);
  } else {
    ShowNoMarker();
  }
  SetEnabling();
  if (D->isShown) ForceUpdate_ModDialog(D);
}

// The index is clamped into 0..n-1: -1 shows the first marker, and 7 with 5 markers shows index 4.
void ShowMarker_MarkerDialog(int32_t index) {
  const int32_t n = GetEntries_MarkerProcs();
  if (n == 0) {
    ShowNoMarker();
    return;
  }
  index = std::clamp(index, int32_t(0), n - 1);
  double time = 0.0;
  int32_t number = 0, kind = 0;
  // The text goes straight into the shown-text buffer bound to the edit item; the trace is clamped
  // to the popup's byte range.
  GetMarkerInfo_MarkerProcs(index, time, number, kind, ShownText_MarkerDialog);
  OldTrace = uint8_t(std::clamp(number, 0, 255));
  char text[80] = "";
  ToAltDate_RealTime(time, text, true, true);
  SetItemText(OldTimeItem_MarkerDialog, text);
  // Set before RedrawShown, which reads it for the index text and enabling.
  ShownIndex_MarkerDialog = index;
  RedrawShown();
}

void Copy_MarkerDialog() {
  // Returns at once when the option-copy hook reports it handled the copy.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  // Fills the text buffer "Edit.Paste" with the listing plus an empty line and hands it to the
  // clipboard.
  BufferDescriptor* buffer = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (buffer == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  ListToNotebook_MarkerProcs(buffer, false);
  Append_BufferText(buffer, "");
  PutPasteBuffer_ScrapUtil();
}
