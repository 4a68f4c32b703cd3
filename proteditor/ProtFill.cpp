/*
 * Builds the protocol editor window's lists and numeric rules, and maps insert-list positions to
 * event types. CreateMenuLists_ProtFill fills every list once. While doing so, AppendInsertList
 * records the entry numbers of the insert lists' optional entries in file-scope variables, which
 * UpdateEventLists_ProtFill later uses to enable and retitle those entries, so it must run after
 * the lists exist. The pool lists get numbered placeholders here, and UpdatePgfList_ProtFill and
 * UpdateProtocolList_ProtFill later overwrite them with names. Every filler first checks that its
 * item was laid out, so items missing from the layout are skipped silently.
 */
#include "proteditor/ProtFill.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "acquisition/TraceBuffer.h"
#include "amplifier/Amplifier.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfDialog.h"
#include "proteditor/ProtFillInternal.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtTree.h"
#include "runtime/Decode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "stimulus/Stim.h"

namespace {

// One row of the insert menu: its shown text and the event it inserts, or None for the title and
// the group headers.
struct InsertEntry {
  const char* text;
  uint8_t type;
};

constexpr uint8_t None = InvalidEvent_ProtTree;

// Index 0 is each list's own title ("Insert After", "Insert Before").
constexpr InsertEntry InsertMenu[InsertEntries_ProtFill] = {
    {nullptr, None},
    {"Protocol Sequence", None},
    {"   Break", BreakEvent_ProtTree},
    {"   Chain Protocol", ChainEvent_ProtTree},
    {"   Clear Key", ClearKeyEvent_ProtTree},
    {"   Goto", GotoEvent_ProtTree},
    {"   Goto_Mark", GotoMarkEvent_ProtTree},
    {"   IF...Then", IfEvent_ProtTree},
    {"   ElseIf...Then", ElsifEvent_ProtTree},
    {"   Else", ElseEvent_ProtTree},
    {"   Launch", LaunchEvent_ProtTree},
    {"   Macro Command", CommandEvent_ProtTree},
    {"   Repeat", RepeatEvent_ProtTree},
    {"   Switch Window", SwitchEvent_ProtTree},
    {"   Wait", WaitEvent_ProtTree},
    {"Acquisition", None},
    {"   Acquire Each Sweep", SweepEvent_ProtTree},
    {"   Acquire Properties", AcquireEvent_ProtTree},
    {"   Acquire Series", SeriesEvent_ProtTree},
    {"   Set Sweep Label", SweepLabelEvent_ProtTree},
    {"   Test Pulse", TestPulseEvent_ProtTree},
    {"Hardware", None},
    {"   Amplifier", AmplifierEvent_ProtTree},
    {"   Serial Output", SerialEvent_ProtTree},
    {"   Set DAC", SetDacEvent_ProtTree},
    {"   Set Digital Bit", SetOneDigEvent_ProtTree},
    {"   Set Digital Word", SetAllDigEvent_ProtTree},
    {"   Set Solution Changer", SolChangerEvent_ProtTree},
    {"Data/Display", None},
    {"   Analysis", AnalysisEvent_ProtTree},
    {"   Digital Filters", DigFilterEvent_ProtTree},
    {"   Display Properties", SetOsciEvent_ProtTree},
    {"   Export", ExportEvent_ProtTree},
    {"   File Operation", FileEvent_ProtTree},
    {"   Replay", ReplayEvent_ProtTree},
    {"   Trace Buffer", TraceBufferEvent_ProtTree},
    {"Value/Parameter", None},
    {"   PGF Parameters", SetPgfEvent_ProtTree},
    {"   Set Solutions", SolutionsEvent_ProtTree},
    {"   Set Value", ValueEvent_ProtTree},
    {"Messages", None},
    {"   Annotation", CommentEvent_ProtTree},
    {"   Beep", BeepEvent_ProtTree},
    {"   Write Icon Value", WriteValueEvent_ProtTree},
    {"Extensions", None},
    {"   LockIn", LockInEvent_ProtTree},
    {"   Rastova", RastovaEvent_ProtTree},
    {"   Photometry", PhotometryEvent_ProtTree},
    {"E-Chem Methods", None},
    {"   Cyclic Voltammetry", CvEvent_ProtTree},
    {"   Impedance Spectroscopy", EisEvent_ProtTree},
    {"   Open Circuit Potential", OcpEvent_ProtTree},
    {"   Square Wave Voltammetry", SqrVoltammEvent_ProtTree},
};

}  // namespace

