/*
 * Tests the readers of the keywords that follow ";" in a trace-math text: NAME, YRANGE, TCOUNT,
 * TCKIND, XSTART/XTRACE, NOCONT, Flush, NOLOCKIN, copied Y-ranges, mode switches and SLAVE. It
 * also tests the default operand resolver. Each test builds traces or stimulation sequences
 * through the ReplaySet fixture, here called TraceKeywords, then calls one reader on a text. It
 * checks the fields that reader sets and the message it writes, where an empty message means no
 * error. Texts reach the readers as ConstStringRef values made by Ref.
 */
#include <gtest/gtest.h>

#include <string>

#include "acquisition/TraceMath.h"
#include "datafiles/tests/ReplaySet.h"

namespace {

using TraceKeywords = ReplaySet;

// The reference points into the string's buffer. Calls such as Ref(c.text) build a temporary
// std::string that lives only until the end of the enclosing call, so the result must not be
// stored.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// strnlen stops at the end of the fixed Label array, so a label with no terminator still converts.
// The long NAME case expects the label cut to its first 31 characters.
std::string Label(const TraceRecord& t) { return std::string(t.Label, strnlen(t.Label, sizeof t.Label)); }

}  // namespace

TEST_F(TraceKeywords, NameAndYRangeSetTheTraceAndReportMalformedValues) {
  // Both messages are checked for every row. An empty expected message means that reader found
  // nothing wrong, including when its keyword is absent.
  struct Case {
    const char* text;
    const char* label;        // after NAME
    double range;             // after YRANGE=
    const char* nameMessage;
    const char* rangeMessage;
  };
  // Rows that leave a value unset expect the defaults from InitializeTrace_TreeTools(trace, 1),
  // which are label "Trace1" and range 1.0. "YRANGE=0" also keeps 1.0, and "5m" reads as 5 × 0.001
  // = 0.005. Keywords match in either case and in any order.
  const Case cases[] = {
      {";NAME=\"Imem\",YRANGE=2", "Imem", 2.0, "", ""},
      {";name=\"low\",yrange=2", "low", 2.0, "", ""},
      {"YRANGE=5,NAME=\"x\"", "x", 5.0, "", ""},
      {"YRANGE=0", "Trace1", 1.0, "", ""},
      {"YRANGE=5m", "Trace1", 0.005, "", ""},
      {"YRANGE=5x", "Trace1", 1.0, "", "Math. Error: illegal terminator (\"x\") of YRANGE= (legal: comma or string end)."},
      {"YRANGE=", "Trace1", 1.0, "", "Math. Error: syntax error in value of YRANGE=."},
      {"NAME=label", "Trace1", 1.0, "Math. Error: syntax error in NAME (no start quote).", ""},
      {"NAME \"a\"", "Trace1", 1.0, "Math. Error: syntax error in NAME (not followed by \"=\").", ""},
      {"NAME=\"open", "Trace1", 1.0, "Math. Error: syntax error in NAME (no end quote).", ""},
      {"NAME=\"a label of more than thirty-one characters\"", "a label of more than thirty-one", 1.0, "", ""},
  };
  for (const Case& c : cases) {
    TraceRecord trace{};
    // A fresh trace per row keeps one row's label or range from leaking into the next.
    InitializeTrace_TreeTools(trace, 1);
    char message[128] = "";
    GetName_TraceMath(&trace, Ref(c.text), message);
    EXPECT_EQ(std::string(message), c.nameMessage) << c.text;
    // The same buffer is reused without clearing. Rows with a NAME error but an empty range
    // message therefore show that GetYRange_TraceMath overwrites the message.
    GetYRange_TraceMath(&trace, Ref(c.text), message);
    EXPECT_EQ(std::string(message), c.rangeMessage) << c.text;
    EXPECT_EQ(Label(trace), c.label) << c.text;
    EXPECT_DOUBLE_EQ(trace.YRange, c.range) << c.text;
  }
  // The editor's check of a text with keywords but no leading ";".
  char message[128] = "";
  // Without a leading ";" the text is parsed as an expression, and the letter N is not an operand.
  EXPECT_FALSE(Compute_TraceMath(Ref("NAME=\"x\""), nullptr, 1, nullptr, true, message));
  EXPECT_EQ(std::string(message), "Math. Error: illegal character.");
}

