#include "storage/Curvane.h"

#include <gtest/gtest.h>

#include <string>

#include "IOTestFolder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/TextFile.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

}  // namespace

// The configuration file as its readers and writers see it: without the
// companion fitting program it holds nothing of it, and nothing is looked for.
TEST(Curvane, TheConfigurationFileHoldsNothingOfTheCompanion) {
  IOTestFolder tmp;
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "fit.set"), nullptr, WriteMode_TextFile, file));
  InitVariables_TextFile(file, true);
  EXPECT_TRUE(ProcessSettings_Curvane(true));
  Close_IOBytes(file);
  EXPECT_EQ(ReadFileText(tmp / "fit.set"), "");

  WriteFileText(tmp / "fit.set", "Other 1\n");
  ASSERT_TRUE(Open_IOBytes(Ref(tmp / "fit.set"), nullptr, ModeRead_IOBase, file));
  InitVariables_TextFile(file, false);
  EXPECT_TRUE(ProcessSettings_Curvane(false));
  EXPECT_EQ(ID_NotFound_TextFile, 0);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  Close_IOBytes(file);
  Shutdown_Buffer();
}

// Start-up, the window list, the menus and the data tree take the paths of a
// program without the companion: no fit windows, entries, menu or tree.
TEST(Curvane, CallersTakeThePathsWithoutTheCompanion) {
  int32_t index = 9;
  AddFitConfig_Curvane(index);
  AddTraceFit_Curvane(index);
  EXPECT_EQ(index, 9) << "no window-switch entries";
  EXPECT_FALSE(Initialize_Curvane()) << "no fit windows at start-up";
  EXPECT_TRUE(InstallMenu_Curvane()) << "the menu bar is built without a fit menu";
  EXPECT_FALSE(CreateAnalysisTree_Curvane());
  EXPECT_FALSE(OpenAnalFile_Curvane());
  EXPECT_FALSE(AddSeries_Curvane());
  EXPECT_FALSE(AddGroup_Curvane());
}