// Only indexes 1..52 return text; 0 gives nullptr because the title row has none. Example: index 2
// gives "   Break".
const char* InsertEntryText_ProtFill(int32_t index) {
  return index >= 1 && index < InsertEntries_ProtFill ? InsertMenu[index].text : nullptr;
}

// The 0-based list selection equals the table index because the title is list entry 1. Example:
// selection 2 gives BreakEvent_ProtTree, and selection 1 ("Protocol Sequence") gives None.
uint8_t SelectionToEvent_ProtFill(int32_t selection) {
  return selection >= 0 && selection < InsertEntries_ProtFill ? InsertMenu[selection].type : None;
}

// ---------------------------------------------------------------------------
// Lists and number rules of the window.

namespace {

// Every helper below works on the one protocol editor dialog record.
DialogRecord* D() { return &Dialog_ProtDialog; }

// Returns nullptr before the items are allocated or outside 0..lastItem, so callers never index
// past the item array.
DialogItem* It(int32_t item) {
  DialogRecord* d = D();
  if (d->items == nullptr || item < 0 || item > d->lastItem) return nullptr;
  return d->items[item];
}

// An item counts as laid out when it exists and its kind is known; the lists and drag rules of
// other items are skipped.
bool Laid(int32_t item) {
  const DialogItem* it = It(item);
  return it != nullptr && it->kind != NotKnown_ItemKind;
}

// The text must not be null, because strlen is taken; the null title row of InsertMenu is
// therefore never passed here.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Recreates the list with an empty title and adds the entries in order; an empty entry list leaves
// a fresh list for Numbered or ValueNames to fill.
void List(int32_t item, std::initializer_list<const char*> entries) {
  if (!Laid(item)) return;
  CreateMenuList_ModDialogUt(D(), item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D(), item, Ref(e));
}

// Entry numbers (1-based) of the insert lists' optional entries.
int32_t TestpulseListItem = 0;
int32_t AmplifierListItem = 0;
int32_t LockInListItem = 0;
int32_t SECM_ListItem = 0;
int32_t PhotometryListItem = 0;

// The chart program stops at index 47 (Photometry), leaving out the E-Chem Methods group. The
// list's 1-based entry number is index + 1 because the title is entry 1. Example: Test Pulse at
// index 20 is entry 21. Both insert lists store the same numbers.
void AppendInsertList(int32_t item) {
  const int32_t last = ProgramKind_StimBase == KindChart_StimBase ? 47 : InsertEntries_ProtFill - 1;
  for (int32_t index = 1; index <= last; ++index) {
    AddListItem_ModDialogUt(D(), item, Ref(InsertMenu[index].text));
    const int32_t entry = index + 1;
    switch (InsertMenu[index].type) {
      case TestPulseEvent_ProtTree: TestpulseListItem = entry; break;
      case AmplifierEvent_ProtTree: AmplifierListItem = entry; break;
      case LockInEvent_ProtTree: LockInListItem = entry; break;
      case RastovaEvent_ProtTree: SECM_ListItem = entry; break;
      case PhotometryEvent_ProtTree: PhotometryListItem = entry; break;
      default: break;
    }
  }
}

// Amplifier is enabled for program kinds up to 2 and Test Pulse up to 1. Imaging takes precedence
// over Photometry for the entry's title. With neither configured, the entry reads
// "Photometry/Imaging" and is disabled.
void UpdateEventList(int32_t item) {
  if (!Laid(item)) return;
  const ConfigurationRecord& c = Settings_Setup;
  DialogRecord* d = D();
  EnableItemInList_ModDialogUt(d, item, AmplifierListItem, ProgramKind_StimBase <= 2);
  EnableItemInList_ModDialogUt(d, item, TestpulseListItem, ProgramKind_StimBase <= 1);
  EnableItemInList_ModDialogUt(d, item, LockInListItem, c.LockInOn);
  EnableItemInList_ModDialogUt(d, item, SECM_ListItem, c.SECM);
  const char* photo = c.ImagingKind != 0 ? "   Imaging" : c.PhotoKind != 0 ? "   Photometry" : "   Photometry/Imaging";
  ChangeListText_ModDialogUt(d, item, PhotometryListItem, Ref(photo));
  EnableItemInList_ModDialogUt(d, item, PhotometryListItem, c.ImagingKind != 0 || c.PhotoKind != 0);
}

// Entries 2..33 of a pool list: the name of entry i, or the fallback, disabled.
void UpdatePoolList(int32_t item, const char* fallback, bool (*name)(int32_t i, StringRef text)) {
  // Nothing changes while acquiring or while a protocol runs.
  if (!Laid(item) || State_StimBase.Acquiring || State_StimBase.ProtocolRunning) return;
  // Entries 2..33 hold pool slots 1..32; entry 1 is the title set by PoolListEntries.
  for (int32_t i = 1; i <= 32; ++i) {
    char text[80] = "";
    // 79 of the 80 bytes are offered, keeping room for the terminator.
    const bool found = name(i, StringRef(text, 79));
    if (!found) {
      // Unnamed slots show the fallback plus the slot number and are disabled.
      Assign_Strings(text, Ref(fallback));
      Integer_Decode(i, text, 0);
    }
    ChangeListText_ModDialogUt(D(), item, i + 1, ConstStringRef(text, Length_Strings(text)));
    EnableItemInList_ModDialogUt(D(), item, i + 1, found);
  }
}

// A list of numbered entries: prefix + first .. prefix + last.
void Numbered(int32_t item, const char* prefix, int32_t first, int32_t last) {
  for (int32_t k = first; k <= last; ++k) {
    char text[80] = "";
    Assign_Strings(text, Ref(prefix));
    Integer_Decode(k, text, 0);
    AddListItem_ModDialogUt(D(), item, ConstStringRef(text, Length_Strings(text)));
  }
}

// The count is clamped to 0..32, and each name is read as a 31-character fixed field.
void ValueNames(int32_t item) {
  const int32_t n = std::clamp<int32_t>(Settings_Setup.ShownListValues, 0, 32);
  for (int32_t k = 0; k < n; ++k)
    AddListItem_ModDialogUt(D(), item, ConstStringRef(Settings_Setup.ValueName[k], 31));
}

// Builds nothing in the chart program. Program kinds up to KindAnalysis_StimBase get the
// patch-clamp lists; the others get potentiostat modes and two fixed amplifiers.
void AmplifierLists() {
  const ConfigurationRecord& c = Settings_Setup;
  if (ProgramKind_StimBase == KindChart_StimBase) return;
  const bool patchClamp = ProgramKind_StimBase <= KindAnalysis_StimBase;
  if (!patchClamp)
    List(86, {"Standby", "OCP", "Potentiostatic", "Galvanostatic"});
  else if (c.ActiveAmpl != 0)
    List(86, {"In Out", "On Cell", "Out Out", "Whole Cell"});
  else
    List(86, {"C-Clamp", "V-Clamp"});
  // When current clamp is allowed, "C-Clamp" becomes a fifth mode after the four recording
  // configurations of an active amplifier.
  if (patchClamp && c.ActiveAmpl != 0 && AllowCCMode_Amplifier() && Laid(86)) AddListItem_ModDialogUt(D(), 86, "C-Clamp");
  if (patchClamp) {
    List(76, {"Keep Amplifier", "Set Amplifier"});
    // A third choice is offered only when probes are configured.
    if (c.Probes > 0 && Laid(76)) AddListItem_ModDialogUt(D(), 76, "For all Active");
  }
  if (Laid(75)) {
    CreateMenuList_ModDialogUt(D(), 75, "");
    if (patchClamp)
      Numbered(75, "Amplifier ", 1, std::max<int32_t>(c.AmplBoards, 1));
    else
      Numbered(75, "Amplifier-", 1, 2);
  }
  // The probe action and probe number lists are built only with more than one probe.
  if (patchClamp && c.Probes > 1) {
    List(74, {"Keep Position", "Set Probe", "Set Position", "Set Next Position"});
    if (Laid(73)) {
      CreateMenuList_ModDialogUt(D(), 73, "");
      Numbered(73, "", 1, c.Probes);
    }
  }
  List(83, {"Auto Filter: keep", "Auto Filter: ON", "Auto Filters: OFF"});
}

// Builds 35 entries: the title, 32 numbered placeholders, a separator and "Select by index".
// UpdatePoolList later renames placeholders 2..33.
void PoolListEntries(int32_t item, const char* title, const char* fallback) {
  if (!Laid(item)) return;
  CreateMenuList_ModDialogUt(D(), item, "");
  AddListItem_ModDialogUt(D(), item, Ref(title));
  for (int32_t i = 1; i <= 32; ++i) {
    char text[40] = "";
    Assign_Strings(text, Ref(fallback));
    Integer_Decode(i, text, 0);
    AddListItem_ModDialogUt(D(), item, ConstStringRef(text, Length_Strings(text)));
  }
  AddListItem_ModDialogUt(D(), item, "-");
  AddListItem_ModDialogUt(D(), item, "Select by index");
}

// Display format codes passed on to FillDragField_ModDialogUt.
constexpr uint8_t Integer = 0;
constexpr uint8_t Fixed = 1;
constexpr uint8_t Engineering = 3;

// Thin wrapper over FillDragField_ModDialogUt that skips items not laid out; dashes is passed on
// as 2, otherwise 0.
void Drag(int32_t item, const char* unit, uint8_t format, ValueType type, int32_t width, int32_t digits,
          double increment, double minimum, double maximum, double factor, bool step, bool dashes) {
  if (!Laid(item)) return;
  FillDragField_ModDialogUt(D(), item, Ref(unit), format, type, width, digits, increment, minimum, maximum, factor,
                            step, dashes ? 2 : 0);
}

}  // namespace

