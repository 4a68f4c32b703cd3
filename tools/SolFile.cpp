/*
 * Keeps the solution base and the solutions copied into the open data file. The base is a tree of
 * solutions, each with its chemicals, read from Settings_Setup.SolBaseFile or written as a
 * one-solution default; its tree and root are the SolBaseTree/SolBaseRoot_SolutionDialog globals.
 * Initialize_SolFile may first write the default file, then loads the base, asking the user in a
 * loop, and reports configured solutions the base lacks. During recording, AddSolution_SolFile
 * copies each sweep's internal and external solution from the base into the data file's tree
 * S().Trees, matching records by their Index field. InitAllModules_SolFile installs the hooks
 * through which lower layers reach all of this.
 */
#include "tools/SolFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acquisition/StimRun.h"
#include "analysis/OnlineFit.h"
#include "appenv/Alert.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedProcs.h"
#include "configdialogs/SetupDialog.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "platform/sys/SysFiles.h"
#include "protocols/ProtRunProcs.h"
#include "remote/StelCommProcs.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "tools/IOControls.h"
#include "tools/SolChanger.h"
#include "tools/SolutionDialog.h"
#include "tools/SolutionFile.h"

namespace {

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The program state holding the data-file trees and the SolModified/SolReadOnly flags.
ProgramState& S() { return State_StimBase; }

// The base and the data file's solution tree share one layout; only the buffer name differs.
TreeDescriptor* DefineTree(const char* bufferName) {
  return Define_Tree(Ref(bufferName), Levels_Solution, std::span<const int32_t>(RamSizes_Solution),
                     std::span<const int32_t>(FileSizes_SolutionFile), FileToRam_SolutionFile,
                     RamToFile_SolutionFile, RecordInit_SolutionFile);
}

// Both the solution changer's lists and the I/O control window's fields show base entries, so both
// are rebuilt together.
void RefreshMenus() {
  UpdateSolutionMenus_SolChanger();
  UpdateSolutions_IOControls(false);
}

// False when the path cannot be resolved, does not exist or names a folder.
bool FileExists(const char* path) {
  char full[256] = "";
  if (!FullPath_IOBase(Ref(path), full)) return false;
  FileInfo_SysFiles info{};
  return GetInfo_SysFiles(full, info) == NoErr_SysFiles && info.Exists && !info.IsFolder;
}

// Reads "SolBaseFile" into a new base; the old base is gone either way.
bool ReadBaseFile() {
  // The old base is shut down first, so a failed load leaves no base at all.
  ShutdownSolBase_SolutionDialog();
  TreeDescriptor* tree = DefineTree("SolBaseBuf.VN");
  if (tree == nullptr) {
    OK_Alert("Cannot create Solution Base Tree");
    return false;
  }
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  void* root = nullptr;
  const int32_t code = Load_TreeFiles(Ref(Settings_Setup.SolBaseFile), nullptr, tree, levels,
                                      std::span<int32_t>(sizes), root);
  // A base file that is there but was not loaded is kept from the base that
  // stands in for it.
  const bool loaded = code == 0 && root != nullptr && levels == Levels_Solution && Entries_Tree(root) > 0;
  if (loaded)
    Loaded_IOFiles(Ref(Settings_Setup.SolBaseFile));
  else
    NotLoaded_IOFiles(Ref(Settings_Setup.SolBaseFile));
  // Any load failure frees the new tree and tells the solution dialog that the base changed.
  if (code != 0 || root == nullptr || levels != Levels_Solution) {
    char text[300] = "Cannot load Solution Base '";
    Concat_Strings(text, Ref(Settings_Setup.SolBaseFile));
    Concat_Strings(text, "'");
    OK_Alert(text);
    Shutdown_Tree(tree);
    BaseReplaced_SolutionDialog();
    return false;
  }
  // A base without solutions is refused like an unreadable one.
  if (Entries_Tree(root) == 0) {
    OK_Alert("LoadTree: Solution Base has no entries!");
    Shutdown_Tree(tree);
    BaseReplaced_SolutionDialog();
    return false;
  }
  SolBaseTree_SolutionDialog = tree;
  SolBaseRoot_SolutionDialog = static_cast<SolutionRootRecord*>(root);
  // Reports a byte-swapped load, if there was one.
  TreeLoadResult_SolFile();
  S().SolModified = false;
  // Root fields are reset after loading, and the base counts as unmodified.
  SolBaseRoot_SolutionDialog->Version = 1;
  SolBaseRoot_SolutionDialog->BaseFile[0] = '\0';
  SolFileReadOnly_FileIO();
  Hook_FileOpened_StelCommIO(Ref(Settings_Setup.SolBaseFile), true);
  BaseReplaced_SolutionDialog();
  return true;
}

void SetText(char* field, int32_t capacity, const char* text) {
  // Capacity is the field's full size; one byte is kept for the terminator, so a 30-byte field
  // takes 29 characters.
  Assign_Strings(StringRef(field, capacity - 1), Ref(text));
}

bool CreateDefaultBase() {
  // As in ReadBaseFile, the current base is gone before the new one is built, so any failure
  // leaves none.
  ShutdownSolBase_SolutionDialog();
  TreeDescriptor* tree = DefineTree("SolBaseBuf.VN");
  if (tree == nullptr) {
    OK_Alert("Cannot create Solution Base Tree");
    return false;
  }
  auto* root = static_cast<SolutionRootRecord*>(Create_Tree(tree, nullptr));
  if (root == nullptr) {
    OK_Alert("Cannot create Solution Base Tree");
    Shutdown_Tree(tree);
    return false;
  }
  root->Version = 1;
  root->BaseFile[0] = '\0';
  auto* solution = static_cast<SolutionRecord*>(Create_Tree(tree, root));
  if (solution == nullptr) {
    OK_Alert("Cannot create Solution entry");
    Shutdown_Tree(tree);
    return false;
  }
  // The default base has one solution, index 1, with the four chemicals listed below.
  solution->Index = 1;
  SetText(solution->Name, 80, "Normal Frog Ringer");
  solution->Value = 0.0018;
  SetText(solution->ValueName, 30, "Free Ca");
  solution->PH = 7.2;
  SetText(solution->PHCompound, 30, "NaOH");
  solution->Osmolarity = 0.285;
  struct Ingredient {
    const char* name;
    double concentration;
  };
  static constexpr Ingredient ingredients[] = {{"NaCl", 0.14}, {"KCl", 0.0025}, {"CaCl2", 0.0018}, {"Hepes", 0.01}};
  for (const Ingredient& ingredient : ingredients) {
    auto* chemical = static_cast<ChemicalRecord*>(Create_Tree(tree, solution));
    if (chemical == nullptr) {
      OK_Alert("Cannot create Chemical entry");
      // The whole tree, with the records made so far, is freed.
      Shutdown_Tree(tree);
      return false;
    }
    SetText(chemical->Name, 30, ingredient.name);
    chemical->Concentration = ingredient.concentration;
  }
  SolBaseTree_SolutionDialog = tree;
  SolBaseRoot_SolutionDialog = root;
  // It has no file yet.
  S().SolModified = true;
  S().SolReadOnly = false;
  BaseReplaced_SolutionDialog();
  return true;
}

// A start writes the default base where the configuration looks for it when
// no file is there, as it writes its other default files, so that a fresh
// user's folder asks nothing and no quit finds the base unsaved. A file that
// is there, readable or not, is never replaced; where nothing can be written
// the base stays unloaded and the start asks for it.
void WriteDefaultBaseFile() {
  const char* path = Settings_Setup.SolBaseFile;
  // A base file name must be set, and the login and the configuration must allow writing.
  if (path[0] == '\0' || FileExists(path) || IsReadOnly_Login() || S().ConfigLocked) return;
  if (!CreateDefaultBase()) return;
  // The store result is not checked. The base is then shut down, so LoadBase either reads the
  // written file or finds it missing and asks.
  Store_TreeFiles(Ref(path), nullptr, SolBaseTree_SolutionDialog, true);
  // Read back from the file like every base, or asked for when it is not there.
  ShutdownSolBase_SolutionDialog();
  BaseReplaced_SolutionDialog();
  // Cleared because no base is in memory any more.
  S().SolModified = false;
}

bool AskForBaseFile() {
  char path[256] = "";
  Assign_Strings(path, Ref(Settings_Setup.SolBaseFile));
  // On cancel the setting keeps the previous file name.
  if (!SelectFile_FileIO(StringRef(path), "Solution Base file", ".sol", 1, 0)) return false;
  Assign_Strings(StringRef(Settings_Setup.SolBaseFile), Ref(path));
  return true;
}

bool LoadBase(bool refresh) {
  // With a base already in memory, the menus are not refreshed.
  if (SolBaseTree_SolutionDialog != nullptr) return true;
  // Headless, a question nobody answers is asked once more, then given up.
  bool retried = false;
  for (;;) {
    // Reached after "Create New" built a base on the previous pass.
    if (SolBaseTree_SolutionDialog != nullptr) {
      if (refresh) RefreshMenus();
      return true;
    }
    // A missing or unreadable file falls through to the question below.
    if (Settings_Setup.SolBaseFile[0] != '\0' && FileExists(Settings_Setup.SolBaseFile) && ReadBaseFile())
      return true;
    S().SolModified = false;
    S().SolReadOnly = false;
    char message[320] = "";
    if (Settings_Setup.SolBaseFile[0] == '\0') {
      Assign_Strings(message, "No Solution Base defined yet:");
    } else {
      Assign_Strings(message, "Cannot find Solution Base:");
      Concat_Strings(message, LF_Alert);
      Concat_Strings(message, "   \"");
      Concat_Strings(message, Ref(Settings_Setup.SolBaseFile));
      Concat_Strings(message, "\"");
    }
    // The retried flag lets RepeatedChoice_Alert tell a repeat of the question. "Create New"
    // builds the default base in memory only, and "Find File" loops back to read the chosen file.
    // Cancel, or any other answer, gives up with false.
    switch (RepeatedChoice_Alert(message, "Cancel", "Create New", "Find File", 3, 1, retried)) {
      case 2:
        if (!CreateDefaultBase()) return false;
        break;
      case 3:
        if (!AskForBaseFile()) return false;
        break;
      default:
        return false;
    }
  }
}

// Copies one base solution and its chemicals to the end of the data file's tree.
bool CopyToDataTree(const SolutionRecord* base, bool verbose) {
  // The data file's solution tree and root; the copy is appended as the root's last child.
  TreeHandle& set = S().Trees;
  auto* copy = static_cast<SolutionRecord*>(Create_Tree(set.SolTree, set.SolRoot));
  if (copy == nullptr) {
    if (verbose) WriteAlertLine_TermIO(" # Error creating solution entry # ");
    return false;
  }
  *copy = *base;
  const int32_t n = Entries_Tree(const_cast<SolutionRecord*>(base));
  // Children are numbered from 1 in Get_Tree order, and the data copy keeps that order.
  for (int32_t i = 1; i <= n; ++i) {
    auto* chemical = static_cast<ChemicalRecord*>(Create_Tree(set.SolTree, copy));
    if (chemical == nullptr) {
      if (verbose) WriteAlertLine_TermIO(" # Error creating solution Chemical entry # ");
      return false;
    }
    *chemical = *static_cast<const ChemicalRecord*>(Get_Tree(const_cast<SolutionRecord*>(base), i));
  }
  return true;
}

// ---- Hooks of the lower folders ----

TreeDescriptor* DefineCompanion(ConstStringRef bufferName, int32_t, const int32_t*) {
  return Define_Tree(bufferName, Levels_Solution, std::span<const int32_t>(RamSizes_Solution),
                     std::span<const int32_t>(FileSizes_SolutionFile), FileToRam_SolutionFile,
                     RamToFile_SolutionFile, RecordInit_SolutionFile);
}

TreeDescriptor* DefineDataTree(ConstStringRef bufferName) { return DefineCompanion(bufferName, Levels_Solution, nullptr); }

// Returns null when root is null or holds no solution with that index.
void* LocateHook(void* root, int32_t index) {
  SolutionRecord* record = nullptr;
  Locate_SolFile(root, index, record);
  return record;
}

void EditSolutionHook(ConstStringRef title, void* tree, void* record, bool singleEntry, bool readOnly) {
  EditSolution_SolutionDialog(title, static_cast<TreeDescriptor*>(tree), static_cast<SolutionRecord*>(record),
                              singleEntry, readOnly);
}

// The name is taken as its whole fixed-size field less one byte; false when the data file holds no
// such solution.
bool SolutionNameHook(int32_t index, StringRef name) {
  SolutionRecord* record = nullptr;
  if (!GetDataEntry_SolFile(index, record)) return false;
  Assign_Strings(name, ConstStringRef(record->Name, int32_t(sizeof record->Name) - 1));
  return true;
}

// Looked up in the data file's tree, not the base.
bool DataValueHook(int32_t index, double& value) {
  SolutionRecord* record = nullptr;
  if (!GetDataEntry_SolFile(index, record)) return false;
  value = record->Value;
  return true;
}

}  // namespace

