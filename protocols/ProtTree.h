#pragma once
#include <cstddef>
#include <cstdint>

// The protocol pool's tree "Protocol.VN": a root, one ProtocolRecord per
// protocol and, under each, its events in execution order. The pool lives only
// in memory (it is written and read as text), so these records are host-order
// memory layouts, never a file format.

constexpr int32_t Levels_ProtTree = 3;
constexpr int32_t RootLevel_ProtTree = 0;
constexpr int32_t ProtocolLevel_ProtTree = 1;
constexpr int32_t EventLevel_ProtTree = 2;

// Memory sizes of root, protocol and event records.
extern int32_t RamSizes_ProtTree[Levels_ProtTree];
// Version of the protocol text: 10 with combined item names, else 9.
extern uint32_t VersionNumber_ProtTree;
constexpr uint32_t SeparateNamesVersion_ProtTree = 9;
constexpr uint32_t CombinedNamesVersion_ProtTree = 10;

constexpr char TreeName_ProtTree[] = "Protocol.VN";

// Event types (byte 6 of an event).
constexpr uint8_t EmptyEvent_ProtTree = 0;
constexpr uint8_t AcquireEvent_ProtTree = 1;
constexpr uint8_t SeriesEvent_ProtTree = 2;
constexpr uint8_t SweepEvent_ProtTree = 3;
constexpr uint8_t AmplifierEvent_ProtTree = 4;
constexpr uint8_t CommentEvent_ProtTree = 5;
constexpr uint8_t BeepEvent_ProtTree = 6;
constexpr uint8_t BreakEvent_ProtTree = 7;
constexpr uint8_t ClearKeyEvent_ProtTree = 8;
constexpr uint8_t DigFilterEvent_ProtTree = 9;
constexpr uint8_t SetOsciEvent_ProtTree = 10;
constexpr uint8_t FileEvent_ProtTree = 11;
constexpr uint8_t GotoEvent_ProtTree = 12;
constexpr uint8_t GotoMarkEvent_ProtTree = 13;
constexpr uint8_t IfEvent_ProtTree = 14;
constexpr uint8_t ElsifEvent_ProtTree = 15;
constexpr uint8_t ElseEvent_ProtTree = 16;
constexpr uint8_t LockInEvent_ProtTree = 17;
constexpr uint8_t CommandEvent_ProtTree = 18;
constexpr uint8_t AnalysisEvent_ProtTree = 19;
constexpr uint8_t SetPgfEvent_ProtTree = 20;
constexpr uint8_t PhotometryEvent_ProtTree = 21;
constexpr uint8_t RepeatEvent_ProtTree = 22;
constexpr uint8_t SerialEvent_ProtTree = 23;
constexpr uint8_t SetDacEvent_ProtTree = 24;
constexpr uint8_t SetOneDigEvent_ProtTree = 25;
constexpr uint8_t SetAllDigEvent_ProtTree = 26;
constexpr uint8_t SolutionsEvent_ProtTree = 27;
constexpr uint8_t SweepLabelEvent_ProtTree = 28;
constexpr uint8_t ValueEvent_ProtTree = 29;
constexpr uint8_t SwitchEvent_ProtTree = 30;
constexpr uint8_t TestPulseEvent_ProtTree = 31;
constexpr uint8_t WaitEvent_ProtTree = 32;
constexpr uint8_t WriteValueEvent_ProtTree = 33;
constexpr uint8_t EndIfEvent_ProtTree = 34;
constexpr uint8_t EndRepeatEvent_ProtTree = 35;
constexpr uint8_t TraceBufferEvent_ProtTree = 36;
constexpr uint8_t ChainEvent_ProtTree = 37;
constexpr uint8_t ReplayEvent_ProtTree = 38;
constexpr uint8_t RastovaEvent_ProtTree = 39;
constexpr uint8_t LaunchEvent_ProtTree = 40;
constexpr uint8_t ExportEvent_ProtTree = 41;
constexpr uint8_t SqrVoltammEvent_ProtTree = 42;
constexpr uint8_t OcpEvent_ProtTree = 43;
constexpr uint8_t CvEvent_ProtTree = 44;
constexpr uint8_t EisEvent_ProtTree = 45;
constexpr uint8_t SolChangerEvent_ProtTree = 46;
constexpr uint8_t InvalidEvent_ProtTree = 47;  // a line whose keyword was not recognised
constexpr int32_t EventTypes_ProtTree = 47;

