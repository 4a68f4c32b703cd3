/*
 * Keeps one undo copy of the editor's current sequence in a separate one-sequence tree defined
 * from "TempPoolBuf.VN", and can copy it back into the pool in place of the current sequence. The
 * tree, its root and the record the copy was taken from live in the editor's variables when the
 * editor has set the hooks, and otherwise in this file's own statics; the accessors choose between
 * the two on every call. Store_PgfTempPool creates the tree on first use and copies the sequence
 * into it, and Reload_PgfTempPool puts the copy back. Reloaded_PgfTempPool asks the user after a
 * failed check and may call Reload. Store, Reload and Delete end by calling the undo hook, so the
 * editor's Undo item follows what is held.
 */
#include "stimulus/PgfTempPool.h"

#include <string>

#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "storage/Hooks.h"
#include "storage/StimBase.h"

// Each of these stays null until the editor points it at its own variable; a null pointer makes
// the accessors below use this file's statics instead.
bool* Hook_CheckingEnabled_PgfBase = nullptr;
TreeDescriptor** Hook_TempPoolTree_PgfBase = nullptr;
void** Hook_TempPoolRoot_PgfBase = nullptr;
StimulationRecord** Hook_TempPoolStored_PgfBase = nullptr;
// The defaults report no current sequence and ignore undo updates until the editor installs its
// own functions.
StimulationRecord* (*Hook_GetCurrentSequence_PgfDialog)() = [] { return static_cast<StimulationRecord*>(nullptr); };
void (*Hook_EnableUndo_PgfProcs)() = [] {};
namespace {

TreeDescriptor* OwnTree = nullptr;
void* OwnRoot = nullptr;
StimulationRecord* OwnStored = nullptr;

// Returns a reference so that callers can assign through it. Writes go to the editor's variable
// while its hook is set and to the static otherwise, so values stored before a hook is set stay in
// the static and are not seen afterwards.
TreeDescriptor*& UndoTree() { return Hook_TempPoolTree_PgfBase != nullptr ? *Hook_TempPoolTree_PgfBase : OwnTree; }
void*& UndoRoot() { return Hook_TempPoolRoot_PgfBase != nullptr ? *Hook_TempPoolRoot_PgfBase : OwnRoot; }
StimulationRecord*& Stored() {
  return Hook_TempPoolStored_PgfBase != nullptr ? *Hook_TempPoolStored_PgfBase : OwnStored;
}

// Compared with the answer of Hook_Choice_Alert, whose buttons are passed in this order: "Mark
// Invalid", "Undo", "Continue".
constexpr int32_t MarkInvalid = 1;
constexpr int32_t Undo = 2;
constexpr int32_t Continue = 3;

void TreeErrorLine(const char* what) {
  char line[256] = "## ";
  Concat_Strings(line, ConstStringRef(what, int32_t(std::char_traits<char>::length(what)) - 1));
  Concat_Strings(line, Error_Tree);
  Concat_Strings(line, "\". ## ");
  WriteAlertLine_TermIO(line);
}

// A tree that already has a root is reused as it is. If the root cannot be created, the new tree
// is shut down again and the call reports failure.
bool MakeUndoTree() {
  if (UndoTree() != nullptr && UndoRoot() != nullptr) return true;
  UndoTree() = Define_StimFile("TempPoolBuf.VN");
  if (UndoTree() == nullptr) {
    WriteAlertLine_TermIO("Error defining temporary pgf pool tree. ");
    return false;
  }
  UndoRoot() = Create_Tree(UndoTree(), nullptr);
  if (UndoRoot() == nullptr) {
    WriteAlertLine_TermIO("Error creating temporary pgf pool tree. ");
    Shutdown_Tree(UndoTree());
    return false;
  }
  return true;
}

}  // namespace

void Store_PgfTempPool(bool replace) {
  if (replace) Delete_PgfTempPool();
  StimulationRecord* current = Hook_GetCurrentSequence_PgfDialog();
  // Both checks compare record pointers, so a record that is already held is not copied again
  // unless replace has first cleared Stored.
  if (!State_StimBase.PgfReadOnly && Stored() != current) {
    if (current != nullptr && MakeUndoTree()) {
      // The copy becomes entry 1 of the undo root, which is the entry that Reload and Delete read.
      if (Copy_Tree(UndoTree(), current, UndoRoot(), 1))
        Stored() = current;
      else
        TreeErrorLine("Error copying temporal PGF: ");
    }
    // The alert appears only when no copy at all is held afterwards. A failed copy that leaves an
    // older copy in place shows only the tree error line.
    if (Stored() == nullptr) WriteAlertLine_TermIO("Could not save temporal PGF-sequence! ");
  }
  Hook_EnableUndo_PgfProcs();
}

