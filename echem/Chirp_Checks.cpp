// The checks of chirp stimulus and result channels, the fields of new result
// traces, and the normalised chirp waveform the stimulus code scales.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "appenv/Alert.h"
#include "daq/ChirpReal.h"
#include "datafiles/Pulsed.h"
#include "echem/Chirp.h"
#include "echem/ChirpInternal.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

// 2π, used for the phase of the linear and exponential chirps.
constexpr double TwoPi = 6.283185307179585;

// The spectroscopy chirp of the last length asked for: four blocks of n values
// as the chirp routine uses them, the template in the third.
std::vector<float> TemplateBlock;
// Length of the template currently in TemplateBlock; 0 while there is none or while it is being
// rebuilt.
int32_t TemplateSamples = 0;

// The refusal names the sequence and the channel as the stimulus checker's
// own refusals do: the check runs over every channel of a sequence, and a
// person must know which one to mend.
bool Refuse(StimulationRecord* s, StimChannelRecord* c, bool adapt, const char* text) {
  if (!adapt) {
    ComposeMessage_CheckStim(s, GetEntry_Tree(c), ConstStringRef(text, int32_t(std::strlen(text))), true);
    Beep_Alert();
    OK_Alert(ConstStringRef(ErrorMessage_CheckStim));
  }
  return false;
}

// Spectroscopy needs both the channel's spectroscopy flag and a quadratic chirp.
bool IsSpectroscopy(const StimChannelRecord* c) {
  return (c->StimToDac & Spectroscopy_Stim) != 0 && IsQuadratic_Chirp(c);
}

// Walks the segments of the channel's timing source. Each chirp segment's sample count must reach
// GetMultipleOf2_Chirp(n, 128), else its duration is stretched to that count. Every chirp segment
// must last as long as the first one. A pre-chirp needs a constant segment right before the first
// chirp. N is the sample count of the first chirp's duration and is 0 when there is no chirp.
bool CheckSegments(StimulationRecord* s, StimChannelRecord* c, bool adapt, int32_t& N) {
  const double dt = s->SampleInterval;
  StimChannelRecord* timing = GetChannelTimeSource_StimDecode(c);
  double d0 = 0.0;
  int32_t chirps = 0;
  const int32_t segments = Entries_Tree(timing);
  for (int32_t k = 1; k <= segments; ++k) {
    StimSegmentRecord* g = Segment_Stim(timing, k);
    if (g == nullptr || g->SegmentClass != Chirp_Stim) continue;
    ++chirps;
    const int32_t n = Points_StimDecode(g->Duration, dt);
    const int32_t p = GetMultipleOf2_Chirp(n, 128);
    if (n < p) {
      if (!adapt) return Refuse(s, c, adapt, "Chirp: samples per segment must be a multiple of 2 for quadratic chirps.");
      g->Duration = dt * p;
    }
    if (d0 == 0.0) {
      d0 = g->Duration;
    } else if (g->Duration != d0) {
      if (!adapt) return Refuse(s, c, adapt, "Chirp: all segments must be of equal length for Spectroscopy or quadratic chirps.");
      g->Duration = d0;
    }
    if (chirps == 1 && c->PreChirp != 0) {
      StimSegmentRecord* before = k > 1 ? Segment_Stim(timing, k - 1) : nullptr;
      if (before == nullptr || before->SegmentClass != Constant_Stim) {
        if (!adapt) return Refuse(s, c, adapt, "Chirp: \"Pre-Chirp\" requires a preceding constant segment.");
        c->PreChirp = 0;
      }
    }
  }
  N = Points_StimDecode(d0, dt);
  // Skip must stay below the chirp count. Example: 3 chirps with skip 3 are adapted to skip 1; a
  // single chirp gets skip 0.
  if (c->ChirpSkip >= chirps && chirps > 0) {
    if (!adapt) return Refuse(s, c, adapt, "Chirp: chirps to skip > number of chirps.");
    c->ChirpSkip = chirps >= 2 ? 1 : 0;
  }
  return true;
}

// Truncates to the capacity and always ends with NUL.
void Copy(char* field, size_t capacity, const char* text) { std::snprintf(field, capacity, "%s", text); }

