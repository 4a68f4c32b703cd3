// The pulse generator editor's commands on the pool and on whole sequences,
// and the list scrolling the editors share.
#include "pgfeditor/PgfProcs.h"

#include <algorithm>

#include "analysis/OnlineBase.h"
#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfTempPool.h"
#include "storage/FileSelect.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/ProbeSelector.h"

using namespace pgfeditor;

namespace {

// Without the analysis editor the working pool of the analysis run is searched.
bool AnalysisInWorkingPool(ConstStringRef name) {
  // Every method at the top level of the working pool is compared by name with EqualCap_Strings;
  // null entries are passed over.
  void* root = OnlineRoot_OnlineBase;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    auto* method = static_cast<MethodRecord*>(Get_Tree(root, n));
    if (method != nullptr && EqualCap_Strings(ConstStringRef(method->Name), name)) return true;
  }
  return false;
}

}  // namespace

// A replaceable function pointer, starting as the working pool search; DoAnalName_PgfProcs calls
// it to check an analysis name.
bool (*Hook_AnalysisFound_OnlineDialog)(ConstStringRef) = AnalysisInWorkingPool;

namespace {

// The sequence list scrolls by five of its six rows.
constexpr int32_t SeqScrollStep = 5;
// Direction codes shared by DoScroll_PgfProcs and TryScrollSeg; any other value scrolls nowhere in
// DoScroll_PgfProcs but counts as to the end in TryScrollSeg.
constexpr int32_t ScrollBack = 0;
constexpr int32_t ScrollForward = 1;
constexpr int32_t ScrollToBegin = 2;
constexpr int32_t ScrollToEnd = 3;

int32_t PoolCount() { return Entries_Tree(PgfPoolRoot_PgfBase); }
// The pool number of the active row: row 3 with a scroll offset of 12 is sequence 15.
int32_t CurrentNumber() { return ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase; }

// The first pool sequence named exactly so, other than skipped.
StimulationRecord* DoFindSequence(ConstStringRef name, const StimulationRecord* skipped) {
  // A linear search with exact comparison; with two sequences of the same name, the earlier one is
  // found.
  for (int32_t n = 1; n <= PoolCount(); ++n) {
    StimulationRecord* sequence = Sequence_Stim(PgfPoolRoot_PgfBase, n);
    if (sequence != skipped && Equal_Strings(ConstStringRef(sequence->EntryName), name)) return sequence;
  }
  return nullptr;
}

// Names are unique within the pool: a new one must be neither empty nor taken.
bool ValidName(StringRef name) {
  // Trims in place, so the caller's buffer keeps the trimmed name.
  TrimName_PgfProcs(name);
  if (Length_Strings(name) == 0) {
    OK_Alert("Empty Name String !");
    return false;
  }
  // Any match counts, including the current sequence, so callers have to rule out an unchanged
  // name first.
  if (FindSequence_PgfProcs(name) != nullptr) {
    OK_Alert("Name already taken !");
    return false;
  }
  return true;
}

// The name as the user edits it from its start value; TRUE only when confirmed
// and valid. Otherwise nothing further of the current item is processed.
bool NewSequenceName(ConstStringRef prompt, StringRef name) {
  // On cancel or an invalid name, clearing LastSelectedItem_ModDialog stops the dialog from
  // handling the item further.
  if (EditString_Alert(prompt, name) && ValidName(name)) return true;
  LastSelectedItem_ModDialog = 0;
  return false;
}

// Only the name part's extension changes: "Pool.pgf" becomes "Pool.dat"; the folder is kept.
void ReplaceExtension(char (&path)[256], ConstStringRef extension) {
  char folder[256];
  char name[256];
  ExtractPathAndName_IOBase(path, StringRef(folder), StringRef(name));
  StripExtension_IOBase(StringRef(name));
  Concat_Strings(name, extension);
  Assign_Strings(path, folder);
  Concat_Strings(path, name);
}

void Refuse(ConstStringRef message) {
  Beep_Alert();
  OK_Alert(message);
}

// A pool saved under a data file's name would be taken for that file set's
// own stimulus tree.
bool NameOfDataFile(const char (&path)[256]) {
  // The check runs on the .dat form of the chosen name, against the open data file first, then
  // against files on disk.
  char dataPath[256];
  Assign_Strings(dataPath, path);
  ReplaceExtension(dataPath, ".dat");
  const TreeHandle& trees = S().Trees;
  if (trees.DataFile.open && EqualCap_Strings(dataPath, trees.FilePath)) {
    Refuse("This name is used by the current data file!");
    return true;
  }
  int32_t length = 0;
  if (Lookup_IOFiles(dataPath, length)) {
    Refuse("There is already a data file with that name!");
    return true;
  }
  return false;
}

// The pool to its file after the checks; TRUE when it was written.
bool SavePool() {
  // The current sequence must pass the checks first, then every sequence in the pool must be
  // valid; otherwise nothing is written.
  if (!SequenceWithoutErrors_PgfProcs("Errors in Sequence prevent storing Sequence!")) return false;
  for (int32_t n = 1; n <= PoolCount(); ++n) {
    if (!Sequence_Stim(PgfPoolRoot_PgfBase, n)->Valid) {
      OK_Alert("Cannot store PGF-file: Some sequences are invalid!");
      return false;
    }
  }
  // ChangeFiles_PgfProcs asks for the file; the undo pool is stored only after a successful save,
  // while the title is updated in any case.
  const bool saved = ChangeFiles_PgfProcs(true) && Save_PgfPool();
  if (saved) Store_PgfTempPool(true);
  SetTitle_PgfBase();
  return saved;
}

void ResetChannelSelection() {
  ActiveChnIndex_PgfBase = 1;
  ChnScrollOffset_PgfBase = 0;
  OldChnScrollOffset_PgfBase = 0;
}

void TryScrollSeq(int32_t direction) {
  // The sequence list does not move in replay mode.
  if (S().ReplayMode) return;
  DoScroll_PgfProcs(ActiveSeqIndex_PgfBase, SeqScrollOffset_PgfBase, PoolCount(), SeqRows_PgfBase, SeqScrollStep, true,
                    direction);
  Store_PgfTempPool(false);
}

void TryScrollSeg(int32_t direction) {
  // Moves by five columns: with 12 segments, forward goes 0 → 5 → 7 and the end gives 7; with five
  // or fewer, forward and end do nothing.
  const int32_t e = Segments(GetCurrentChannel_PgfDialog());
  const int32_t old = SegScrollOffset_PgfBase;
  int32_t& offset = SegScrollOffset_PgfBase;
  switch (direction) {
    case ScrollForward:
      if (e > 5) offset = std::min(offset + 5, e - 5);
      break;
    case ScrollBack: offset = std::max(offset - 5, 0); break;
    case ScrollToBegin: offset = 0; break;
    default:
      if (e >= 6) offset = e - 5;
      break;
  }
  // When the offset changed and the dialog is open, the column headers are renumbered from offset
  // + 1 and redrawn with their store items.
  if (offset == old || !IsOpen()) return;
  for (int32_t k = 1; k <= SegColumns_PgfFill; ++k) {
    char text[16] = "";
    Integer_Decode(offset + k, text, 0);
    SetItemText(SegItem_PgfFill(k, SegH_PgfFill), text);
    Redraw(SegItem_PgfFill(k, SegH_PgfFill));
    Redraw(SegItem_PgfFill(k, Store_PgfFill));
  }
}

// A pool file that did not load leaves the pool loaded before, with the file
// it came from as the configured one; only where no pool was loaded does the
// default pool stand in. FALSE when that cannot be made.
bool KeepPoolLoadedBefore(ConstStringRef loadedFrom) {
  // Without any pool, a default pool is generated; otherwise the configured file name and
  // read-only state are set back from loadedFrom.
  if (PgfPoolRoot_PgfBase == nullptr) return GenDefPool_PgfPool();
  Assign_Strings(C().PgfFile, loadedFrom);
  S().PgfReadOnly = Hook_PgfReadOnly_FileIO(loadedFrom);
  return true;
}

}  // namespace

