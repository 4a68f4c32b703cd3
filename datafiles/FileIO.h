#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/StimBase.h"

struct DataFileHeader;
struct TreeDescriptor;

// The open experiment file set: opening it (new, for modification or
// read-only), closing it, the File menu's commands, and the questions other
// modules ask about it. The set's files and flags are the TreeHandle inside
// the program state (State_StimBase.Trees); its raw data file's open flag
// tells whether a set is open.

// Kinds of OpenFiles_FileIO.
constexpr uint8_t New_OpenKind = 2;
constexpr uint8_t Modify_OpenKind = 4;
constexpr uint8_t ReadOnly_OpenKind = 5;

// Opens or creates a set: kind 2 a new set, 3 or 4 an existing set for
// modification, any other an existing set read-only. With selectFile FALSE
// the name is the configuration's DataFile, without a dialog; with
// skipAccessCheck the access check is not asked. fitFlag has no effect in
// this program. A read-only set is opened for reading and nothing of it is
// interpreted. TRUE when the set is open.
// Everything that can refuse the open short of loading the set's trees is
// asked before the set that is open is closed, so that a refused open leaves
// it open as it was.
bool OpenFiles_FileIO(bool skipAccessCheck, bool selectFile, uint8_t kind, bool fitFlag);
// The same without a dialog, for a caller who is not at the window (the
// batch link): with mustWrite a modification of a set that cannot be written
// (another program writes it, this user may not, its stimulus file is
// missing, it was cut short) is refused rather than opened read-only.
bool OpenNamed_FileIO(uint8_t kind, bool mustWrite);
// What the last open that did not open its set did to the set that was
// open, for a caller that answers someone who sees no alert.
constexpr uint8_t Opened_OpenResult = 0;       // the set asked for is open
constexpr uint8_t Refused_OpenResult = 1;      // refused; the set that was open still is, as it was
constexpr uint8_t Failed_OpenResult = 2;       // failed after the set that was open had been closed
constexpr uint8_t NotWritable_OpenResult = 3;  // a modification that must write could not
extern uint8_t OpenResult_FileIO;
// The path of the set the last open closed before it failed; "" when it
// closed none (a refusal, or no set was open).
extern char ClosedByOpen_FileIO[256];
// Closes the open set; store writes what a read-write set holds first.
void CloseFiles_FileIO(bool store);
// TRUE unless an acquisition or a run is active (a run status above 4 allows
// it); when refused writes the alert line "Cannot access files: still
// acquiring or busy... ".
bool FileAccessAllowed_FileIO();
// A set is open for writing and acquired data are stored.
bool Storing_FileIO();
// The data tree holds no stored data.
bool PulsedTreeIsEmpty_FileIO();
// TRUE when a folder of the path ends with "$"; administrators, who would be
// exempt, do not exist in this program.
bool IsHidden_FileIO(ConstStringRef path, bool exemptAdmins);
// Writes the path to the notebook; for a hidden path only its file name ("HIDDEN" when empty).
void WriteFileName_FileIO(ConstStringRef path);
// The set's status line and its length in kb, or "NO open file.".
void WriteFileStatus_FileIO();
// The free space of the volume holding the data file's folder, as a notebook line.
void WriteFreeSpace_FileIO();
// A new file proposed at path goes to a folder this user may write: path
// stays when its folder takes new files, else it becomes the same name in
// the user's data folder, and the notebook says which folder refused and
// why. The last data file may be a colleague's, opened read-only.
void NewFilePath_FileIO(StringRef path);
// The notebook line that says a folder refused a new file and why (the
// result code of the create); a hidden folder is not named.
void CannotWriteIn_FileIO(ConstStringRef folder, int32_t code);
// Asks for a file to write, proposing path; path := the choice. FALSE when cancelled.
bool SelectFile_FileIO(StringRef path, ConstStringRef prompt, ConstStringRef extension, int32_t mode, int32_t kind);
// Loads the notebook text stored with the open set.
void LoadNotebook_FileIO();

