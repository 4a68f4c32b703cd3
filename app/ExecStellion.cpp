#include "app/ExecStellion.h"

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/MainMenus.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/StartDialog.h"
#include "platform/sys/SysText.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Program.h"
#include "storage/StimBase.h"
#include "terminal/ANSIEvents.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/Editor.h"
#include "terminal/LineEditor.h"
#include "terminal/ScrollBars.h"
#include "terminal/TermWindow.h"

uint8_t StartKind_ExecStellion = KindPotentiostat_StimBase;
bool StartAmplOnly_ExecStellion = true;
std::vector<std::string> MissingFiles_ExecStellion;

namespace {

void NameMissingFiles() {
  for (const std::string& path : MissingFiles_ExecStellion) {
    std::string line = "File not found: \"" + path + "\"";
    char roman[512] = {};
    if (!RomanFromUtf8_SysText(line.c_str(), int32_t(line.size()), roman, int32_t(sizeof roman) - 1))
      Assign_Strings(roman, "File not found: a file named on the command line");
    WriteAlertLine_TermIO(roman);
  }
}

void StartQuorix() {
  NameMissingFiles();
  StartQuorix_ExecStellion();
}

}  // namespace

bool StartQuorix_ExecStellion() { return Run_Stellion(StartKind_ExecStellion, StartAmplOnly_ExecStellion); }

void InitModule_ExecStellion() {
  // The terminal layer installs itself into the application environment's
  // hooks; the environment's start (Initialize_Shell) makes the notebook's
  // console through them, so they must be in place before it.
  InitModule_ANSIEvents();
  InitModule_ANSITerm();
  InitModule_EditState();
  InitModule_EditUtility();
  InitModule_ScrollBars();
  InitModule_LineEditor();
  InitModule_Editor();
  InitModule_TermWindow();
  Hook_StartQuorix_ExecStellion = StartQuorix;
  // The start-up hardware menu's Done builds the windows.
  Hook_Initialize_StelInitialize = Initialize_StelInitialize;
  Hook_Terminate_MainMenus = Terminate_MainMenus;
}
