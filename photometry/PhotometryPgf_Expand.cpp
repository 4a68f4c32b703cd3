// Expansion of the one defined cycle of a wavelength or camera channel over
// the sweep, the region channels of imaging, and their removal.

#include <algorithm>
#include <cstring>
#include <functional>

#include "photometry/Photometry.h"
#include "photometry/PhotometryPgfInternal.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "storage/Tree.h"

using namespace photopgf;

// The pulse generator editor redraws itself after an expansion of the
// sequence it shows; installed by the editor extension.
std::function<void(StimulationRecord*)> RedrawEditor_PhotometryPgf;

namespace {

// Shared message for a channel on which no whole cycle fits.
constexpr char TooFewCycles[] = "Expand Photo/Imaging channel: too few cycles defined.";

// Writes the reason and returns false, so callers can return in one line.
bool Fail(StringRef message, const char* text) {
  SetText(message, text);
  return false;
}

// Segment k + n becomes a copy of segment k, walking forward: every cycle is
// a copy of the first.
void CopySegmentContents(StimChannelRecord* channel, int32_t count, int32_t n) {
  // Copying starts after the start-wait segment and walks forward, so copies spread cycle by
  // cycle. With n = 9, a start of 1 and 28 segments, k runs 2..19: segment 11 copies 2, and
  // segment 20 copies 11, which is already a copy of 2.
  const int32_t first = GetStartSegments() + 1;
  for (int32_t k = first; k <= count - n; ++k) {
    StimSegmentRecord* from = Segment_Stim(channel, k);
    StimSegmentRecord* to = Segment_Stim(channel, k + n);
    if (from == nullptr || to == nullptr) break;
    std::memcpy(to, from, sizeof(StimSegmentRecord));
  }
}

bool AdjustSegments(TreeDescriptor* tree, StimulationRecord* sequence, StimChannelRecord* channel, int32_t total,
                    int32_t n) {
  // Extra segments are taken from the end, and missing ones are created. New segments numbered up
  // to n get default contents; later ones are overwritten by the copy.
  while (SegmentCount(channel) > total) {
    void* last = Segment_Stim(channel, SegmentCount(channel));
    Delete_Tree(tree, last);
  }
  while (SegmentCount(channel) < total) {
    auto* segment = static_cast<StimSegmentRecord*>(tree == nullptr ? nullptr : Create_Tree(tree, channel));
    // Creation fails without a tree; segments already added stay.
    if (segment == nullptr) return false;
    if (SegmentCount(channel) <= n) FillDefaultStimSegment_PgfPool(sequence, segment);
  }
  CopySegmentContents(channel, total, n);
  return true;
}

bool ExpandPhotoChannel(TreeDescriptor* tree, StimulationRecord* sequence, StimChannelRecord* channel,
                        StringRef message) {
  const int32_t n = channel->PhotoCycleSegments;
  if (n <= 0) return Fail(message, "Expand Photo/Imaging channel: number of segments is zero.");
  const int32_t cycles = GetMaxCycles(sequence, channel);
  if (cycles < 1) return Fail(message, TooFewCycles);
  const int32_t minimum = ImagingOn() ? ImagingCycleSegments_PhotometryPgf : 1;
  if (n < minimum) return Fail(message, "Expand Photo/Imaging channel: too few segments per cycles defined.");
  // Total segments are cycles × segments per cycle + start segments, e.g. 3 cycles of 9 with
  // imaging gives 28.
  if (!AdjustSegments(tree, sequence, channel, cycles * n + GetStartSegments(), n))
    return Fail(message, "Expand Photo/Imaging channel: failed to expand channel.");
  return true;
}

bool IsRoiChannel(const StimChannelRecord* c) { return IsImagingChannel_PhotometryPgf(c); }

// Recording is switched off and the kind cleared, so IsImagingChannel_PhotometryPgf no longer
// matches.
void DropRoiRole(StimChannelRecord* c) {
  c->AdcMode = ModeOff_Stim;
  c->AdcChannel = 0;
  c->PhotoKind = 0;
}

bool AppendRoiChannel(TreeDescriptor* tree, StimulationRecord* sequence, StimChannelRecord* camera,
                      int32_t cameraPosition, int32_t& p, int32_t r, int32_t k, double cycleDuration,
                      StringRef message) {
  // p moves past channels that record but are not region channels. The first region channel or
  // channel without recording is reused; otherwise a new channel is appended, up to 32.
  ++p;
  while (p <= ChannelCount(sequence)) {
    StimChannelRecord* c = Channel_Stim(sequence, p);
    if (c->AdcMode == ModeOff_Stim || IsRoiChannel(c)) break;
    ++p;
  }
  StimChannelRecord* channel = Channel_Stim(sequence, p);
  if (channel == nullptr) {
    if (ChannelCount(sequence) >= 32) return Fail(message, "Append ROI: creating too many channels,");
    channel = static_cast<StimChannelRecord*>(tree == nullptr ? nullptr : Create_Tree(tree, sequence));
    if (channel == nullptr) return Fail(message, "Append ROI: could not create channel.");
    FillDefaultChannel_PgfPool(channel);
    channel->DacMode = ModeOff_Stim;
    channel->DacChannel = 0;
    channel->StimToDac = 0;
    p = ChannelCount(sequence);
  }
  Clear_Strings(channel->DacUnit);
  channel->LeakOn = false;
  channel->LeakStoreMode = 0;
  channel->AmplMode = 0;
  channel->SetLastSegAmpl = false;
  channel->Holding = 0.0;
  channel->LinkChannel = cameraPosition;
  Clear_Strings(channel->AdcUnit);
  channel->PhotoKind = k;
  channel->AdcMode = ModeVirtual_Stim;
  // Each region/kind pair gets its own AD number: region 1, kind 11 gives 31, and region 2, kind
  // 15 gives 40.
  channel->AdcChannel = int16_t(5 * r + k + 15);
  // Channel 1 uses the sequence's segment times; every other region channel has its own.
  channel->OwnSegmentTime = p != 1;
  SetImagingCompressionFields(sequence, camera, channel, cycleDuration);
  // Each region channel has at least 10 segments.
  while (SegmentCount(channel) < 10) {
    auto* segment = static_cast<StimSegmentRecord*>(tree == nullptr ? nullptr : Create_Tree(tree, channel));
    if (segment == nullptr) return Fail(message, "Append ROI: could not create segment.");
    FillDefaultStimSegment_PgfPool(sequence, segment);
  }
  return true;
}

bool AppendRoiChannels(TreeDescriptor* tree, StimulationRecord* sequence, StimChannelRecord* camera,
                       int32_t cameraPosition, int32_t rois, StringRef message) {
  // One channel per region and enabled kind, so 2 regions with 3 kinds enabled gives 6 channels at
  // the lowest reusable positions.
  bool enabled[5];
  EnabledRoiKinds(camera, enabled);
  rois = std::clamp(rois, 0, 6);
  camera->PhotoRoiCount = rois;
  const double d = GetCycleDuration_PhotometryPgf(sequence, camera);
  int32_t p = 0;
  for (int32_t r = 1; r <= rois; ++r)
    for (int32_t k = 0; k < 5; ++k)
      if (enabled[k] && !AppendRoiChannel(tree, sequence, camera, cameraPosition, p, r, 11 + k, d, message))
        return false;
  // Region channels after the last one used lose their role and are deleted when they have no
  // output; channel 1 is never deleted.
  for (int32_t c = ChannelCount(sequence); c > p && c >= 1; --c) {
    StimChannelRecord* channel = Channel_Stim(sequence, c);
    if (!IsRoiChannel(channel)) continue;
    DropRoiRole(channel);
    if (!HasOutput(channel) && c > 1) {
      void* record = channel;
      Delete_Tree(tree, record);
    }
  }
  return true;
}

bool ExpandPhotoStimuli(TreeDescriptor* tree, StimulationRecord* sequence, bool alerts, StringRef message) {
  Clear_Strings(message);
  if (!ImagingOn() && !PhotometryOn()) return true;
  StimChannelRecord* source = nullptr;
  int32_t position = 0;
  // A sequence without a camera or wavelength channel is left unchanged and counts as success.
  if (!GetTargetDASource_PhotometryPgf(sequence, ImagingOn() ? Imaging_Stim : Wavelength_Stim, source, position))
    return true;
  if (!ExpandPhotoChannel(tree, sequence, source, message)) return false;
  if (!ImagingOn()) {
    for (int32_t c = 1; c <= ChannelCount(sequence); ++c) {
      StimChannelRecord* channel = Channel_Stim(sequence, c);
      if (!IsPhotoChannel_Photometry(channel)) continue;
      if (!Hook_ValidPhotoChannel_Photometry(sequence, channel, alerts, message)) return false;
      // Each photometry channel is linked to the position of the wavelength channel.
      channel->LinkChannel = position;
    }
    return true;
  }
  if (!NoLightSource()) {
    StimChannelRecord* wave = nullptr;
    int32_t wavePosition = 0;
    if (!GetTargetDASource_PhotometryPgf(sequence, Wavelength_Stim, wave, wavePosition))
      return Fail(message, "Expand Photo/Imaging channel: wavelength channel not found.");
    if (!ExpandPhotoChannel(tree, sequence, wave, message)) return false;
  }
  // The region count is the camera's stored one, clamped to 0..6 on the way.
  return AppendRoiChannels(tree, sequence, source, position, source->PhotoRoiCount, message);
}

// No segments or channels are created here: the first cycle is copied again over the existing
// segments, and the region compression is recomputed for the current cycle duration.
bool AdjustImagingStimuli(StimulationRecord* sequence, StringRef message) {
  StimChannelRecord* camera = nullptr;
  int32_t position = 0;
  if (!GetTargetDASource_PhotometryPgf(sequence, Imaging_Stim, camera, position)) return true;
  CopySegmentContents(camera, SegmentCount(camera), ImagingCycleSegments_PhotometryPgf);
  const double d = GetCycleDuration_PhotometryPgf(sequence, camera);
  for (int32_t c = 1; c <= ChannelCount(sequence); ++c) {
    StimChannelRecord* channel = Channel_Stim(sequence, c);
    if (IsRoiChannel(channel)) SetImagingCompressionFields(sequence, camera, channel, d);
  }
  if (!NoLightSource()) {
    StimChannelRecord* wave = nullptr;
    if (!GetTargetDASource_PhotometryPgf(sequence, Wavelength_Stim, wave, position))
      return Fail(message, "Imaging: wavelength channel not found.");
    CopySegmentContents(wave, SegmentCount(wave), ImagingCycleSegments_PhotometryPgf);
  }
  return true;
}

}  // namespace

