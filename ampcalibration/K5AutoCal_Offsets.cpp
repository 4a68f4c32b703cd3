// The calibration steps for the stimulus scale and the offsets: the stimulus
// offset in voltage clamp, the probe offset of each current range, the
// pipette-offset DAC and the voltage monitor.
#include <algorithm>
#include <cmath>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5AutoCalInternal.h"
#include "ampcalibration/TestIO.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Measure.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "runtime/LinSearch.h"

using namespace k5autocal;

namespace {

constexpr double DacTop = 4095.000000000001;

double UnitsPerVolt(int32_t dac)
{
  // Falls back to 3200 units per volt for an out-of-range channel or a zero table entry.
  return dac >= 0 && dac < DacChannels_BrioBase && DacUnitsPerVolt_BrioBase[dac] != 0.0 ? DacUnitsPerVolt_BrioBase[dac]
                                                                                        : 3200.0;
}

bool Converged(const LinSearchState& search) { return search.Done && !search.Failed; }

}  // namespace

void StimScale_K5AutoCal()
{
  InitHardware_K5Set();
  SetTestDacPath_K5Panel(3);
  SetMux_K5Panel(0);
  double& b = K().bStimScale;
  // The search starts 8 below the stored value's whole part; a stored 130.6 starts at 122.
  b = std::trunc(b) - 8.0;
  Text("bStimScale:");
  LinSearchState search{};
  Init_LinSearch(0.0, 255.0, 16.0, 8.0, 16.0, search);
  for (int32_t i = 0; i < 21 && !search.Done; ++i) {
    // Adding 0.1 before truncating turns a search value such as 121.95 into 122.
    StimScaleDacs_K5Set(uint16_t(std::clamp(std::trunc(b + 0.1), 0.0, 255.0)), 32);
    const double gain = Gain(S().TestDac, S().MuxAdc, 10.0, true, true);
    // The search looks for the DAC value where the test gain crosses zero.
    Next_LinSearch(b, -gain, search);
    Fixed(b, 10, 2);
  }
  if (!Converged(search)) {
    // If the search fails, 130 is used.
    b = 130.0;
    Ln();
    Text("Error determining bStimScale. Default used.");
  }
  Ln();
  StimScaleDacs_K5Set(0, 255);
  const double mux = K().MuxAmpGain;
  const double raw = Gain(S().TestDac, S().MuxAdc, 8.0, true, true);
  const double g = mux != 0.0 && std::isfinite(mux) ? raw / mux : raw;
  if (!(std::fabs(g) >= 0.03)) {
    Text("StimScale gain is too low:");
    Fixed(g, 10, 3);
    Ln();
  } else {
    // With the scale DACs at 0 and 255, and g divided by the mux gain: b 128 and g -0.5 give 128 /
    // 127.5 ≈ 1.004. A gain below 0.03 keeps the old value.
    K().kStimScale = b / (-255.0 * g);
  }
  Text("kStimScale = ");
  Fixed(K().kStimScale, 10, 2);
  Ln();
  SetTestDacPath_K5Panel(0);
  SetStimScale_K5Panel(0.0);
}

void VCStimOffsets_K5AutoCal()
{
  InitHardware_K5Set();
  Text("StimOffsets:");
  SetMux_K5Panel(10);
  const int32_t dac = S().StimDac;
  double x = 0.0;
  LinSearchState search{};
  // x is a signed DAC count, searched over ±3200 until the mux mean matches AdcOffset; after 26
  // readings the last x is kept.
  Init_LinSearch(-3200.0, 3200.0, 64.0, 4.0, 64.0, search);
  int32_t iterations = 0;
  while (iterations < 26 && !search.Done) {
    ++iterations;
    SetDac_K5AD(dac, int32_t(std::trunc(x)), false);
    Next_LinSearch(x, K().AdcOffset - Mean(S().MuxAdc, 50e-6, 512), search);
  }
  Text(" VC ");
  Int(iterations, 3);
  Text(" iterations");
  K().VCStimDacOffset = int16_t(std::trunc(x));
  Text(" VCStimDacOffset =");
  Int(K().VCStimDacOffset, 6);
  Text("   (");
  // For example 16 counts at 3200 units per volt print 5.0 mV.
  Fixed(K().VCStimDacOffset * 1000.0 / UnitsPerVolt(dac), 6, 1);
  Text(" mV)");
  Ln();
  SetDac_K5AD(dac, 0, false);
}

