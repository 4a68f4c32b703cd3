// The imaging program's commands: versions, ROI values and histograms as data
// blocks, and the imaging parameters of sequences.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "remote/BatchComm.h"
#include "remote/StelCommProcs.h"
#include "remote/StelCommProcsInternal.h"
#include "stimulus/Stim.h"
#include "storage/StimBase.h"

using namespace commprocs;

namespace {

// The largest int32_t, so a reader given it as the maximum only bounds the low end.
constexpr int32_t MaxCount = 2147483647;
// The stated block length may not exceed it, and it is the capacity given to the block reader and
// decoder.
constexpr int32_t BlockHigh = TempBufferSize_StelCommProcs - 1;

// The version reported while photometry has installed no hook of its own: "1, 0".
void OwnVersion(int32_t& major, int32_t& minor) {
  major = 1;
  minor = 0;
}
void NoVersionCheck(int32_t, int32_t) {}
// The refusing defaults fill the reason, so the reply reads "failed (not active)".
bool NotActiveRoi(int32_t, int32_t, bool, int32_t, int32_t, int32_t, const float*, StringRef reason) {
  Assign_Strings(reason, "not active");
  return false;
}
bool NotActiveHisto(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double, const int32_t*,
                    StringRef reason) {
  Assign_Strings(reason, "not active");
  return false;
}
bool NoImagingChannel(StimulationRecord*, int32_t) { return false; }
void NoOverlap(bool) {}
void NoRange(double) {}
// Zeroed parameters, accepted for any non-null sequence: ImagingGetParams reports all zeros, and
// ImagingPrimeSeq goes on to the pool-state check.
bool DefaultParameters(StimulationRecord* sequence, ImagingParams_StelCommProcs& params) {
  params = ImagingParams_StelCommProcs{};
  return sequence != nullptr;
}
bool NoParametersSet(StimulationRecord*, const ImagingParams_StelCommProcs&, bool) { return false; }
bool NoExpansion(StimulationRecord*, StringRef reason) {
  Assign_Strings(reason, "not active");
  return false;
}
void NoRemoval(StimulationRecord*) {}

// Reads the stated length and the block that follows and decodes it into the
// temporary buffer: `count` 4-byte numbers in the stated byte order. A block
// whose length differs from the stated one, or from the numbers it must
// hold, is the range error.
bool ReadBlock(int32_t order, int32_t count) {
  int32_t stated = 0;
  // The range error from NextNumber covers a stated length above BlockHigh.
  if (!NextNumber(stated, 0, BlockHigh)) return false;
  char* block = reinterpret_cast<char*>(TempBuffer_StelCommProcs);
  // Zeroing leaves nothing of an earlier block behind the bytes decoded now.
  std::memset(block, 0, TempBufferSize_StelCommProcs);
  int32_t length = 0;
  // The result is not tested: with no block, length stays 0, and the check below fails unless
  // stated and count are both 0.
  NextBlock(StringRef(block, BlockHigh), length);
  // The block is hex text, two characters per byte. For count 3, the block needs 12 bytes, so both
  // the stated and the read length must be 24; the 64-bit product keeps count*4 from overflowing.
  if (length != stated || int64_t(count) * 4 != int64_t(length / 2)) {
    SetError(Range);
    return false;
  }
  // The decoded bytes are then read from the start of the same buffer.
  BinhexToChar_BatchComm(StringRef(block, BlockHigh), length);
  // Order 1 is little-endian. When it differs from the host, each 4-byte number is reversed: with
  // order 0 on a little-endian host, 00 00 00 01 becomes 01 00 00 00, the value 1.
  const bool little = std::endian::native == std::endian::little;
  if ((order == 1) != little)
    for (int32_t i = 0; i < count; ++i) std::reverse(block + 4 * i, block + 4 * i + 4);
  return true;
}

// Appends "Done" on success, else "failed (reason)".
void AppendReason(bool ok, ConstStringRef reason) {
  if (ok) {
    Append("Done");
    return;
  }
  Append("failed (");
  Append(reason);
  Append(")");
}

}  // namespace

