// The working calibration and the results of a complete test run into the
// active scale record, and the record listed in the report.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/Z5MeasureInternal.h"
#include "potservice/Z5Protocol.h"
#include "runtime/Decode.h"
#include "runtime/LinReg.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"

using namespace Z5MeasureInternal;

namespace {

// Slope and intercept of y on x, in single precision as the fit works.
void Fit(const float* x, const float* y, int32_t n, double& slope, double& intercept) {
  // The whole range 0 to n-1 is fitted; the error terms and r² are discarded.
  int32_t count = n;
  double slopeError = 0, interceptError = 0, r2 = 0;
  RealXY_LinReg(x, y, 0, count, n - 1, slope, intercept, slopeError, interceptError, r2);
}

// Checks every floating-point scalar and array of the record. The integer DAC codes are not
// checked.
bool AllFinite(const Z5ScaleRecord& r) {
  const double* reals[] = {&r.MuxGain, &r.MuxOffset, &r.MuxX100Gain, &r.MuxX100Offset, &r.InitDacOffset,
                           &r.StimFilterFactor, &r.StimFilterOffset, &r.IRCompGainSlope, &r.IRCompGainOffset,
                           &r.IRCompFixOffset, &r.ClampGainPerUnit, &r.ClampOffsetPerUnit,
                           &r.ClampOffsetIntercept, &r.CoAmpOffsetPerUnit, &r.SubtrDacOffset};
  for (const double* v : reals)
    if (!std::isfinite(*v)) return false;
  auto finite = [](const double* a, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      if (!std::isfinite(a[i])) return false;
    return true;
  };
  return finite(r.InitDacFactor, 2) && finite(r.StimScaleFactor, 4) && finite(r.StimScaleOffset, 4) &&
         finite(r.CurrentOutFactor, 12) && finite(r.CurrentOutOffset, 12) && finite(r.VoltageOutFactor, 4) &&
         finite(r.VoltageOutOffset, 4) && finite(&r.SubtrDacFactor[0][0], 6);
}

// Rounds and clamps to 0 to 65535, so -3.6 gives 0 and 70000 gives 65535.
uint16_t Code(double v) { return uint16_t(std::clamp(std::lround(v), 0L, 65535L)); }

// Text helpers of the listing.
struct Line {
  // Fixed 160-character line. Put writes it and clears it, so each Put starts a new line.
  char text[160] = {};
  void Add(const char* s) { Concat_Strings(text, ConstStringRef(s, int32_t(std::strlen(s)))); }
  void Fixed(double x, int32_t w, int32_t d) {
    char s[40] = {};
    Fixed_Decode(x, s, w, d);
    Concat_Strings(text, s);
  }
  void Sci(double x, int32_t w) {
    char s[40] = {};
    Scientific_Decode(x, s, w);
    Concat_Strings(text, s);
  }
  void Int(int32_t x, int32_t w) {
    char s[40] = {};
    Integer_Decode(x, s, w);
    Concat_Strings(text, s);
  }
  void Put() {
    PutText_Protocol(text);
    Clear_Strings(text);
  }
};

// Inclusive range bounds for the given version letter. Extraction and listing skip ranges outside
// them.
bool InRanges(int32_t r, char letter) {
  return r >= MaxCurrentRange_Z5Panel(letter) && r <= MinCurrentRange_Z5Panel(letter);
}

}  // namespace

