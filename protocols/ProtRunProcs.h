#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The executors of the protocol events that neither change the order of
// execution nor start acquisitions, the IF sources of texts, and the run
// controller's log channel.

struct ProtocolEventRecord;
struct StimulationRecord;

// The log channel of the whole run controller: the audit trail when it takes
// the line, else a notebook line.
void WriteEvent_ProtRunProcs(ConstStringRef text);

bool ExportEvent_ProtRunProcs(const ProtocolEventRecord* event);
bool LaunchEvent_ProtRunProcs(const ProtocolEventRecord* event);
bool ExecuteFilter_ProtRunProcs(const ProtocolEventRecord* event);
void SetOsci_ProtRunProcs(const ProtocolEventRecord* event);
void SetDig_ProtRunProcs(const ProtocolEventRecord* event);
void WindowSwitchEvent_ProtRunProcs(const ProtocolEventRecord* event);
void ExecuteTestPulse_ProtRunProcs();
void ReplayEvent_ProtRunProcs(const ProtocolEventRecord* event);
void TraceBufferEvent_ProtRunProcs(const ProtocolEventRecord* event);
void PgfParamEvent_ProtRunProcs(const ProtocolEventRecord* event);
void SerialEvent_ProtRunProcs(const ProtocolEventRecord* event);
bool SolutionsEvent_ProtRunProcs(const ProtocolEventRecord* event, StringRef errorText);
void SweepLabelEvent_ProtRunProcs(const ProtocolEventRecord* event);
bool FileOpEvent_ProtRunProcs(const ProtocolEventRecord* event, bool inSeries);
bool WriteValueEvent_ProtRunProcs(const ProtocolEventRecord* event);
bool IfSeriesNameEvent_ProtRunProcs(const ProtocolEventRecord* event);
bool IfBatchEvent_ProtRunProcs(const ProtocolEventRecord* event);
bool IfSerialEvent_ProtRunProcs(const ProtocolEventRecord* event);

// The control window's sequence start: its current pool sequence.
void StartCurrentSequence_ProtRunProcs();

// ---------------------------------------------------------------------------
// Calls into the folders above this one, installed by their owners. The
// defaults are the program without that part: nothing to show, no result,
// no link, no method.

// Online analysis: result n (1-based) of the last analysed sweep (NaN none).
extern double (*Hook_GetLastResult_OnlineRun)(int32_t n);
// Analysis editor: the Analysis protocol event.
extern void (*Hook_ExecuteEvent_OnlineDialog)(ConstStringRef method, uint8_t mode, uint8_t wipe, bool applyGraphs,
                                              uint16_t graphs1, uint16_t graphs2);
// Pulse generator: the pool sequence of that name (exact), nil when none.
extern StimulationRecord* (*Hook_FindSequence_PgfProcs)(ConstStringRef name);
// Serial port.
extern void (*Hook_SendString_SerialDialog)(ConstStringRef text);
extern void (*Hook_LastInput_SerialDialog)(StringRef text);
// Export: its file name, automatic overwrite, all pages and file question,
// which the Export event sets around the export.
extern char (*Hook_FileName_ExpBase)[256];
extern bool* Hook_AutoOverwrite_ExpBase;
extern bool* Hook_AllPages_Export;
extern bool* Hook_FileQuestion_Export;
extern bool (*Hook_DoExport_Export)();
// Batch link.
extern void (*Hook_LastInput_StelCommIO)(StringRef text);
extern double (*Hook_LastValue_StelCommIO)();
extern void (*Hook_WriteToOutFile_StelCommIO)(ConstStringRef text, bool lineEnd, int32_t connection);
extern bool (*Hook_GetSender_BatchComm)();
extern bool (*Hook_GetPolling_BatchComm)();
// Electrochemistry methods.
extern void (*Hook_EndRepeat_EIS_Method)(const ProtocolEventRecord* repeat);
extern StimulationRecord* (*Hook_StartSequence_SqVoltammetry)(const ProtocolEventRecord* event, int32_t& entry);
extern StimulationRecord* (*Hook_StartSequence_OCP_Method)(const ProtocolEventRecord* event, int32_t& entry);
extern StimulationRecord* (*Hook_StartSequence_CV_Method)(const ProtocolEventRecord* event, int32_t& entry);
extern StimulationRecord* (*Hook_StartSequence_EIS_Method)(const ProtocolEventRecord* event, int32_t& entry);
extern void (*Hook_AfterBreak_CV_Method)();
extern void (*Hook_AfterBreak_EIS_Method)();
extern void (*Hook_AfterBreak_OCP_Method)();
extern void (*Hook_AfterBreak_SqVoltammetry)();
// Lock-in and photometry events; the imaging start handshake.
extern void (*Hook_ExecuteLockIn_LockIn)(const ProtocolEventRecord* event);
extern void (*Hook_ExecuteEvent_Photometry)(const ProtocolEventRecord* event);
extern bool (*Hook_ImagingSendStartCommand_Photometry)(StimulationRecord* sequence);
// Markers, solution changer and I/O controls.
extern bool (*Hook_AddMarker_MarkerDialog)(bool solutionsGiven, int32_t kind, double time, ConstStringRef text,
                                           StringRef errorText);
// FALSE when the event's entry switches to a solution the solution base
// lacks: nothing is switched, and errorText says which.
extern bool (*Hook_ExecuteEvent_SolChanger)(const ProtocolEventRecord* event, StringRef errorText);
// Whether the solution base lets a sweep record solution number index (the
// solution module installs its own); without one every number is taken.
extern bool (*Hook_BaseHolds_SolFile)(int32_t index);
// A solution number that would stop every sweep is refused wherever it is
// set: FALSE with reason := "Solution <index> not found in Solution Base.".
bool SolutionInBase_ProtRunProcs(int32_t index, StringRef reason);
// Refused with its alert line while a series is acquired on the interface.
extern void (*Hook_SetDac_IOControls)(int32_t channel, double value);
extern void (*Hook_SetDig_IOControls)(int32_t bit, bool high);
extern void (*Hook_SetDigs_IOControls)(uint16_t set);
extern void (*Hook_UpdateUsers_IOControls)();
extern void (*Hook_UpdateSolutions_IOControls)(bool redraw);
