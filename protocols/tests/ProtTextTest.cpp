#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "protocols/ProtDecode.h"
#include "protocols/tests/ProtRandom.h"
#include "protocols/tests/ProtWorld.h"
#include "remote/MacrosTools.h"

namespace {

class ProtText : public ProtWorld {
 protected:
  void SetUp() override {
    ProtWorld::SetUp();
    InitModule_MacrosTools();
  }
};

}  // namespace

// Every type, in the patch-clamp and the potentiostat program: a random event
// written, read back and written again gives the same line.
TEST_F(ProtText, EveryTypeReadsBackToTheSameLine) {
  for (uint8_t kind : {KindPatchClamp_StimBase, KindAnalysis_StimBase, KindPotentiostat_StimBase}) {
    ProgramKind_StimBase = kind;
    Randomizer random(1234u + kind);
    ProtocolRecord* p = Pool();
    int32_t tested = 0, tooLong = 0;
    for (int32_t round = 0; round < 40; ++round) {
      for (uint8_t type = 0; type < EventTypes_ProtTree; ++type) {
        ProtocolEventRecord original;
        random.Fill(original, type);
        const std::string first = Write(&original);
        // A line a file cannot hold is refused by the writer of the file.
        if (first.size() > size_t(MaxLineLength_ProtDecode)) {
          ++tooLong;
          continue;
        }
        ++tested;
        int32_t level = 0;
        ProtocolEventRecord* read = Read(p, first, level);
        ASSERT_EQ(read->Type, type) << first;
        EXPECT_EQ(Write(read), first) << "kind " << int(kind) << ", type " << int(type);
        void* record = read;
        Delete_Tree(tree, record);
      }
    }
    EXPECT_GT(tested, 30 * tooLong);
    Shutdown_Tree(tree);
    tree = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
  }
}

// Lines as people and older versions wrote them.
TEST_F(ProtText, LinesOfTheOlderAndLooserKinds) {
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  bool ok = false;
  ProtocolEventRecord* ev = Read(p, "   #series    ( 100.0m): \"IV\",\"lab\",\"c\"", level, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ev->Type, SeriesEvent_ProtTree);
  EXPECT_TRUE(ev->Skip);
  EXPECT_DOUBLE_EQ(ev->Delay, 0.1);
  EXPECT_STREQ(ev->P.Series.Sequence, "IV");

  Read(p, "Beep", level, &ok);
  EXPECT_FALSE(ok);
  ev = Read(p, "SweepMark   ( 0.000s): \"x\"", level, &ok);
  EXPECT_EQ(ev->Type, SweepLabelEvent_ProtTree);
  EXPECT_STREQ(ev->Name, "SweepLabel");
  ev = Read(p, "Whatever  ( 0.000s)", level, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ev->Type, InvalidEvent_ProtTree);
  EXPECT_STREQ(ev->Name, "Invalid");
  EXPECT_NE(Notebook().find("invalid event."), std::string::npos);
  ev = Read(p, ";", level, &ok);
  EXPECT_TRUE(ok && ev->Type == CommentEvent_ProtTree && ev->Skip && ev->P.Text.Text[0] == 0);

  // A Wait takes the delay in its parentheses into its time.
  ev = Read(p, "Wait   ( 1.000s): rel 2.000s", level);
  EXPECT_EQ(ev->P.Wait.Kind, WaitRelative_ProtTree);
  EXPECT_DOUBLE_EQ(ev->P.Wait.Time, 3.0);
  EXPECT_EQ(ev->Delay, 0.0);
  // An Acquire line keeps its final ", ".
  ev = Read(p, "Acquire  ( 0.000s): Write=ON, ", level);
  EXPECT_TRUE(ev->P.Acquire.WriteGiven && ev->P.Acquire.WriteOn);
  EXPECT_EQ(Write(ev).substr(Write(ev).size() - 2), ", ");
  EXPECT_EQ(Write(ev, false), "  1:  Acquire: Write=ON, ");
  // A holding current without a mode word stays a current.
  ev = Read(p, "Amplifier  ( 0.000s): Ih= 10.000pA", level);
  EXPECT_NE(Write(ev).find("Ih=  10.000pA"), std::string::npos) << Write(ev);
}