DialogRecord Dialog_SolFile;

// The three modules are initialised before their hooks are installed, so a hook never reaches an
// uninitialised module.
void InitAllModules_SolFile() {
  InitModule_Solution();
  InitModule_SolutionFile();
  InitModule_SolutionDialog();
  Hook_SolTree_SolFile = CompanionTree_FileIO{DefineCompanion, DefaultSolRoot_SolFile, TreeLoadResult_SolFile};
  Hook_DefineSolTree_SolFile = DefineDataTree;
  Hook_DefaultSolRoot_SolFile = DefaultSolRoot_SolFile;
  Hook_HandleDone_SolutionDialog = HandleDone_SolutionDialog;
  Hook_AddSolution_SolFile = AddSolution_SolFile;
  Hook_BaseHolds_SolFile = BaseHolds_SolFile;
  Hook_Locate_SolFile = LocateHook;
  Hook_EditSolution_SolutionDialog = EditSolutionHook;
  Hook_EditSolution_SolFile = EditSolution_SolFile;
  Hook_SolutionName_SolFile = SolutionNameHook;
  Hook_GetDataEntry_SolFile = DataValueHook;
  Hook_ChangeFile_SolFile = ChangeFile_SolFile;
  Hook_Activate_SolFile = Activate_SolFile;
}

