/*
 * Checks the protocol text reader and writer. Random events of every type are written to a line,
 * read back, compared field by field and written again. Targeted lines then cover older and looser
 * forms, strict and loose strings, IF conditions, block nesting, single elements, old SetPgf lines
 * with several pairs, out-of-range indices and unknown window names. The ProtText fixture sets up
 * the base world and the macro tools module, and replaces the two window-switch hooks so targets
 * read and write as "Window-n". SameEvent holds references to the wanted record, the read record
 * and the line, and compares only the fields the text carries for that type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>
#include <tuple>

#include "protocols/ProtDecode.h"
#include "platform/sys/tests/Restore.h"
#include "protocols/tests/ProtRandom.h"
#include "protocols/tests/ProtWorld.h"
#include "dialogs/DialogUt.h"
#include "remote/MacrosTools.h"

namespace {

// Fixture for the text tests: it adds the macro tools module and two window-switch hook
// replacements to the base world, so Switch events have named targets to write and look up.
class ProtText : public ProtWorld {
 protected:
  // The base fixture's setup runs first; only then is the macro tools module initialized, for each
  // test.
  void SetUp() override {
    ProtWorld::SetUp();
    InitModule_MacrosTools();
  }
  // A window switch whose targets are named "Window-n"; any other name finds none.
  Restore<decltype(Hook_AppendTarget_WindowSwitch)> targetName{
      Hook_AppendTarget_WindowSwitch,
      [](int32_t entry, StringRef text) {
        // The name comes from the entry number: entry 3 appends "Window-3" to the text.
        const std::string name = "Window-" + std::to_string(entry);
        Concat_Strings(text, ConstStringRef(name.c_str(), int32_t(name.size())));
      }};
  Restore<decltype(Hook_StringToTarget_WindowSwitch)> targetOf{
      Hook_StringToTarget_WindowSwitch, [](ConstStringRef text) {
        // The text is copied by its measured length, so it need not end in a NUL.
        const std::string name(text.Chars, size_t(Length_Strings(text)));
        // The prefix is compared without case, so "window-12" gives 12; any other name, such as
        // "Nowhere", gives -1. After a matching prefix, atoi reads whatever follows, so "Window-x"
        // gives 0.
        return strncasecmp(name.c_str(), "Window-", 7) == 0 ? int32_t(std::atoi(name.c_str() + 7)) : int32_t(-1);
      }};
};

// What the text of an event carries, compared field by field between the
// random event and the one read back from its line. A number keeps the
// digits it is printed with (four at least); values below what a field's
// text can show are written as 0. A field the text leaves out under a
// condition is compared only where the condition holds.
class SameEvent {
 public:
  // Only references are kept, so the two records and the line must outlive the object; the
  // round-trip test builds it as a temporary inside one expression.
  SameEvent(const ProtocolEventRecord& want, const ProtocolEventRecord& got, const std::string& line)
      : w_(want), g_(got), line_(line) {}

  // Compares the fields that survive a write and a read for this event's type under the program
  // kind given. Skip and Delay are checked first for nearly every type, then one case per type. A
  // field the text omits under some condition is compared only when the wanted record meets that
  // condition.
  void Check(uint8_t kind) {
    const auto& W = w_.P;
    const auto& G = g_.P;
    const uint8_t type = w_.Type;
    // Comments are left out of the Skip check; a bare ";" line reads back as a skipped comment, as
    // a later test shows.
    if (type != CommentEvent_ProtTree) Eq("Skip", w_.Skip, g_.Skip);
    // A Wait takes its delay into its time; comments and the ends of blocks have none.
    if (type != WaitEvent_ProtTree && type != CommentEvent_ProtTree && type != EndIfEvent_ProtTree &&
        type != EndRepeatEvent_ProtTree)
      Real("Delay", Floor(w_.Delay, 0.001), g_.Delay);
    // The analysis program counts as patch clamp here; only the potentiostat takes the other
    // branch below.
    const bool patchClamp = kind != KindPotentiostat_StimBase;
    switch (type) {
      case AcquireEvent_ProtTree: {
        const auto &a = W.Acquire, &b = G.Acquire;
        Eq("UpdateGiven", a.UpdateGiven, b.UpdateGiven);
        Eq("UpdateOn", a.UpdateOn, b.UpdateOn);
        Eq("WriteGiven", a.WriteGiven, b.WriteGiven);
        Eq("WriteOn", a.WriteOn, b.WriteOn);
        Eq("WipeGiven", a.WipeGiven, b.WipeGiven);
        Eq("WipeOn", a.WipeOn, b.WipeOn);
        Eq("MinWaitGiven", a.MinWaitGiven, b.MinWaitGiven);
        if (a.MinWaitGiven) Real("MinWait", a.MinWait, b.MinWait);
        break;
      }
      case SeriesEvent_ProtTree:
      case SweepEvent_ProtTree: {
        const auto &a = W.Series, &b = G.Series;
        Text("Sequence", a.Sequence, b.Sequence);
        Text("Label", a.Label, b.Label);
        Text("BreakKeys", a.BreakKeys, b.BreakKeys);
        Text("Comment", a.Comment, b.Comment);
        Eq("AveragesSet", a.AveragesSet, b.AveragesSet);
        if (a.AveragesSet) Eq("Averages", a.Averages, b.Averages);
        Eq("AutoSample", a.AutoSample, b.AutoSample);
        break;
      }
      case AmplifierEvent_ProtTree: {
        const auto &a = W.Amplifier, &b = G.Amplifier;
        Eq("Tune", a.Tune, b.Tune);
        Eq("CFast", a.CFast, b.CFast);
        Eq("HoldingGiven", a.HoldingGiven, b.HoldingGiven);
        Eq("ModeGiven", a.ModeGiven, b.ModeGiven);
        if (a.ModeGiven) Eq("Mode", a.Mode, b.Mode);
        Eq("AutoFilter", a.AutoFilter, b.AutoFilter);
        // Only whether the selection is the indexed one is compared here; the all-amplifiers
        // selection is compared only in the patch-clamp branch.
        Eq("Selection", a.Selection == IndexedAmpl_ProtTree, b.Selection == IndexedAmpl_ProtTree);
        if (a.Selection == IndexedAmpl_ProtTree) Eq("AmplIndex", a.AmplIndex, b.AmplIndex);
        if (patchClamp) {
          // Currents of a current clamp keep every digit; voltages below 0.1 mV are 0.
          const bool current = a.Mode == 4;
          // Example of the floor: a holding voltage of 0.00005 V is expected back as 0, while
          // 0.0002 V must come back within 0.1 %.
          if (a.HoldingGiven) Real("Holding", current ? a.Holding : Floor(a.Holding, 1e-4), b.Holding);
          Eq("ForAll", a.Selection == AllAmpl_ProtTree, b.Selection == AllAmpl_ProtTree);
          Eq("CSlow", a.CSlow, b.CSlow);
          if (a.CSlow) Eq("CSlowWithLeak", a.CSlowWithLeak, b.CSlowWithLeak);
          Eq("ProbeSelector", a.ProbeSelector, b.ProbeSelector);
          // The probe index is written only for the probe and position selectors, so it is
          // compared only for them.
          if (a.ProbeSelector == Probe_ProtTree || a.ProbeSelector == Position_ProtTree)
            Eq("ProbeIndex", a.ProbeIndex, b.ProbeIndex);
        } else {
          // In the potentiostat program mode 1 is the current mode, so its holding value keeps
          // every digit, as a current-clamp holding does above.
          const bool current = a.Mode == 1;
          if (a.HoldingGiven) Real("Holding", current ? a.Holding : Floor(a.Holding, 1e-4), b.Holding);
          Eq("SetOcp", a.SetOcp, b.SetOcp);
        }
        break;
      }
      case CommentEvent_ProtTree:
      case GotoEvent_ProtTree:
      case GotoMarkEvent_ProtTree:
      case CommandEvent_ProtTree:
      case SerialEvent_ProtTree:
      case SweepLabelEvent_ProtTree:
        Text("Text", W.Text.Text, G.Text.Text);
        // A SweepLabel's selected flag is compared only when its text is not empty.
        if (type == SweepLabelEvent_ProtTree && W.Text.Text[0] != 0) Eq("Selected", W.Text.Selected, G.Text.Selected);
        break;
      case BreakEvent_ProtTree: Eq("What", W.Break.What, G.Break.What); break;
      case DigFilterEvent_ProtTree:
        // Each filter channel is compared on its own, and a channel's frequency only where that
        // channel is set.
        for (int32_t c = 0; c < FilterChannels_ProtTree; ++c) {
          Eq("Set", W.DigFilter.Set[c], G.DigFilter.Set[c]);
          if (W.DigFilter.Set[c]) Real("Frequency", W.DigFilter.Frequency[c], G.DigFilter.Frequency[c]);
        }
        break;
      case SetOsciEvent_ProtTree: {
        const auto &a = W.SetOsci, &b = G.SetOsci;
        Eq("WipeOsci", a.WipeOsci, b.WipeOsci);
        Eq("WipeGraphs", a.WipeGraphs, b.WipeGraphs);
        Eq("Timer", a.Timer, b.Timer);
        Eq("Sweeps", a.Sweeps, b.Sweeps);
        Eq("Series", a.Series, b.Series);
        Eq("ZeroLine", a.ZeroLine, b.ZeroLine);
        Eq("Leak", a.Leak, b.Leak);
        Eq("LeakTraces", a.LeakTraces, b.LeakTraces);
        Eq("Info", a.Info, b.Info);
        Eq("ApplyTraces", a.ApplyTraces, b.ApplyTraces);
        // Only the traces the display shows have a place in the text.
        const uint32_t shown = (1u << Settings_Setup.ShownTraces) - 1u;
        Eq("Traces", (uint32_t(a.TracesLow) | uint32_t(a.TracesHigh) << 16) & shown,
           (uint32_t(b.TracesLow) | uint32_t(b.TracesHigh) << 16) & shown);
        break;
      }
      case FileEvent_ProtTree: {
        const auto &a = W.File, &b = G.File;
        Eq("Store", a.Store, b.Store);
        Eq("StoreOnBreak", a.StoreOnBreak, b.StoreOnBreak);
        Eq("Close", a.Close, b.Close);
        Eq("NewFile", a.NewFile, b.NewFile);
        Eq("Status", a.Status, b.Status);
        Eq("Update", a.Update, b.Update);
        // Update ends the list; a name goes with a new group or experiment.
        if (!a.Update) {
          Eq("NewExperiment", a.NewExperiment, b.NewExperiment);
          // NewGroup is compared only without NewExperiment, and the name only when either one is
          // set.
          if (!a.NewExperiment) Eq("NewGroup", a.NewGroup, b.NewGroup);
          if (a.NewExperiment || a.NewGroup) Text("Name", a.Name, b.Name);
        }
        break;
      }
      case IfEvent_ProtTree:
      // IF and ELSIF carry the same condition layout and share one comparison.
      case ElsifEvent_ProtTree: If(W.If, G.If); break;
      case LockInEvent_ProtTree: {
        const auto &a = W.LockIn, &b = G.LockIn;
        Eq("CmGiven", a.CmGiven, b.CmGiven);
        Eq("GmGiven", a.GmGiven, b.GmGiven);
        Eq("GsGiven", a.GsGiven, b.GsGiven);
        if (a.CmGiven) Real("CmRange", a.CmRange, b.CmRange);
        if (a.GmGiven) Real("GmRange", a.GmRange, b.GmRange);
        if (a.GsGiven) Real("GsRange", a.GsRange, b.GsRange);
        Eq("Write", a.Write, b.Write);
        break;
      }
      case AnalysisEvent_ProtTree: {
        const auto &a = W.Analysis, &b = G.Analysis;
        Eq("Mode", a.Mode, b.Mode);
        // A method name is written only for the named-analysis mode.
        if (a.Mode == NamedAnalysis_ProtTree) Text("Method", a.Method, b.Method);
        Eq("Wipe", a.Wipe, b.Wipe);
        Eq("ApplyGraphs", a.ApplyGraphs, b.ApplyGraphs);
        Eq("Graphs1", a.Graphs1, b.Graphs1);
        Eq("Graphs2", a.Graphs2, b.Graphs2);
        break;
      }
      case SetPgfEvent_ProtTree: {
        const auto &a = W.SetPgf, &b = G.SetPgf;
        Eq("Param", a.Param, b.Param);
        Eq("Operation", a.Operation, b.Operation);
        // Operations from the user offset up take a user value's index; the ones below take a
        // constant.
        if (a.Operation >= PgfUserOffset_ProtTree)
          Eq("UserIndex", a.UserIndex, b.UserIndex);
        else
          Real("Constant", a.Constant, b.Constant);
        break;
      }
      case PhotometryEvent_ProtTree: {
        const auto &a = W.Photometry, &b = G.Photometry;
        Eq("SetRest", a.SetRest, b.SetRest);
        Eq("RestGiven", a.RestGiven, b.RestGiven);
        Eq("WavelengthGiven", a.WavelengthGiven, b.WavelengthGiven);
        Eq("SpeedGiven", a.SpeedGiven, b.SpeedGiven);
        if (a.RestGiven) Real("Rest", a.Rest, b.Rest);
        if (a.WavelengthGiven) Real("Wavelength", a.Wavelength, b.Wavelength);
        if (a.SpeedGiven) Eq("Speed", a.Speed, b.Speed);
        // Close wins over Open.
        Eq("Close", a.Close, b.Close);
        if (!a.Close) Eq("Open", a.Open, b.Open);
        break;
      }
      case RepeatEvent_ProtTree: {
        const auto &a = W.Repeat, &b = G.Repeat;
        Text("Owner", a.Owner, b.Owner);
        if (a.Owner[0] != 0) break;  // a loop some method owns keeps nothing else
        Eq("Mode", a.Mode, b.Mode);
        // The count belongs only to count mode. Period and increment are floored to 1 ms in every
        // mode.
        if (a.Mode == RepeatCount_ProtTree) Eq("Count", a.Count, b.Count);
        Real("Period", Floor(a.Period, 0.001), b.Period);
        Real("Increment", Floor(a.Increment, 0.001), b.Increment);
        break;
      }
      case SetDacEvent_ProtTree:
        Eq("Channel", W.SetDac.Channel, G.SetDac.Channel);
        Real("Volts", Floor(W.SetDac.Volts, 1e-4), G.SetDac.Volts);
        break;
      case SetOneDigEvent_ProtTree:
        Eq("Bit", W.SetOneDig.Bit, G.SetOneDig.Bit);
        Eq("High", W.SetOneDig.High, G.SetOneDig.High);
        break;
      case SetAllDigEvent_ProtTree: {
        // Only the outputs the interface has have a place in the text.
        const uint16_t outputs = uint16_t((1u << (State_StimBase.MaxDigOutBit + 1)) - 1u);
        Eq("Outputs", W.SetAllDig.Outputs & outputs, G.SetAllDig.Outputs & outputs);
        break;
      }
      case SolutionsEvent_ProtTree: {
        const auto &a = W.Solutions, &b = G.Solutions;
        Eq("InternalGiven", a.InternalGiven, b.InternalGiven);
        Eq("ExternalGiven", a.ExternalGiven, b.ExternalGiven);
        Eq("SetGiven", a.SetGiven, b.SetGiven);
        if (a.InternalGiven) Eq("Internal", a.Internal, b.Internal);
        if (a.ExternalGiven) Eq("External", a.External, b.External);
        if (a.SetGiven) Text("SetText", a.SetText, b.SetText);
        Eq("AmplIndex", a.AmplIndex, b.AmplIndex);
        break;
      }
      case ValueEvent_ProtTree: Value(W.Value, G.Value); break;
      case SwitchEvent_ProtTree: Eq("Target", W.Switch.Target, G.Switch.Target); break;
      case WaitEvent_ProtTree: {
        const auto &a = W.Wait, &b = G.Wait;
        Eq("Kind", a.Kind, b.Kind);
        // Only absolute and relative waits carry a time, floored to 1 ms. The key is compared only
        // for a key wait without "any key", and the alert text only for an alert wait.
        if (a.Kind == WaitAbsolute_ProtTree || a.Kind == WaitRelative_ProtTree) Real("Time", Floor(a.Time, 0.001), b.Time);
        if (a.Kind == WaitKey_ProtTree) {
          Eq("AnyKey", a.AnyKey, b.AnyKey);
          if (!a.AnyKey) Key(a.Key, b.Key);
        }
        if (a.Kind == WaitAlert_ProtTree) Text("AlertText", a.AlertText, b.AlertText);
        break;
      }
      case WriteValueEvent_ProtTree: {
        const auto &a = W.WriteValue, &b = G.WriteValue;
        Text("Address", a.Address, b.Address);
        Text("Label", a.Label, b.Label);
        Eq("Text", a.Text, b.Text);
        Eq("LineFeed", a.LineFeed, b.LineFeed);
        Eq("Note", a.Note, b.Note);
        Eq("Batch", a.Batch, b.Batch);
        Eq("Audit", a.Audit, b.Audit);
        Eq("Alert", a.Alert, b.Alert);
        break;
      }
      case TraceBufferEvent_ProtTree: {
        const auto &a = W.TraceBuffer, &b = G.TraceBuffer;
        Eq("Operation", a.Operation, b.Operation);
        // Operation 0 carries no trace. Mode 1 adds the source buffer, factor and offset, and mode
        // 2 adds an equation.
        if (a.Operation != 0) Eq("Trace", a.Trace, b.Trace);
        Eq("Buffer", a.Buffer, b.Buffer);
        Eq("Clear", a.Clear, b.Clear);
        Eq("Mode", a.Mode, b.Mode);
        if (a.Mode == 1) {
          Eq("OfBuffer", a.OfBuffer, b.OfBuffer);
          Real("Factor", a.Factor, b.Factor);
          Real("Offset", a.Offset, b.Offset);
        }
        if (a.Mode == 2) Text("Equation", a.Equation, b.Equation);
        Eq("Replace", a.Replace, b.Replace);
        Eq("Show", a.Show, b.Show);
        Eq("ToAnalysis", a.ToAnalysis, b.ToAnalysis);
        break;
      }
      case ChainEvent_ProtTree:
        Text("Name", W.Chain.Name, G.Chain.Name);
        // The return flag has a place in the text only when the chain names a protocol.
        if (W.Chain.Name[0] != 0) Eq("Return", W.Chain.Return, G.Chain.Return);
        break;
      case ReplayEvent_ProtTree: {
        const auto &a = W.Replay, &b = G.Replay;
        Eq("Level", a.Level, b.Level);
        // The replay mode is compared only for a nonzero level.
        if (a.Level != 0) Eq("Mode", a.Mode, b.Mode);
        Eq("MarkedOnly", a.MarkedOnly, b.MarkedOnly);
        Eq("WipeOsci", a.WipeOsci, b.WipeOsci);
        Eq("WipeAnalysis", a.WipeAnalysis, b.WipeAnalysis);
        break;
      }
      case RastovaEvent_ProtTree: {
        const auto &a = W.Rastova, &b = G.Rastova;
        // The relative flag is written only with at least one axis, so it is compared only then.
        const bool anyAxis = a.XGiven || a.YGiven || a.ZZGiven || a.ZGiven;
        if (anyAxis) Eq("Relative", a.Relative, b.Relative);
        Eq("XGiven", a.XGiven, b.XGiven);
        Eq("YGiven", a.YGiven, b.YGiven);
        Eq("ZZGiven", a.ZZGiven, b.ZZGiven);
        Eq("ZGiven", a.ZGiven, b.ZGiven);
        if (a.XGiven) Real("X", a.X, b.X);
        if (a.YGiven) Real("Y", a.Y, b.Y);
        if (a.ZZGiven) Real("ZZ", a.ZZ, b.ZZ);
        if (a.ZGiven) Real("Z", a.Z, b.Z);
        Eq("Scan", a.Scan, b.Scan);
        Eq("Back", a.Back, b.Back);
        break;
      }
      case LaunchEvent_ProtTree:
        Text("Application", W.Launch.Application, G.Launch.Application);
        if (W.Launch.Application[0] != 0) Text("Document", W.Launch.Document, G.Launch.Document);
        break;
      case ExportEvent_ProtTree:
        Text("Text1", W.Export.Text1, G.Export.Text1);
        Text("Text2", W.Export.Text2, G.Export.Text2);
        Eq("Full", W.Export.Full, G.Export.Full);
        Eq("Overwrite", W.Export.Overwrite, G.Export.Overwrite);
        break;
      case SqrVoltammEvent_ProtTree: {
        const auto &a = W.SqrVoltamm, &b = G.SqrVoltamm;
        Real("Rate", a.Rate, b.Rate);
        Real("From", a.From, b.From);
        Real("To", a.To, b.To);
        Real("Amplitude", a.Amplitude, b.Amplitude);
        Real("Tau", a.Tau, b.Tau);
        Real("LeftLimit", a.LeftLimit, b.LeftLimit);
        Real("RightLimit", a.RightLimit, b.RightLimit);
        // Each tuple pairs a field name with its wanted and read values, so the ten flags are
        // compared in one loop. One initializer list holds all of them, so the ten fields share
        // one type.
        for (auto [name, x, y] : {std::tuple{"Keep", a.Keep, b.Keep}, {"IMon", a.IMon, b.IMon},
                                  {"EMon", a.EMon, b.EMon}, {"ISub", a.ISub, b.ISub}, {"IForw", a.IForw, b.IForw},
                                  {"IRev", a.IRev, b.IRev}, {"IDiff", a.IDiff, b.IDiff}, {"EMean", a.EMean, b.EMean},
                                  {"Relative", a.Relative, b.Relative}, {"Alternate", a.Alternate, b.Alternate}})
          Eq(name, x, y);
        // One cycle is the one a missing count means.
        Eq("Cycles", std::max(a.Cycles, 1), std::max(b.Cycles, 1));
        Eq("Peaks", a.Peaks, b.Peaks);
        // Peak 1 is compared from two peaks up, and peak 2 only at three.
        if (a.Peaks >= 2) {
          Real("Peak1From", a.Peak1From, b.Peak1From);
          Real("Peak1To", a.Peak1To, b.Peak1To);
        }
        if (a.Peaks == 3) {
          Real("Peak2From", a.Peak2From, b.Peak2From);
          Real("Peak2To", a.Peak2To, b.Peak2To);
        }
        break;
      }
      case OcpEvent_ProtTree:
        Real("Duration", W.Ocp.Duration, G.Ocp.Duration);
        Eq("SetOcp", W.Ocp.SetOcp, G.Ocp.SetOcp);
        break;
      case CvEvent_ProtTree: {
        const auto &a = W.Cv, &b = G.Cv;
        Eq("UseInitial", a.UseInitial, b.UseInitial);
        // Start and Keep belong only to a scan that does not use the initial value; the three
        // increments matter only with more than one cycle.
        if (!a.UseInitial) {
          Real("Start", a.Start, b.Start);
          Eq("Keep", a.Keep, b.Keep);
        }
        Real("Reversal1", a.Reversal1, b.Reversal1);
        Real("Reversal2", a.Reversal2, b.Reversal2);
        Real("Rate", a.Rate, b.Rate);
        Eq("Cycles", a.Cycles, b.Cycles);
        if (a.Cycles > 1) {
          Real("Reversal1Increment", a.Reversal1Increment, b.Reversal1Increment);
          Real("Reversal2Increment", a.Reversal2Increment, b.Reversal2Increment);
          Real("RateIncrement", a.RateIncrement, b.RateIncrement);
        }
        Real("AMin", a.AMin, b.AMin);
        Real("AMax", a.AMax, b.AMax);
        Real("CMin", a.CMin, b.CMin);
        Real("CMax", a.CMax, b.CMax);
        Eq("Range", a.Range, b.Range);
        Eq("BaselineCursors", a.BaselineCursors, b.BaselineCursors);
        Eq("EndCycle", a.EndCycle, b.EndCycle);
        Real("Duration", a.Duration, b.Duration);
        break;
      }
      case EisEvent_ProtTree: {
        const auto &a = W.Eis, &b = G.Eis;
        Real("StartFrequency", a.StartFrequency, b.StartFrequency);
        Real("EndFrequency", a.EndFrequency, b.EndFrequency);
        Real("Amplitude", a.Amplitude, b.Amplitude);
        Eq("PerDecade", a.PerDecade, b.PerDecade);
        Eq("Cycles", a.Cycles, b.Cycles);
        Eq("Skip", a.Skip, b.Skip);
        Eq("Theoretical", a.Theoretical, b.Theoretical);
        Eq("Range", a.Range, b.Range);
        Eq("Calibration", a.Calibration, b.Calibration);
        Eq("Table", a.Table, b.Table);
        break;
      }
      case SolChangerEvent_ProtTree:
        Eq("Solution", W.SolChanger.Solution, G.SolChanger.Solution);
        Eq("MarkerGiven", W.SolChanger.MarkerGiven, G.SolChanger.MarkerGiven);
        if (W.SolChanger.MarkerGiven) Text("Marker", W.SolChanger.Marker, G.SolChanger.Marker);
        break;
      // These types carry no parameters, so only Skip and Delay are compared for them.
      default: break;  // no parameters
    }
  }

 private:
  // A value the text shows as 0 below its smallest step.
  static double Floor(double x, double step) { return std::fabs(x) < step ? 0.0 : x; }

  // Reports the field and the whole line on failure. The read value is the first argument and the
  // wanted one the second.
  template <class T, class U>
  void Eq(const char* field, T want, U got) {
    EXPECT_EQ(got, want) << field << " of " << line_;
  }
  // Allows 0.1 % of the wanted value: 2.5 accepts anything from 2.4975 to 2.5025. The 1e-30 term
  // lets a wanted 0 match only a read value of magnitude 1e-30 or less.
  void Real(const char* field, double want, double got) {
    EXPECT_NEAR(got, want, std::fabs(want) * 1e-3 + 1e-30) << field << " of " << line_;
  }
  // Both arrays have the same size N and are compared up to their first NUL or N bytes, so a full
  // field without a terminator still compares and bytes after a NUL are ignored.
  template <size_t N>
  void Text(const char* field, const char (&want)[N], const char (&got)[N]) {
    EXPECT_EQ(std::string(got, strnlen(got, N)), std::string(want, strnlen(want, N))) << field << " of " << line_;
  }
  // The key character is compared only for key code 2; any other code carries no character in the
  // text.
  void Key(const ProtocolKeyRecord& want, const ProtocolKeyRecord& got) {
    Eq("KeyCode", want.KeyCode, got.KeyCode);
    if (want.KeyCode == 2) Eq("KeyChar", want.KeyChar, got.KeyChar);
  }

  // Compares a condition in the order the text carries it. The left source selects its index
  // (sources up to the user source), a key, or a text (icon, break, and the batch to series-name
  // range); text sources also carry a comparison word. Only numeric-like sources go on to the
  // comparison, the right side and, for "=" and "<>" against a non-digital right side, the
  // tolerance. An invalid comparison ends the check before the right side.
  void If(const ProtIfParams& a, const ProtIfParams& b) {
    Eq("LeftSource", a.LeftSource, b.LeftSource);
    const uint8_t left = a.LeftSource;
    if (left <= UserSource_ProtTree) Eq("LeftIndex", a.LeftIndex, b.LeftIndex);
    if (left == KeySource_ProtTree) Key(a.Key, b.Key);
    if (left == IconSource_ProtTree || left == BreakSource_ProtTree ||
        (left >= BatchSource_ProtTree && left <= SeriesNameSource_ProtTree))
      Text("Text", a.Text, b.Text);
    if (left >= BatchSource_ProtTree && left <= SeriesNameSource_ProtTree) Eq("Comparison", a.Comparison, b.Comparison);
    const bool compared = left <= UserSource_ProtTree || left == IconSource_ProtTree || left == RepeatSource_ProtTree ||
                          left == SweepSource_ProtTree;
    if (!compared) return;
    Eq("Comparison", a.Comparison, b.Comparison);
    if (a.Comparison >= InvalidCompare_ProtTree) return;
    Eq("RightSource", a.RightSource, b.RightSource);
    if (a.RightSource == ConstantSource_ProtTree)
      Real("Constant", a.Constant, b.Constant);
    else if (a.RightSource <= UserSource_ProtTree)
      Eq("RightIndex", a.RightIndex, b.RightIndex);
    if ((a.Comparison == Equal_ProtTree || a.Comparison == NotEqual_ProtTree) && a.RightSource != DigitalSource_ProtTree)
      Real("Tolerance", a.Tolerance, b.Tolerance);
  }

  // The constant belongs to operations up to ValMod. A text belongs to the item range below the
  // amplifier range and to the equation operation, and a source index to the amplifier range below
  // the equation. The copy target is compared only when a copy mode is set.
  void Value(const ProtValueParams& a, const ProtValueParams& b) {
    Eq("Target", a.Target, b.Target);
    Eq("Operation", a.Operation, b.Operation);
    const uint8_t op = a.Operation;
    if (op <= ValMod_ProtTree) Real("Constant", a.Constant, b.Constant);
    if ((op >= ValItem_ProtTree && op < ValAmpl_ProtTree) || op == ValEquation_ProtTree) Text("Text", a.Text, b.Text);
    if (op >= ValAmpl_ProtTree && op < ValEquation_ProtTree) Eq("SourceIndex", a.SourceIndex, b.SourceIndex);
    Eq("CopyMode", a.CopyMode, b.CopyMode);
    if (a.CopyMode != 0) Text("CopyTarget", a.CopyTarget, b.CopyTarget);
  }

  // References, so a SameEvent must not outlive the records or the line it was built from.
  const ProtocolEventRecord& w_;
  const ProtocolEventRecord& g_;
  const std::string& line_;
};

}  // namespace

// Every type, in the patch-clamp and the potentiostat program: a random event
// written and read back is the event it was, as far as its text carries it,
// and written again gives the same line.
TEST_F(ProtText, EveryTypeReadsBackAsItWasWritten) {
  // The program kind is set before any event is made or written, so both the random filler and the
  // writer see it. Each kind has its own seed, 1234 + kind, so runs repeat.
  for (uint8_t kind : {KindPatchClamp_StimBase, KindAnalysis_StimBase, KindPotentiostat_StimBase}) {
    ProgramKind_StimBase = kind;
    Randomizer random(1234u + kind);
    // Every read event goes into this pool record.
    ProtocolRecord* p = Pool();
    int32_t tested = 0, tooLong = 0;
    // Forty rounds over every event type, each with a fresh random record.
    for (int32_t round = 0; round < 40; ++round) {
      for (uint8_t type = 0; type < EventTypes_ProtTree; ++type) {
        ProtocolEventRecord original;
        random.Fill(original, type);
        // The writer sets numbers below what the text shows to 0 in the record
        // it writes: the read-back is compared with the event as it was made.
        const ProtocolEventRecord made = original;
        // The written line is the reference both for reading back and for the second write.
        const std::string first = Write(&original);
        // A line a file cannot hold is refused by the writer of the file.
        if (first.size() > size_t(MaxLineLength_ProtDecode)) {
          ++tooLong;
          continue;
        }
        // Only lines short enough for a file are read back and counted.
        ++tested;
        int32_t level = 0;
        // Level carries the block nesting into the reader; a fresh 0 for each line keeps IF and
        // REPEAT from nesting later lines.
        ProtocolEventRecord* read = Read(p, first, level);
        // A wrong type would make every field comparison meaningless, so it stops the test.
        ASSERT_EQ(read->Type, type) << first;
        SameEvent(made, *read, first).Check(kind);
        // Writing the read event again must give the same line, so nothing is lost or reformatted
        // on the way.
        EXPECT_EQ(Write(read), first) << "kind " << int(kind) << ", type " << int(type);
        void* record = read;
        // The event read back is deleted from the tree once it has been checked.
        Delete_Tree(tree, record);
      }
    }
    // At least thirty tested lines per refused one: two overlong lines need more than 60 tested.
    EXPECT_GT(tested, 30 * tooLong);
    // The tree is shut down and defined again with the protocol tree's parameters, so the next
    // program kind starts from a new tree.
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
  // The leading "#" marks the event skipped, and "100.0m" reads as a delay of 0.1 s; fields are
  // quoted and separated by commas.
  ProtocolEventRecord* ev = Read(p, "   #series    ( 100.0m): \"IV\",\"lab\",\"c\"", level, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ev->Type, SeriesEvent_ProtTree);
  EXPECT_TRUE(ev->Skip);
  EXPECT_DOUBLE_EQ(ev->Delay, 0.1);
  EXPECT_STREQ(ev->P.Series.Sequence, "IV");

  // A bare keyword without its delay part is reported as a failed read.
  Read(p, "Beep", level, &ok);
  EXPECT_FALSE(ok);
  // The older keyword SweepMark reads as a SweepLabel event and takes the SweepLabel name.
  ev = Read(p, "SweepMark   ( 0.000s): \"x\"", level, &ok);
  EXPECT_EQ(ev->Type, SweepLabelEvent_ProtTree);
  EXPECT_STREQ(ev->Name, "SweepLabel");
  // An unknown keyword still reads: it becomes an Invalid event and leaves a note in the notebook.
  ev = Read(p, "Whatever  ( 0.000s)", level, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ev->Type, InvalidEvent_ProtTree);
  EXPECT_STREQ(ev->Name, "Invalid");
  EXPECT_NE(Notebook().find("invalid event."), std::string::npos);
  // A lone ";" becomes an empty, skipped comment.
  ev = Read(p, ";", level, &ok);
  EXPECT_TRUE(ok && ev->Type == CommentEvent_ProtTree && ev->Skip && ev->P.Text.Text[0] == 0);

  // A Wait takes the delay in its parentheses into its time.
  ev = Read(p, "Wait   ( 1.000s): rel 2.000s", level);
  EXPECT_EQ(ev->P.Wait.Kind, WaitRelative_ProtTree);
  // Worked: a 1 s delay plus "rel 2.000s" gives a time of 3 s and a delay of 0.
  EXPECT_DOUBLE_EQ(ev->P.Wait.Time, 3.0);
  EXPECT_EQ(ev->Delay, 0.0);
  // An Acquire line keeps its final ", ".
  ev = Read(p, "Acquire  ( 0.000s): Write=ON, ", level);
  EXPECT_TRUE(ev->P.Acquire.WriteGiven && ev->P.Acquire.WriteOn);
  // The trailing ", " survives the write, so the written line ends in those two characters.
  EXPECT_EQ(Write(ev).substr(Write(ev).size() - 2), ", ");
  // Passing false gives the list form: the entry number, then the keyword with a colon, without
  // the delay.
  EXPECT_EQ(Write(ev, false), "  1:  Acquire: Write=ON, ");
  // A holding current without a mode word stays a current.
  ev = Read(p, "Amplifier  ( 0.000s): Ih= 10.000pA", level);
  // The value is rewritten in a fixed-width number field, so the single blank after "Ih=" comes
  // back as two.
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
  // Each case: the input, whether the text is loose, whether reading succeeds, and the text
  // expected in the field.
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
    // The field offers 8 characters to the reader, and the ninth byte keeps a NUL after them;
    // "0123456789" needs 10 and is refused.
    char field[9] = "";
    int32_t pos = 0;
    // The 7 is the line number the reader puts into its notebook messages, as the expected
    // "line[7]" texts show.
    EXPECT_EQ(GetString_ProtEncode(nullptr, nullptr, pos, StringRef(field, 8),
                                   ConstStringRef(c.line, int32_t(std::strlen(c.line))), 7, c.loose),
              c.ok)
        << c.line;
    if (c.ok) {
      EXPECT_STREQ(field, c.text) << c.line;
    }
  }
  const std::string notebook = Notebook();
  // Both messages come from the failing cases above, one from an unclosed quote and one from a
  // text longer than its field.
  EXPECT_NE(notebook.find("Protocol line[7]:  missing end quotes."), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Protocol line[7]:  string too long."), std::string::npos) << notebook;
}

// Each case reads a condition and checks every numeric field of the result. In these cases Value
// numbers are stored one less ("Value-3" gives index 2), while AD and Dig keep their printed
// number. "HIGH" reads as the constant 1, and "2.000m" as 0.002 with a tolerance of 0.001.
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
    // A fresh level of 0 for each case must come back as 1 after the IF.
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
  // Each step: the line, the level stored in its event, and the running level after it. A
  // misplaced end or ELSE is still stored as an event, so the fourth entry read is the END_REPEAT.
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
  // One level runs through all the steps, so each line sees the nesting the lines before it left.
  int32_t level = 0;
  for (const Step& s : steps) {
    ProtocolEventRecord* ev = Read(p, s.line, level);
    EXPECT_EQ(ev->Level, s.eventLevel) << s.line;
    EXPECT_EQ(level, s.levelAfter) << s.line;
  }
  const std::string notebook = Notebook();
  // Each misplaced line leaves its message in the notebook; the first names the protocol and the
  // line.
  EXPECT_NE(notebook.find("Protocol \"P->END_IF\", line[1]:  EndIf without If."), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Else without If."), std::string::npos);
  EXPECT_NE(notebook.find("EndRepeat without Repeat."), std::string::npos);
  // The printed level: END and ELSE one less than their own.
  char text[256] = "";
  // Entry 4 is the END_REPEAT stored at level 2; its printed form carries the indent the existing
  // comment describes.
  DecodeEvent_ProtASCII(static_cast<ProtocolEventRecord*>(Get_Tree(p, 4)), 0, 2, text, true);
  EXPECT_STREQ(text, "   END_REPEAT");
}

// The elements the Parts single out, each read back from its written form.
TEST_F(ProtText, ElementsReadBack) {
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  // "avg=4" sets the averages, and the bare word "adjust" sets AutoSample.
  ProtocolEventRecord* ev = Read(p, "Series  ( 0.000s): avg=4,adjust,\"IV\",\"\",\"\"", level);
  EXPECT_TRUE(ev->P.Series.AveragesSet && ev->P.Series.AutoSample);
  EXPECT_EQ(ev->P.Series.Averages, 4);
  EXPECT_STREQ(ev->P.Series.Sequence, "IV");
  ev = Read(p, "Solutions  ( 0.000s): Set=\"s1\", Ampl=2", level);
  EXPECT_TRUE(ev->P.Solutions.SetGiven);
  // "Ampl=2" is stored as index 1.
  EXPECT_EQ(ev->P.Solutions.AmplIndex, 1);
  ev = Read(p, "Rastova  ( 0.000s): Const-Dist-Matrix", level);
  // Each scan word reads as its number: Matrix as 7 and Distance as 9, and a trailing "back" sets
  // Back.
  EXPECT_EQ(ev->P.Rastova.Scan, 7);
  ev = Read(p, "Rastova  ( 0.000s): Const-Dist-Distance, back", level);
  EXPECT_EQ(ev->P.Rastova.Scan, 9);
  EXPECT_TRUE(ev->P.Rastova.Back);
  ev = Read(p, "SetOsci  ( 0.000s): WipeAnalysis, ", level);
  // "WipeAnalysis" sets only the graph wipe, while a bare "Wipe" sets both wipes.
  EXPECT_TRUE(ev->P.SetOsci.WipeGraphs && !ev->P.SetOsci.WipeOsci);
  ev = Read(p, "SetOsci  ( 0.000s): Wipe, ", level);
  EXPECT_TRUE(ev->P.SetOsci.WipeGraphs && ev->P.SetOsci.WipeOsci);
  ev = Read(p, "Value  ( 0.000s): Value-1 DEC Value-2", level);
  // "DEC" with a Value source reads as operation 17, and "Value-2" as source index 1.
  EXPECT_EQ(ev->P.Value.Operation, 17);
  EXPECT_EQ(ev->P.Value.SourceIndex, 1);
  ev = Read(p, "REPEAT  ( 0.000s): Owner=CV", level);
  // An owned loop reads as a count of 1 and writes back only its owner. The keyword is padded to a
  // fixed column before the parentheses.
  EXPECT_EQ(ev->P.Repeat.Count, 1);
  EXPECT_EQ(Write(ev), "REPEAT                           ( 0.000s): Owner=CV");
  ev = Read(p, "SqrVoltamm  ( 0.000s): Rate= 1.0000V/s, I-sub, I-forw, Cycles=3, Peak1= 0.0000V to 1.0000V", level);
  EXPECT_TRUE(ev->P.SqrVoltamm.ISub && ev->P.SqrVoltamm.IForw);
  EXPECT_EQ(ev->P.SqrVoltamm.Cycles, 3);
  // A Peak1 element alone gives a count of two peaks, with the range read as 0 V to 1 V.
  EXPECT_EQ(ev->P.SqrVoltamm.Peaks, 2);
  EXPECT_DOUBLE_EQ(ev->P.SqrVoltamm.Peak1To, 1.0);
  // The probe element and the auto filter of a patch-clamp amplifier with probes.
  level = 0;
  ev = Read(p, "Amplifier  ( 0.000s): Probe-3, AutoFilter=On", level);
  EXPECT_EQ(ev->P.Amplifier.ProbeSelector, Probe_ProtTree);
  // "Probe-3" is stored as probe index 2 and written back as "Probe-3".
  EXPECT_EQ(ev->P.Amplifier.ProbeIndex, 2);
  EXPECT_EQ(Write(ev), "Amplifier                        ( 0.000s): Probe-3, AutoFilter=On");
}

// The older SetPgf form with several pairs: one SetPgf event per pair, in
// order, at the first one's level; none is lost.
TEST_F(ProtText, OlderSetPgfPairsBecomeOneEventEach) {
  ProtocolRecord* p = Pool();
  int32_t level = 1;
  bool ok = false;
  // Worked: three pairs give three events. Parameters 1, 3 and 10 are stored as 0, 2 and 9,
  // "10.0m" becomes 0.01, and only the first event keeps the 2 s delay.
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
  // The reader returns the first of the events it added.
  EXPECT_EQ(ev, Get_Tree(p, 1));
  // A parameter number of 11 is refused, and so is a line without any pair.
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
  // Value-99 is out of range, so the target stays 0 and nothing after it is read.
  ProtocolEventRecord* ev = Read(p, "Value  ( 0.000s): Value-99 = 1.0", level);
  EXPECT_EQ(ev->P.Value.Target, 0);
  EXPECT_EQ(ev->P.Value.Operation, 0);  // nothing read after the target
  // Value-33 is out of range as a source, so the operation falls to ValKeep; Value-32 reads as a
  // target in the last case.
  ev = Read(p, "Value  ( 0.000s): User-1 = Value-33", level);
  EXPECT_EQ(ev->P.Value.Operation, ValKeep_ProtTree);
  // DA-300 leaves both channel and voltage at 0.
  ev = Read(p, "SetDAC  ( 0.000s): DA-300 = 1.0000V", level);
  EXPECT_EQ(ev->P.SetDac.Channel, 0);
  EXPECT_EQ(ev->P.SetDac.Volts, 0.0);
  ev = Read(p, "SetOneDig  ( 0.000s): Dig-999 high", level);
  EXPECT_EQ(ev->P.SetOneDig.Bit, 0);
  // "2:" sets channel index 1, while "40" and "B5" are not taken, so every later channel stays
  // unset.
  ev = Read(p, "DigFilter  ( 0.000s): 2: 1.0000k,40: 2.0000k,B5: 3.0000k", level);
  EXPECT_TRUE(ev->P.DigFilter.Set[1]);
  for (int32_t c = 2; c < FilterChannels_ProtTree; ++c) EXPECT_FALSE(ev->P.DigFilter.Set[c]) << c;
  // Trace-33 and Buffer-5 both leave their index at 0.
  ev = Read(p, "TraceBuffer  ( 0.000s): Trace-33 add to Buffer-5", level);
  EXPECT_EQ(ev->P.TraceBuffer.Trace, 0);
  EXPECT_EQ(ev->P.TraceBuffer.Buffer, 0);
  level = 0;
  // Out of range on either side of a condition gives index 255, with the right source still read
  // as a user value.
  ev = Read(p, "IF  ( 0.000s): AD-99999 > Value-0", level);
  EXPECT_EQ(ev->P.If.LeftIndex, 255);
  EXPECT_EQ(ev->P.If.RightSource, UserSource_ProtTree);
  EXPECT_EQ(ev->P.If.RightIndex, 255);
  ev->P.If.RightIndex = 200;
  // The list form prints an index without any table: AD keeps 255, and right index 200 prints as
  // "Value-201".
  EXPECT_EQ(Write(ev, false), "  1:  IF: AD-255 > Value-201");
  level = 0;
  ev = Read(p, "Value  ( 0.000s): Value-32 = 1.0", level);
  ev->P.Value.Target = 250;
  // Target 250, out of range for any table, still prints as a plain name, "Value-248".
  EXPECT_EQ(Write(ev, false).substr(0, 24), "  1:  Value: Value-248 =");
}

// A window name the switch list does not know is reported and switches to
// no window, rather than to the first entry of the list.
TEST_F(ProtText, AnUnknownWindowNameIsReported) {
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  // The hook returns -1 for a name without the "Window-" prefix; the reader then stores target 255
  // and writes a notebook message naming the window.
  ProtocolEventRecord* ev = Read(p, "Switch  ( 0.000s): \"Nowhere\"", level);
  EXPECT_EQ(ev->Type, SwitchEvent_ProtTree);
  EXPECT_EQ(ev->P.Switch.Target, 255);
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("unknown window \"Nowhere\"."), std::string::npos) << notebook;
}