// Order matters. The insert lists must exist before UpdateEventLists_ProtFill, and list 100 is
// emptied just before CheckMaxDigBits_ProtFill pads it back to 16 entries.
void CreateMenuLists_ProtFill() {
  for (int32_t item : {InsertAfter_ProtFill, InsertBefore_ProtFill}) {
    if (!Laid(item)) continue;
    CreateMenuList_ModDialogUt(D(), item, "");
    AddListItem_ModDialogUt(D(), item, Ref(item == InsertAfter_ProtFill ? "Insert After" : "Insert Before"));
    AppendInsertList(item);
  }
  List(151, {"Set in Next Sweep", "Set in Selected Sweep"});
  List(61, {"Absolute", "Relative", "Resume Icon", "Key", "Comment Alert"});
  List(125, {"Repeat Counts", "Repeat Indefinite"});
  List(248, {"End Protocol", "End Repeat", "End If"});
  AmplifierLists();
  List(116, {"Write to Notebook: keep", "Write to Notebook: ON", "Write to Notebook: OFF"});
  List(242, {"Overlay Sweeps: keep", "Overlay Sweeps: ON", "Overlay Sweeps: OFF"});
  List(243, {"Overlay Series: keep", "Overlay Series: ON", "Overlay Series: OFF"});
  List(244, {"Subtract Zero: keep", "Subtract Zero: ON", "Subtract Zero: OFF"});
  List(245, {"Subtract Leaks: keep", "Subtract Leaks: ON", "Subtract Leaks: OFF"});
  List(246, {"Show Leaks: keep", "Show Leaks: ON", "Show Leaks: OFF"});
  List(247, {"Show Tree Info: keep", "Show Tree Info: ON", "Show Tree Info: OFF"});
  List(254, {"Store Data: keep", "Store Data: ON", "Store Data: OFF"});
  List(255, {"Save after Break: keep", "Save after Break: ON", "Save after Break: OFF"});
  List(175, {"Icon Value", "Icon Text"});
  List(130, {});
  // Lists Target Amplifier 1..AmplBoards, with at least one entry.
  if (Laid(130)) Numbered(130, "Target Amplifier ", 1, std::max<int32_t>(Settings_Setup.AmplBoards, 1));
  List(191, {});
  if (Laid(191)) Numbered(191, "PgfParameter-", 1, 10);
  List(192, {"=", "increase by", "decrease by", "multiply by", "devide by", "= value", "inc by value", "dec by value",
             "mul by value", "div by value"});
  List(193, {});
  if (Laid(193)) ValueNames(193);
  List(184, {"Analysis: Keep", "Analysis: Use Given Method", "Analysis: Use Selected Method",
             "Analysis: Auto Stim Control - Pool", "Analysis: Auto Stim Control - Assigned", "Analysis: No Analysis"});
  List(189, {"No Wipe", "Wipe All Graphs"});
  if (Laid(189)) Numbered(189, "Wipe Graph ", 1, 16);
  List(296, {"Absolute Position", "Relative Position"});
  // The probe scanner's service offers no scan modes in this program.
  List(301, {});
  List(305, {"Nothing", "Root", "Group", "Series", "Sweep", "Trace"});
  List(306, {"Select Last", "Select Present", "Select Next", "Replay Last", "Replay Present", "Replay Next"});
  List(137, {"Off"});
  if (Laid(137)) Numbered(137, "Solution-", 1, 16);
  // The window-switch list is filled through the hook installed by the application.
  if (Laid(150)) Hook_CreateMenuList_WindowSwitch(D(), 150);
  List(100, {});
  CheckMaxDigBits_ProtFill();
  List(142, {});
  if (Laid(142)) {
    // The two user parameter names come first, then a separator, then the value names.
    AddListItem_ModDialogUt(D(), 142, ConstStringRef(Settings_Setup.UserParam1.name, 31));
    AddListItem_ModDialogUt(D(), 142, ConstStringRef(Settings_Setup.UserParam2.name, 31));
    AddListItem_ModDialogUt(D(), 142, "-");
    ValueNames(142);
  }
  List(143, {});
  if (Laid(143))
    for (int32_t k = 0; k <= MaxParamsM1_Amplifier(); ++k) {
      char text[80] = "";
      ParamMenuName_Amplifier(k, text);
      AddListItem_ModDialogUt(D(), 143, ConstStringRef(text, Length_Strings(text)));
    }
  List(146, {"=", "increase by", "multiply by", "modulo", "keep", "= item", "inc by item", "dec by item",
             "mul by item", "div by item", "= param", "inc by param", "dec by param", "mul by param", "div by param",
             "= value", "inc by value", "dec by value", "mul by value", "div by value", "= analysis",
             "inc by analysis", "dec by analysis", "mul by analysis", "div by analysis", "= equation", "= input",
             "= batch comm. value"});
  List(144, {});
  if (Laid(144)) ValueNames(144);
  List(145, {});
  if (Laid(145)) Numbered(145, "Analysis-", 1, 32);
  List(147, {"don't copy", "copy to item", "add to item ", "multiply to item"});
  // With more than 16 traces, item 196 becomes a trace chooser list; otherwise it stays a filter
  // frequency drag field.
  if (AlternateDigFilter_ProtFill() && Laid(196)) {
    CreateMenuList_ModDialogUt(D(), 196, "");
    AppendTraceMenuList_TraceBuffer(D(), 196, true, "");
  }
  // Shown traces are clamped to 0..32. List 278 holds the source traces, a separator and four
  // buffers.
  const int32_t traces = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  if (Laid(278)) {
    CreateMenuList_ModDialogUt(D(), 278, "");
    Numbered(278, "Source Trace-", 1, traces);
    AddListItem_ModDialogUt(D(), 278, "-");
    Numbered(278, "Source Buffer-", 1, 4);
  }
  List(279, {});
  if (Laid(279)) Numbered(279, "Buffer-", 1, 4);
  List(280, {"no operation", "add to", "subtract from", "accumulate in", "deaccumulate from"});
  List(281, {"no replace"});
  if (Laid(281)) Numbered(281, "Replace Trace-", 1, traces);
  List(285, {"no operation", "Scale", "Equation"});
  List(286, {"Trace", "Buffer"});
  if (Laid(96)) {
    CreateMenuList_ModDialogUt(D(), 96, "");
    DacList_DialogUt(D(), 96, false, false, false, false, false);
  }
  List(262, {"ADC", "Digital In", "Parameter", "Analysis", "Value", "Key", "Icon Value", "Repeat Count",
             "Sweep Count", "Last Sweep", "Sweep Aborted", "Selection Failed", "Break Alert", "Batch Comm.",
             "Serial Comm.", "Series Name", "Overflow", "TRUE", "FALSE"});
  List(265, {"ADC", "Digital In", "Parameter", "Analysis", "Value", "Number", "TRUE", "FALSE"});
  // Both IF channel lists get MaxIfChanM1_ProtFill() + 1 entries, "Channel k" followed by four
  // blanks.
  for (int32_t item : {261, 264}) {
    if (!Laid(item)) continue;
    CreateMenuList_ModDialogUt(D(), item, "");
    for (int32_t k = 0; k <= MaxIfChanM1_ProtFill(); ++k) {
      char text[32] = "Channel ";
      Integer_Decode(k + 1, text, 0);
      Concat_Strings(text, "    ");
      AddListItem_ModDialogUt(D(), item, ConstStringRef(text, Length_Strings(text)));
    }
  }
  List(272, {"contains", "contains not"});
  List(260, {">", "<", "ABS >", "ABS <", "=", "<>", "MOD", "invalid"});
  // Matches AppendInsertList: the chart program has no E-Chem Methods panes.
  if (ProgramKind_StimBase != KindChart_StimBase) CreateMethodLists_ProtFill(D(), FirstMethodItem_ProtFill);
  // Placeholders only; the names come from UpdatePgfList_ProtFill and UpdateProtocolList_ProtFill.
  PoolListEntries(48, "Select PGF-Template", "pgf-");
  PoolListEntries(155, "Select Protocol:", "Protocol-");
  if (Laid(WindowSwitch_ProtFill)) Hook_CreateMenuList_WindowSwitch(D(), WindowSwitch_ProtFill);
}