namespace {

// The "I/O Control" window's field of the internal or external solution.
const char* SolutionListName(bool internal) {
  if (internal) return "Internal Solution";
  // The potentiostat calls its only solution field "Solution".
  return ProgramKind_StimBase == KindPotentiostat_StimBase ? "Solution" : "External Solution";
}

// A configuration from an older base may name a solution this base lacks:
// every sweep would be refused for it. The number is kept (it may be the
// base that is wrong); the person learns at once where to change it.
void SayStoredSolutionMissing(int32_t index, bool internal) {
  // Silent also while the base is off or unloaded and for numbers ≤ 0, because BaseHolds_SolFile
  // accepts those.
  if (BaseHolds_SolFile(index)) return;
  // In lines short enough for the notebook to show them whole.
  char line[80] = "The configuration's ";
  Concat_Strings(line, internal ? "internal" : "external");
  Concat_Strings(line, " solution ");
  Integer_Decode(index, line, 0);
  WriteAlertLine_TermIO(line);
  WriteLine_TermIO("  is not in the Solution Base: sweeps are");
  WriteLine_TermIO("  refused until another is chosen in the");
  Assign_Strings(line, "  \"I/O Control\" window (\"");
  Concat_Strings(line, Ref(SolutionListName(internal)));
  Concat_Strings(line, "\")");
  WriteLine_TermIO(line);
  // Points to "Show Solutions" only while the Configuration hides the solutions.
  if (Settings_Setup.ShowSol == 0) WriteLine_TermIO("  (\"Show Solutions\" in the Configuration)");
  WriteLine_TermIO("  or in the \"Solution Changer\".");
}

void CheckStoredSolutions() {
  // The potentiostat has no internal solution to check.
  if (ProgramKind_StimBase != KindPotentiostat_StimBase) SayStoredSolutionMissing(Settings_Setup.IntSols[0], true);
  SayStoredSolutionMissing(Settings_Setup.ExtSols[0], false);
}

}  // namespace

