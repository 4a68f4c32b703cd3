/*
 * Builds the Parameters window's items from constant row tables, one per level, and lays them out
 * either as panes or as the collapsed view. Each parameter takes three consecutive items: the
 * value, its title check box at value + 1 and its line-feed box at value + 2. Rows whose
 * program-kind condition fails are never made. DefinedItems records what the last fill made, and
 * Defined_ShowPulsedFill and all layout code consult it. ShowPaneItems_ShowPulsedFill saves paned
 * positions in OldLeft/OldTop before the collapsed view moves flagged rows into one column, and
 * restores them when a pane returns.
 */
#include "browser/ShowPulsedFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "appenv/MacEnv.h"
#include "runtime/Decode.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/WindowSwitch.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "potpanels/ShowAmplifier.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

// Reset by GetDialogSize_ShowPulsedFill; rider spacing and pane rectangles are sized from it.
int32_t DialogWidth_ShowPulsedFill = 752;
int32_t DialogHeight_ShowPulsedFill = 0;
// The paned position of each item by number; slot 0 holds the window's width and height instead.
int16_t OldLeft_ShowPulsedFill[912] = {};
int16_t OldTop_ShowPulsedFill[912] = {};
// TRUE while the solution title boxes are shortened, so each shortening and widening is applied
// only once.
bool EditSolActive_ShowPulsedFill = false;
// The width the shortened title boxes give up: 46 scaled by the screen factor at each fill.
int32_t EditWidth_ShowPulsedFill = 46;

