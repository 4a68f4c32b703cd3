#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "storage/IOBase.h"

// The run-time state that more than twenty subsystems share: acquisition
// limits, the open data file set, the oscilloscope's display slots, the main
// loop's flags, timers, holding potential and AD values, and the program's
// kind, name, version text and configuration file path.

struct TreeDescriptor;
struct TreeNodeHeader;

// The open data file set. The data-file subsystem fills and walks it; it is
// declared here because the program state holds it by value and storage
// cannot reach up to that subsystem. Pointers are NIL when absent.
struct TreeHandle {
  void* TreeDisplay;                 // tree-window object of the Replay window
  TreeDescriptor* DataTree;          // data tree "PulsedBuf.VN"
  TreeNodeHeader* DataRoot;
  TreeDescriptor* StimTree;          // the file set's stimulus tree "StimBuf.VN"
  TreeNodeHeader* StimRoot;
  BufferDescriptor* FileHeap;        // heap buffer of the open set
  ByteFile DataFile;                 // raw data file; its open flag: a set is open
  ByteFile TempFile;                 // temporary data file ".tmp"
  char FileName[256];                // without folder and extension
  char FilePath[256];                // full path of the raw data file
  char TempFilePath[256];
  int32_t WritePosition;             // where the next trace is appended
  bool ReadWrite;
  bool Native;                       // sequential, host byte order, not interleaved
  bool TracesDeleted;
  uint8_t FileKind;                  // 0 none, 1 "DATA", 2 "DAT1", 3 "DAT2"
  TreeNodeHeader* Root;              // the current target and its ancestors
  TreeNodeHeader* Group;
  TreeNodeHeader* Series;
  TreeNodeHeader* Sweep;
  TreeNodeHeader* Trace;
  TreeNodeHeader* Stimulation;       // stimulation record of the current sweep
  int32_t Level;                     // 0 root .. 4 trace
  int32_t DrawLevel;
  TreeNodeHeader* LastGroup;
  TreeNodeHeader* LastSeries;
  TreeNodeHeader* LastSweep;
  TreeNodeHeader* LastTrace;
  bool LastValid;
  bool LastSweepDrawn;
  TreeNodeHeader* LastStart;         // anchor node of the Replay tree window
  TreeNodeHeader* LastSelection;     // target node of the Replay tree window
  uint8_t TreeViewReset;
  uint8_t AnchorReset;
  TreeNodeHeader* RefSeries;
  TreeDescriptor* AmplTree;          // amplifier-state tree "AmplBuf.VN"
  TreeNodeHeader* AmplRoot;
  TreeDescriptor* AnalysisTree;      // companion fitting program's tree
  TreeNodeHeader* AnalysisRoot;
  TreeNodeHeader* AnalysisGroup;
  TreeNodeHeader* AnalysisSeries;
  TreeNodeHeader* AnalysisRelatives[3];
  int32_t AnalysisWord;              // cleared with the relatives
  uint8_t AnalysisFlag;
  TreeDescriptor* SolTree;
  TreeNodeHeader* SolRoot;
  TreeDescriptor* MarkerTree;        // "MarkerBuf.VN"
  TreeNodeHeader* MarkerRoot;
  BufferDescriptor* MethodStore;     // "Methods.VN"
  TreeDescriptor* OnlinePlotTree;    // "OnlinePlotBuf.VN"
  TreeNodeHeader* OnlinePlotRoot;
};

// The display state of one trace count of the oscilloscope.
struct DisplaySlot {
  void* SlotBuffer;          // real32 samples; NIL until first needed
  TreeNodeHeader* SlotTrace; // NIL when flushed
  int32_t SlotFirst;         // -1 when flushed
  double Xstart;
  double Xend;
  double Ymin;
  double Ymax;
  bool LabelsDrawn;
};

constexpr int32_t DisplaySlotCount_StimBase = 37;
constexpr int32_t AdcChannels_StimBase = 16;
constexpr int32_t FunctionKeyEntries_StimBase = 32;

// ControlStatus values of the control window.
constexpr uint8_t StatusNone_StimBase = 0;
constexpr uint8_t StatusWait_StimBase = 1;
constexpr uint8_t StatusNext_StimBase = 2;
constexpr uint8_t StatusStop_StimBase = 3;
constexpr uint8_t StatusBreak_StimBase = 4;
constexpr uint8_t StatusQuit_StimBase = 5;

// Program kinds.
constexpr uint8_t KindPatchClamp_StimBase = 0;
constexpr uint8_t KindAnalysis_StimBase = 1;
constexpr uint8_t KindPotentiostat_StimBase = 2;
constexpr uint8_t KindChart_StimBase = 3;