bool Initialize_SolFile() {
  // The solution dialog is needed even when the base stays off.
  if (!Initialize_SolutionDialog()) return false;
  // Solutions are switched through the board's outputs.
  if (Settings_Setup.ADBoard == NoInterface_SetupFile) Settings_Setup.SolBaseOn = false;
  if (!Settings_Setup.SolBaseOn) return true;
  // Runs only when no base is in memory yet.
  if (SolBaseTree_SolutionDialog == nullptr) WriteDefaultBaseFile();
  // No menu refresh is asked for here.
  if (LoadBase(false)) {
    CheckStoredSolutions();
    return true;
  }
  // A read-only login fails the start without asking.
  if (IsReadOnly_Login()) return false;
  bool retried = false;
  // Return selects nothing; headless, Continue lets the start-up go on.
  if (RepeatedChoice_Alert("Solution Base cound not be initialized:", "Abort", "Continue", "", 0, 2, retried) == 2 ||
      (retried && RepeatedChoice_Alert("Solution Base cound not be initialized:", "Abort", "Continue", "", 0, 2,
                                       retried) == 2)) {
    Settings_Setup.SolBaseOn = false;
    return true;
  }
  return false;
}

// The base tree is freed only when one exists.
void Shutdown_SolFile() {
  Shutdown_SolutionDialog();
  if (SolBaseTree_SolutionDialog != nullptr) ShutdownSolBase_SolutionDialog();
}