// Builds a new scale record from a copy of the active one. Ranges outside the version and, without
// a second amplifier, the trim codes keep their old values. The working calibration is copied,
// values are derived from the test results and two linear fits are run. The active record is
// replaced only if every value is finite; otherwise it returns false and leaves the record
// unchanged.
bool ExtractCalibrationParameters_Z5Measure() {
  const ZentoState& s = State_ZentoTypes;
  const Z5TestResults& res = Results_Z5Protocol;
  Z5ScaleRecord r = Scale_Z5Scale;
  // The ID is zeroed first so the seven-character tag is padded with zeros.
  std::memset(r.ID, 0, sizeof r.ID);
  std::memcpy(r.ID, "Z5SCALE", 7);
  r.SpareByte = s.BoardType;
  r.VersionLetter = s.VersionLetter;
  r.Version = 0;
  r.Checksum = 0;
  std::memset(r.SerialNumber, 0, sizeof r.SerialNumber);
  std::memcpy(r.SerialNumber, s.SerialNumber, sizeof r.SerialNumber);
  Clear_Strings(r.CalibrationDate);
  ToAltDate_RealTime(GetTime_RealTime(), r.CalibrationDate, false, false);

  r.MuxGain = LocMuxGain;
  r.MuxOffset = LocMuxOffset;
  r.MuxX100Gain = LocMuxX100Gain;
  r.MuxX100Offset = LocMuxX100Offset;
  r.InitDacFactor[0] = LocInitDacFactor[0];
  r.InitDacFactor[1] = LocInitDacFactor[1];
  r.InitDacOffset = LocInitDacOffset;
  r.StimFilterFactor = LocStimFilterFactor;
  r.StimFilterOffset = LocStimFilterOffset;
  for (int32_t m = 0; m < 2; ++m)
    for (int32_t f = 0; f < 3; ++f) r.CoAmpOffsetDac[m][f] = LocCoAmpOffsetDac[m][f];
  for (int32_t f = 0; f < 3; ++f) r.WorkElectrOffsetDac[f] = LocWorkElectrOffsetDac[f];
  for (int32_t k = 0; k < 12; ++k) {
    if (!InRanges(k, s.VersionLetter)) continue;
    r.CurrentOutFactor[k] = LocCurrentOutFactor[k];
    r.CurrentOutOffset[k] = LocCurrentOutOffset[k];
    r.CurrentOffsetDac[k] = LocCurrentOffsetDac[k];
  }
  for (int32_t g = 0; g < 4; ++g) {
    r.VoltageOutFactor[g] = LocVoltageOutFactor[g];
    r.VoltageOffsetDac[g] = LocVoltageOffsetDac[g];
  }
  r.SubtrDacOffset = LocSubtrDacOffset;

  for (int32_t k = 0; k < 4; ++k) {
    // Each stimulus scale stores the inverse of its measured gain and its negated offset.
    r.StimScaleFactor[k] = 1.0 / res.StimScale[k].Gain.Value;
    r.StimScaleOffset[k] = -res.StimScale[k].Offset.Value;
  }
  r.CoAmpOffsetPerUnit = res.CoAmpOffsetPerUnit.Value;
  for (int32_t g = 0; g < 4; ++g) r.VoltageOutOffset[g] = -res.VoltageOutputAmplifier[g].Offset.Value;
  r.IRCompFixOffset = res.IRCompFixOffset.Value;
  for (int32_t m = 0; m < 2; ++m)
    for (int32_t f = 0; f < 3; ++f)
      // A step whose searches failed left no factor: a zero would switch the
      // subtraction off for good, so the record keeps the one it had.
      if (res.SubtrDacFactor[m][f].Value != 0.0) r.SubtrDacFactor[m][f] = res.SubtrDacFactor[m][f].Value;

  // The clamp fit uses result entries 1 to 8 at x = 16, 48, …, 240 against the negated gain. Only
  // the slope is kept, and the offset terms are set to 0.
  float x[8], y[8];
  for (int32_t i = 1; i <= 8; ++i) {
    x[i - 1] = float(32 * i - 16);
    y[i - 1] = float(-res.ClampGain[i].Gain.Value);
  }
  double slope = 0, intercept = 0;
  Fit(x, y, 8, slope, intercept);
  r.ClampGainPerUnit = slope;
  r.ClampOffsetPerUnit = 0.0;
  r.ClampOffsetIntercept = 0.0;
  for (int32_t i = 0; i < 8; ++i) {
    // The IR compensation fit uses entries 0 to 7 at x = 0, 512, …, 3584, keeping both slope and
    // intercept.
    x[i] = float(512 * i);
    y[i] = float(res.IRCompGain[i].Gain.Value);
  }
  Fit(x, y, 8, slope, intercept);
  r.IRCompGainSlope = slope;
  r.IRCompGainOffset = intercept;
  // The four trim codes are copied only for a second amplifier, clamped to 16 bits.
  if (s.HasSecondAmpl) {
    r.CMR1 = Code(res.CMR1.Value);
    r.CMR2 = Code(res.CMR2.Value);
    r.MeasuredVoltOffDac = Code(res.MeasuredVoltOffDac.Value);
    r.OCPOffsetDac = Code(res.OCPOffsetDac.Value);
  }
  // A value that is not a number would reach the EEPROM and every later
  // measurement: the record stays as it was.
  if (!AllFinite(r) || !std::isfinite(res.CMR1.Value + res.CMR2.Value + res.MeasuredVoltOffDac.Value +
                                      res.OCPOffsetDac.Value)) {
    WriteLine_TestIO("Calibration parameters not extracted: a value is not a number.");
    SetErrorText_TestIO("Calibration parameters not extracted: a value is not a number.");
    return false;
  }
  Scale_Z5Scale = r;
  if (WriteResults()) WriteCalibrationParameters_Z5Measure();
  return true;
}

bool IsFiniteScale_Z5Measure(const Z5ScaleRecord& r) { return AllFinite(r); }

