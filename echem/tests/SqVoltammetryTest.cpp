#include "echem/SqVoltammetry.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/StimBase.h"

namespace {

// The names are appended, and the mean is a potential only in the
// potentiostat program.
TEST(SqVoltammetry, ResultNamesFollowTheProgramKind) {
  struct Case {
    uint8_t kind;
    int32_t index;
    const char* name;
  };
  const Case cases[] = {{KindPotentiostat_StimBase, 0, "I-forward"}, {KindPotentiostat_StimBase, 3, "E-mean"},
                        {KindPatchClamp_StimBase, 3, "V-mean"},      {KindChart_StimBase, 4, "I-sub"},
                        {KindPotentiostat_StimBase, 5, "-"},         {KindPotentiostat_StimBase, -1, "-"}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    char name[40] = "SWV_";
    AppendName_SqVoltammetry(c.index, name);
    EXPECT_EQ(std::string(name), std::string("SWV_") + c.name) << c.index;
  }
}

}  // namespace