namespace {

DialogRecord* D() { return &Dialog_ShowPulsed; }
// The same guard as showpulsed::Item: null before items exist or outside 0..910.
DialogItem* Item(int32_t item) {
  return item >= 0 && item <= LastItem_ShowPulsedBase && D()->items != nullptr ? ItemVector_ShowPulsedBase[item]
                                                                                 : nullptr;
}
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Next free slot in TitleItemsList_ShowPulsedBase, reset by each fill.
int32_t TitleItemsIndex = 0;
// Which items the last fill defined.
bool DefinedItems[LastItem_ShowPulsedBase + 1] = {};

// When a parameter row is part of the window.
enum Condition : uint8_t { Always, Kinds01, Kind2, Kinds012, Kinds013, Secm };

bool Holds(Condition c) {
  // Program kind 3, for example, takes Always, Kinds013 and, with SECM on, Secm rows, but no
  // Kinds01, Kind2 or Kinds012 rows.
  const uint8_t kind = ProgramKind_StimBase;
  switch (c) {
    case Kinds01: return kind == 0 || kind == 1;
    case Kind2: return kind == 2;
    case Kinds012: return kind <= 2;
    case Kinds013: return kind == 0 || kind == 1 || kind == 3;
    case Secm: return Settings_Setup.SECM;
    default: return true;
  }
}

// IntFormat rows get int32 fields, EngFormat rows double fields, and NoFormat rows keep their
// plain item.
enum Format : uint8_t { NoFormat, IntFormat, EngFormat };

// One parameter row: value item, title, item kind, number format, unit and the condition that
// makes it part of the window. A negative item marks a column break instead.
struct Row {
  int16_t item;
  const char* label;
  uint8_t kind;
  Format format;
  const char* unit;
  Condition condition;
};

constexpr uint8_t FT = FramedText_ShowPulsedFill, FN = FramedNumber_ShowPulsedFill, ET = EditText_ShowPulsedFill,
                  US = User_ShowPulsedFill;

// Items step by 3 because each row takes three items; the fill follows table order, so a table may
// list items out of numeric order.
constexpr Row RootRows[] = {
    {21, "Date", FT, NoFormat, "", Always},
    {24, "Entries", FN, IntFormat, "", Always},
    {27, "Program Version", FT, NoFormat, "", Always},
    {60, "Text", US, NoFormat, "", Always},
};

constexpr Row GroupRows[] = {
    {63, "Header", FT, NoFormat, "", Always},        {66, "Label", ET, NoFormat, "", Always},
    {69, "Count", FN, IntFormat, "", Always},        {72, "Entries", FN, IntFormat, "", Always},
    {75, "Exp. Number", FN, IntFormat, "", Always},  {138, "Text", US, NoFormat, "", Always},
    {78, "MatrixWidth", FN, EngFormat, "m", Secm},   {81, "MatrixHeight", FN, EngFormat, "m", Secm},
};

constexpr Row SeriesRows[] = {
    {141, "Header", FT, NoFormat, "", Always},      {144, "Label", ET, NoFormat, "", Always},
    {147, "Count", FN, IntFormat, "", Always},      {150, "Entries", FN, IntFormat, "", Always},
    {153, "Number Sweeps", FN, IntFormat, "", Always}, {156, "User Name", FT, NoFormat, "", Always},
    {159, "Date", FT, NoFormat, "", Always},        {162, "Time", FT, NoFormat, "", Always},
    {165, "Timer", FT, NoFormat, "", Always},       {168, "Aux1", FN, EngFormat, "", Always},
    {171, "Aux2", FN, EngFormat, "", Always},       {174, "Aux3", FN, EngFormat, "", Kinds013},
    {177, "Aux4", FN, EngFormat, "", Kinds013},     {180, "Aux5", FN, EngFormat, "", Kinds013},
    {189, "Aux6", FN, EngFormat, "", Kinds013},     {186, "Method", FT, NoFormat, "", Always},
    {183, "Comment", US, NoFormat, "", Always},
};

constexpr Row SweepRows[] = {
    {252, "Header", FT, NoFormat, "", Always},         {255, "Label", ET, NoFormat, "", Always},
    {258, "Count", FN, IntFormat, "", Always},         {261, "Entries", FN, IntFormat, "", Always},
    {264, "Stim. Count", FN, IntFormat, "", Always},   {267, "Time", FT, NoFormat, "", Always},
    {270, "Timer", FT, NoFormat, "", Always},          {273, "Temperature", FN, EngFormat, " C", Always},
    {282, "User1", FN, EngFormat, "", Always},         {285, "User2", FN, EngFormat, "", Always},
    {279, "RMS-Noise", FN, EngFormat, " A", Kinds01},  {276, "Pipette Pressure", FN, EngFormat, "", Kinds01},
    {291, "Digital In", FT, NoFormat, "", Always},     {288, "Digital Out", FT, NoFormat, "", Always},
};

// A column break: the rows after it go to column 2 (or 3).
constexpr int16_t Column2 = -2;
constexpr int16_t Column3 = -3;
constexpr int16_t Column2Kinds01 = -4;  // the trace's column 2 starts later in kinds 0 and 1
constexpr int16_t Column2Kinds23 = -5;

// Some items appear twice under exclusive conditions, and RowOf picks the one that holds: item 393
// is "Amplifier Mode" in kind 2 and "Recording Mode" in kinds 0 and 1. Only one column-2 marker
// breaks per kind: kinds 0 and 1 start column 2 at Zero Offset, other kinds at Y-range.
constexpr Row TraceRows[] = {
    {369, "Header", FT, NoFormat, "", Always},
    {372, "Label", ET, NoFormat, "", Always},
    {375, "Count", FN, IntFormat, "", Always},
    {378, "Data Points", FN, IntFormat, "", Always},
    {480, "File Offset", FT, NoFormat, "", Always},
    {381, "Average Count", FN, IntFormat, "", Always},
    {384, "Leak Count", FN, IntFormat, "", Kinds01},
    {387, "Leak Traces", FN, IntFormat, "", Kinds01},
    {393, "Recording Mode", FT, NoFormat, "", Kinds01},
    {393, "Amplifier Mode", FT, NoFormat, "", Kind2},
    {396, "Amplifier", FT, NoFormat, "", Kinds012},
    {390, "Data Kind", FT, NoFormat, "", Always},
    {399, "Data Format", FT, NoFormat, "", Always},
    {402, "Data Factor", FN, EngFormat, "", Always},
    {405, "Time Offset", FN, EngFormat, "", Always},
    {411, "Y-unit", FT, NoFormat, "", Always},
    {414, "X-unit", FT, NoFormat, "", Always},
    {417, "X-interval", FN, EngFormat, "", Always},
    {420, "X-start", FN, EngFormat, "", Always},
    {426, "Y-Offset", FN, EngFormat, "", Always},
    {Column2Kinds23, "", FT, NoFormat, "", Always},
    {423, "Y-range", FN, EngFormat, "", Always},
    {429, "Y-min", FN, EngFormat, "", Always},
    {432, "Y-max", FN, EngFormat, "", Always},
    {Column2Kinds01, "", FT, NoFormat, "", Always},
    {408, "Zero Offset", FN, EngFormat, "", Always},
    {435, "Bandwidth", FN, EngFormat, " Hz", Kinds012},
    {477, "DA Channel", FN, IntFormat, "", Always},
    {462, "AD Channel", FN, IntFormat, "", Always},
    {483, "Holding", FN, EngFormat, "", Always},
    {438, "Pip. Resistance", FN, EngFormat, " \xBD", Kinds01},
    {441, "Cell Potential", FN, EngFormat, " V", Kinds01},
    {444, "Seal Resistance", FN, EngFormat, " \xBD", Kinds01},
    {447, "C-slow", FN, EngFormat, " F", Kinds01},
    {450, "R-series", FN, EngFormat, " \xBD", Kinds01},
    {453, "Rs-value", FN, EngFormat, " \xBD", Kinds01},
    {456, "Leak Comp.", FN, EngFormat, " S", Kinds01},
    {459, "M-conductance", FN, EngFormat, " S", Kinds01},
    {441, "OCP", FN, EngFormat, " V", Kind2},
    {444, "Electrode Area", FN, EngFormat, " cm2", Kind2},
    {465, "Internal Solution", FT, NoFormat, "", Kinds013},
    {468, "Int. Sol. Value", FN, EngFormat, "M", Kinds013},
    {471, "External Solution", FT, NoFormat, "", Kinds013},
    {474, "Ext. Sol. Value", FN, EngFormat, "M", Kinds013},
    {471, "Solution", FT, NoFormat, "", Kind2},
    {474, "Solution Value", FN, EngFormat, "M", Kind2},
    {Column3, "", FT, NoFormat, "", Secm},
    {486, "X-position", FN, EngFormat, " m", Secm},
    {489, "Y-position", FN, EngFormat, " m", Secm},
    {492, "Z-position", FN, EngFormat, " m", Secm},
};

// The SECM scan rows, which break into column 2 after Matrix Y-index.
constexpr Row SecmRows[] = {
    {582, "Scan Mode", FT, NoFormat, "", Always},         {585, "Scan Alternate", FT, NoFormat, "", Always},
    {588, "Scan Axis", FT, NoFormat, "", Always},         {591, "X-origin", FN, EngFormat, " m", Always},
    {594, "Y-origin", FN, EngFormat, " m", Always},       {597, "Z-origin", FN, EngFormat, " m", Always},
    {648, "X-start", FN, EngFormat, " m", Always},        {651, "Y-start", FN, EngFormat, " m", Always},
    {654, "Z-start", FN, EngFormat, " m", Always},        {600, "X_slope", FN, EngFormat, "", Always},
    {603, "Y_slope", FN, EngFormat, "", Always},          {606, "Scan Speed", FN, EngFormat, " m/s", Always},
    {609, "Stop Level", FN, EngFormat, " %", Always},     {612, "Scan Interval", FN, EngFormat, " s", Always},
    {657, "Matrix X-index", FN, IntFormat, "", Always},   {660, "Matrix Y-index", FN, IntFormat, "", Always},
    {Column2, "", FT, NoFormat, "", Always},
    {615, "Min. Increment", FN, EngFormat, " m", Always}, {618, "HPGL Scaling", FN, EngFormat, "", Always},
    {621, "Amplitude", FN, EngFormat, " V", Always},      {624, "Frequency", FN, EngFormat, " Hz", Always},
    {627, "Break After Delta", FN, EngFormat, "", Always}, {630, "3D Y Increment", FN, EngFormat, " m", Always},
    {633, "PullUp Distance", FN, EngFormat, " m", Always}, {636, "Piezo Step Size", FN, EngFormat, " m", Always},
    {639, "Measure Interval", FN, EngFormat, " s", Always}, {642, "Calib. Interval", FN, EngFormat, " m", Always},
    {645, "Calib. Distance", FN, EngFormat, " m", Always},
};

// A level's title item, its heading word and macro-name prefix, its rows, and the first and last
// value items that ShowRange and SetFrameProcs walk in steps of 3.
struct Level {
  int32_t titleItem;
  const char* word;
  const char* prefix;
  const Row* rows;
  int32_t count;
  int32_t first, last;  // the level's parameter range
};

// The row count of a table, fixed at compile time.
template <std::size_t N> constexpr int32_t Count(const Row (&)[N]) { return int32_t(N); }

const Level Levels[] = {
    {RootTitle_ShowPulsedFill, "ROOT", "Root", RootRows, Count(RootRows), 21, 60},
    {GroupTitle_ShowPulsedFill, "GROUP", "Grp", GroupRows, Count(GroupRows), 63, 138},
    {SeriesTitle_ShowPulsedFill, "SERIES", "Ser", SeriesRows, Count(SeriesRows), 141, 249},
    {SweepTitle_ShowPulsedFill, "SWEEP", "Swp", SweepRows, Count(SweepRows), 252, 366},
    {TraceTitle_ShowPulsedFill, "TRACE", "Tra", TraceRows, Count(TraceRows), 369, 579},
};
// Kept apart from Levels: filled and framed only with SECM on, and searched last by RowOf.
const Level SecmLevel = {SecmTitle_ShowPulsedFill, "Rastova", "Secm", SecmRows, Count(SecmRows), 582, 708};

constexpr int32_t RiderHeight = 20;
constexpr int32_t PaneTop = 31;
constexpr int32_t Column2Left = 255;
constexpr int32_t Column3Left = 505;
constexpr int32_t RowStep = 14;
constexpr int32_t ControlTop = 31;
// BelowControls below works out to 31 + 6 * 16 = 127, the top from which columns 2 and 3 start.
constexpr int32_t ControlRow = 16;
// Below the control block's four rows and the row of the window switch list.
// Below the control block's four rows and the row of its switch list.
constexpr int32_t BelowControls = ControlTop + 6 * ControlRow;

// Every item is made through here, so DefinedItems lists exactly what this fill made.
void Fill(int32_t item, ItemKind kind, ConstStringRef name, bool macro, ConstStringRef text, int32_t left,
          int32_t bottom, int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D(), item, kind, name, macro, text, left, bottom, width, height);
  if (item >= 0 && item <= LastItem_ShowPulsedBase) DefinedItems[item] = true;
}

