#include "platform/sim/SimKova6.h"

#include <cstring>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiResponder.h"

namespace {

// What a filter has had at its input since its last look: the converter's
// steps, each reaching the filter OutputDelay after the conversion that the
// last look saw; after a longer pause the present value, set long ago.
constexpr double Pause = 1e-3;
constexpr double OutputDelay = 4.65e-6;

// A first-order low-pass evaluated at the times it is looked at.
struct Lowpass {
  double y = 0.0, held = 0.0, before = 0.0, since = -1.0;
  double Step(double u, double t, double tau)
  {
    if (since < 0.0 || !(tau > 0.0)) {
      y = u;
      before = held = u;
    } else if (t > since) {
      const double dt = t - since;
      if (dt > Pause) {
        y = u + (y - u) * std::exp(-dt / tau);
        before = held = u;
      } else {
        // Straight from the last look's value to the present one.
        const double e = std::exp(-dt / tau), slope = (u - held) / dt;
        y = u - tau * slope + (y - held + tau * slope) * e;
        before = held;
      }
    }
    held = u;
    if (t > since) since = t;
    return y;
  }
};

// A second-order low-pass section (natural frequency f, quality q) with the
// same input, integrated in small steps.
struct Section {
  double y = 0.0, v = 0.0, held = 0.0, before = 0.0, since = -1.0;
  // smooth: the input is a filter's output, running straight from the last
  // look's value to the present one, not a converter's steps.
  double Step(double input, double t, double f, double q, bool smooth = false)
  {
    if (since < 0.0) {
      y = before = held = input;
      v = 0.0;
      since = t;
      return y;
    }
    if (!(t > since)) {
      held = input;
      return y;
    }
    double left = t - since;
    double first = before, second = held;
    if (left > Pause) first = second = input;
    before = left > Pause ? input : held;
    held = input;
    since = t;
    const bool resting = std::fabs(first - y) < 1e-12 && std::fabs(second - y) < 1e-12 && std::fabs(v) < 1e-9;
    if (!(f > 0.0 && q > 0.0) || resting) return y;
    const double w = 2.0 * 3.141592653589793 * f;
    if (left * w > 200.0) {
      // Long settled: no need to integrate (nor could large steps be).
      y = second;
      v = 0.0;
      return y;
    }
    const double d = std::min(OutputDelay, left);
    const int32_t n = std::clamp(int32_t(left * w * 8.0) + 1, 2, 1601);
    const double h = left / n;
    for (int32_t i = 0; i < n; ++i) {
      const double at = (i + 0.5) * h;
      const double u = smooth ? before + (held - before) * at / left : (at < d ? first : second);
      auto acc = [&](double yy, double vv) { return w * w * (u - yy) - w / q * vv; };
      const double k1y = v, k1v = acc(y, v);
      const double k2y = v + 0.5 * h * k1v, k2v = acc(y + 0.5 * h * k1y, v + 0.5 * h * k1v);
      const double k3y = v + 0.5 * h * k2v, k3v = acc(y + 0.5 * h * k2y, v + 0.5 * h * k2v);
      const double k4y = v + h * k3v, k4v = acc(y + h * k3y, v + h * k3v);
      y += h / 6.0 * (k1y + 2 * k2y + 2 * k3y + k4y);
      v += h / 6.0 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return y;
  }
};

struct Board {
  SimKova6Config config;
  uint16_t regs[48] = {};
  uint16_t pending[48] = {};
  uint16_t latch = 0;
  int64_t words = 0;
  int32_t chip = -1;
  int32_t listener = -1;
  int32_t dacListener = -1;
  int32_t muxNets[16] = {};
  int32_t muxOut = -1;     // the multiplexer amplifier's output, read by the multiplexer ADC
  int32_t muxSource = -1;
  int32_t imonNet = -1;
  int32_t source = -1;
  int32_t vmonNet = -1, vmonSource = -1;
  int32_t oldSources[3] = {-1, -1, -1};
  // The cell: membrane potential at `since`, and the pipette potential it
  // has been driven with since then.
  double vm = 0.0;
  double vpipette = 0.0;
  double since = 0.0;
  bool started = false;
  // Charges still to flow after a step of the pipette potential: into the
  // pipette's capacitance, and out of the two C-fast injections.
  double pipetteCharge = 0.0, fast1Charge = 0.0, fast2Charge = 0.0;
  double flowed = 0.0;     // capacitive charge since the monitor's last conversion
  double lastRead = 0.0;
  double lastCapacitive = 0.0;
  double vslow = 0.0;  // the C-slow circuit's model membrane
  // The C-slow circuit's model membrane as the multiplexer shows it: its
  // potential, when it was last looked at, and the reference it followed.
  double slowOut = 0.0, slowSince = 0.0, slowRef = 0.0;
  bool slowStarted = false;
  double integratorSince = -1.0;
  // An older board's current clamp: on, and since when.
  bool oldCC = false;
  double oldCCSince = 0.0;
  // Filter 1 on the probe output, the two sections of filter 2 (the
  // monitor's second one runs behind its own copy of the first), and the
  // high-frequency step model of the test current.
  Lowpass filter1;
  Section f2First, f2Monitor1, f2Monitor2;
  Lowpass hfMain, hfErr1, hfErr2, hfComp1, hfComp2;
  std::mt19937 noise{20261213u};
  std::normal_distribution<double> gauss{0.0, 1.0};
};

std::mutex Lock;
std::vector<std::unique_ptr<Board>> Boards;

struct RackExtension {
  SimRackExtensionConfig config;
  int32_t chip = -1;
  int32_t listener = -1;
  uint16_t latch = 1;  // an amplifier board is latched until told otherwise
  uint16_t reg45 = 0;
  bool selected = false;
};
std::vector<std::unique_ptr<RackExtension>> Extensions;

bool Bit(uint16_t value, int32_t bit) { return ((value >> bit) & 1) != 0; }

// The units a set of switch bits adds, each bit its own hidden weight.
double SwitchUnits(uint32_t code, const double* weights, int32_t bits)
{
  double units = 0.0;
  for (int32_t i = 0; i < bits; ++i)
    if ((code >> i) & 1) units += weights[i];
  return units;
}

bool VrefX2(const Board& b) { return Bit(b.regs[29], 3); }
bool BathSenseOn(const Board& b) { return !Bit(b.regs[29], 0); }
// Register 38 bit 1 is Rs compensation on, or the reference gain trim on a
// board that has it.
bool RsOn(const Board& b) { return !b.config.ref_gain_trim && Bit(b.regs[38], 1); }
bool TrimOn(const Board& b) { return b.config.ref_gain_trim && Bit(b.regs[38], 1); }

// The test DAC on the probe output, seen by the current monitor (channel 15).
double TestCurrentPath(const Board& b)
{
  if (!Bit(b.regs[26], 1)) return 0.0;
  return DacVolts_SimWorld(b.config.device, b.config.test_dac) * b.config.imon_test_gain;
}

// The reference of the pipette command: the stimulus through its gain (five
// times with the doubled reference), less what the Rs compensation feeds
// back from the current monitor.
double Reference(const Board& b)
{
  const SimKova6Config& c = b.config;
  double v = (DacVolts_SimWorld(c.device, c.stim_dac) + c.stim_offset) * c.stim_gain * (VrefX2(b) ? 5.0 : 1.0);
  // The stimulus scale path: the test DAC through the scale DAC pair.
  if (Bit(b.regs[32], 0))
    v += DacVolts_SimWorld(c.device, c.test_dac) * (c.stim_scale_b - b.regs[4]) * b.regs[5] /
         (255.0 * 255.0 * -c.stim_scale_k);
  if (RsOn(b)) v -= TestCurrentPath(b) * b.regs[23] / c.rs_k * (Bit(b.regs[38], 2) ? c.rs_factor : 1.0);
  return v;
}

double FastUnits(const Board& b, int32_t component)
{
  const SimKova6Config& c = b.config;
  return component == 1 ? b.regs[9] + SwitchUnits(b.regs[43] & 7, c.cfast1_switch_units, 3)
                        : b.regs[8] + SwitchUnits(b.regs[37] & 15, c.cfast2_switch_units, 4);
}

double SlowUnits(const Board& b)
{
  const uint32_t code = (b.regs[34] & 15) | ((b.regs[35] & 1) << 4);
  return b.regs[20] + SwitchUnits(code, b.config.cslow_switch_units, 5);
}

double GSeriesFactor(const Board& b) { return b.config.gseries_factor[(b.regs[35] >> 1) & 7]; }

// The C-slow circuit's model membrane on the multiplexer (channel 3): the
// reference through the capacitance DAC's reciprocal, inverted, settling
// with the time constant its capacitance and the series conductance give,
// shortened by the C-slow fraction DAC.
double SlowChannel(Board& b, double t)
{
  const SimKova6Config& c = b.config;
  const double units = SlowUnits(b);
  const double g = GSeriesFactor(b) * b.regs[21];
  if (!(units > 0.0) || !(g > 0.0)) {
    b.slowStarted = false;
    return 0.0;
  }
  const double tau = c.cslow_k * c.gseries_k / (units * g) * std::max(1.0 - b.regs[7] / c.rs_fraction_k, 1e-3);
  if (b.slowStarted && t > b.slowSince)
    b.slowOut = b.slowRef + (b.slowOut - b.slowRef) * std::exp(-(t - b.slowSince) / tau);
  if (!b.slowStarted) b.slowOut = 0.0;
  b.slowStarted = true;
  if (t > b.slowSince) b.slowSince = t;
  b.slowRef = Reference(b);
  return -c.cslow_k / units * b.slowOut;
}

// The test integrator's output: it settles from where it started when the
// board was first looked at.
double Integrator(Board& b, double t)
{
  const SimKova6Config& c = b.config;
  if (c.integrator_volts == 0.0) return 0.0;
  if (b.integratorSince < 0.0) b.integratorSince = t;
  if (!(c.integrator_tau > 0.0)) return c.integrator_volts;
  return c.integrator_volts * std::exp(-std::max(t - b.integratorSince, 0.0) / c.integrator_tau);
}

// Filter 1 on the probe output: the test DAC through the selected setting's
// corner while the test DAC drives the probe output.
double Filter1Out(Board& b, double t)
{
  const SimKova6Config& c = b.config;
  const double u = Bit(b.regs[26], 1) ? DacVolts_SimWorld(c.device, c.test_dac) : 0.0;
  int32_t setting = 0;
  for (int32_t i = 0; i < 4; ++i)
    if (Bit(b.regs[28], i)) setting = i;
  const double corner = c.f1_corner[setting];
  return b.filter1.Step(u, t, corner > 0.0 ? 1.0 / (2.0 * 3.141592653589793 * corner) : 0.0);
}

// Filter 2's sections as the part DACs set them (0: the section is open).
void F2Section(const Board& b, int32_t i, double& f, double& q)
{
  const SimKova6Config& c = b.config;
  const bool highQ = Bit(b.regs[39], 0);
  const double dac = b.regs[i == 0 ? 10 : 12];
  const double k = c.f2_k[i] * (highQ ? 1.0 : (i == 0 ? 1.417 : 1.589));
  // The sections cannot be tuned above 30 kHz (the older filter's tenfold
  // steeper DACs reach it early).
  f = k > 0.0 ? std::min(dac / k, 30e3) : 0.0;
  q = i == 0 ? (highQ ? 0.8 : 0.55) : (highQ ? (c.f2_old ? 0.85 : 1.3) : 0.6);
}

// The output amplifier's test input (test DAC path 2) through section 1 of
// filter 2 (multiplexer channel 8), and through both onto the current
// monitor, inverted.
double F2First(Board& b, double t)
{
  const SimKova6Config& c = b.config;
  const double u = Bit(b.regs[27], 3) ? DacVolts_SimWorld(c.device, c.test_dac) : 0.0;
  double f = 0, q = 0;
  F2Section(b, 0, f, q);
  return b.f2First.Step(u, t, f, q);
}

double F2Monitor(Board& b, double t)
{
  const SimKova6Config& c = b.config;
  const double u = Bit(b.regs[27], 3) ? DacVolts_SimWorld(c.device, c.test_dac) : 0.0;
  double f1 = 0, q1 = 0, f2 = 0, q2 = 0;
  F2Section(b, 0, f1, q1);
  F2Section(b, 1, f2, q2);
  const double first = b.f2Monitor1.Step(u, t, f1, q1);
  return -b.f2Monitor2.Step(first, t, f2, q2, true);
}

// The test current of the integrator's injection capacitors as the current
// monitor's feedback passes it: through the gain trim in range 0, through
// the step errors and their compensation in ranges 1 and 2 (relative to the
// current; the range's gain comes after).
double TestCurrent(Board& b, int32_t range, double t)
{
  const SimKova6Config& c = b.config;
  const int32_t source = (b.regs[39] >> 2) & 3;
  const int32_t caps = (b.regs[42] >> 2) & 3;
  double cap = 0.0;
  if (source != 0) cap = ((caps & 1) ? c.inj_cap[0] : 0.0) + ((caps & 2) ? c.inj_cap[1] : 0.0);
  // The doubled reference drives the test integrator five times harder too.
  const double current = DacVolts_SimWorld(c.device, c.test_dac) * cap * c.test_int_rate * (VrefX2(b) ? 5.0 : 1.0);
  const double trim = std::max<double>(b.regs[19], 1.0);
  if (range == 0) return current * c.range0_trim_gain * 4095.0 / trim;
  const double gain = c.hf_gain[range] * 4095.0 / trim;
  const double main = b.hfMain.Step(current, t, c.hf_main_tau[range]);
  const double lead = c.hf_dac_zero[range] > 0.0 ? b.regs[18] / c.hf_dac_zero[range] : 1.0;
  const double err1 = b.hfErr1.Step(current, t, c.hf_err_tau1[range]);
  const double err2 = b.hfErr2.Step(current, t, c.hf_err_tau2[range]);
  // The fast and slow terms: amplitude (128 - DAC) / (3 x time-constant
  // DAC), time constant (its range) x 255 / time-constant DAC.
  const double fastRange = Bit(b.regs[27], 0) ? 58e-6 : 8.2e-6;
  const double slowRange = Bit(b.regs[27], 1) ? 1e-3 : 0.1e-3;
  double comp = 0.0;
  if (b.regs[0] > 0) {
    const double tau = fastRange * 255.0 / b.regs[0];
    comp += (128.0 - b.regs[1]) / (3.0 * b.regs[0]) * b.hfComp1.Step(current, t, tau);
  }
  if (b.regs[2] > 0) {
    const double tau = slowRange * 255.0 / b.regs[2];
    comp += (128.0 - b.regs[3]) / (3.0 * b.regs[2]) * b.hfComp2.Step(current, t, tau);
  }
  // The feedback's own path (its lag and the two errors) is switched in by
  // either HF-compensation switch; with both open only the HF DAC's lead
  // path remains, which is how the calibration takes the two apart.
  const double base = (b.regs[27] & 3) != 0 ? main - c.hf_err_amp1[range] * err1 - c.hf_err_amp2[range] * err2 : 0.0;
  return gain * (base + lead * (current - main) + comp);
}

// The multiplexer channels the calibration reads that no net carries; FALSE
// for a channel that is a net of its own.
bool MuxChannel(Board& b, int32_t channel, double t, double& volts)
{
  const SimKova6Config& c = b.config;
  switch (channel) {
    case 0: volts = Reference(b) + (b.regs[16] - c.vp_zero) / c.vp_slope + c.vp_probe_offset; return true;
    case 3: volts = SlowChannel(b, t); return true;
    case 4:
      volts = Reference(b) * (FastUnits(b, 1) + FastUnits(b, 2)) * c.cfast_unit * 1e12 + Integrator(b, t);
      return true;
    case 13:
      if (c.old_letter != 0) return false;
      volts = DacVolts_SimWorld(c.device, c.test_dac);
      return true;
    case 6: volts = c.vp_probe_offset / 1.33; return true;
    case 10:
      if (b.oldCC) {
        const double run = c.old_cc_rate * (DacVolts_SimWorld(c.device, c.stim_dac) - c.old_cc_null) * (t - b.oldCCSince);
        volts = -c.mux_gain * std::clamp(run, -c.old_cc_rail, c.old_cc_rail);
        return true;
      }
      volts = -c.mux_gain * (DacVolts_SimWorld(c.device, c.stim_dac) + c.stim_offset);
      return true;
    case 15: volts = TestCurrentPath(b); return true;
    case 7:
      if (c.old_letter != 0) return false;
      volts = Filter1Out(b, t);
      return true;
    case 8: volts = F2First(b, t); return true;
    default: return false;
  }
}

// The pipette's potential against the bath: the command, less the
// electrode's offset, which the pipette-offset DAC makes up for.
double PipetteVolts(const Board& b)
{
  const SimKova6Config& c = b.config;
  const double vp = (b.regs[16] - c.vp_zero) / c.vp_slope;
  const double offset = c.probe == SimKova6Config::Probe::pipette ? c.pipette_offset : 0.0;
  return (DacVolts_SimWorld(c.device, c.stim_dac) + c.stim_offset) / 10.0 - offset + vp;
}

// The C-fast compensation as the board's DACs set it: the 8-bit DAC plus its
// switched steps, times the injection capacitance per unit (the high range
// adds two thirds of the large injection capacitor), and the tau step. The
// units are those of nominal capacitors: the injection goes through the
// board's own 1 pF and 10 pF ones, whose true values the calibration finds.
double FastCap(const Board& b, int32_t component)
{
  const SimKova6Config& c = b.config;
  const bool high = (b.regs[29] & 4) != 0;
  return FastUnits(b, component) *
         (c.cfast_unit * c.inj_cap[0] / 1e-12 + (high ? c.cfast_high_unit * c.inj_cap[1] / 1e-11 : 0.0));
}

// The C-slow circuit as its DACs set it: the injection capacitor its switches
// select, the 12-bit capacitance DAC with its switched steps (it sets the
// reciprocal), and the G-series DAC with its switched factor. Zero: off.
void SlowCircuit(const Board& b, double& cslow, double& gseries)
{
  const SimKova6Config& c = b.config;
  cslow = gseries = 0.0;
  const int32_t caps = (b.regs[42] & 3) | ((b.regs[43] & 8) != 0 ? 4 : 0);
  const int32_t range = caps == 4 ? 1 : caps == 1 ? 2 : caps == 2 ? 3 : 0;
  if (range == 0) return;
  const double inj = c.cslow_injection[range - 1];
  const double units = SlowUnits(b);
  if (units <= 0) return;
  cslow = c.cslow_k * inj / units;
  gseries = GSeriesFactor(b) * b.regs[21] * inj / c.gseries_k;
}

double FastTau(const Board& b) { return b.config.cfast_tau_step * ((b.regs[36] & 15) + 1); }

// Charge of an exponential flow of time constant tau in dt; what remains stays.
double Flow(double& charge, double tau, double dt)
{
  const double part = charge * -std::expm1(-dt / std::max(tau, 1e-9));
  charge -= part;
  return part;
}

// The membrane runs to t with the pipette potential held since the last
// look (an exact step of the RC circuit), then takes the present one; a
// change of the pipette potential charges the pipette's capacitance and
// starts the C-fast injections against it.
void Advance(Board& b, double t)
{
  const SimKova6Config& c = b.config;
  if (b.started && t > b.since) {
    const double dt = t - b.since;
    double cslow = 0, gseries = 0;
    SlowCircuit(b, cslow, gseries);
    if (cslow > 0 && gseries > 0)
      b.vslow = b.vpipette + (b.vslow - b.vpipette) * std::exp(-dt * gseries / cslow);
    else
      b.vslow = b.vpipette;
    b.flowed += Flow(b.pipetteCharge, c.pipette_tau, dt) - Flow(b.fast1Charge, c.cfast1_tau, dt) -
                Flow(b.fast2Charge, FastTau(b), dt);
  }
  if (c.cell_cm > 0.0 && c.probe == SimKova6Config::Probe::pipette && b.started && t > b.since) {
    const double rs = c.pipette_r;
    double vinf = b.vpipette;
    double tau = rs * c.cell_cm;
    if (c.cell_rm > 0.0) {
      vinf = b.vpipette * c.cell_rm / (rs + c.cell_rm);
      tau = c.cell_cm * rs * c.cell_rm / (rs + c.cell_rm);
    }
    b.vm = vinf + (b.vm - vinf) * std::exp(-(t - b.since) / tau);
  }
  if (!b.started || t > b.since) b.since = t;
  const double step = PipetteVolts(b) - b.vpipette;
  if (b.started && step != 0.0) {
    // The pipette's capacitance is there only while the pipette sits at the
    // probe input: shielded, or with the model circuit, it is not.
    if (c.probe == SimKova6Config::Probe::pipette) b.pipetteCharge += c.pipette_c * step;
    b.fast1Charge += FastCap(b, 1) * step;
    b.fast2Charge += FastCap(b, 2) * step;
  }
  if (!b.started) b.lastRead = t;
  b.started = true;
  b.vpipette += step;
}

// The current through what sits at the probe input. The model circuit's
// bath side is the DA-0 cable; with bath sense on the amplifier adds the
// bath potential to the command, through the trimmed reference gain.
double ResistiveCurrent(const Board& b)
{
  const SimKova6Config& c = b.config;
  switch (c.probe) {
    case SimKova6Config::Probe::shielded: return 0.0;
    case SimKova6Config::Probe::model: {
      const double bath = DacVolts_SimWorld(c.device, c.da0);
      double refGain = 1.0;
      if (TrimOn(b)) refGain += c.trim_slope * (c.trim_zero[VrefX2(b) ? 1 : 0] - b.regs[23]);
      const double command = b.vpipette + (BathSenseOn(b) ? bath * refGain : 0.0);
      return (command - bath) / c.model_r;
    }
    case SimKova6Config::Probe::pipette: break;
  }
  return (b.vpipette - b.vm) / c.pipette_r;
}

// The current monitor at a conversion: the pipette current through the
// range's gain and the output gain (a current out of the pipette reads
// positive).
constexpr double ClipVolts = 10.0;

double Monitor(Board& b, double t)
{
  const SimKova6Config& c = b.config;
  const int32_t resistor = (b.regs[40] >> 2) & 3;
  const int32_t range = resistor == 3 ? 2 : resistor == 2 ? 1 : 0;
  const bool low = (b.regs[30] & 4) != 0;
  const int32_t code = b.regs[31] & 3;
  static const double factors[2][4] = {{10, 20, 20, 40}, {1, 2, 2, 4}};
  const double gain = c.range_gain[range] * factors[low ? 1 : 0][code];
  Advance(b, t);
  // The capacitive current is what flowed since the last conversion (a
  // conversion integrates over its interval); two conversions at one time
  // see the same.
  if (t > b.lastRead) {
    b.lastCapacitive = b.flowed / (t - b.lastRead);
    b.flowed = 0.0;
    b.lastRead = t;
  }
  // The C-slow circuit injects what its model membrane draws.
  double cslow = 0, gseries = 0;
  SlowCircuit(b, cslow, gseries);
  const double slow = cslow > 0 && gseries > 0 ? (b.vpipette - b.vslow) * gseries : 0.0;
  const double current = ResistiveCurrent(b) + b.lastCapacitive - slow;
  // The leak subtraction takes the reference through its DAC off the monitor.
  const double leak = Reference(b) * b.regs[22] / c.gleak_k * (Bit(b.regs[38], 0) ? c.gleak_factor : 1.0);
  // The probe's offset, with what the probe offset DAC takes off, through
  // the output gain.
  const double probe = c.probe_offset[range] + (b.regs[17] - 2048.0) * c.probe_dac_step;
  const double test = TestCurrent(b, range, t);
  const double f2 = F2Monitor(b, t);
  // Current clamp on a newer board: the monitor shows the offset of the
  // current-clamp gain that the offset DAC takes off.
  if (Bit(b.regs[33], 3) && !c.old_letter) {
    const bool ccRange1 = !Bit(b.regs[24], 0);
    const int32_t ccGain = range == 0 ? (ccRange1 ? 3 : 2) : (ccRange1 ? 1 : 0);
    return (b.regs[15] - c.cc_zero[ccGain]) * c.cc_dac_step;
  }
  // Filter 2 fed from its source 1 shows its own offset only.
  if (Bit(b.regs[31], 3)) return (b.regs[6] - c.f2_zero[0]) * c.f2_offset_step;
  const double noise = c.current_noise > 0.0 ? c.current_noise * b.gauss(b.noise) : 0.0;
  return gain * (current - test + noise) - leak + probe * factors[low ? 1 : 0][code] + f2;
}

// The interface flag of the board's clipping line. A Brio board has one
// flag for all its inputs; a rack reports its inputs in pairs (those of the
// second rack, whose amplifiers take command port 12, from its ninth input
// on), and the boards at latch 0, 1, 2 and 3 clip its pairs 0, 2, 3 and 1; a
// Tavi 4+4 unit reports the board at latch b as its input b.
int32_t ClippingLine(const SimKova6Config& c)
{
  if (c.clip_input >= 0) return c.clip_input;
  const int32_t latch = c.board & 3;
  switch (BoardConfig_SimWorld(c.device).kind) {
    case SimBoardKind::Racks: {
      static const int32_t pairs[4] = {0, 2, 3, 1};
      return (c.port == 12 ? 8 : 0) + 2 * pairs[latch];
    }
    case SimBoardKind::Unit: return latch;
    default: return 0;
  }
}

void Decode(Board& b, uint16_t word, double t)
{
  const int32_t address = (word >> 8) & 0x3F;
  const int32_t data = word & 0xFF;
  if (address >= 48) return;
  const int32_t even = address & ~1;
  // The latch register reaches every board; the others only the latched one.
  if (even == 46) {
    b.regs[46] = uint16_t(data & 15);
    b.regs[47] = uint16_t(data >> 4);
    b.latch = b.regs[46];
    return;
  }
  if ((b.latch & (1u << b.config.board)) == 0) return;
  ++b.words;
  // The cell runs to the word with the pipette potential it had.
  Advance(b, t);
  if (address < 14) {
    b.regs[address] = uint16_t(data);
  } else if (address < 24) {
    Dac12Word_SimWorld(b.regs, b.pending, even, data);
  } else {
    b.regs[even] = uint16_t(data & 15);
    b.regs[even + 1] = uint16_t(data >> 4);
    // The EEPROM's select (active low) is bit 2 of register 24 of this board:
    // words of other boards or instruments on the bus leave it alone.
    if (even == 24) SelectEEPROM_SimWorld(b.chip, (data & 4) == 0);
    if (even == 32) {
      const bool on = b.config.old_cc && (b.regs[32] & 12) == 12;
      if (on && !b.oldCC) b.oldCCSince = t;
      b.oldCC = on;
    }
  }
}

}  // namespace

namespace {
void FollowQuestions(bool on);
}  // namespace

int32_t Add_SimKova6(const SimKova6Config& config)
{
  if (!IsAttached_SimWorld()) return -1;
  if (config.probe_follows) FollowQuestions(true);
  auto board = std::make_unique<Board>();
  Board& b = *board;
  b.config = config;
  b.config.clip_input = ClippingLine(config);
  b.latch = uint16_t(1u << (config.board & 3));
  const std::string tag = "Kova6 " + std::to_string(config.device) + "." + std::to_string(config.board) + " ";
  const int32_t stim = Net_SimWorld(tag + "stimulus");
  const int32_t test = Net_SimWorld(tag + "test DAC");
  ConnectOutput_SimWorld(config.device, config.stim_dac, stim);
  ConnectOutput_SimWorld(config.device, config.test_dac, test);
  const int32_t quiet = Net_SimWorld(tag + "mux idle");
  for (int32_t& net : b.muxNets) net = quiet;
  b.muxNets[13] = test;
  Board* raw = &b;
  if (config.old_letter != 0) {
    // The oldest boards: the test DAC through the x64 multiplexer gain (only
    // 'P' has it), the probe-offset DAC on channel 7 (not on 'B'), and the
    // stimulus path on channel 9 (hardly on 'B').
    const char letter = config.old_letter;
    b.muxNets[13] = Net_SimWorld(tag + "mux test");
    b.muxNets[7] = Net_SimWorld(tag + "mux probe offset");
    b.muxNets[9] = Net_SimWorld(tag + "mux stimulus path");
    b.oldSources[0] = AddNetSource_SimWorld(b.muxNets[13], [raw, letter](double) {
      std::lock_guard lock(Lock);
      const bool x64 = letter == 'P' && (raw->regs[39] & 2) != 0;
      return DacVolts_SimWorld(raw->config.device, raw->config.test_dac) * (x64 ? 64.0 : 1.0);
    });
    b.oldSources[1] = AddNetSource_SimWorld(b.muxNets[7], [raw, letter](double) {
      std::lock_guard lock(Lock);
      return letter == 'B' ? 0.0 : (raw->regs[17] - 2048.0) / 2048.0;
    });
    b.oldSources[2] = AddNetSource_SimWorld(b.muxNets[9], [raw, letter](double) {
      return -(letter == 'B' ? 0.1 : 1.0) * DacVolts_SimWorld(raw->config.device, raw->config.stim_dac);
    });
  }
  b.imonNet = Net_SimWorld(tag + "current monitor");
  ConnectInput_SimWorld(config.device, config.imon_adc, b.imonNet);
  b.muxNets[14] = b.imonNet;
  if (config.vmon_adc >= 0) {
    b.vmonNet = Net_SimWorld(tag + "voltage monitor");
    ConnectInput_SimWorld(config.device, config.vmon_adc, b.vmonNet);
    b.vmonSource = AddNetSource_SimWorld(b.vmonNet, [raw](double) {
      std::lock_guard lock(Lock);
      const SimKova6Config& c = raw->config;
      const double stim = DacVolts_SimWorld(c.device, c.stim_dac) + c.stim_offset;
      // Filter 2 on the voltage monitor (source 2, bypass on) adds its offset.
      const double f2 = Bit(raw->regs[44], 2) && Bit(raw->regs[29], 1)
                            ? -(raw->regs[6] - c.f2_zero[1]) * c.f2_offset_step
                            : 0.0;
      return f2 + (Bit(raw->regs[33], 0) ? stim * c.vmon_x100_gain + c.vmon_x100_offset
                                         : stim * c.vmon_gain + c.vmon_offset);
    });
  }
  // The EEPROM-select sense: 5 V on channel 1, nothing on channel 5.
  b.muxNets[1] = Net_SimWorld(tag + "mux sense");
  DriveNet_SimWorld(b.muxNets[1], config.select_sense ? 5.0 : 0.0);
  b.muxNets[5] = quiet;
  SimEEPROMConfig chip;
  chip.kind = SimEEPROMKind::Paged;
  chip.file = config.eeprom_file;
  chip.device = config.device;
  chip.out_port = config.port;
  chip.in_port = config.eeprom_in_port;
  chip.do_bit = config.eeprom_do_bit;
  chip.selected = false;  // selected by the board's register 24 while latched (Decode)
  b.chip = AddEEPROM_SimWorld(chip);
  // On a Brio-2 every digital output number is the one output word.
  const bool oneWord = BoardConfig_SimWorld(config.device).kind == SimBoardKind::Brio2;
  b.listener = AddBusListener_SimWorld([raw, oneWord](const SimBusWord& w) {
    if (w.device != raw->config.device) return;
    if (oneWord ? (w.port < 8 || w.port > 13) : w.port != raw->config.port) return;
    std::lock_guard lock(Lock);
    Decode(*raw, w.word, w.time);
  });
  b.source = AddNetSource_SimWorld(b.imonNet, [raw](double t) {
    std::lock_guard lock(Lock);
    const double volts = Monitor(*raw, t);
    // The clipping indicator watches the monitor beyond its 10 V full scale.
    if (std::fabs(volts) > ClipVolts) RaiseClipping_SimWorld(raw->config.device, raw->config.clip_input);
    return volts;
  });
  // The pipette follows the stimulus as the DAC converts it, also when no
  // conversion of the board's monitors comes until long after: a level put
  // out ahead of a run has settled the cell when the run starts, as on the
  // bench.
  b.dacListener = AddDacListener_SimWorld([raw](int32_t device, int32_t channel, double, double t) {
    if (device != raw->config.device || channel != raw->config.stim_dac) return;
    std::lock_guard lock(Lock);
    Advance(*raw, t);
  });
  if (config.stuck_clipping) HoldClipping_SimWorld(config.device, b.config.clip_input, true);
  // The multiplexer ADC reads the selected channel through the multiplexer
  // amplifier. A channel that is a net is read without the board's lock (its
  // own sources take it).
  b.muxOut = Net_SimWorld(tag + "mux out");
  ConnectInput_SimWorld(config.device, config.mux_adc, b.muxOut);
  b.muxSource = AddNetSource_SimWorld(b.muxOut, [raw](double t) {
    int32_t net = -1;
    double volts = 0.0, gain = 1.0, offset = 0.0;
    {
      std::lock_guard lock(Lock);
      gain = raw->config.mux_amp_gain;
      offset = raw->config.mux_offset;
      const int32_t channel = raw->regs[41] & 15;
      if (!MuxChannel(*raw, channel, t, volts)) net = raw->muxNets[channel];
    }
    if (net >= 0) volts = NetVolts_SimWorld(net, t);
    return gain * volts + offset;
  });
  std::lock_guard lock(Lock);
  Boards.push_back(std::move(board));
  return int32_t(Boards.size()) - 1;
}

uint16_t Register_SimKova6(int32_t id, int32_t reg)
{
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Boards.size()) || reg < 0 || reg >= 48) return 0;
  return Boards[size_t(id)]->regs[reg];
}

