/*
 * Defines the analysis tree in a named buffer from three per-level memory record sizes and the
 * OnlineFile converters for sizes, file-to-memory, memory-to-file and record setup. InitModule
 * fills the sizes and installs hooks, so data files build their analysis trees through
 * Define_OnlineTree and call ReportLoad after loading. It must run before those hooks are used.
 * After a load, a data file's pool copies the graph-window map from the master pool's root when
 * its own map was never set.
 */
#include "analysis/OnlineTree.h"

#include <cstring>

#include "analysis/OnlineFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeTools.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

TreeDescriptor* DefineCompanion(ConstStringRef bufferName, int32_t levels, const int32_t*) {
  // Only a tree with exactly Levels_OnlineBase levels is made here; any other level count gets
  // nullptr.
  return levels == Levels_OnlineBase ? Define_OnlineTree(bufferName) : nullptr;
}

void ReportLoad() {
  // A file read with swapped byte order is reported before the graph windows are taken over.
  if (LoadResult_OnlineFile == LoadedSwapped_OnlineFile) ReportSwapped_OnlineFile();
  TakeGraphWindows_OnlineTree(static_cast<OnlineRootRecord*>(static_cast<void*>(State_StimBase.Trees.OnlinePlotRoot)));
}

}  // namespace

int32_t RamSizes_OnlineTree[Levels_OnlineBase] = {RootRamSize_OnlineBase, MethodRamSize_OnlineBase,
                                                  FunctionRamSize_OnlineBase};

void InitModule_OnlineTree() {
  // Sets the sizes again at init, so the table holds these values even if it was changed earlier.
  RamSizes_OnlineTree[0] = RootRamSize_OnlineBase;
  RamSizes_OnlineTree[1] = MethodRamSize_OnlineBase;
  RamSizes_OnlineTree[2] = FunctionRamSize_OnlineBase;
  // The data files keep their analysis trees in this form.
  Hook_DefineTree_OnlineProcs = Define_OnlineTree;
  Hook_OnlineTree_OnlineProcs.Define = DefineCompanion;
  Hook_OnlineTree_OnlineProcs.LoadResult = ReportLoad;
}

TreeDescriptor* Define_OnlineTree(ConstStringRef bufferName) {
  return Define_Tree(bufferName, Levels_OnlineBase, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                     RamToFile_OnlineFile, RecordInit_OnlineFile);
}

void TakeGraphWindows_OnlineTree(OnlineRootRecord* assigned) {
  const OnlineRootRecord* master = MasterRoot_OnlineBase;
  // Nothing is copied when either pool is missing, when both are the same pool, or when the
  // assigned pool already has its own map.
  if (assigned == nullptr || master == nullptr || assigned == master || assigned->GraphWindowSet) return;
  std::memcpy(assigned->GraphWindow, master->GraphWindow, sizeof assigned->GraphWindow);
  // The flag is copied along with the map, so an unset master map stays marked as unset.
  assigned->GraphWindowSet = master->GraphWindowSet;
}