// Any other kind, framed text included, becomes a framed text item.
ItemKind ValueKind(uint8_t kind) {
  switch (kind) {
    case FramedNumber_ShowPulsedFill: return FramedNumber_ItemKind;
    case EditText_ShowPulsedFill: return EditText_ItemKind;
    case User_ShowPulsedFill: return User_ItemKind;
    default: return FramedText_ItemKind;
  }
}

// The rows of a level from its title row on, in its columns.
void FillLevel(const Level& l, int32_t y) {
  // The title row advances y by 13; the SECM level places its "List with Series" box one row
  // further down.
  FillTitle_ShowPulsedFill(l.titleItem, Ref(l.word), Ref(l.word), 5, y);
  if (l.titleItem == SecmTitle_ShowPulsedFill) {
    Fill(SecmWithSeries_ShowPulsedFill, CheckBox_ItemKind, "SecmWithSeries", true, "List with Series", 12,
         y + RowStep, 200, 12);
    y += RowStep;
  }
  // Each row adds 14 to y inside FillDragAndTitle. A column break that applies in this kind
  // restarts at x 255 (505 for column 3) and y 127, under the control block. A row whose condition
  // fails takes no space.
  const bool kinds01 = ProgramKind_StimBase <= 1;
  int32_t x = 5;
  for (int32_t i = 0; i < l.count; ++i) {
    const Row& r = l.rows[i];
    if (r.item < 0) {
      const bool breaks = r.item == Column2 || r.item == Column3 ||
                          (r.item == Column2Kinds01 && kinds01) || (r.item == Column2Kinds23 && !kinds01);
      if (breaks && Holds(r.condition)) {
        x = r.item == Column3 ? Column3Left : Column2Left;
        y = BelowControls;
      }
      continue;
    }
    if (!Holds(r.condition)) continue;
    FillDragAndTitle_ShowPulsedFill(r.item, Ref(l.prefix), Ref(r.label), r.kind, x, y);
  }
}

