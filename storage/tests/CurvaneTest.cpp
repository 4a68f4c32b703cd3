#include "storage/Curvane.h"

#include <gtest/gtest.h>

// The companion fitting program is absent: no analysis tree, no windows.
TEST(Curvane, AnswersAsIfTheCompanionWereAbsent) {
  EXPECT_FALSE(AddSeries_Curvane());
  EXPECT_FALSE(AddGroup_Curvane());
  EXPECT_FALSE(CreateAnalysisTree_Curvane());
  EXPECT_FALSE(OpenAnalFile_Curvane());
  EXPECT_FALSE(Initialize_Curvane());
  EXPECT_TRUE(InstallMenu_Curvane());
  EXPECT_TRUE(ProcessSettings_Curvane(true));
  EXPECT_TRUE(ProcessSettings_Curvane(false));
  int32_t index = 9;
  AddFitConfig_Curvane(index);
  AddTraceFit_Curvane(index);
  EXPECT_EQ(index, 9);
}
