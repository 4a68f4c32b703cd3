/*
 * Builds the Analysis dialog from one table of item rows and then fills its menu lists, drag-field
 * ranges and colors. FillDialog_OnlineFill walks Items in window order and hands each row to Fill.
 * Fill sends bold rows through FillItemField and plain rows through FillTextField, then adjusts
 * justification and text offsets. Rows marked single are skipped when more than one channel is
 * set, and the channel count also decides the dialog height and which lists
 * CreateMenuLists_OnlineFill builds. Fill dereferences Item without a check, so the dialog's
 * record must exist before FillDialog_OnlineFill runs.
 */
#include <cstdio>
#include <cstring>

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineFillInternal.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "storage/Setup.h"

// The items of the "Analysis" dialog, 429 pixels wide: the method list, the
// function list with the four boxes of the current function, the graphs,
// their axes and entries, and (single channel) the graph positions.

using namespace onlinefill;

namespace {

// Wraps a NUL-terminated text with its strlen length, so text must not be null.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// A MultiChannels value below 2 counts as one channel, zero and negative values included; this one
// test picks the dialog height, the rows filled and the lists built.
bool SingleChannel() { return Settings_Setup.MultiChannels < 2; }

enum Style : uint8_t {
  Plain,   // FillTextField
  Bold,    // FillItemField: group boxes, row numbers, "FNameH"
};

// One row of the window: item number, item kind, macro name, initial text, and left, top, width
// and height in pixels; Fill passes top plus height as the item's bottom.
struct Layout {
  int32_t item;
  ItemKind kind;
  const char* name;
  const char* text;
  int16_t left, top, width, height;
  Style style;
  bool single;  // only with one channel
};

constexpr ItemKind Btn = Button_ItemKind, Sw = Switch_ItemKind, Chk = CheckBox_ItemKind,
                   Multi = MultiCheck_ItemKind, Txt = Text_ItemKind, Frm = FramedText_ItemKind,
                   Drg = Drag_ItemKind, Edit = EditText_ItemKind, Lst = List_ItemKind;

// Top to bottom, in the order of the window. Boxes come before what they hold.
constexpr Layout Items[] = {
    {28, Lst, "OnlineControl", "", 6, 3, 200, 15, Plain, false},
    // "Analysis Methods"
    {141, Txt, "OABack", "Analysis Methods:  Analysis Pool", 4, 21, 421, 80, Bold, false},
    {14, Btn, "OABegin", "", 206, 36, 18, 14, Plain, false},
    {15, Btn, "OAPageLeft", "", 226, 36, 18, 14, Plain, false},
    {16, Btn, "OAPageRight", "", 246, 36, 18, 14, Plain, false},
    {17, Btn, "OAEnd", "", 266, 36, 18, 14, Plain, false},
    {6, Sw, "OA1", "", 28, 36, 174, 14, Plain, false},
    {7, Txt, "OA1H", "1", 8, 36, 18, 14, Bold, false},
    {8, Sw, "OA2", "", 28, 52, 174, 14, Plain, false},
    {9, Txt, "OA2H", "2", 8, 52, 18, 14, Bold, false},
    {10, Sw, "OA3", "", 28, 68, 174, 14, Plain, false},
    {11, Txt, "OA3H", "3", 8, 68, 18, 14, Bold, false},
    {12, Sw, "OA4", "", 28, 84, 174, 14, Plain, false},
    {13, Txt, "OA4H", "4", 8, 84, 18, 14, Bold, false},
    {19, Btn, "Duplicate", "Duplicate", 270, 68, 70, 14, Plain, false},
    {18, Btn, "Assign", "Assign", 206, 68, 60, 14, Plain, false},
    {20, Btn, "CopyToPool", "To Pool", 344, 68, 60, 14, Plain, false},
    {21, Btn, "Load", "Load", 206, 68, 60, 14, Plain, false},
    {23, Btn, "Merge", "Merge", 344, 68, 60, 14, Plain, false},
    {22, Btn, "Save", "Save", 270, 68, 70, 14, Plain, false},
    {27, Edit, "Name", "", 206, 52, 215, 14, Plain, false},
    {25, Btn, "New", "New", 206, 84, 60, 14, Plain, false},
    {24, Btn, "Delete", "Delete", 270, 84, 70, 14, Plain, false},
    {26, Btn, "Move", "Move", 344, 84, 60, 14, Plain, false},
    // "Analysis Functions"
    {139, Txt, "FuncBack", "Analysis Functions", 4, 104, 421, 213, Bold, false},
    // In view right of the control list, while the item configuration or
    // macro recording shows it.
    {29, Lst, "WindowSwitch", "", 212, 3, SwitchListWidth_DialogUt, 15, Plain, false},
    {59, Btn, "ListFunction", "List", 290, 119, 40, 14, Plain, false},
    {52, Btn, "FuncBegin", "", 206, 119, 18, 14, Plain, false},
    {53, Btn, "FuncPageLeft", "", 226, 119, 18, 14, Plain, false},
    {54, Btn, "FuncPageRight", "", 246, 119, 18, 14, Plain, false},
    {55, Btn, "FuncEnd", "", 266, 119, 18, 14, Plain, false},
    {44, Sw, "Ana1", "", 28, 119, 174, 14, Plain, false},
    {45, Txt, "Ana1H", "1", 8, 119, 18, 14, Bold, false},
    {46, Sw, "Ana2", "", 28, 135, 174, 14, Plain, false},
    {47, Txt, "Ana2H", "2", 8, 135, 18, 14, Bold, false},
    {48, Sw, "Ana3", "", 28, 151, 174, 14, Plain, false},
    {49, Txt, "Ana3H", "3", 8, 151, 18, 14, Bold, false},
    {50, Sw, "Ana4", "", 28, 167, 174, 14, Plain, false},
    {51, Txt, "Ana4H", "4", 8, 167, 18, 14, Bold, false},
    {56, Btn, "NewFunction", "New", 206, 135, 60, 14, Plain, false},
    {57, Btn, "DelFunction", "Delete", 270, 135, 70, 14, Plain, false},
    {58, Btn, "MoveFunction", "Move", 344, 135, 60, 14, Plain, false},
    {65, Txt, "TypeH", "Function Type", 206, 151, 76, 14, Plain, false},
    {64, Frm, "Type", "", 282, 151, 96, 14, Plain, false},
    {60, Btn, "ChangeFuncKind", "Change", 380, 151, 41, 14, Plain, false},
    {93, Txt, "FNameH", "Name", 206, 167, 36, 14, Bold, false},
    {92, Edit, "FName", "", 243, 167, 178, 14, Plain, false},
    // The current function: "Input" above "Cursors", "Output" above "Operation Options".
    {94, Txt, "FInputH", "Input", 8, 185, 206, 60, Bold, false},
    {72, Drg, "LeftOp", "", 12, 198, 44, 14, Plain, false},
    {75, Lst, "SourceVal", "", 12, 228, 110, 14, Plain, false},
    {74, Frm, "OperationH", "operation", 60, 198, 100, 14, Plain, false},
    {73, Drg, "RightOp", "", 164, 198, 46, 14, Plain, false},
    {71, Drg, "Constant", "", 126, 228, 84, 14, Plain, false},
    {67, Txt, "YTraceH", "Y-Trace", 12, 213, 44, 14, Plain, true},
    {66, Lst, "YTrace", "", 56, 213, 52, 14, Plain, true},
    // The second trace's list reads whole ("Compute Theoretical Amplitude",
    // "X-Scaling from Trace 2") in a row of its own above the Y-Trace, in the
    // place the operands of the math kinds take; no kind shows both.
    {88, Txt, "XTraceH", "X-Trace", 12, 198, 44, 14, Plain, true},
    {86, Lst, "XTraceAmpl", "", 56, 198, 154, 14, Plain, true},
    {87, Lst, "XTraceScale", "", 56, 198, 154, 14, Plain, true},
    {97, Txt, "FCursorH", "Cursors", 8, 248, 206, 69, Bold, false},
    {70, Txt, "SegOffsH", "X-, Y-seg. Offset", 12, 275, 100, 14, Plain, false},
    {68, Drg, "XOffs", "", 116, 275, 46, 14, Plain, false},
    {69, Drg, "YOffs", "", 164, 275, 46, 14, Plain, false},
    {61, Btn, "Cursor", "Cursor Bounds (%)", 12, 260, 100, 14, Plain, false},
    {62, Drg, "LBound", "", 116, 260, 46, 14, Plain, false},
    {63, Drg, "RBound", "", 164, 260, 46, 14, Plain, false},
    {79, Lst, "CursorSource", "", 12, 289, 198, 13, Plain, false},
    {81, Txt, "CursorAnkerH", "Adjust to Position of Function", 12, 303, 150, 13, Plain, false},
    {80, Lst, "CursorAnker", "", 164, 303, 46, 13, Plain, false},
    {96, Txt, "FOutputH", "Output", 218, 185, 203, 30, Bold, false},
    {78, Chk, "Notebook", "Notebook", 222, 198, 72, 14, Plain, false},
    {76, Lst, "TargetVal", "", 296, 198, 121, 14, Plain, false},
    {95, Txt, "FOptionsH", "Operation Options", 218, 218, 203, 99, Bold, false},
    {77, Chk, "DoFit", "Fit", 222, 232, 72, 14, Plain, false},
    {82, Lst, "Baseline", "", 222, 248, 195, 14, Plain, false},
    {83, Lst, "SearchDir", "", 222, 264, 195, 14, Plain, false},
    {91, Txt, "ParseTextH", "Equation", 222, 280, 60, 14, Plain, false},
    {89, Btn, "ParseEdit", "Edit", 377, 280, 40, 14, Plain, false},
    {90, Edit, "ParseText", "", 222, 296, 195, 14, Plain, false},
    {85, Txt, "AvgPointsH", "Average Points", 296, 232, 80, 14, Plain, false},
    {84, Drg, "AvgPoints", "", 378, 232, 39, 14, Plain, false},
    // "Analysis Graphs": the three graph rows side by side.
    {140, Txt, "GraphsBack", "Analysis Graphs", 4, 320, 421, 36, Bold, false},
    {30, Btn, "GraphBegin", "", 8, 339, 16, 14, Plain, true},
    {31, Btn, "GraphPageLeft", "", 26, 339, 16, 14, Plain, true},
    {32, Btn, "GraphPageRight", "", 366, 339, 16, 14, Plain, true},
    {33, Btn, "GraphEnd", "", 384, 339, 16, 14, Plain, true},
    {34, Sw, "Gr1", "Graph1", 46, 339, 62, 14, Plain, false},
    {37, Lst, "Gr1Active", "", 110, 339, 38, 14, Plain, false},
    {35, Sw, "Gr2", "Graph2", 152, 339, 62, 14, Plain, false},
    {38, Lst, "Gr2Active", "", 216, 339, 38, 14, Plain, false},
    {36, Sw, "Gr3", "Graph3", 258, 339, 62, 14, Plain, true},
    {39, Lst, "Gr3Active", "", 322, 339, 38, 14, Plain, true},
    {41, Btn, "GrSave", "Save to Tree", 150, 322, 80, 14, Plain, false},
    {40, Btn, "GrCopy", "Copy", 234, 322, 50, 14, Plain, false},
    {43, Btn, "Print", "Print", 288, 322, 50, 14, Plain, false},
    {42, Btn, "Redraw", "Redraw", 342, 322, 58, 14, Plain, false},
    // "Scale Axis" beside "Graph Entries".
    {137, Txt, "AxisBack", "Scale Axis", 4, 358, 208, 76, Bold, false},
    {110, Chk, "Overlay", "Overlay", 8, 418, 62, 14, Plain, false},
    {111, Chk, "OvrlSwp", "OvrlSwp", 72, 418, 66, 14, Plain, false},
    {113, Lst, "Wrap", "", 72, 418, 66, 14, Plain, false},
    {98, Txt, "MinH", "Min", 24, 373, 60, 13, Plain, false},
    {99, Txt, "MaxH", "Max", 86, 373, 60, 13, Plain, false},
    {100, Txt, "ScaleH", "Scale", 148, 373, 60, 13, Plain, false},
    {101, Txt, "XH", "X", 8, 387, 14, 14, Plain, false},
    {102, Drg, "XMin", "", 24, 387, 60, 14, Plain, false},
    {103, Drg, "XMax", "", 86, 387, 60, 14, Plain, false},
    {104, Lst, "XScale", "", 148, 387, 60, 14, Plain, false},
    {105, Txt, "YH", "Y", 8, 402, 14, 14, Plain, false},
    {106, Drg, "YMin", "", 24, 402, 60, 14, Plain, false},
    {107, Drg, "YMax", "", 86, 402, 60, 14, Plain, false},
    {108, Lst, "YScale", "", 148, 402, 60, 14, Plain, false},
    {109, Btn, "ScMore", "Modify Axis", 140, 418, 68, 14, Plain, false},
    {112, Chk, "SharedX", "Share X-axis", 108, 359, 100, 14, Plain, true},
    {138, Txt, "EntriesBack", "Graph Entries", 216, 358, 209, 76, Bold, false},
    // Four columns of 46 pixels, the fourth's shadow inside the box; a
    // function's name takes a smaller size where it needs it.
    {114, Chk, "ENr1", "1", 233, 374, 46, 14, Plain, false},
    {115, Chk, "ENr2", "2", 281, 374, 46, 14, Plain, false},
    {116, Chk, "ENr3", "3", 329, 374, 46, 14, Plain, false},
    {117, Chk, "ENr4", "4", 377, 374, 46, 14, Plain, false},
    {119, Txt, "XEntryH", "X", 220, 389, 11, 14, Plain, false},
    {120, Lst, "EnX0", "", 233, 389, 46, 14, Plain, false},
    {121, Lst, "EnX1", "", 281, 389, 46, 14, Plain, false},
    {122, Lst, "EnX2", "", 329, 389, 46, 14, Plain, false},
    {123, Lst, "EnX3", "", 377, 389, 46, 14, Plain, false},
    {125, Txt, "YEntryH", "Y", 220, 404, 11, 14, Plain, false},
    {126, Lst, "EnY0", "", 233, 404, 46, 14, Plain, false},
    {127, Lst, "EnY1", "", 281, 404, 46, 14, Plain, false},
    {128, Lst, "EnY2", "", 329, 404, 46, 14, Plain, false},
    {129, Lst, "EnY3", "", 377, 404, 46, 14, Plain, false},
    {131, Btn, "EMore0", "...", 243, 420, 26, 13, Plain, false},
    {132, Btn, "EMore1", "...", 291, 420, 26, 13, Plain, false},
    {133, Btn, "EMore2", "...", 339, 420, 26, 13, Plain, false},
    {134, Btn, "EMore3", "...", 387, 420, 26, 13, Plain, false},
    // "Graph Positions"
    {136, Txt, "GraphWinBack", "Graph Positions", 4, 440, 421, 43, Bold, true},
    {3, Multi, "GraphsLabel", "", 190, 441, 227, 12, Plain, true},
    {4, Txt, "GraphWin1H", "Graph in Window 1", 60, 453, 126, 15, Plain, true},
    {1, Multi, "GraphWin1", "", 190, 453, 227, 15, Plain, true},
    {5, Txt, "GraphWin2H", "Graph in Window 2", 60, 468, 126, 15, Plain, true},
    {2, Multi, "GraphWin2", "", 190, 468, 227, 15, Plain, true},
};

// Items not recorded in macros: texts, boxes and three executable items.
bool MacroItem(const Layout& l) {
  // Returns true for items that are recorded; of the text and framed rows only Type qualifies, and
  // of the rest only CursorSource, YMin and YMax do not.
  if (l.kind == Txt || l.kind == Frm) return l.item == Type_OnlineFill;
  return l.item != CursorSource_OnlineFill && l.item != YMin_OnlineFill && l.item != YMax_OnlineFill;
}

// Matches the odd numbers 7, 9, 11, 13 (OA1H to OA4H) and 45 to 51 (Ana1H to Ana4H); an even
// number such as 8 is the switch OA2 and does not match.
bool IsRowNumber(int32_t item) {
  return (item >= 7 && item <= 13 && item % 2 == 1) || (item >= 45 && item <= 51 && item % 2 == 1);
}

void Fill(const Layout& l) {
  DialogRecord* d = Dialog();
  // For example, OABack has top 21 and height 80, so its bottom is 101.
  const int32_t bottom = l.top + l.height;
  if (l.style == Bold) {
    // Only group boxes get the margins 4 and 11; row numbers and FNameH, though bold, get 0 for
    // both.
    const bool box = !IsRowNumber(l.item) && l.item != FNameH_OnlineFill;
    FillItemField_ModDialogUt(d, l.item, l.kind, Ref(l.name), false, Ref(l.text), l.left, bottom, l.width, l.height,
                              box ? 4 : 0, box ? 11 : 0, Settings_Setup.DialogFontSize, Bold_TextStyle, 0, false, 0,
                              0, 0);
    // Bold rows that are not boxes take the vertical text offset of the dialog's first item, and
    // row numbers are also given justification 1.
    if (!box) {
      DialogItem* it = Item(l.item);
      // The item default places the text's baseline for its height.
      it->textV = d->items[0]->textV;
      if (IsRowNumber(l.item)) it->justification = 1;
    }
    return;
  }
  // Plain rows take their macro flag from MacroItem; bold rows are always filled with false.
  FillTextField_ModDialogUt(d, l.item, l.kind, Ref(l.name), MacroItem(l), Ref(l.text), l.left, bottom, l.width,
                            l.height);
  // Framed, drag, edit and list items get justification 1; buttons, switches, check boxes and
  // plain texts keep what FillTextField gave them.
  if (l.kind == Frm || l.kind == Drg || l.kind == Edit || l.kind == Lst) Item(l.item)->justification = 1;
}

// Each helper works on the record Dialog() returns at the time of the call.
void AddListItem(int32_t item, const char* text) { AddListItem_ModDialogUt(Dialog(), item, Ref(text)); }

void CreateMenuList(int32_t item) { CreateMenuList_ModDialogUt(Dialog(), item, ""); }

// Each graph row's activity list holds two entries, Off first and then On.
void FillGrWinNrList(int32_t item) {
  CreateMenuList(item);
  AddListItem(item, "Off");
  AddListItem(item, "On");
}

// Five entries in this order; "-" is the fourth.
void FillScaleList(int32_t item) {
  CreateMenuList(item);
  for (const char* text : {"Fixed", "Auto after a Series", "Auto after each Sweep", "-", "Fixed with last Min/Max"})
    AddListItem(item, text);
}

// With withOff the list is Off followed by Item 1 to Item 16, 17 entries in all; without it the
// list is Item 1 to Item 16, then "-" and "Select by index...", 18 entries in all.
void FillAxisAnalysisList(int32_t item, bool withOff) {
  CreateMenuList(item);
  if (withOff) AddListItem(item, "Off");
  for (int32_t i = 1; i <= 16; ++i) {
    char text[16];
    // The longest text, "Item 16", is 7 characters and fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "Item %d", int(i));
    AddListItem(item, text);
  }
  if (!withOff) {
    AddListItem(item, "-");
    AddListItem(item, "Select by index...");
  }
}

// "Get " or "Store in " with the name of each shown configuration value, in
// a text of 31 characters.
void FillValueList(int32_t item, const char* first, const char* prefix) {
  // The first entry is the fixed choice, followed by one entry for each shown value in order.
  CreateMenuList(item);
  AddListItem(item, first);
  // ShownListValues is clamped to 0 to 32 so ValueName is indexed only from 0 to 31; 40 gives 32
  // entries after the first, and -1 gives none.
  const int32_t shown = Settings_Setup.ShownListValues < 0 ? 0
                        : Settings_Setup.ShownListValues > 32 ? 32
                                                             : Settings_Setup.ShownListValues;
  for (int32_t v = 0; v < shown; ++v) {
    // The text starts empty for each value and is rebuilt as the prefix followed by the value's
    // name, such as "Get " and then the name.
    char text[32] = "";
    Assign_Strings(StringRef(text), Ref(prefix));
    Concat_Strings(StringRef(text), ConstStringRef(Settings_Setup.ValueName[v]));
    AddListItem_ModDialogUt(Dialog(), item, ConstStringRef(text));
  }
}

}  // namespace