// The row that the fill uses for an item in the present program kind.
const Row* RowOf(int32_t item) {
  // Searches the five levels in order, then the SECM rows; the first row with that item whose
  // condition holds is returned, otherwise null.
  auto find = [item](const Level& l) -> const Row* {
    for (int32_t i = 0; i < l.count; ++i)
      if (l.rows[i].item == item && Holds(l.rows[i].condition)) return &l.rows[i];
    return nullptr;
  };
  for (const Level& l : Levels)
    if (const Row* r = find(l)) return r;
  return find(SecmLevel);
}

void SetEditSolItems() {
  for (const auto& [button, titleBox, name] :
       {std::tuple<int32_t, int32_t, const char*>{EditIntSol_ShowPulsedFill, 466, "EditIntSol"},
        std::tuple<int32_t, int32_t, const char*>{EditExtSol_ShowPulsedFill, 472, "EditExtSol"}}) {
    const DialogItem* box = Item(titleBox);
    // Without a defined title box the button goes to x 255 + 7 + 104 - 42 = 324 and bottom 127 +
    // 14 = 141. With one, it sits 42 pixels inside the box's right end, on its bottom.
    int32_t left = Column2Left + 7 + 104 - 42;
    int32_t bottom = BelowControls + RowStep;
    if (box != nullptr && DefinedItems[titleBox]) {
      left = box->frame.right - 42;
      bottom = box->frame.bottom;
    }
    Fill(button, Button_ItemKind, Ref(name), true, "show", left, bottom, 36, 12);
    // The buttons start hidden and inert; ShowHideEditSolItems_ShowPulsedFill turns them on when a
    // solution tree exists.
    if (DialogItem* it = Item(button)) it->isVisibleItem = it->isExecutable = false;
  }
}

// The control block right of the first parameter column.
void FillControls() {
  const char* const flags[] = {"Flag Group 1", "Flag Group 2", "Flag Group 3", "Flag Group 4"};
  // The block's rows are 45, 61, 77 and 93. The flag switches "Flag1".."Flag4" sit 123 apart from
  // x 255.
  const int32_t row1 = ControlTop + ControlRow - 2;
  for (int32_t g = 0; g < 4; ++g) {
    char name[8] = "Flag";
    Integer_Decode(g + 1, name, 0);
    Fill(Flag1_ShowPulsedFill + g, Switch_ItemKind, name, true, Ref(flags[g]), Column2Left + 123 * g, row1, 120, 14);
  }
  const int32_t row2 = row1 + ControlRow;
  Fill(CopyFlagH_ShowPulsedFill, Text_ItemKind, "CopyFlagH", true, "Copy Flags from", Column2Left, row2, 92, 14);
  // The copy buttons "CopyFlag1".."CopyFlag4", titled "Gr.1".."Gr.4", sit 40 apart from x 349.
  for (int32_t g = 0; g < 4; ++g) {
    char name[12] = "CopyFlag";
    Integer_Decode(g + 1, name, 0);
    char text[8] = "Gr.";
    Integer_Decode(g + 1, text, 0);
    Fill(CopyFlag1_ShowPulsedFill + g, Button_ItemKind, name, true, text, Column2Left + 94 + 40 * g, row2, 38, 14);
  }
  Fill(InfoBlockH_ShowPulsedFill, Text_ItemKind, "InfoBlockH", false, "Info to Notebook", Column2Left + 256, row2,
       100, 14);
  Fill(InfoBlock_ShowPulsedFill, List_ItemKind, "InfoBlock", true, "", Column2Left + 358, row2 - 1, 56, 12);
  const int32_t row3 = row2 + ControlRow;
  Fill(DefaultFlags_ShowPulsedFill, Button_ItemKind, "DefaultFlags", true, "Default Flags", Column2Left, row3, 120, 14);
  Fill(TargetToBook_ShowPulsedFill, Button_ItemKind, "TargetToBook", true, "Target to Notebook", Column2Left + 123,
       row3, 120, 14);
  Fill(TargetToFile_ShowPulsedFill, Button_ItemKind, "TargetToFile", true, "Target to File", Column2Left + 246, row3,
       120, 14);
  const int32_t row4 = row3 + ControlRow;
  Fill(ClearAllFlags_ShowPulsedFill, Button_ItemKind, "ClearAllFlags", true, "Clear all Flags", Column2Left, row4,
       120, 14);
  Fill(MarkedToBook_ShowPulsedFill, Button_ItemKind, "MarkedToBook", true, "Marked to Notebook", Column2Left + 123,
       row4, 120, 14);
  Fill(MarkedToFile_ShowPulsedFill, Button_ItemKind, "MarkedToFile", true, "Marked to File", Column2Left + 246, row4,
       120, 14);
  // Out of view; the item configuration and macro recording bring it to 255.
  Fill(WindowSwitch_ShowPulsedFill, List_ItemKind, "WindowSwitch", true, "", -Column2Left - SwitchListWidth_DialogUt,
       row4 + ControlRow, SwitchListWidth_DialogUt, 12);
}