// In replay mode there is no pool tree for the checks.
TreeDescriptor* GetCurrentTree_PgfProcs() { return S().ReplayMode ? nullptr : PgfPoolTree_PgfBase; }

StimulationRecord* FindSequence_PgfProcs(ConstStringRef name) { return DoFindSequence(name, nullptr); }

void ActivateChecks_PgfProcs(bool alert, bool firstCheck) {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  // An invalid sequence sharing its name with another stops here with an alert and checking
  // disabled, before the stimulus checks.
  if (!s->Valid && DoFindSequence(ConstStringRef(s->EntryName), s) != nullptr) {
    char message[96] = "Stimulus name \"";
    Concat_Strings(message, s->EntryName);
    Concat_Strings(message, "\" is not unique!");
    OK_Alert(message);
    CheckingEnabled_PgfBase = false;
    return;
  }
  bool first = firstCheck;
  CheckingEnabled_PgfBase = Check_CheckStim(GetCurrentTree_PgfProcs(), s, first, alert, false);
  if (CheckingEnabled_PgfBase) {
    bool change = true;
    // The sample interval is checked only when the stimulus checks passed.
    CheckSampleInterval_CheckStim(s, alert, change, NeedsRedraw_PgfBase);
  }
}

bool SequenceWithoutErrors_PgfProcs(ConstStringRef message) {
  // The leak check comes first; the loop then repeats the checks after each reload of the undo
  // copy until they pass.
  CheckForLeak_CheckStim(GetCurrentSequence_PgfDialog(), true);
  for (;;) {
    if (!CheckingEnabled_PgfBase) ActivateChecks_PgfProcs(false, true);
    if (CheckingEnabled_PgfBase) return true;
    bool markedInvalid = false;
    // When Reloaded_PgfTempPool returns false, the result is whether the sequence was marked
    // invalid.
    if (!Reloaded_PgfTempPool(message, markedInvalid)) return markedInvalid;
  }
}