// Each hook starts as its default until photometry replaces it.
void (*Hook_ImagingGetVersion_Photometry)(int32_t&, int32_t&) = OwnVersion;
void (*Hook_ImagingCheckVersion_Photometry)(int32_t, int32_t) = NoVersionCheck;
bool (*Hook_ImagingSetSeriesROI_Photometry)(int32_t, int32_t, bool, int32_t, int32_t, int32_t, const float*,
                                            StringRef) = NotActiveRoi;
bool (*Hook_ImagingSetHisto_Photometry)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                        double, const int32_t*, StringRef) = NotActiveHisto;
bool (*Hook_ImagingSetSeqROI_Photometry)(StimulationRecord*, int32_t) = NoImagingChannel;
void (*Hook_DoEnableOverlapReadout_PhotometryPgf)(bool) = NoOverlap;
void (*Hook_ImagingSetRoiRange_Photometry)(double) = NoRange;
bool (*Hook_GetImagingParameters_PhotometryPgf)(StimulationRecord*, ImagingParams_StelCommProcs&) =
    DefaultParameters;
bool (*Hook_SetImagingParameters_PhotometryPgf)(StimulationRecord*, const ImagingParams_StelCommProcs&, bool) =
    NoParametersSet;
bool (*Hook_ExpandImaging_PhotometryPgf)(StimulationRecord*, StringRef) = NoExpansion;
void (*Hook_RemoveImaging_PhotometryPgf)(StimulationRecord*) = NoRemoval;

void ImagingGetVersion_StelCommProcs() {
  Reply("ImagingGetVersion  ");
  int32_t major = 0, minor = 0;
  Hook_ImagingGetVersion_Photometry(major, minor);
  AppendInt(major);
  Append(", ");
  AppendInt(minor);
}

// This is the imaging program's answer to a version query, so a valid one gets no reply and only
// goes to the check hook. A reply line is started only so the syntax error has one.
void ImagingReplyToGetVersion_StelCommProcs() {
  int32_t major = 0, minor = 0;
  if (!NextNumber(major, 0, MaxCount) || !NextNumber(minor, 0, MaxCount)) {
    Reply("ImagingGetVersion  ");
    SetError(Syntax);
    return;
  }
  Hook_ImagingCheckVersion_Photometry(major, minor);
}

void ImagingSetSeriesROI_StelCommProcs() {
  Reply("ImagingSetSeriesROI  ");
  int32_t group = 0, series = 0, offline = 0, rois = 0, offset = 0, count = 0, order = 0;
  // Offline and order must be 0 or 1, and rois 0 to 6. The first failing reader sets the error,
  // and the reply keeps only its head.
  if (!NextNumber(group, 0, MaxCount) || !NextNumber(series, 0, MaxCount) || !NextNumber(offline, 0, 1) ||
      !NextNumber(rois, 0, 6) || !NextNumber(offset, 0, MaxCount) || !NextNumber(count, 0, MaxCount) ||
      !NextNumber(order, 0, 1) || !ReadBlock(order, count))
    return;
  char reason[128] = "";
  // The decoded buffer is passed as count floats. The reason stays empty unless the hook fills it.
  const bool ok = Hook_ImagingSetSeriesROI_Photometry(group, series, offline == 1, rois, offset, count,
                                                      reinterpret_cast<const float*>(TempBuffer_StelCommProcs),
                                                      StringRef(reason));
  AppendReason(ok, reason);
}