bool IsImagingChannel_PhotometryPgf(const StimChannelRecord* c) {
  return c != nullptr && c->AdcMode == ModeVirtual_Stim && c->PhotoKind >= 11 && c->PhotoKind <= 15;
}

bool AdjustStimulus_PhotometryPgf(StimulationRecord* sequence, StringRef message) {
  Clear_Strings(message);
  TreeDescriptor* tree = PoolTree_PhotometryPgf();
  // Imaging takes precedence over photometry; with neither on, the sequence is left unchanged.
  if (ImagingOn()) return AdjustImagingStimuli(sequence, message);
  if (PhotometryOn()) return ExpandPhotoStimuli(tree, sequence, false, message);
  return true;
}

bool ExpandImaging_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence, StringRef message) {
  const bool ok = ExpandPhotoStimuli(tree, sequence, true, message);
  // The editor is redrawn whether the expansion succeeded or not.
  if (RedrawEditor_PhotometryPgf) RedrawEditor_PhotometryPgf(sequence);
  return ok;
}

void RemoveImagingRoiChannels_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence) {
  // Walks down to channel 2, so channel 1 keeps its region role and is never deleted here.
  for (int32_t c = ChannelCount(sequence); c >= 2; --c) {
    StimChannelRecord* channel = Channel_Stim(sequence, c);
    if (!IsRoiChannel(channel)) continue;
    DropRoiRole(channel);
    if (!HasOutput(channel)) {
      void* record = channel;
      Delete_Tree(tree, record);
    }
  }
}

