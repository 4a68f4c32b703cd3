// Cycles, frames and compression of photometry and imaging sequences, and the
// imaging timing written into a sequence.

#include <algorithm>
#include <cmath>
#include <limits>

#include "appenv/Alert.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgfInternal.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

using namespace photopgf;

// Selects which gap formula SetImagingParameters_PhotometryPgf uses;
// DoEnableOverlapReadout_PhotometryPgf sets it.
bool IsOverlapReadout_PhotometryPgf = true;

namespace photopgf {

bool ImagingOn() { return Settings_Setup.ImagingKind != 0; }
bool PhotometryOn() { return Settings_Setup.PhotoKind != 0; }
bool NoLightSource() { return Settings_Setup.ImagingKind == 5; }
// Number of segments before the cycle: under imaging, segment 1 holds the start wait.
int32_t GetStartSegments() { return ImagingOn() ? 1 : 0; }

bool HasOutput(const StimChannelRecord* channel) { return channel != nullptr && channel->DacMode != ModeOff_Stim; }

int32_t SegmentCount(StimChannelRecord* channel) { return channel == nullptr ? 0 : Entries_Tree(channel); }

int32_t ChannelCount(StimulationRecord* sequence) { return sequence == nullptr ? 0 : Entries_Tree(sequence); }

// Sweep-1 duration of segment n; 0 when n < 1 or the segment does not exist.
double SegmentDurationInSweep1(StimulationRecord* sequence, StimChannelRecord* channel, int32_t n) {
  StimSegmentRecord* segment = n >= 1 ? Segment_Stim(channel, n) : nullptr;
  if (segment == nullptr) return 0.0;
  return SegmentDuration_StimDecode(1, sequence, channel, segment);
}

// Snaps t to a whole number of sample intervals. With si 0.0001 and t 0.00126, 12.6 intervals
// round to 13, giving 0.0013. Values under one interval become 0, and values beyond the int32
// maximum count are clamped there. A zero, negative or NaN interval returns t unchanged.
double RoundToSampleInterval(StimulationRecord* sequence, double t) {
  const double si = sequence->SampleInterval;
  if (!(si > 0.0)) return t;
  if (t > 2147483647.0 * si) return 2147483647.0 * si;
  if (t < si) return 0.0;
  return std::round(t / si) * si;
}

// Longest template among channels with output. Adapting wavelength channels are skipped, and
// adapting camera channels are skipped under imaging. GetMaxCycles divides this length by their
// cycle.
double MaxChannelLength(StimulationRecord* sequence) {
  double most = 0.0;
  for (int32_t c = 1; c <= ChannelCount(sequence); ++c) {
    StimChannelRecord* channel = Channel_Stim(sequence, c);
    if (!HasOutput(channel)) continue;
    const bool adapts = channel->PhotoAdaptLength != 0;
    if (adapts && (channel->StimToDac & Wavelength_Stim) != 0) continue;
    if (adapts && ImagingOn() && (channel->StimToDac & Imaging_Stim) != 0) continue;
    most = std::max(most, MaxChannelTemplateLength_StimDecode(sequence, channel));
  }
  return most;
}

// For an adapting channel, the cycle count is recomputed and written back as the whole cycles that
// fit into MaxChannelLength. For example, 1.0 s with a 0.3 s cycle gives 3. Returns 0 when the
// cycle cannot be measured.
int32_t GetMaxCycles(StimulationRecord* sequence, StimChannelRecord* channel) {
  double length = 0.0;
  if (channel == nullptr || !GetCycleLength_PhotometryPgf(sequence, channel, true, length)) return 0;
  if (channel->PhotoAdaptLength != 0) {
    channel->PhotoCyclesPerSweep = length > 0.0 ? int32_t(std::trunc(MaxChannelLength(sequence) / length)) : 0;
  }
  return channel->PhotoCyclesPerSweep;
}

// Shortest template among channels used neither for imaging nor for wavelength; with no such
// channel, the largest double is returned.
double SweepLengthWithoutWavelength(StimulationRecord* sequence) {
  double shortest = std::numeric_limits<double>::max();
  for (int32_t c = 1; c <= ChannelCount(sequence); ++c) {
    StimChannelRecord* channel = Channel_Stim(sequence, c);
    if ((channel->StimToDac & (Imaging_Stim | Wavelength_Stim)) != 0) continue;
    shortest = std::min(shortest, MaxChannelTemplateLength_StimDecode(sequence, channel));
  }
  return shortest;
}

// The ROI trace keeps one point per camera cycle. The factor is the cycle in points, and the
// offset is the reference time position as a negative point count. Skip is stored as the negated
// offset.
void SetImagingCompressionFields(StimulationRecord* sequence, StimChannelRecord* camera, StimChannelRecord* roi,
                                 double cycleDuration) {
  int32_t factor = 1, offset = 0;
  GetImagingCompressionFields_PhotometryPgf(sequence, camera, cycleDuration, roi->PhotoKind, factor, offset);
  roi->CompressionFactor = factor;
  roi->CompressionOffset = offset;
  roi->CompressionSkip = -offset;
  roi->CompressionMode = StoreAsReal_Stim;
}

// Slots 0 to 2 are wavelengths 1 to 3, each needing its Create flag and a nonzero stored duration
// in camera segment 3, 6 or 9. Slots 3 (ratio) and 4 (Ca) need both of the first two.
void EnabledRoiKinds(StimChannelRecord* camera, bool (&enabled)[5]) {
  const PhotometryParameters& p = *Params_Photometry;
  enabled[0] = p.CreateW1 && DurationNotZero_PhotometryPgf(camera, 3);
  enabled[1] = p.CreateW2 && DurationNotZero_PhotometryPgf(camera, 6);
  enabled[2] = p.CreateW3 && DurationNotZero_PhotometryPgf(camera, 9);
  const bool both = enabled[0] && enabled[1];
  enabled[3] = p.CreateRatio && both;
  enabled[4] = p.CreateCa && both;
}

void CameraOutput(StimChannelRecord* channel) { GetCameraDac_Photometry(*channel); }

void FilterOutput(StimChannelRecord* channel) { GetFilterDac_Photometry(*channel); }

}  // namespace photopgf

