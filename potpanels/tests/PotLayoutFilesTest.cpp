#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "amplifier/Amplifier.h"
#include "appenv/ModMenus.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/tests/DialogWorld.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotEzeroDialog.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "platform/sys/tests/Restore.h"

// The dialog framework's write-all mode: the potentiostat window of every
// model variant is built in turn and its layout file stored under the
// window's name and the model's.

namespace {

class PotLayoutFiles : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;
  // Writing every layout builds the window of each model in turn.
  Restore<ConfigurationRecord> settings{Settings_Setup};
  Restore<uint8_t> kind{ProgramKind_StimBase};
  // The write-all mode switches the engineering panel on.
  Restore<bool> debug{DebugOn_PotBase};

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_ZentoTypes();
    InitModule_PotDialog();
    InitModule_PotEzeroDialog();
    AmplOnly_StimBase = true;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    Settings_Setup.AmplShow = true;
  }
  void TearDown() override {
    WriteAllDialogs_ModDialog = false;
    Shutdown_Amplifier();
    AmplOnly_StimBase = false;
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }
};

TEST_F(PotLayoutFiles, EveryModelVariantIsStoredUnderItsOwnName) {
  const std::string dir = folder.Root() + "/Layouts/";
  std::filesystem::create_directories(dir);
  std::snprintf(DiaFilesPath_IODialog, sizeof DiaFilesPath_IODialog, "%s", dir.c_str());
  WriteAllDialogs_ModDialog = true;
  ASSERT_TRUE(InitializeDialog_Amplifier());
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
  }
  // Eight variants under the window's ID name and the model's name, none
  // overwriting another, the window's own file of the last one built, and
  // the zero-potential dialog's that is built with it.
  const std::set<std::string> expected = {
      "E_Zento25.dia",     "E_Zento80_remote.dia", "E_Zento80_local.dia", "E_Zento71_USB.dia", "E_Zento74_USB.dia",
      "E_Zento51_USB.dia", "E_Zento52_USB.dia",    "E_Zento58_USB.dia",   "Potentiostat.dia",  "Ezero.dia"};
  EXPECT_EQ(names, expected);
}

}  // namespace
