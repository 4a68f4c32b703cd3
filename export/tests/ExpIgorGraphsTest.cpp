#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExportFile.h"
#include "ExportSet.h"
#include "acquisition/TraceBuffer.h"
#include "acquisition/TraceBufferInternal.h"
#include "export/ExpIgor.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The Igor export's graphs beyond one trace per curve: trace buffers shown
// with the traces, parametric pairs and the layout's page size.
class IgorGraphs : public ExportSet {
 protected:
  void SetUp() override {
    ExportSet::SetUp();
    InitModule_TraceBuffer();
    Settings_Setup.ExportTarget = Igor_Export;
    Settings_Setup.IgorGraph = true;
    Settings_Setup.IgorMode = 2;
  }
  void TearDown() override {
    InitModule_TraceBuffer();
    ExportSet::TearDown();
  }
  // Trace buffer 1 holds values, described like trace and labelled label.
  void FillBuffer(const TraceRecord& like, const std::vector<float>& values, const char* label) {
    ASSERT_TRUE(FirstUse_TraceBuffer());
    auto* samples = static_cast<float*>(BufferInstance_TraceBuffer[0]);
    std::copy(values.begin(), values.end(), samples);
    Current_TraceBuffer[0].points = int32_t(values.size());
    Inherit_TraceBuffer(0, like);
    Assign_Strings(Current_TraceBuffer[0].origin.Label, ConstStringRef(label, int32_t(std::strlen(label))));
    ASSERT_TRUE(Loaded_TraceBuffer(Index_TraceBuffer(0)));
    DisplaySlot& slot = State_StimBase.Displays[Index_TraceBuffer(0)];
    slot.Xstart = 0.0;
    slot.Xend = double(values.size() - 1) * like.XInterval;
  }
};

// A shown trace buffer becomes a wave of a legal name before the traces, and
// every new graph shows it beside its first wave; as text and as binary wave.
TEST_F(IgorGraphs, TraceBufferWaveAndItsGraphLines) {
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  TraceRecord* t = Named(Trace(sweep, 1, {1, 2, 3}), "I-mon");
  FillBuffer(*t, {7, 8, 9}, "I-mon 2");
  for (const uint8_t mode : {uint8_t(2), uint8_t(1)}) {
    SCOPED_TRACE(mode);
    Settings_Setup.IgorMode = mode;
    const std::string path = folder / "tbuf.itx";
    Export(sweep, path);
    EXPECT_STREQ(Error_ExpBase, "");
    EXPECT_EQ(RunPython("itx_check.py", path),
              "tbuf_I_mon_2 n=3 x0=0 dx=0.001 unit=s values=7 8 9\n"
              "tbuf_1_1_1_1 n=3 x0=0 dx=0.001 unit=s values=1 2 3\n");
    const std::string text = Read(path);
    EXPECT_TRUE(Has(text, "\nX AppendToGraph/W=tbuf_1_1_1g tbuf_I_mon_2\n"
                          "X ModifyGraph offset( tbuf_I_mon_2 ) = { leftx( $WaveName(\"tbuf_1_1_1g\",0,1) ), 0}\n"
                          "X ModifyGraph mode(tbuf_I_mon_2)="))
        << text;
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "tbuf_Waves/tbuf_I_mon_2.ibw"));
}

// The info file describes where the traces lie in the data file; a shown
// trace buffer lies nowhere there, so it comes as a wave of its own.
TEST_F(IgorGraphs, InfoFileCarriesTheShownTraceBuffer) {
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  TraceRecord* t = Named(Trace(sweep, 1, {1, 2, 3}), "I-mon");
  Settings_Setup.ExportTarget = InfoFile_Export;
  const std::string path = folder / "tbuf.inf";
  Export(sweep, path);
  EXPECT_STREQ(Error_ExpBase, "");
  EXPECT_FALSE(Has(Read(path), "tbuf_I_mon_2"));
  FillBuffer(*t, {7, 8, 9}, "I-mon 2");
  Export(sweep, path);
  EXPECT_STREQ(Error_ExpBase, "");
  const std::string text = Read(path);
  EXPECT_TRUE(Has(text, "\nWAVES tbuf_I_mon_2\nBEGIN\n 7.000000000E+00\n 8.000000000E+00\n 9.000000000E+00\nEND\n"
                        "X SetScale/P x, 0.000000000E+00,  1.000000000E-03,\"s\", tbuf_I_mon_2\n"))
      << text;
  // The trace's own block still says where its samples lie.
  EXPECT_TRUE(Has(text, "\nTRACE\n")) << text;
}

// A parametric pair: both waves are written, neither gets a graph of its
// own, and one graph shows Y against X; a trace of the pair as target
// brings its partner.
TEST_F(IgorGraphs, ParametricPairGetsOneGraphOfYAgainstX) {
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  TraceRecord* x = Named(Trace(sweep, 1, {1, 2, 3}), "V-mon", "V");
  TraceRecord* y = Named(Trace(sweep, 2, {4, 5, 6}), "I-mon");
  x->TraceAuxByte = y->TraceAuxByte = 0;
  x->TraceAuxInt = 0;
  y->TraceAuxInt = x->TraceCount;
  for (void* target : {sweep, static_cast<void*>(x)}) {
    const std::string path = folder / "pair.itx";
    Export(target, path);
    EXPECT_STREQ(Error_ExpBase, "");
    EXPECT_EQ(RunPython("itx_check.py", path),
              "pair_1_1_1_1 n=3 x0=0 dx=0.001 unit=s values=1 2 3\n"
              "pair_1_1_1_2 n=3 x0=0 dx=0.001 unit=s values=4 5 6\n");
    const std::string text = Read(path);
    EXPECT_TRUE(Has(text, "X DoWindow/C pair_1_1_1_2g\n"
                          "X TextBox/N=pair_1_1_1_2gLabel/F=0/A=LT/Y=0 \"pair_1_1_1_2 vs pair_1_1_1_1\"\n"
                          "X AppendToGraph pair_1_1_1_2 vs pair_1_1_1_1\n"))
        << text;
    EXPECT_FALSE(Has(text, "X Note ")) << text;
    EXPECT_EQ(text.find("X Display "), text.rfind("X Display ")) << text;
  }
}

// With layouts and dialogs, the page size is asked until it lies in 1 to 32;
// the answer stays, and a cancel ends the export before any file is made.
TEST_F(IgorGraphs, GraphsPerPageAreAskedUntilValid) {
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  Named(Trace(sweep, 1, {1, 2, 3}), "I-mon");
  Settings_Setup.IgorLayout = true;
  Settings_Setup.GraphsPerPage = 40;
  State_StimBase.Interactive = true;
  const std::string path = folder / "lays.itx";
  PushPath_UiResponder(path);
  PushButton_UiResponder(1);  // the range alert
  PushText_UiResponder("0");
  PushButton_UiResponder(1);
  PushText_UiResponder("4");
  Export(sweep, path);
  EXPECT_STREQ(Error_ExpBase, "Graphs per page must be >= 1 and <= 32 !");
  EXPECT_EQ(Settings_Setup.GraphsPerPage, 4);
  int asked = 0;
  for (const AskedQuestion& q : Asked_UiResponder()) asked += Has(q.message, "How many graphs per page?") ? 1 : 0;
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(Has(Read(path), ", height(lays_1_1_1g)=166\n")) << Read(path);

  std::filesystem::remove(path);
  PushPath_UiResponder(path);
  PushCancel_UiResponder();
  Export(sweep, path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Settings_Setup.GraphsPerPage, 4);
}
