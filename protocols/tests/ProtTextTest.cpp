#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "protocols/ProtDecode.h"
#include "protocols/tests/ProtWorld.h"
#include "remote/MacrosTools.h"

namespace {

// Random parameters of every type, within what the text can carry: texts
// without quotes where the reader ends them at a quote, indices inside their
// tables, numbers of any size and sign.
class Randomizer {
 public:
  explicit Randomizer(uint32_t seed) : gen_(seed) {}

  int32_t Int(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(gen_); }
  bool Flag() { return Int(0, 1) == 1; }
  double Real() {
    const double mantissa = std::uniform_real_distribution<double>(-999.0, 999.0)(gen_);
    return Int(0, 5) == 0 ? 0.0 : mantissa * std::pow(10.0, Int(-12, 6));
  }
  double Positive() { return std::fabs(Real()); }
  // Printable Mac OS Roman text; quotes only where allowed.
  void Text(char* field, int32_t characters, bool quotes) {
    static const char alphabet[] = "abcXYZ019 ,:;()-_=+/.!?\x80\x8a\xa5";
    const int32_t n = Int(0, 3) == 0 ? 0 : Int(1, characters);
    for (int32_t i = 0; i < n; ++i) {
      char c = alphabet[Int(0, int32_t(sizeof alphabet) - 2)];
      if (quotes && Int(0, 9) == 0) c = '"';
      field[i] = c;
    }
    field[n] = 0;
  }
  void Word(char* field, int32_t characters) {
    const int32_t n = Int(1, characters);
    for (int32_t i = 0; i < n; ++i) field[i] = char('A' + Int(0, 25));
    field[n] = 0;
  }
  ProtocolKeyRecord Key() {
    if (Int(0, 3) == 0) return {0, 0};
    if (Flag()) return {2, char("abcxyz019!"[Int(0, 9)])};
    return {uint8_t(Int(3, 24)), 0};
  }

  void Fill(ProtocolEventRecord& ev, uint8_t type);

