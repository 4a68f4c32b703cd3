// Calibrating a grating monochromator from two known wavelengths, and the
// emission read-outs of the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryInternal.h"
#include "platform/sys/SysClock.h"
#include "runtime/VectorInt.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Buffer1 holds 400 steps of 5 samples each, used as stimulus and then as samples. Buffer2 keeps
// one sample per step for the scan window.
int16_t Buffer1_Photometry[2005];
int16_t Buffer2_Photometry[400];
double NextDisplayAD_Photometry = 0.0;
double Adc1Value_Photometry = 0.0;
double Adc2Value_Photometry = 0.0;

namespace {

constexpr double TwoPiBelow = 6.283185307179585;
constexpr int32_t Steps = 400;
constexpr int32_t ScanPoints = 2001;

// What the scan window shows: the last scan and its verdict.
bool HaveScan = false;
int32_t ScanMin = 0, ScanMax = 0;
char ScanText[40] = "";

PhotometryParameters& P() { return *Params_Photometry; }

GraphicsWindow* ScanGraphics() {
  if (!Dialog_Photometry.isOpen || Dialog_Photometry.items[ItemScanWindow_Photometry] == nullptr) return nullptr;
  return Dialog_Photometry.items[ItemScanWindow_Photometry]->specific.framed.itemWindow;
}

}  // namespace

// Draws a frame, the verdict and the 400-point scan, scaled between ScanMin and ScanMax into the
// lower 80% of the window. A flat scan uses a span of 1.
void UpdateWindow_Photometry() {
  GraphicsWindow* w = ScanGraphics();
  if (w == nullptr || !Dialog_Photometry.items[ItemScanWindow_Photometry]->isVisibleItem) return;
  ClearWindow_Graphics(w);
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  Rectangle_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  if (!HaveScan) return;
  Text_Graphics(w, 0.02, 0.88, ConstStringRef(ScanText));
  const double span = ScanMax > ScanMin ? double(ScanMax - ScanMin) : 1.0;
  for (int32_t i = 1; i < Steps; ++i)
    Line_Graphics(w, double(i - 1) / (Steps - 1), (Buffer2_Photometry[i - 1] - ScanMin) / span * 0.8,
                  double(i) / (Steps - 1), (Buffer2_Photometry[i] - ScanMin) / span * 0.8);
}

// Steps the filter DAC from MinVolt in 400 steps, each held for 5 samples at 1 ms while ADC1 is
// sampled. volts receives the voltage of the largest reading. Out-of-range limits are clamped to
// ±10 V and written back to the parameters.
void GetMaximum_Photometry(int32_t which, double& volts) {
  PhotometryParameters& p = P();
  ResetDacs_Photometry();
  if (p.MinVolt < -10.0) p.MinVolt = -10.0;
  if (p.MaxVolt > 10.0) p.MaxVolt = 10.0;
  const double step = (p.MaxVolt - p.MinVolt) / 398.0;
  for (int32_t i = 0; i < Steps; ++i) {
    double v = p.MinVolt + i * step;
    const int16_t units = int16_t(VoltsToDacUnits_Brio(p.DacFilter, v));
    for (int32_t k = 0; k < 5; ++k) Buffer1_Photometry[5 * i + k] = units;
  }
  // Point 2000 is the last of the 2001 points put out and holds 0 DAC units.
  Buffer1_Photometry[2000] = 0;
  // The samples replace the stimulus in the same buffer, as the interface
  // reads each point after it has put the point out.
  int16_t stimulus[2005];
  std::copy(std::begin(Buffer1_Photometry), std::end(Buffer1_Photometry), std::begin(stimulus));
  double interval = 0.001;
  StimAndSample_Brio(p.DacFilter, p.Adc1Signal, interval, std::span<const int16_t>(stimulus, 2005),
                     std::span<int16_t>(Buffer1_Photometry, 2005), ScanPoints);
  // Takes sample 5i+5 for step i; for the last step that is point 2000.
  for (int32_t i = 0; i < Steps; ++i) Buffer2_Photometry[i] = Buffer1_Photometry[5 * i + 5];
  // When Status_Brio() returns 0, point 100 (scan 1) or point 300 (scan 2) is set to 32000.
  if (Status_Brio() == 0) Buffer2_Photometry[(2 * which + 1) * 100] = 32000;
  int32_t minIndex = 0, maxIndex = 0;
  Limits_VectorInt(Buffer2_Photometry, Steps, ScanMin, ScanMax, minIndex, maxIndex, true);
  HaveScan = true;
  // When both indices are 0, no maximum is reported and volts keeps its value.
  if (minIndex == 0 && maxIndex == 0) {
    std::snprintf(ScanText, sizeof ScanText, "no max found");
  } else {
    volts = p.MinVolt + maxIndex * step;
    std::snprintf(ScanText, sizeof ScanText, "max at:%8.3f V", volts);
  }
  UpdateWindow_Photometry();
}