bool Activate_SolFile() {
  const TreeHandle& set = S().Trees;
  // While a data file is open for read-write, the base must stay on exactly when that file has a
  // solution tree.
  if ((set.DataFile.reference >= 0) && set.ReadWrite) {
    if (Settings_Setup.SolBaseOn && set.SolTree == nullptr) {
      OK_Alert("Cannot turn it ON, if a data file is open for read-write!");
      return false;
    }
    if (!Settings_Setup.SolBaseOn && set.SolTree != nullptr) {
      OK_Alert("Cannot turn it OFF, if a data file is open for read-write!");
      return false;
    }
  }
  // Turning it off, or turning it on with a base already loaded, needs nothing more.
  if (!Settings_Setup.SolBaseOn || SolBaseTree_SolutionDialog != nullptr) return true;
  // A failed load turns the base off; Activate still returns true.
  Settings_Setup.SolBaseOn = LoadBase(true);
  return true;
}

bool ChangeFile_SolFile() {
  // Unsaved changes are offered for saving first, unless the base is read-only. Cancel, or a
  // failed save, aborts the change.
  if (SolBaseTree_SolutionDialog != nullptr && S().SolModified && !S().SolReadOnly) {
    switch (Choice_Alert("The Solution Base was modified:", "Save", "Don't Save", "Cancel", 1)) {
      case 1:
        if (!Save_SolutionDialog()) return false;
        break;
      case 2:
        break;
      default:
        return false;
    }
  }
  const TreeHandle& set = S().Trees;
  // With a read-write data file the base cannot be deactivated, so the question has no
  // "Deactivate" button.
  const bool openReadWrite = (set.DataFile.reference >= 0) && set.ReadWrite;
  bool retried = false;
  for (;;) {
    const bool chosen = AskForBaseFile();
    // A cancelled choice while the base is off ends without loading anything.
    if (!chosen && !Settings_Setup.SolBaseOn) break;
    // After a cancel this reads the previous file again.
    if (ReadBaseFile() || !Settings_Setup.SolBaseOn) break;
    // "Create New" builds the default base in memory; "Find File" loops back to the file choice.
    const int32_t answer =
        RepeatedChoice_Alert("A Solution Base is required:", Ref(openReadWrite ? "" : "Deactivate"),
                             "Create New", "Find File", 3, openReadWrite ? 2 : 1, retried);
    // With a read-write data file the first button is empty, and this answer leads back around the
    // loop.
    if (answer == 1 && !openReadWrite) {
      Settings_Setup.SolBaseOn = false;
      break;
    }
    if (answer == 2 && CreateDefaultBase()) break;
  }
  // The menus are rebuilt on every way out of the loop.
  RefreshMenus();
  return true;
}