// The strings of the text: where a quote ends a strict text, a loose text's
// end, and the messages of the reader.
TEST_F(ProtText, StrictAndLooseStrings) {
  struct Case {
    const char* line;
    bool loose;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"\"x\"y\"\", more", false, true, "x\"y\""},  // the second quote is followed by a letter
      {"\"a\"b\"\"", false, true, "a\"b\""},
      {"\"ab\" ", true, true, "ab"},           // a final quote and one blank go
      {"\"a\"b\"", true, true, "a\"b"},
      {"\"never closed", false, false, ""},
      {"\"never closed", true, false, ""},
      {"\"0123456789\"", false, false, ""},      // longer than its field of 8
      {"word, next", false, true, "word"},
      {"two wds", true, true, "two wds"},
  };
  for (const Case& c : cases) {
    char field[9] = "";
    int32_t pos = 0;
    EXPECT_EQ(GetString_ProtEncode(nullptr, nullptr, pos, StringRef(field, 8),
                                   ConstStringRef(c.line, int32_t(std::strlen(c.line))), 7, c.loose),
              c.ok)
        << c.line;
    if (c.ok) {
      EXPECT_STREQ(field, c.text) << c.line;
    }
  }
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("Protocol line[7]:  missing end quotes."), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Protocol line[7]:  string too long."), std::string::npos) << notebook;
}

TEST_F(ProtText, IfConditions) {
  struct Case {
    const char* condition;
    uint8_t left, leftIndex, comparison, right, rightIndex;
    double constant, tolerance;
  };
  const Case cases[] = {
      {"Dig-2 = HIGH", 1, 2, 4, 5, 0, 1.0, 0.0},
      {"Value-3 = Value-4 +/- 0.1", 4, 2, 4, 4, 3, 0.0, 0.1},
      {"ABS( AD-1 ) > 1.5", 0, 1, 2, 5, 0, 1.5, 0.0},
      {"Analysis-1 <> 2.000m +/- 1.000m", 3, 0, 5, 5, 0, 0.002, 0.001},
      {"Ecell < Icell", 2, 1, 1, 2, 0, 0.0, 0.0},
      {"SweepCount MOD 3", 8, 0, 6, 5, 0, 3.0, 0.0},
      {"SeriesName contains not \"IV\"", 15, 0, 1, 5, 0, 0.0, 0.0},
      {"TRUE", 17, 0, 0, 5, 0, 0.0, 0.0},
  };
  ProtocolRecord* p = Pool();
  for (const Case& c : cases) {
    int32_t level = 0;
    ProtocolEventRecord* ev = Read(p, std::string("IF  ( 0.000s): ") + c.condition, level);
    const ProtIfParams& f = ev->P.If;
    EXPECT_EQ(f.LeftSource, c.left) << c.condition;
    EXPECT_EQ(f.LeftIndex, c.leftIndex) << c.condition;
    EXPECT_EQ(f.Comparison, c.comparison) << c.condition;
    EXPECT_EQ(f.RightSource, c.right) << c.condition;
    EXPECT_EQ(f.RightIndex, c.rightIndex) << c.condition;
    EXPECT_NEAR(f.Constant, c.constant, 1e-12) << c.condition;
    EXPECT_NEAR(f.Tolerance, c.tolerance, 1e-12) << c.condition;
    EXPECT_EQ(level, 1) << "IF raises the level of what follows";
  }
}

// The nesting level: IF and REPEAT open a block, the END events close only
// their own kind, and a misplaced one says so and changes nothing.
TEST_F(ProtText, BlockLevelsAndTheirChecks) {
  ProtocolRecord* p = Pool();
  struct Step {
    const char* line;
    int16_t eventLevel;
    int32_t levelAfter;
  };
  const Step steps[] = {
      {"IF  ( 0.000s): TRUE", 0, 1},
      {"REPEAT  ( 0.000s): 3 x 1.000s", 1, 2},
      {"END_IF", 2, 2},  // the nearest open block is the REPEAT
      {"END_REPEAT", 2, 1},
      {"ELSE  ( 0.000s)", 1, 1},
      {"END_IF", 1, 0},
      {"ELSE  ( 0.000s)", 0, 0},
      {"END_REPEAT", 0, 0},
  };
  int32_t level = 0;
  for (const Step& s : steps) {
    ProtocolEventRecord* ev = Read(p, s.line, level);
    EXPECT_EQ(ev->Level, s.eventLevel) << s.line;
    EXPECT_EQ(level, s.levelAfter) << s.line;
  }
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("Protocol \"P->END_IF\", line[1]:  EndIf without If."), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Else without If."), std::string::npos);
  EXPECT_NE(notebook.find("EndRepeat without Repeat."), std::string::npos);
  // The printed level: END and ELSE one less than their own.
  char text[256] = "";
  DecodeEvent_ProtASCII(static_cast<ProtocolEventRecord*>(Get_Tree(p, 4)), 0, 2, text, true);
  EXPECT_STREQ(text, "   END_REPEAT");
}