// Lists the active scale record, not the working values. It shows only ranges allowed by the
// version, adds trim codes only for a second amplifier and ends with an empty line.
void WriteCalibrationParameters_Z5Measure() {
  const Z5ScaleRecord& r = Scale_Z5Scale;
  const ZentoState& s = State_ZentoTypes;
  Line l;
  l.Add("MuxGain:       factor= ");
  l.Fixed(r.MuxGain, 9, 5);
  l.Add(", offset= ");
  l.Fixed(r.MuxOffset, 9, 5);
  l.Put();
  l.Add("MuxX100Gain:   factor= ");
  l.Fixed(r.MuxX100Gain, 9, 5);
  l.Add(", offset= ");
  l.Fixed(r.MuxX100Offset, 9, 5);
  l.Put();
  l.Add("InitDac_Pot:   factor= ");
  l.Fixed(r.InitDacFactor[0], 9, 3);
  l.Add(", offset= ");
  l.Fixed(r.InitDacOffset, 9, 5);
  l.Put();
  l.Add("InitDac_Gal:   factor= ");
  l.Fixed(r.InitDacFactor[1], 9, 3);
  l.Add(", offset= ");
  l.Fixed(r.InitDacOffset, 9, 5);
  l.Put();
  l.Add("StimFilter:    factor= ");
  l.Fixed(r.StimFilterFactor, 9, 3);
  l.Add(", offset= ");
  l.Fixed(r.StimFilterOffset, 9, 5);
  l.Put();
  l.Add("StimScale:");
  l.Put();
  for (int32_t k = 0; k < 4; ++k) {
    l.Int(k, 4);
    l.Add("=");
    l.Fixed(r.StimScaleFactor[k], 9, 3);
    l.Add(",");
    l.Fixed(r.StimScaleOffset[k], 9, 5);
    l.Put();
  }
  // Writes one line of index=code pairs for n codes.
  auto codes = [&](const char* title, const uint16_t* c, int32_t n) {
    l.Add(title);
    for (int32_t i = 0; i < n; ++i) {
      l.Int(i, 4);
      l.Add("=");
      l.Int(c[i], 6);
    }
    l.Put();
  };
  codes("CoAmpOffsetDac_Pot:  ", r.CoAmpOffsetDac[0], 3);
  codes("CoAmpOffsetDac_Gal:  ", r.CoAmpOffsetDac[1], 3);
  codes("WorkElectrOffsetDac: ", r.WorkElectrOffsetDac, 3);
  l.Add("CurrentOutFactor:");
  l.Put();
  for (int32_t k = 0; k < 12; ++k) {
    if (!InRanges(k, s.VersionLetter)) continue;
    l.Int(k, 4);
    l.Add("=");
    l.Fixed(r.CurrentOutFactor[k], 9, 3);
    l.Add(", ");
    l.Fixed(r.CurrentOutOffset[k], 9, 5);
    l.Put();
  }
  l.Add("CurrentOffsetDac:");
  l.Put();
  for (int32_t k = 0; k < 12; ++k) {
    if (!InRanges(k, s.VersionLetter)) continue;
    l.Int(k, 4);
    l.Add("=");
    l.Int(r.CurrentOffsetDac[k], 6);
    l.Put();
  }
  l.Add("VoltageOutFactor:");
  l.Put();
  for (int32_t g = 0; g < 4; ++g) {
    l.Int(g, 4);
    l.Add("=");
    l.Sci(r.VoltageOutFactor[g], 10);
    l.Add(", ");
    l.Fixed(r.VoltageOutOffset[g], 9, 5);
    l.Put();
  }
  codes("VoltageOffsetDac: ", r.VoltageOffsetDac, 4);
  l.Add("ClampGain: gain/unit=");
  l.Sci(r.ClampGainPerUnit, 10);
  l.Add(", offset/unit= ");
  l.Sci(r.ClampOffsetPerUnit, 10);
  l.Add(", intercept= ");
  l.Sci(r.ClampOffsetIntercept, 10);
  l.Put();
  l.Add("IRComp:    GainSlope=");
  l.Sci(r.IRCompGainSlope, 10);
  l.Add(", GainOffset= ");
  l.Fixed(r.IRCompGainOffset, 9, 5);
  l.Add(", FixOffset= ");
  l.Fixed(r.IRCompFixOffset, 9, 5);
  l.Put();
  l.Add("SubtrDacFactor:");
  l.Put();
  static const char* const Feedbacks[3] = {"   Feedback = 50Ohm:   ", "   Feedback = 5kOhm:   ",
                                           "   Feedback = 500kOhm: "};
  // Both modes are listed under the same three feedback labels.
  for (int32_t m = 0; m < 2; ++m)
    for (int32_t f = 0; f < 3; ++f) {
      l.Add(Feedbacks[f]);
      l.Sci(r.SubtrDacFactor[m][f], 10);
      l.Put();
    }
  l.Add("SubtrDacOffset: ");
  l.Fixed(r.SubtrDacOffset, 9, 5);
  l.Put();
  if (s.HasSecondAmpl) {
    const struct {
      const char* title;
      uint16_t code;
    } trims[4] = {{"CMR1Dac:            ", r.CMR1},
                  {"CMR2Dac:            ", r.CMR2},
                  {"MeasuredVoltOffDac: ", r.MeasuredVoltOffDac},
                  {"OCPOffsetDac:       ", r.OCPOffsetDac}};
    for (const auto& t : trims) {
      l.Add(t.title);
      l.Int(t.code, 4);
      l.Put();
    }
  }
  PutText_Protocol("");
}