void FillRiders() {
  struct Rider {
    int32_t item;
    const char* name;
    const char* text;
    bool present;
  };
  const Rider riders[] = {
      {Collaps_ShowPulsedFill, "Collaps", "Marked Items", true},
      {RootPane_ShowPulsedFill, "RootPane", "Root Items", true},
      {GroupPane_ShowPulsedFill, "GroupPane", "Group Items", true},
      {SeriesPane_ShowPulsedFill, "SeriesPane", "Series Items", true},
      {SweepPane_ShowPulsedFill, "SweepPane", "Sweep Items", true},
      {TracePane_ShowPulsedFill, "TracePane", "Trace Items", true},
      {AmplifierPane_ShowPulsedFill, "AmplifierPane", "Amplifier Items", ProgramKind_StimBase <= 2},
      {RastovaPane_ShowPulsedFill, "RastovaPane", "Rastova Items", Settings_Setup.SECM},
  };
  // The collapse rider and the five level riders are always present; the amplifier rider comes
  // with kinds 0..2 and the SECM rider with SECM. Count is therefore 6..8.
  int32_t count = 0;
  for (const Rider& r : riders) count += r.present ? 1 : 0;
  // One row of riders across the window's width.
  const int32_t step = std::min(97, (DialogWidth_ShowPulsedFill - 4) / std::max(count, 1));
  int32_t x = 2;
  for (const Rider& r : riders) {
    if (!r.present) continue;
    Fill(r.item, Pane_ItemKind, Ref(r.name), true, Ref(r.text), x, RiderHeight, std::min(96, step - 1), RiderHeight);
    x += step;
  }
}

// Reads the active flag group, so the collapsed view lists that group's flags.
bool Flagged(int32_t byte) { return FlagsPtr_ShowPulsedBase[byte] != 0; }

// The positions the items take in the paned view.
void SavePositions() {
  // Only defined items are saved; other slots keep what they held.
  for (int32_t item = 1; item <= LastItem_ShowPulsedBase; ++item) {
    const DialogItem* it = Item(item);
    if (it == nullptr || !DefinedItems[item]) continue;
    OldLeft_ShowPulsedFill[item] = it->frame.left;
    OldTop_ShowPulsedFill[item] = it->frame.top;
  }
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(D(), top, left, height, width);
  // Slot 0 keeps the paned window's width and height, which are used again when a pane returns.
  OldLeft_ShowPulsedFill[0] = int16_t(width);
  OldTop_ShowPulsedFill[0] = int16_t(height);
}

void OffsetItem(int32_t item, int32_t dx, int32_t dy) {
  // Zero moves are skipped.
  if (dx != 0 || dy != 0) RepositionItem_ModDialogUt(D(), item, dx, dy);
}

void MoveTo(int32_t item, int32_t left, int32_t top) {
  const DialogItem* it = Item(item);
  // Places the item at an absolute spot by its distance from the present frame; a missing item
  // stays.
  if (it != nullptr) OffsetItem(item, left - it->frame.left, top - it->frame.top);
}

void SetFrameProcs(int32_t levelItem, int32_t first, int32_t last) {
  // Restores check-box drawing on the level box and on each defined title (value + 1), which the
  // collapsed view had turned into plain text.
  if (DialogItem* it = Item(levelItem)) it->drawItemProc = CheckBox_ModDialogIcons;
  for (int32_t v = first; v <= last; v += 3)
    if (DialogItem* it = Item(v + 1); it != nullptr && DefinedItems[v + 1]) it->drawItemProc = CheckBox_ModDialogIcons;
}

// The flagged parameters of a level under its level box, as plain text.
void ShowRange(int32_t levelItem, int32_t first, int32_t last, int32_t& y, int32_t h) {
  // Only a defined level whose box is flagged in the active group is listed. y is the top of the
  // last placed row; it advances h + 5 before the level box and 2 after it.
  if (!Flagged(levelItem) || !DefinedItems[levelItem]) return;
  y += h + 5;
  DialogItem* level = Item(levelItem);
  level->isVisibleItem = true;
  level->drawItemProc = TextOnly_ModDialogIcons;
  MoveTo(levelItem, 5, y);
  y += 2;
  for (int32_t v = first; v <= last; v += 3) {
    // Each flagged value moves with its title as a pair: the title goes to x 5 on the next row,
    // and the value shifts by the same offset. At factor 1, h is 14, the first level box lands at
    // 12 + 19 = 31 and its first row at 33 + 14 = 47.
    if (!Flagged(v) || !DefinedItems[v] || !DefinedItems[v + 1]) continue;
    y += h;
    DialogItem* value = Item(v);
    DialogItem* title = Item(v + 1);
    value->isVisibleItem = title->isVisibleItem = true;
    title->drawItemProc = TextOnly_ModDialogIcons;
    const int32_t dx = 5 - title->frame.left;
    const int32_t dy = y - title->frame.top;
    OffsetItem(v + 1, dx, dy);
    OffsetItem(v, dx, dy);
  }
}

// A screen factor that is not positive counts as 1.
double Screen() { return ScreenFactor_MacEnv > 0.0 ? ScreenFactor_MacEnv : 1.0; }

}  // namespace

bool Defined_ShowPulsedFill(int32_t item) {
  // FALSE outside 0..910 and for items the last fill did not make.
  return item >= 0 && item <= LastItem_ShowPulsedBase && DefinedItems[item];
}

