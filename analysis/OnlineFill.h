#pragma once
#include <cstdint>

#include "analysis/OnlineBase.h"
#include "runtime/Strings.h"

// The analysis functions as the Analysis dialog shows them: the catalogue of
// function kinds, the automatic names and units, the listing of a method to
// the notebook or the clipboard, which function items a kind shows, and the
// dialog's items, number fields, lists and colours.

// ---------------------------------------------------------------------------
// Items of the "Analysis" dialog (1..142; 118, 124, 130, 135 and 142 are not
// defined).

constexpr int32_t GraphWin1_OnlineFill = 1;
constexpr int32_t GraphWin2_OnlineFill = 2;
constexpr int32_t GraphsLabel_OnlineFill = 3;
constexpr int32_t GraphWin1H_OnlineFill = 4;
constexpr int32_t GraphWin2H_OnlineFill = 5;
constexpr int32_t OA1_OnlineFill = 6;  // method rows 6, 8, 10, 12; their numbers 7, 9, 11, 13
constexpr int32_t OABegin_OnlineFill = 14;
constexpr int32_t OAPageLeft_OnlineFill = 15;
constexpr int32_t OAPageRight_OnlineFill = 16;
constexpr int32_t OAEnd_OnlineFill = 17;
constexpr int32_t Assign_OnlineFill = 18;
constexpr int32_t Duplicate_OnlineFill = 19;
constexpr int32_t CopyToPool_OnlineFill = 20;
constexpr int32_t Load_OnlineFill = 21;
constexpr int32_t Save_OnlineFill = 22;
constexpr int32_t Merge_OnlineFill = 23;
constexpr int32_t Delete_OnlineFill = 24;
constexpr int32_t New_OnlineFill = 25;
constexpr int32_t Move_OnlineFill = 26;
constexpr int32_t Name_OnlineFill = 27;
constexpr int32_t OnlineControl_OnlineFill = 28;
constexpr int32_t WindowSwitch_OnlineFill = 29;
constexpr int32_t GraphBegin_OnlineFill = 30;
constexpr int32_t GraphPageLeft_OnlineFill = 31;
constexpr int32_t GraphPageRight_OnlineFill = 32;
constexpr int32_t GraphEnd_OnlineFill = 33;
constexpr int32_t Gr1_OnlineFill = 34;  // graph rows 34..36
constexpr int32_t Gr1Active_OnlineFill = 37;  // their on lists 37..39
constexpr int32_t GrCopy_OnlineFill = 40;
constexpr int32_t GrSave_OnlineFill = 41;
constexpr int32_t Redraw_OnlineFill = 42;
constexpr int32_t Print_OnlineFill = 43;
constexpr int32_t Ana1_OnlineFill = 44;  // function rows 44, 46, 48, 50; numbers 45, 47, 49, 51
constexpr int32_t FuncBegin_OnlineFill = 52;
constexpr int32_t FuncPageLeft_OnlineFill = 53;
constexpr int32_t FuncPageRight_OnlineFill = 54;
constexpr int32_t FuncEnd_OnlineFill = 55;
constexpr int32_t NewFunction_OnlineFill = 56;
constexpr int32_t DelFunction_OnlineFill = 57;
constexpr int32_t MoveFunction_OnlineFill = 58;
constexpr int32_t ListFunctionItem_OnlineFill = 59;
constexpr int32_t ChangeFuncKind_OnlineFill = 60;
constexpr int32_t Cursor_OnlineFill = 61;
constexpr int32_t LBound_OnlineFill = 62;
constexpr int32_t RBound_OnlineFill = 63;
constexpr int32_t Type_OnlineFill = 64;
constexpr int32_t TypeH_OnlineFill = 65;
constexpr int32_t YTrace_OnlineFill = 66;
constexpr int32_t YTraceH_OnlineFill = 67;
constexpr int32_t XOffs_OnlineFill = 68;
constexpr int32_t YOffs_OnlineFill = 69;
constexpr int32_t SegOffsH_OnlineFill = 70;
constexpr int32_t Constant_OnlineFill = 71;
constexpr int32_t LeftOp_OnlineFill = 72;
constexpr int32_t RightOp_OnlineFill = 73;
constexpr int32_t OperationH_OnlineFill = 74;
constexpr int32_t SourceVal_OnlineFill = 75;
constexpr int32_t TargetVal_OnlineFill = 76;
constexpr int32_t DoFit_OnlineFill = 77;
constexpr int32_t Notebook_OnlineFill = 78;
constexpr int32_t CursorSource_OnlineFill = 79;
constexpr int32_t CursorAnker_OnlineFill = 80;
constexpr int32_t CursorAnkerH_OnlineFill = 81;
constexpr int32_t Baseline_OnlineFill = 82;
constexpr int32_t SearchDir_OnlineFill = 83;
constexpr int32_t AvgPoints_OnlineFill = 84;
constexpr int32_t AvgPointsH_OnlineFill = 85;
constexpr int32_t XTraceAmpl_OnlineFill = 86;
constexpr int32_t XTraceScale_OnlineFill = 87;
constexpr int32_t XTraceH_OnlineFill = 88;
constexpr int32_t ParseEdit_OnlineFill = 89;
constexpr int32_t ParseText_OnlineFill = 90;
constexpr int32_t ParseTextH_OnlineFill = 91;
constexpr int32_t FName_OnlineFill = 92;
constexpr int32_t FNameH_OnlineFill = 93;
constexpr int32_t FInputH_OnlineFill = 94;
constexpr int32_t FOptionsH_OnlineFill = 95;
constexpr int32_t FOutputH_OnlineFill = 96;
constexpr int32_t FCursorH_OnlineFill = 97;
constexpr int32_t MinH_OnlineFill = 98;
constexpr int32_t MaxH_OnlineFill = 99;
constexpr int32_t ScaleH_OnlineFill = 100;
constexpr int32_t XH_OnlineFill = 101;
constexpr int32_t XMin_OnlineFill = 102;
constexpr int32_t XMax_OnlineFill = 103;
constexpr int32_t XScale_OnlineFill = 104;
constexpr int32_t YH_OnlineFill = 105;
constexpr int32_t YMin_OnlineFill = 106;
constexpr int32_t YMax_OnlineFill = 107;
constexpr int32_t YScale_OnlineFill = 108;
constexpr int32_t ScMore_OnlineFill = 109;
constexpr int32_t Overlay_OnlineFill = 110;
constexpr int32_t OvrlSwp_OnlineFill = 111;
constexpr int32_t SharedX_OnlineFill = 112;
constexpr int32_t Wrap_OnlineFill = 113;
constexpr int32_t ENr1_OnlineFill = 114;  // entry boxes 114..117
constexpr int32_t XEntryH_OnlineFill = 119;
constexpr int32_t EnX0_OnlineFill = 120;  // X lists 120..123
constexpr int32_t YEntryH_OnlineFill = 125;
constexpr int32_t EnY0_OnlineFill = 126;  // Y lists 126..129
constexpr int32_t EMore0_OnlineFill = 131;  // "..." buttons 131..134
constexpr int32_t GraphWinBack_OnlineFill = 136;
constexpr int32_t AxisBack_OnlineFill = 137;
constexpr int32_t EntriesBack_OnlineFill = 138;
constexpr int32_t FuncBack_OnlineFill = 139;
constexpr int32_t GraphsBack_OnlineFill = 140;
constexpr int32_t OABack_OnlineFill = 141;
constexpr int32_t LastItem_OnlineFill = 142;