int64_t Words_SimKova6(int32_t id)
{
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Boards.size())) return 0;
  return Boards[size_t(id)]->words;
}

int32_t EEPROM_SimKova6(int32_t id)
{
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Boards.size())) return -1;
  return Boards[size_t(id)]->chip;
}

void WriteIdentity_SimKova6(int32_t id, char letter, const std::string& serial)
{
  const int32_t chip = EEPROM_SimKova6(id);
  std::vector<uint8_t> image = EEPROMContents_SimWorld(chip);
  if (image.size() < 32 || image[0] != 0xFF) return;
  std::memcpy(image.data(), "EEPROM_Kova", 11);
  const std::string version = serial.substr(0, 6) + letter;
  std::memset(image.data() + 16, 0, 9);
  std::memcpy(image.data() + 16, version.data(), version.size());
  SetEEPROMContents_SimWorld(chip, image);
}

void SetStuckClipping_SimKova6(int32_t id, bool stuck)
{
  int32_t device = -1, input = 0;
  {
    std::lock_guard lock(Lock);
    if (id < 0 || id >= int32_t(Boards.size())) return;
    Boards[size_t(id)]->config.stuck_clipping = stuck;
    device = Boards[size_t(id)]->config.device;
    input = Boards[size_t(id)]->config.clip_input;
  }
  HoldClipping_SimWorld(device, input, stuck);
}