// Tri-state bytes: leave, on, off.
constexpr uint8_t Leave_ProtTree = 0;
constexpr uint8_t On_ProtTree = 1;
constexpr uint8_t Off_ProtTree = 2;

// A key a protocol waits for or tests; codes 2..47 are keys, below 2 none.
struct ProtocolKeyRecord {
  uint8_t KeyCode;
  char KeyChar;
};
static_assert(sizeof(ProtocolKeyRecord) == 2);
constexpr int32_t BreakKeys_ProtTree = 8;

#pragma pack(push, 2)
struct ProtocolRootRecord {
  uint32_t Mark;  // the tree's record word
  uint32_t Version;
  bool LittleEndian;
  bool Modified;  // cleared by a successful save; quitting asks while set
};
#pragma pack(pop)
static_assert(sizeof(ProtocolRootRecord) == 10);

constexpr int32_t ProtNameSize_ProtTree = 32;
struct ProtocolRecord {
  uint32_t Mark;
  char Name[ProtNameSize_ProtTree];  // unique within the pool
  uint32_t FirstEvent;               // editor's first list line when last left
  uint32_t CurrentEvent;             // editor's current event when last left
  int32_t Position;                  // control window button 1.., 0 none
};
static_assert(sizeof(ProtocolRecord) == 48);

// ---------------------------------------------------------------------------
// Parameters per type; each record starts at byte 48 of the event. Comments
// name the event's byte offsets.

struct ProtAcquireParams {
  double MinWait;  // 48
  uint8_t pad56[8];
  bool MinWaitGiven;  // 64
  uint8_t pad65;
  bool UpdateGiven;  // 66 membrane update (kinds 0, 1) or IO update
  bool UpdateOn;     // 67
  bool WriteGiven;   // 68
  bool WriteOn;      // 69
  bool WipeGiven;    // 70
  bool WipeOn;       // 71
};

struct ProtSeriesParams {  // Series and Sweep
  char Sequence[32];                            // 48
  char Label[32];                               // 80
  char BreakKeys[80];                           // 112 comma-separated key names
  char Comment[80];                             // 192
  int32_t Averages;                             // 272
  bool AveragesSet;                             // 276
  bool AutoSample;                              // 277
  ProtocolKeyRecord Keys[BreakKeys_ProtTree];   // 278..293
};

// Amplifier selection (byte 60) and probe selector (byte 64).
constexpr uint8_t CurrentAmpl_ProtTree = 0;
constexpr uint8_t IndexedAmpl_ProtTree = 1;
constexpr uint8_t AllAmpl_ProtTree = 2;
constexpr uint8_t NoProbe_ProtTree = 0;
constexpr uint8_t Probe_ProtTree = 1;
constexpr uint8_t Position_ProtTree = 2;
constexpr uint8_t NextPosition_ProtTree = 3;

struct ProtAmplifierParams {
  double Holding;      // 48 volts or amperes
  bool CFast;          // 56 C-fast; auto range for the potentiostat kind
  bool CSlow;          // 57
  bool HoldingGiven;   // 58
  bool ModeGiven;      // 59
  uint8_t Selection;   // 60
  uint8_t Mode;        // 61
  uint8_t AmplIndex;   // 62
  uint8_t pad63;
  uint8_t ProbeSelector;  // 64
  uint8_t ProbeIndex;     // 65
  uint8_t AutoFilter;     // 66 tri-state
  bool CSlowWithLeak;     // 67
  bool SetOcp;            // 68
  bool Tune;              // 69
};

struct ProtTextParams {  // comment, GOTO, GOTO_MARK, Command, Serial, SweepLabel
  char Text[80];  // 48
  uint8_t pad128[80];
  bool Selected;  // 208 SweepLabel: label the selected sweep
};