int32_t SimpleProbeOffset_K5AutoCal()
{
  SetMux_K5Panel(5);
  // m5, the channel-5 mean, is the target that the channel-14 reading is driven to.
  const double m5 = Mean(S().MuxAdc, 100e-6, 1000);
  // The gain setting depends on the current range: 3 above range 1, otherwise 5.
  SetGain_K5Panel(S().CurrentRange > 1 ? 3 : 5);
  Text("  Probe Offset Dac: ");
  SetMux_K5Panel(14);
  double x = 2048.0;
  LinSearchState search{};
  Init_LinSearch(0.0, DacTop, 256.0, 16.0, 256.0, search);
  int32_t iterations = 0;
  while (iterations < 26 && !search.Done) {
    ++iterations;
    const int32_t dac = int32_t(std::trunc(x));
    ProbeOffsetDac_K5Set(uint16_t(std::clamp(dac, 0, 4095)));
    Wait_VornBoards(0.1);
    double sum = 0.0;
    // Each search point averages eight 1000-point means, taken after a 0.1 s settle.
    for (int32_t k = 0; k < 8; ++k) sum += Mean(S().MuxAdc, 100e-6, 1000);
    Next_LinSearch(x, sum / 8.0 - m5, search);
    Text("   ");
    Int(dac, 6);
  }
  int32_t value = int32_t(std::trunc(x));
  // A result outside 0 to 4095 is clamped and reported, but not flagged as a fault.
  if (value >= 4096 || value < 0) {
    value = value < 0 ? 0 : 4095;
    Text("  Out of range! ");
  }
  ProbeOffsetDac_K5Set(uint16_t(value));
  Text(" iterations:");
  Int(iterations, 3);
  Int(value, 6);
  Text("   ");
  // The printed value counts 0.15 mV per step from midscale 2048; for example 2100 prints 7.8 mV.
  Fixed(0.15 * (value - 2048), 10, 1);
  Text(" mV");
  Ln();
  SetGain_K5Panel(0);
  return value;
}

void ProbeOffset_K5AutoCal()
{
  InitHardware_K5Set();
  // Ranges 0, 1 and 2 are selected and nulled in turn, which leaves the panel in range 2.
  for (int32_t range = 0; range < 3; ++range) {
    SetRange_K5Panel(range);
    K().Range[range].ProbeOffsetDac = uint16_t(SimpleProbeOffset_K5AutoCal());
  }
}

void VpOffset_K5AutoCal()
{
  InitHardware_K5Set();
  Text("VpOffset: ");
  SetDac_K5AD(S().StimDac, K().VCStimDacOffset, false);
  SetMux_K5Panel(6);
  const double offset = K().AdcOffset;
  // e is 1.33 times the gap between AdcOffset and the channel-6 mean. The search then drives the
  // channel-0 reading to AdcOffset − e.
  const double e = 1.33 * (offset - Mean(S().MuxAdc, 50e-6, 512));
  Text("Estimated probe offset [mV] = ");
  Fixed(1000.0 * e, 8, 1);
  SetMux_K5Panel(0);
  double& b = K().bVpOffset;
  b = std::trunc(b);
  LinSearchState search{};
  Init_LinSearch(0.0, DacTop, 16.0, 16.0, 256.0, search);
  for (int32_t i = 0; i < 26 && !search.Done; ++i) {
    VpOffsetDac_K5Set(uint16_t(std::clamp(std::trunc(b), 0.0, 4095.0)));
    Next_LinSearch(b, Mean(S().MuxAdc, 50e-6, 512) + e - offset, search);
  }
  if (!Converged(search)) {
    Ln();
    Text("No convergence of bVpOffset. Using default");
    // If the search fails, 2048 is used.
    b = 2048.0;
  }
  Text("  bVpOffset = ");
  Fixed(b, 10, 1);
  VpOffsetDac_K5Set(0);
  Wait_VornBoards(0.1);
  // The DAC's full swing gives kVpOffset = DacTop / (hi − lo); a 2 V span gives 2047.5, and a span
  // of 0.1 V or less keeps the old value.
  const double lo = Mean(S().MuxAdc, 50e-6, 512);
  VpOffsetDac_K5Set(4095);
  Wait_VornBoards(0.1);
  const double hi = Mean(S().MuxAdc, 50e-6, 512);
  Text("  span:");
  Fixed(lo, 10, 3);
  Fixed(hi, 10, 3);
  if (!(hi - lo > 0.1)) {
    Ln();
    Text("Vp offset span is too small:");
    Fixed(hi - lo, 10, 3);
  } else {
    K().kVpOffset = DacTop / (hi - lo);
  }
  Text("  kVpOffset = ");
  Fixed(K().kVpOffset, 10, 2);
  Ln();
  // The found offset is applied again, because the span test left the DAC at 4095.
  VpOffsetDac_K5Set(uint16_t(std::clamp(std::trunc(b), 0.0, 4095.0)));
}

void VmonGainAndOffset_K5AutoCal()
{
  InitHardware_K5Set();
  // Without this hardware bit the ×100 factor and offset get fixed values and nothing is measured.
  if ((HardwareVersion_K5Base & 0x200) == 0) {
    K().VmonX100Factor = 0.01;
    K().VmonX100Offset = 0.0;
    return;
  }
  const int32_t adc = S().VmonAdc;
  const double m1 = Mean(adc, 50e-6, 512, false);
  const double g1 = Gain(S().StimDac, adc, 5.0, false, false);
  SetVmonX100_K5Panel(true);
  const double m2 = Mean(adc, 50e-6, 512, false);
  const double g2 = Gain(S().StimDac, adc, 0.5, false, false);
  SetVmonX100_K5Panel(false);
  // For example g2 = 10 gives a factor of 0.01; a zero or non-finite g2 keeps the previous factor.
  if (g2 != 0.0 && std::isfinite(g2)) K().VmonX100Factor = 0.1 / g2;
  // The offset is the shift in the mean that switching ×100 on causes.
  K().VmonX100Offset = m1 - m2;
  Text(" Vmon gain =");
  Fixed(g1, 6, 3);
  Text(" /");
  Fixed(g2, 6, 3);
  Ln();
}
