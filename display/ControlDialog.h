#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"
#include "storage/IOBase.h"

// The "Control Window": the operator's console of every program kind that
// acquires. Its switches only write the run status (ProgramState
// ControlStatus); the acquisition engine and the protocol runner read it at
// their own pace. The status field, the clock and timer, Store, comment,
// running average and memory line, the sequence and protocol pools with the
// fixed-protocol buttons, the non-blocking protocols and the macro import.

constexpr int32_t Items_ControlDialog = 94;

// Item numbers.
constexpr int32_t StopItem_ControlDialog = 1;
constexpr int32_t BreakItem_ControlDialog = 2;
constexpr int32_t StoreItem_ControlDialog = 3;
constexpr int32_t NextItem_ControlDialog = 4;
constexpr int32_t WaitItem_ControlDialog = 5;
constexpr int32_t ResumeItem_ControlDialog = 6;
constexpr int32_t HideAllItem_ControlDialog = 7;
constexpr int32_t TimerSetItem_ControlDialog = 8;
constexpr int32_t TimerItem_ControlDialog = 9;
constexpr int32_t TimeItem_ControlDialog = 10;
constexpr int32_t StatusItem_ControlDialog = 11;
constexpr int32_t CommentItem_ControlDialog = 12;
constexpr int32_t AverageItem_ControlDialog = 14;
constexpr int32_t PGFIndexItem_ControlDialog = 16;
constexpr int32_t FirstPGItem_ControlDialog = 17;     // switch of row r: 17 + 2 (r - 1), its label one more
constexpr int32_t PGFBeginItem_ControlDialog = 29;    // 29..32 begin, page left, page right, end
constexpr int32_t ProtIndexItem_ControlDialog = 34;
constexpr int32_t FirstPrItem_ControlDialog = 35;     // switch of row r: 35 + 2 (r - 1), its label one more
constexpr int32_t ProtBeginItem_ControlDialog = 47;   // 47..50
constexpr int32_t FirstFixedItem_ControlDialog = 52;  // fixed button k: 51 + k
constexpr int32_t FixedAssignItem_ControlDialog = 91;
constexpr int32_t MemoryItem_ControlDialog = 93;
constexpr int32_t WindowSwitchItem_ControlDialog = 94;

constexpr int32_t PoolRows_ControlDialog = 6;
constexpr int32_t MaxFixed_ControlDialog = 39;
constexpr int32_t StackDepth_ControlDialog = 11;

// Codes of the status texts; ForceStatus_ControlDialog only forces a rewrite.
constexpr uint8_t ForceStatus_ControlDialog = 11;

extern DialogRecord Dialog_ControlDialog;
extern DialogItemPtr ItemVector_ControlDialog[Items_ControlDialog + 1];
// Set by the acquisition engine while a sweep waits for an external trigger.
extern bool WaitingForTrigger_ControlDialog;
// Sweeps of the running average, edited in the "Average" field.
extern int32_t RunningAverage_ControlDialog;
// The count the protocol runner restores; the "Average" field sets it to 1.
extern int32_t OldRunningAverage_ControlDialog;
// Path of the last macro file chosen for import.
extern char MacroFile_ControlDialog[256];

// ---------------------------------------------------------------------------
// Calls into higher folders, each with a headless default.

// Macro recorder and player: whether a playback runs (default none), its abort,
// and the record switch of the protocol editor (item 34 of its window).
extern bool (*Hook_PlaybackActive_MacrosTools)();
extern void (*Hook_AbortExecution_MacrosTools)();
extern DialogRecord* (*Hook_ProtEditorDialog_ProtDialog)();
// Registers the procedure run whenever macro recording is switched on or off.
extern void (*Hook_SetBeforeRecordProc_MacrosTools)(void (*proc)(bool on));
// The impedance method's clock tick; nothing without it.
extern void (*Hook_UpdateTimeTic_EIS_Method)();
// No user is logged in (default: one is).
extern bool (*Hook_NoUser_ControlDialog)();
// Hides all windows, or restores them when hidden.
extern void (*Hook_HideAll_IconWindow)();