// Resets both outputs first, so a failed search leaves null and 0. A candidate needs HasOutput,
// meaning a DacMode other than ModeOff_Stim.
bool GetTargetDASource_PhotometryPgf(StimulationRecord* sequence, uint16_t option, StimChannelRecord*& channel,
                                     int32_t& position) {
  channel = nullptr;
  position = 0;
  for (int32_t c = 1; c <= ChannelCount(sequence); ++c) {
    StimChannelRecord* candidate = Channel_Stim(sequence, c);
    if (HasOutput(candidate) && (candidate->StimToDac & option) != 0) {
      channel = candidate;
      position = c;
      return true;
    }
  }
  return false;
}

// With alerts set, every cycle segment also has its duration increment and scan rate cleared, with
// a terminal warning. An alert box precedes each failed return. The minimum is the sample interval
// plus the DeadTime parameter.
bool GetCycleLength_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, bool alerts,
                                  double& length) {
  length = 0.0;
  if (sequence == nullptr || channel == nullptr) return false;
  const int32_t start = GetStartSegments();
  const double minimum = sequence->SampleInterval + Params_Photometry->DeadTime;
  for (int32_t n = start + 1; n <= start + channel->PhotoCycleSegments; ++n) {
    StimSegmentRecord* segment = Segment_Stim(channel, n);
    if (segment == nullptr) {
      if (alerts) OK_Alert(Txt("Photometry stimulus: too few segments."));
      return false;
    }
    if (alerts && segment->DeltaTIncrement != 0.0) {
      segment->DeltaTIncrement = 0.0;
      WriteAlertLine_TermIO(Txt("Photometry stimulus: no segment duration increment allowed!"));
    }
    if (alerts && segment->ScanRate != 0.0) {
      segment->ScanRate = 0.0;
      WriteAlertLine_TermIO(Txt("Photometry stimulus: scan rate not allowed!"));
    }
    const double duration = SegmentDurationInSweep1(sequence, channel, n);
    // Under imaging, segment 1 is the start wait, so only segment 2 carries the dead time;
    // otherwise segments 1 and 2 both do.
    const bool deadTimeSegment = ImagingOn() ? n == 2 : (n == 1 || n == 2);
    // !(duration > minimum) refuses durations equal to the minimum and NaN durations.
    if (PhotometryOn() && deadTimeSegment && !(duration > minimum)) {
      if (alerts) OK_Alert(Txt("Photometry stimulus: segment must be longer than dead time!"));
      return false;
    }
    length += duration;
  }
  return true;
}

