#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// Remote commands that open and export files, read parameters and settings,
// and show, close and place windows; the notices that keep two programs in
// step on one data file; lines to peers and the bounded wait for an answer.

// The last line received (while an answer is awaited: until it came).
extern char LastInput_StelCommIO[1024];
// The first number after a blank in that line (0.0 for an error answer).
extern double LastValue_StelCommIO;
// The text an awaited answer begins with; empty when nothing is awaited.
extern char CommandWaiting_StelCommIO[128];
extern bool CommandReceived_StelCommIO;
// Peer file operations held back while files may not be accessed.
extern bool OpenFilePending_StelCommIO;
extern bool UpdateFilePending_StelCommIO;
extern bool CloseFilePending_StelCommIO;
// Set while a peer's request runs, so that its notices are not echoed back.
extern bool SuppressWrite_StelCommIO;
// The slave programs' data files read by the slave-trace reader.
extern ByteFile ExtFileHandle_StelCommIO[4];

// Empties the wait and the last line, clears the flags, detaches the slave
// files; installs this module's hooks.
void InitModule_StelCommIO();

// Remote commands (arguments and reply through the batch link's line).
void SendOnlineAnalysis_StelCommIO();
void SendOfflineAnalysis_StelCommIO();
void DoGetParameters_StelCommIO();
void GetSettings_StelCommIO();
void DoOpenFile_StelCommIO();
void DoOpenOnlineFile_StelCommIO();
void DoOpenPgfFile_StelCommIO();
void DoOpenProtFile_StelCommIO();
void DoExport_StelCommIO();
void DoFileOpened_StelCommIO();
void DoFileClosed_StelCommIO();
void DoFileUpdated_StelCommIO();
void DoShowWindow_StelCommIO();
void DoCloseWindow_StelCommIO();
void SetWindow_StelCommIO();

// Notices to peers.
void FileOpened_StelCommIO(ConstStringRef path, bool modify);
void DataFileOpened_StelCommIO(bool newSet, bool modify);
void DataFileClosed_StelCommIO();
void DataFileUpdated_StelCommIO();
// One line to one connection, or to all (-1) of a polling sender.
void WriteToOutFile_StelCommIO(ConstStringRef text, bool replace, int32_t connection);
// Peer file operations: open read-only, close, reload or store.
bool OpenDataFile_StelCommIO();
void CloseDataFile_StelCommIO();
void UpdateDataFile_StelCommIO();
// Runs the link until a line beginning with expected arrives (TRUE) or the
// clock passes deadline (FALSE, with an alert line). The line stays in
// LastInput_StelCommIO.
bool WaitForAnswer_StelCommIO(ConstStringRef expected, double deadline);
// Marks the slave files as not open, without closing them.
void DetachExtFile_StelCommIO();
// Closes every slave file that is open (the end of a series).
void Close_StelCommIO();

// The lock-in calibration's internal phase and attenuation; FALSE while no
// valid calibration exists (the default until the lock-in installs its own).
extern bool (*Hook_InternalCalibration_LockIn)(double& phase, double& attenuation);

// --- Traces read from slave programs ------------------------------------------

struct SeriesRecord;
struct SweepRecord;
struct StimulationRecord;

// TRUE when a channel's trace-math text names a slave ("SLAVE", any case).
bool HasExternalTraces_StelCommIO(StimulationRecord* stimulation);
// Reads the slave traces of the sweep from every connection's slave; TRUE
// when there are none or all were read. store: the sweep is stored in
// chunks, so each slave trace goes to this program's data file at once.
bool ReadExternalTraces_StelCommIO(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation,
                                   bool store);
