// The imaging program's commands over the batch link: data blocks decoded
// and handed to photometry (a recording stand-in here), sequences primed
// and read back.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "remote/BatchComm.h"
#include "remote/StelCommProcs.h"

namespace {

using pgfworld::Seq;

// Two characters a byte, low four bits first, each plus 32.
std::string Binhex(const void* data, size_t bytes) {
  // Each byte becomes two characters, low nibble first, each plus 32. For example, 0x3A gives
  // char(10+32) '*' and then char(3+32) '#'. Twelve bytes therefore take 24 characters, which is
  // the length the command lines state.
  std::string text;
  const auto* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) {
    text += char((b[i] & 15) + 32);
    text += char((b[i] >> 4) + 32);
  }
  return text;
}

// 4-byte numbers in the byte order a block states (1 little-endian).
template <typename T>
std::string Block(const std::vector<T>& values, int order) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  const bool little = std::endian::native == std::endian::little;
  // Order 1 means little-endian, and any other value is taken as big-endian. Bytes are reversed
  // within each 4-byte value only when the wanted order differs from this machine's.
  if ((order == 1) != little)
    for (size_t i = 0; i < values.size(); ++i) std::swap(bytes[4 * i], bytes[4 * i + 3]), std::swap(bytes[4 * i + 1], bytes[4 * i + 2]);
  return Binhex(bytes.data(), bytes.size());
}

// What photometry was handed.
struct Received {
  // The -1 values in range, major and minor mean the hook never set them. SetUp and the byte-order
  // loop reset the whole struct.
  int calls = 0;
  std::vector<float> values;
  std::vector<int32_t> counts;
  std::vector<int32_t> numbers;
  double range = -1.0;
  int32_t major = -1, minor = -1;
  bool overlap = false;
  std::map<StimulationRecord*, ImagingParams_StelCommProcs> params;
  std::vector<StimulationRecord*> removed;
};
// The hooks below are captureless lambdas, so whatever they record has to go into this file-scope
// object.
Received got;

