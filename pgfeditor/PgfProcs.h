#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"

struct TreeDescriptor;

// The pulse generator editor's commands: on the pool as a file (load, save,
// merge, the batch load), on whole sequences (select, create, copy, move,
// rename, delete, undo, execute), on segments (insert, duplicate, delete,
// classes and increment modes), on timing (scan rates, intervals, data start,
// the checking switch) and on channels (rows, DA and AD choices, stimulus
// options, compression, build instructions, links and leaks), with the list
// scrolling that the other editors share.

// What higher subsystems answer; the defaults are a program without them.
// The analysis method of that name exists in the working pool (default: the
// working pool of the analysis run is searched).
extern bool (*Hook_AnalysisFound_OnlineDialog)(ConstStringRef name);
// The photometry views of a channel are acquisition's hooks (Continuous.h).
// Assigns photometry kind 1..5 to the channel's trace; FALSE when refused
// (default: one channel per kind, as the photometry checks require).
extern bool (*Hook_SetPhotoChannel_Photometry)(StimulationRecord* sequence, StimChannelRecord* channel,
                                               int32_t kind, bool checking);
extern void (*Hook_GetUnit_Photometry)(StringRef unit);

// ---------------------------------------------------------------------------
// Pool and sequences.

// NIL in replay mode, else the pool tree; handed to every sequence check.
TreeDescriptor* GetCurrentTree_PgfProcs();
StimulationRecord* FindSequence_PgfProcs(ConstStringRef name);
// Checks the current sequence; a sequence not valid whose name another pool
// sequence has switches checking off ("Stimulus name "<name>" is not unique!").
void ActivateChecks_PgfProcs(bool alert, bool firstCheck);
// The gate before the current sequence is left or stored: TRUE once it passes
// its checks or the user marks it invalid.
bool SequenceWithoutErrors_PgfProcs(ConstStringRef message);
// Whether the editor may be left now.
bool AllowToSwitch_PgfProcs();
// Asks for a ".pgf" file name and stores it as the configuration's "PgfFile".
bool ChangeFiles_PgfProcs(bool forSaving);
void DoLoad_PgfProcs();
void DoLoadAndUpdate_PgfProcs();
// The batch link's load of the configured "PgfFile"; the reply is empty,
// "error_pgf_invalid" or "error_file_not_loaded". TRUE when it is empty. A
// file that does not load leaves the pool loaded before and loadedFrom, the
// file it came from, as the configured one.
bool LoadNew_PgfProcs(StringRef reply, ConstStringRef loadedFrom);
void DoSave_PgfProcs();
void DoMerge_PgfProcs();
void ExecuteSequence_PgfProcs();
void EnableUndo_PgfProcs();
void DoUndo_PgfProcs();
void TrimName_PgfProcs(StringRef name);
// Copies a stored series' template into the pool ("Copy PGF to PGF-Pool").
void CopyToPool_PgfProcs(void* stimulation);
// Appends a default sequence of that name; NIL when it cannot be made.
StimulationRecord* CreateSequence_PgfProcs(ConstStringRef name);
void DoDelete_PgfProcs();
void DoCopy_PgfProcs();
void DoMove_PgfProcs();
void DoEntryName_PgfProcs();
void DoAnalName_PgfProcs();
// Makes pool sequence n current.
void CheckScrollOffset_PgfProcs(int32_t n);
// The list scrolling the editors share. index (1-based row) and offset are
// moved over `entries` entries in `visible` rows by `step`: direction 0 back,
// 1 forward, 2 to the beginning, 3 to the end. With keepEmptySlot one empty
// row may stay after the last entry.
void DoScroll_PgfProcs(int32_t& index, int32_t& offset, int32_t entries, int32_t visible, int32_t step,
                       bool keepEmptySlot, int32_t direction);
void DoLeftSeqScroll_PgfProcs();
void DoRightSeqScroll_PgfProcs();
void DoBeginSeqScroll_PgfProcs();
void DoEndSeqScroll_PgfProcs();
void DoLeftSegScroll_PgfProcs();
void DoRightSegScroll_PgfProcs();
void DoBeginSegScroll_PgfProcs();
void DoEndSegScroll_PgfProcs();
// Selects pool sequence n, or with allowCreate makes a new one in an empty slot.
bool SetPoolSequence_PgfProcs(int32_t n, bool checkFirst, bool allowCreate);
void DoSetPoolSequence_PgfProcs();

// ---------------------------------------------------------------------------
// Segments.

void DoInsertDelete_PgfProcs();
void DoCheckStore_PgfProcs();
// The popup entry (0..5) of a stored increment mode and its factor marks
// ({0} the value times the factor, {1} the increment times the factor).
void IncModeToChar_PgfProcs(uint8_t mode, uint8_t& entry, uint16_t& marks);
void DoSetVIncMode_PgfProcs();
void DoSetTIncMode_PgfProcs();

// ---------------------------------------------------------------------------
// Scan rates, timing and checks.

void SetScanRate_PgfProcs();
void SetVoltage_PgfProcs();
void SetDuration_PgfProcs();
void ToggleScanRate_PgfProcs();
// Shows the scan-rate row with scan rates, hides it without.
void AddaptScanRate_PgfProcs(bool scanRates, bool redraw);
void CheckIfSampleMultiple_PgfProcs();
void CheckSweepInterval_PgfProcs();
void DoStartWait_PgfProcs();
void SetStartSeg_PgfProcs();
void SetStartTime_PgfProcs();
void CheckTimeSegments_PgfProcs();
void UpdateChecks_PgfProcs();
void EnableChecks_PgfProcs();
void DoBlink_PgfProcs();
// The sample interval made realisable and the sequence checked again.
void CheckSampleInterval_PgfProcs(StimulationRecord* sequence, bool redraw);

// ---------------------------------------------------------------------------
// Channels.

void DoSetPoolChn_PgfProcs();
void DoPageUpChnScroll_PgfProcs();
void DoUpChnScroll_PgfProcs();
void DoDownChnScroll_PgfProcs();
void DoPageDownChnScroll_PgfProcs();
void DoSetChn_PgfProcs();
void UpdateActiveChannel_PgfProcs();
void SetRelevantDac_PgfProcs(int32_t item);
void SetDac_PgfProcs();
void SetAdc_PgfProcs();
void UpdateDac1_PgfProcs();
void UpdateDac2_PgfProcs();
void UpdateDac3_PgfProcs();
void UpdateDac4_PgfProcs();
void UpdateAdc1_PgfProcs();
void UpdateAdc2_PgfProcs();
void UpdateAdc3_PgfProcs();
void UpdateAdc4_PgfProcs();
void DoSetStimID_PgfProcs();
void UpdateAllStimID_PgfProcs();
void DoSetCompMode_PgfProcs();
void DoSetLink_PgfProcs();
void DoSetLeakOn_PgfProcs();
void SetNoLeaks_PgfProcs();
void SetLeakComp_PgfProcs();
// The DA output is free for the channel; "DA-" n " is already used!" and the
// digital-port messages otherwise (alerts only with alert).
bool DacNotUsed_PgfProcs(StimulationRecord* sequence, StimChannelRecord* channel, uint8_t kind, int32_t number,
                         int32_t bit, bool alert);