// The sequence pool of the pulse generator. GetIndexedSequence: pool entry n
// exists and its name does not begin with '_' (name and valid flag then set).
extern int32_t SeqScrollOffset_ControlDialog;  // used while no pulse generator points the hooks elsewhere
extern int32_t ActiveSeqIndex_ControlDialog;
extern bool (*Hook_GetIndexedSequence_PgfDialog)(int32_t n, StringRef name, bool& valid);
extern bool (*Hook_SequenceExists_PgfBase)(int32_t n);
extern bool (*Hook_SetPoolSequence_PgfProcs)(int32_t n, bool a, bool b);
extern void (*Hook_LeaveReplay_PgfProcs)();
extern void (*Hook_CheckScrollOffset_PgfProcs)(int32_t n);
// step: -2 first page, -1 one page back, 1 one page on, 2 last page.
extern void (*Hook_ScrollSeq_PgfProcs)(int32_t step);
extern void (*Hook_UpdateAll_PgfBase)();
extern void (*Hook_UpdatePgfList_ProtFill)();
extern void (*Hook_StartSeq_ProtRun)();

// The protocol pool of the protocol editor (protocols numbered 1..count).
extern int32_t ProtScrollOffset_ControlDialog;
extern int32_t ActiveProtIndex_ControlDialog;
extern int32_t (*Hook_Count_ProtBase)();
extern void (*Hook_GetName_ProtBase)(int32_t number, StringRef name);
extern void (*Hook_SetName_ProtBase)(int32_t number, ConstStringRef name);
extern int32_t (*Hook_GetPosition_ProtBase)(int32_t number);
extern void (*Hook_SetPosition_ProtBase)(int32_t number, int32_t position);
extern void (*Hook_SetModified_ProtBase)();
extern bool (*Hook_FindProtocol_ProtBase)(ConstStringRef name, int32_t& number);
extern bool (*Hook_Exists_ProtBase)(int32_t number);
// Selects protocol row + offset in the protocol editor; TRUE when it is then the active one.
extern bool (*Hook_SetProtocolByIndex_ProtProcs)(int32_t row, int32_t offset);
// Starts protocol n of the pool over all its events.
extern void (*Hook_StartProtocol_ProtRun)(int32_t number);
// The protocol's events (1..), whether an event is marked skipped, whether it blocks.
extern int32_t (*Hook_EventCount_ProtBase)(int32_t number);
extern bool (*Hook_EventSkipped_ProtBase)(int32_t number, int32_t event);
extern bool (*Hook_IsBlockingEvent_ProtRun)(int32_t number, int32_t event);
extern bool (*Hook_Process_NonBlocking_Event_ProtRun)(int32_t number, int32_t event, ConstStringRef prefix, bool log,
                                                      StringRef error);
// The protocol editor's current protocol and its scrolling to an event or the end.
extern bool (*Hook_IsCurrent_ProtProcs)(int32_t number);
extern void (*Hook_DoScroll_ProtProcs)(int32_t event);
extern void (*Hook_DoEnd_ProtProcs)();
// Appends a new empty protocol, makes it current; its number, 0 on failure.
extern int32_t (*Hook_AllocateProtocol_ProtProcs)();
// Event kinds of appended events.
constexpr uint8_t CommandEvent_ControlDialog = 0;
constexpr uint8_t BeepEvent_ControlDialog = 1;
constexpr uint8_t CommentEvent_ControlDialog = 2;
// Appends an event to the current protocol; its number, 0 on failure.
extern int32_t (*Hook_AppendEvent_ProtDialog)(uint8_t kind, ConstStringRef text);
extern void (*Hook_GetEventText_ProtBase)(int32_t event, StringRef text);
extern void (*Hook_SetEventText_ProtBase)(int32_t event, ConstStringRef text);
extern void (*Hook_RefillEvents_ProtDialog)();
// TRUE when the macro line addresses an existing dialog item (or a playback runs).
extern bool (*Hook_CheckMacroText_ProtMacros)(ConstStringRef line);
// Reads and checks the header of the open macro file name; convert tells
// whether item names are to be given the combined form. The default accepts
// the first line "MACRO-FILE" followed by this program's macro version.
extern bool (*Hook_LoadMacroHeader_MacrosTools)(ConstStringRef name, ByteFile& file, bool& convert);
extern void (*Hook_ReplaceIDAndName_MacrosTools)(StringRef line);