// BREAK: what to leave.
constexpr uint8_t BreakProtocol_ProtTree = 0;
constexpr uint8_t BreakRepeat_ProtTree = 1;
constexpr uint8_t BreakIf_ProtTree = 2;
struct ProtBreakParams {
  uint8_t What;  // 48
};

constexpr int32_t FilterChannels_ProtTree = 36;
struct ProtDigFilterParams {
  float Frequency[FilterChannels_ProtTree];  // 48, Hz
  bool Set[FilterChannels_ProtTree];         // 192
};

struct ProtSetOsciParams {
  uint16_t TracesLow;   // 48 bits 0..15
  uint16_t TracesHigh;  // 50 bits 16..31
  bool ApplyTraces;     // 52
  bool WipeOsci;        // 53
  bool WipeGraphs;      // 54
  bool Timer;           // 55
  uint8_t Sweeps;       // 56 tri-states from here on
  uint8_t Series;       // 57
  uint8_t ZeroLine;     // 58
  uint8_t Leak;         // 59
  uint8_t LeakTraces;   // 60
  uint8_t Info;         // 61
};

struct ProtFileParams {
  char Name[80];       // 48
  bool NewGroup;       // 128
  bool NewExperiment;  // 129
  bool Update;         // 130
  bool Status;         // 131
  bool NewFile;        // 132
  bool Close;          // 133
  uint8_t Store;       // 134 tri-state
  uint8_t StoreOnBreak;  // 135 tri-state
};

// Comparisons (byte 146); for the "contains" sources 0 contains, 1 not.
constexpr uint8_t Greater_ProtTree = 0;
constexpr uint8_t Less_ProtTree = 1;
constexpr uint8_t AbsGreater_ProtTree = 2;
constexpr uint8_t AbsLess_ProtTree = 3;
constexpr uint8_t Equal_ProtTree = 4;
constexpr uint8_t NotEqual_ProtTree = 5;
constexpr uint8_t Modulo_ProtTree = 6;
constexpr uint8_t InvalidCompare_ProtTree = 7;
constexpr uint8_t Contains_ProtTree = 0;
constexpr uint8_t NotContains_ProtTree = 1;

// Source kinds of IF and ELSIF (bytes 147, 148).
constexpr uint8_t AdSource_ProtTree = 0;
constexpr uint8_t DigitalSource_ProtTree = 1;
constexpr uint8_t AmplSource_ProtTree = 2;
constexpr uint8_t AnalysisSource_ProtTree = 3;
constexpr uint8_t UserSource_ProtTree = 4;
constexpr uint8_t KeySource_ProtTree = 5;       // left side
constexpr uint8_t ConstantSource_ProtTree = 5;  // right side
constexpr uint8_t IconSource_ProtTree = 6;
constexpr uint8_t RepeatSource_ProtTree = 7;
constexpr uint8_t SweepSource_ProtTree = 8;
constexpr uint8_t LastSweepSource_ProtTree = 9;
constexpr uint8_t AbortedSource_ProtTree = 10;
constexpr uint8_t SelectionFailedSource_ProtTree = 11;
constexpr uint8_t BreakSource_ProtTree = 12;
constexpr uint8_t BatchSource_ProtTree = 13;
constexpr uint8_t SerialSource_ProtTree = 14;
constexpr uint8_t SeriesNameSource_ProtTree = 15;
constexpr uint8_t OverflowSource_ProtTree = 16;
constexpr uint8_t TrueSource_ProtTree = 17;
constexpr uint8_t FalseSource_ProtTree = 18;
constexpr uint8_t Sources_ProtTree = 19;

struct ProtIfParams {  // IF and ELSIF
  double Constant;         // 48 right-hand constant
  double Tolerance;        // 56 of "=" and "<>", 0 exact
  char Text[80];           // 64 icon name, break name, text to look for
  ProtocolKeyRecord Key;   // 144
  uint8_t Comparison;      // 146
  uint8_t LeftSource;      // 147
  uint8_t RightSource;     // 148
  uint8_t LeftIndex;       // 149
  uint8_t RightIndex;      // 150
  bool Result;             // 151 last evaluation (run time)
};

