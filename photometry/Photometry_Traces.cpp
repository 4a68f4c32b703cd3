// The photometry and imaging traces: their fields when acquisition appends
// them, the background correction of the W traces, ratio and calcium.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "datafiles/Pulsed.h"
#include "display/Display.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryInternal.h"
#include "photometry/PhotometryPgf.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

// Sets up and fills the photometry and imaging traces of a sweep. Photometry channels have kinds 1
// to 5 (W1, W2, W3, ratio, Ca) and imaging channels kinds 11 to 15. An imaging trace is recognised
// as a computed pulsed trace with source kind 4, whose source number is its computed kind.
// FillTraceFields_Photometry gives each trace its label, time axis and range when acquisition
// appends it. ComputePhotoTraces_Photometry then either subtracts a background from the newest W
// samples or fills ratio and Ca from the W1 and W2 traces of the same sweep. Each path ends by
// copying the constants into the series' first six auxiliary parameters.
int32_t ComputedKindOf(const TraceRecord* t) {
  return t != nullptr && (t->DataKind & ComputedTrace_Pulsed) != 0 && t->SourceKind == 4 ? t->SourceNumber : 0;
}

// The channel that drives a photometry trace: its linked wavelength channel.
StimChannelRecord* DASourceOf(StimulationRecord* stimulation, StimChannelRecord* channel, TraceRecord* trace) {
  // The channel's linked channel comes first; the stimulus decoder's DA source of the trace is
  // used only when that link finds no channel.
  StimChannelRecord* da = Channel_Stim(stimulation, channel->LinkChannel);
  return da != nullptr ? da : GetTraceDASource_StimDecode(trace, stimulation);
}

// Samples a trace's buffer holds room for.
int32_t Capacity(const TraceRecord* t) {
  // Without a buffer the capacity is 0, so the computations write nothing.
  if (t->SampleBuffer == nullptr) return 0;
  // The byte count is divided by 4 because samples are held as float, so 4000 bytes give 1000
  // samples; with no byte count the larger of the declared and loaded point counts is used.
  if (t->BufferBytes > 0) return t->BufferBytes / 4;
  return std::max(t->DataPoints, t->LoadedPoints);
}

void AppendNumber(StringRef label, int64_t n) {
  // 24 characters hold any 64-bit integer in decimal (at most 20 characters with the sign) plus
  // its terminator.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
  Concat_Strings(label, Text_Photometry(digits));
}

void SetParam(SeriesRecord* series, int32_t slot, const char* name, double value) {
  // Each slot gets a name, an empty unit and a value, so the saved series names the constant in
  // use.
  Assign_Strings(series->AuxParamDescr[slot].Name, Text_Photometry(name));
  series->AuxParamDescr[slot].Unit[0] = 0;
  series->AuxParams[slot] = value;
}

bool LoadIfNeeded(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool loaded) {
  // An already loaded trace is accepted without checking its buffer; otherwise the load must
  // succeed and must leave a buffer.
  if (loaded) return true;
  return LoadTrace_Display(series, sweep, trace, true) && trace->SampleBuffer != nullptr;
}

}  // namespace

bool IsPhotoChannel_Photometry(const StimChannelRecord* c) {
  return c != nullptr && c->PhotoKind >= 1 && c->PhotoKind <= 5;
}

bool IsImagingChannel_Photometry(const StimChannelRecord* c) {
  // These are channel kinds 11 to 15; computed imaging trace kinds are tested against the
  // FirstImagingTrace/LastImagingTrace range instead.
  return c != nullptr && c->PhotoKind >= 11 && c->PhotoKind <= 15;
}

bool IsPhotoChannel_Photometry(int32_t kind) { return kind >= 1 && kind <= 5; }

bool IsImagingTrace_Photometry(int32_t kind) {
  return kind >= FirstImagingTrace_Photometry && kind <= LastImagingTrace_Photometry;
}

