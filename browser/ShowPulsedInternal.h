#pragma once
#include <cstdint>

#include "browser/ShowPulsed.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

struct SeriesRecord;
struct TraceRecord;
struct SecmScanRecord;

// What the window, target and listing sources of the Parameters window share.

namespace showpulsed {

// The records of the target shown last; the editing commands change them.
extern void* LastRootPtr;
extern void* LastGroupPtr;
extern void* LastSeriesPtr;
extern void* LastSweepPtr;
extern void* LastTracePtr;
// The pane that was active when the collapsed view was entered.
extern int32_t LastActivePane;
// "AllowAddingSolutions.On": solutions may be re-assigned from the window.
extern bool AllowAddingSolutions;

// The window's item while the window is open, else NIL.
DialogItem* Item(int32_t item);
void Redraw(int32_t item);
bool Shown();

// Decoders of the display and the listing.
void DecodeDataFormat(uint8_t format, StringRef text);
void DecodeScanMode(uint8_t mode, StringRef text);
void DecodeScanAxis(uint8_t axis, StringRef text);
// With a first sweep: series start + (first sweep's timer - its time); else 0.
double SeriesTimer(const SeriesRecord* series);
// R-series: 1 / conductance (0 for none) in kinds 0 and 1, the stored value otherwise.
double GSeriesToValue(const TraceRecord* trace);
// The series' scan record; FALSE when the "SECM" key is off or its tag is not "SCM".
bool ScanRecord(const SeriesRecord* series, SecmScanRecord& record);
// The headers: "GROUP_g", "SERIES_g_s", "SWEEP_g_s_w", "TRACE_g_s_w_t".
void GroupHeader(void* group, StringRef text);
void SeriesHeader(void* group, void* series, StringRef text);
void SweepHeader(void* group, void* series, void* sweep, StringRef text);
void TraceHeader(void* group, void* series, void* sweep, void* trace, StringRef text);
// The solution items from the trace.
void SetSolutions(TraceRecord* trace);

// The listing.
// Binds the check boxes to the flag group of item 3..6 and makes it active.
void AssignFlagPtr(int32_t item);
void SetActiveBlock(int32_t item);
// The default flags in the group (and the defaults marker in group 1).
void SetDefaultFlags(uint8_t* group);
// The listing of the target with the present output and switches.
void DoWrite();
// The actions of the flag and output items.
void SetFlagBlock();
void DoDefaultFlags();
void DoClearAllFlags();
void DoCopyFlag0();
void DoCopyFlag1();
void DoCopyFlag2();
void DoCopyFlag3();
void DoTargetToNotebook();
void DoMarkedToNotebook();
void DoTargetToFile();
void DoMarkedToFile();

}  // namespace showpulsed