double MembraneVolts_SimKova6(int32_t id)
{
  // World first, then the board (the order of the sampling path).
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Boards.size())) return 0.0;
  Board& b = *Boards[size_t(id)];
  Advance(b, Now_SysClock());
  return b.vm;
}

int32_t AddRackExtension_SimKova6(const SimRackExtensionConfig& config)
{
  if (!IsAttached_SimWorld()) return -1;
  auto extension = std::make_unique<RackExtension>();
  RackExtension* raw = extension.get();
  raw->config = config;
  SimEEPROMConfig chip;
  chip.kind = SimEEPROMKind::Byte;
  chip.size = 128;
  chip.file = config.eeprom_file;
  chip.device = config.device;
  chip.out_port = config.port;
  chip.in_port = config.eeprom_in_port;
  chip.do_bit = config.eeprom_do_bit;
  chip.selected = false;
  raw->chip = AddEEPROM_SimWorld(chip);
  if (raw->chip < 0) return -1;
  const bool oneWord = BoardConfig_SimWorld(config.device).kind == SimBoardKind::Brio2;
  raw->listener = AddBusListener_SimWorld([raw, oneWord](const SimBusWord& w) {
    if (w.device != raw->config.device) return;
    if (oneWord ? (w.port < 8 || w.port > 13) : w.port != raw->config.port) return;
    const int32_t even = (w.word >> 8) & 0x3E;
    const uint16_t data = w.word & 0xFF;
    std::lock_guard lock(Lock);
    if (even == 46) raw->latch = data & 15;
    else if (even == 44) raw->reg45 = data >> 4;
    else return;
    const bool selected = raw->latch == 0 && (raw->reg45 & 8) != 0 && (raw->reg45 & 2) == 0;
    if (selected != raw->selected) SelectEEPROM_SimWorld(raw->chip, selected);
    raw->selected = selected;
  });
  const int32_t chipId = raw->chip;
  std::lock_guard lock(Lock);
  Extensions.push_back(std::move(extension));
  return chipId;
}

