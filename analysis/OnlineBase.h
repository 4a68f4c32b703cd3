#pragma once
#include <cstdint>

struct DialogItem;
struct DialogRecord;
struct TreeDescriptor;

// The records of the analysis tree (root, methods, functions) and the shared
// state through which every part of the online analysis reaches the working
// pool, the master pool and the current method and function.

constexpr int32_t Levels_OnlineBase = 3;
constexpr int32_t RootLevel_OnlineBase = 0;
constexpr int32_t MethodLevel_OnlineBase = 1;
constexpr int32_t FunctionLevel_OnlineBase = 2;

constexpr int32_t Version_OnlineBase = 11;
constexpr int32_t GraphCount_OnlineBase = 16;   // graphs 0..15 of a method
constexpr int32_t StoredGraphs_OnlineBase = 12; // the file keeps graphs 0..11 only
constexpr int32_t EntryCount_OnlineBase = 4;    // entries 0..3 of a graph
constexpr int32_t NameSize_OnlineBase = 32;
constexpr int32_t UnitSize_OnlineBase = 8;
constexpr int32_t EquationSize_OnlineBase = 64;
// Real traces 1..32, trace buffers 33..36.
constexpr int16_t MaxTraces_OnlineBase = 32;
constexpr int16_t LastTraceBuffer_OnlineBase = 36;

// GraphWindow map values.
constexpr uint8_t NoWindow_OnlineBase = 0;
constexpr uint8_t Window1_OnlineBase = 1;
constexpr uint8_t Window2_OnlineBase = 2;

// GraphRecord.Wrap
constexpr uint8_t NoWrap_OnlineBase = 0;
constexpr uint8_t WrapWipe_OnlineBase = 1;
constexpr uint8_t WrapNoWipe_OnlineBase = 2;
// GraphRecord.Normalize
constexpr uint8_t NormalizeNone_OnlineBase = 0;
constexpr uint8_t NormalizeMax_OnlineBase = 1;
constexpr uint8_t NormalizeMinMax_OnlineBase = 2;
// ScalingRecord.Level
constexpr uint8_t AtMin_OnlineBase = 0;
constexpr uint8_t AtZero_OnlineBase = 1;
constexpr uint8_t AtMax_OnlineBase = 2;
// ScalingRecord.AxisType
constexpr uint8_t Linear_OnlineBase = 0;
constexpr uint8_t Log_OnlineBase = 1;
constexpr uint8_t Inverse_OnlineBase = 2;
constexpr uint8_t Sqrt_OnlineBase = 3;
constexpr uint8_t Square_OnlineBase = 4;
// ScalingRecord.ScaleMode (3 is the menu's separator and never set)
constexpr uint8_t Fixed_OnlineBase = 0;
constexpr uint8_t AutoSeries_OnlineBase = 1;
constexpr uint8_t AutoSweep_OnlineBase = 2;
constexpr uint8_t FixedLast_OnlineBase = 4;
// EntryRecord.MarkerKind
constexpr uint8_t MarkerPoint_OnlineBase = 0;
constexpr uint8_t MarkerPlus_OnlineBase = 1;
constexpr uint8_t MarkerStar_OnlineBase = 2;
constexpr uint8_t MarkerDiamond_OnlineBase = 3;
constexpr uint8_t MarkerCross_OnlineBase = 4;
constexpr uint8_t MarkerSquare_OnlineBase = 5;
// FunctionRecord.Baseline
constexpr uint8_t BaselineZero_OnlineBase = 0;
constexpr uint8_t BaselineCursors_OnlineBase = 1;
constexpr uint8_t AutoBounds_OnlineBase = 2;
// FunctionRecord.SearchDir
constexpr uint8_t BothCrossings_OnlineBase = 0;
constexpr uint8_t PositiveCrossing_OnlineBase = 1;
constexpr uint8_t NegativeCrossing_OnlineBase = 2;
// FunctionRecord.CursorSource
constexpr uint8_t CursorsOfSegment_OnlineBase = 0;
constexpr uint8_t CursorsOfTrace_OnlineBase = 1;

struct ScalingRecord {
  double Min;
  double Max;
  double FixedMin;  // the limits last entered in fixed mode
  double FixedMax;
  double GridFactor;
  int16_t SpareInt;  // an axis option, 1
  int16_t TicNr;
  uint8_t TicDir;
  uint8_t Level;
  uint8_t AxisType;
  uint8_t ScaleMode;
  bool ZeroLine;
  bool Grid;
  bool NoUnit;
  bool Nice;
  bool Labels;
  bool Centered;
  bool IncludeZero;
  int32_t NiceTicks;  // memory only
};

struct EntryRecord {
  int16_t XFunction;  // 1-based within the method
  int16_t YFunction;
  int16_t MarkerSize;
  uint16_t Color[3];  // red, green, blue
  uint8_t MarkerKind;
  bool Active;
  bool Connect;
  bool TraceColor;
};

