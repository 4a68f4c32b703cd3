#pragma once
#include "daq/ADMeasure.h"
#include "daq/VornEEPROM.h"
#include "daq/tests/BrioFixture.h"
#include "platform/ui/UiResponder.h"

// The interface's fixture with the modules over it initialised too, and the
// device id of the board the test opened.
class SimBoardFixture : public BrioFixture {
 protected:
  void SetUp() override
  {
    BrioFixture::SetUp();
    Reset_UiResponder();
    InitModule_VornEEPROM();
    InitModule_ADMeasure();
  }
  int32_t Open(SimBoardKind kind, void (*adjust)(SimBoardConfig&) = nullptr)
  {
    device_ = BrioFixture::Open(kind, adjust);
    return device_;
  }

  int32_t device_ = -1;
};