bool AllowToSwitch_PgfProcs() {
  const ProgramState& s = S();
  // Nothing to guard in the stored template, while a run is being aborted, or
  // when the editor is not the window being left.
  if (s.ReplayMode || s.ControlStatus >= StatusQuit_StimBase || !D()->isActive) return true;
  return SequenceWithoutErrors_PgfProcs("Errors in Sequence prevent switching window!");
}

bool ChangeFiles_PgfProcs(bool forSaving) {
  // Refused while acquiring, before any file dialog opens.
  if (S().Acquiring) {
    WriteLine_TermIO("File cannot be opened while acquiring! ");
    return false;
  }
  char path[256];
  Assign_Strings(path, C().PgfFile);
  const uint16_t mode = forSaving ? ModeSave_FileSelect : ModeOpen_FileSelect;
  if (!Select_FileSelect(path, "*.pgf", mode, "PGF file")) return false;
  // Only when saving is a data file's name refused; the .pgf extension is always forced, and the
  // configured file changes only after all of this.
  if (forSaving && NameOfDataFile(path)) return false;
  ReplaceExtension(path, ".pgf");
  Assign_Strings(C().PgfFile, path);
  return true;
}

void DoLoad_PgfProcs() {
  // Loading replaces the pool: unsaved changes are offered for saving first.
  if (S().PgfModified && !S().PgfReadOnly) {
    // Choice 1 saves and stops if saving fails, choice 2 loads without saving, anything else
    // cancels.
    switch (Choice_Alert("The PGF-pool was modified:", "Save", "Don't Save", "Cancel", 1)) {
      case 1:
        if (!SavePool()) return;
        break;
      case 2: break;
      default: return;
    }
  }
  char oldPath[256];
  // Kept because ChangeFiles_PgfProcs overwrites the configured file before the load is known to
  // work.
  Assign_Strings(oldPath, C().PgfFile);
  if (!ChangeFiles_PgfProcs(false)) return;
  bool saved = false;
  // Asynchronous updates are held off while the pool is replaced; saved carries the earlier state
  // to the restore at the end.
  BlockAsyncUpdates_DialogUt(saved);
  // The undo copy belongs to the old pool and is dropped before loading.
  Delete_PgfTempPool();
  if (!Load_PgfPool()) {
    if (!KeepPoolLoadedBefore(oldPath)) OK_Alert("Default PGF-pool could not be created!");
  } else {
    ActivateChecks_PgfProcs(false, true);
    if (!CheckingEnabled_PgfBase) {
      bool markedInvalid = false;
      // When the pool with errors is reloaded from its undo copy, the configured file goes back to
      // the old one and the checks run again.
      if (Reloaded_PgfTempPool("Errors in loaded Sequence Pool!", markedInvalid)) {
        Assign_Strings(C().PgfFile, oldPath);
        ActivateChecks_PgfProcs(false, true);
      }
    }
  }
  // Runs after success and failure alike, so asynchronous updates are always restored.
  Store_PgfTempPool(false);
  SetTitle_PgfBase();
  RestoreAsyncUpdates_DialogUt(saved);
}

