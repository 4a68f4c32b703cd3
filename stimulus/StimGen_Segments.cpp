/*
 * Writes one segment of a channel into the generator's working buffer, and holds the DA scaling it
 * uses. Segment_StimGen takes the segment's amplitude, keeps it as the next ramp's start, clips
 * the sample count to the room left, then writes the holding level, shifts a file template already
 * in the buffer, or dispatches by class to the wave writers or, for the slot-8 word buffer, to
 * MakeDigitalPulse_StimGen. Each analog level passes through a Mapper chosen per segment:
 * wavelength conversion, ScaledDacValue_StimGen, or none.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "stimulus/StimGenInternal.h"
#include "storage/ProbeSelector.h"
#include "storage/StimBase.h"

// The samples of one segment: constant, ramp, sine, square, chirp, digital
// bit or word, each level mapped through the channel's wavelength or DA
// scaling, and the DA scaling itself.

DacScaling DacScalings_StimGen[ScaledDacs_StimGen] = {
    {0, 1.0, ""}, {0, 1.0, ""}, {0, 1.0, ""}, {0, 1.0, ""}, {0, 1.0, ""}, {0, 1.0, ""}, {0, 1.0, ""}, {0, 1.0, ""}};
// Zero-initialized, so every table starts disabled and a DAC in lookup mode maps every value to 0
// until its table is enabled.
DacLookupTable DacTables_StimGen[ScaledDacs_StimGen] = {};

namespace {

double SameWavelength(double wavelength) { return wavelength; }
// Zeros and no lead, which MakeChirpWave turns into the plain segment amplitude.
void NoChirp(StimulationRecord*, StimChannelRecord*, StimSegmentRecord*, int32_t, double, int32_t n, float* samples,
             int32_t& lead) {
  lead = 0;
  std::fill(samples, samples + n, 0.0f);
}

// The mapping of a channel's levels, chosen once per segment.
enum class Mapping { plain, wavelength, scaling };

struct Mapper {
  Mapping kind;
  int32_t dac;
  float operator()(double v) const {
    switch (kind) {
      case Mapping::wavelength: return float(Hook_WavelengthToVolts_Photometry(v));
      case Mapping::scaling: return float(ScaledDacValue_StimGen(v, dac, true));
      default: return float(v);
    }
  }
};

// Wavelength wins: a channel with both bits is converted to volts and not DA-scaled.
Mapper MapperOf(const StimChannelRecord* c) {
  if ((c->StimToDac & Wavelength_Stim) != 0) return {Mapping::wavelength, c->DacChannel};
  if ((c->StimToDac & DacScaling_Stim) != 0) return {Mapping::scaling, c->DacChannel};
  return {Mapping::plain, c->DacChannel};
}

void MakeConstantPulse(const Mapper& map, double level, int32_t n, float* out) { std::fill(out, out + n, map(level)); }

// Steps from start to end, leaving start out: start 0, end 1, n 4 gives 0.25, 0.5, 0.75, 1. The
// caller passes n of at least 1, so the division is defined.
void MakeRamp(const Mapper& map, double end, double start, int32_t n, float* out) {
  const double step = (end - start) / n;
  double v = start;
  if (map.kind == Mapping::plain) {
    for (int32_t i = 0; i < n; ++i) {
      v += step;
      out[i] = float(v);
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    v += step;
    out[i] = map(v);
  }
}

// Repeats the first period over the segment, each further period raised by step.
void CopyLockInWave(float step, int32_t P, int32_t n, float* out) {
  // Needs the first period already in out. With P 4 and n 10, samples 4..7 copy 0..3 raised by
  // step, and 8..9 copy 0..1 without a raise.
  if (P < 1 || n <= P) return;
  const int32_t periods = n / P;
  for (int32_t k = 1; k < periods; ++k) {
    float* period = out + int64_t(k) * P;
    std::memcpy(period, out, size_t(P) * sizeof(float));
    if (step != 0.0f) {
      const float add = float(k) * step;
      for (int32_t i = 0; i < P; ++i) period[i] += add;
    }
  }
  const int32_t rest = n - periods * P;
  std::memcpy(out + int64_t(periods) * P, out, size_t(rest) * sizeof(float));
}

// A period that does not fit one sample leaves the segment at its level.
void MakeSineWave(const Mapper& map, StimChannelRecord* c, double amplitude, double duration, double interval,
                  int32_t n, float* out) {
  const double A = Hook_GetSineAmplitude_LockIn(c);
  const int32_t P = Points_StimDecode(Hook_GetSineCycleDuration_LockIn(c, duration), interval);
  if (P < 1) {
    MakeConstantPulse(map, amplitude, n, out);
    return;
  }
  // One period spans P samples since w is 2π/P; only the first period is computed, the rest copied
  // unraised.
  const double w = 6.283185307179585 / P;
  const int32_t first = std::min(P, n);
  for (int32_t i = 0; i < first; ++i) out[i] = map(std::sin(i * w) * A + amplitude);
  CopyLockInWave(0.0f, P, n, out);
}

void MakeSquareWave(const Mapper& map, StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g,
                    int32_t sweep, double amplitude, double duration, int32_t n, float* out) {
  const int32_t P = Points_StimDecode(Hook_GetSquareCycleDuration_LockIn(c, duration), s->SampleInterval);
  if (P < 1) {
    MakeConstantPulse(map, amplitude, n, out);
    return;
  }
  // H, the high-phase length, is P times the duration factor made whole by Points_StimDecode at
  // interval 1; the base sign flips both levels and the per-period step.
  const int32_t H = Points_StimDecode(P * Hook_GetDurationFactor_LockIn(c), 1.0);
  const double sign = SegmentBaseSign_StimDecode(sweep, s, g);
  const float upper = map(Hook_GetSquarePosAmplitude_LockIn(c) * sign + amplitude);
  const float lower = map(Hook_GetSquareNegAmplitude_LockIn(c) * sign + amplitude);
  const int32_t first = std::min(P, n);
  for (int32_t i = 0; i < first; ++i) out[i] = i < H ? upper : lower;
  CopyLockInWave(float(c->SquareBaseIncrement * sign), P, n, out);
}

void MakeChirpWave(const Mapper& map, StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g,
                   int32_t sweep, double amplitude, double duration, int32_t n, float* out, int32_t before) {
  const double A = Hook_GetAmplitude_Chirp(c);
  if (A == 0.0) {
    std::fill(out, out + n, float(amplitude));
    return;
  }
  // In: the samples before the segment the waveform may reach back into.
  int32_t lead = std::max(before, int32_t(0));
  Hook_MakeChirpTemplate_Chirp(s, c, g, sweep, duration, n, out, lead);
  // Clamped to 0..before after the hook, so the mapping loop never reaches in front of the buffer
  // start.
  lead = std::clamp(lead, 0, before);
  for (int32_t i = -lead; i < n; ++i) out[i] = map(out[i] * A + amplitude);
}

void MaskWords(uint16_t* words, int32_t n, uint16_t keep, uint16_t value) {
  for (int32_t i = 0; i < n; ++i) words[i] = uint16_t((words[i] & keep) | value);
}

void MaskWordsUnlessNothingToSet(uint16_t* words, int32_t n, uint16_t keep, uint16_t value) {
  // Words stay untouched when the mask keeps all bits or none and nothing is OR-ed in.
  if ((keep == 0 || keep == 65535) && value == 0) return;
  MaskWords(words, n, keep, value);
}

}  // namespace

double (*Hook_WavelengthToVolts_Photometry)(double) = SameWavelength;
double (*Hook_GetResting_Photometry)() = [] { return 0.0; };
void (*Hook_MakeChirpTemplate_Chirp)(StimulationRecord*, StimChannelRecord*, StimSegmentRecord*, int32_t, double,
                                     int32_t, float*, int32_t&) = NoChirp;
ExtensionProc Hook_ParserExtension_ParserProcs = EmptyExtensionProc_Parser;
void (*Hook_SetBit_VectorUt)(uint16_t*, int32_t, uint16_t, uint16_t) = MaskWordsUnlessNothingToSet;
void (*Hook_SetBits_VectorUt)(uint16_t*, int32_t, uint16_t, uint16_t) = MaskWords;

void MakeDigitalPulse_StimGen(const StimChannelRecord* c, double level, uint16_t* words, int32_t n) {
  if (n < 1) return;
  // Usable bits are 0..MaxDigOutBit, that bound clamped to 0..15: MaxDigOutBit 7 gives mask 255.
  const int32_t b = std::clamp(State_StimBase.MaxDigOutBit, 0, 15);
  const uint16_t mask = uint16_t((1u << (b + 1)) - 1u);
  if (c->DacMode == ModeDigitalBit_Stim) {
    if (c->DacBit < 0 || c->DacBit > 15) return;
    const uint16_t bit = uint16_t(1u << c->DacBit);
    // A positive level sets the bit only inside the mask, a negative one clears it, exactly 0
    // leaves the words.
    if (level > 0.0 && (bit & mask) != 0)
      Hook_SetBit_VectorUt(words, n, uint16_t(~bit), bit);
    else if (level < 0.0)
      Hook_SetBit_VectorUt(words, n, uint16_t(~bit), 0);
    return;
  }
  // Rounds, clamps to the int32 range, maps non-finite to 0, then replaces the masked bits and
  // keeps those above: level 300 with mask 255 writes 44.
  const double rounded = std::round(level);
  const int32_t word = std::isfinite(rounded) ? int32_t(std::clamp(rounded, -2147483648.0, 2147483647.0)) : 0;
  Hook_SetBits_VectorUt(words, n, uint16_t(~mask), uint16_t(word & mask));
}

namespace {

struct AmplArgument {
  double value;
};

bool AmplExtension(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position, double argument,
                   bool& isValue, double& value, StringRef errorText, void* data) {
  // While scanning, AMPL reads as the value being scaled; other names go to the hooked extension
  // without the data pointer.
  if (scanning && Equal_Strings(name, ConstStringRef("AMPL"))) {
    isValue = true;
    value = static_cast<AmplArgument*>(data)->value;
    return true;
  }
  return Hook_ParserExtension_ParserProcs(scanning, name, text, position, argument, isValue, value, errorText,
                                          nullptr);
}

double TableValue(const DacLookupTable& table, double value) {
  if (!table.Enabled) return 0.0;
  // The first pair whose key lies below the value wins, else the last pair: keys 5, 0, -5 with
  // values a, b, c give a for 7, b for 3, c for 0 and -10.
  const int32_t pairs = std::clamp(table.CountLess2 + 2, 1, LookupPairs_StimGen);
  for (int32_t i = 0; i < pairs - 1; ++i)
    if (value > table.Pairs[i][0]) return table.Pairs[i][1];
  return table.Pairs[pairs - 1][1];
}

}  // namespace

double ScaledDacValue_StimGen(double value, int32_t dac, bool scaled) {
  // Unscaled values and DACs outside 0..7 pass through; the equation is parsed anew on each call,
  // and a failure alerts the message with its position counted from 1 and yields 0.
  if (!scaled || dac < 0 || dac >= ScaledDacs_StimGen) return value;
  const DacScaling& scaling = DacScalings_StimGen[dac];
  if (scaling.Mode == 1) return TableValue(DacTables_StimGen[dac], value);
  if (scaling.Mode != 2) return scaling.Factor * value;
  AmplArgument argument{value};
  double result = 0.0;
  char error[81] = "";
  int32_t position = 0;
  if (StringToReal_Parser(ConstStringRef(scaling.Equation), result, error, position, AmplExtension, &argument))
    return result;
  char line[160];
  Assign_Strings(line, ConstStringRef(error));
  Concat_Strings(line, " at position ");
  Integer_Decode(position + 1, line, 0);
  WriteAlertLine_TermIO(line);
  return 0.0;
}

bool Segment_StimGen(StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g, int32_t sweep, double holding,
                     bool gapFree, SegmentWriter& w) {
  // Kept as lastAmplitude even for a segment outside the template, so a later ramp starts from its
  // level.
  const double amplitude = SegmentAmplitude_ProbeSelector(sweep, s, c, g, holding, gapFree);
  const double rampStart = w.lastAmplitude;
  w.lastAmplitude = amplitude;
  if (!SegmentInTemplate_StimDecode(sweep, s, g)) return true;
  const double duration = SegmentDuration_StimDecode(sweep, s, c, g);
  // Segments rounded one by one may together exceed the template: the
  // buffer's end is never passed.
  const int32_t n = std::min(Points_StimDecode(duration, s->SampleInterval), w.capacity - w.position);
  if (n < 1) return true;
  const bool digital = w.words != nullptr;
  float* out = digital ? nullptr : w.samples + w.position;
  uint16_t* words = digital ? w.words + w.position : nullptr;
  const Mapper map = MapperOf(c);
  // Every segment writes the holding level, also the next ramp's start; a Continuous segment only
  // marks the writer.
  if ((c->StimToDac & OutputHolding_Stim) != 0) {
    w.lastAmplitude = holding;
    if (g->SegmentClass == Continuous_Stim) {
      w.continuous = true;
      return true;
    }
    if (digital)
      MakeDigitalPulse_StimGen(c, holding, words, n);
    else
      MakeConstantPulse(map, holding, n, out);
    w.position += n;
    return true;
  }
  // File samples are already in the buffer; only analog ones relative to the holding are shifted.
  if ((c->StimToDac & FileTemplate_Stim) != 0) {
    if ((c->StimToDac & RelativeToVmemb_Stim) != 0 && !digital)
      for (int32_t i = 0; i < n; ++i) out[i] = float(out[i] + holding);
    w.position += n;
    return true;
  }
  if (g->SegmentClass > Chirp_Stim) {
    WriteAlertLine_TermIO("StimGen.Segment: illegal segment class.");
    return false;
  }
  if (g->SegmentClass == Continuous_Stim) {
    w.continuous = true;
    return true;
  }
  if (digital) {
    double level = amplitude;
    // The converted level also becomes the next start.
    if ((c->StimToDac & Wavelength_Stim) != 0) {
      level = Hook_WavelengthToVolts_Photometry(amplitude);
      w.lastAmplitude = level;
    }
    MakeDigitalPulse_StimGen(c, level, words, n);
  } else {
    switch (g->SegmentClass) {
      case Constant_Stim: MakeConstantPulse(map, amplitude, n, out); break;
      case Ramp_Stim: MakeRamp(map, amplitude, rampStart, n, out); break;
      case Sine_Stim: MakeSineWave(map, c, amplitude, duration, s->SampleInterval, n, out); break;
      case Square_Stim: MakeSquareWave(map, s, c, g, sweep, amplitude, duration, n, out); break;
      // The write position is the room before the segment that a chirp may reach back into.
      default: MakeChirpWave(map, s, c, g, sweep, amplitude, duration, n, out, w.position); break;
    }
  }
  w.position += n;
  return true;
}
