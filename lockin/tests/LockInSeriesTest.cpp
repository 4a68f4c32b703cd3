// The lock-in block of series records in both byte orders, read by the
// program and by a walker of its own; the block's fresh and stored values;
// the protocol event "LockIn".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "protocols/ProtTree.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// Runs the Python walker script on the given arguments and returns everything it printed, with
// stderr merged into stdout by the 2>&1. If popen fails, the loop and pclose are skipped and the
// result is empty. The arguments go into the shell command as they are, so callers put single
// quotes around paths themselves.
std::string Walker(const std::string& arguments) {
  const std::string script =
      (std::filesystem::path(QUORIX_TEST_DATA) / "../../../datafiles/tests/pul_walker.py").lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// Every field gets a distinct value, so a dropped, misplaced or zeroed field shows in a
// comparison. CalibValid true against PLValid false also shows if the two flags are swapped.
LockInSeriesParams Sample() {
  LockInSeriesParams b{};
  b.CalibPhase = -12.25;
  b.CalibAttenuation = 0.875;
  b.PLPhase = 301.5;
  b.PLFactorA = 1.5e-3;
  b.PLFactorB = 2.0015;
  b.TotPhaseShift = 7.125;
  b.TotAttenuation = 0.75;
  b.CalibValid = true;
  b.PLValid = false;
  b.LMode = 2;
  b.Calibration = 1;
  return b;
}

// Compares exactly with == field by field, so a round trip through either byte order must give
// back the very same reals, not close ones.
bool Same(const LockInSeriesParams& a, const LockInSeriesParams& b) {
  return a.CalibPhase == b.CalibPhase && a.CalibAttenuation == b.CalibAttenuation && a.PLPhase == b.PLPhase &&
         a.PLFactorA == b.PLFactorA && a.PLFactorB == b.PLFactorB && a.TotPhaseShift == b.TotPhaseShift &&
         a.TotAttenuation == b.TotAttenuation && a.CalibValid == b.CalibValid && a.PLValid == b.PLValid &&
         a.LMode == b.LMode && a.Calibration == b.Calibration;
}

// InitProcs_Bytes points the converter at the buffer: mode 2 writes the record into the image,
// mode 0 reads it in native order, and mode 1 reads it with the reals reversed. The block sits at
// offset 16, and the 0xEE fill shows which bytes the converter touched.
TEST(LockInSeries, BlockConverterReadsItsOwnImageInEitherByteOrder) {
  constexpr uint32_t at = 16;  // as in an amplifier-state record
  LockInSeriesParams written = Sample();
  alignas(8) uint8_t image[128];
  std::memset(image, 0xEE, sizeof image);
  InitProcs_Bytes(image, 2);
  ProcessParams_LockIn(&written, at);
  // The eight bytes after the reals stay as they were, as does all around the block.
  for (uint32_t i = at + 56; i < at + 64; ++i) EXPECT_EQ(image[i], 0xEE) << i;
  EXPECT_EQ(image[at - 1], 0xEE);
  EXPECT_EQ(image[at + 68], 0xEE);
  // Seven reals of 8 bytes fill 56 bytes, and 8 bytes are skipped, so the flags and modes start at
  // 64. CalibValid true is the byte 1 at 64, and LMode 2 is at 66 after PLValid. Offset 68, just
  // past Calibration, stays 0xEE.
  EXPECT_EQ(image[at + 64], 1);
  EXPECT_EQ(image[at + 66], 2);

  LockInSeriesParams native{};
  InitProcs_Bytes(image, 0);
  ProcessParams_LockIn(&native, at);
  EXPECT_TRUE(Same(native, written));

  // The other byte order: every real reversed, the bytes as they are.
  uint8_t other[128];
  std::memcpy(other, image, sizeof other);
  // Only the seven reals are reversed, 8 bytes each. The single-byte flags and modes read the same
  // in either order.
  for (uint32_t r = 0; r < 7; ++r)
    for (uint32_t k = 0; k < 8; ++k) other[at + 8 * r + k] = image[at + 8 * r + 7 - k];
  LockInSeriesParams swapped{};
  InitProcs_Bytes(other, 1);
  ProcessParams_LockIn(&swapped, at);
  EXPECT_TRUE(Same(swapped, written));
  // Called last, so the byte state that InitProcs_Bytes set on this function's buffers does not
  // carry into later tests.
  InitModule_Bytes();
}

class LockInSeriesFile : public ::testing::Test {
 protected:
  // Settings_Setup is zeroed before the pulsed modules start. InstallHooks_LockIn runs before the
  // tree is defined, so the defined tree is built with the lock-in hooks in place.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.ShownTraces = 1;
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InstallHooks_LockIn();
    tree = Define_PulsedFile("TestPulsed.VN");
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    Shutdown_Tree(loaded);
    Shutdown_Tree(tree);
  }

  // Each call shuts down the previous loaded tree and defines a new one, so the file is read into
  // an empty tree. It returns nullptr when Load_TreeFiles reports an error.
  void* Load(const std::string& path) {
    Shutdown_Tree(loaded);
    loaded = Define_PulsedFile("TestLoaded.VN");
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    if (Load_TreeFiles(Ref(path), nullptr, loaded, levels, sizes, root) != 0) return nullptr;
    return root;
  }

  IOTestFolder folder;
  TreeDescriptor* tree = nullptr;
  TreeDescriptor* loaded = nullptr;
};

