// The rack shim on the framework's generic device calls: its records as the
// racks receive them.

#include "daq/Tavi900.h"
#include "daq/tests/BrioFixture.h"

namespace {

class Tavi900Shim : public BrioFixture {
 protected:
  void TearDown() override {
    if (device_ != nullptr) Tavi900_CloseDevice(device_);
    Tavi900_SetFifoSize(1048576);
    BrioFixture::TearDown();
  }
  // Opens and initialises the racks of the world; the FIFO size they report.
  int32_t OpenRacks() {
    EXPECT_EQ(Tavi900_LoadLibrary(), 0);
    EXPECT_EQ(Tavi900_OpenDevice(device_, 0), 0);
    uint32_t master = 0;
    uint32_t slave = 0;
    EXPECT_EQ(Tavi900_Initialize(device_, 0, master, slave), 0);
    int32_t fifo = 0;
    int32_t outputs = 0;
    int32_t inputs = 0;
    int32_t units = 0;
    EXPECT_EQ(Tavi900_GetInfo(device_, fifo, outputs, inputs, units), 0);
    EXPECT_EQ(units, 1);
    EXPECT_EQ(inputs, 8);
    return fifo;
  }
  void* device_ = nullptr;
};

TEST_F(Tavi900Shim, FifoSizeGoesToTheFrameworkInWholeKilobytePages) {
  struct Case {
    int32_t samples, granted;
  };
  const Case cases[] = {{1000, 1024}, {1024, 1024}, {1025, 2048}, {1048576, 1048576}};
  AddBoard(SimBoardKind::Racks);
  for (const Case& c : cases) {
    ASSERT_EQ(Tavi900_SetFifoSize(c.samples), 0);
    EXPECT_EQ(OpenRacks(), c.granted) << c.samples;
    Tavi900_CloseDevice(device_);
    device_ = nullptr;
  }
}

TEST_F(Tavi900Shim, AnImmediateRunWithTheExternalTriggerRunsAsANormalOne) {
  AddBoard(SimBoardKind::Racks);
  OpenRacks();
  int16_t out[4] = {100, 200, 300, 400};
  int16_t in[4] = {};
  int16_t* buffers[2] = {out, in};
  const int32_t dacPorts[1] = {0};
  const int32_t adcPorts[1] = {0};
  const int32_t slots[1] = {1};
  struct Case {
    bool trigger;
    bool immediate;
  };
  const Case cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    bool immediate = true;
    EXPECT_EQ(Tavi900_StartStimAndSample(device_, 1, 1, 4, 4, c.trigger, 0, true, true, dacPorts, adcPorts, slots,
                                         slots, 5e-6, 20, 20, buffers, immediate),
              0);
    EXPECT_EQ(immediate, c.immediate);
    // The immediate scan has filled the input buffer by the time it returns.
    if (c.immediate) {
      EXPECT_EQ(in[3], 400);
    }
    EXPECT_EQ(Tavi900_Stop(device_), 0);
  }
}

}  // namespace