// The window's entry of the configuration's "WindowSwitch" array.
constexpr int32_t WindowSwitchEntry_OnlineFill = 65;
// Entries of the graph-entry lists: 1..16 the functions, 17 the separator,
// 18 "Select by index...".
constexpr int32_t EntryListCount_OnlineFill = 18;
constexpr int16_t SelectByIndex_OnlineFill = 17;  // 0-based value of entry 18

// ---------------------------------------------------------------------------
// The catalogue of function kinds.

constexpr int32_t Kinds_OnlineFill = 106;  // 0..105

// The group headings of the "Function Type" dialog.
enum KindGroup_OnlineFill : uint8_t {
  NoGroup_OnlineFill,
  Timing_OnlineFill,
  StimProperties_OnlineFill,
  Measurements_OnlineFill,
  TraceParam_OnlineFill,
  SweepParam_OnlineFill,
  LockIn_OnlineFill,
  APAnalysis_OnlineFill,
  Math_OnlineFill,
  Trace_OnlineFill,
  Spectra_OnlineFill,
  Histogram_OnlineFill,
  Rastova_OnlineFill,
};

// A kind as the program kind ProgramKind_StimBase and the configuration show
// it; texts are empty for kind 69 and numbers above 105.
struct FunctionKind_OnlineFill {
  const char* ItemName;   // the radio button's name in "Function Type"
  const char* Label;      // its label
  const char* TypeLabel;  // the Analysis dialog's "Type"
  KindGroup_OnlineFill Group;
  bool Offered;           // this program kind (and the SECM switch) has its radio button
};