struct ProtLockInParams {
  double CmRange;  // 48
  double GmRange;  // 56
  double GsRange;  // 64
  bool CmGiven;    // 72
  bool GmGiven;    // 73
  bool GsGiven;    // 74
  uint8_t Write;   // 75 tri-state
};

// Analysis modes (byte 133).
constexpr uint8_t KeepAnalysis_ProtTree = 0;
constexpr uint8_t NamedAnalysis_ProtTree = 1;
constexpr uint8_t SpecifiedAnalysis_ProtTree = 2;
constexpr uint8_t AutoAnalysis_ProtTree = 3;
constexpr uint8_t AssignedAnalysis_ProtTree = 4;
constexpr uint8_t OffAnalysis_ProtTree = 5;
struct ProtAnalysisParams {
  char Method[80];     // 48
  uint16_t Graphs1;    // 128 bit n = graph n+1
  uint16_t Graphs2;    // 130
  bool ApplyGraphs;    // 132
  uint8_t Mode;        // 133
  uint8_t Wipe;        // 134 0 none, 1 all, n+1 graph n
};

// SetPgf operations (byte 194): 0..4 with the constant, 5..9 with the user value.
constexpr uint8_t PgfSet_ProtTree = 0;
constexpr uint8_t PgfInc_ProtTree = 1;
constexpr uint8_t PgfDec_ProtTree = 2;
constexpr uint8_t PgfMul_ProtTree = 3;
constexpr uint8_t PgfDiv_ProtTree = 4;
constexpr uint8_t PgfUserOffset_ProtTree = 5;
constexpr int32_t PgfParams_ProtTree = 10;
constexpr int32_t UserValues_ProtTree = 32;
struct ProtSetPgfParams {
  double Constant;  // 48
  uint8_t pad56[136];
  uint8_t Param;      // 192 0..9
  uint8_t UserIndex;  // 193 0..31
  uint8_t Operation;  // 194
};

struct ProtPhotometryParams {
  double Rest;           // 48
  double Wavelength;     // 56
  int32_t Speed;         // 64
  bool RestGiven;        // 68
  bool WavelengthGiven;  // 69
  bool SetRest;          // 70
  bool SpeedGiven;       // 71
  bool Open;             // 72
  bool Close;            // 73
};

constexpr uint8_t RepeatCount_ProtTree = 0;
constexpr uint8_t RepeatInfinite_ProtTree = 1;
constexpr uint8_t RepeatPerSweep_ProtTree = 2;
struct ProtRepeatParams {
  double Period;     // 48
  double Increment;  // 56
  double StartTime;  // 64 run time
  int32_t Count;     // 72
  int32_t Current;   // 76 run time
  char Owner[32];    // 80
  uint8_t Mode;      // 112
};

struct ProtSetDacParams {
  double Volts;  // 48
  uint8_t pad56[136];
  uint8_t Channel;  // 192
};

struct ProtSetOneDigParams {
  uint8_t pad48[2];
  uint8_t Bit;  // 50
  bool High;    // 51
};

struct ProtSetAllDigParams {
  uint16_t Outputs;  // 48 bit n = output n
};

struct ProtSolutionsParams {
  int32_t Internal;     // 48
  int32_t External;     // 52
  bool InternalGiven;   // 56
  bool ExternalGiven;   // 57
  uint8_t AmplIndex;    // 58
  bool SetGiven;        // 59
  char SetText[80];     // 60
};