// The File menu's commands.
void DoNew_FileIO();
void DoOpenReadOnly_FileIO();
void DoOpenModify_FileIO();
void DoMerge_FileIO();
void DoUpdate_FileIO();
void DoClose_FileIO();
void DoInfo_FileIO();
void DoConvertToPPC_FileIO();
void DoConvertToIntel_FileIO();
bool NewGroup_FileIO();
bool NewExperiment_FileIO();

// Closes the open set.
void Shutdown_FileIO();

// ---- Opening, names, version checks and repairs --------------------------

// Every message of the file set: a highlighted notebook line, and while
// alerts are permitted a modal alert too; longForm shows it in the choice
// dialog with a single "OK".
void AlertOK_FileIO(ConstStringRef message, bool longForm);
// Computes the missing Y ranges and source channels of every trace.
void ComputeYrange_FileIO();
// The version of a tree file (its root's first 32-bit integer; with
// allowShort an older 16-bit one where the 32-bit value cannot be one); -1
// when the file cannot be read, which is reported.
int32_t ReadVersion_FileIO(ConstStringRef name, bool allowShort);
// For a set of separate files: whether its ".pul"/".pgf" pair is current
// (old FALSE), of the older generation to convert (old TRUE) or refused.
bool CheckTreeVersions_FileIO(StringRef name, bool& old, bool write);
// One-time repairs of older sets, run after every load and merge in this
// order; RootFlags remember those done.
void FixTraceSolutions_FileIO();
void FixPulsedHolding_FileIO();
void FixTraceKind_FileIO();

// Builds a name from a name descriptor; on FALSE name holds the error and
// tooLong tells whether the name or the descriptor was too long.
bool GetAutoName_FileIO(StringRef name, ConstStringRef user, ConstStringRef descriptor, int32_t indexOffset,
                        bool allowName, bool& hasIndex, bool& tooLong);
// fileName := path + name + extension; unless anyName the index is raised
// until no such file exists.
bool MakeAutoName_FileIO(StringRef fileName, ConstStringRef path, ConstStringRef extension,
                         ConstStringRef descriptor, bool anyName, bool allowName);
// Resolves the folder part of a path to a full path.
void GetFullPath_FileIO(StringRef path);
// "NextExpNumber" changed: the newest group without series takes it.
void SetNewExpNumber_FileIO();
// Read-only flags of the configured companion files.
void OnlineReadOnly_FileIO();
void PgfReadOnly_FileIO();
void ProtReadOnly_FileIO();
void SolFileReadOnly_FileIO();
void SetupReadOnly_FileIO();
// Installs this module's procedures in the seams of the modules below.
void InitModule_FileIO();

// A tree kind of a later subsystem that every set carries: the analysis
// methods (".onl"), the markers (".mrk") and the solutions (".sol"). Define
// makes the tree in the named buffer (NIL: it cannot), FillDefaultRoot fills
// a root made for a set that has none, LoadResult reports how the file read.
// The defaults keep the records as the file holds them, so a set passes
// through unchanged; a file of the other byte order is kept for reading but
// not written back.
struct CompanionTree_FileIO {
  TreeDescriptor* (*Define)(ConstStringRef bufferName, int32_t levels, const int32_t* fileSizes);
  void (*FillDefaultRoot)(void* root);
  void (*LoadResult)();
};
extern CompanionTree_FileIO Hook_OnlineTree_OnlineProcs;
extern CompanionTree_FileIO Hook_MarkerTree_MarkerProcs;
extern CompanionTree_FileIO Hook_SolTree_SolFile;
// The set's method texts: creates the store "Methods.VN" and loads them from
// the bundle or the ".mth" beside the set. FALSE with message refuses the
// set. Default: no store.
extern bool (*Hook_LoadMethods_MethodProcs)(TreeHandle& set, const DataFileHeader& header, bool bundle,
                                            StringRef message);
// Notifications after an open; the defaults do nothing.
extern void (*Hook_DataFileOpened_StelCommIO)(bool newSet, bool write);
extern void (*Hook_NewFileOpened_ShowPulsed)();
// The menus' enabled states and check marks follow the set: opened, closed,
// updated or converted; the application's menu bar installs these (also
// called by acquisition, the oscilloscope and the protocol runs). The
// defaults do nothing, for a program without menus.
extern void (*Hook_Update_MainMenus)();
extern void (*Hook_UpdateFileMenu_MainMenus)();