void DoLoadAndUpdate_PgfProcs() {
  DoLoad_PgfProcs();
  ResetChannelSelection();
  UpdateEverything_PgfBase(false);
  UpdatePGFPool_ControlDialog();
}

// Loads without asking to save: an empty reply and true mean success; otherwise the reply is
// "error_pgf_invalid" when checks fail or "error_file_not_loaded" when loading fails.
bool LoadNew_PgfProcs(StringRef reply, ConstStringRef loadedFrom) {
  Clear_Strings(reply);
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  Delete_PgfTempPool();
  if (Load_PgfPool()) {
    ActivateChecks_PgfProcs(false, false);
    if (!CheckingEnabled_PgfBase) Assign_Strings(reply, "error_pgf_invalid");
  } else {
    Assign_Strings(reply, "error_file_not_loaded");
    KeepPoolLoadedBefore(loadedFrom);
  }
  ResetChannelSelection();
  SetTitle_PgfBase();
  UpdateEverything_PgfBase(false);
  UpdatePGFPool_ControlDialog();
  RestoreAsyncUpdates_DialogUt(saved);
  return Length_Strings(reply) == 0;
}

void DoSave_PgfProcs() { SavePool(); }

void DoMerge_PgfProcs() { Merge_PgfPool(); }

// Only a sequence free of errors runs; an oscilloscope window that is open and shown but not fully
// visible is brought to the front first.
void ExecuteSequence_PgfProcs() {
  if (!AllowToSwitch_PgfProcs()) return;
  UpdatePGFPool_ControlDialog();
  if (Dialog_OsciDialog.isOpen && Dialog_OsciDialog.isShown && !ItemFullyVisible_ModDialog(&Dialog_OsciDialog, 0)) {
    BringToFront_ModDialog(&Dialog_OsciDialog);
    Update_ModDialog(&Dialog_OsciDialog);
  }
  ExecSequence_ControlDialog(CurrentNumber());
}

void EnableUndo_PgfProcs() {
  // Undo needs changes, an undo copy and a writable pool; the item is redrawn only when its state
  // changes.
  const bool enable = S().PgfModified && TempPoolStored_PgfBase != nullptr && !S().PgfReadOnly;
  DialogItem* it = It(Undo_PgfFill);
  if (!IsOpen() || it == nullptr || it->isEnabled == enable) return;
  it->isEnabled = enable;
  Redraw(Undo_PgfFill);
}

void DoUndo_PgfProcs() {
  // Nothing happens without an undo copy, with a read-only pool, or when the user declines.
  if (TempPoolStored_PgfBase == nullptr || S().PgfReadOnly) return;
  if (!YesNo_Alert("Discard all changes to present PGF-sequence ?", true)) return;
  if (!Reload_PgfTempPool()) return;
  ActivateChecks_PgfProcs(true, true);
  UpdatePGFPool_ControlDialog();
}

void TrimName_PgfProcs(StringRef name) {
  // Only spaces are trimmed, at both ends.
  TrimLeading_Strings(name, ' ');
  TrimTrailing_Strings(name, ' ');
}

// Copies a sequence given as an untyped pointer to the end of the pool; the user names it first,
// and a cancelled or invalid name copies nothing.
void CopyToPool_PgfProcs(void* stimulation) {
  if (stimulation == nullptr) return;
  char name[EntryNameLength_Stim];
  Assign_Strings(name, static_cast<const StimulationRecord*>(stimulation)->EntryName);
  if (!NewSequenceName("Name this entry", name)) return;
  void* root = PgfPoolRoot_PgfBase;
  const int32_t position = PoolCount() + 1;
  // Both are stimulus trees, so the pool's record sizes fit the template's.
  if (root == nullptr || !Copy_Tree(PgfPoolTree_PgfBase, stimulation, root, position)) {
    OK_Alert("Copying of sequence to PGF-pool failed !");
    return;
  }
  StimulationRecord* copy = Sequence_Stim(root, position);
  int32_t sweeps = 1;
  CollapseStimSeq_ProbeSelector(copy, sweeps, false);
  const bool wasReplay = S().ReplayMode;
  // The copy becomes the sequence being edited, so replay mode ends; when it was on, the open
  // dialog is activated at the end.
  S().ReplayMode = false;
  S().PgfModified = true;
  copy->Valid = true;
  Assign_Strings(copy->EntryName, name);
  // Scrolling to the end makes the new last entry the active row.
  DoScroll_PgfProcs(ActiveSeqIndex_PgfBase, SeqScrollOffset_PgfBase, position, SeqRows_PgfBase, SeqScrollStep, true,
                    ScrollToEnd);
  ResetChannelSelection();
  InitAll_PgfBase(copy, true, true);
  UpdateEverything_PgfBase(false);
  if (wasReplay && IsOpen()) Activate_PgfDialog();
}

