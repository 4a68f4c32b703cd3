#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The items of the "Parameters" window: the pane riders, the flag-group and
// output controls, one row of three items per parameter of each data-tree
// level (value, title box bound to the parameter's write flag, line-feed box),
// a title row per level, the solution buttons, and the number formats and
// units of the values; the arrangement of the items for the paned view and
// for the collapsed view that lists only the flagged parameters.

// The window's items (the parameter rows are numbered by their value items).
constexpr int32_t EditIntSol_ShowPulsedFill = 1;
constexpr int32_t Collaps_ShowPulsedFill = 2;
constexpr int32_t Flag1_ShowPulsedFill = 3;
constexpr int32_t InfoBlock_ShowPulsedFill = 7;
constexpr int32_t InfoBlockH_ShowPulsedFill = 8;
constexpr int32_t EditExtSol_ShowPulsedFill = 9;
constexpr int32_t CopyFlag1_ShowPulsedFill = 10;
constexpr int32_t CopyFlagH_ShowPulsedFill = 14;
constexpr int32_t TargetToBook_ShowPulsedFill = 15;
constexpr int32_t MarkedToBook_ShowPulsedFill = 16;
constexpr int32_t TargetToFile_ShowPulsedFill = 17;
constexpr int32_t MarkedToFile_ShowPulsedFill = 18;
constexpr int32_t DefaultFlags_ShowPulsedFill = 19;
constexpr int32_t ClearAllFlags_ShowPulsedFill = 20;
constexpr int32_t SecmWithSeries_ShowPulsedFill = 709;
constexpr int32_t RootPane_ShowPulsedFill = 903;
constexpr int32_t GroupPane_ShowPulsedFill = 904;
constexpr int32_t SeriesPane_ShowPulsedFill = 905;
constexpr int32_t SweepPane_ShowPulsedFill = 906;
constexpr int32_t TracePane_ShowPulsedFill = 907;
constexpr int32_t AmplifierPane_ShowPulsedFill = 908;
constexpr int32_t RastovaPane_ShowPulsedFill = 909;
constexpr int32_t WindowSwitch_ShowPulsedFill = 910;

// The title rows of the levels.
constexpr int32_t RootTitle_ShowPulsedFill = 900;
constexpr int32_t GroupTitle_ShowPulsedFill = 897;
constexpr int32_t SeriesTitle_ShowPulsedFill = 894;
constexpr int32_t SweepTitle_ShowPulsedFill = 891;
constexpr int32_t TraceTitle_ShowPulsedFill = 888;
constexpr int32_t SecmTitle_ShowPulsedFill = 885;
constexpr int32_t AmplTitle_ShowPulsedFill = 882;

// Kinds of a parameter's value item.
constexpr uint8_t FramedText_ShowPulsedFill = 0;
constexpr uint8_t FramedNumber_ShowPulsedFill = 1;
constexpr uint8_t EditText_ShowPulsedFill = 2;
constexpr uint8_t User_ShowPulsedFill = 3;

extern int32_t DialogWidth_ShowPulsedFill;
extern int32_t DialogHeight_ShowPulsedFill;
// Positions of items 1..910 as the fill placed them (element 0: the window's
// width and height), kept for the return from the collapsed view.
extern int16_t OldLeft_ShowPulsedFill[912];
extern int16_t OldTop_ShowPulsedFill[912];
// The solution buttons are laid out, and the width their title boxes gave up.
extern bool EditSolActive_ShowPulsedFill;
extern int32_t EditWidth_ShowPulsedFill;

// The window's fill and list procedures.
void FillDialog_ShowPulsedFill();
void CreateLists_ShowPulsedFill();
// The three text items of root text, group text and comment in "TextRGB".
void CustomColors_ShowPulsedFill();
void GetDialogSize_ShowPulsedFill();
// A title row: the level box, its "Titles" box and the "LF" heading; y goes
// down by a row.
void FillTitle_ShowPulsedFill(int32_t levelItem, ConstStringRef name, ConstStringRef text, int32_t x, int32_t& y);
// A parameter row, entered into the title list; y goes down by a row.
void FillDragAndTitle_ShowPulsedFill(int32_t item, ConstStringRef prefix, ConstStringRef label, uint8_t kind,
                                     int32_t x, int32_t& y);
// An integer parameter: shown from a 32-bit integer of its own, which
// SetShownValue_ShowPulsedFill keeps with the item's value.
void FillDragLInt_ShowPulsedFill(int32_t item);
// The value a parameter item shows (0 .. when the item is missing).
void SetShownValue_ShowPulsedFill(int32_t item, double value);
// The number formats and units of every numeric parameter of the window.
void FillNumberFormats_ShowPulsedFill();
void FillDragLReal_ShowPulsedFill(int32_t item, ConstStringRef unit, uint8_t numberFormat, int32_t length,
                                  int32_t digits);
// Arranges the items for a pane rider (903..909) or for the collapsed view
// (item 2) and makes that pane active; save keeps the present positions,
// resize sets the window's size.
void ShowPaneItems_ShowPulsedFill(int32_t paneItem, bool save, bool resize);
// The solution buttons shown while the open file set has a solution tree.
void ShowHideEditSolItems_ShowPulsedFill();
// Whether the fill defined the item in the present program kind.
bool Defined_ShowPulsedFill(int32_t item);
// The layout's title of a parameter (empty for an item that has none).
void ParamTitle_ShowPulsedFill(int32_t item, StringRef text);
// The item name of a parameter: the prefix and the label without blanks, "(",
// ")", "-" and ".".
void MakeMacroName_ShowPulsedFill(ConstStringRef prefix, ConstStringRef label, StringRef name);
