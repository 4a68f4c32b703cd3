// The interface's own steps on the Tavi 4+4 (interface kind 3) with two
// units: the idle outputs of both command ports.

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/tests/Tavi44Fixture.h"

namespace {

class BrioTavi44 : public Tavi44Fixture {
 protected:
  void SetUp() override {
    Tavi44Fixture::SetUp();
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
  }
  void TearDown() override {
    Shutdown_Brio();
    Tavi44Fixture::TearDown();
  }
};

TEST_F(BrioTavi44, IdleOutputsLeaveBothCommandPortsHighAndLatchNothing) {
  SimTavi44Unit* first = AddUnit(1, 0, 2);
  SimTavi44Unit* second = AddUnit(1, 1, 2);
  ASSERT_TRUE(InitInterface_Brio(Tavi44_Brio)) << ErrorText_BrioBase;
  ASSERT_EQ(GetActiveUnits_Brio(), 2);
  // Unit 2's command port at rest, as after any word sent to it.
  SetDigital_Brio(12, 0x4000);
  StartCapture_SimWorld();
  EXPECT_TRUE(ZeroDacs_Brio());
  // A low strobe on unit 2's port would latch a word into its amplifier.
  EXPECT_TRUE(CapturedWords_SimWorld().empty());
  StopCapture_SimWorld();
  EXPECT_EQ(DigitalOut_SimWorld(WorldDevice_SimTavi44(first), 9), 0x4000);
  EXPECT_EQ(DigitalOut_SimWorld(WorldDevice_SimTavi44(second), 12), 0x4000);
  EXPECT_EQ(DigitalOut_SimWorld(WorldDevice_SimTavi44(second), 11), 0);
}

}  // namespace