struct ProgramState {
  int32_t MaxSamplePoints;
  int32_t MaxStimPoints;
  BufferDescriptor* ScratchHeap;     // "ScratchHeap.VN"
  int32_t ScratchSize;               // bytes of ScratchVector
  void* ScratchVector;               // block in ScratchHeap
  int32_t MaxStimTraces;             // 2..9
  TreeNodeHeader* CurrentSeries;
  char SeriesComment[80];
  char SweepLabel[80];
  char AmplifierName[32];
  TreeHandle Trees;
  int32_t ActiveAmplifier;
  DisplaySlot Displays[DisplaySlotCount_StimBase];
  double FixedXWidth;
  double Offset3DX;
  double Offset3DY;
  double StartTime;
  double EndTime;
  int32_t GridCounter;
  bool GLPAtStart;
  bool StopLoop;
  bool NoHardware;
  bool FitAnalysis;
  bool ReplayMode;
  bool Acquiring;
  bool ProtocolRunning;
  bool ProtocolWaiting;
  bool ProtocolReturn;
  bool ProtocolResume;
  bool MacroHold;                    // a protocol is executing a macro text
  bool HardwareAccessAllowed;
  bool HardwareBlocked;
  bool PeriodicHold;
  uint8_t ControlStatus;             // StatusNone_StimBase .. StatusQuit_StimBase
  bool DisplaySwitch;
  double HoldingPotential;
  double SavedHolding;
  double TimerBase;
  double NextMonitorTime;
  double MonitorTime;
  double TimerMarks[2];
  bool PatchClampBoard;
  uint8_t AmplifierMode;
  double MaxInVolts;
  double MaxOutVolts;
  double DisplayPage;
  bool DisplayDirty;
  bool FirstYScaling;
  bool MarkedOnly;
  bool SweepMarksIgnored;
  bool FullTraces;
  double AdcValues[AdcChannels_StimBase];
  int32_t MaxDigInBit;
  int32_t MaxDigOutBit;
  uint16_t DigitalWords[2];
  uint16_t DigitalExtra;
  bool HardwareOff;
  bool NoInterface;
  bool ControlRunning;
  bool CursorOnline;
  bool CursorReading;
  bool CursorActive;
  bool CursorScan;
  bool PrintingDisplay;
  bool CopyingDisplay;
  bool BatchActive;
  bool GLPMode;
  bool ConfigLocked;
  bool PgfModified;
  bool PgfReadOnly;
  bool ProtReadOnly;
  bool OnlineModified;
  bool OnlineReadOnly;
  bool SolModified;
  bool SolReadOnly;
  bool InputLocked;
  bool Interactive;
  bool StoreData;
  bool SlowAcqAllowed;
  bool TestDacAllowed;
  bool DacListFlag;
  uint8_t AcquisitionKind;
  int32_t CommTarget;
  int32_t MarkerIndex;
  int32_t FunctionKeys[FunctionKeyEntries_StimBase];
  // The amplifier interface's part of the program state.
  uint8_t AmplKind;                  // 0 register-controlled potentiostat, 1 Zento 80, 4 no computer control
  uint8_t TestPulseMode;             // 0 off
  double HoldingDac;                 // the holding value as DAC volts
  bool TwoAmplifiers;
  bool TestDac;                      // the test DAC is in use
  bool Rell5Present;
  // Acquire simulated data: the configuration sets it, the sequence loop reads it.
  bool SimulatedData;
  // The first trace count shown in the oscilloscope, 0 when none.
  int32_t FirstShownTrace;
};

extern ProgramState State_StimBase;
// Set by the application main from its first argument before either
// initialiser runs: 0 patch clamp, 1 analysis only, 2 potentiostat, 3 chart.
extern uint8_t ProgramKind_StimBase;
extern bool AmplOnly_StimBase;
extern char ProgramName_StimBase[40];
extern char TextVersion_StimBase[40];
extern char SettingsFile_StimBase[256];
// Empty: the configuration file is never enciphered.
extern char SettingsKey_StimBase[32];
// NIL: no data or tree file is enciphered.
extern const void* EncryptionKey_StimBase;
// The dialog the main event loop starts with; set by the application main.
extern void* FirstDialogPtr_StimBase;

// Clears a TreeHandle to its defaults; the data-file subsystem installs its
// own. The default does the documented clearing.
using ClearTreeHandleProc = void (*)(TreeHandle& trees);
extern ClearTreeHandleProc Hook_ClearTreeHandle_TreeTools;

// Start values of every field; runs first.
void InitModule_StimBase();
// Program name, version text, per-kind flags and the configuration file path;
// runs after InitModule_StimBase and after the identity and command line exist.
void InitVersion_StimBase();
