/*
 * Sets up the amplifier-state tree that sits beside the data tree, and looks up or removes its
 * records. InitModule_AmplTree fills the per-level RAM sizes. DefineTree_AmplTree then passes
 * those sizes, with the file sizes and converters of AmplTreeFile, to Define_Tree. The lookups
 * walk the open tree in State_StimBase.Trees. A series is matched by the data series's
 * AmplStateSeries and a state by its AmplIndex, first match wins, and every lookup returns null
 * when the tree or root is not open.
 */
#include "datafiles/AmplTree.h"

#include "datafiles/AmplTreeFile.h"
#include "datafiles/Pulsed.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

int32_t RamSizes_AmplTree[Levels_AmplTree] = {};

void InitModule_AmplTree() {
  // These match the static_asserts on the record structs: 80, 16 and 672 bytes.
  constexpr int32_t sizes[Levels_AmplTree] = {80, 16, 672};
  for (int32_t level = 0; level < Levels_AmplTree; ++level) RamSizes_AmplTree[level] = sizes[level];
}

bool DefineTree_AmplTree(TreeDescriptor*& tree) {
  // Both InitModule_AmplTree and InitModule_AmplTreeFile fill the size arrays given here, so they
  // run before this call.
  tree = Define_Tree("AmplBuf.VN", Levels_AmplTree, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile,
                     RamToFile_AmplTreeFile, RecordInit_AmplTreeFile);
  return tree != nullptr;
}

void FillDefaultRoot_AmplTree(AmplRootRecord* root) {
  root->Version = 9;
  root->AmplifierType = Settings_Setup.ActiveAmpl;
  root->AmplifierBoard = Settings_Setup.ADBoard;
  root->ProgramKindCode = uint8_t(ProgramKind_StimBase + 1);
  Assign_Strings(root->VersionName, ConstStringRef(TextVersion_StimBase));
  Assign_Strings(root->AmplifierName, ConstStringRef(State_StimBase.AmplifierName));
}

AmplSeriesRecord* GetSeries_AmplTree(void* series) {
  void* root = State_StimBase.Trees.AmplRoot;
  // Returns null for a null series, or when no amplifier tree or root is open.
  if (series == nullptr || State_StimBase.Trees.AmplTree == nullptr || root == nullptr) return nullptr;
  const int32_t number = static_cast<SeriesRecord*>(series)->AmplStateSeries;
  // Tree entries count from 1; a linear scan returns the first series with the number.
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    auto* a = static_cast<AmplSeriesRecord*>(Get_Tree(root, i));
    if (a->SeriesNumber == number) return a;
  }
  return nullptr;
}

AmplStateRecord* GetAmplifierState_AmplTree(void* series, int32_t amplifier) {
  // Amplifier numbers start at 1, so 0 never matches.
  if (amplifier == 0) return nullptr;
  AmplSeriesRecord* a = GetSeries_AmplTree(series);
  if (a == nullptr) return nullptr;
  for (int32_t i = 1; i <= Entries_Tree(a); ++i) {
    auto* s = static_cast<AmplStateRecord*>(Get_Tree(a, i));
    if (s->AmplIndex == amplifier) return s;
  }
  return nullptr;
}

void DeleteSeries_AmplTree(void* series) {
  TreeHandle& h = State_StimBase.Trees;
  if (series == nullptr || h.AmplTree == nullptr || h.AmplRoot == nullptr) return;
  const int32_t number = static_cast<SeriesRecord*>(series)->AmplStateSeries;
  // Scans backwards so that only the last series with the number is deleted.
  for (int32_t i = Entries_Tree(h.AmplRoot); i >= 1; --i) {
    void* a = Get_Tree(h.AmplRoot, i);
    if (static_cast<AmplSeriesRecord*>(a)->SeriesNumber == number) {
      Delete_Tree(h.AmplTree, a);
      return;
    }
  }
}

void TreeLoadResult_AmplTree() {
  // Only a byte-swapped load (2) writes the line; native loads and failures stay silent.
  if (LoadResult_AmplTreeFile == 2) WriteLine_TermIO(" \".amp\"-file swapped. ");
}
