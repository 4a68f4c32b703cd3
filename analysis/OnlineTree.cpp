#include "analysis/OnlineTree.h"

#include "analysis/OnlineFile.h"
#include "storage/Tree.h"

int32_t RamSizes_OnlineTree[Levels_OnlineBase] = {RootRamSize_OnlineBase, MethodRamSize_OnlineBase,
                                                  FunctionRamSize_OnlineBase};

void InitModule_OnlineTree() {
  RamSizes_OnlineTree[0] = RootRamSize_OnlineBase;
  RamSizes_OnlineTree[1] = MethodRamSize_OnlineBase;
  RamSizes_OnlineTree[2] = FunctionRamSize_OnlineBase;
}

TreeDescriptor* Define_OnlineTree(ConstStringRef bufferName) {
  return Define_Tree(bufferName, Levels_OnlineBase, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                     RamToFile_OnlineFile, RecordInit_OnlineFile);
}
