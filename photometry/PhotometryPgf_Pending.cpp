// Weak definitions of the pulse generator extension's timing operations, so
// that photometry links and runs while the extension is built beside it; the
// extension's own definitions take their place at link time.
#include "photometry/PhotometryPgf.h"

#include "photometry/Photometry.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

// QX_WEAK marks each definition below as a weak symbol, so a strong definition with the same name
// elsewhere in the link replaces it.
#define QX_WEAK __attribute__((weak))

QX_WEAK bool InitDialog_PhotometryPgf() { return true; }
QX_WEAK void Show_PhotometryPgf() {}
QX_WEAK bool AdjustStimulus_PhotometryPgf(StimulationRecord*, StringRef) { return true; }

// Fails on a null channel or when the channel has fewer tree entries than its cycle needs. With
// imaging on, a cycle of 0 or 1 segments is raised to 2 before success is reported, so the call
// can change the channel.
QX_WEAK bool EnoughSegments_PhotometryPgf(StimChannelRecord* channel) {
  if (channel == nullptr) return false;
  if (Entries_Tree(channel) < channel->PhotoCycleSegments) return false;
  if (Settings_Setup.ImagingKind != 0 && channel->PhotoCycleSegments < 2) channel->PhotoCycleSegments = 2;
  return true;
}

// The bool argument is ignored. Sweep-1 durations of the cycle's segments are summed. With imaging
// on, segment 1 is skipped: for example, PhotoCycleSegments 3 reads segments 2, 3 and 4.
QX_WEAK bool GetCycleLength_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, bool,
                                          double& length) {
  length = 0.0;
  if (sequence == nullptr || channel == nullptr) return false;
  const int32_t start = Settings_Setup.ImagingKind != 0 ? 1 : 0;
  for (int32_t n = start + 1; n <= start + channel->PhotoCycleSegments; ++n) {
    StimSegmentRecord* s = Segment_Stim(channel, n);
    if (s == nullptr) return false;
    const double d = SegmentDuration_StimDecode(1, sequence, channel, s);
    // With photometry on, the dead-time segments must last longer than one sample interval plus
    // the dead time; on refusal, length keeps the partial sum. Those segments are segment 2 under
    // imaging and segments 1 and 2 otherwise.
    if (Settings_Setup.PhotoKind != 0 && (n == 1 || n == 2) && (start == 0 || n == 2) &&
        d <= sequence->SampleInterval + GetDeadTime_Photometry())
      return false;
    length += d;
  }
  return true;
}

// Returns the midpoint of segment n. Earlier segments count with their sweep-1 durations, segment
// n with half its stored Duration. Returns 0 when segment n is absent.
QX_WEAK double GetTimePosition_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, int32_t n) {
  StimSegmentRecord* s = Segment_Stim(channel, n);
  if (s == nullptr) return 0.0;
  double t = 0.0;
  for (int32_t k = 1; k < n; ++k) t += SegmentDuration_StimDecode(1, sequence, channel, Segment_Stim(channel, k));
  return t + s->Duration / 2.0;
}

// Counts segments 3, 6 and 9, stopping at the first missing one. A segment counts only if its
// sweep-1 duration exceeds half the sample interval.
QX_WEAK int32_t GetFramesPerCycle_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel) {
  int32_t frames = 0;
  for (int32_t n : {3, 6, 9}) {
    StimSegmentRecord* s = Segment_Stim(channel, n);
    if (s == nullptr) break;
    if (SegmentDuration_StimDecode(1, sequence, channel, s) > sequence->SampleInterval / 2.0) ++frames;
  }
  return frames;
}

// Kinds 11, 12 and 13 select segments 3, 6 and 9 of the wavelength channel, whose voltage is
// returned as an integer. The result is 0 with ImagingKind 5, without a wavelength channel, for
// any other kind or for a missing segment.
QX_WEAK int32_t GetImagingWavelength_PhotometryPgf(StimulationRecord* sequence, int32_t kind) {
  StimChannelRecord* channel = nullptr;
  int32_t position = 0;
  if (Settings_Setup.ImagingKind == 5 || !GetTargetDASource_PhotometryPgf(sequence, Wavelength_Stim, channel, position))
    return 0;
  const int32_t n = kind == 11 ? 3 : kind == 12 ? 6 : kind == 13 ? 9 : 0;
  StimSegmentRecord* s = n > 0 ? Segment_Stim(channel, n) : nullptr;
  return s != nullptr ? int32_t(s->Voltage) : 0;
}

// Returns the first channel with a nonzero DacMode and any bit of optionBit in StimToDac, with its
// 1-based position; otherwise null and 0.
QX_WEAK bool GetTargetDASource_PhotometryPgf(StimulationRecord* sequence, uint16_t optionBit,
                                             StimChannelRecord*& channel, int32_t& position) {
  for (int32_t n = 1; StimChannelRecord* c = Channel_Stim(sequence, n); ++n) {
    if (c->DacMode != 0 && (c->StimToDac & optionBit) != 0) {
      channel = c;
      position = n;
      return true;
    }
  }
  channel = nullptr;
  position = 0;
  return false;
}
