#pragma once
// The dialog system on a headless screen for the benchmarks of the editor
// windows: a fresh user folder, the terminal layer and the dialog modules,
// a patch clamp program with its alerts, as start-up makes them.

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/LineEditor.h"

// tag names the temporary user folder ("/tmp/quorix-bench-<tag>-XXXXXX").
inline bool StartHeadlessDialogs_Bench(const char* tag) {
  std::string folder = std::string("/tmp/quorix-bench-") + tag + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return false;
  ::setenv("QUORIX_HOME", folder.c_str(), 1);
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
  gInBackground_MacEnv = false;
  FontFactor_MacEnv = 1.0;
  ScreenFactor_MacEnv = 1.0;
  InitModule_Graphics();
  Initialize_Graphics();
  InitModule_EditState();
  InitModule_EditUtility();
  if (!Initialize_ANSITerm()) return false;
  InitModule_LineEditor();
  InitAllModules_ModDialogLoop();
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitModule_StimBase();
  InitModule_Alert();
  return true;
}