TEST_F(TraceKeywords, CountKindParametricAndFlags) {
  char message[128] = "";
  EXPECT_EQ(GetTraceID_TraceMath(Ref(";TCOUNT=33"), message), 33);
  EXPECT_EQ(GetTraceID_TraceMath(Ref(";TCOUNT=0"), message), 0);
  EXPECT_EQ(GetTraceID_TraceMath(Ref(";tcount=3,NAME=\"a\""), message), 3);
  // A malformed count yields 0 and a message. Text with no TCOUNT also yields 0.
  EXPECT_EQ(GetTraceID_TraceMath(Ref(";TCOUNT=3x"), message), 0);
  EXPECT_NE(std::string(message), "");
  EXPECT_EQ(GetTraceID_TraceMath(Ref(""), message), 0);

  TraceRecord trace{};
  InitializeTrace_TreeTools(trace, 1);
  // TCKIND(kind,enumerator) fills both fields. The malformed rows below must leave kind 7 from
  // this call.
  GetTraceKind_TraceMath(&trace, Ref(";TCKIND(7,2)"), message);
  EXPECT_EQ(std::string(message), "");
  EXPECT_EQ(trace.TcKind, 7);
  EXPECT_EQ(trace.TcEnumerator, 2);
  struct KindCase {
    const char* text;
    const char* message;
  };
  const KindCase kinds[] = {{";TCKIND(x,2)", "Math. Error: converting trace kind failed."},
                            {";TCKIND(3 2)", "Math. Error: comma missing."},
                            {";TCKIND(3,)", "Math. Error: converting trace enumeration failed."},
                            {";TCKIND(3,4", "Math. Error: \")\" missing."}};
  for (const KindCase& c : kinds) {
    GetTraceKind_TraceMath(&trace, Ref(c.text), message);
    EXPECT_EQ(std::string(message), c.message) << c.text;
    EXPECT_EQ(trace.TcKind, 7) << "a malformed keyword leaves the trace";
  }

  trace.XStartUsed = false;
  // XSTART=T sets the flag, and XTRACE=3 stores the trace count with TraceAuxByte 0.
  IsParametric_TraceMath(&trace, Ref(";XSTART=T,XTRACE=3"), message);
  EXPECT_TRUE(trace.XStartUsed);
  EXPECT_EQ(trace.TraceAuxInt, 3);
  EXPECT_EQ(trace.TraceAuxByte, 0);
  trace.TraceAuxByte = 1;
  // XSTART=X leaves XStartUsed alone, and without XTRACE the byte keeps the 1 set just above.
  IsParametric_TraceMath(&trace, Ref(";XSTART=X"), message);
  EXPECT_TRUE(trace.XStartUsed) << "XSTART=X leaves the flag";
  EXPECT_EQ(trace.TraceAuxByte, 1);
  // Lower-case f clears the flag. XTRACE=0 sets TraceAuxInt 0 and TraceAuxByte 0.
  IsParametric_TraceMath(&trace, Ref(";xstart=f,xtrace=0"), message);
  EXPECT_FALSE(trace.XStartUsed);
  EXPECT_EQ(trace.TraceAuxInt, 0);
  EXPECT_EQ(trace.TraceAuxByte, 0) << "XTRACE=0: a parametric x-trace";

  // NOCONT only sets Delayed, so the later text without it leaves Delayed true.
  GetNoCont_TraceMath(&trace, Ref(";nocont"));
  EXPECT_TRUE(trace.Delayed);
  GetNoCont_TraceMath(&trace, Ref(";"));
  EXPECT_TRUE(trace.Delayed) << "never cleared";
  // Flush is found after the expression part, following the ";".
  EXPECT_TRUE(GetFlush_TraceMath(Ref("T1;Flush")));
  EXPECT_FALSE(GetFlush_TraceMath(Ref("T1")));
  EXPECT_TRUE(AllowLockIn_TraceMath(&trace, Ref("")));
  EXPECT_FALSE(AllowLockIn_TraceMath(&trace, Ref(";NOLOCKIN")));
}