// Relies on the entry numbers recorded when CreateMenuLists_ProtFill built the insert lists.
void UpdateEventLists_ProtFill() {
  UpdateEventList(InsertBefore_ProtFill);
  UpdateEventList(InsertAfter_ProtFill);
}

// The lambda captures nothing, so it converts to UpdatePoolList's function pointer. It returns
// false for an empty slot, and the sequence name is read as a 31-character field.
void UpdatePgfList_ProtFill() {
  UpdatePoolList(48, "pgf-", [](int32_t i, StringRef text) {
    const StimulationRecord* s = GetIndexedSequence_PgfDialog(i);
    if (s == nullptr) return false;
    Assign_Strings(text, ConstStringRef(s->EntryName, 31));
    return true;
  });
}

void UpdateProtocolList_ProtFill() {
  UpdatePoolList(155, "Protocol-", [](int32_t i, StringRef text) {
    const ProtocolRecord* p = GetProtocol_ProtBase(i);
    if (p == nullptr) return false;
    Assign_Strings(text, ConstStringRef(p->Name, 31));
    return true;
  });
}

// Returns the larger of ShownListValues - 1 and the highest parameter index. Example: 10
// parameters (index 9) and 16 values give 15, i.e. 16 channels; 5 values give 9.
int32_t MaxIfChanM1_ProtFill() {
  const int32_t parameters = MaxParamsM1_Amplifier();
  const int32_t values = Settings_Setup.ShownListValues;
  return values > parameters ? values - 1 : parameters;
}

