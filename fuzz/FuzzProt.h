#pragma once
// The protocol pool the protocol readers fill: the modules started, the
// configuration the text depends on, a tree defined anew for each input.

#include "appenv/MacEnv.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtTree.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace fuzz {

inline void StartProtocols(bool combinedNames) {
  InitModule_Buffer();
  InitModule_TermIO();
  InitModule_StimBase();
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  Settings_Setup.Probes = 4;
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.ShownTraces = 8;
  State_StimBase.TwoAmplifiers = true;
  State_StimBase.MaxDigOutBit = 7;
  CombinedNames_MacEnv = combinedNames;
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitModule_ProtBase();
}

inline TreeDescriptor* DefineProtocolTree() {
  return Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                     RamToFile_ProtFile, RecordInit_ProtFile);
}

}  // namespace fuzz
