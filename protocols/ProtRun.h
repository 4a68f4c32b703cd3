#pragma once
#include <cstdint>

#include "protocols/ProtTree.h"
#include "runtime/Strings.h"

// The protocol run controller: executes the events of the current protocol
// on the run clock, one bounded step per main-loop pass, and paces every
// series acquisition of the program (started by a protocol event, the control
// window, the batch link or a calibration) sweep by sweep.

struct StimulationRecord;
struct ProtocolRecord;
struct ProtocolEventRecord;

constexpr int32_t StackEntries_ProtRun = 50;
// Entries 0..48 hold callers; entry 49 only the return of an outside start.
constexpr int32_t OutsideEntry_ProtRun = 49;


struct RunRecord {
  int32_t RepeatCounter;  // repetition of the REPEAT shown (also the IF source "RepeatCount")
  int32_t RepeatCount;
  int32_t RepeatLine;     // 1-based
  uint8_t RepeatMode;     // 0 count, 1 infinite, 2 once per sweep
  double Clock;           // when the next event is due
  char SeriesLabel[32];
  StimulationRecord* Sequence;
  int32_t Sweep;          // sweep of the run within Sequence; 0 none yet
  int32_t LastIndex;      // last event to execute; -1 when no protocol runs
  int32_t Index;          // event being executed, 0-based
  int32_t SweepEvent;     // entry number of the Sweep event running the sequence
  bool SweepBySweep;
  bool FromProtocol;
  bool Interactive;
  bool Step;
  ProtocolKeyRecord WaitKey;
  bool AnyKey;
};

struct CallStackEntry {
  void (*ReturnProc)(int32_t stackIndex);
  int32_t CallerProtocol;
  int32_t CalledProtocol;
  int32_t CallerIndex;
  int32_t RepeatCounter;
  int32_t RepeatCount;
  int32_t RepeatLine;
  uint8_t RepeatMode;
};

extern RunRecord Run_ProtRun;
extern CallStackEntry Stack_ProtRun[StackEntries_ProtRun];
extern int32_t StackIndex_ProtRun;
// Events are being executed: a modal alert's nested main-loop pass executes none.
extern bool ExecutingEvent_ProtRun;
// A sequence was started and the tick polls it.
extern bool AcquiringAD_ProtRun;
// Refresh the I/O controls while waiting (Acquire event's "IOUpdate").
extern bool DoUpdateRmemb_ProtRun;
// The demo-data question is armed.
extern bool ShowDenoAlert_ProtRun;
// Guard of the sweep loop against a nested main-loop pass.
extern bool InAcquireSeq_ProtRun;

void InitModule_ProtRun();

// ---------------------------------------------------------------------------
// Run controller.

// The main-loop tick: bounded work, then returns.
void NextProtocol_ProtRun();
// Executes the current protocol from event index first to last.
void StartProtocol_ProtRun(int32_t first, int32_t last, bool step, bool interactive);
void StopProtocol_ProtRun();
// The program ends: a protocol or series that runs is broken off as a press
// of Break breaks it off, so that its sweep in flight is read out as far as a
// Break keeps it, or removed, before the open set is closed.
void BreakOffAtQuit_ProtRun();
// An event is blocking by its type, or because its delay is above 0.
bool IsBlockingEvent_ProtRun(const ProtocolEventRecord* event);
bool IsBlockingEventIgnoringDelay_ProtRun(uint8_t type);
// The event type is refused while a gap-free series is acquired.
bool AllowedWhileGapFree_ProtRun(uint8_t type);
int32_t GetCurrentSweep_ProtRun();
// The editor's position item: "none" or "n of m".
void UpdateEvent_ProtRun();
// The editor's position text as UpdateEvent_ProtRun writes it.
void EventPosition_ProtRun(StringRef text);

// Executes one non-blocking event of the protocol; FALSE for a blocking type
// or one above 46, and where the event itself fails (error text filled only by
// Command, Solutions and SolChanger).
bool Process_NonBlocking_Event_ProtRun(const ProtocolRecord* protocol, ProtocolEventRecord* event,
                                       ConstStringRef prefix, bool log, StringRef errorText);

// ---------------------------------------------------------------------------
// Control flow.

void UpdateRepeatCounter_ProtRun(int32_t line, const ProtocolEventRecord* repeatEvent);
// Runs the named protocol as a subroutine of the running one, or as a new run.
bool ExecuteChain_ProtRun(ConstStringRef name, bool withReturn, void (*returnProc)(int32_t));
// The do-nothing return procedure.
void NoReturn_ProtRun(int32_t stackIndex);
// The REPEAT display text (the editor's item 410).
extern char RepeatText_ProtRun[80];
// The status text (the editor's item 412).
extern char StatusText_ProtRun[80];

// ---------------------------------------------------------------------------
// Sequence acquisition loop.

bool StartSeq_ProtRun(StimulationRecord* sequence, bool imagingAnswer, bool interactive);
void StopSeq_ProtRun();
// Starts or continues a series of the sequence (the methods' entry as well).
bool DoStartSeq(StimulationRecord* sequence, ConstStringRef methodName, int32_t methodEntry, double time,
                bool fromProtocol, bool sweepBySweep, bool imagingAnswer, bool autoSample, bool interactive);

// ---------------------------------------------------------------------------
// Calls into the protocol editor's window, which installs them at its
// initialisation (its searches and key tests are ProtBase's seams). The
// defaults are the program without the window: nothing is shown.

extern bool (*Hook_EditorShown_ProtDialog)();
extern void (*Hook_UpdateEventList_ProtDialog)();
extern void (*Hook_UpdateEvents_ProtDialog)(bool redraw);
extern void (*Hook_UpdateRelative_ProtDialog)();
extern void (*Hook_StopMacroRecordMode_ProtDialog)();
// The editor's run indicator (item 39).
extern void (*Hook_RunIndicator_ProtDialog)(bool on);
// Shows a text in one of the editor's items (28 position, 410 REPEAT, 412 status).
extern void (*Hook_SetItemText_ProtDialog)(int32_t item, ConstStringRef text);
// Redraws one of the editor's items (69 "WriteEvents", 71 "WipeAtStart").
extern void (*Hook_RedrawItem_ProtDialog)(int32_t item);