// The single-channel rows end lowest: Graph Positions starts at 440 and is 43 high, so it reaches
// 483. Without them the Entries box ends at 358 + 76 = 434.
int32_t DialogHeight_OnlineFill() { return SingleChannel() ? 484 : 440; }

// An item counts as defined only when the record exists and the item's kind is known; before the
// record exists Item gives NIL and the result is false.
bool ItemDefined_OnlineFill(int32_t item) {
  const DialogItem* it = Item(item);
  return it != nullptr && it->kind != NotKnown_ItemKind;
}

void FillDialog_OnlineFill() {
  const bool single = SingleChannel();
  for (const Layout& l : Items) {
    // Rows marked single are left unfilled with several channels, so their items stay undefined
    // there.
    if (l.single && !single) continue;
    Fill(l);
  }
  DialogRecord* d = Dialog();
  // These items are filled only with one channel, so they are adjusted only then.
  if (single) {
    // The numbers above the boxes of both rows, in a smaller font.
    DialogItem* label = Item(GraphsLabel_OnlineFill);
    label->fontSize = 9;
    const DialogItem* row = Item(GraphWin1_OnlineFill);
    // The label copies the step and the box's left and right edges from GraphWin1, so its numbers
    // line up over the check boxes of both rows.
    label->specific.check.step = row->specific.check.step;
    label->specific.check.box.left = row->specific.check.box.left;
    label->specific.check.box.right = row->specific.check.box.right;
    label->textV = 9;
    // Both row captions get justification 2.
    Item(GraphWin1H_OnlineFill)->justification = 2;
    Item(GraphWin2H_OnlineFill)->justification = 2;
    // SharedX exists only with one channel.
    Item(SharedX_OnlineFill)->textH = 1;
    // "Compute Theoretical Amplitude" reads whole in its list condensed.
    for (int32_t item : {XTraceAmpl_OnlineFill, XTraceScale_OnlineFill}) Item(item)->textStyle |= Condense_TextStyle;
  }
  // The window-switch list waits out of view until recording or item
  // configuration shows it.
  MoveHideIcon_DialogUt(*Item(WindowSwitch_OnlineFill), false);
  // Registers CustomColors_OnlineFill as the dialog's color routine.
  SetColors_DialogUt(d, CustomColors_OnlineFill);
}