bool IsImagingTrace_Photometry(const TraceRecord* t) {
  const int32_t k = ComputedKindOf(t);
  return k >= FirstImagingTrace_Photometry && k <= LastImagingTrace_Photometry;
}

void GetName_Photometry(int32_t kind, StringRef name) {
  static const char* const photo[] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};
  static const char* const imaging[] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
  // Any kind outside 1..5 and 11..15 leaves the name unchanged.
  if (kind >= 1 && kind <= 5)
    Assign_Strings(name, Text_Photometry(photo[kind - 1]));
  else if (kind >= 11 && kind <= 15)
    Assign_Strings(name, Text_Photometry(imaging[kind - 11]));
}

void StoreParams_Photometry(SeriesRecord* series) {
  if (series == nullptr) return;
  // Slots 0 to 5 are always written in this order, so readers of the series find each constant at
  // a fixed slot.
  const PhotometryParameters& p = *Params_Photometry;
  SetParam(series, 0, "Photo1_Background", p.Background1);
  SetParam(series, 1, "Photo2_Background", p.Background2);
  SetParam(series, 2, "Photo3_Background", p.Background3);
  SetParam(series, 3, "PhotoCa_Kd", p.Kd);
  SetParam(series, 4, "PhotoCa_Rmin", p.Rmin);
  SetParam(series, 5, "PhotoCa_Rmax", p.Rmax);
}

void FillTraceFields_Photometry(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                StimulationRecord* stimulation, StimChannelRecord* channel) {
  if (trace == nullptr || channel == nullptr || stimulation == nullptr) return;
  const int32_t kind = channel->PhotoKind;
  const double si = stimulation->SampleInterval;
  // For an imaging channel, AdcChannel carries the computed trace kind, not an AD channel.
  if (kind >= 11 && kind <= 15) {
    StoreParams_Photometry(series);
    StimChannelRecord* da = DASourceOf(stimulation, channel, trace);
    const int32_t computed = channel->AdcChannel;
    // Each region owns five consecutive computed kinds, so an offset of 7 from the first kind
    // gives region (7 / 5) + 1 = 2.
    const int32_t region = (computed - FirstImagingTrace_Photometry) / 5 + 1;
    const int32_t cycles = da != nullptr ? da->PhotoCyclesPerSweep : 0;
    const int32_t frames = (da != nullptr ? GetFramesPerCycle_PhotometryPgf(stimulation, da) : 0) * cycles;
    // This is the number of frames in the earlier sweeps: with 2 frames per cycle and 10 cycles,
    // the third sweep starts at frame (3 - 1) * 20 = 40; without a sweep it is 0.
    trace->TraceAuxInt3 = ((sweep != nullptr ? sweep->SweepCount : 1) - 1) * frames;
    trace->DataKind = uint16_t(trace->DataKind | ComputedTrace_Pulsed);
    trace->SourceKind = 4;
    trace->SourceNumber = int16_t(computed);
    // An imaging trace has one point per cycle.
    trace->DataPoints = cycles;
    trace->TimeOffset = -(channel->CompressionOffset * si);
    // With a compression factor of 100 and a sample interval of 0.1 ms, points are 10 ms apart;
    // the offset is shifted back by the compression offset in the same way.
    trace->XInterval = channel->CompressionFactor * si;
    Assign_Strings(trace->XUnit, ConstStringRef("s"));
    trace->ZeroOffset = 0.0;
    if (kind == 14) {
      Assign_Strings(trace->Label, ConstStringRef("Ratio"));
      trace->YRange = 10.024;
    } else if (kind == 15) {
      Assign_Strings(trace->Label, ConstStringRef("Ca"));
      trace->YRange = 0.0001024;
    } else {
      Assign_Strings(trace->Label, ConstStringRef("W"));
      AppendNumber(trace->Label, GetImagingWavelength_PhotometryPgf(stimulation, kind));
      // In debug mode 2 or above the range is derived from the region and frame count; otherwise
      // the configured image range is used.
      trace->YRange = DebugMode_Photometry >= 2 ? 1.024 * (region + frames) : Params_Photometry->ImageYRange;
    }
    Concat_Strings(trace->Label, ConstStringRef("_"));
    // The label ends with the region, so wavelength 380 in region 2 yields "W380_2".
    AppendNumber(trace->Label, region);
    return;
  }
  // Only photometry kinds 1 to 5 are handled past this point; other kinds leave the trace
  // unchanged.
  if (kind < 1 || kind > 5) return;
  StimChannelRecord* da = DASourceOf(stimulation, channel, trace);
  if (kind == 4 || kind == 5) {
    if (da != nullptr)
      trace->TimeOffset = (GetTimePosition_PhotometryPgf(stimulation, da, 1) +
                           GetTimePosition_PhotometryPgf(stimulation, da, 2)) / 2.0;
    Assign_Strings(trace->Label, Text_Photometry(kind == 4 ? "Ratio" : "Ca"));
    trace->YRange = kind == 4 ? 10.024 : 0.0001024;
    return;
  }
  Assign_Strings(trace->Label, ConstStringRef("W"));
  // A W trace is named after the rounded voltage of the driving channel's segment numbered like
  // the kind; with no segment the label stays "W".
  StimSegmentRecord* segment = da != nullptr ? Segment_Stim(da, kind) : nullptr;
  if (segment != nullptr) AppendNumber(trace->Label, std::llround(segment->Voltage));
}