// Returns null when no pool is there or any of the three records cannot be made; in the latter
// case the sequence record, if made, is deleted again.
StimulationRecord* CreateSequence_PgfProcs(ConstStringRef name) {
  TreeDescriptor* tree = PgfPoolTree_PgfBase;
  void* root = PgfPoolRoot_PgfBase;
  if (tree == nullptr || root == nullptr) return nullptr;
  void* sequence = Create_Tree(tree, root);
  void* channel = sequence != nullptr ? Create_Tree(tree, sequence) : nullptr;
  void* segment = channel != nullptr ? Create_Tree(tree, channel) : nullptr;
  if (segment == nullptr) {
    if (sequence != nullptr) Delete_Tree(tree, sequence);
    return nullptr;
  }
  auto* s = static_cast<StimulationRecord*>(sequence);
  FillDefaultStimulation_PgfPool(s, name);
  FillDefaultChannel_PgfPool(static_cast<StimChannelRecord*>(channel));
  FillDefaultStimSegment_PgfPool(s, static_cast<StimSegmentRecord*>(segment));
  return s;
}

void DoDelete_PgfProcs() {
  StimulationRecord* current = GetCurrentSequence_PgfDialog();
  if (current == nullptr || S().ReplayMode) return;
  // After confirmation; a deleted sequence cannot be recovered through undo, whose copy is dropped
  // below.
  if (!YesNo_Alert("Really Delete this sequence ?", true)) return;
  // The undo copy is of the sequence going away.
  Delete_PgfTempPool();
  void* record = current;
  if (PoolCount() > 1) {
    // Taken before deleting, while it still names the deleted sequence.
    const int32_t n = CurrentNumber();
    Delete_Tree(PgfPoolTree_PgfBase, record);
    // The last entry gone: the new last one becomes current, on its own page
    // when the deleted one was the first row of a page.
    if (n > PoolCount()) CheckScrollOffset_PgfProcs(PoolCount());
  } else {
    OK_Alert("The last sequence cannot be entirely removed.");
    // The only sequence is replaced by a new one named "New", made before the old one is deleted;
    // if making it fails, the old one stays.
    if (CreateSequence_PgfProcs("New") != nullptr) Delete_Tree(PgfPoolTree_PgfBase, record);
    ActiveSeqIndex_PgfBase = 1;
    SeqScrollOffset_PgfBase = 0;
  }
  S().PgfModified = true;
  ActivateChecks_PgfProcs(false, true);
  Store_PgfTempPool(true);
  Redraw(Checking_PgfFill);
  InitAll_PgfBase(GetCurrentSequence_PgfDialog(), true, false);
  UpdateWindow_PgfBase();
  UpdatePGFPool_ControlDialog();
}

void DoCopy_PgfProcs() {
  StimulationRecord* current = GetCurrentSequence_PgfDialog();
  if (current == nullptr || S().ReplayMode) return;
  // The copy is appended at the end under a new, validated name, while the current sequence stays
  // active.
  if (!SequenceWithoutErrors_PgfProcs("Errors in Sequence prevent copying Sequence!")) return;
  char name[EntryNameLength_Stim];
  Assign_Strings(name, current->EntryName);
  if (!NewSequenceName("New Entry-Name", name)) return;
  const int32_t position = PoolCount() + 1;
  if (!Copy_Tree(PgfPoolTree_PgfBase, current, PgfPoolRoot_PgfBase, position)) {
    OK_Alert("Copying of Sequence failed");
    return;
  }
  Assign_Strings(Sequence_Stim(PgfPoolRoot_PgfBase, position)->EntryName, name);
  S().PgfModified = true;
  Store_PgfTempPool(true);
  InitSeqMenu_PgfBase(current, true);
  UpdatePGFPool_ControlDialog();
}