void MakeMacroName_ShowPulsedFill(ConstStringRef prefix, ConstStringRef label, StringRef name) {
  // Drops spaces, parentheses, hyphens and dots: prefix "Tra" with "Pip. Resistance" gives
  // "TraPipResistance", and with "Y-range" gives "TraYrange".
  Assign_Strings(name, prefix);
  const int32_t n = Length_Strings(label);
  for (int32_t i = 0; i < n; ++i) {
    const char c = label.Chars[i];
    if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '.') continue;
    const char one[2] = {c, '\0'};
    Concat_Strings(name, one);
  }
}

void ParamTitle_ShowPulsedFill(int32_t item, StringRef text) {
  Clear_Strings(text);
  // The label the present program kind uses; items of no row take the amplifier page's field
  // title.
  if (const Row* r = RowOf(item)) {
    Assign_Strings(text, Ref(r->label));
    return;
  }
  FieldTitle_ShowAmplifier(item, text);
}

void GetDialogSize_ShowPulsedFill() {
  DialogWidth_ShowPulsedFill = 752;
  // 22 and 17 are the trace rows before column 2 in kinds 0–1 and in kind 2. The taller of that
  // and the amplifier page sets the height: 22 rows give 14 * 22 + 50 + 16 = 374.
  const int32_t rows = ProgramKind_StimBase <= 1 ? 22 : 17;
  // The columns right of the first start below the control block and its
  // switch list's row.
  DialogHeight_ShowPulsedFill = RowStep * std::max(rows, GetItems_ShowAmplifier()) + 50 + ControlRow;
}

void FillTitle_ShowPulsedFill(int32_t levelItem, ConstStringRef name, ConstStringRef text, int32_t x, int32_t& y) {
  // Moves down 13, then makes the bold level box, its Titles box at x + 120 named for example
  // "TRACETitle", and the heading at levelItem + 2 named "TRACEH", with justification 2.
  y += 13;
  Fill(levelItem, CheckBox_ItemKind, name, true, text, x, y, 112, 14);
  if (DialogItem* it = Item(levelItem)) it->textStyle = Bold_TextStyle;
  char titles[48] = "";
  MakeMacroName_ShowPulsedFill(name, "Title", titles);
  Fill(levelItem + 1, CheckBox_ItemKind, titles, false, "Titles", x + 120, y, 72, 14);
  char heading[48] = "";
  MakeMacroName_ShowPulsedFill(name, "H", heading);
  Fill(levelItem + 2, Text_ItemKind, heading, false, "LF", x - 2, y, 239, 14);
  if (DialogItem* it = Item(levelItem + 2)) it->justification = 2;
}

void FillDragAndTitle_ShowPulsedFill(int32_t item, ConstStringRef prefix, ConstStringRef label, uint8_t kind,
                                     int32_t x, int32_t& y) {
  // Appends the item and writes a terminating 0 after it; appending stops one short of the array
  // end, so the terminator always fits.
  if (TitleItemsIndex < TitleItems_ShowPulsedBase - 1) {
    TitleItemsList_ShowPulsedBase[TitleItemsIndex++] = item;
    TitleItemsList_ShowPulsedBase[TitleItemsIndex] = 0;
  }
  // One row down, then three items: the title box value + 1 at x + 7, the value at x + 113 and the
  // line-feed box at x + 225, named for example "TraDataPointsH", "TraDataPoints" and
  // "TraDataPointsLF".
  y += RowStep;
  char name[64] = "";
  MakeMacroName_ShowPulsedFill(prefix, label, name);
  char other[68] = "";
  Assign_Strings(other, name);
  Concat_Strings(other, "H");
  Fill(item + 1, CheckBox_ItemKind, other, true, label, x + 7, y, 104, 12);
  Fill(item, ValueKind(kind), name, true, "", x + 113, y, 108, 12);
  if (DialogItem* it = Item(item)) it->justification = 1;
  Assign_Strings(other, name);
  Concat_Strings(other, "LF");
  Fill(item + 2, CheckBox_ItemKind, other, true, "", x + 225, y, 12, 12);
}

namespace {
// The integers the integer parameters show: an item's own value is a double,
// which an integer item must not be read as.
int32_t IntegerValues[LastItem_ShowPulsedBase + 1];
}  // namespace

void FillDragLInt_ShowPulsedFill(int32_t item) {
  // An int32 drag field over ±2147483647; its value address is this item's slot in IntegerValues,
  // which starts at 0.
  FillDragField_ModDialogUt(D(), item, "", 0, Int32Value, 9, 0, 1.0, -2147483647.0, 2147483647.0, 1.0, false, 0);
  if (DialogItem* it = Item(item)) {
    IntegerValues[item] = 0;
    it->valueAddress = &IntegerValues[item];
  }
}

void SetShownValue_ShowPulsedFill(int32_t item, double value) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  // Integer items also get the rounded value clamped to the int32 range, with non-finite values as
  // 0: 3.6 gives 4, 1e12 gives 2147483647 and NaN gives 0.
  it->value = value;
  if (it->valueAddress == &IntegerValues[item])
    IntegerValues[item] = std::isfinite(value) ? int32_t(std::clamp(std::round(value), -2147483648.0, 2147483647.0)) : 0;
}

void FillDragLReal_ShowPulsedFill(int32_t item, ConstStringRef unit, uint8_t numberFormat, int32_t length,
                                  int32_t digits) {
  // A double field over the whole finite double range.
  FillDragField_ModDialogUt(D(), item, unit, numberFormat, LongRealValue, length, digits, 0.0, -1.797693134862314e308,
                            1.797693134862314e308, 1.0, false, 0);
  // Shown values: they are typed, never dragged.
  if (DialogItem* it = Item(item)) it->clickEdits = true;
}