// Camera cycle: segments 2 to 10 after the start wait, stopping at the first missing one.
double GetCycleDuration_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* camera) {
  double sum = 0.0;
  for (int32_t n = 2; n <= 10; ++n) {
    if (Segment_Stim(camera, n) == nullptr) break;
    sum += SegmentDurationInSweep1(sequence, camera, n);
  }
  return sum;
}

int32_t GetFramesPerCycle_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* camera) {
  int32_t frames = 0;
  for (int32_t n : {3, 6, 9}) {
    if (Segment_Stim(camera, n) == nullptr) break;
    if (SegmentDurationInSweep1(sequence, camera, n) > 0.5 * sequence->SampleInterval) ++frames;
  }
  return frames;
}

double GetTimePosition_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, int32_t n) {
  StimSegmentRecord* segment = n >= 1 ? Segment_Stim(channel, n) : nullptr;
  if (segment == nullptr) return 0.0;
  double t = 0.0;
  for (int32_t k = 1; k < n; ++k) t += SegmentDurationInSweep1(sequence, channel, k);
  return t + 0.5 * segment->Duration;
}

// The reference time is the midpoint of exposure segment 3, 6 or 9 for kinds 11 to 13. Any other
// kind uses the average of the midpoints of segments 3 and 6. Both the cycle and the time are
// converted to points at the sample interval.
void GetImagingCompressionFields_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* camera,
                                               double cycleDuration, int32_t photoKind, int32_t& factor,
                                               int32_t& offset) {
  double tp = 0.0;
  switch (photoKind) {
    case 11: tp = GetTimePosition_PhotometryPgf(sequence, camera, 3); break;
    case 12: tp = GetTimePosition_PhotometryPgf(sequence, camera, 6); break;
    case 13: tp = GetTimePosition_PhotometryPgf(sequence, camera, 9); break;
    default:
      tp = 0.5 * (GetTimePosition_PhotometryPgf(sequence, camera, 3) + GetTimePosition_PhotometryPgf(sequence, camera, 6));
      break;
  }
  const double si = sequence->SampleInterval;
  factor = Points_StimDecode(cycleDuration, si);
  offset = -Points_StimDecode(tp, si);
}

int32_t GetImagingWavelength_PhotometryPgf(StimulationRecord* sequence, int32_t photoKind) {
  if (NoLightSource()) return 0;
  StimChannelRecord* channel = nullptr;
  int32_t position = 0;
  if (!GetTargetDASource_PhotometryPgf(sequence, Wavelength_Stim, channel, position)) return 0;
  const int32_t n = photoKind == 11 ? 3 : photoKind == 12 ? 6 : photoKind == 13 ? 9 : 0;
  StimSegmentRecord* segment = n > 0 ? Segment_Stim(channel, n) : nullptr;
  // std::trunc drops the fractional voltage toward zero before the cast.
  return segment == nullptr ? 0 : int32_t(std::trunc(segment->Voltage));
}

