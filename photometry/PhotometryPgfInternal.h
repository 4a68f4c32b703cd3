#pragma once
// What the sources of PhotometryPgf share.

#include <cstdint>
#include <cstring>
#include <string>

#include "photometry/PhotometryPgf.h"
#include "runtime/Strings.h"

namespace photopgf {

inline ConstStringRef Txt(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }
inline ConstStringRef Txt(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }
inline void SetText(StringRef dst, const char* s) { Assign_Strings(dst, Txt(s)); }

bool ImagingOn();
bool PhotometryOn();
// "no device": imaging without a light source of its own.
bool NoLightSource();
// 1 with imaging on (the start wait precedes the cycles), else 0.
int32_t GetStartSegments();
bool HasOutput(const StimChannelRecord* channel);
int32_t SegmentCount(StimChannelRecord* channel);
int32_t ChannelCount(StimulationRecord* sequence);
// Duration of segment n (from 1) in sweep 1; 0 when it is missing.
double SegmentDurationInSweep1(StimulationRecord* sequence, StimChannelRecord* channel, int32_t n);
double RoundToSampleInterval(StimulationRecord* sequence, double t);
double MaxChannelLength(StimulationRecord* sequence);
int32_t GetMaxCycles(StimulationRecord* sequence, StimChannelRecord* channel);
double SweepLengthWithoutWavelength(StimulationRecord* sequence);
void SetImagingCompressionFields(StimulationRecord* sequence, StimChannelRecord* camera, StimChannelRecord* roi,
                                 double cycleDuration);
// The traces created per region: photometry kinds 11..15 that are on.
void EnabledRoiKinds(StimChannelRecord* camera, bool (&enabled)[5]);
// The configured camera trigger and light-source outputs.
void CameraOutput(StimChannelRecord* channel);
void FilterOutput(StimChannelRecord* channel);

}  // namespace photopgf

// The stimulus pool's tree.
TreeDescriptor* PoolTree_PhotometryPgf();

namespace photopgf {

}  // namespace photopgf