// Once a concerned channel is kept with one segment because it records, the
// concerned channels before it are cut to one segment too instead of being
// cleared: a recording channel's neighbours keep their role.
void RemoveExcess_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence, uint16_t option, int32_t keep) {
  // Set once a concerned channel that records has been kept; from then on, earlier concerned
  // channels are only cut to one segment.
  bool keepOne = false;
  for (int32_t c = ChannelCount(sequence); c >= 1; --c) {
    StimChannelRecord* channel = Channel_Stim(sequence, c);
    // A channel is concerned when it has the option, a cycle and an output, or when it is a
    // photometry channel without an output.
    const bool concerned =
        ((channel->StimToDac & option) != 0 && channel->PhotoCycleSegments > 0 && HasOutput(channel)) ||
        (IsPhotoChannel_Photometry(channel) && !HasOutput(channel));
    if (!concerned) continue;
    int32_t limit = keep;
    if (keep == 0) {
      if (!keepOne) {
        channel->DacMode = ModeOff_Stim;
        channel->StimToDac = 0;
        // A channel that doesn't record is deleted unless it is the only channel.
        if (channel->AdcMode == ModeOff_Stim && ChannelCount(sequence) > 1) {
          void* record = channel;
          Delete_Tree(tree, record);
          continue;
        }
        keepOne = true;
      }
      limit = 1;
    }
    // Every kept channel keeps at least one segment; e.g. keep 10 with 28 segments removes 18 from
    // the end.
    while (SegmentCount(channel) > std::max(limit, 1)) {
      void* last = Segment_Stim(channel, SegmentCount(channel));
      Delete_Tree(tree, last);
    }
  }
}

// Region channels go first; then the camera and wavelength channels lose their role.
void RemoveImaging_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence) {
  RemoveImagingRoiChannels_PhotometryPgf(tree, sequence);
  RemoveExcess_PhotometryPgf(tree, sequence, Imaging_Stim, 0);
  RemoveExcess_PhotometryPgf(tree, sequence, Wavelength_Stim, 0);
}