void Edit_SolFile() {
  // Refused with a beep while switching windows is not allowed.
  if (!Hook_AllowToSwitch_WindowSwitch()) {
    Beep_Alert();
    return;
  }
  // Without a base in memory, it is loaded, or asked for, first.
  if (SolBaseTree_SolutionDialog == nullptr && !LoadBase(true)) return;
  Edit_SolutionDialog();
}

bool Save_SolFile() { return Save_SolutionDialog(); }

bool SaveToFile_SolFile() { return SaveToFile_SolutionDialog(); }

namespace {

// After a sweep was refused for a solution number the base lacks: which of
// the recorded solutions it is and where the person changes it, else every
// sweep stays refused (the number is kept in the configuration).
void SayWhereToChange(int32_t index, bool internal) {
  // Written as one message, not in notebook-sized lines like SayStoredSolutionMissing.
  char line[256] = " # It is the ";
  if (internal)
    Concat_Strings(line, "internal");
  else
    Concat_Strings(line, "external");
  Concat_Strings(line, " solution of probe 1: choose another in the \"I/O Control\" window (\"");
  Concat_Strings(line, Ref(SolutionListName(internal)));
  Concat_Strings(line, "\"");
  if (Settings_Setup.ShowSol == 0) Concat_Strings(line, ", shown with \"Show Solutions\" in the Configuration");
  Concat_Strings(line, ") or add solution ");
  Integer_Decode(index, line, 0);
  Concat_Strings(line, " to the Solution Base. # ");
  WriteAlertMessage_TermIO(line);
}

bool AddRecorded(int32_t index, bool internal, bool verbose) {
  // A copy failure is reported by CopyToDataTree itself; the hint below comes only when the base
  // lacks the number.
  if (AddOneSolution_SolFile(index, verbose)) return true;
  SolutionRecord* base = nullptr;
  if (verbose && !GetBaseEntry_SolFile(index, base)) SayWhereToChange(index, internal);
  return false;
}

}  // namespace

bool AddSolution_SolFile(int32_t internalIndex, int32_t externalIndex, bool verbose) {
  // Nothing is required while the base is off or unloaded.
  if (!Settings_Setup.SolBaseOn || SolBaseTree_SolutionDialog == nullptr) return true;
  bool result = true;
  // The potentiostat records only the bath.
  if (ProgramKind_StimBase != KindPotentiostat_StimBase) result = AddRecorded(internalIndex, true, verbose);
  if (!AddRecorded(externalIndex, false, verbose)) result = false;
  return result;
}

bool BaseHolds_SolFile(int32_t index) {
  // True while the base is off or unloaded and for any number ≤ 0, so those never cause a refusal.
  if (!Settings_Setup.SolBaseOn || SolBaseTree_SolutionDialog == nullptr || index <= 0) return true;
  SolutionRecord* base = nullptr;
  return GetBaseEntry_SolFile(index, base);
}