// Value targets (byte 192): 0 User-1, 1 User-2, 3..34 Value-1..Value-32.
constexpr uint8_t FirstValueTarget_ProtTree = 3;
constexpr int32_t Values_ProtTree = 32;
// Value operations (byte 194).
constexpr uint8_t ValSet_ProtTree = 0;
constexpr uint8_t ValInc_ProtTree = 1;
constexpr uint8_t ValMul_ProtTree = 2;
constexpr uint8_t ValMod_ProtTree = 3;
constexpr uint8_t ValKeep_ProtTree = 4;
constexpr uint8_t ValItem_ProtTree = 5;      // 5..9 "=", INC, DEC, MUL, DIV with the item's value
constexpr uint8_t ValAmpl_ProtTree = 10;     // 10..14 with an amplifier parameter
constexpr uint8_t ValUser_ProtTree = 15;     // 15..19 with a user value
constexpr uint8_t ValAnalysis_ProtTree = 20; // 20..24 with an analysis result
constexpr uint8_t ValEquation_ProtTree = 25;
constexpr uint8_t ValInput_ProtTree = 26;
constexpr uint8_t ValBatch_ProtTree = 27;
struct ProtValueParams {
  double Constant;     // 48
  uint8_t pad56[8];
  char Text[64];       // 64 item address, equation or input title
  char CopyTarget[64]; // 128
  uint8_t Target;      // 192
  uint8_t SourceIndex; // 193
  uint8_t Operation;   // 194
  uint8_t CopyMode;    // 195 0 none, 1 copy, 2 add, 3 multiply
};

struct ProtSwitchParams {
  uint8_t Target;  // 48 window switch 0..31
};

constexpr uint8_t WaitAbsolute_ProtTree = 0;
constexpr uint8_t WaitRelative_ProtTree = 1;
constexpr uint8_t WaitIcon_ProtTree = 2;
constexpr uint8_t WaitKey_ProtTree = 3;
constexpr uint8_t WaitAlert_ProtTree = 4;
struct ProtWaitParams {
  double Time;            // 48 seconds
  char AlertText[80];     // 56
  uint8_t Kind;           // 136
  ProtocolKeyRecord Key;  // 137
  bool AnyKey;            // 139
};

struct ProtWriteValueParams {
  char Address[64];  // 48
  char Label[64];    // 112
  bool Text;         // 176
  bool LineFeed;     // 177
  bool Note;         // 178
  bool Batch;        // 179
  bool Audit;        // 180
  bool Alert;        // 181
};

struct ProtTraceBufferParams {
  double Factor;       // 48 (1.0 when not given)
  double Offset;       // 56
  char Equation[128];  // 64
  uint8_t Trace;       // 192 0..31 trace 1..32, 32..35 stimulus buffer 1..4
  uint8_t Buffer;      // 193 0..3
  uint8_t Operation;   // 194 0 none, 1 add, 2 subtract, 3 accumulate, 4 deaccumulate
  uint8_t Replace;     // 195 trace 1..32, 0 none
  uint8_t Mode;        // 196 0 none, 1 scale, 2 equation
  bool OfBuffer;       // 197
  bool Clear;          // 198
  bool Show;           // 199
  bool ToAnalysis;     // 200
};

struct ProtChainParams {
  char Name[80];  // 48
  uint8_t pad128[80];
  bool Return;  // 208
};

struct ProtReplayParams {
  uint8_t pad48[144];
  uint8_t Level;       // 192 0 nothing, 1 root .. 5 trace
  uint8_t Mode;        // 193 0..5 select/replay last/present/next
  bool WipeOsci;       // 194
  bool WipeAnalysis;   // 195
  bool MarkedOnly;     // 196
};

struct ProtRastovaParams {
  double X;       // 48 metres
  double Y;       // 56
  double ZZ;      // 64
  double Z;       // 72
  bool Relative;  // 80
  bool XGiven;    // 81
  bool YGiven;    // 82
  bool ZZGiven;   // 83
  bool ZGiven;    // 84
  bool Back;      // 85
  uint8_t Scan;   // 86 0 none .. 12 Fast-Matrix
};

struct ProtLaunchParams {
  char Application[80];  // 48
  char Document[80];     // 128
};

struct ProtExportParams {
  char Text1[80];  // 48
  char Text2[80];  // 128
  bool Full;       // 208
  bool Overwrite;  // 209
};

struct ProtSqrVoltammParams {
  double From;        // 48 V
  double To;          // 56
  double Rate;        // 64 V/s
  double Amplitude;   // 72
  double Tau;         // 80
  double LeftLimit;   // 88 fraction
  double RightLimit;  // 96
  double Peak1From;   // 104
  double Peak1To;     // 112
  double Peak2From;   // 120
  double Peak2To;     // 128
  int32_t Cycles;     // 136
  bool Keep;          // 140
  bool IMon;          // 141
  bool EMon;          // 142
  bool ISub;          // 143
  bool IForw;         // 144
  bool IRev;          // 145
  bool IDiff;         // 146
  bool EMean;         // 147
  bool Relative;      // 148
  bool Alternate;     // 149
  uint8_t Peaks;      // 150 0 none, 1 auto, 2 peak 1, 3 peaks 1 and 2
};