bool FindPhotoTrace_Photometry(StimulationRecord* stimulation, SeriesRecord* series, SweepRecord* sweep, bool loaded,
                               int32_t kind, TraceRecord*& trace) {
  trace = nullptr;
  // The first matching trace wins; trace is set even when loading it then fails, and stays null
  // when no trace matches.
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    StimChannelRecord* c = GetTraceADSource_StimDecode(t, stimulation);
    if (c != nullptr && c->PhotoKind == kind) {
      trace = t;
      return LoadIfNeeded(series, sweep, t, loaded);
    }
  }
  return false;
}

bool FindImagingTrace_Photometry(StimulationRecord*, SeriesRecord* series, SweepRecord* sweep, bool loaded,
                                 int32_t kind, TraceRecord*& trace) {
  trace = nullptr;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    // The stimulation is not needed here because computed imaging traces carry their kind in
    // SourceNumber.
    if (IsImagingTrace_Photometry(t) && t->SourceNumber == kind) {
      trace = t;
      return LoadIfNeeded(series, sweep, t, loaded);
    }
  }
  return false;
}

void ComputeRatio_Photometry(const float* source1, const float* source2, float* destination, int32_t n) {
  // Each sample is divided by the sample at the same index; both sources must hold at least n
  // values.
  for (int32_t i = 0; i < n; ++i) destination[i] = source1[i] / source2[i];
}

void ComputeCa_Photometry(const float* source1, const float* source2, float* destination, int32_t n) {
  const PhotometryParameters& p = *Params_Photometry;
  const double kd = p.Kd, rmin = p.Rmin, rmax = p.Rmax;
  for (int32_t i = 0; i < n; ++i) {
    // The ratio is taken in double; with Kd 1, Rmin 0, Rmax 1 and R 0.5, Ca = 1 * 0.5 / 0.5 = 1.
    const double r = double(source1[i]) / double(source2[i]);
    destination[i] = float(kd * (r - rmin) / (rmax - r));
  }
}