// Averages each of the first 2√n samples (capped at n−2) with its successor, in place from left to
// right, so each step reads a successor not yet changed. Example: n = 1024 gives samples 0 to 64.
void SmoothTemplate(std::span<float> t) {
  const int32_t n = int32_t(t.size());
  const int32_t last = std::min(int32_t(std::trunc(2.0 * std::sqrt(double(n)))), n - 2);
  for (int32_t i = 0; i <= last; ++i) t[size_t(i)] = 0.5f * (t[size_t(i)] + t[size_t(i + 1)]);
}

// The end of the template leads into the segment from the constant segment
// before it, so that the cell sees no step where the chirp starts.
int32_t MakePreChirpTemplate(StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g, int32_t sweep,
                             std::span<const float> t, float* samples, int32_t room) {
  StimChannelRecord* owner = static_cast<StimChannelRecord*>(GetParent_Tree(g));
  const int32_t entry = GetEntry_Tree(g);
  StimSegmentRecord* before = entry > 1 ? Segment_Stim(owner, entry - 1) : nullptr;
  if (before == nullptr || before->SegmentClass != Constant_Stim || s->SampleInterval <= 0.0) return 0;
  const int32_t n = int32_t(t.size());
  const double d = SegmentDuration_StimDecode(sweep, s, c, before);
  int32_t k = int32_t(std::min(std::trunc(d / s->SampleInterval), double(n)));
  k = std::min({k, room, n - 1});
  int32_t written = 0;
  for (int32_t j = 0; j < k; ++j) {
    const float v = 0.5f * (t[size_t(n - 2 - j)] + t[size_t(n - 1 - j)]);
    samples[-1 - j] = v;
    ++written;
    if (v < 0.003f) break;
  }
  return written;
}

// Indexed by kind − Avg_Chirp, so the order must match the result kinds Avg_Chirp to ImpZ_Chirp;
// YUnits uses the same index.
const char* const Labels[] = {"Avg", "Phase", "Admit(Y)", "Real(Y)", "Imag(Y)", "Real(Z)", "-Imag(Z)", "Imp|Z|"};
const char* const YUnits[] = {"A", "\xA1", "S", "S", "S", "\xBD", "\xBD", "\xBD"};

}  // namespace

namespace chirp {

// Kinds out of range leave the trace untouched. A nonzero amplifier index is appended, e.g.
// "Phase_2"; the average uses seconds on X.
void LabelAndUnits(TraceRecord* t, int32_t kind, bool logAxis) {
  if (kind < Avg_Chirp || kind > ImpZ_Chirp) return;
  const int32_t i = kind - Avg_Chirp;
  if (t->AmplIndex != 0)
    std::snprintf(t->Label, sizeof t->Label, "%s_%d", Labels[i], int(t->AmplIndex));
  else
    Copy(t->Label, sizeof t->Label, Labels[i]);
  Copy(t->YUnit, sizeof t->YUnit, YUnits[i]);
  Copy(t->XUnit, sizeof t->XUnit, kind == Avg_Chirp ? "s" : (logAxis ? "log(Hz)" : "Hz"));
}

}  // namespace chirp

