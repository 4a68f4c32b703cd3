#pragma once
// The program as delivered with every settings block a configuration file
// holds, for the ".set" target and the seed writer.

#include "amplifier/Amplifier.h"
#include "browser/ShowPulsed.h"
#include "configdialogs/SerialDialog.h"
#include "echem/Chirp.h"
#include "lockin/LockIn.h"
#include "photometry/Photometry.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "tools/SolChanger.h"

namespace fuzz {

inline void StartSettings() {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  Reset_UiResponder();
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = true;
  InitModule_StimBase();
  Assign_Strings(ProgramName_StimBase, "Quorix");
  InitModule_ShowPulsed();
  InitModule_Photometry();
  InitModules_LockIn();
  InitModules_Chirp();
  InitModule_SolChanger();
  InitModules_Amplifier();
  InitModule_SerialDialog();
  InitSettings_SetupProcs(false);
}

}  // namespace fuzz