class StelCommImagingTest : public pgfworld::PgfWorld {
 protected:
  void SetUp() override {
    pgfworld::PgfWorld::SetUp();
    InitModule_BatchComm();
    InitModule_StelCommProcs();
    got = Received{};
    // Saves all nine photometry hooks before a test replaces any of them. TearDown puts each one
    // back, so the next test starts with photometry's own behaviour.
    saved = {Hook_ImagingSetSeriesROI_Photometry, Hook_ImagingSetHisto_Photometry, Hook_ImagingSetRoiRange_Photometry,
             Hook_ImagingCheckVersion_Photometry, Hook_DoEnableOverlapReadout_PhotometryPgf,
             Hook_GetImagingParameters_PhotometryPgf, Hook_SetImagingParameters_PhotometryPgf,
             Hook_ExpandImaging_PhotometryPgf, Hook_RemoveImaging_PhotometryPgf};
  }
  void TearDown() override {
    Hook_ImagingSetSeriesROI_Photometry = saved.roi;
    Hook_ImagingSetHisto_Photometry = saved.histo;
    Hook_ImagingSetRoiRange_Photometry = saved.range;
    Hook_ImagingCheckVersion_Photometry = saved.version;
    Hook_DoEnableOverlapReadout_PhotometryPgf = saved.overlap;
    Hook_GetImagingParameters_PhotometryPgf = saved.get;
    Hook_SetImagingParameters_PhotometryPgf = saved.set;
    Hook_ExpandImaging_PhotometryPgf = saved.expand;
    Hook_RemoveImaging_PhotometryPgf = saved.remove;
    pgfworld::PgfWorld::TearDown();
  }
  // Photometry with imaging on, recording what it is handed.
  static void Record() {
    // Until Record runs, the saved hooks stay in place. The "imaging off" checks depend on their
    // refusals, such as "failed (not active)".
    Hook_ImagingSetSeriesROI_Photometry = [](int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset,
                                             int32_t count, const float* values, StringRef) {
      ++got.calls;
      got.numbers = {group, series, offline ? 1 : 0, rois, offset, count};
      got.values.assign(values, values + count);
      return true;
    };
    Hook_ImagingSetHisto_Photometry = [](int32_t group, int32_t series, int32_t total, int32_t first, int32_t perSweep,
                                         int32_t count, int32_t binWidth, int32_t bins, double yRange,
                                         const int32_t* counts, StringRef) {
      ++got.calls;
      got.numbers = {group, series, total, first, perSweep, count, binWidth, bins};
      got.range = yRange;
      // One histogram holds bins counts, so the block holds count times bins numbers. For example,
      // 2 histograms of 3 bins give 6 counts.
      got.counts.assign(counts, counts + count * bins);
      return true;
    };
    Hook_ImagingSetRoiRange_Photometry = [](double range) { got.range = range; };
    Hook_ImagingCheckVersion_Photometry = [](int32_t major, int32_t minor) {
      got.major = major;
      got.minor = minor;
    };
    Hook_DoEnableOverlapReadout_PhotometryPgf = [](bool on) { got.overlap = on; };
    Hook_GetImagingParameters_PhotometryPgf = [](StimulationRecord* s, ImagingParams_StelCommProcs& p) {
      // The map's operator[] inserts default parameters for a sequence that was never set, so a
      // read always succeeds.
      p = got.params[s];
      return true;
    };
    Hook_SetImagingParameters_PhotometryPgf = [](StimulationRecord* s, const ImagingParams_StelCommProcs& p, bool) {
      got.params[s] = p;
      return true;
    };
    Hook_ExpandImaging_PhotometryPgf = [](StimulationRecord*, StringRef) { return true; };
    Hook_RemoveImaging_PhotometryPgf = [](StimulationRecord* s) { got.removed.push_back(s); };
  }
  // Parses the line, expects the parse to succeed, and then runs the given command handler. The
  // caller reads Error_BatchComm afterwards for the kind of refusal.
  std::string Run(const std::string& line, void (*handler)()) {
    EXPECT_TRUE(GetCommand_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size())))) << line;
    handler();
    return OutputString_BatchComm;
  }

 private:
  struct {
    decltype(Hook_ImagingSetSeriesROI_Photometry) roi;
    decltype(Hook_ImagingSetHisto_Photometry) histo;
    decltype(Hook_ImagingSetRoiRange_Photometry) range;
    decltype(Hook_ImagingCheckVersion_Photometry) version;
    decltype(Hook_DoEnableOverlapReadout_PhotometryPgf) overlap;
    decltype(Hook_GetImagingParameters_PhotometryPgf) get;
    decltype(Hook_SetImagingParameters_PhotometryPgf) set;
    decltype(Hook_ExpandImaging_PhotometryPgf) expand;
    decltype(Hook_RemoveImaging_PhotometryPgf) remove;
  } saved;
};

TEST_F(StelCommImagingTest, VersionsRangeAndOverlapReadout) {
  // Runs with photometry's own hooks still in place, because Record has not yet been called.
  EXPECT_EQ(Run("ImagingGetVersion", ImagingGetVersion_StelCommProcs), "ImagingGetVersion  1, 0");
  Record();
  EXPECT_EQ(Run("Reply_ImagingGetVersion 2, 7", ImagingReplyToGetVersion_StelCommProcs), "");
  EXPECT_EQ(got.major, 2);
  EXPECT_EQ(got.minor, 7);
  // A reply with only one of its two numbers is a syntax error. Nothing reaches the version hook,
  // so major and minor keep 2 and 7.
  EXPECT_EQ(Run("Reply_ImagingGetVersion 2", ImagingReplyToGetVersion_StelCommProcs), "ImagingGetVersion  ");
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);

  EXPECT_EQ(Run("ImagingSetRange 0.25", ImagingSetRange_StelCommProcs), "");
  EXPECT_DOUBLE_EQ(got.range, 0.25);
  EXPECT_EQ(Run("ImagingSetRange wide", ImagingSetRange_StelCommProcs), "ImagingSetRange  ");
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);

  EXPECT_EQ(Run("ImagingSetOverlapReadout 1", ImagingSetOverlapReadout_StelCommProcs),
            "ImagingSetOverlapReadout 1, Done");
  EXPECT_TRUE(got.overlap);
  // An argument of 2 is out of range, so the error is a range error and the overlap flag stays on
  // from the previous line.
  EXPECT_EQ(Run("ImagingSetOverlapReadout 2", ImagingSetOverlapReadout_StelCommProcs),
            "ImagingSetOverlapReadout failed");
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);
  EXPECT_TRUE(got.overlap);
}