// The first number selects a trace of the same sweep and the second scales its range. For example,
// YRANGE(1,0.5) gives 4.0 × 0.5 = 2.0.
TEST_F(TraceKeywords, CopyYRangeTakesTheRangeOfAnotherTraceOfTheSweep) {
  void* sweep = Sweep(Series(Group()));
  TraceRecord* first = Trace(sweep, 1);
  TraceRecord* second = Trace(sweep, 2);
  first->YRange = 4.0;
  char message[128] = "";
  CopyYRange_TraceMath(second, Ref(";YRANGE(1,0.5)"), message);
  EXPECT_EQ(std::string(message), "");
  EXPECT_DOUBLE_EQ(second->YRange, 2.0);
  CopyYRange_TraceMath(second, Ref(";YRANGE(7,2)"), message);
  EXPECT_EQ(std::string(message), "Math. Error: trace count points to no trace.");
  // A null trace is passed where the text is rejected before any trace is needed.
  CopyYRange_TraceMath(nullptr, Ref(";YRANGE(33,2)"), message);
  EXPECT_EQ(std::string(message), "Math. Error: illegal trace count.");
  CopyYRange_TraceMath(nullptr, Ref(";YRANGE(3;2)"), message);
  EXPECT_EQ(std::string(message), "Math. Error: comma missing.");
  CopyYRange_TraceMath(nullptr, Ref(";YRANGE(3,q)"), message);
  EXPECT_EQ(std::string(message), "Math. Error: converting Y-range factor failed.");
}

TEST_F(TraceKeywords, ModeSwitchNeedsOneChannelAndTheWordOutput) {
  // segment is the signed switch segment: positive for VC-SWITCH, negative for CC-SWITCH
  // (CC-SWITCH=2 gives -2), and 0 when nothing is switched.
  struct Case {
    const char* first;
    const char* second;
    uint8_t secondDac;
    bool ok;
    int32_t segment;
    const char* message;
  };
  // With both keywords on one channel, the VC value 3 wins. A switch on each channel fails, and so
  // does a switch whose linked channel 2 has DacMode 1. A text with no switch succeeds even with
  // DacMode 1.
  const Case cases[] = {
      {";VC-SWITCH=3", "", 2, true, 3, ""},
      {";CC-SWITCH=2", "", 2, true, -2, ""},
      {";VC-SWITCH=3,CC-SWITCH=2", "", 2, true, 3, ""},
      {";VC-SWITCH=3", ";CC-SWITCH=2", 2, false, 3, "Mode switch error: only one channel can have switch instruction."},
      {";VC-SWITCH=3", "", 1, false, 3, "Mode switch error: switch instruction requires \"Dig-out (word)\"."},
      {";VC-SWITCH=x", "", 2, false, 0, "Mode switch error: cannot decode switch segment."},
      {"", "", 1, true, 0, ""},
  };
  for (const Case& c : cases) {
    // Each row gets a new two-channel sequence. Channel 1 links to channel 2, whose DacMode
    // decides whether the switch is allowed.
    const int32_t entry = AddSequence(2);
    StimulationRecord* seq = Sequence_Stim(Trees().StimRoot, entry);
    Channel_Stim(seq, 1)->LinkChannel = 2;
    Channel_Stim(seq, 1)->DacMode = 1;
    Assign_Strings(Channel_Stim(seq, 1)->BuildInstruction, Ref(c.first));
    Assign_Strings(Channel_Stim(seq, 2)->BuildInstruction, Ref(c.second));
    Channel_Stim(seq, 2)->DacMode = c.secondDac;
    int32_t channel = -1, segment = -1;
    char message[128] = "";
    EXPECT_EQ(SwitchMode_TraceMath(seq, channel, segment, message), c.ok) << c.first << " / " << c.second;
    EXPECT_EQ(segment, c.segment) << c.first;
    EXPECT_EQ(std::string(message), c.message) << c.first;
    // The reported channel is checked only when a switch was found. It equals channel 1's
    // LinkChannel.
    if (c.segment != 0 && c.ok) {
      EXPECT_EQ(channel, 2);
    }
  }
}