struct GraphRecord {
  char Header[NameSize_OnlineBase];
  bool Active;
  bool Overlay;
  bool OverlaySweeps;
  bool Sort;
  uint8_t Wrap;
  uint8_t Normalize;
  ScalingRecord XScaling;
  ScalingRecord YScaling;
  EntryRecord Entries[EntryCount_OnlineBase];
};

struct OnlineRootRecord {
  int32_t TreeFlags;
  int32_t Version;
  char VersionText[32];
  uint8_t GraphWindow[GraphCount_OnlineBase];  // 0 none, 1 window 1, 2 window 2
  bool GraphWindowSet;
};

struct MethodRecord {
  int32_t TreeFlags;
  char Name[NameSize_OnlineBase];
  GraphRecord Graphs[GraphCount_OnlineBase];
  bool SharedX[2];  // per analysis window
  bool Expanded;    // memory only
};

struct FunctionRecord {
  int32_t TreeFlags;
  char Name[NameSize_OnlineBase];
  char Unit[UnitSize_OnlineBase];
  int16_t LeftOperand;
  int16_t RightOperand;
  double LeftBound;
  double RightBound;
  double Constant;
  int32_t XSegmentOffset;
  int32_t YSegmentOffset;
  int16_t TraceCount;   // 1..32 traces, 33..36 trace buffers
  int16_t TargetValue;  // 0 none, 1..32 the configuration's value n
  int16_t SourceValue;  // 0 Constant, 1..32 the configuration's value n
  uint8_t Kind;         // 0..105
  bool Notebook;
  bool NoFit;
  uint8_t CursorSource;
  uint8_t CursorCopy;
  int16_t CursorAnchor;
  uint8_t Baseline;
  uint8_t SearchDir;
  char Equation[EquationSize_OnlineBase];
  // memory only
  char AutoName[NameSize_OnlineBase];
  double ResultX;
  int32_t FirstSample;
  int32_t SampleCount;
};

// The memory records are laid out by this compiler (the file images are
// converted field by field), so the tree's memory sizes are these.
constexpr int32_t RootRamSize_OnlineBase = int32_t(sizeof(OnlineRootRecord));
constexpr int32_t MethodRamSize_OnlineBase = int32_t(sizeof(MethodRecord));
constexpr int32_t FunctionRamSize_OnlineBase = int32_t(sizeof(FunctionRecord));

// Dialog items of the Analysis dialog.
constexpr int32_t ItemCount_OnlineBase = 143;

// The shared state: all NIL or 0 until the Analysis dialog sets them.
extern TreeDescriptor* OnlinePool_OnlineBase;     // working pool
extern OnlineRootRecord* OnlineRoot_OnlineBase;
extern MethodRecord* OnlineMethod_OnlineBase;     // evaluated per sweep
extern FunctionRecord* OnlineFunction_OnlineBase; // shown in the Analysis dialog
extern TreeDescriptor* MasterPool_OnlineBase;     // loaded from the analysis file
extern OnlineRootRecord* MasterRoot_OnlineBase;
extern int32_t MasterMethod_OnlineBase;
// Lists of the Analysis dialog: current = offset + index.
extern int32_t ActiveMethodIndex_OnlineBase;
extern int32_t MethodScrollOffset_OnlineBase;
extern int32_t ActiveFunctionIndex_OnlineBase;
extern int32_t FunctionScrollOffset_OnlineBase;
extern int32_t ActiveGraphIndex_OnlineBase;
extern int32_t GraphScrollOffset_OnlineBase;
extern int32_t AbsoluteXSegOffset_OnlineBase;
extern int32_t AbsoluteYSegOffset_OnlineBase;
extern bool IsOnlineAnalysis_OnlineBase;
// Batch-link send modes: 0 off, 1 the notebook's functions, 2 all.
extern uint8_t SendOnlineAnalysis_OnlineBase;
extern uint8_t SendOfflineAnalysis_OnlineBase;
extern DialogItem* ItemVector_OnlineBase[ItemCount_OnlineBase + 1];
// The Analysis dialog's record, given here by the analysis editor that owns
// it; NIL until then.
extern DialogRecord* Dialog_OnlineBase;
// Graph-entry menus of the Analysis dialog.
extern int32_t LastEntrySelection_OnlineBase;
extern int16_t XWaveCopy_OnlineBase[EntryCount_OnlineBase];
extern int16_t XWaveDisp_OnlineBase[EntryCount_OnlineBase];
extern int16_t YWaveCopy_OnlineBase[EntryCount_OnlineBase];
extern int16_t YWaveDisp_OnlineBase[EntryCount_OnlineBase];

// The pools, the current method and function, and the lists' places back to
// none and the first.
void ClearPoolVariables_OnlineBase();
// Puts the shared state back to its start values (NIL, indices 1 and 0), lets
// the configuration record the method list's position and the oscilloscope's
// cursors work on the selected function's bounds.
void InitModule_OnlineBase();