// Every list is created empty before its entries are added. The row and entry lists are addressed
// by adding offsets to the first item, so those items must stay numbered one after another.
void CreateMenuLists_OnlineFill() {
  CreateMenuList(OnlineControl_OnlineFill);
  for (const char* text : {"Use Selected Method", "Auto Stim Control: Pool", "Auto Stim Control: Assigned",
                           "No Analysis"})
    AddListItem(OnlineControl_OnlineFill, text);
  // Gr3Active (39) is filled only with one channel, so three rows are built then and two
  // otherwise; rows 37, 38 and 39 are reached as Gr1Active plus 0, 1 and 2.
  const int32_t rows = SingleChannel() ? 3 : 2;
  for (int32_t r = 0; r < rows; ++r) FillGrWinNrList(Gr1Active_OnlineFill + r);
  // EnX0 plus e reaches items 120 to 123 and EnY0 plus e reaches 126 to 129; none of these lists
  // has an Off entry.
  for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
    FillAxisAnalysisList(EnX0_OnlineFill + e, false);
    FillAxisAnalysisList(EnY0_OnlineFill + e, false);
  }
  // The anchor list for cursors is the only one that starts with Off.
  FillAxisAnalysisList(CursorAnker_OnlineFill, true);
  FillScaleList(XScale_OnlineFill);
  FillScaleList(YScale_OnlineFill);
  // The Y-Trace list exists only with one channel and takes its entries from the trace buffer.
  if (SingleChannel()) {
    CreateMenuList(YTrace_OnlineFill);
    AppendTraceMenuList_TraceBuffer(Dialog(), YTrace_OnlineFill, true);
  }
  // The source list starts with "Use Given Value" and the target list starts with "Not Stored in
  // Values"; both then list the shown values.
  FillValueList(SourceVal_OnlineFill, "Use Given Value", "Get ");
  FillValueList(TargetVal_OnlineFill, "Not Stored in Values", "Store in ");
  CreateMenuList(Wrap_OnlineFill);
  for (const char* text : {"No Wrap", "Wrap + wipe", "Wrap, no wipe"}) AddListItem(Wrap_OnlineFill, text);
  CreateMenuList(CursorSource_OnlineFill);
  AddListItem(CursorSource_OnlineFill, "Cursors Relative to Segment");
  AddListItem(CursorSource_OnlineFill, "Cursors Relative to Trace");
  AddListItem(CursorSource_OnlineFill, "-");
  // Sixteen copy entries follow the two fixed choices and "-", 19 entries in all.
  for (int32_t i = 1; i <= 16; ++i) {
    char text[48];
    std::snprintf(text, sizeof text, "Cursors: Copy from Function-%d", int(i));
    AddListItem(CursorSource_OnlineFill, text);
  }
  CreateMenuList(Baseline_OnlineFill);
  for (const char* text : {"Baseline: Zero", "Baseline: Cursor Intersections", "Auto Bounds"})
    AddListItem(Baseline_OnlineFill, text);
  CreateMenuList(SearchDir_OnlineFill);
  for (const char* text : {"Positive and Negative Crossing", "Positive Crossing", "Negative Crossing"})
    AddListItem(SearchDir_OnlineFill, text);
  // The two second-trace lists exist only with one channel. Each starts with its fixed choice and
  // "-", and then lists the traces with its own prefix.
  if (SingleChannel()) {
    CreateMenuList(XTraceAmpl_OnlineFill);
    AddListItem(XTraceAmpl_OnlineFill, "Compute Theoretical Amplitude");
    AddListItem(XTraceAmpl_OnlineFill, "-");
    AppendTraceMenuList_TraceBuffer(Dialog(), XTraceAmpl_OnlineFill, true, "Amplitude from ");
    CreateMenuList(XTraceScale_OnlineFill);
    AddListItem(XTraceScale_OnlineFill, "X-Scaling from Y-Trace");
    AddListItem(XTraceScale_OnlineFill, "-");
    AppendTraceMenuList_TraceBuffer(Dialog(), XTraceScale_OnlineFill, true, "X-Scaling from ");
  }
  // The window-switch list is built by its hook rather than here.
  Hook_CreateMenuList_WindowSwitch(Dialog(), WindowSwitch_OnlineFill);
}