void CheckMaxDigBits_ProtFill() {
  // The highest digital output bit is clamped to 0..15.
  const int32_t n = std::clamp<int32_t>(State_StimBase.MaxDigOutBit, 0, 15);
  if (Laid(100)) {
    DialogItem* list = It(100);
    // Pads the list to 16 entries so that every line below has an entry to change.
    for (int32_t k = list->specific.list.count; k < 16; ++k) AddListItem_ModDialogUt(D(), 100, "");
    for (int32_t k = 0; k < 16; ++k) {
      char text[16] = "";
      if (k <= n) {
        Assign_Strings(text, "Dig-");
        Integer_Decode(k, text, 0);
      }
      ChangeListText_ModDialogUt(D(), 100, k + 1, ConstStringRef(text, Length_Strings(text)));
      EnableItemInList_ModDialogUt(D(), 100, k + 1, k <= n);
    }
  }
  // The bit boxes show n + 1 digits, one per line, which is 8 in the example above.
  for (int32_t item : {103, 104})
    if (Laid(item)) It(item)->digits = int16_t(n + 1);
}

// The same test decides, in CreateMenuLists_ProtFill and FillDragFields_ProtFill, whether item 196
// is a list or a number.
bool AlternateDigFilter_ProtFill() { return Settings_Setup.ShownTraces > 16; }

