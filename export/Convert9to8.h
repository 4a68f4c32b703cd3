#pragma once
#include <cstdint>

struct TreeDescriptor;
struct DataRootRecord;
struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct SeriesRecordV8;
struct StimulationRecordV8;

// Records of the open data set written as records of the older file
// generation 8: a data tree without traces (a sweep carries at most two
// traces, the first with its leak) and one single-channel stimulation per
// series. The export's trace choice ("ExpTrace1", "ExpTrace2") picks the
// traces; what generation 8 cannot hold is refused or reduced with a message
// of the generation-8 export.

// The root and a group; FALSE (without a message) for NIL or when the record
// cannot be created.
bool ConvertPulsedRoot_Convert9to8(DataRootRecord* root, TreeDescriptor* tree, void*& newRoot);
bool ConvertPulsedGroup_Convert9to8(GroupRecord* group, TreeDescriptor* tree, void* parent, void*& newGroup);
// The series under parent, from its first sweep, and the stimulation that
// made that sweep, under stimRoot.
bool ConvertPulsedSeries_Convert9to8(SeriesRecord* series, TreeDescriptor* tree, void* parent,
                                     TreeDescriptor* stimTree, void* stimRoot, StimulationRecordV8*& newStimulation,
                                     SeriesRecordV8*& newSeries);
// The sweep under series, naming stimulation; its sample fields stay for
// DataFileV8 to set.
bool ConvertPulsedSweep_Convert9to8(SweepRecord* sweep, TreeDescriptor* tree, SeriesRecordV8* series,
                                    StimulationRecordV8* stimulation, void*& newSweep);
// The root of the generation-8 stimulus tree.
bool ConvertStimRoot_Convert9to8(TreeDescriptor* stimTree, void*& newRoot);

// The generation-8 increment mode of a current one: mode 0 to 4 and whether
// the increments are factors. An unknown mode gives 0 (Increase) and says so.
void ConvertIncrementMode_Convert9to8(uint8_t mode, uint8_t& v8Mode, bool& factor);