TEST_F(StelCommImagingTest, RoiAndHistogramBlocksMustHoldExactlyTheirNumbers) {
  // Imaging off: refused with photometry's reason.
  const std::vector<float> values = {1.5f, -2.25f, 1e6f};
  // Three floats make 12 bytes, which is 24 characters. The fields before the block are group,
  // series, offline, ROI count, offset, value count, byte order and block length.
  std::string block = Block(values, 1);
  EXPECT_EQ(Run("ImagingSetSeriesROI 1, 2, 0, 3, 0, 3, 1, 24," + block, ImagingSetSeriesROI_StelCommProcs),
            "ImagingSetSeriesROI  failed (not active)");

  Record();
  struct Case {
    std::string line;
    uint8_t error;
  };
  // The histogram line states 2 histograms of 4 bins, which is 8 counts or 64 characters. Its
  // block holds 6 counts, which is 48 characters, and the stated length of 48 matches the block
  // rather than the count.
  const Case refused[] = {
      // One character short of the stated length.
      {"ImagingSetSeriesROI 1, 2, 0, 3, 0, 3, 1, 24," + block.substr(0, 23), ErrorRange_BatchComm},
      // Four values stated, three in the block.
      {"ImagingSetSeriesROI 1, 2, 0, 3, 0, 4, 1, 24," + block, ErrorRange_BatchComm},
      {"ImagingSetSeriesROI 1, 2, 0, 7, 0, 3, 1, 24," + block, ErrorRange_BatchComm},
      {"ImagingSetSeriesROI 1, 2, 0, 3, 0, 3, 1", ErrorSyntax_BatchComm},
      // Two histograms of four bins stated, six counts in the block.
      {"ImagingSetHisto 1, 2, 4, 0, 2, 2, 5, 4, 100, 1, 48," + Block(std::vector<int32_t>(6, 1), 1),
       ErrorRange_BatchComm},
  };
  for (const Case& c : refused) {
    // The handler is picked by the command prefix. Only the absence of "Done" in the reply is
    // checked, because the exact refusal is given by the error code.
    EXPECT_EQ(Run(c.line, c.line.rfind("ImagingSetHisto", 0) == 0 ? ImagingSetHisto_StelCommProcs
                                                                 : ImagingSetSeriesROI_StelCommProcs)
                  .find("Done"),
              std::string::npos)
        << c.line;
    EXPECT_EQ(Error_BatchComm, c.error) << c.line;
  }
  // No refused line reached either hook.
  EXPECT_EQ(got.calls, 0);

  // Either byte order arrives as this machine's numbers.
  for (int order : {0, 1}) {
    // Record is called again after the reset, because got is replaced wholesale and the hooks must
    // keep writing into it.
    got = Received{};
    Record();
    block = Block(values, order);
    EXPECT_EQ(Run("ImagingSetSeriesROI 1, 2, 1, 3, 0, 3, " + std::to_string(order) + ", 24," + block,
                  ImagingSetSeriesROI_StelCommProcs),
              "ImagingSetSeriesROI  Done")
        << order;
    EXPECT_EQ(got.numbers, (std::vector<int32_t>{1, 2, 1, 3, 0, 3}));
    EXPECT_EQ(got.values, values);

    // A negative count and a count above 16 bits check that all four bytes are decoded in both
    // orders. The line states 2 histograms of 3 bins, matching these six counts.
    const std::vector<int32_t> counts = {0, 1, 2, 300, -4, 65536};
    const std::string histo = Block(counts, order);
    EXPECT_EQ(Run("ImagingSetHisto 1, 2, 4, 0, 2, 2, 5, 3, 100, " + std::to_string(order) + ", 48," + histo,
                  ImagingSetHisto_StelCommProcs),
              "ImagingSetHisto  Done");
    EXPECT_EQ(got.numbers, (std::vector<int32_t>{1, 2, 4, 0, 2, 2, 5, 3}));
    EXPECT_DOUBLE_EQ(got.range, 100.0);
    EXPECT_EQ(got.counts, counts);
  }
}