void DoScan1_Photometry() {
  GetMaximum_Photometry(0, P().Volt1);
  RedrawItem_Photometry(ItemVolt1_Photometry);
  // After scan 1, with imaging on and Device 1, the three ADC value rows are shown if hidden.
  if (ImagingOn_Photometry() && P().Device == 1 && Dialog_Photometry.isOpen) {
    DialogItem* row = Dialog_Photometry.items[ItemAdc1Value_Photometry];
    if (row != nullptr && !row->isVisibleItem) {
      for (int32_t item = ItemAdc1Value_Photometry; item <= ItemAdc1Value_Photometry + 2; ++item)
        Dialog_Photometry.items[item]->isVisibleItem = true;
      ForceUpdate_ModDialog(&Dialog_Photometry);
    }
  }
}

void DoScan2_Photometry() {
  GetMaximum_Photometry(1, P().Volt2);
  RedrawItem_Photometry(ItemVolt2_Photometry);
}

bool ComputeFactors_Photometry() {
  PhotometryParameters& p = P();
  // Two equal voltages leave the slope undefined: the factors stay as they
  // are rather than let an infinite slope reach the conversion.
  if (!(p.Volt1 != p.Volt2) || !std::isfinite(p.Volt1 - p.Volt2)) {
    Beep_Alert();
    OK_Alert(ConstStringRef("Compute Factors: the two calibration voltages must differ!"));
    return false;
  }
  const double a1 = ArcSin_Photometry(p.WaveLength1);
  const double a2 = ArcSin_Photometry(p.WaveLength2);
  // FOffset + FSlope·V maps a voltage to the scaled arcsine, with both calibration points on the
  // line. For example, V1 maps to a1·TwoPiBelow.
  const double slope = (a1 - a2) * TwoPiBelow / (p.Volt1 - p.Volt2);
  if (slope == 0.0 || !std::isfinite(slope)) {
    Beep_Alert();
    OK_Alert(ConstStringRef("Compute Factors: the two calibration wavelengths must differ!"));
    return false;
  }
  p.FSlope = slope;
  p.FOffset = a1 * TwoPiBelow - p.Volt1 * p.FSlope;
  RedrawItem_Photometry(ItemFSlope_Photometry);
  RedrawItem_Photometry(ItemFOffset_Photometry);
  ShowWavelength_Photometry();
  return true;
}

// Nothing is read while a protocol runs, while acquiring, when the dialog is not shown, or when
// hardware access is refused. ADC indices must be 0 to 15, and ADC2 also needs
// EnableBrio_Amplifier. Without read, the digitizer's last values are shown.
void ReadAndDisplayAD_Photometry(bool read) {
  const ProgramState& s = State_StimBase;
  if (!PhotometryOn_Photometry() || s.ProtocolRunning || s.Acquiring) return;
  if (!Dialog_Photometry.isOpen || !Dialog_Photometry.isShown || !AllowHardwareAccess_ControlDialog()) return;
  const PhotometryParameters& p = P();
  if (p.Adc1Signal >= 0 && p.Adc1Signal <= 15) {
    Adc1Value_Photometry = read ? ReadAdcReal_Brio(p.Adc1Signal) : IO_Digitizer.adChannels[p.Adc1Signal].presentValue;
    RedrawItem_Photometry(ItemAdc1Value_Photometry);
  }
  if (p.Adc2Signal >= 0 && p.Adc2Signal <= 15 && EnableBrio_Amplifier) {
    Adc2Value_Photometry = read ? ReadAdcReal_Brio(p.Adc2Signal) : IO_Digitizer.adChannels[p.Adc2Signal].presentValue;
    RedrawItem_Photometry(ItemAdc2Value_Photometry);
  }
  // Schedules the next refresh 0.3 after now, in Now_SysClock units.
  NextDisplayAD_Photometry = Now_SysClock() + 0.3;
}
