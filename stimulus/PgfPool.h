#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"
#include "storage/Tree.h"

// The stimulus pool: the sequences of the pulse generator, a stimulus tree
// stored as ".pgf" tree file under the configuration's "PgfFile"; loading,
// storing, merging, the generated default pool "Test", the defaults of new
// stimulus records and the text listing of a sequence.

// The pool is kept in the pulse generator editor's variables
// (PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, ActiveSeqIndex_PgfBase,
// SeqScrollOffset_PgfBase); the editor points these at them when it
// initialises. Without the editor the pool lives in this module's own.
extern TreeDescriptor** Hook_PgfPoolTree_PgfBase;
extern void** Hook_PgfPoolRoot_PgfBase;
extern int32_t* Hook_ActiveSeqIndex_PgfBase;
extern int32_t* Hook_SeqScrollOffset_PgfBase;

// What the data-file subsystem does for a pool file: an older generation is
// offered to its conversion, which loads it into tree and root (TRUE) or
// refuses; the defaults accept version 9 only. A full path of a relative one
// (default: unchanged); whether the pool file may not be written (default:
// it may when it can be opened for writing).
extern bool (*Hook_IsOldPgfVersion_Convert8to9)(int32_t version, ConstStringRef treeName);
extern bool (*Hook_Pgf_Convert8to9)(ConstStringRef path, ConstStringRef bufferName, TreeDescriptor*& tree,
                                    void*& root, bool backup);
extern void (*Hook_GetFullPath_FileIO)(StringRef path);
extern bool (*Hook_PgfReadOnly_FileIO)(ConstStringRef path);
// The multi-amplifier flag of the program state (default: one amplifier).
extern bool (*Hook_MultiAmplifier_Amplifier)();

constexpr char PoolBuffer_PgfPool[] = "PoolBuf.VN";
constexpr char MergeBuffer_PgfPool[] = "StimMergeBuf.VN";

// The path of the merge file, kept between merges.
extern char MergeFileName_PgfPool[256];

bool Load_PgfPool();
// The start-up load; quiet: the configuration's relative-paths setting.
bool LoadDefPool_PgfPool(bool quiet);
// Stores the pool under "PgfFile" and clears the pool-modified flag; FALSE on
// failure, also when the pool is empty (alert line "PGF Tree not stored: it
// is empty. ").
bool Save_PgfPool();
bool Merge_PgfPool();
bool GenDefPool_PgfPool();
StimulationRecord* GenDefStimulus_PgfPool(TreeDescriptor* tree, void* root, ConstStringRef name);
// Releases the pool tree.
void Shutdown_PgfPool();

// Loads a pool file into a tree of its own in bufferName. The tree and root
// variables change only when everything passed: a failed load keeps them.
bool LoadFile_PgfPool(ConstStringRef path, ConstStringRef bufferName, TreeDescriptor*& tree, void*& root,
                      bool offerBackup, bool& quiet, bool intervalChecks, bool askLogin);
// The version in the root of a tree file: -1 when unreadable.
int32_t ReadVersion_PgfPool(ConstStringRef path);
// The sequence of that name in the pool, nullptr when none.
StimulationRecord* FindSequence_PgfPool(void* root, ConstStringRef name);

// Defaults of new records; a nullptr record does nothing.
void FillDefaultRoot_PgfPool(StimRootRecord* root);
void FillDefaultStimulation_PgfPool(StimulationRecord* sequence, ConstStringRef name);
void FillDefaultChannel_PgfPool(StimChannelRecord* channel);
void FillDefaultStimSegment_PgfPool(const StimulationRecord* sequence, StimSegmentRecord* segment);

// The text listing of a sequence to the notebook or the clipboard.
void ShowStimulation_PgfPool(StimulationRecord* sequence, bool toClipboard);