void ImagingSetHisto_StelCommProcs() {
  Reply("ImagingSetHisto  ");
  int32_t group = 0, series = 0, total = 0, first = 0, perSweep = 0, count = 0, binWidth = 0, bins = 0, order = 0;
  double yRange = 0.0;
  if (!NextNumber(group, 0, MaxCount) || !NextNumber(series, 0, MaxCount) || !NextNumber(total, 1, MaxCount) ||
      !NextNumber(first, 0, MaxCount) || !NextNumber(perSweep, 1, MaxCount) || !NextNumber(count, 1, MaxCount) ||
      !NextNumber(binWidth, 1, MaxCount) || !NextNumber(bins, 1, MaxCount) || !NextReal(yRange) ||
      !NextNumber(order, 0, 1))
    return;
  // The product is taken in 64 bits. n numbers need 8n hex characters, so the buffer limits them
  // to 1280: 64 bins of 20 pass, 64 of 21 are the range error.
  const int64_t numbers = int64_t(bins) * int64_t(count);
  if (numbers > TempBufferSize_StelCommProcs / 8) {
    SetError(Range);
    return;
  }
  // After the check the count fits an int32_t.
  if (!ReadBlock(order, int32_t(numbers))) return;
  char reason[128] = "";
  const bool ok =
      Hook_ImagingSetHisto_Photometry(group, series, total, first, perSweep, count, binWidth, bins, yRange,
                                      reinterpret_cast<const int32_t*>(TempBuffer_StelCommProcs), StringRef(reason));
  AppendReason(ok, reason);
}

void ImagingSetSeqROI_StelCommProcs() {
  Reply("ImagingSetSeqROI  ");
  char name[EntryNameLength_Stim];
  int32_t rois = 0;
  if (!NextName(name) || !NextNumber(rois, 0, MaxCount)) return;
  StimulationRecord* sequence = FindSequence(name);
  if (sequence == nullptr) {
    Append("not_found");
    return;
  }
  // With the default hook the reply is always "failed".
  Append(Hook_ImagingSetSeqROI_Photometry(sequence, rois) ? "Done" : "failed");
}

void ImagingSetOverlapReadout_StelCommProcs() {
  int32_t on = 0;
  // NextNumber sets its own error, and the reply names the failure as well.
  if (!NextNumber(on, 0, 1)) {
    Reply("ImagingSetOverlapReadout failed");
    return;
  }
  // The reply is complete, for example "ImagingSetOverlapReadout 1, Done", before the hook runs.
  Reply("ImagingSetOverlapReadout ");
  AppendInt(on);
  Append(", Done");
  Hook_DoEnableOverlapReadout_PhotometryPgf(on == 1);
}

void ImagingSetRange_StelCommProcs() {
  double range = 0.0;
  // A valid range gets no reply; only a bad number starts one, to carry the reader's error.
  if (!NextReal(range)) {
    Reply("ImagingSetRange  ");
    return;
  }
  Hook_ImagingSetRoiRange_Photometry(range);
}