// The elements the Parts single out, each read back from its written form.
TEST_F(ProtText, ElementsReadBack) {
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  ProtocolEventRecord* ev = Read(p, "Series  ( 0.000s): avg=4,adjust,\"IV\",\"\",\"\"", level);
  EXPECT_TRUE(ev->P.Series.AveragesSet && ev->P.Series.AutoSample);
  EXPECT_EQ(ev->P.Series.Averages, 4);
  EXPECT_STREQ(ev->P.Series.Sequence, "IV");
  ev = Read(p, "Solutions  ( 0.000s): Set=\"s1\", Ampl=2", level);
  EXPECT_TRUE(ev->P.Solutions.SetGiven);
  EXPECT_EQ(ev->P.Solutions.AmplIndex, 1);
  ev = Read(p, "Rastova  ( 0.000s): Const-Dist-Matrix", level);
  EXPECT_EQ(ev->P.Rastova.Scan, 7);
  ev = Read(p, "Rastova  ( 0.000s): Const-Dist-Distance, back", level);
  EXPECT_EQ(ev->P.Rastova.Scan, 9);
  EXPECT_TRUE(ev->P.Rastova.Back);
  ev = Read(p, "SetOsci  ( 0.000s): WipeAnalysis, ", level);
  EXPECT_TRUE(ev->P.SetOsci.WipeGraphs && !ev->P.SetOsci.WipeOsci);
  ev = Read(p, "SetOsci  ( 0.000s): Wipe, ", level);
  EXPECT_TRUE(ev->P.SetOsci.WipeGraphs && ev->P.SetOsci.WipeOsci);
  ev = Read(p, "Value  ( 0.000s): Value-1 DEC Value-2", level);
  EXPECT_EQ(ev->P.Value.Operation, 17);
  EXPECT_EQ(ev->P.Value.SourceIndex, 1);
  ev = Read(p, "REPEAT  ( 0.000s): Owner=CV", level);
  EXPECT_EQ(ev->P.Repeat.Count, 1);
  EXPECT_EQ(Write(ev), "REPEAT                           ( 0.000s): Owner=CV");
  ev = Read(p, "SqrVoltamm  ( 0.000s): Rate= 1.0000V/s, I-sub, I-forw, Cycles=3, Peak1= 0.0000V to 1.0000V", level);
  EXPECT_TRUE(ev->P.SqrVoltamm.ISub && ev->P.SqrVoltamm.IForw);
  EXPECT_EQ(ev->P.SqrVoltamm.Cycles, 3);
  EXPECT_EQ(ev->P.SqrVoltamm.Peaks, 2);
  EXPECT_DOUBLE_EQ(ev->P.SqrVoltamm.Peak1To, 1.0);
  // The probe element and the auto filter of a patch-clamp amplifier with probes.
  level = 0;
  ev = Read(p, "Amplifier  ( 0.000s): Probe-3, AutoFilter=On", level);
  EXPECT_EQ(ev->P.Amplifier.ProbeSelector, Probe_ProtTree);
  EXPECT_EQ(ev->P.Amplifier.ProbeIndex, 2);
  EXPECT_EQ(Write(ev), "Amplifier                        ( 0.000s): Probe-3, AutoFilter=On");
}