// Spectroscopy derives the frequencies: start = 1/(dt × N) and end = 1/(minimum points × dt).
// Example: dt 1e-5 s and N 1000 give 100 Hz; 4 points give 25000 Hz. Other kinds are limited to
// half the sampling rate, and an end at or below 0 becomes that limit.
bool CheckChannel_Chirp(StimulationRecord* s, StimChannelRecord* c, bool adapt) {
  if (s == nullptr || c == nullptr) return false;
  CheckChirpMode_Chirp(c);
  const double dt = s->SampleInterval;
  if (dt <= 0.0) return false;
  const bool spectroscopy = IsSpectroscopy(c);
  double start = 0.0, end = 0.0, highest = 0.0;
  if (spectroscopy) {
    // The minimum of 2 points is enforced silently, even while only checking.
    if (c->ChirpMinPoints < 2.0) c->ChirpMinPoints = 2.0;
    int32_t N = 0;
    if (!CheckSegments(s, c, adapt, N)) return false;
    if (N < 1) return Refuse(s, c, adapt, "Chirp: at least one chirp segment is needed.");
    const int32_t m = int32_t(std::lround(c->ChirpMinPoints));
    const int32_t p = GetMultipleOf2_Chirp(m, 2);
    if (m < p) {
      if (!adapt) return Refuse(s, c, adapt, "Chirp: min. points per cycle must be a multiple of 2 for spectroscopy chirps.");
      c->ChirpMinPoints = p;
    }
    start = 1.0 / (dt * N);
    end = 1.0 / (c->ChirpMinPoints * dt);
    highest = end;
  } else {
    start = c->ChirpStartFreq;
    end = c->ChirpEndFreq;
    highest = 1.0 / (2.0 * dt);
    if (start < 0.0) start = 0.0;
    if (end <= 0.0) end = highest;
  }
  if (c->ChirpKind == ExponentialKind_Chirp && (start <= 0.0 || end <= 0.0)) {
    if (!adapt) return Refuse(s, c, adapt, "Chirp: start and end frequencies cannot be zero.");
    if (start <= 0.0) start = highest;
    if (end <= 0.0) end = 0.01 * start;
  }
  if (start > highest) {
    if (!adapt) return Refuse(s, c, adapt, "Chirp: start frequency must be >= min_cycle_points * sampling_frequency.");
    start = highest;
  }
  if (end > highest) {
    if (!adapt) return Refuse(s, c, adapt, "Chirp: end frequency must be >= min_cycle_points * sampling_frequency.");
    end = highest;
  }
  if (start == end) {
    if (!adapt) return Refuse(s, c, adapt, "Chirp: frequency range is zero.");
    end = start <= 0.0 ? 0.01 * highest : 0.01 * start;
  }
  // A check of a linear or exponential chirp does not write the frequencies back; it only
  // recomputes the minimum points from them.
  if (spectroscopy || adapt) {
    c->ChirpStartFreq = start;
    c->ChirpEndFreq = end;
  }
  if (!spectroscopy) c->ChirpMinPoints = 1.0 / (dt * std::max(start, end));
  return true;
}

// Follows the result channel's LINK channel, then that channel's own link to the stimulus. Any
// refusal text is put into message.
bool ValidChirpChannel_Chirp(StimulationRecord* s, StimChannelRecord* c, bool, StringRef message) {
  auto refuse = [&](const char* text) {
    Assign_Strings(message, ConstStringRef(text, int32_t(std::strlen(text))));
    return false;
  };
  StimChannelRecord* link = (s != nullptr && c != nullptr) ? Channel_Stim(s, c->LinkChannel) : nullptr;
  if (link == nullptr) return refuse("Chirp: there is no LINK channel.");
  if (link->CompressionFactor != 1) return refuse("Chirp: LINK channel must have a CompressionFactor = 1.");
  StimChannelRecord* stimulus = Channel_Stim(s, link->LinkChannel);
  if (stimulus != nullptr && IsQuadratic_Chirp(stimulus) && (stimulus->StimToDac & Spectroscopy_Stim) == 0)
    return refuse("\"Use for Spectroscopy\" is not set in LINK channel of the DA-channel.");
  return true;
}

void GetStimDefaults_Chirp(StimulationRecord* s, StimChannelRecord* c) {
  if (!IsChirpChannel_Chirp(c)) return;
  c->LeakStoreMode = 0;
  c->CompressionMode = StoreAsReal_Stim;
  c->CompressionSkip = 0;
  c->CompressionOffset = 0;
  // The average trace keeps every sample. Other results are compressed by the rounded minimum
  // points of a quadratic DA source (at least 1), or else by 2.
  if (c->AdcChannel == Avg_Chirp) {
    c->CompressionFactor = 1;
  } else {
    StimChannelRecord* da = GetChannelDASource_StimDecode(c, s);
    c->CompressionFactor = da != nullptr && IsQuadratic_Chirp(da) ? std::max(int32_t(std::lround(da->ChirpMinPoints)), int32_t(1)) : 2;
  }
  Copy(c->AdcUnit, sizeof c->AdcUnit, YUnits[c->AdcChannel - Avg_Chirp]);
}

