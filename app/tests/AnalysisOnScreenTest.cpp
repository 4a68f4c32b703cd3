// The whole program on the simulated board, as a person makes an analysis
// method and sees it run (app/tests/fixtures/AnalysisPerson.h): the notebook
// gets the header and one line per sweep, the graph one point per sweep; the
// method saved as an analysis file is what a fresh start analyses with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/tests/fixtures/AnalysisPerson.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// The notebook's lines of the analysis: its header naming the mean, then one
// line per sweep, numbered.
void ExpectAnalysedSeries(const person::Watched& r) {
  EXPECT_EQ(r.failure, "");
  EXPECT_TRUE(r.sawAcquiring) << "the IV button started a series";
  size_t header = r.notebook.size();
  for (size_t i = 0; i < r.notebook.size(); ++i)
    if (r.notebook[i].find("Mean") != std::string::npos) header = i;
  ASSERT_LT(header, r.notebook.size()) << "no analysis header";
  int32_t lines = 0;
  for (size_t i = header + 1; i < r.notebook.size(); ++i) {
    const std::string& l = r.notebook[i];
    const size_t digits = l.find_first_not_of(' ');
    if (digits != std::string::npos && l.compare(digits, std::to_string(lines + 1).size(),
                                                 std::to_string(lines + 1)) == 0)
      ++lines;
  }
  EXPECT_EQ(lines, person::IvSweeps);
  EXPECT_EQ(r.points, person::IvSweeps);
  EXPECT_EQ(r.pointsOnScreen, person::IvSweeps);
  EXPECT_EQ(r.columns, person::IvSweeps);
}

class AnalysisOnScreen : public ::testing::TestWithParam<uint8_t> {};

TEST_P(AnalysisOnScreen, AMethodMadeInTheWindowAnalysesTheSeriesAndAFreshStartUsesItsFile) {
  IOTestFolder tmp;
  std::string folder = tmp.Root();
  folder.pop_back();
  const person::Watched first = person::Run(folder, GetParam(), folder + "/Missing.onl", true);
  ExpectAnalysedSeries(first);
  ASSERT_TRUE(std::filesystem::exists(folder + "/Mean.onl"));

  // A fresh start with that file: the IV series is analysed with its method.
  const person::Watched again = person::Run(folder, GetParam(), folder + "/Mean.onl", false);
  ExpectAnalysedSeries(again);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnalysisOnScreen,
                         ::testing::Values(uint8_t(KindPatchClamp_StimBase), uint8_t(KindPotentiostat_StimBase)));

}  // namespace
