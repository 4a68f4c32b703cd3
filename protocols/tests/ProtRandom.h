/*
 * Generates random protocol event records for tests, each field kept within the range its event
 * type accepts. A Randomizer owns one Mersenne Twister seeded in its constructor, and Int, Flag,
 * Real, Positive, Text, Word and Key all draw from it, so a given seed and call order give the
 * same values on one standard library. Fill clears a record, sets the fields every event carries
 * (type, skip flag, delay), then switches on the type to fill that type's parameter block. Every
 * helper advances the shared generator, so reordering or adding draws inside Fill changes every
 * later value a seed produces.
 */
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "protocols/ProtTree.h"
#include "storage/StimBase.h"

// Random parameters of every type, within what the text can carry: texts
// without quotes where the reader ends them at a quote, indices inside their
// tables, numbers of any size and sign.
class Randomizer {
 public:
  // The seed alone decides every later draw: two Randomizers made with the same seed and called in
  // the same order fill identical records.
  explicit Randomizer(uint32_t seed) : gen_(seed) {}

  // Both bounds are inclusive, so Int(0, 1) gives 0 or 1 and Int(0, 9) has ten outcomes; lo must
  // not exceed hi, which every call here keeps.
  int32_t Int(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(gen_); }
  // True and false with even odds, from a single Int(0, 1) draw.
  bool Flag() { return Int(0, 1) == 1; }
  double Real() {
    // The mantissa is always drawn first, so even the zero case below advances the generator by
    // this draw.
    const double mantissa = std::uniform_real_distribution<double>(-999.0, 999.0)(gen_);
    // One call in six returns exactly 0.0 and skips the exponent draw; otherwise a mantissa in
    // [-999, 999) is scaled by a power of ten from 10^-12 to 10^6, so magnitudes reach about 1e9
    // and both signs appear. Example: mantissa -12.5 with exponent -3 gives -0.0125.
    return Int(0, 5) == 0 ? 0.0 : mantissa * std::pow(10.0, Int(-12, 6));
  }
  // Magnitude of Real, so 0.0 still comes up one call in six; used here for delays, times, periods
  // and frequencies.
  double Positive() { return std::fabs(Real()); }
  // Printable Mac OS Roman text; quotes only where allowed.
  void Text(char* field, int32_t characters, bool quotes) {
    static const char alphabet[] = "abcXYZ019 ,:;()-_=+/.!?\x80\x8a\xa5";
    // Length is 0 one time in four, else 1 to characters; field must hold characters + 1 bytes,
    // since the terminator is written after the last character.
    const int32_t n = Int(0, 3) == 0 ? 0 : Int(1, characters);
    for (int32_t i = 0; i < n; ++i) {
      // sizeof alphabet counts the string's terminating zero, so the upper bound sizeof - 2 is the
      // last listed character and the terminator is never picked.
      char c = alphabet[Int(0, int32_t(sizeof alphabet) - 2)];
      // The extra one-in-ten draw happens only when quotes is true, and a hit replaces the
      // character already drawn with a double quote.
      if (quotes && Int(0, 9) == 0) c = '"';
      field[i] = c;
    }
    field[n] = 0;
  }
  void Word(char* field, int32_t characters) {
    // Never empty: 1 to characters letters from A to Z, with no spaces or punctuation; field needs
    // characters + 1 bytes for the terminator.
    const int32_t n = Int(1, characters);
    for (int32_t i = 0; i < n; ++i) field[i] = char('A' + Int(0, 25));
    field[n] = 0;
  }
  ProtocolKeyRecord Key() {
    // The all-zero key comes up one time in four; otherwise, with even odds, kind 2 with one
    // character from the fixed list, or a kind from 3 to 24 with no character.
    if (Int(0, 3) == 0) return {0, 0};
    if (Flag()) return {2, char("abcxyz019!"[Int(0, 9)])};
    return {uint8_t(Int(3, 24)), 0};
  }

  void Fill(ProtocolEventRecord& ev, uint8_t type);

 private:
  std::mt19937 gen_;
};

