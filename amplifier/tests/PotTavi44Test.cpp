#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/PotInit.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/tests/Tavi44Fixture.h"
#include "platform/ui/UiResponder.h"
#include "storage/tests/SetupFileRun.h"

// The start of an amplifier without computer control on a Tavi 4+4 whose
// stored device number names a unit that is not connected.

namespace {

struct PotTavi44 : Tavi44Fixture {
  void SetUp() override {
    Tavi44Fixture::SetUp();
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    StartDeliveredProgram();
    Reset_UiResponder();
    InitModules_Amplifier();
    State_StimBase.MaxStimTraces = 2;
    State_StimBase.MaxStimPoints = 1000;
    Settings_Setup.ActiveAmpl = 8;
    Settings_Setup.OldAmpl = 8;
    Settings_Setup.ADBoard = 3;
    ActiveAmplToAmplKind_Amplifier();
  }
  void TearDown() override {
    Shutdown_Brio();
    Reset_UiResponder();
    Shutdown_Buffer();
    Tavi44Fixture::TearDown();
  }
};

TEST_F(PotTavi44, AnotherUnitsNumberOffersUseLastFoundAndTheNextPassOpensTheUnitFound) {
  AddUnit(3);
  Assign_Strings(PotState_PotBase.DeviceNumber, "440009010800090");
  PushButton_UiResponder(3);  // "Use Last Found"
  EXPECT_TRUE(InitializeHardware_Amplifier(true, false));
  ASSERT_GE(Asked_UiResponder().size(), 1u);
  const AskedQuestion& asked = Asked_UiResponder()[0];
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Exit", "Use Last Found", "Repeat"}));
  EXPECT_EQ(asked.message.rfind("Tavi 4+4 error: Device \"440009010800090\" not found", 0), 0u) << asked.message;
  // The second pass needed no question: the number was cleared and the unit found opened.
  EXPECT_EQ(Asked_UiResponder().size(), 1u);
  for (const std::string& line : NotebookLines()) EXPECT_EQ(line.find("Answered"), std::string::npos) << line;
  EXPECT_EQ(Status_Brio(), Idle_Brio);
  EXPECT_EQ(std::string(PotState_PotBase.DeviceNumber).rfind("44000301", 0), 0u) << PotState_PotBase.DeviceNumber;
}

}  // namespace