void FillDialog_ShowPulsedFill() {
  // Clears the solution state, the title list and DefinedItems, so a refill starts from nothing.
  EditWidth_ShowPulsedFill = int32_t(46.0 * Screen());
  EditSolActive_ShowPulsedFill = false;
  TitleItemsIndex = 0;
  TitleItemsList_ShowPulsedBase[0] = 0;
  std::memset(DefinedItems, 0, sizeof DefinedItems);
  // Riders, controls and the five levels come first. The amplifier page is filled for kinds 0..2,
  // and its items 711..880 and its title items are counted as defined. The SECM level follows when
  // enabled.
  FillRiders();
  FillControls();
  for (const Level& l : Levels) FillLevel(l, PaneTop);
  if (ProgramKind_StimBase <= 2) FillAmplItems_ShowAmplifier(5, PaneTop + 13, Column2Left, BelowControls);
  // The page defines its own items; the window counts them as its own.
  for (int32_t item = AmplTitle_ShowPulsedFill; item <= AmplTitle_ShowPulsedFill + 2; ++item)
    if (Item(item) != nullptr && Item(item)->kind != NotKnown_ItemKind) DefinedItems[item] = true;
  for (int32_t item = 711; item <= 880; ++item)
    if (Item(item) != nullptr && Item(item)->kind != NotKnown_ItemKind) DefinedItems[item] = true;
  if (Settings_Setup.SECM) FillLevel(SecmLevel, PaneTop);
  // The solution buttons follow the trace level because they are placed from the frames of title
  // boxes 466 and 472.
  SetEditSolItems();
  // Each rider that was made gets its pane rectangle across the window's width.
  for (int32_t item : {Collaps_ShowPulsedFill, RootPane_ShowPulsedFill, GroupPane_ShowPulsedFill,
                       SeriesPane_ShowPulsedFill, SweepPane_ShowPulsedFill, TracePane_ShowPulsedFill,
                       AmplifierPane_ShowPulsedFill, RastovaPane_ShowPulsedFill})
    if (DefinedItems[item]) FillPaneRect_ModDialogUt(D(), item, -1, DialogWidth_ShowPulsedFill, 0);
  SetColors_DialogUt(D(), CustomColors_ShowPulsedFill);
}

void CreateLists_ShowPulsedFill() {
  // The info block list gets one entry per flag group.
  CreateMenuList_ModDialogUt(D(), InfoBlock_ShowPulsedFill, "");
  for (const char* entry : {"Gr.1", "Gr.2", "Gr.3", "Gr.4"}) AddListItem_ModDialogUt(D(), InfoBlock_ShowPulsedFill, Ref(entry));
  CreateMenuList_WindowSwitch(D(), WindowSwitch_ShowPulsedFill);
}

void CustomColors_ShowPulsedFill() {
  // The three record text items take the setup's text colour as background.
  for (int32_t item : {60, 138, 183})
    if (DialogItem* it = Item(item); it != nullptr && DefinedItems[item]) it->backColor = Settings_Setup.TextRGB;
}

void ShowHideEditSolItems_ShowPulsedFill() {
  // Toggles the solution title boxes once per change of state. With a solution tree they shrink by
  // EditWidth and take short titles; without one they widen back and take full titles. In the
  // potentiostat kind the internal title is left alone and the external one reads "Solution".
  const bool solutions = State_StimBase.Trees.SolTree != nullptr;
  const bool potentiostat = ProgramKind_StimBase == KindPotentiostat_StimBase;
  DialogItem* internal = Item(466);
  DialogItem* external = Item(472);
  auto shorten = [](DialogItem* it, int32_t by) {
    if (it != nullptr) it->frame.right = int16_t(it->frame.right - by);
  };
  if (solutions) {
    if (!EditSolActive_ShowPulsedFill) {
      EditSolActive_ShowPulsedFill = true;
      if (!potentiostat && internal != nullptr && DefinedItems[466]) Assign_Strings(internal->text, "Int.Sol.");
      if (external != nullptr && DefinedItems[472])
        Assign_Strings(external->text, potentiostat ? Ref("Solution") : Ref("Ext.Sol."));
      if (DefinedItems[466]) shorten(internal, EditWidth_ShowPulsedFill);
      if (DefinedItems[472]) shorten(external, EditWidth_ShowPulsedFill);
    }
  } else if (EditSolActive_ShowPulsedFill) {
    EditSolActive_ShowPulsedFill = false;
    if (!potentiostat && internal != nullptr && DefinedItems[466]) Assign_Strings(internal->text, "Internal Solution");
    if (external != nullptr && DefinedItems[472])
      Assign_Strings(external->text, potentiostat ? Ref("Solution") : Ref("External Solution"));
    if (DefinedItems[466]) shorten(internal, -EditWidth_ShowPulsedFill);
    if (DefinedItems[472]) shorten(external, -EditWidth_ShowPulsedFill);
  }
  // Each button is executable, enabled and visible together: only with a solution tree, and the
  // internal one never in the potentiostat kind.
  for (int32_t button : {EditIntSol_ShowPulsedFill, EditExtSol_ShowPulsedFill}) {
    DialogItem* it = Item(button);
    if (it == nullptr) continue;
    // The internal solution has no button where the trace shows one solution only.
    const bool wanted = solutions && !(potentiostat && button == EditIntSol_ShowPulsedFill);
    it->isExecutable = wanted;
    it->isEnabled = it->isVisibleItem = it->isExecutable;
  }
}

