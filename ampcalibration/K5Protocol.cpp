/*
 * Reads the self-test range file into a K5TestResults record, the noise limits of the C-fast table
 * and the high-frequency deviation limits. The file is read forward in sections that must come in
 * order: a version string, "CFast Table:", "HFCal:", "Test Results:" and "END of SELFTEST". A
 * missing section closes the file and reports failure. Inside "Test Results:" each group is found
 * by its key and its values are read from the fields that follow, so a group whose key is missing
 * keeps what it held. The shared FileError_Protocol flag decides RangesRead at the end.
 * FillInfo_K5Protocol fills the record's identification from the amplifier's current board.
 */
#include "ampcalibration/K5Protocol.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ampcalibration/K5MakeAuto.h"
#include "ampcalibration/K5Tester.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "daq/ADMeasure.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Types.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"

namespace {

// Pairs a C string with its strlen length. The std::string form passes the string's own buffer and
// size, so a temporary passed in can be used only within the full expression that made it.
ConstStringRef Ref(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Each group reader reads n records in a row after the key, and only when the key is found;
// otherwise the results keep what they held. Example: Transfers("HF Comp", r.HFComp, 3) reads
// HFComp[0..2] in file order.
void Transfers(const char* key, TransferResult* results, int32_t n)
{
  if (!FindString_Protocol(Ref(key))) return;
  for (int32_t i = 0; i < n; ++i) ReadTransfer_Protocol(results[i]);
}

void FoQs(const char* key, FoQResult* results, int32_t n)
{
  if (!FindString_Protocol(Ref(key))) return;
  for (int32_t i = 0; i < n; ++i) ReadFQ_Protocol(results[i]);
}

void Spans(const char* key, SpanResult* results, int32_t n)
{
  if (!FindString_Protocol(Ref(key))) return;
  for (int32_t i = 0; i < n; ++i) ReadSpan_Protocol(results[i]);
}

void Exponentials(const char* key, ExponentialResult* results, int32_t n)
{
  if (!FindString_Protocol(Ref(key))) return;
  for (int32_t i = 0; i < n; ++i) ReadExponential_Protocol(results[i]);
}

// A key with one limited value after it on the same line.
void SameLine(const char* key, LimitedValue& value, double factor)
{
  if (FindString_Protocol(Ref(key))) ReadRealValue_Protocol(value, factor);
}

// A key with a "Gain" on the same line, then two gain lines.
void GainGroup(K5TestResults& r)
{
  // The two lines after CCStim are read whether or not either key was found.
  if (FindString_Protocol("CCVmon")) ReadGain_Protocol(r.CCVmonGain, false);
  if (FindString_Protocol("CCStim")) ReadGain_Protocol(r.CCStimGain, false);
  ReadGain_Protocol(r.CCGains2[0], true);
  ReadGain_Protocol(r.CCGains2[1], true);
}

// "CCStepResponse": one limited value on its line and one at the start of the
// next; TRUE when the next line could be read.
bool StepResponse(K5TestResults& r)
{
  // The second value is read from the next line even when the key was not found. Only a failed
  // line read makes the result FALSE, and that is what makes the caller skip its dependent groups.
  if (FindString_Protocol("CCStepResponse")) ReadRealValue_Protocol(r.CCStepResponse[0], 1.0);
  if (!ReadLine_Protocol()) return false;
  ReadRealValue_Protocol(r.CCStepResponse[1], 1.0);
  return true;
}

void ReadModifications(K5TestResults& r)
{
  // Without this heading the optional overrides are skipped, and neither the position nor
  // FileError_Protocol is restored.
  if (!FindBeginning_Protocol("Modifications:", "ERROR (6) reading range file: Modifications not found.")) return;
  int32_t position = 0;
  // The position just after the heading and the current error flag are kept so the restore at the
  // end can put the reader back there for ReadCalibFactors_Protocol.
  const bool havePosition = GetPosition_IOBytes(InHandle_Protocol, position);
  const bool error = FileError_Protocol;
  // Each hardware version bit enables one block of overrides: 8 for FastCC, 256 for TrueCC, and
  // 16384 for V-ref_x2 and VmonFilter. When several bits are set, the blocks are read one after
  // another in this order.
  const uint16_t bits = HardwareVersion_K5Base;
  if ((bits & 8) != 0 && FindString_Protocol("FastCC")) {
    Transfers("CC FeedThru", &r.CCFeedThru, 1);
    StepResponse(r);
    GainGroup(r);
  }
  if ((bits & 256) != 0 && FindString_Protocol("TrueCC")) {
    if (FindString_Protocol("HF ")) ReadGain_Protocol(r.HFGain, false);
    Transfers("CC FeedThru", &r.CCFeedThru, 1);
    StepResponse(r);
    Transfers("CCGains", r.CCGains, 4);
    if (FindString_Protocol("CCTrackMax")) {
      double count = 5.0;
      // A failed extraction also falls back to 5.
      if (!ExtractValue_Protocol(count, 1.0)) count = 5.0;
      // The record holds six tracking values: a larger count is taken as 5.
      const long rounded = std::lround(std::isfinite(count) ? count : 5.0);
      // Example: 3.4 rounds to 3, so CCTracking[0..3] are read; -2 becomes 0, so only
      // CCTracking[0] is read; NaN or infinity gives 5.
      r.CCTrackMax = uint8_t(rounded < 0 ? 0 : rounded > 5 ? 5 : rounded);
    } else {
      r.CCTrackMax = 5;
    }
    if (FindString_Protocol("CCTracking")) {
      // All six entries are cleared first, so entries past CCTrackMax, or past an early end of
      // lines, read as zero instead of keeping old values.
      for (LimitedValue& v : r.CCTracking) v = {};
      // Reads CCTrackMax + 1 values: the first on the key's line and each further one at the start
      // of the next line; a line that cannot be read ends the list.
      for (int32_t i = 0; i <= r.CCTrackMax; ++i) {
        if (i > 0 && !ReadLine_Protocol()) break;
        ReadRealValue_Protocol(r.CCTracking[i], 1.0);
      }
    }
    if (FindString_Protocol("TestDac-S&H")) {
      ReadTransfer_Protocol(r.TestDacSH[0]);
      ReadTransfer_Protocol(r.TestDacSH[1]);
      ReadSpan_Protocol(r.TestDacSHSpan[0]);
      ReadSpan_Protocol(r.TestDacSHSpan[1]);
      ReadTransfer_Protocol(r.TestDacSH[1]);
    }
    Transfers("ExtCCStim", &r.ExtCCStim, 1);
  }
  if ((bits & 16384) != 0) {
    Transfers("V-ref_x2", &r.VrefX2, 1);
    Transfers("VmonFilter", &r.VmonFilter, 1);
  }
  r.Spare3[0] = r.Spare3[1] = 0;
  static const char* const RiseKeys[] = {"Kova5-F1_100kHz_Risetime", "Kova6plus-F1_100kHz_Risetime",
                                         "Kova6-F1_100kHz_Risetime", "Kova6USB-F1_100kHz_Risetime"};
  // Board kinds 0 to 3 have their own rise-time key; any higher kind uses the key without a board
  // prefix.
  const uint8_t kind = ADBoard_K5Base;
  if (FindString_Protocol(Ref(kind < 4 ? RiseKeys[kind] : "F1_100kHz_Risetime"))) ReadRisetime_Protocol(r.F1Risetime);
  // Only amplifiers with a reference gain trim read its DAC and span limits, two values for each.
  if (HasRefGainTrim_K5Panel()) {
    if (FindString_Protocol("RefGainTrimDac")) {
      ReadRealValue_Protocol(r.RefGainTrimDac[0], 1.0);
      ReadRealValue_Protocol(r.RefGainTrimDac[1], 1.0);
    }
    if (FindString_Protocol("RefGainTrimSpan")) {
      ReadRealValue_Protocol(r.RefGainTrimSpan[0], 1.0);
      ReadRealValue_Protocol(r.RefGainTrimSpan[1], 1.0);
    }
  }
  // A missing optional override must not spoil the rest of the file.
  if (!havePosition || !SetPosition_IOBytes(InHandle_Protocol, 0, position)) {
    // A position that could not be read or restored makes the whole file count as failed.
    FileError_Protocol = true;
  } else {
    // Otherwise the flag goes back to its value from before the overrides, so any error raised by
    // their searches is dropped.
    FileError_Protocol = error;
  }
}

// Reads the result groups in the order they appear in the file.
void ReadTestResults(TransferResult (&mux)[4], K5TestResults& r)
{
  // lastF1 is the index of the last Filter 1 setting. F1Response, F1FoQ and OutputAmpFilter each
  // get lastF1 + 1 entries, e.g. 4 entries when lastF1 is 3.
  const int32_t lastF1 = LastF1Filter_K5Tester();
  Transfers("MuxTransfer", mux, 4);
  if (FindString_Protocol("Filter1 Response"))
    for (int32_t f = 0; f <= lastF1; ++f) {
      ReadTransfer_Protocol(r.F1Response[f]);
      ReadFQ_Protocol(r.F1FoQ[f]);
    }
  Spans("Probe Offset Dac", r.ProbeOffsetDac, 2);
  Exponentials("Slow Tau", r.SlowTau, 4);
  Transfers("HF Comp", r.HFComp, 3);
  if (FindString_Protocol("HF ")) ReadGain_Protocol(r.HFGain, false);
  Transfers("Probe To IMon1", &r.ProbeToIMon1, 1);
  Transfers("Output Amp", r.OutputAmp, 6);
  Transfers("Output Amp Filter", r.OutputAmpFilter, lastF1 + 1);
  Transfers("Filter 2", r.Filter2, 3);
  Spans("Clipping", &r.Clipping, 1);

  Transfers("Mux Source", &r.MuxSource, 1);
  FoQs("F2 Response", r.F2Response, 6);
  Spans("Offset Dac", &r.OffsetDac, 1);

  Transfers("Out 1 pF", &r.Out1pF, 1);
  Transfers("Out 10 pF", &r.Out10pF, 1);
  FoQs("Auto Zero", &r.AutoZero, 1);

  Transfers("Stim Buffer", &r.StimBuffer, 1);
  Transfers("Stim Scaling", r.StimScaling, 2);
  Transfers("Stim Dac And Filter", r.StimDacAndFilter, 2);
  FoQs("Stim Filter", r.StimFilter, 2);
  Transfers("CC FeedThru", &r.CCFeedThru, 1);
  // The groups from the gains to Rs comp tau are read only when the line after CCStepResponse
  // exists.
  if (StepResponse(r)) {
    GainGroup(r);
    Transfers("G-Leak", r.GLeak, 2);
    SameLine("G-Leak FeedThru", r.GLeakFeedThru, 1.0);
    Transfers("V-ref", &r.Vref, 1);
    Spans("Vp Offset Dac", &r.VpOffsetDac, 1);
    if (FindString_Protocol("Stim to 10pF")) ReadGain_Protocol(r.StimTo10pF, true);
    Transfers("R Series", r.RSeries, 4);
    Exponentials("Rs comp tau", r.RsCompTau, 2);
  }

  Transfers("CFastAmp1_10pF", r.CFastAmp1_10pF, 5);
  Transfers("CFastAmp2_10pF", r.CFastAmp2_10pF, 6);
  // The 100 pF C-fast groups are read only for units that have the high C-fast range.
  if (State_K5Types.HasCFastHigh) {
    Transfers("CFastAmp1_100pF", r.CFastAmp1_100pF, 5);
    Transfers("CFastAmp2_100pF", r.CFastAmp2_100pF, 6);
  }
  Exponentials("CFastTaus", r.CFastTaus, 6);
  Transfers("CSlow", r.CSlow, 6);
  Exponentials("GSeries", r.GSeries, 4);
  Exponentials("Rs factor", &r.RsFactor, 1);
  Transfers("CSlow to 1 pF", r.CSlowTo1pF, 3);
  Transfers("CSlow to 10 pF", r.CSlowTo10pF, 3);

  Transfers(" to Test Input", &r.ToTestInput, 1);
  Transfers(" to Stim Input", &r.ToStimInput, 1);
  Transfers("VMon to Adc", &r.VMonToAdc, 1);
  Transfers("IMon1 to Adc", &r.IMon1ToAdc, 1);
  Transfers("IMon2 to Adc", &r.IMon2ToAdc, 1);
  Transfers("VMon to VMonAdc", r.VMonToVMonAdc, 2);
  Transfers("IMon2 to IMonAdc", &r.IMon2ToIMonAdc, 1);

  static const char* const DacKeys[18] = {
      "DacTest-IC4A ",  "DacTest-IC4B ",  "DacTest-IC7A ",  "DacTest-IC7B ",  "DacTest-IC8A ",  "DacTest-IC8B ",
      "DacTest-IC12A", "DacTest-IC12B", "DacTest-IC25A", "DacTest-IC25B", "DacTest-IC34A", "DacTest-IC34B",
      "DacTest-IC41A", "DacTest-IC41B", "DacTest-IC50A", "DacTest-IC50B", "DacTest-IC56A", "DacTest-IC56B"};
  for (int32_t i = 0; i < 18; ++i) {
    K5DacTest& t = r.DacTests[i];
    // Every entry starts as missing with value 0, so a key that is not found or a value that
    // cannot be read leaves it marked missing.
    t = {0, 0, true};
    if (!FindString_Protocol(Ref(DacKeys[i]))) continue;
    double value = 0.0;
    // The bound keeps the rounded value within int32_t (2e9 < 2^31, about 2.147e9). A NaN fails
    // the comparison, so its entry stays missing.
    if (ExtractValue_Protocol(value, 1.0) && std::fabs(value) < 2e9) {
      t.Value = int32_t(std::lround(value));
      t.Missing = false;
    }
  }

  Transfers("Input10M", &r.Input10M, 1);
  Transfers("CMR", &r.CMR, 1);
  static const char* const Levels[3] = {"low :", "med :", "high:"};
  if (FindString_Protocol("Offsets"))
    for (int32_t i = 0; i < 3; ++i) SameLine(Levels[i], r.Offsets[i], 1.0);
  if (FindString_Protocol("ProbeOut")) {
    // The probe output values are read with factor 0.001 instead of 1.
    SameLine("0V:", r.ProbeOut[0], 0.001);
    SameLine("5V:", r.ProbeOut[1], 0.001);
    SameLine("diff:", r.ProbeOut[2], 0.001);
  }
  Transfers("Test1pF", r.Test1pF, 3);
  Transfers("Test10pF", r.Test10pF, 3);
  if (FindString_Protocol("Noise")) {
    bool lines = true;
    // Each level has four noise values: one on the level's line and three on the lines after it. A
    // missing level key, or a line that cannot be read, stops all remaining levels.
    for (int32_t i = 0; i < 3 && lines; ++i) {
      if (!FindString_Protocol(Ref(Levels[i]))) break;
      ReadRealValue_Protocol(r.Noise[i][0], 1.0);
      for (int32_t k = 1; k < 4; ++k) {
        if (!ReadLine_Protocol()) {
          lines = false;
          break;
        }
        ReadRealValue_Protocol(r.Noise[i][k], 1.0);
      }
    }
  }

  if (FindString_Protocol("NoiseTest")) {
    // Both noise-test values are read with factor 1e-15.
    SameLine("Noise20", r.Noise20, 1e-15);
    SameLine("Noise100", r.Noise100, 1e-15);
  }
  for (uint8_t& b : r.Spare7) b = 0;
  // The modification overrides come last and put the reader back just past their heading before
  // the calibration factors are read.
  ReadModifications(r);
  ReadCalibFactors_Protocol();
}

}  // namespace

// Returns RangesRead. After a refused version it returns FALSE without touching RangesRead.
// Progress text appears only at TestWriteMode_ADMeasure 1 or more, while errors are always
// written.
bool ReadProtocol_K5Protocol(ConstStringRef name, TransferResult (&muxTest)[4], K5TestResults& results,
                             K5HFResults& hf)
{
  const bool say = TestWriteMode_ADMeasure >= 1;
  const std::string file(name.Chars, size_t(Length_Strings(name)));
  if (say) {
    WriteLn_TermIO();
    WriteString_TermIO(Ref("Reading '" + file + "'..."));
  }
  OpenInFile_Protocol(name);
  if (FileError_Protocol) {
    if (say) WriteString_TermIO(" failed.");
    return false;
  }
  // On a version mismatch the operator may load the file anyway; the file is then reopened so the
  // sections are sought from its start.
  if (!FindString_Protocol(RangeVersion_K5Tester)) {
    WriteLine_TermIO(" failed.");
    WriteLine_TermIO("ERROR (5): invalid range file version!");
    WriteLine_TermIO(Ref("   file: \"" + file + "\""));
    WriteString_TermIO("   Tester ");
    WriteLine_TermIO(RangeVersion_K5Tester);
    Beep_Alert();
    const std::string question = "ERROR (5): Invalid Version in \"" + file + "\".\rLoad anyway?";
    if (!YesNo_Alert(Ref(question), false)) {
      FileError_Protocol = true;
      CloseInFile_Protocol();
      return false;
    }
    CloseInFile_Protocol();
    OpenInFile_Protocol(name);
    // After reopening, the error flag reflects only whether the open worked.
    FileError_Protocol = !InHandle_Protocol.open;
  }
  // Shared exit for a missing section: it closes the file and records the ranges as not read.
  auto failed = [&] {
    WriteString_TermIO(" failed.");
    CloseInFile_Protocol();
    results.RangesRead = false;
    return false;
  };
  if (!FindBeginning_Protocol("CFast Table:", "ERROR (1) reading range file.")) return failed();
  static const char* const Labels[3][2] = {{"med,", "10 kHz"}, {"med,", "30 kHz"}, {"high,", "30 kHz"}};
  // Line i is matched only against label i ("med," 10 kHz, "med," 30 kHz, "high," 30 kHz). A line
  // without its label is skipped and does not shift the later lines; fewer than three lines end
  // the loop early.
  for (int32_t i = 0; i < 3; ++i) {
    if (!ReadLine_Protocol()) break;
    char line[LineLength_Protocol + 1] = {};
    GetInLine_Protocol(line);
    if (std::strstr(line, Labels[i][0]) == nullptr) continue;
    // The nominal noise value stays as it is. Only the minimum and maximum are replaced, and only
    // when GetMinMax_Protocol succeeds for that set-up's frequency key.
    LimitedValue v{Nominal_K5MakeAuto[i][0], Nominal_K5MakeAuto[i][1], Nominal_K5MakeAuto[i][2]};
    {
      if (GetMinMax_Protocol(Ref(Labels[i][1]), v, 1.0)) {
        Nominal_K5MakeAuto[i][1] = v.Min;
        Nominal_K5MakeAuto[i][2] = v.Max;
      }
    }
  }
  // Errors from the C-fast lines are cleared, so they do not count against RangesRead.
  FileError_Protocol = false;
  if (!FindBeginning_Protocol("HFCal:", "ERROR (2) reading range file.")) return failed();
  // The limits start unbounded, and only the maximum is kept, as MaxDev of the med (1) and high
  // (2) ranges; range 0 is not set here.
  LimitedValue v{0.0, -NoLimit_Protocol, NoLimit_Protocol};
  if (FindString_Protocol("med") && NextMinMax_Protocol(v, 1.0)) hf.Range[1].MaxDev = v.Max;
  v = {0.0, -NoLimit_Protocol, NoLimit_Protocol};
  if (FindString_Protocol("high") && NextMinMax_Protocol(v, 1.0)) hf.Range[2].MaxDev = v.Max;
  if (!FindBeginning_Protocol("Test Results:", "ERROR (3) reading range file.")) return failed();
  ReadTestResults(muxTest, results);
  if (!FindBeginning_Protocol("END of SELFTEST", "ERROR (4) reading range file: end string not found!"))
    return failed();
  CloseInFile_Protocol();
  // Any file error left after the C-fast table, including errors inside Test Results, makes
  // RangesRead FALSE.
  results.RangesRead = !FileError_Protocol;
  if (!results.RangesRead)
    WriteString_TermIO(" failed.");
  else if (say)
    WriteString_TermIO(" successful.");
  return results.RangesRead;
}

void FillInfo_K5Protocol(K5TestResults& r)
{
  Assign_Strings(r.Title, Title_K5Base);
  Assign_Strings(r.SerialNumber, SerialNumber_K5Base);
  // BoardNumber is one-based: active board 0 gives 1.
  r.BoardNumber = ActiveBoard_K5Base + 1;
  r.AmplKind = AmplKind_K5Base;
  r.BoardVersion = uint8_t(BoardVersion_K5Base);
  r.SelectorPosition = State_K5Types.SelectorPosition;
  // MultiBoard is set when more than one board is active.
  r.MultiBoard = GetActiveK5Boards_K5Panel() > 1;
  r.Zededi = IsZededi_K5Panel();
  r.Spare0 = 0;
}