 private:
  std::mt19937 gen_;
};

void Randomizer::Fill(ProtocolEventRecord& ev, uint8_t type) {
  std::memset(&ev, 0, sizeof ev);
  ev.Type = type;
  ev.Skip = type != CommentEvent_ProtTree && Flag();
  ev.Delay = Positive();
  auto& P = ev.P;
  switch (type) {
    case AcquireEvent_ProtTree: {
      auto& p = P.Acquire;
      p.MinWait = Positive();
      p.MinWaitGiven = Flag();
      p.UpdateGiven = Flag(), p.UpdateOn = p.UpdateGiven && Flag();
      p.WriteGiven = Flag(), p.WriteOn = p.WriteGiven && Flag();
      p.WipeGiven = Flag(), p.WipeOn = p.WipeGiven && Flag();
      break;
    }
    case SeriesEvent_ProtTree:
    case SweepEvent_ProtTree: {
      auto& p = P.Series;
      Text(p.Sequence, 31, false);
      Text(p.Label, 31, false);
      std::strcpy(p.BreakKeys, Flag() ? "a,b" : "");
      Text(p.Comment, 79, true);
      p.Averages = Int(0, 100);
      p.AveragesSet = Flag();
      p.AutoSample = Flag();
      break;
    }
    case AmplifierEvent_ProtTree: {
      auto& p = P.Amplifier;
      p.Holding = Real();
      p.CFast = Flag(), p.CSlow = Flag(), p.CSlowWithLeak = p.CSlow && Flag();
      p.HoldingGiven = Flag(), p.ModeGiven = Flag();
      p.Selection = uint8_t(Int(0, 2));
      p.Mode = uint8_t(Int(0, ProgramKind_StimBase == KindPotentiostat_StimBase ? 3 : 4));
      p.AmplIndex = uint8_t(Int(0, 1));
      p.ProbeSelector = uint8_t(Int(0, 3));
      p.ProbeIndex = p.ProbeSelector == NextPosition_ProtTree ? 0 : uint8_t(Int(0, 3));
      p.AutoFilter = uint8_t(Int(0, 2));
      p.SetOcp = Flag(), p.Tune = Flag();
      break;
    }
    case CommentEvent_ProtTree: Text(P.Text.Text, 79, true); break;
    case BreakEvent_ProtTree: P.Break.What = uint8_t(Int(0, 2)); break;
    case DigFilterEvent_ProtTree:
      for (int32_t c = 0; c < FilterChannels_ProtTree; ++c) {
        P.DigFilter.Set[c] = Int(0, 4) == 0;
        P.DigFilter.Frequency[c] = float(Positive());
      }
      break;
    case SetOsciEvent_ProtTree: {
      auto& p = P.SetOsci;
      p.TracesLow = uint16_t(Int(0, 0xFFFF)), p.TracesHigh = uint16_t(Int(0, 0xFFFF));
      p.ApplyTraces = Flag(), p.WipeOsci = Flag(), p.WipeGraphs = Flag(), p.Timer = Flag();
      for (uint8_t* t : {&p.Sweeps, &p.Series, &p.ZeroLine, &p.Leak, &p.LeakTraces, &p.Info}) *t = uint8_t(Int(0, 2));
      break;
    }
    case FileEvent_ProtTree: {
      auto& p = P.File;
      Text(p.Name, 79, true);
      p.NewGroup = Flag(), p.NewExperiment = Flag(), p.Update = Int(0, 3) == 0, p.Status = Flag();
      p.NewFile = Flag(), p.Close = Flag(), p.Store = uint8_t(Int(0, 2)), p.StoreOnBreak = uint8_t(Int(0, 2));
      break;
    }
    case GotoEvent_ProtTree:
    case GotoMarkEvent_ProtTree:
    case CommandEvent_ProtTree:
    case SerialEvent_ProtTree:
    case SweepLabelEvent_ProtTree:
      Text(P.Text.Text, 79, true);
      P.Text.Selected = type == SweepLabelEvent_ProtTree && Flag();
      break;
    case IfEvent_ProtTree:
    case ElsifEvent_ProtTree: {
      auto& p = P.If;
      p.Constant = Real();
      p.Tolerance = Flag() ? 0.0 : Positive();
      Text(p.Text, 79, false);
      p.Key = Key();
      p.LeftSource = uint8_t(Int(0, 18));
      static const uint8_t rights[] = {5, 5, 5, 0, 1, 2, 3, 4, 7, 8};
      p.RightSource = rights[Int(0, 9)];
      const bool contains = p.LeftSource >= BatchSource_ProtTree && p.LeftSource <= SeriesNameSource_ProtTree;
      p.Comparison = uint8_t(contains ? Int(0, 1) : Int(0, 7));
      p.LeftIndex = uint8_t(p.LeftSource == AmplSource_ProtTree ? Int(0, 15) : Int(0, 31));
      p.RightIndex = uint8_t(p.RightSource == AmplSource_ProtTree ? Int(0, 15) : Int(0, 31));
      break;
    }
    case LockInEvent_ProtTree: {
      auto& p = P.LockIn;
      p.CmRange = Real(), p.GmRange = Real(), p.GsRange = Real();
      p.CmGiven = Flag(), p.GmGiven = Flag(), p.GsGiven = Flag(), p.Write = uint8_t(Int(0, 2));
      break;
    }
    case AnalysisEvent_ProtTree: {
      auto& p = P.Analysis;
      Text(p.Method, 79, false);
      p.Graphs1 = uint16_t(Int(0, 0xFFFF)), p.Graphs2 = uint16_t(Int(0, 0xFFFF));
      p.ApplyGraphs = Flag(), p.Mode = uint8_t(Int(0, 5)), p.Wipe = uint8_t(Int(0, 12));
      break;
    }
    case SetPgfEvent_ProtTree:
      P.SetPgf.Constant = Real();
      P.SetPgf.Param = uint8_t(Int(0, 9)), P.SetPgf.UserIndex = uint8_t(Int(0, 31));
      P.SetPgf.Operation = uint8_t(Int(0, 9));
      break;
    case PhotometryEvent_ProtTree: {
      auto& p = P.Photometry;
      p.Rest = Real(), p.Wavelength = Real(), p.Speed = Int(-5, 5000);
      p.RestGiven = Flag(), p.WavelengthGiven = Flag(), p.SetRest = Flag(), p.SpeedGiven = Flag();
      p.Open = Flag(), p.Close = Flag();
      break;
    }
    case RepeatEvent_ProtTree: {
      auto& p = P.Repeat;
      p.Period = Positive(), p.Increment = Real(), p.Count = Int(0, 1000);
      if (Int(0, 3) == 0) Word(p.Owner, 31);
      p.Mode = uint8_t(Int(0, 2));
      break;
    }
    case SetDacEvent_ProtTree: P.SetDac.Volts = Real(), P.SetDac.Channel = uint8_t(Int(0, 255)); break;
    case SetOneDigEvent_ProtTree: P.SetOneDig.Bit = uint8_t(Int(0, 255)), P.SetOneDig.High = Flag(); break;
    case SetAllDigEvent_ProtTree: P.SetAllDig.Outputs = uint16_t(Int(0, 0xFFFF)); break;
    case SolutionsEvent_ProtTree: {
      auto& p = P.Solutions;
      p.Internal = Int(-10, 10000), p.External = Int(-10, 10000);
      p.InternalGiven = Flag(), p.ExternalGiven = Flag(), p.AmplIndex = uint8_t(Int(0, 7)), p.SetGiven = Flag();
      Text(p.SetText, 79, false);
      break;
    }
    case ValueEvent_ProtTree: {
      auto& p = P.Value;
      p.Constant = Real();
      Text(p.Text, 63, false);
      Text(p.CopyTarget, 63, true);
      p.Target = uint8_t(Flag() ? Int(0, 1) : Int(3, 34));
      p.Operation = uint8_t(Int(0, 27));
      p.SourceIndex = uint8_t(p.Operation >= ValAmpl_ProtTree && p.Operation < ValUser_ProtTree ? Int(0, 15) : Int(0, 31));
      p.CopyMode = uint8_t(Int(0, 3));
      break;
    }
    case SwitchEvent_ProtTree: P.Switch.Target = uint8_t(Int(0, 31)); break;
    case WaitEvent_ProtTree: {
      auto& p = P.Wait;
      ev.Delay = 0.0;  // a Wait takes its delay into its time
      p.Time = Positive();
      Text(p.AlertText, 79, true);
      p.Kind = uint8_t(Int(0, 4)), p.Key = Key(), p.AnyKey = Flag();
      break;
    }
    case WriteValueEvent_ProtTree: {
      auto& p = P.WriteValue;
      Text(p.Address, 63, true);
      Text(p.Label, 63, false);
      p.Text = Flag(), p.LineFeed = Flag(), p.Note = Flag(), p.Batch = Flag(), p.Audit = Flag(), p.Alert = Flag();
      break;
    }
    case TraceBufferEvent_ProtTree: {
      auto& p = P.TraceBuffer;
      p.Factor = Real(), p.Offset = Real();
      Text(p.Equation, 127, true);
      p.Trace = uint8_t(Int(0, 35)), p.Buffer = uint8_t(Int(0, 3)), p.Operation = uint8_t(Int(0, 4));
      p.Replace = uint8_t(Int(0, 32)), p.Mode = uint8_t(Int(0, 2));
      p.OfBuffer = Flag(), p.Clear = Flag(), p.Show = Flag(), p.ToAnalysis = Flag();
      break;
    }
    case ChainEvent_ProtTree: Text(P.Chain.Name, 79, false), P.Chain.Return = Flag(); break;
    case ReplayEvent_ProtTree: {
      auto& p = P.Replay;
      p.Level = uint8_t(Int(0, 5)), p.Mode = uint8_t(Int(0, 5));
      p.WipeOsci = Flag(), p.WipeAnalysis = Flag(), p.MarkedOnly = Flag();
      break;
    }
    case RastovaEvent_ProtTree: {
      // Positions below a metre: the unit "m" after a number without a
      // magnitude letter would read as milli.
      auto& p = P.Rastova;
      for (double* v : {&p.X, &p.Y, &p.ZZ, &p.Z}) *v = std::fmod(Real(), 0.9);
      p.Relative = Flag(), p.XGiven = Flag(), p.YGiven = Flag(), p.ZZGiven = Flag(), p.ZGiven = Flag();
      p.Back = Flag(), p.Scan = uint8_t(Int(0, 12));
      break;
    }
    case LaunchEvent_ProtTree: Text(P.Launch.Application, 79, false), Text(P.Launch.Document, 79, false); break;
    case ExportEvent_ProtTree:
      Text(P.Export.Text1, 79, false), Text(P.Export.Text2, 79, false);
      P.Export.Full = Flag(), P.Export.Overwrite = Flag();
      break;
    case SqrVoltammEvent_ProtTree: {
      auto& p = P.SqrVoltamm;
      for (double* v : {&p.From, &p.To, &p.Rate, &p.Amplitude, &p.Tau, &p.Peak1From, &p.Peak1To, &p.Peak2From, &p.Peak2To})
        *v = Real();
      p.LeftLimit = Int(0, 100) / 100.0, p.RightLimit = Int(0, 100) / 100.0, p.Cycles = Int(0, 20);
      for (bool* f : {&p.Keep, &p.IMon, &p.EMon, &p.ISub, &p.IForw, &p.IRev, &p.Relative, &p.Alternate}) *f = Flag();
      p.IDiff = p.EMean = true;  // the reader sets both, as stored voltammetries expect
      p.Peaks = uint8_t(Int(0, 3));
      break;
    }
    case OcpEvent_ProtTree: P.Ocp.Duration = Positive(), P.Ocp.SetOcp = Flag(); break;
    case CvEvent_ProtTree: {
      auto& p = P.Cv;
      for (double* v : {&p.Start, &p.Rate, &p.Reversal1, &p.Reversal2, &p.RateIncrement, &p.Reversal1Increment,
                        &p.Reversal2Increment, &p.AMin, &p.AMax, &p.CMin, &p.CMax, &p.Duration})
        *v = Real();
      p.Cycles = Int(1, 20);
      for (bool* f : {&p.UseInitial, &p.Keep, &p.Range, &p.EndCycle, &p.BaselineCursors}) *f = Flag();
      break;
    }
    case EisEvent_ProtTree: {
      auto& p = P.Eis;
      p.StartFrequency = Positive(), p.EndFrequency = Positive(), p.Amplitude = Real();
      p.PerDecade = Int(1, 50), p.Cycles = Int(1, 50), p.Skip = Int(0, 9);
      p.Theoretical = Flag(), p.Range = Flag(), p.Calibration = Flag(), p.Table = Flag();
      break;
    }
    case SolChangerEvent_ProtTree:
      P.SolChanger.Solution = uint8_t(Int(0, 255)), P.SolChanger.MarkerGiven = Flag();
      Text(P.SolChanger.Marker, 79, false);
      break;
    default: break;
  }
}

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
        if (first.size() >= size_t(MaxLineLength_ProtDecode)) {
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
    const IfParams& f = ev->P.If;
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
