#pragma once
// The dialog world with an empty menu table and menu bar, the notebook's text
// buffer and a temporary folder of the test program's own, for the tests of
// the menu procedures.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "appenv/ModMenus.h"
#include "appenv/Shell.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiMenus.h"
#include "runtime/Buffer.h"

namespace world {

class MenuWorld : public DialogWorld {
 protected:
  std::filesystem::path folder;

  void SetUp() override {
    DialogWorld::SetUp();
    for (int16_t h = 1; h <= MaxMenus_ModMenus; ++h) {
      int16_t handle = h;
      if (Info_ModMenus[h].menu != 0) DeleteMenu_ModMenus(handle);
    }
    ClearMenuBar_UiMenus();
    InitModule_ModMenus();
    Enter_Buffer("/Shell", BufferOrganization::directory);
    List_Shell = Enter_Buffer("/Shell/List", BufferOrganization::text);
    folder = std::filesystem::temp_directory_path() /
             (std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "-" +
              std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    DialogWorld::TearDown();
  }
};

}  // namespace world