void ShowPaneItems_ShowPulsedFill(int32_t paneItem, bool save, bool resize) {
  DialogRecord* d = D();
  // Makes the chosen rider bold, optionally saves the paned positions, then hides items 3..902 for
  // the collapsed view or shows them for a pane.
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(d, top, left, height, width);
  for (int32_t item : {Collaps_ShowPulsedFill, RootPane_ShowPulsedFill, GroupPane_ShowPulsedFill,
                       SeriesPane_ShowPulsedFill, SweepPane_ShowPulsedFill, TracePane_ShowPulsedFill,
                       AmplifierPane_ShowPulsedFill, RastovaPane_ShowPulsedFill})
    if (DialogItem* it = Item(item); it != nullptr && DefinedItems[item])
      it->textStyle = item == paneItem ? Bold_TextStyle : 0;
  if (save) SavePositions();
  const bool collapsed = WriteFlags_ShowPulsedBase[Collapsed_ShowPulsedBase] != 0;
  const int32_t previousPane = d->activePane;
  for (int32_t item = 3; item <= 902; ++item)
    if (DialogItem* it = Item(item); it != nullptr && DefinedItems[item]) it->isVisibleItem = !collapsed;
  const double f = Screen();
  if (collapsed) {
    // Leaving a pane for the collapsed view first saves that pane's positions, so a later return
    // can restore them.
    if (previousPane >= 1 && previousPane <= 7) SavePositions();
    const int32_t h = int32_t(RowStep * f);
    // y starts above the first row, so ShowRange's first step places the first level box at 31
    // scaled.
    int32_t y = int32_t(31 * f) - h - 5;
    ShowRange(RootTitle_ShowPulsedFill, 21, 60, y, h);
    ShowRange(GroupTitle_ShowPulsedFill, 63, 138, y, h);
    ShowRange(SeriesTitle_ShowPulsedFill, 141, 249, y, h);
    ShowRange(SweepTitle_ShowPulsedFill, 252, 366, y, h);
    ShowRange(TraceTitle_ShowPulsedFill, 369, 579, y, h);
    ShowRange(AmplTitle_ShowPulsedFill, 711, 876, y, h);
    ShowRange(SecmTitle_ShowPulsedFill, 582, 708, y, h);
    // The solution buttons keep their places at the ends of their title boxes.
    for (const auto& [button, box] : {std::pair<int32_t, int32_t>{EditIntSol_ShowPulsedFill, 466},
                                      std::pair<int32_t, int32_t>{EditExtSol_ShowPulsedFill, 472}}) {
      const DialogItem* it = Item(box);
      const DialogItem* b = Item(button);
      if (it == nullptr || b == nullptr || !DefinedItems[box]) continue;
      // Each button moves by the same distance its title box moved from its saved place.
      const int32_t dx = it->frame.left - OldLeft_ShowPulsedFill[box];
      const int32_t dy = it->frame.top - OldTop_ShowPulsedFill[box];
      MoveTo(button, OldLeft_ShowPulsedFill[button] + dx, OldTop_ShowPulsedFill[button] + dy);
    }
    // The height fits the listed rows, at least one row; the width is 230 scaled.
    height = std::max(y + h + 5, h + 10);
    width = int32_t(230 * f);
  } else {
    // Returning from the collapsed view (pane 0) without a fresh save puts every defined item back
    // at its saved place.
    if (!save && previousPane == 0) {
      for (int32_t item = 1; item <= LastItem_ShowPulsedBase; ++item)
        if (DefinedItems[item]) MoveTo(item, OldLeft_ShowPulsedFill[item], OldTop_ShowPulsedFill[item]);
    }
    for (const Level& l : Levels) SetFrameProcs(l.titleItem, l.first, l.last);
    if (DefinedItems[AmplTitle_ShowPulsedFill]) SetFrameProcs(AmplTitle_ShowPulsedFill, 711, 876);
    if (Settings_Setup.SECM) SetFrameProcs(SecmTitle_ShowPulsedFill, 582, 708);
    // The paned size saved in slot 0.
    width = OldLeft_ShowPulsedFill[0];
    height = OldTop_ShowPulsedFill[0];
  }
  ShowHideEditSolItems_ShowPulsedFill();
  SetActivePane_ModDialog(d, paneItem);
  if (resize) {
    // The window stays below the top border and at least 4 from the left; positions and sizes are
    // divided by the screen factor before being set.
    top = std::max(top, int32_t(TopBorder_SetupProcs()));
    left = std::max(left, 4);
    SetWindowPos_ModDialog(d, int32_t(top / f), int32_t(left / f), int32_t(height / f), int32_t(width / f));
  }
}

void FillNumberFormats_ShowPulsedFill() {
  // Integer rows get int32 fields; engineering rows get double fields with their unit, format 3,
  // length 7 and 7 digits. Markers, rows absent in this kind and undefined items are skipped.
  auto formats = [](const Level& l) {
    for (int32_t i = 0; i < l.count; ++i) {
      const Row& r = l.rows[i];
      if (r.item < 0 || !Holds(r.condition) || !DefinedItems[r.item]) continue;
      if (r.format == IntFormat) FillDragLInt_ShowPulsedFill(r.item);
      if (r.format == EngFormat) FillDragLReal_ShowPulsedFill(r.item, Ref(r.unit), 3, 7, 7);
    }
  };
  for (const Level& l : Levels) formats(l);
  if (Settings_Setup.SECM) formats(SecmLevel);
}