bool GetImagingParameters_PhotometryPgf(StimulationRecord* sequence, bool fromSequence,
                                        ImagingTiming_PhotometryPgf& t) {
  // Fields are reset, and Readout takes 0.1 as its default before anything is read.
  t = ImagingTiming_PhotometryPgf{};
  t.Readout = 0.1;
  if (sequence == nullptr) return false;
  StimChannelRecord* camera = nullptr;
  int32_t position = 0;
  // Each later field is read only when all segments before it exist. CycleTime needs all nine
  // exposure-related segments. Readout is rebuilt as the gap after exposure 1 plus the DeadTime
  // parameter plus exposure 1.
  if (GetTargetDASource_PhotometryPgf(sequence, Imaging_Stim, camera, position)) {
    t.Adapt = camera->PhotoAdaptLength != 0;
    t.Cycles = camera->PhotoCyclesPerSweep;
    t.RoiCount = camera->PhotoRoiCount;
    // Called only after the matching segment has been found to exist.
    auto stored = [camera](int32_t n) { return Segment_Stim(camera, n)->Duration; };
    if (Segment_Stim(camera, 1) != nullptr) {
      t.StartWait = stored(1);
      if (Segment_Stim(camera, 2) != nullptr && Segment_Stim(camera, 3) != nullptr) {
        t.Exposure[0] = stored(3);
        if (Segment_Stim(camera, 4) != nullptr) {
          t.Readout = stored(4) + Params_Photometry->DeadTime + t.Exposure[0];
          t.DeadTime = Params_Photometry->DeadTime;
          if (Segment_Stim(camera, 5) != nullptr && Segment_Stim(camera, 6) != nullptr) {
            t.Exposure[1] = stored(6);
            if (Segment_Stim(camera, 7) != nullptr && Segment_Stim(camera, 8) != nullptr &&
                Segment_Stim(camera, 9) != nullptr) {
              t.Exposure[2] = stored(9);
              t.CycleTime = GetCycleDuration_PhotometryPgf(sequence, camera);
            }
          }
        }
      }
    }
  }
  StimChannelRecord* wave = nullptr;
  if (!NoLightSource() && GetTargetDASource_PhotometryPgf(sequence, Wavelength_Stim, wave, position)) {
    // With fromSequence, the dead time and resting level come from wavelength segments 2 and 4,
    // keeping earlier values when those segments are missing. Otherwise they come from the
    // photometry parameters. The wavelengths are the voltages of segments 3, 6 and 9.
    if (fromSequence) {
      if (StimSegmentRecord* s = Segment_Stim(wave, 2)) t.DeadTime = s->Duration;
      if (StimSegmentRecord* s = Segment_Stim(wave, 4)) t.Resting = s->Voltage;
    } else {
      t.DeadTime = Params_Photometry->DeadTime;
      t.Resting = Params_Photometry->Resting;
    }
    const int32_t at[3] = {3, 6, 9};
    for (int32_t k = 0; k < 3; ++k) {
      StimSegmentRecord* s = Segment_Stim(wave, at[k]);
      if (s == nullptr) break;
      t.Wavelength[k] = s->Voltage;
    }
  }
  return true;
}

namespace {

// The first channel without an output, or a new one; prepared for an imaging role.
StimChannelRecord* FindEmptyOrCreateNewChannel(TreeDescriptor* tree, StimulationRecord* sequence, bool alerts) {
  // Reuses the first channel whose DacMode is off. Otherwise a channel is created, only when fewer
  // than 32 exist and a tree is given. Either way its unit, leak and amplitude settings are reset
  // and its holding level is set to Resting.
  StimChannelRecord* channel = nullptr;
  int32_t position = 0;
  for (int32_t c = 1; c <= ChannelCount(sequence); ++c) {
    if (!HasOutput(Channel_Stim(sequence, c))) {
      channel = Channel_Stim(sequence, c);
      position = c;
      break;
    }
  }
  if (channel == nullptr) {
    if (ChannelCount(sequence) >= 32) {
      if (alerts) OK_Alert(Txt("Creating imaging channel failed: too many channels"));
      return nullptr;
    }
    channel = tree == nullptr ? nullptr : static_cast<StimChannelRecord*>(Create_Tree(tree, sequence));
    if (channel == nullptr) {
      if (alerts) OK_Alert(Txt("Creating imaging channel failed"));
      return nullptr;
    }
    FillDefaultChannel_PgfPool(channel);
    channel->StimToDac = 0;
    channel->AdcChannel = 0;
    channel->AdcMode = ModeOff_Stim;
    // The new channel's position is taken as the channel count after creation.
    position = ChannelCount(sequence);
  }
  Clear_Strings(channel->DacUnit);
  channel->LeakOn = false;
  channel->LeakStoreMode = 0;
  channel->AmplMode = 0;
  channel->SetLastSegAmpl = false;
  channel->Holding = Params_Photometry->Resting;
  // Every channel except the first gets its own segment timing.
  channel->OwnSegmentTime = position != 1;
  return channel;
}

StimSegmentRecord* FindOrCreateSegment(TreeDescriptor* tree, StimulationRecord* sequence, StimChannelRecord* channel,
                                       int32_t n, bool alerts) {
  // An existing segment is also reset to defaults, so WriteCycle leaves no old field values in
  // segments 1 to 10.
  StimSegmentRecord* segment = Segment_Stim(channel, n);
  if (segment == nullptr && tree != nullptr) segment = static_cast<StimSegmentRecord*>(Create_Tree(tree, channel));
  if (segment == nullptr) {
    if (alerts) OK_Alert(Txt("Error allocating segment."));
    return nullptr;
  }
  FillDefaultStimSegment_PgfPool(sequence, segment);
  return segment;
}

// Writes segments 1..10 with the given values and durations.
bool WriteCycle(TreeDescriptor* tree, StimulationRecord* sequence, StimChannelRecord* channel,
                const double (&values)[10], const double (&durations)[10], bool alerts) {
  // Stops at the first segment that cannot be found or created; segments already written stay
  // changed.
  for (int32_t n = 1; n <= 10; ++n) {
    StimSegmentRecord* segment = FindOrCreateSegment(tree, sequence, channel, n, alerts);
    if (segment == nullptr) return false;
    segment->Voltage = values[n - 1];
    segment->Duration = durations[n - 1];
  }
  return true;
}

}  // namespace