bool Reload_PgfTempPool() {
  StimulationRecord* current = Hook_GetCurrentSequence_PgfDialog();
  if (current == nullptr) {
    WriteAlertLine_TermIO("There is no current sequnce to restore! ");
    return false;
  }
  if (UndoRoot() == nullptr || Entries_Tree(UndoRoot()) == 0) {
    WriteAlertLine_TermIO("No temporary PGF-sequence was stored! ");
    return false;
  }
  TreeDescriptor* pool = Hook_PgfPoolTree_PgfBase != nullptr ? *Hook_PgfPoolTree_PgfBase : nullptr;
  void* parent = GetParent_Tree(current);
  const int32_t entry = GetEntry_Tree(current);
  // The copy is inserted as the entry right after the current sequence under the same parent. When
  // the current sequence is then deleted, the copy moves into its entry number. For example, with
  // the current sequence at entry 3, the copy goes in at 4 and becomes 3 once entry 3 is deleted.
  // The undo tree keeps its own copy.
  if (pool == nullptr || !Copy_Tree(pool, Get_Tree(UndoRoot(), 1), parent, entry + 1)) {
    TreeErrorLine("Error restoring current PGF: ");
    return false;
  }
  void* replaced = current;
  Delete_Tree(pool, replaced);
  // The copy held is now of the sequence that took the old one's place.
  Stored() = Sequence_Stim(parent, entry);
  Hook_EnableUndo_PgfProcs();
  return true;
}

void Delete_PgfTempPool() {
  // Only entry 1 is deleted, because that is the only entry Store writes.
  if (UndoTree() != nullptr && Entries_Tree(UndoRoot()) > 0) {
    void* first = Get_Tree(UndoRoot(), 1);
    Delete_Tree(UndoTree(), first);
  }
  Stored() = nullptr;
  Hook_EnableUndo_PgfProcs();
}

// When no copy is held, the Undo button gets an empty label and Continue is passed as the default
// answer. Marking the sequence invalid turns on the editor's checking and clears Valid on the
// current sequence. Only an Undo answer while a copy is held restores it, and the result is then
// Reload's result.
bool Reloaded_PgfTempPool(ConstStringRef message, bool& markedInvalid) {
  const bool held = Stored() != nullptr;
  char text[768];
  Assign_Strings(text, message);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  if (held) {
    Concat_Strings(text, "Do you want to: ");
    Concat_Strings(text, LF_Alert);
    Concat_Strings(text, "- Continue and fix the sequence; ");
    Concat_Strings(text, LF_Alert);
    Concat_Strings(text, "- Undo all changes; or");
    Concat_Strings(text, LF_Alert);
    Concat_Strings(text, "- Mark the sequence as invalid ?");
  } else {
    Concat_Strings(text, "The temporal PGF-sequence was not saved, ");
    Concat_Strings(text, "therefore changes cannot be undone!");
  }
  Hook_Beep_Alert();
  const int32_t answer = Hook_Choice_Alert(ConstStringRef(text), ConstStringRef("Mark Invalid"),
                                           held ? ConstStringRef("Undo") : ConstStringRef(""),
                                           ConstStringRef("Continue"), Continue);
  markedInvalid = answer == MarkInvalid;
  if (markedInvalid) {
    if (Hook_CheckingEnabled_PgfBase != nullptr) *Hook_CheckingEnabled_PgfBase = true;
    StimulationRecord* sequence = Hook_GetCurrentSequence_PgfDialog();
    if (sequence != nullptr) sequence->Valid = false;
    return false;
  }
  if (answer == Undo && held) return Reload_PgfTempPool();
  return false;
}

// With the root and the stored record cleared, the next Store finds no root and MakeUndoTree
// defines the tree again.
void Shutdown_PgfTempPool() {
  Shutdown_Tree(UndoTree());
  UndoRoot() = nullptr;
  Stored() = nullptr;
}