void FillDragFields_ProtFill() {
  // The largest single-precision value serves as the open upper bound of the capacitance and
  // conductance fields.
  const double largestReal = 3.402823466E38;
  // Protocol index ranges over 1..2147483647 with step 1.
  Drag(ProtIndex_ProtFill, "", Integer, Int32Value, 6, 0, 1, 1, 2147483647, 1, false, false);
  // Delay-type fields run from 0 to 3600 s in 0.01 s steps; item 128 below also allows negative
  // times.
  for (int32_t item : {41, 63, 126}) Drag(item, " s", Engineering, LongRealValue, 7, 6, 0.01, 0, 3600, 1, true, false);
  Drag(128, " s", Engineering, LongRealValue, 7, 6, 0.01, -3600, 3600, 1, true, false);
  Drag(66, " s", Engineering, LongRealValue, 9, 8, 0.001, 0, 1, 1, true, false);
  Drag(110, " F", Engineering, LongRealValue, 8, 7, 0, 0, largestReal, 1, true, true);
  for (int32_t item : {112, 114}) Drag(item, " S", Engineering, LongRealValue, 8, 7, 0, 0, largestReal, 1, true, true);
  for (int32_t item : {87, 90}) Drag(item, "", Integer, LongRealValue, 7, 0, 1, 0, 1200, 1, false, false);
  Drag(92, "", Integer, Int32Value, 6, 0, 1, 0, 7, 1, false, false);
  Drag(98, " V", Fixed, LongRealValue, 9, 3, 0.001, -10, 10, 1, true, false);
  Drag(105, "", Integer, Int16Value, 6, 0, 1, 0, 65535, 1, false, false);
  Drag(123, "", Integer, Int32Value, 5, 0, 1, 1, 32767, 1, false, false);
  for (int32_t item : {134, 136}) Drag(item, "", Integer, Int32Value, 9, 0, 1, 0, 2147483647, 1, false, false);
  Drag(140, "", Engineering, LongRealValue, 9, 8, 0, -1.797693134862314E308, 1.797693134862314E308, 1, true, false);
  Drag(190, "", Engineering, LongRealValue, 9, 8, 0, -1.0E32, 1.0E32, 1, true, false);
  Drag(44, "", Integer, Int32Value, 6, 0, 1, 1, 2147483647, 1, false, false);
  // The filter frequencies; beyond 16 traces 196 is the channel chooser, a list of byte positions.
  for (int32_t item = 194; item <= 232; item += 2)
    if (item != 196 || !AlternateDigFilter_ProtFill())
      Drag(item, "", Engineering, RealValue, 8, 7, 0, -1.0E32, 1.0E32, 1, true, false);
  for (int32_t item : {267, 268, 287, 288})
    Drag(item, "", Engineering, LongRealValue, 9, 8, 0.01, -1.0E32, 1.0E32, 1, true, false);
  // Starts with the voltage unit; HoldingUnit_ProtFillInternal(true) switches item 82 to the
  // current unit.
  HoldingUnit_ProtFillInternal(false);
  for (int32_t item : {292, 293, 294, 295})
    Drag(item, " \xB5m", Fixed, LongRealValue, 10, 3, 0.001, -1.0E32, 1.0E32, 1000000, true, false);
  // The method panes' rules are set in edit mode at their own item numbers, but not for the chart
  // program.
  if (ProgramKind_StimBase != KindChart_StimBase) FillMethodDragFields_ProtFill(D(), false, FirstMethodItem_ProtFill);
}

// Item 82 holds within -1..1 in either unit; only the unit text changes between " A" and " V".
void HoldingUnit_ProtFillInternal(bool current) {
  Drag(82, current ? " A" : " V", Engineering, LongRealValue, 9, 8, 0, -1, 1, 1, true, false);
}