// The operator texts of the automatic names of the two-operand kinds ("+b",
// "-b", "*b", "/b", "_in_b") and the one-operand kinds ("abs(a", ...); NIL
// for the other kinds.
const char* BinaryOperator_OnlineFill(uint8_t kind);
const char* UnaryOperator_OnlineFill(uint8_t kind);

// Kinds 19 and 20 take the names of the configuration's parameter channels
// as label and type label; those point into the configuration.
FunctionKind_OnlineFill Kind_OnlineFill(int32_t kind);

// ---------------------------------------------------------------------------
// Names, functions of the current method, listing.

// Unit and ShownName (AutoName) of the function from its kind and operands;
// the user's Name replaces the automatic name.
void FunctionName_OnlineFill(FunctionRecord& function);
// The function with that 1-based index in the current method; FALSE (and
// nullptr) when there is none.
bool GetFunction_OnlineFill(int32_t index, FunctionRecord*& function);
// The method's functions, one line each with their operands expanded, to
// the notebook (the "List" button) or to the clipboard (Copy while the
// Analysis dialog is in front).
void ListFunction_OnlineFill();
void ToClipboard_OnlineFill();

// ---------------------------------------------------------------------------
// Item rules of the current function.

// TRUE for the kinds whose cursors another function may share.
bool CursorSourceVisible_OnlineFill(const FunctionRecord* function);
// Shows, hides, enables and relabels the function items for the current
// function's kind (nothing unless the dialog is open, a function is current
// and no list is still being operated).
void ActivateFunctionKind_OnlineFill(bool redraw);
void UpdateFunctionKind_OnlineFill();
// The average points of kinds 66, 77, 79 and 99 made odd within 3..251.
void MakeAvgPointsOdd_OnlineFill();
// "LeftOp" and "RightOp" take 1..OnlineResults.
void SetMatrixLimits_OnlineFill();
void HideShow_OnlineFill(int32_t item, bool show);
void EnableItem_OnlineFill(int32_t item, bool enable);
// Paints a shown item's place in the colour of the group box around it (the
// window's colour outside the boxes), before it is hidden.
void EraseItem_OnlineFill(int32_t item);

// ---------------------------------------------------------------------------
// The dialog's layout.

int32_t DialogHeight_OnlineFill();
void FillDialog_OnlineFill();
void CreateMenuLists_OnlineFill();
void FillDragFields_OnlineFill();
void CustomColors_OnlineFill();
// TRUE when the item exists in this layout (not an undefined number, not a
// single-channel item with several channels).
bool ItemDefined_OnlineFill(int32_t item);

// ---------------------------------------------------------------------------
// Calls into the analysis editor, above this folder; the defaults do nothing.

extern void (*Hook_UpdateFunctionPool_OnlineProcs)();
extern void (*Hook_Expand_OnlineProcs)();