TEST_F(TraceKeywords, SlaveStopsContinuousRecordingOnlyWhileTheBatchLinkIsActive) {
  const int32_t entry = AddSequence(1);
  StimulationRecord* seq = Sequence_Stim(Trees().StimRoot, entry);
  Assign_Strings(Channel_Stim(seq, 1)->BuildInstruction, ";SLAVE");
  // Continuous recording is refused only when BatchCommKind is 1 and the batch link is active. The
  // first two checks each leave out one of these conditions.
  Settings_Setup.BatchCommKind = 0;
  State_StimBase.BatchActive = true;
  EXPECT_TRUE(AllowContinuous_TraceMath(seq));
  Settings_Setup.BatchCommKind = 1;
  State_StimBase.BatchActive = false;
  EXPECT_TRUE(AllowContinuous_TraceMath(seq));
  State_StimBase.BatchActive = true;
  EXPECT_FALSE(AllowContinuous_TraceMath(seq));
  // With AdcMode 0 the channel's ";SLAVE" is no longer consulted.
  Channel_Stim(seq, 1)->AdcMode = 0;
  EXPECT_TRUE(AllowContinuous_TraceMath(seq)) << "a channel without a trace is not asked";
}

// The default resolver finds the operands among the sweep's traces by their
// trace count and uses their samples in memory.
TEST_F(TraceKeywords, TheDefaultResolverComputesFromTheSweepsTraces) {
  // Initialising the module installs the default resolver, which finds operands by trace count in
  // the given sweep.
  InitModule_TraceMath();
  void* sweep = Sweep(Series(Group()));
  // With T1 = 1..4 and T2 = 10..40, the expression T2-T1*2 gives 10-2 = 8, 20-4 = 16, and so on
  // into trace 3.
  std::vector<float> one{1, 2, 3, 4}, two{10, 20, 30, 40}, out(4, 0.0f);
  TraceRecord* traces[3] = {Trace(sweep, 1), Trace(sweep, 2), Trace(sweep, 3)};
  std::vector<float>* data[3] = {&one, &two, &out};
  for (int32_t k = 0; k < 3; ++k) {
    // The traces borrow the vectors' storage. The pointers are cleared at the end so the sweep
    // does not keep pointers to the destroyed vectors.
    traces[k]->SampleBuffer = data[k]->data();
    traces[k]->LoadedPoints = 4;
  }
  char message[128] = "";
  ASSERT_TRUE(Compute_TraceMath(Ref("T2-T1*2"), nullptr, 3, static_cast<SweepRecord*>(sweep), true, message))
      << message;
  EXPECT_EQ(out, (std::vector<float>{8, 16, 24, 32}));
  // The sweep has only three traces, so operand T4 cannot be resolved.
  EXPECT_FALSE(Compute_TraceMath(Ref("T4"), nullptr, 3, static_cast<SweepRecord*>(sweep), true, message));
  EXPECT_EQ(std::string(message), "Trace-4 not found");
  for (TraceRecord* t : traces) t->SampleBuffer = nullptr;
}
