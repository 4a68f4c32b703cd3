#include "pgfeditor/PgfProcs.h"

#include <algorithm>

#include "appenv/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/ProbeSelector.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "stimulus/PgfTempPool.h"
#include "stimulus/Stim.h"

namespace {

// The sequence list scrolls by five of its six rows.
constexpr int32_t SeqScrollStep = 5;
constexpr int32_t ScrollToEnd = 3;

// Leading and trailing blanks are no part of a sequence name.
void TrimName(StringRef name) {
  TrimLeading_Strings(name, ' ');
  TrimTrailing_Strings(name, ' ');
}

// The first pool sequence named exactly so, other than skipped.
StimulationRecord* FindOtherSequence(ConstStringRef name, const StimulationRecord* skipped) {
  for (int32_t n = 1; n <= Entries_Tree(PgfPoolRoot_PgfBase); ++n) {
    auto* sequence = static_cast<StimulationRecord*>(Get_Tree(PgfPoolRoot_PgfBase, n));
    if (sequence != skipped && Equal_Strings(sequence->EntryName, name)) return sequence;
  }
  return nullptr;
}

// Names are unique within the pool: a new one must be neither empty nor taken.
bool ValidName(StringRef name) {
  TrimName(name);
  if (Length_Strings(name) == 0) {
    OK_Alert("Empty Name String !");
    return false;
  }
  if (FindSequence_PgfProcs(name) != nullptr) {
    OK_Alert("Name already taken !");
    return false;
  }
  return true;
}

// The name as the user edits it from its start value; TRUE only when confirmed
// and valid. Otherwise nothing further of the current item is processed.
bool NewSequenceName(ConstStringRef prompt, StringRef name) {
  if (EditString_Alert(prompt, name) && ValidName(name)) return true;
  LastSelectedItem_ModDialog = 0;
  return false;
}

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
  char dataPath[256];
  Assign_Strings(dataPath, path);
  ReplaceExtension(dataPath, ".dat");
  const TreeHandle& trees = State_StimBase.Trees;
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

// Checks the current sequence. One marked invalid whose name another pool
// sequence also has cannot be told apart from it: checking goes off.
// Otherwise the sequence's Valid flag, which its last check and the user's
// "Mark Invalid" leave, decides.
void ActivateChecks() {
  StimulationRecord* sequence = GetCurrentSequence_PgfDialog();
  if (sequence == nullptr) return;
  if (!sequence->Valid && FindOtherSequence(sequence->EntryName, sequence) != nullptr) {
    char message[96] = "Stimulus name \"";
    Concat_Strings(message, sequence->EntryName);
    Concat_Strings(message, "\" is not unique!");
    OK_Alert(message);
    CheckingEnabled_PgfBase = false;
    return;
  }
  CheckingEnabled_PgfBase = sequence->Valid;
}

// The gate before the current sequence is left: TRUE once it passes its
// checks, or when the user marks it invalid; FALSE when the user stays to fix it.
bool SequenceWithoutErrors(ConstStringRef message) {
  for (;;) {
    if (!CheckingEnabled_PgfBase) ActivateChecks();
    if (CheckingEnabled_PgfBase) return true;
    bool markedInvalid = false;
    if (!Reloaded_PgfTempPool(message, markedInvalid)) return markedInvalid;
  }
}

}  // namespace

bool ChangeFiles_PgfProcs(bool forSaving) {
  if (State_StimBase.Acquiring) {
    WriteLine_TermIO("File cannot be opened while acquiring! ");
    return false;
  }
  char path[256];
  Assign_Strings(path, Settings_Setup.PgfFile);
  const uint16_t mode = forSaving ? ModeSave_FileSelect : ModeOpen_FileSelect;
  if (!Select_FileSelect(path, "*.pgf", mode, "PGF file")) return false;
  if (forSaving && NameOfDataFile(path)) return false;
  ReplaceExtension(path, ".pgf");
  Assign_Strings(Settings_Setup.PgfFile, path);
  return true;
}

void* FindSequence_PgfProcs(ConstStringRef name) { return FindOtherSequence(name, nullptr); }

bool AllowToSwitch_PgfProcs() {
  const ProgramState& s = State_StimBase;
  // Nothing to guard in the stored template, while a run is being aborted, or
  // when the editor is not the window being left.
  if (s.ReplayMode || s.ControlStatus >= StatusQuit_StimBase || !Dialog_PgfDialog.isActive) return true;
  return SequenceWithoutErrors("Errors in Sequence prevent switching window!");
}

void DoScroll_PgfProcs(int32_t& index, int32_t& offset, int32_t entries, int32_t visible, int32_t step,
                       bool keepEmptySlot, int32_t direction) {
  const int32_t n = std::max(entries, int32_t(1));
  const int32_t last = std::min(visible - 1, n);
  step = std::min(step, n);
  int32_t absolute = offset + index;
  switch (direction) {
    case 0: offset -= step; break;
    case 1: offset += step; break;
    case 2: offset = 0; absolute = 1; break;
    case 3: offset = n; absolute = n; break;
    default: break;
  }
  if (offset < -1) {
    offset = 0;
    absolute = 1;
  } else if (offset == -1) {
    offset = 0;
  } else {
    const int32_t largest = keepEmptySlot ? n - last : n - visible;
    offset = largest > 0 ? std::min(offset, largest) : 0;
  }
  index = std::clamp(absolute - offset, int32_t(1), std::max(visible, int32_t(1)));
}

void CopyToPool_PgfProcs(void* stimulation) {
  if (stimulation == nullptr) return;
  char name[EntryNameLength_Stim];
  Assign_Strings(name, static_cast<const StimulationRecord*>(stimulation)->EntryName);
  if (!NewSequenceName("Name this entry", name)) return;
  void* root = PgfPoolRoot_PgfBase;
  const int32_t position = Entries_Tree(root) + 1;
  // Both are stimulus trees, so the pool's record sizes fit the template's.
  if (root == nullptr || !Copy_Tree(PgfPoolTree_PgfBase, stimulation, root, position)) {
    OK_Alert("Copying of sequence to PGF-pool failed !");
    return;
  }
  auto* copy = static_cast<StimulationRecord*>(Get_Tree(root, position));
  int32_t sweeps = 1;
  CollapseStimSeq_ProbeSelector(copy, sweeps, false);
  // The editor shows only the pool: there is no replay view to leave.
  State_StimBase.PgfModified = true;
  copy->Valid = true;
  Assign_Strings(copy->EntryName, name);
  DoScroll_PgfProcs(ActiveSeqIndex_PgfBase, SeqScrollOffset_PgfBase, position, SeqRows_PgfBase, SeqScrollStep, true,
                    ScrollToEnd);
  // Another sequence is current: its first channel.
  ActiveChnIndex_PgfBase = 1;
  ChnScrollOffset_PgfBase = 0;
  UpdateWindow_PgfDialog();
}