// ---------------------------------------------------------------------------
// Module life.

// Clears the record and the status (running average 1, no saved texts).
void InitModule_ControlDialog();
// Creates the "Control Window" with its 94 items; TRUE when it exists.
bool Initialize_ControlDialog();
// Rebuilds the window after a configuration change, keeping command keys.
void Recreate_ControlDialog();
void Shutdown_ControlDialog();

// ---------------------------------------------------------------------------
// Run switches and status.

// Stores the run status (0 run, 1 wait, 2 next, 3 stop, 4 break); 5 and more
// also set the main loop's quit flag.
void SetStatus_ControlDialog(uint8_t status);
void SetBreak_ControlDialog();
void SetNext_ControlDialog(bool on);
// On while nothing runs is ignored (status 0).
void SetWait_ControlDialog(bool on);
// Polls pending events; TRUE when the user asked the running work to stop.
bool Aborted_ControlDialog();
// Brackets an outside operation with its own status text; nests 11 deep.
void StartRunning_ControlDialog(ConstStringRef text);
void StopRunning_ControlDialog();
void UpdateStatus_ControlDialog();
// The text and code last written into the status item.
void GetStatusText_ControlDialog(StringRef text);
uint8_t StatusCode_ControlDialog();

// ---------------------------------------------------------------------------
// Clock and timer.

// Called for every event: drift check, clock and timer texts, status blink.
void TimerTick_ControlDialog();
// The "Set" button: the timer starts again now.
void ResetTimer_ControlDialog();

// ---------------------------------------------------------------------------
// Store, comment, average, memory, hardware.

void SetStore_ControlDialog(bool on);
void ActivateStore_ControlDialog();
void UpdateStore_ControlDialog();
void UpdateComment_ControlDialog();
void SetNewComment_ControlDialog();
// The "Average" field's action with the entered value.
void SetAverage_ControlDialog(int32_t value);
void UpdateMemory_ControlDialog();
bool AllowHardwareAccess_ControlDialog();
void CheckHardwareAccess_ControlDialog();

// ---------------------------------------------------------------------------
// Pools and protocols.

void UpdatePGFPool_ControlDialog();
// Makes pool sequence n current (its page shown) and refills the buttons.
void UpdateSeqPool_ControlDialog(int32_t n);
void DoBeginSeqScroll_ControlDialog();
bool ExecSequence_ControlDialog(int32_t n);
// The "PGFIndex" field's action with the entered number.
void SetPGFIndex_ControlDialog(int32_t n);
void UpdateProtocolPool_ControlDialog(bool redraw);
// Executes protocol row + offset as a blocking protocol; FALSE with the refusal text.
bool ExecProtocol_ControlDialog(int32_t row, int32_t offset, StringRef message);
// The same with offset 0.
bool ExecProtocol_ControlDialog(int32_t n, StringRef message);
// A fixed button k (1..39) pressed.
void ExecFixed_ControlDialog(int32_t k);
// The "Assign" button.
void AssignFixed_ControlDialog();
bool IsNonblockingProtocol_ControlDialog(int32_t number);
bool RunNonblockingProtocol_ControlDialog(int32_t number, ConstStringRef prefix, bool log, StringRef error);
// Runs the named protocol's events when none blocks: an empty name succeeds with
// nothing done; FALSE with a message beginning "Protocol not found: " or
// "Not a "non-blocking" protocol: ", after prefix.
bool ExecuteNonblockingProtocol_ControlDialog(ConstStringRef name, ConstStringRef prefix, bool log,
                                              StringRef message);
// Asks for a macro file ("*.mac") and appends its macros as protocols.
void AppendMacros_ControlDialog();
// Reads a macro file into new protocols; the number of incorrect macro lines,
// 0 on any failure (which keeps what was appended before it).
int32_t ReadMacroFile_ControlDialog(ConstStringRef path);
