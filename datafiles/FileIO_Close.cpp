#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include "appenv/Alert.h"
#include "appenv/ModMenus.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/SafetyNet.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "platform/sys/SysFiles.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "terminal/TermWindow.h"

// Closing the open set: what is not to be stored goes, the rest is stored
// (normally packed into the raw data file), an empty set leaves nothing on
// disk, and fresh empty trees take the set's place.

namespace {

using Path = char[256];

// The extensions of a set's separate files.
constexpr const char* TreeFileExtensions[] = {".pul", ".pgf", ".amp", ".sol", ".onl", ".ana", ".mrk", ".mth", ".txt"};

void NameWith(ConstStringRef base, const char* extension, Path& name) {
  Assign_Strings(name, base);
  StripExtension_IOBase(name);
  Concat_Strings(name, Text_FileIO(extension));
}

// Deletes one file of the set; a file that cannot be deleted is emptied, so
// that nothing of the old set is read with a new one.
void DeleteFile(ConstStringRef name) {
  FileInfo_SysFiles info{};
  if (GetInfo_SysFiles(name.Chars, info) != 0 || !info.Exists) return;
  if (!Delete_IOFiles(name)) SetZeroLength_DataFile(name);
}

// Closes the tree files of all seven trees and the method file, and deletes
// the separate files of the set named base.
void DeleteTreeFilesOf(ConstStringRef base) {
  TreeHandle& h = OpenSet_FileIO();
  for (TreeDescriptor* tree : {h.DataTree, h.StimTree, h.AmplTree, h.SolTree, h.OnlinePlotTree, h.AnalysisTree,
                               h.MarkerTree})
    if (tree != nullptr) Close_TreeFiles(tree);
  Hook_CloseFile_MethodProcs();
  for (const char* extension : TreeFileExtensions) {
    Path file = "";
    NameWith(base, extension, file);
    DeleteFile(file);
  }
}

void DeleteAllFiles(ConstStringRef name, bool withData) {
  if (name.Chars[0] == '\0') return;
  Path base = "";
  Assign_Strings(base, name);
  CloseAndDelete_DataTempFile();
  if (withData) {
    // Gone from its name while still held: no other program opens it for
    // writing on its way out.
    Path data = "";
    NameWith(base, ".dat", data);
    DeleteFile(data);
    Close_DataFile();
  }
  DeleteTreeFilesOf(base);
}

bool CreateTrees() {
  TreeHandle& h = OpenSet_FileIO();
  DeleteTrees_TreeTools(h);
  const bool created = CreateTrees_TreeTools(h);
  if (!created) {
    OK_Alert("Fatal error: \"Trees\" could not be created!");
    DeleteTrees_TreeTools(h);
  }
  if (h.DataRoot != nullptr) Hook_NewSelection_TreeDialog(h.DataRoot, false);
  UpdateMenus_FileIO();
  AdjustMenus_ModMenus(false);
  return created;
}

void DoCloseFiles(bool store) {
  TreeHandle& h = OpenSet_FileIO();
  Hook_HandleDone_SolutionDialog();
  Hook_CloseIfShowReplay_PgfDialog();
  if (store && SetIsOpen_FileIO()) {
    StoreAnalysisTree_FileIO();
    if (h.ReadWrite) {
      if (h.DataRoot != nullptr) {
        bool selectionChanged = false;
        RemoveNonStored_FileIO(Get_Tree(h.DataRoot, Entries_Tree(h.DataRoot)), selectionChanged, false);
      }
      // A raw data file that is no longer the set's on disk is neither cut,
      // compacted nor bundled, and nothing of the set is deleted: its trees
      // are kept as separate files.
      const bool onDisk = StillOnDisk_DataFile();
      if (onDisk) Truncate_DataFile();
      if (!PulsedTreeIsEmpty_FileIO()) {
        bool stored;
        if (onDisk && !State_StimBase.GLPMode && !NoCompactionNeeded_DataFile()) {
          // The gaps go first; the set is bundled only when both the
          // separate store and the compaction succeeded.
          stored = true;
          if (DoStoreTreeFiles(false) && Compact_DataFile()) stored = DoStoreTreeFiles(true);
        } else {
          stored = DoStoreTreeFiles(onDisk);
        }
        if (stored && Settings_Setup.NotebookAutoStore) ClearNotebook_TermWindow();
      } else if (onDisk) {
        Path name = "";
        Assign_Strings(name, h.FilePath);
        DeleteAllFiles(name, true);
      }
    }
  }
  CloseAndDelete_DataTempFile();
  Close_DataFile();
  h.FilePath[0] = '\0';
  h.FileName[0] = '\0';
  h.ReadWrite = false;
  State_StimBase.StoreData = false;
}

}  // namespace

void DeleteAllTreeFiles() { DeleteTreeFilesOf(OpenSet_FileIO().FilePath); }

// The written data of the open raw data file reach the disk. Whole tree
// stores flush their own files; flushing every volume of the machine instead
// would make each store wait for whatever other programs have written.
void FlushSet_FileIO() {
  TreeHandle& set = OpenSet_FileIO();
  if (!SetIsOpen_FileIO() || !set.ReadWrite) return;
  Flush_SysFiles(set.DataFile.reference);
}

void CloseFiles_FileIO(bool store) {
  DoCloseFiles(store);
  CreateTrees();
  Hook_ResetOnlineControl_OnlineDialog();
  Hook_FlushTraces_Display();
  Hook_Wipe_Display();
  FileClosed_TreeProcs();
  Hook_Reset_MarkerDialog();
}

bool Storing_FileIO() { return SetIsOpen_FileIO() && OpenSet_FileIO().ReadWrite && State_StimBase.StoreData; }

void Shutdown_FileIO() {
  Delete_SafetyNet(false);
  DoCloseFiles(true);
  Shutdown_DataFile();
}