TEST_F(StelCommImagingTest, PrimingSetsTheSequencesImagingParameters) {
  // Imaging off: no imaging channel to set.
  EXPECT_EQ(Run("ImagingSetSeqROI Test, 2", ImagingSetSeqROI_StelCommProcs), "ImagingSetSeqROI  failed");
  EXPECT_EQ(Run("ImagingSetSeqROI Nope, 2", ImagingSetSeqROI_StelCommProcs), "ImagingSetSeqROI  not_found");
  EXPECT_EQ(Run("ImagingPrimeSeq Test, ET1=0.01", ImagingPrimeSeq_StelCommProcs), "ImagingPrimeSeq  failed");

  Record();
  StimulationRecord* test = Seq(1);
  // ROT=1m reads back as 1.00000E-03, and RP=12.4 reads back as 12 cycles, as checked further
  // down.
  EXPECT_EQ(Run("ImagingPrimeSeq Test, WL1=340, WL2=380, WL3=0, SWT=0.5, ET1=0.01, ET2=0.02, ET3=0, ROT=1m, "
                "CT=0.1, AL=1, RP=12.4, ROI=3",
                ImagingPrimeSeq_StelCommProcs),
            "ImagingPrimeSeq  Done");
  EXPECT_DOUBLE_EQ(got.params[test].StartWaitTime, 0.5);
  EXPECT_EQ(Run("ImagingGetParams Test", ImagingGetParams_StelCommProcs),
            "ImagingGetParams  \"Test\", 3.40000E+02, 3.80000E+02, 0.00000E+00, 1.00000E-02, 2.00000E-02,"
            " 0.00000E+00, 1.00000E-03, 1.00000E-01,1,12,3");

  // Not during a series or a protocol, nor in a read-only pool: the sequence stays.
  for (bool* busy : {&State_StimBase.Acquiring, &State_StimBase.ProtocolRunning, &State_StimBase.PgfReadOnly}) {
    *busy = true;
    EXPECT_EQ(Run("ImagingPrimeSeq Test, ET1=0, ET2=0, ET3=0, RP=3", ImagingPrimeSeq_StelCommProcs),
              "ImagingPrimeSeq  failed");
    *busy = false;
  }
  EXPECT_EQ(got.params[test].Cycles, 12);
  EXPECT_TRUE(got.removed.empty());

  // A key not in the list: the sequence stays as it was, a range given before it holds.
  const ImagingParams_StelCommProcs before = got.params[test];
  // Keys are applied in order, so RANGE=7 reaches photometry before FOO is refused. The sequence's
  // parameters, however, are not stored, which is why WL1 keeps its old value.
  EXPECT_EQ(Run("ImagingPrimeSeq Test, RANGE=7, WL1=1, FOO=3", ImagingPrimeSeq_StelCommProcs), "ImagingPrimeSeq  ");
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);
  EXPECT_DOUBLE_EQ(got.range, 7.0);
  EXPECT_DOUBLE_EQ(got.params[test].Wavelength[0], before.Wavelength[0]);
  // A key with no value is a syntax error.
  Run("ImagingPrimeSeq Test, WL1", ImagingPrimeSeq_StelCommProcs);
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);

  // No exposure at all removes imaging from the sequence.
  EXPECT_EQ(Run("ImagingPrimeSeq Test, ET1=0, ET2=0, ET3=0", ImagingPrimeSeq_StelCommProcs), "ImagingPrimeSeq  Done");
  EXPECT_EQ(got.removed, std::vector<StimulationRecord*>{test});
  EXPECT_EQ(Run("ImagingGetParams Nope", ImagingGetParams_StelCommProcs), "ImagingGetParams  not_found");
  // A GetParams line with no sequence name is a syntax error.
  Run("ImagingGetParams", ImagingGetParams_StelCommProcs);
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);
}

}  // namespace