// Builds a root, a group and one series, puts the sample block into the series and stores the
// file. It checks the block with the independent walker and with a byte-swapped copy, then loads
// both files back into the program.
TEST_F(LockInSeriesFile, SeriesBlockAtItsOffsetInBothByteOrders) {
  void* root = Create_Tree(tree, nullptr);
  void* group = Create_Tree(tree, root);
  auto* series = static_cast<SeriesRecord*>(Create_Tree(tree, group));
  const LockInSeriesParams written = Sample();
  std::memcpy(series->LockInParams, &written, sizeof written);
  const std::string path = folder / "Data.pul";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;

  const std::string expected = Walker("lockin '" + path + "'");
  // The walker prints the seven reals, then the two flags as 1 and 0, then LMode 2 and Calibration
  // 1, in the order of the block.
  EXPECT_NE(expected.find(" -12.25 0.875 301.5 0.0015 2.0015 7.125 0.75 1 0 2 1\n"), std::string::npos)
      << expected;
  const std::string swapped = folder / "Swapped.pul";
  // The walker rewrites the file in the other byte order. Reading that copy must print exactly the
  // text it printed for the original.
  ASSERT_EQ(Walker("swap '" + path + "' '" + swapped + "' lockin"), "written\n");
  EXPECT_EQ(Walker("lockin '" + swapped + "'"), expected);

  for (const std::string& file : {path, swapped}) {
    void* back = Load(file);
    ASSERT_NE(back, nullptr) << file;
    // The first child of the root is the group, and the first child of the group is the series
    // written above.
    auto* s = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(back, 1), 1));
    LockInSeriesParams read{};
    std::memcpy(&read, s->LockInParams, sizeof read);
    EXPECT_TRUE(Same(read, written)) << file;
  }
}

TEST(LockInSeries, FreshAndStoredBlocks) {
  InitModule_StimBase();
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  InitModule_LockInCalc();
  LockInSeriesParams b = Sample();
  InitSeriesParams_LockIn(&b);
  // A fresh block is all zero except TotAttenuation, which starts at 1.0.
  EXPECT_TRUE(Same(b, LockInSeriesParams{0, 0, 0, 0, 0, 0, 1.0, false, false, 0, 0}));

  LockInParams& p = *LockInPtr_LockInCalc;
  p.IntPhase = 4.5;
  p.IntAttenuation = 0.9;
  p.TotPhaseShift = 5.5;
  p.TotAttenuation = 0.8;
  p.LMode = 2;
  p.Calibration = 0;
  Settings_Setup.LockInExtPhase.value = 250.0;
  CriticalParams_LockInCalc.PLFactorA = 0.25;
  CriticalParams_LockInCalc.PLFactorB = 1.75;
  struct Case {
    bool calibValid, plValid;
    uint8_t mode;
    LockInSeriesParams expected;
  };
  // Each case starts from Sample(), so every field must be overwritten. In the second case
  // Sample's CalibPhase of -12.25 becomes 0.0. Valid calibration copies IntPhase and
  // IntAttenuation. PLPhase comes from the setup's external phase of 250, and the factors come
  // from the critical parameters.
  const Case cases[] = {
      {true, true, 2, {4.5, 0.9, 250.0, 0.25, 1.75, 5.5, 0.8, true, true, 2, 0}},
      {false, true, 2, {0.0, 0.0, 250.0, 0.25, 1.75, 5.5, 0.8, false, true, 2, 0}},
      // The PL values belong to piecewise-linear mode only.
      {true, true, 1, {4.5, 0.9, 0.0, 0.0, 0.0, 5.5, 0.8, true, false, 1, 0}},
  };
  for (const Case& c : cases) {
    CriticalParams_LockInCalc.CalibValid = c.calibValid;
    CriticalParams_LockInCalc.PLValid = c.plValid;
    p.LMode = c.mode;
    LockInSeriesParams stored = Sample();
    StoreValues_LockIn(stored);
    EXPECT_TRUE(Same(stored, c.expected)) << int(c.mode) << c.calibValid;
  }
}

TEST(LockInSeries, LockInEventSetsRangesAndTheNotebookSwitch) {
  InitModule_StimBase();
  InitModule_LockInCalc();
  LockInParams& p = *LockInPtr_LockInCalc;
  ProtocolEventRecord e{};
  e.P.LockIn = {5e-11, -1e-9, 2e-6, true, true, false, 1};
  ExecuteLockIn_LockIn(&e);
  EXPECT_EQ(p.YRange_CM, 5e-11);
  EXPECT_EQ(p.YRange_GM, 4e-9);  // a range not above 0 stays
  EXPECT_EQ(p.YRange_GS, 4e-7);  // not given
  EXPECT_TRUE(p.WriteFlag);
  // The three flags mark which ranges are given. Here none is given, so the ranges stay as the
  // first call left them. Write 2 clears the notebook switch.
  e.P.LockIn = {0, 0, 0, false, false, false, 2};
  ExecuteLockIn_LockIn(&e);
  EXPECT_FALSE(p.WriteFlag);
  // Write 0 leaves the switch as it was, here set to true by hand.
  e.P.LockIn.Write = 0;
  p.WriteFlag = true;
  ExecuteLockIn_LockIn(&e);
  EXPECT_TRUE(p.WriteFlag);
}

}  // namespace
