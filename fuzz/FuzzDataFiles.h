#pragma once
// The data files' modules headless, for the target that reads ".pul", ".amp"
// and raw data files and for the seed writer that writes them.

#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"

namespace fuzz {

inline void StartDataFiles() {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  Reset_UiResponder();
  InitModule_StimBase();
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_DataFile();
  State_StimBase.MaxSamplePoints = 4096;
  State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  State_StimBase.ScratchSize = 4096 * 8;
  Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
}

}  // namespace fuzz