void DoMove_PgfProcs() {
  StimulationRecord* current = GetCurrentSequence_PgfDialog();
  if (current == nullptr || S().ReplayMode) return;
  if (!SequenceWithoutErrors_PgfProcs("Errors in Sequence prevent moving Sequence!")) return;
  const int32_t c = CurrentNumber();
  const int32_t last = PoolCount() + 1;
  // Input below 1 means 1; a target past the current one is raised by one because the copy goes in
  // before the source is deleted; anything past the end becomes the end.
  int32_t t = Number_Alert("Position to which to move:", c);
  if (t < 1) t = 1;
  // With sequence 3 of 5, entering 5 inserts the copy at 6, and deleting the source leaves it at
  // 5; entering 4 inserts at 5 and ends at 4.
  if (t > c) t = t + 1;
  if (t > last) t = last;
  if (t == c) return;
  if (!Copy_Tree(PgfPoolTree_PgfBase, current, PgfPoolRoot_PgfBase, t)) {
    OK_Alert("Moving of sequence failed !");
    return;
  }
  StimulationRecord* moved = Sequence_Stim(PgfPoolRoot_PgfBase, t);
  // The undo copy stays the copy of this sequence at its new place.
  if (TempPoolStored_PgfBase == current) TempPoolStored_PgfBase = moved;
  void* source = current;
  Delete_Tree(PgfPoolTree_PgfBase, source);
  // Deleting the source ahead of the copy moves the copy down by one.
  if (t > c) --t;
  S().PgfModified = true;
  CheckScrollOffset_PgfProcs(t);
  InitSeqMenu_PgfBase(moved, true);
  UpdatePGFPool_ControlDialog();
}

void DoEntryName_PgfProcs() {
  StimulationRecord* current = GetCurrentSequence_PgfDialog();
  char text[80] = "";
  GetItemText(Entry_PgfFill, StringRef(text));
  TrimName_PgfProcs(StringRef(text));
  // Accepted only when non-empty, changed and valid, then cut to EntryNameLength_Stim − 1
  // characters; otherwise the item shows its last value again.
  if (current != nullptr && Length_Strings(text) > 0 && !Equal_Strings(text, current->EntryName) &&
      ValidName(StringRef(text))) {
    text[EntryNameLength_Stim - 1] = '\0';
    Assign_Strings(current->EntryName, text);
    SetItemText(Entry_PgfFill, current->EntryName);
    Redraw(Entry_PgfFill);
    UpdatePGFPool_ControlDialog();
    return;
  }
  RestoreLastValue_ModDialog(D());
  LastSelectedItem_ModDialog = 0;
}

void DoAnalName_PgfProcs() {
  StimulationRecord* current = GetCurrentSequence_PgfDialog();
  if (current == nullptr) return;
  char text[80] = "";
  GetItemText(AnalName_PgfFill, StringRef(text));
  TrimName_PgfProcs(StringRef(text));
  // Stored even when unknown: a missing analysis only writes a warning line, and an empty name
  // clears the link.
  Assign_Strings(current->AnalysisName, text);
  const bool named = current->AnalysisName[0] != '\0';
  if (named && !Hook_AnalysisFound_OnlineDialog(ConstStringRef(current->AnalysisName))) {
    char line[96] = "Analysis \"";
    Concat_Strings(line, current->AnalysisName);
    Concat_Strings(line, "\" not found in Analysis Tree!");
    WriteAlertLine_TermIO(line);
  }
  SetItemText(AnalName_PgfFill, current->AnalysisName);
  SetItem_PgfBase(AnalName_PgfFill, nullptr, named);
  Redraw(AnalName_PgfFill);
}

void CheckScrollOffset_PgfProcs(int32_t n) {
  // A number below 1 counts as 1.
  if (n < 1) n = 1;
  if (n <= SeqScrollOffset_PgfBase || n > SeqScrollOffset_PgfBase + SeqRows_PgfBase)
    SeqScrollOffset_PgfBase = (n - 1) / SeqRows_PgfBase * SeqRows_PgfBase;
  const int32_t row = n - SeqScrollOffset_PgfBase;
  // Changing the active row starts again at the first channel.
  if (row != ActiveSeqIndex_PgfBase) {
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
  }
  ActiveSeqIndex_PgfBase = row;
  Store_PgfTempPool(false);
}