// The older SetPgf form with several pairs: one SetPgf event per pair, in
// order, at the first one's level; none is lost.
TEST_F(ProtText, OlderSetPgfPairsBecomeOneEventEach) {
  ProtocolRecord* p = Pool();
  int32_t level = 1;
  bool ok = false;
  ProtocolEventRecord* ev = Read(p, "SetPgf  ( 2.000s): 1, 10.0m, 3, -5.0, 10, 2", level, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(Entries_Tree(p), 3);
  const struct {
    uint8_t param;
    double value;
    double delay;
  } expected[] = {{0, 0.01, 2.0}, {2, -5.0, 0.0}, {9, 2.0, 0.0}};
  for (int32_t i = 0; i < 3; ++i) {
    const auto* e = static_cast<const ProtocolEventRecord*>(Get_Tree(p, i + 1));
    EXPECT_EQ(e->Type, SetPgfEvent_ProtTree);
    EXPECT_EQ(e->Level, 1);
    EXPECT_EQ(e->P.SetPgf.Param, expected[i].param);
    EXPECT_DOUBLE_EQ(e->P.SetPgf.Constant, expected[i].value);
    EXPECT_EQ(e->P.SetPgf.Operation, PgfSet_ProtTree);
    EXPECT_DOUBLE_EQ(e->Delay, expected[i].delay);
  }
  EXPECT_EQ(ev, Get_Tree(p, 1));
  Read(p, "SetPgf  ( 0.000s): PgfParam-11 = 1.0", level, &ok);
  EXPECT_FALSE(ok);
  Read(p, "SetPgf  ( 0.000s): nothing", level, &ok);
  EXPECT_FALSE(ok);
}

// Numbers read from a line that later index a table are bounded when read:
// out of range gives no value (or the element is not taken), and the list
// form of a record holding such an index names it without a table.
TEST_F(ProtText, IndicesFromALineAreBounded) {
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  ProtocolEventRecord* ev = Read(p, "Value  ( 0.000s): Value-99 = 1.0", level);
  EXPECT_EQ(ev->P.Value.Target, 0);
  EXPECT_EQ(ev->P.Value.Operation, 0);  // nothing read after the target
  ev = Read(p, "Value  ( 0.000s): User-1 = Value-33", level);
  EXPECT_EQ(ev->P.Value.Operation, ValKeep_ProtTree);
  ev = Read(p, "SetDAC  ( 0.000s): DA-300 = 1.0000V", level);
  EXPECT_EQ(ev->P.SetDac.Channel, 0);
  EXPECT_EQ(ev->P.SetDac.Volts, 0.0);
  ev = Read(p, "SetOneDig  ( 0.000s): Dig-999 high", level);
  EXPECT_EQ(ev->P.SetOneDig.Bit, 0);
  ev = Read(p, "DigFilter  ( 0.000s): 2: 1.0000k,40: 2.0000k,B5: 3.0000k", level);
  EXPECT_TRUE(ev->P.DigFilter.Set[1]);
  for (int32_t c = 2; c < FilterChannels_ProtTree; ++c) EXPECT_FALSE(ev->P.DigFilter.Set[c]) << c;
  ev = Read(p, "TraceBuffer  ( 0.000s): Trace-33 add to Buffer-5", level);
  EXPECT_EQ(ev->P.TraceBuffer.Trace, 0);
  EXPECT_EQ(ev->P.TraceBuffer.Buffer, 0);
  level = 0;
  ev = Read(p, "IF  ( 0.000s): AD-99999 > Value-0", level);
  EXPECT_EQ(ev->P.If.LeftIndex, 255);
  EXPECT_EQ(ev->P.If.RightSource, UserSource_ProtTree);
  EXPECT_EQ(ev->P.If.RightIndex, 255);
  ev->P.If.RightIndex = 200;
  EXPECT_EQ(Write(ev, false), "  1:  IF: AD-255 > Value-201");
  level = 0;
  ev = Read(p, "Value  ( 0.000s): Value-32 = 1.0", level);
  ev->P.Value.Target = 250;
  EXPECT_EQ(Write(ev, false).substr(0, 24), "  1:  Value: Value-248 =");
}

// A window name the switch list does not know is reported and switches to
// no window, rather than to the first entry of the list.
TEST_F(ProtText, AnUnknownWindowNameIsReported) {
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  ProtocolEventRecord* ev = Read(p, "Switch  ( 0.000s): \"Nowhere\"", level);
  EXPECT_EQ(ev->Type, SwitchEvent_ProtTree);
  EXPECT_EQ(ev->P.Switch.Target, 255);
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("unknown window \"Nowhere\"."), std::string::npos) << notebook;
}
