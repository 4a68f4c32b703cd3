// The camera beside the fluorescence set-up: a frame per rising trigger edge,
// each region as it emits under the wavelength then shining.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/SimCamera.h"
#include "platform/sim/SimLight.h"
#include "platform/sim/tests/SimWorldFixture.h"

namespace {

class SimCamera : public SimWorldFixture {
 protected:
  void TearDown() override {
    Clear_SimCamera();
    Clear_SimLight();
    SimWorldFixture::TearDown();
  }
  bool LoadText(const std::string& text, std::string& message) {
    const std::string path = folder_ + "/world.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load_SimWorld reads it.
    std::ofstream(path) << text;
    return Load_SimWorld(path, message);
  }
  // Reads the frame file as records of one word and nine numbers, and keeps only those led by
  // "frame". The tests read column 1 as the frame's time, 2 as its wavelength and 3 onwards as
  // each region's emission. Every record must carry exactly nine numbers, or the ones after it
  // misalign.
  static std::vector<std::vector<double>> Frames() {
    std::vector<std::vector<double>> rows;
    std::ifstream in(FramePath_SimCamera());
    std::string word;
    while (in >> word) {
      std::vector<double> row(9);
      for (double& v : row) in >> v;
      if (word == "frame") rows.push_back(row);
    }
    return rows;
  }
};

// Each test appends its own [camera] section to this world: a board, a light on DAC 1, and a
// two-region cell whose regions' calcium settings differ.
const char* const World =
    "[board]\nkind = brio3\n[light]\nkind = linear\nboard = 1\ndac = 1\nlines = 500\nline_heights = 0\n"
    "[fluorcell]\nboard = 1\nregions = 2\nca1 = 0:100e-9\nca2 = 0:900e-9\n";

TEST_F(SimCamera, AFramePerRisingEdgeOfTheTriggerDac) {
  std::string message;
  ASSERT_TRUE(LoadText(std::string(World) + "[camera]\nboard = 1\ndac = 0\nthreshold = 2.5\n", message)) << message;
  const int32_t device = 0;
  const double wavelengths[] = {340.0, 380.0, 340.0};
  for (int32_t k = 0; k < 3; ++k) {
    const double t = 1.0 + k * 0.1;
    // The wavelength goes out on DAC 1 as a rounded count, which is why a frame's wavelength is
    // checked only to within 0.5 nm.
    WriteDac_SimWorld(device, 1, int16_t(std::lround(VoltsFor_SimLight(wavelengths[k]) * 3200.0)), t);
    // The rise from 0 to 16000 is the one edge of each cycle, and it fixes the frame's time at t +
    // 0.01.
    WriteDac_SimWorld(device, 0, 16000, t + 0.01);
    WriteDac_SimWorld(device, 0, 16001, t + 0.02);  // still high: no frame
    WriteDac_SimWorld(device, 0, 0, t + 0.03);
  }
  const auto rows = Frames();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Frames_SimCamera(), 3);
  for (int32_t k = 0; k < 3; ++k) {
    const double t = rows[size_t(k)][1];
    EXPECT_DOUBLE_EQ(t, 1.0 + k * 0.1 + 0.01);
    EXPECT_NEAR(rows[size_t(k)][2], wavelengths[k], 0.5);
    // What the region emits under the frame's wavelength at the frame's time.
    for (int32_t region = 1; region <= 2; ++region) {
      const double expected = RegionEmissionAt_SimLight(region, rows[size_t(k)][2], 1.0, t);
      EXPECT_NEAR(rows[size_t(k)][size_t(2 + region)], expected, 1e-3 * expected);
    }
    EXPECT_EQ(rows[size_t(k)][5], 0.0);  // a region the cell does not have
  }
  // The two regions differ in calcium, so their ratios of 340 to 380 nm differ.
  EXPECT_NE(rows[0][3] / rows[1][3], rows[0][4] / rows[1][4]);
}

TEST_F(SimCamera, ALineOfADigitalPortTriggersToo) {
  std::string message;
  ASSERT_TRUE(LoadText(std::string(World) + "[camera]\nboard = 1\ndac = -1\nport = 8\nline = 3\n", message))
      << message;
  WriteDigital_SimWorld(0, 8, 0x0008, 1.0);
  WriteDigital_SimWorld(0, 8, 0x0009, 1.1);  // line 3 stays set
  WriteDigital_SimWorld(0, 8, 0x0001, 1.2);
  WriteDigital_SimWorld(0, 8, 0x0008, 1.3);
  EXPECT_EQ(Frames_SimCamera(), 2);
}

TEST_F(SimCamera, TheWorldFileChecksItsSection) {
  struct Case {
    const char* section;
    const char* message;
  };
  const Case cases[] = {
      {"[camera]\nboard = 1\ndac = -1\n", "needs a trigger dac or port"},
      {"[camera]\nboard = 1\nfile = ../frames.txt\n", "must name a file in the world's folder"},
      {"[camera]\nboard = 1\nlens = 50\n", "unknown key \"lens\" in [camera]"},
  };
  for (const Case& c : cases) {
    std::string message;
    // Each bad section follows the valid world, so any failure lies in the camera section; only a
    // fragment of the message is matched.
    EXPECT_FALSE(LoadText(std::string(World) + c.section, message));
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

}  // namespace