void SetProbe_SimKova6(int32_t id, SimKova6Config::Probe probe)
{
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Boards.size())) return;
  Board& b = *Boards[size_t(id)];
  Advance(b, Now_SysClock());
  b.config.probe = probe;
}

void SetPipetteCapacitance_SimKova6(int32_t id, double farad)
{
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  if (id < 0 || id >= int32_t(Boards.size())) return;
  Board& b = *Boards[size_t(id)];
  Advance(b, Now_SysClock());
  b.config.pipette_c = farad;
}

namespace {

void (*UnfollowedAnswer)(const AskedQuestion&) = nullptr;

// The bench's hands: what the answered question asked for, done at every
// board that follows the questions.
void BenchFollows(const AskedQuestion& q)
{
  if (UnfollowedAnswer != nullptr) UnfollowedAnswer(q);
  const int16_t item = q.answer.item;
  if (item <= 0 || size_t(item) > q.question.items.size()) return;
  const std::string& button = q.question.items[size_t(item) - 1].text;
  if (button == "Abort" || button == "Cancel" || button == "No") return;
  SimKova6Config::Probe probe;
  if (q.message.find("shield") != std::string::npos)
    probe = SimKova6Config::Probe::shielded;
  else if (q.message.find("10 MOhm") != std::string::npos)
    probe = SimKova6Config::Probe::model;
  else
    return;
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  const double now = Now_SysClock();
  for (auto& b : Boards) {
    if (!b->config.probe_follows) continue;
    Advance(*b, now);
    b->config.probe = probe;
  }
}

void FollowQuestions(bool on)
{
  const bool installed = Hook_Answered_UiResponder == BenchFollows;
  if (on && !installed) {
    UnfollowedAnswer = Hook_Answered_UiResponder;
    Hook_Answered_UiResponder = BenchFollows;
  } else if (!on && installed) {
    Hook_Answered_UiResponder = UnfollowedAnswer;
    UnfollowedAnswer = nullptr;
  }
}

}  // namespace

void Clear_SimKova6()
{
  FollowQuestions(false);
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  for (auto& e : Extensions)
    if (e->listener >= 0) RemoveBusListener_SimWorld(e->listener);
  Extensions.clear();
  for (auto& b : Boards)
  {
    if (b->listener >= 0) RemoveBusListener_SimWorld(b->listener);
    if (b->dacListener >= 0) RemoveDacListener_SimWorld(b->dacListener);
    if (b->source >= 0) RemoveNetSource_SimWorld(b->source);
    if (b->muxSource >= 0) RemoveNetSource_SimWorld(b->muxSource);
    if (b->vmonSource >= 0) RemoveNetSource_SimWorld(b->vmonSource);
    for (int32_t id : b->oldSources)
      if (id >= 0) RemoveNetSource_SimWorld(id);
  }
  Boards.clear();
}