void DoScroll_PgfProcs(int32_t& index, int32_t& offset, int32_t entries, int32_t visible, int32_t step,
                       bool keepEmptySlot, int32_t direction) {
  // An empty list counts as one entry; last is the largest offset margin kept for the empty slot,
  // and step never exceeds the entry count.
  const int32_t n = std::max(entries, int32_t(1));
  const int32_t last = std::min(visible - 1, n);
  step = std::min(step, n);
  // The entry number kept across scrolling; only begin and end move it directly.
  int32_t absolute = offset + index;
  switch (direction) {
    case ScrollBack: offset -= step; break;
    case ScrollForward: offset += step; break;
    case ScrollToBegin:
      offset = 0;
      absolute = 1;
      break;
    case ScrollToEnd:
      offset = n;
      absolute = n;
      break;
    default: break;
  }
  // Scrolling back past the start goes to entry 1, while landing exactly at -1 just clamps the
  // offset and keeps the entry.
  if (offset < -1) {
    offset = 0;
    absolute = 1;
  } else if (offset == -1) {
    offset = 0;
  } else {
    // With the empty slot, 6 rows and 20 entries allow an offset of 15, showing entries 16 to 20
    // and a free row; without it, at most 14.
    const int32_t largest = keepEmptySlot ? n - last : n - visible;
    offset = largest > 0 ? std::min(offset, largest) : 0;
  }
  // The active row is held within the visible rows: scrolling to the end above gives offset 15 and
  // row 5.
  index = std::clamp(absolute - offset, int32_t(1), std::max(visible, int32_t(1)));
}

void DoLeftSeqScroll_PgfProcs() { TryScrollSeq(ScrollBack); }
void DoRightSeqScroll_PgfProcs() { TryScrollSeq(ScrollForward); }
void DoBeginSeqScroll_PgfProcs() { TryScrollSeq(ScrollToBegin); }
void DoEndSeqScroll_PgfProcs() { TryScrollSeq(ScrollToEnd); }
void DoLeftSegScroll_PgfProcs() { TryScrollSeg(ScrollBack); }
void DoRightSegScroll_PgfProcs() { TryScrollSeg(ScrollForward); }
void DoBeginSegScroll_PgfProcs() { TryScrollSeg(ScrollToBegin); }
void DoEndSegScroll_PgfProcs() { TryScrollSeg(ScrollToEnd); }

bool SetPoolSequence_PgfProcs(int32_t n, bool checkFirst, bool allowCreate) {
  // In replay mode the pool is not touched and the call reports success.
  if (S().ReplayMode) return true;
  if (checkFirst && !SequenceWithoutErrors_PgfProcs("Errors in Sequence prevent switching Sequence!")) return false;
  if (Sequence_Stim(PgfPoolRoot_PgfBase, n) != nullptr) {
    CheckScrollOffset_PgfProcs(n);
    return true;
  }
  if (!allowCreate) return false;
  // Each refusal puts back the item's last value and stops its further handling.
  auto refuse = [] {
    RestoreLastValue_ModDialog(D());
    LastSelectedItem_ModDialog = 0;
    return false;
  };
  if (S().PgfReadOnly) {
    WriteAlertLine_TermIO("Cannot modify a read-only pgf-template.");
    return refuse();
  }
  char name[EntryNameLength_Stim] = "";
  if (!NewSequenceName("New Entry-Name", name)) return refuse();
  StimulationRecord* created = CreateSequence_PgfProcs(name);
  if (created == nullptr) {
    OK_Alert("Creating new Sequence failed");
    return refuse();
  }
  // A new sequence is a change of the pool, to be saved like any other.
  S().PgfModified = true;
  InitSeqMenu_PgfBase(created, true);
  DoScroll_PgfProcs(ActiveSeqIndex_PgfBase, SeqScrollOffset_PgfBase, PoolCount(), SeqRows_PgfBase, SeqScrollStep, true,
                    ScrollToEnd);
  return true;
}

void DoSetPoolSequence_PgfProcs() {
  const int32_t item = LastSelectedItem_ModDialog;
  // Sequence rows' items lie two apart from Seq0_PgfFill: item Seq0_PgfFill + 4 is row 3, and a
  // row past the last entry asks for a new sequence.
  const int32_t row = (item - Seq0_PgfFill) / 2 + 1;
  SetPoolSequence_PgfProcs(row + SeqScrollOffset_PgfBase, true, true);
  UpdatePGFPool_ControlDialog();
}