void SetMatrixLimits_OnlineFill() {
  // Values of OnlineResults below 1 are raised to 1; with 0 the operand fields range from 1 to 1.
  const double results = Settings_Setup.OnlineResults < 1 ? 1.0 : double(Settings_Setup.OnlineResults);
  // Both operand fields are Int16 drag fields bounded from 1 up to the number of results.
  for (int32_t item : {LeftOp_OnlineFill, RightOp_OnlineFill})
    FillDragField_ModDialogUt(Dialog(), item, "", 0, Int16Value, 5, 0, 1.0, 1.0, results, 1.0, false, 0);
}

// Sets the range and format of each drag field and ends by setting the operand limits through
// SetMatrixLimits_OnlineFill.
void FillDragFields_OnlineFill() {
  DialogRecord* d = Dialog();
  // The four axis limits share one setup, with bounds of about ±1E32.
  for (int32_t item : {XMin_OnlineFill, XMax_OnlineFill, YMin_OnlineFill, YMax_OnlineFill})
    FillDragField_ModDialogUt(d, item, "", 3, LongRealValue, 9, 6, 0.1, -9.999999999999995E31, 9.999999999999995E31,
                              1.0, true, 0);
  // The constant uses the axis limits' bounds and format but has 0.0 where they have 0.1.
  FillDragField_ModDialogUt(d, Constant_OnlineFill, "", 3, LongRealValue, 9, 6, 0.0, -9.999999999999995E31,
                            9.999999999999995E31, 1.0, true, 0);
  // The segment offsets are Int32 fields bounded to ±32767.
  for (int32_t item : {XOffs_OnlineFill, YOffs_OnlineFill})
    FillDragField_ModDialogUt(d, item, "", 0, Int32Value, 5, 0, 1.0, -32767.0, 32767.0, 1.0, false, 0);
  // The cursor bounds are real fields bounded to ±1000.
  for (int32_t item : {LBound_OnlineFill, RBound_OnlineFill})
    FillDragField_ModDialogUt(d, item, "", 1, LongRealValue, 9, 1, 0.1, -1000.0, 1000.0, 100.0, false, 0);
  // The number of averaged points is bounded from 1 to 251.
  FillDragField_ModDialogUt(d, AvgPoints_OnlineFill, "", 0, Int16Value, 5, 0, 1.0, 1.0, 251.0, 1.0, false, 0);
  SetMatrixLimits_OnlineFill();
}

// Gives the five group boxes and the operation field the setup's back color. Items that are NIL or
// of unknown kind are skipped, so this can run before every item is filled.
void CustomColors_OnlineFill() {
  for (int32_t item : {OABack_OnlineFill, FuncBack_OnlineFill, GraphsBack_OnlineFill, AxisBack_OnlineFill,
                       EntriesBack_OnlineFill, OperationH_OnlineFill}) {
    if (DialogItem* it = Item(item); it != nullptr && it->kind != NotKnown_ItemKind)
      it->backColor = Settings_Setup.BackRGB;
  }
}