bool AddOneSolution_SolFile(int32_t index, bool verbose) {
  // Numbers ≤ 0 name no solution and are accepted.
  if (index <= 0) return true;
  SolutionRecord* record = nullptr;
  // A solution already in the data file is not copied twice.
  if (GetDataEntry_SolFile(index, record)) return true;
  SolutionRecord* base = nullptr;
  if (!GetBaseEntry_SolFile(index, base)) {
    if (verbose) {
      char text[80] = " # Failed to locate the solution with index: ";
      Integer_Decode(index, text, 0);
      Concat_Strings(text, " # ");
      WriteAlertLine_TermIO(text);
    }
    return false;
  }
  // Without a data-file tree nothing is copied, and the call still succeeds.
  if (S().Trees.SolTree == nullptr || S().Trees.SolRoot == nullptr) return true;
  return CopyToDataTree(base, verbose);
}

bool Locate_SolFile(void* root, int32_t index, SolutionRecord*& record) {
  record = nullptr;
  if (root == nullptr) return false;
  const int32_t n = Entries_Tree(root);
  // A linear search over children 1..n; the first solution with the index wins, so a duplicate
  // index is never reached.
  for (int32_t i = 1; i <= n; ++i) {
    auto* solution = static_cast<SolutionRecord*>(Get_Tree(root, i));
    if (solution != nullptr && solution->Index == index) {
      record = solution;
      return true;
    }
  }
  return false;
}

bool GetDataEntry_SolFile(int32_t index, SolutionRecord*& record) {
  record = nullptr;
  if (S().Trees.SolTree == nullptr) return false;
  return Locate_SolFile(S().Trees.SolRoot, index, record);
}

bool GetBaseEntry_SolFile(int32_t index, SolutionRecord*& record) {
  record = nullptr;
  if (SolBaseTree_SolutionDialog == nullptr) return false;
  return Locate_SolFile(SolBaseRoot_SolutionDialog, index, record);
}

bool GetEntry_SolFile(int32_t position, SolutionRecord*& record) {
  record = nullptr;
  if (SolBaseTree_SolutionDialog == nullptr || SolBaseRoot_SolutionDialog == nullptr) return false;
  // Positions count from 1 up to the number of base solutions.
  if (position < 1 || position > Entries_Tree(SolBaseRoot_SolutionDialog)) return false;
  record = static_cast<SolutionRecord*>(Get_Tree(SolBaseRoot_SolutionDialog, position));
  return record != nullptr;
}

int32_t BaseEntries_SolFile() {
  // 0 while no base is loaded.
  if (SolBaseTree_SolutionDialog == nullptr || SolBaseRoot_SolutionDialog == nullptr) return 0;
  return Entries_Tree(SolBaseRoot_SolutionDialog);
}

bool DefineSolTree_SolFile(TreeDescriptor*& tree) {
  tree = DefineDataTree(Ref("SolBuf.VN"));
  return tree != nullptr;
}

void DefaultSolRoot_SolFile(void* root) {
  if (root == nullptr) return;
  auto& r = *static_cast<SolutionRootRecord*>(root);
  r.Version = 1;
  // The root records the base file's name in its first 79 characters.
  Assign_Strings(StringRef(r.BaseFile, 79), Ref(Settings_Setup.SolBaseFile));
}

void TreeLoadResult_SolFile() {
  // Reports only a byte-swapped load; other results print nothing.
  if (LoadResult_SolutionFile == LoadedSwapped_SolutionFile) WriteLine_TermIO(" Solution Base swapped. ");
}

void EditSolution_SolFile(ConstStringRef title, int32_t index, bool readOnly) {
  // The record is looked up in the data file's solution tree, not the base, and the dialog edits
  // it as a single entry.
  if (S().Trees.SolTree == nullptr) {
    WriteAlertLine_TermIO("No Solution file loaded.");
    return;
  }
  SolutionRecord* record = nullptr;
  if (!GetDataEntry_SolFile(index, record)) {
    WriteAlertLine_TermIO("Solution not found.");
    return;
  }
  EditSolution_SolutionDialog(title, S().Trees.SolTree, record, true, readOnly);
}