// Apart from the average, the X axis starts at, and steps by, the DA channel's start frequency.
// Example: 100 Hz gives points at 100, 200, 300 Hz and so on.
void FillTraceFields_Chirp(SweepRecord*, TraceRecord* t, StimulationRecord* s) {
  if (!IsChirpTrace_Chirp(t)) return;
  chirp::LabelAndUnits(t, t->SourceNumber, false);
  t->Delayed = true;
  if (t->SourceNumber == Avg_Chirp) return;
  StimChannelRecord* da = GetTraceDASource_StimDecode(t, s);
  if (da == nullptr) return;
  t->XStart = t->XInterval = da->ChirpStartFreq;
  Copy(t->XUnit, sizeof t->XUnit, "Hz");
  t->TimeOffset = 0.0;
  t->ZeroOffset = 0.0;
}

// Accepts only powers of two from 4 to 2^26; any other n gives an empty view. The block is rebuilt
// only when n changes and is reallocated only when it is too small. Example: n = 1024 uses 4096
// floats, with the template at 2048 to 3071. The view stays valid until the next call with another
// n or until shutdown.
std::span<const float> Create_FFT_Template(int32_t n) {
  if (n < 4 || (n & (n - 1)) != 0 || n > (1 << 26)) return {};
  if (n != TemplateSamples) {
    TemplateSamples = 0;
    if (TemplateBlock.size() < size_t(4) * size_t(n)) {
      TemplateBlock.clear();
      TemplateBlock.shrink_to_fit();
      TemplateBlock.resize(size_t(4) * size_t(n));
    }
    MakeChirp_ChirpReal(n, std::span<float>(TemplateBlock.data(), size_t(4) * size_t(n)));
    SmoothTemplate(std::span<float>(TemplateBlock.data() + 2 * size_t(n), size_t(n)));
    TemplateSamples = n;
  }
  return std::span<const float>(TemplateBlock.data() + 2 * size_t(n), size_t(n));
}

// On entry lead is the free room before samples; on return it is the number of pre-chirp values
// written there. Quadratic chirps copy the cached template, ignore duration, and are zeroed with
// an alert line when n is not an accepted length.
void MakeChirpTemplate_Chirp(StimulationRecord* s, StimChannelRecord* c, StimSegmentRecord* g, int32_t sweep,
                             double duration, int32_t n, float* samples, int32_t& lead) {
  const int32_t room = std::max(lead, int32_t(0));
  lead = 0;
  if (s == nullptr || c == nullptr || samples == nullptr || n < 1) return;
  const double dt = s->SampleInterval;
  if (IsQuadratic_Chirp(c)) {
    std::span<const float> t = Create_FFT_Template(n);
    if (t.empty()) {
      WriteAlertLine_TermIO(ConstStringRef("Chirp: creating FFT template failed."));
      std::fill(samples, samples + n, 0.0f);
      return;
    }
    std::copy(t.begin(), t.end(), samples);
    if (c->PreChirp != 0 && g != nullptr) lead = MakePreChirpTemplate(s, c, g, sweep, t, samples, room);
    return;
  }
  const double fLow = std::min(c->ChirpStartFreq, c->ChirpEndFreq);
  const double fHigh = std::max(c->ChirpStartFreq, c->ChirpEndFreq);
  const bool reversed = c->ChirpStartFreq > c->ChirpEndFreq;
  const bool exponential = c->ChirpKind == ExponentialKind_Chirp;
  if (duration <= 0.0 || (exponential && (fLow <= 0.0 || fHigh <= fLow))) {
    std::fill(samples, samples + n, 0.0f);
    return;
  }
  // Linear: rate is in Hz per second and the phase is 2π(fLow + rate·t/2)·t. Example: 10 to 110 Hz
  // over 1 s gives 100 Hz/s. Exponential: rate^t grows from 1 to fHigh/fLow. A reversed chirp runs
  // t from duration downwards.
  const double rate = exponential ? std::exp(std::log(fHigh / fLow) / duration) : std::fabs(fHigh - fLow) / duration;
  double t = reversed ? duration : 0.0;
  for (int32_t i = 0; i < n; ++i) {
    samples[i] = exponential ? float(std::sin((std::pow(rate, t) - 1.0) * TwoPi * fLow / std::log(rate)))
                             : float(std::sin(TwoPi * (fLow + 0.5 * rate * t) * t));
    t += reversed ? -dt : dt;
  }
}

// Frees the block; the next request builds the template again.
void ShutdownTemplate_Chirp() {
  TemplateBlock.clear();
  TemplateBlock.shrink_to_fit();
  TemplateSamples = 0;
}