// ---- Storing, appending, bundling, closing and removing records ----------
struct TreeDescriptor;
struct ByteFile;

// Stores one tree whole as a file of its own beside the raw data file (the
// path's extension becomes extension), leaving it open for appends. A full
// disk is retried once after the disk reserve is released; on failure the
// user may abort or choose a new path for this tree. A NIL tree: TRUE.
bool StoreTree_FileIO(StringRef path, TreeDescriptor*& tree, ConstStringRef extension);
// Before a new series is set up: stores the trees whole now when the series
// could not be appended to the stored ones. message: why it failed.
bool CheckAppend_FileIO(void* group, void* series, StringRef message);
// After a sweep or a series was acquired: appends the new records to the
// set's tree files (overwrite: the last sweep was replaced), or stores the
// trees whole when appending is refused.
void AppendSweep_FileIO(void* group, void* series, void* sweep, bool overwrite);
// While and after a series is acquired: the sweeps of series that the tree
// files do not hold yet are appended to them (with the series when it is new
// there), the series' own record is rewritten in place with what it holds
// now, and so is every record of it marked as changed since it was written.
// The series record on disk always names the sweeps its tree there holds.
void AppendRecorded_FileIO(void* group, void* series);
// The records of series marked as changed since they were written
// (MarkChanged_TreeFiles) are rewritten in place in the ".pul" file.
void RewriteChanged_FileIO(void* series);
// Whether a write of series is the first of the set's trees (a new set's
// first series): it stores them whole.
bool FirstWrite_FileIO(void* group, void* series);
// Rewrites one stored trace record in place in the ".pul" file.
void ReplaceTrace_FileIO(void* trace);
// The fitting link's analysis tree; it never exists in this program.
void StoreAnalysisTree_FileIO();

// Removes the target (level 0 to 4) with its subtree and its emptied parents;
// truncate: the raw data file's write position returns to the end of the
// stored samples left.
bool Remove_FileIO(void* target, bool keepGroup, bool truncate);
// Removes one sweep; the records deleted with it become NIL.
bool RemoveSweep_FileIO(void* root, void*& group, void*& series, void*& sweep, void*& stimulation,
                        bool keepGroup);
// Removes what is not to be stored at the end of the group.
void RemoveNonStored_FileIO(void* group, bool& selectionChanged, bool keepGroup);

// Calls into the higher modules the store and close reach; the defaults are
// what a program without them does.
// The analysis pool of the set keeps only the methods its sequences name.
extern void (*Hook_CleanAssignedPool_OnlineDialog)();
// After a set was opened, merged or closed the analysis editor chooses its
// pool again; the default does nothing.
extern void (*Hook_ResetOnlineControl_OnlineDialog)();
// The set's method texts (".mth"): in a bundle at position (length := bytes
// written), as a file of their own, appended to that file, and the removal
// of entry number tag. message: why a store failed. Without a method store
// nothing is written and all succeed.
extern bool (*Hook_StoreToBundle_MethodProcs)(ByteFile& file, int32_t position, int32_t& length,
                                              StringRef message);
extern bool (*Hook_StoreToFile_MethodProcs)(ConstStringRef path, StringRef message);
extern bool (*Hook_AppendToFile_MethodProcs)(StringRef message);
extern void (*Hook_Delete_MethodProcs)(int32_t tag);
extern void (*Hook_CloseFile_MethodProcs)();
// The batch link is told that the data file changed.
extern void (*Hook_DataFileUpdated_StelCommIO)();
// Windows that must let go of the set before it closes.
extern void (*Hook_HandleDone_SolutionDialog)();
extern void (*Hook_CloseIfShowReplay_PgfDialog)();
extern void (*Hook_Reset_MarkerDialog)();
// The series that receives the control window's comment.
extern void* CommentSeries_FileIO;