inline void Randomizer::Fill(ProtocolEventRecord& ev, uint8_t type) {
  // Zeroing first leaves every field a case does not set at 0, and a type that reaches the default
  // case keeps only the common fields set next.
  std::memset(&ev, 0, sizeof ev);
  ev.Type = type;
  // Comment events never get the skip flag and draw nothing for it; any other type is skipped with
  // even odds.
  ev.Skip = type != CommentEvent_ProtTree && Flag();
  // Every type draws a delay here; a Wait sets its own back to 0 afterwards, so the draw order
  // stays the same for all types.
  ev.Delay = Positive();
  auto& P = ev.P;
  switch (type) {
    case AcquireEvent_ProtTree: {
      auto& p = P.Acquire;
      p.MinWait = Positive();
      p.MinWaitGiven = Flag();
      // Each On flag can be true only when its Given flag is; && skips the second draw when Given
      // is false, so the number of draws depends on the values drawn.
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
      // BreakKeys is not random text: it is either empty or the fixed list "a,b", chosen with even
      // odds.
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
      // CSlowWithLeak can be set only together with CSlow.
      p.CFast = Flag(), p.CSlow = Flag(), p.CSlowWithLeak = p.CSlow && Flag();
      p.HoldingGiven = Flag(), p.ModeGiven = Flag();
      p.Selection = uint8_t(Int(0, 2));
      // The mode range depends on the build's program kind: 0 to 3 for a potentiostat, 0 to 4
      // otherwise.
      p.Mode = uint8_t(Int(0, ProgramKind_StimBase == KindPotentiostat_StimBase ? 3 : 4));
      p.AmplIndex = uint8_t(Int(0, 1));
      p.ProbeSelector = uint8_t(Int(0, 3));
      // With the selector at NextPosition the probe index is 0 and no draw is made for it; any
      // other selector gets 0 to 3.
      p.ProbeIndex = p.ProbeSelector == NextPosition_ProtTree ? 0 : uint8_t(Int(0, 3));
      p.AutoFilter = uint8_t(Int(0, 2));
      p.SetOcp = Flag(), p.Tune = Flag();
      break;
    }
    case CommentEvent_ProtTree: Text(P.Text.Text, 79, true); break;
    case BreakEvent_ProtTree: P.Break.What = uint8_t(Int(0, 2)); break;
    case DigFilterEvent_ProtTree:
      for (int32_t c = 0; c < FilterChannels_ProtTree; ++c) {
        // Each channel is set one time in five, and every channel gets a non-negative frequency,
        // narrowed to float.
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
      // Only SweepLabel events can have Selected set; the other four text events stay false and
      // draw no flag for it.
      P.Text.Selected = type == SweepLabelEvent_ProtTree && Flag();
      break;
    case IfEvent_ProtTree:
    case ElsifEvent_ProtTree: {
      auto& p = P.If;
      p.Constant = Real();
      // Tolerance is exactly 0 half the time, else non-negative.
      p.Tolerance = Flag() ? 0.0 : Positive();
      Text(p.Text, 79, false);
      p.Key = Key();
      p.LeftSource = uint8_t(Int(0, 18));
      // RightSource comes from this list only, so 5 is three times as likely as each other entry,
      // and values the list lacks never appear.
      static const uint8_t rights[] = {5, 5, 5, 0, 1, 2, 3, 4, 7, 8};
      p.RightSource = rights[Int(0, 9)];
      // Left sources from BatchSource through SeriesNameSource may only take comparison 0 or 1;
      // any other source draws 0 to 7.
      const bool contains = p.LeftSource >= BatchSource_ProtTree && p.LeftSource <= SeriesNameSource_ProtTree;
      p.Comparison = uint8_t(contains ? Int(0, 1) : Int(0, 7));
      // An AmplSource index stays within 0 to 15 and any other within 0 to 31; the right index
      // follows the same rule.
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
      // Half the draws give 0 or 1, the rest 3 to 34, so target 2 is never produced.
      p.Target = uint8_t(Flag() ? Int(0, 1) : Int(3, 34));
      p.Operation = uint8_t(Int(0, 27));
      // Operations from ValAmpl up to, but not including, ValUser bound SourceIndex to 0..15; all
      // other operations allow 0..31.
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
      // fmod keeps the sign and a magnitude below 0.9: 12.5 gives 12.5 - 13 x 0.9 = 0.8, and -2.0
      // gives -0.2.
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
      // Limits are hundredths from 0.00 to 1.00; Cycles may be 0.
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
      // At least one cycle, unlike SqrVoltamm's 0 to 20.
      p.Cycles = Int(1, 20);
      for (bool* f : {&p.UseInitial, &p.Keep, &p.Range, &p.EndCycle, &p.BaselineCursors}) *f = Flag();
      break;
    }
    case EisEvent_ProtTree: {
      auto& p = P.Eis;
      p.StartFrequency = Positive(), p.EndFrequency = Positive(), p.Amplitude = Real();
      // These counts start at 1; only Skip may be 0.
      p.PerDecade = Int(1, 50), p.Cycles = Int(1, 50), p.Skip = Int(0, 9);
      p.Theoretical = Flag(), p.Range = Flag(), p.Calibration = Flag(), p.Table = Flag();
      break;
    }
    case SolChangerEvent_ProtTree:
      P.SolChanger.Solution = uint8_t(Int(0, 255)), P.SolChanger.MarkerGiven = Flag();
      Text(P.SolChanger.Marker, 79, false);
      break;
    // Types without a case keep only the type, skip flag and delay set above; their parameters
    // stay zero.
    default: break;
  }
}