void ComputePhotoTraces_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, SeriesRecord* series,
                                   SweepRecord* sweep, TraceRecord* trace, int32_t& count, bool loaded) {
  if (channel == nullptr || trace == nullptr) return;
  const int32_t kind = channel->PhotoKind;
  int32_t k = -1;
  if (kind >= 1 && kind <= 5) k = kind - 1;
  if (kind >= 11 && kind <= 15) k = kind - 11;
  // k is the 0-based position in the five kinds: 0..2 for W1..W3, 3 for ratio, 4 for Ca; any other
  // kind is ignored.
  if (k < 0) return;
  const PhotometryParameters& p = *Params_Photometry;
  if (k <= 2) {
    const double background = k == 0 ? p.Background1 : k == 1 ? p.Background2 : p.Background3;
    const int32_t points = std::min(trace->LoadedPoints, Capacity(trace));
    // Only the newest count points get the background, so each appended chunk is corrected once:
    // with 1000 points and count 200, indices 800 to 999 change, and count 0 changes none.
    const int32_t n = std::clamp(count, 0, points);
    float* x = trace->SampleBuffer;
    if (x != nullptr && n > 0)
      for (int32_t i = points - n; i < points; ++i) x[i] = float(x[i] - background);
    StoreParams_Photometry(series);
    return;
  }
  const bool imaging = kind >= 11;
  TraceRecord* w1 = nullptr;
  TraceRecord* w2 = nullptr;
  bool found1 = false, found2 = false;
  if (imaging) {
    // g is the 0-based region of this trace; the W1 and W2 of that region lie at the first two
    // kinds of its block of five.
    const int32_t g = (ComputedKindOf(trace) - FirstImagingTrace_Photometry) / 5;
    found1 = FindImagingTrace_Photometry(stimulation, series, sweep, loaded, 31 + 5 * g, w1);
    found2 = FindImagingTrace_Photometry(stimulation, series, sweep, loaded, 32 + 5 * g, w2);
  } else {
    found1 = FindPhotoTrace_Photometry(stimulation, series, sweep, loaded, 1, w1);
    found2 = FindPhotoTrace_Photometry(stimulation, series, sweep, loaded, 2, w2);
  }
  // A trace that was found but has no samples counts as not found.
  found1 = found1 && w1 != nullptr && w1->SampleBuffer != nullptr;
  found2 = found2 && w2 != nullptr && w2->SampleBuffer != nullptr;
  if (!found1 || !found2) {
    char line[80] = "";
    Assign_Strings(line, Text_Photometry(TitleText_Photometry()));
    if (!found1)
      Concat_Strings(line, Text_Photometry(imaging ? ": Imaging_W1 trace not found" : ": Photo_W1 trace not found"));
    else
      Concat_Strings(line, Text_Photometry(imaging ? ": Imaging_W2 trace not found" : ": Photo_W2 trace not found"));
    WriteAlertLine_TermIO(ConstStringRef(line));
    // The trace keeps its samples and its points: after a sweep the caller
    // takes count as the trace's length, while a chunk (count 0) adds none.
    return;
  }
  if (trace->SampleBuffer == nullptr) {
    count = 0;
    return;
  }
  // After a whole sweep (count > 0) the result is cut to the shorter W trace; during continuous
  // recording it continues from the trace's current length.
  const int32_t n1 = w1->LoadedPoints, n2 = w2->LoadedPoints;
  int32_t first = 0;
  if (count > 0) {
    count = std::min({count, n1, n2});
  } else {
    // Growing with W1 during continuous recording; W2 may lag behind by a
    // chunk, and nothing past its samples is read.
    first = std::max(trace->LoadedPoints, 0);
    // With 500 points already computed, W1 at 700 and W2 at 600, the chunk starts at 500 and
    // covers 100 points.
    count = std::min(n1, n2) - first;
  }
  // The result never runs past the trace's buffer, and a start beyond its capacity gives count 0.
  count = std::clamp(count, 0, std::max(Capacity(trace) - first, 0));
  if (count > 0) {
    float* destination = trace->SampleBuffer + first;
    if (k == 3)
      ComputeRatio_Photometry(w1->SampleBuffer + first, w2->SampleBuffer + first, destination, count);
    else
      ComputeCa_Photometry(w1->SampleBuffer + first, w2->SampleBuffer + first, destination, count);
  }
  StoreParams_Photometry(series);
}