bool SetImagingParameters_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence,
                                        const ImagingTiming_PhotometryPgf& in, bool alerts) {
  if (sequence == nullptr) return false;
  // tol is 0.1% of the sample interval. After rounding, each time is either 0 or at least one
  // interval, so tol only separates zero from nonzero.
  const double tol = 0.001 * sequence->SampleInterval;
  const double resting = Params_Photometry->Resting;
  const double dead = RoundToSampleInterval(sequence, Params_Photometry->DeadTime);
  double d1 = dead, d2 = dead, d3 = dead;
  const double rot = RoundToSampleInterval(sequence, in.Readout);
  double r1 = rot, r2 = rot, r3 = rot;
  const double swt = RoundToSampleInterval(sequence, in.StartWait);
  double et1 = RoundToSampleInterval(sequence, in.Exposure[0]);
  double et2 = RoundToSampleInterval(sequence, in.Exposure[1]);
  double et3 = RoundToSampleInterval(sequence, in.Exposure[2]);
  double wl1 = in.Wavelength[0], wl2 = in.Wavelength[1], wl3 = in.Wavelength[2];
  // Exposure 1 is mandatory. A missing exposure 2 or 3 zeroes its dead time, exposure and readout
  // and holds the wavelength at resting.
  if (et1 <= tol) {
    if (alerts) OK_Alert(Txt("Imaging: Exposure Time 1 must be > zero!"));
    return false;
  }
  if (et2 <= tol) {
    d2 = et2 = r2 = 0.0;
    wl2 = resting;
  }
  if (et3 <= tol) {
    d3 = et3 = r3 = 0.0;
    wl3 = resting;
  } else if (et2 == 0.0) {
    if (alerts) OK_Alert(Txt("Imaging: Exposure Time 3 cannot be > zero, if Exposure Time 2 = zero!"));
    return false;
  }
  // Cycle layout is start wait, then dead time, exposure and gap for each of three frames. With
  // overlap, a frame's readout runs through the next frame's dead time and exposure, so the gap
  // pads only the excess. For example, a readout of 30 ms with d2 2 ms and et2 10 ms gives gap1 18
  // ms. Without overlap, only the next dead time is subtracted.
  double gap1, gap2, gap3;
  if (!IsOverlapReadout_PhotometryPgf) {
    gap1 = r1 - (et2 > 0.0 ? d2 : d1);
    gap2 = r2 - (et3 > 0.0 ? d3 : d1);
    gap3 = r3 - d1;
  } else {
    gap1 = et2 > 0.0 ? r1 - et2 - d2 : r1 - et1 - d1;
    gap2 = et3 > 0.0 ? r2 - et3 - d3 : r2 - et1 - d1;
    gap3 = r3 - et1 - d1;
  }
  // Gaps below tol are dropped. gap3 then absorbs whatever is left of CycleTime, which the total
  // excludes the start wait from. For example, a total of 80 ms with CycleTime 100 ms adds 20 ms.
  if (gap1 < tol) gap1 = 0.0;
  if (gap2 < tol) gap2 = 0.0;
  const double total = d1 + et1 + gap1 + d2 + et2 + gap2 + d3 + et3 + gap3;
  if (total < in.CycleTime) gap3 += in.CycleTime - total;
  if (gap3 < tol) gap3 = 0.0;
  const double durations[10] = {swt, d1, et1, gap1, d2, et2, gap2, d3, et3, gap3};

  StimChannelRecord* camera = nullptr;
  int32_t position = 0;
  // The camera is the first channel with the Imaging bit, whatever its output mode; failing that,
  // an empty or new channel is used.
  for (int32_t c = 1; c <= ChannelCount(sequence) && camera == nullptr; ++c)
    if ((Channel_Stim(sequence, c)->StimToDac & Imaging_Stim) != 0) camera = Channel_Stim(sequence, c);
  if (camera == nullptr) camera = FindEmptyOrCreateNewChannel(tree, sequence, alerts);
  if (camera == nullptr) return false;
  camera->PhotoCyclesPerSweep = in.Cycles;
  camera->PhotoCycleSegments = ImagingCycleSegments_PhotometryPgf;
  camera->StimToDac = Imaging_Stim;
  Clear_Strings(camera->DacUnit);
  camera->PhotoAdaptLength = in.Adapt ? 1 : 0;
  // The ROI count is kept within 0 to 6.
  camera->PhotoRoiCount = std::clamp(in.RoiCount, 0, 6);
  CameraOutput(camera);
  // The trigger level depends on whether the camera DAC is analog. The trigger is raised only
  // during exposure segments 3, 6 and 9.
  const double level =
      camera->DacMode == ModeAnalog_Stim ? DacTriggerLevel_PhotometryPgf : DigitalTriggerLevel_PhotometryPgf;
  const double cameraColumn[10] = {0, 0, level, 0, 0, level, 0, 0, level, 0};
  if (!WriteCycle(tree, sequence, camera, cameraColumn, durations, alerts)) return false;
  (void)position;

  // The wavelength channel uses the camera's durations, so filter changes line up with the frames.
  // Dead-time and exposure segments hold a frame's wavelength; the others hold the resting level.
  // Cycle settings are copied from the camera.
  if (!NoLightSource()) {
    StimChannelRecord* wave = nullptr;
    for (int32_t c = 1; c <= ChannelCount(sequence) && wave == nullptr; ++c)
      if ((Channel_Stim(sequence, c)->StimToDac & Wavelength_Stim) != 0) wave = Channel_Stim(sequence, c);
    if (wave == nullptr) wave = FindEmptyOrCreateNewChannel(tree, sequence, alerts);
    if (wave == nullptr) return false;
    wave->PhotoAdaptLength = camera->PhotoAdaptLength;
    wave->PhotoCyclesPerSweep = camera->PhotoCyclesPerSweep;
    wave->PhotoCycleSegments = ImagingCycleSegments_PhotometryPgf;
    wave->PhotoRoiCount = 0;
    wave->StimToDac = Wavelength_Stim;
    FilterOutput(wave);
    const double waveColumn[10] = {resting, wl1, wl1, resting, wl2, wl2, resting, wl3, wl3, resting};
    if (!WriteCycle(tree, sequence, wave, waveColumn, durations, alerts)) return false;
  }
  return true;
}

void DoEnableOverlapReadout_PhotometryPgf(bool on) { IsOverlapReadout_PhotometryPgf = on; }

// Uses the stored Duration, not the sweep-1 duration.
bool DurationNotZero_PhotometryPgf(StimChannelRecord* channel, int32_t n) {
  StimSegmentRecord* segment = channel != nullptr && n >= 1 ? Segment_Stim(channel, n) : nullptr;
  return segment != nullptr && segment->Duration > 0.0;
}

// With imaging on, a cycle of fewer than 2 segments is raised to 2, changing the channel.
bool EnoughSegments_PhotometryPgf(StimChannelRecord* channel) {
  if (channel == nullptr || SegmentCount(channel) < channel->PhotoCycleSegments) return false;
  if (ImagingOn() && channel->PhotoCycleSegments < 2) channel->PhotoCycleSegments = 2;
  return true;
}