struct ProtOcpParams {
  double Duration;  // 48
  uint8_t pad56[138];
  bool SetOcp;  // 194
};

struct ProtCvParams {
  double Start;               // 48
  double Rate;                // 56
  double Reversal1;           // 64
  double Reversal2;           // 72
  double RateIncrement;       // 80
  double Reversal1Increment;  // 88
  double Reversal2Increment;  // 96
  double AMin;                // 104
  double AMax;                // 112
  double CMin;                // 120
  double CMax;                // 128
  double Duration;            // 136
  uint8_t pad144[16];
  int32_t Cycles;             // 160
  bool UseInitial;            // 164
  bool Keep;                  // 165
  bool Range;                 // 166
  bool EndCycle;              // 167
  bool BaselineCursors;       // 168
  bool Debug;                 // 169
};

struct ProtEisParams {
  double StartFrequency;  // 48
  double EndFrequency;    // 56
  double Amplitude;       // 64
  int32_t PerDecade;      // 72
  int32_t Cycles;         // 76
  int32_t Skip;           // 80
  bool Theoretical;       // 84
  bool Range;             // 85
  bool Calibration;       // 86
  bool Table;             // 87
  bool Debug;             // 88
  // Run state the impedance method writes into the event while it runs.
  double LastFrequency;   // 96
  int32_t StepCount;      // 104
  int32_t StepIndex;      // 108
  int32_t FrequencyNumber;  // 112
  int32_t RangeNumber;      // 116
};

struct ProtSolChangerParams {
  uint8_t Solution;  // 48 0 off
  bool MarkerGiven;  // 49
  char Marker[80];   // 50
};

constexpr int32_t ParamSize_ProtTree = 256;
constexpr int32_t EventNameSize_ProtTree = 32;

struct ProtocolEventRecord {
  uint32_t Mark;  // the tree's record word
  int16_t Level;
  uint8_t Type;
  bool Skip;
  char Name[EventNameSize_ProtTree];  // keyword of the type
  double Delay;                       // seconds after the event
  union {
    uint8_t Bytes[ParamSize_ProtTree];
    ProtAcquireParams Acquire;
    ProtSeriesParams Series;  // also Sweep
    ProtAmplifierParams Amplifier;
    ProtTextParams Text;
    ProtBreakParams Break;
    ProtDigFilterParams DigFilter;
    ProtSetOsciParams SetOsci;
    ProtFileParams File;
    ProtIfParams If;  // also ELSIF
    ProtLockInParams LockIn;
    ProtAnalysisParams Analysis;
    ProtSetPgfParams SetPgf;
    ProtPhotometryParams Photometry;
    ProtRepeatParams Repeat;
    ProtSetDacParams SetDac;
    ProtSetOneDigParams SetOneDig;
    ProtSetAllDigParams SetAllDig;
    ProtSolutionsParams Solutions;
    ProtValueParams Value;
    ProtSwitchParams Switch;
    ProtWaitParams Wait;
    ProtWriteValueParams WriteValue;
    ProtTraceBufferParams TraceBuffer;
    ProtChainParams Chain;
    ProtReplayParams Replay;
    ProtRastovaParams Rastova;
    ProtLaunchParams Launch;
    ProtExportParams Export;
    ProtSqrVoltammParams SqrVoltamm;
    ProtOcpParams Ocp;
    ProtCvParams Cv;
    ProtEisParams Eis;
    ProtSolChangerParams SolChanger;
  } P;
};
static_assert(sizeof(ProtocolEventRecord) == 304);
static_assert(offsetof(ProtocolEventRecord, Delay) == 40 && offsetof(ProtocolEventRecord, P) == 48);

// Sizes 10/48/304, version from the combined-names switch.
void InitModule_ProtTree();