void ImagingPrimeSeq_StelCommProcs() {
  Reply("ImagingPrimeSeq  ");
  char name[EntryNameLength_Stim];
  if (!NextName(name)) return;
  StimulationRecord* sequence = FindSequence(name);
  ImagingParams_StelCommProcs params{};
  // With the default hook only a missing sequence is "not_found".
  if (sequence == nullptr || !Hook_GetImagingParameters_PhotometryPgf(sequence, params)) {
    Append("not_found");
    return;
  }
  // The sequence may not change under a running series or protocol, nor in
  // a pool that may not be written.
  const ProgramState& state = State_StimBase;
  // This check comes before any key is read, so a refused line changes nothing, not even the
  // range.
  if (state.Acquiring || state.ProtocolRunning || state.PgfReadOnly) {
    Append("failed");
    return;
  }
  // Key and value are separate arguments, for example "ET1= 0.01 ROI= 2", read until only blanks
  // remain. Values gather in the local params, so an error part way through leaves the sequence
  // untouched.
  while (!AtLineEnd()) {
    char key[16] = "";
    double value = 0.0;
    // An empty key, one not ending in '=', or one too long for the 16-byte buffer is the syntax
    // error.
    if (!NextString(key) || Length_Strings(key) == 0 || key[Length_Strings(key) - 1] != '=') {
      SetError(Syntax);
      return;
    }
    if (!NextReal(value)) return;
    // The rounded value serves ROI, AL and RP: 2.6 becomes 3, and AL is on only when the value
    // rounds to 1.
    const int32_t whole = int32_t(std::lround(value));
    if (EqualCap_Strings(key, "RANGE=")) {
      // RANGE is applied at once, not kept in params, so it takes effect even if a later key
      // fails.
      Hook_ImagingSetRoiRange_Photometry(value);
    } else if (EqualCap_Strings(key, "ROI=")) {
      params.RoiTraces = whole;
    } else if (EqualCap_Strings(key, "WL1=")) {
      params.Wavelength[0] = value;
    } else if (EqualCap_Strings(key, "WL2=")) {
      params.Wavelength[1] = value;
    } else if (EqualCap_Strings(key, "WL3=")) {
      params.Wavelength[2] = value;
    } else if (EqualCap_Strings(key, "SWT=")) {
      params.StartWaitTime = value;
    } else if (EqualCap_Strings(key, "ET1=")) {
      params.ExposureTime[0] = value;
    } else if (EqualCap_Strings(key, "ET2=")) {
      params.ExposureTime[1] = value;
    } else if (EqualCap_Strings(key, "ET3=")) {
      params.ExposureTime[2] = value;
    } else if (EqualCap_Strings(key, "ROT=")) {
      params.ReadoutTime = value;
    } else if (EqualCap_Strings(key, "CT=")) {
      params.CycleTime = value;
    } else if (EqualCap_Strings(key, "AL=")) {
      params.AdaptToMaxSweep = whole == 1;
    } else if (EqualCap_Strings(key, "RP=")) {
      params.Cycles = whole;
    } else {
      SetError(Syntax);
      return;
    }
  }
  // Three zero exposure times, whether sent or already read as zero, remove the imaging channel
  // instead of setting parameters.
  if (params.ExposureTime[0] == 0.0 && params.ExposureTime[1] == 0.0 && params.ExposureTime[2] == 0.0) {
    Hook_RemoveImaging_PhotometryPgf(sequence);
    Append("Done");
    return;
  }
  char reason[128] = "";
  // Expansion runs only once the parameters were accepted; alerts are off for the remote command.
  const bool ok = Hook_SetImagingParameters_PhotometryPgf(sequence, params, false) &&
                  Hook_ExpandImaging_PhotometryPgf(sequence, StringRef(reason));
  Append(ok ? "Done" : "failed");
}

void ImagingGetParams_StelCommProcs() {
  Reply("ImagingGetParams  ");
  char name[EntryNameLength_Stim];
  if (!NextName(name)) return;
  StimulationRecord* sequence = FindSequence(name);
  ImagingParams_StelCommProcs p{};
  if (sequence == nullptr || !Hook_GetImagingParameters_PhotometryPgf(sequence, p)) {
    Append("not_found");
    return;
  }
  // The reply is the quoted name, eight values in scientific form of width 12, then AL as 0 or 1,
  // cycles and ROI traces, all comma-separated. Dead time, resting wavelength and start wait time
  // are not reported.
  AppendQuoted(name);
  Append(",");
  const double values[] = {p.Wavelength[0],   p.Wavelength[1],   p.Wavelength[2], p.ExposureTime[0],
                           p.ExposureTime[1], p.ExposureTime[2], p.ReadoutTime,   p.CycleTime};
  for (double v : values) {
    AppendScientific(v, 12);
    Append(",");
  }
  AppendInt(p.AdaptToMaxSweep ? 1 : 0);
  Append(",");
  AppendInt(p.Cycles);
  Append(",");
  AppendInt(p.RoiTraces);
}
