#pragma once
// The stimulus modules as the fuzz targets and the seed writer need them:
// headless, questions answered by the responder, the data files' check values
// installed, a scratch heap for the generator, the pool file in the folder.

#include <cstdio>
#include <cstring>

#include "FuzzInput.h"
#include "appenv/Alert.h"
#include "daq/BrioBase.h"
#include "datafiles/TreeTools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimFileV8.h"
#include "stimulus/StimGen.h"
#include "stimulus/StimV8.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace fuzz {

inline void StartStimulus(const std::string& folder) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Alert();
  Reset_UiResponder();
  InitModule_StimBase();
  InitModule_BrioBase();
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s/Pool.pgf", folder.c_str());
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s/", folder.c_str());
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_StimGen();
  InitModule_StimV8();
  InitModule_StimFileV8();
  InitModule_TreeTools();
  constexpr int32_t points = 20000;
  State_StimBase.MaxStimPoints = points;
  State_StimBase.MaxSamplePoints = points;
  BufferDescriptor* heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  void* vector = nullptr;
  Allocate_Buffer(heap, points * 4 + 16, vector);
  State_StimBase.ScratchHeap = heap;
  State_StimBase.ScratchVector = vector;
  State_StimBase.ScratchSize = points * 4 + 16;
}

}  // namespace fuzz
