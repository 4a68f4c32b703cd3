// Chunk storing of the continuous path: every chunk goes straight into the
// raw data file at the place its trace reserves, contiguous or in blocks
// interleaved with the other long traces; the end of a sweep fixes the
// records, moves the data together after a break and drops a sweep that is
// not kept.

#include <algorithm>
#include <bit>

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousInternal.h"
#include "acquisition/StimRun.h"
#include "amplifier/PotAuto.h"
#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace continuous {

namespace {

ChunkContext& R = Run_Continuous;

int32_t Bytes(const TraceRecord* t) { return BytesPerPoint_DataFile(t->DataFormat); }

ByteFile& RawFile() { return State_StimBase.Trees.DataFile; }

// The file never reaches beyond this byte; a trace's offset is a 32-bit value.
constexpr int64_t FileLimit = MaxFileEnd_DataFile;

int32_t ClampedOffset(int64_t offset) { return int32_t(std::min(offset, FileLimit)); }

void StopAt2GB(bool interleaved) {
  Assign_Strings(Message_Continuous,
                 "ATTENTION: file length is limited to 2 giga bytes ! -> Acquisition stopped.");
  R.RemainingSamples = -1;
  R.WriteFailed = true;
  Halt_StimRun();
  if (interleaved)
    Hook_SetBreak_ControlDialog();
  else
    Hook_SetStatus_ControlDialog(StatusBreak_StimBase);
  OK_Alert(Message_Continuous);
}

// A chunk that cannot be written ends the recording: a later chunk must not
// take its place in the trace, so nothing more is written in this sweep and
// the trace keeps the points written before.
void WriteFailure(const TraceRecord* t) {
  R.WriteFailed = true;
  R.RemainingSamples = -1;
  Halt_StimRun();
  Hook_SetStatus_ControlDialog(StatusBreak_StimBase);
  Assign_Strings(Message_Continuous, "Storing data of trace \"");
  Concat_Strings(Message_Continuous, t->Label);
  Concat_Strings(Message_Continuous, "\" failed. -> Acquisition stopped.");
  WriteAlertLine_TermIO(Message_Continuous);
  // A file gone or cut short on disk was named by its own alert already.
  if (!LostOnDisk_DataFile) IOError_DataFile(Message_Continuous, true);
}

// Where the samples the trace has written in this sweep end in the file; 0
// before the first.
int64_t WrittenEnd(const TraceRecord* t) {
  const int64_t done = IsDelayedTrace(t) ? 0 : int64_t(TotPntsDone(t)) * Bytes(t);
  if (done < 1) return 0;
  if (t->InterleaveSize < 1) return t->FileOffset + done;
  const int64_t B = t->InterleaveSize;
  return t->FileOffset + (done - 1) / B * t->InterleaveSkip + (done - 1) % B + 1;
}

// Whether the raw data file still holds the sweeps stored before and what
// this sweep wrote so far: one cut short or replaced from a shell would be
// filled up with zeros to the next chunk, and the sweeps before read back as
// zeros. The first time it does not, its alert names it and storing stops.
bool FileHoldsSweep() {
  int64_t end = 0;
  const int32_t count = R.Sweep != nullptr ? Entries_Tree(R.Sweep) : 0;
  for (int32_t i = 1; i <= count; ++i) end = std::max(end, WrittenEnd(static_cast<TraceRecord*>(Get_Tree(R.Sweep, i))));
  return StillOnDisk_DataFile(end);
}

void SizeWarning(int64_t end) {
  if (end <= Settings_Setup.MaxFileBytes) return;
  const double now = GetTime_RealTime();
  if (now < R.NextSizeWarning) return;
  R.NextSizeWarning = now + 5.0;
  const int64_t k = (end + 1023) / 1024;
  char line[100] = " ### Warning - file is getting too long: ";
  if (k < 2049) {
    Integer_Decode(int32_t(k), line, 0);
    Concat_Strings(line, " kb! ### ");
  } else {
    Integer_Decode(int32_t(k / 1024), line, 0);
    Concat_Strings(line, " MB! ### ");
  }
  WriteAlertLine_TermIO(line);
}

bool Extend(int64_t end) {
  int32_t length = 0;
  if (GetLength_IOBytes(RawFile(), length) && length < end) return SetLength_IOBytes(RawFile(), int32_t(end));
  return true;
}

// Writes n points from source at position, converted to the trace's format
// through the scratch vector piece by piece; the checksum in GLP mode.
bool WritePoints(TraceRecord* t, const float* source, int32_t n, int64_t position) {
  const int32_t b = Bytes(t);
  if (!SetPosition_IOBytes(RawFile(), 0, int32_t(position))) return false;
  const int32_t fit = State_StimBase.ScratchVector != nullptr ? State_StimBase.ScratchSize / b : 0;
  if (fit < 1) return false;
  while (n > 0) {
    const int32_t piece = std::min(n, fit);
    if (!ConvertFormat_DataFile(t, 2, t->DataFormat, source, State_StimBase.ScratchVector, piece, false))
      return false;
    int32_t count = piece * b;
    if (!Write_IOBytes(RawFile(), count, State_StimBase.ScratchVector) || count != piece * b) return false;
    if (State_StimBase.GLPMode)
      t->DataChecksum += uint32_t(t->DataFormat == 0 ? Checksum16_VectorInt(State_StimBase.ScratchVector, count)
                                                     : Checksum32_VectorInt(State_StimBase.ScratchVector, count));
    source += piece;
    n -= piece;
  }
  return true;
}

void StoreTraceChunkContiguous(TraceRecord* t, const float* source, int32_t n) {
  const int32_t b = Bytes(t);
  const int64_t before = IsDelayedTrace(t) ? 0 : int64_t(TotPntsDone(t)) * b;
  const int64_t bytes = int64_t(n) * b;
  const int64_t end = int64_t(t->FileOffset) + before + bytes;
  // The sum is made in 64 bits and tested before anything is written.
  if (end > FileLimit) {
    StopAt2GB(false);
    return;
  }
  SizeWarning(end);
  if (!Extend(end) || !WritePoints(t, source, n, t->FileOffset + before)) {
    WriteFailure(t);
    return;
  }
  AddPoints(t, n);
}

void StoreTraceChunkInterleaved(TraceRecord* t, const float* source, int32_t n) {
  if (IsFixedLengthTrace(t)) return;
  const int32_t b = Bytes(t);
  const int64_t B = t->InterleaveSize;
  const int64_t S = t->InterleaveSkip;
  const int64_t done = int64_t(TotPntsDone(t)) * b;
  int64_t j = done / B;
  const int64_t r = done % B;
  int64_t position = j * S + r;
  int64_t remaining = int64_t(n) * b;
  int64_t piece = std::min(B - r, remaining);
  while (remaining > 0) {
    const int64_t end = t->FileOffset + position + piece;
    if (end > FileLimit) {
      StopAt2GB(true);
      return;
    }
    SizeWarning(end);
    const int32_t points = int32_t(piece / b);
    if (!Extend(end) || !WritePoints(t, source, points, t->FileOffset + position)) {
      WriteFailure(t);
      return;
    }
    source += points;
    remaining -= piece;
    ++j;
    position = j * S;
    piece = std::min(B, remaining);
  }
  AddPoints(t, n);
}

// Moves bytes from old to new through the scratch vector; new lies before
// old, so reading each piece before writing it is safe.
bool MoveBytes(int64_t from, int64_t to, int64_t bytes) {
  const int32_t size = State_StimBase.ScratchSize;
  if (State_StimBase.ScratchVector == nullptr || size < 1) return false;
  while (bytes > 0) {
    int32_t count = int32_t(std::min<int64_t>(bytes, size));
    const int32_t want = count;
    if (!SetPosition_IOBytes(RawFile(), 0, int32_t(from))) return false;
    if (!Read_IOBytes(RawFile(), count, State_StimBase.ScratchVector) || count != want) return false;
    if (!SetPosition_IOBytes(RawFile(), 0, int32_t(to))) return false;
    if (!Write_IOBytes(RawFile(), count, State_StimBase.ScratchVector) || count != want) return false;
    from += want;
    to += want;
    bytes -= want;
  }
  return true;
}

// After a failed move the traces behind stay where they are, so that none
// is moved over data that did not move.
bool CompactionFailed = false;

// The trace's offset changes only once its data moved completely.
bool CompactFileTrace(TraceRecord* t, int64_t w, int64_t& written) {
  if (t->InterleaveSize >= 1 || !R.Store) return true;
  t->DataPoints = TotPntsDone(t);
  const int64_t bytes = int64_t(t->DataPoints) * Bytes(t);
  const int64_t old = t->FileOffset;
  const int64_t target = w + written;
  if (CompactionFailed || target == old) {
    written = std::max(written, old - w) + bytes;
    return true;
  }
  if (!MoveBytes(old, target, bytes)) {
    CompactionFailed = true;
    written = std::max(written, old - w) + bytes;
    return false;
  }
  t->FileOffset = ClampedOffset(target);
  written += bytes;
  return true;
}

bool CompactInterleaveTrace(TraceRecord* t, int64_t w, int64_t& written) {
  if (t->InterleaveSize < 1 || !R.Store) return true;
  t->DataPoints = TotPntsDone(t);
  const int64_t bytes = int64_t(t->DataPoints) * Bytes(t);
  if (bytes / t->InterleaveSize >= 1) return true;
  const int64_t old = t->FileOffset;
  const int64_t target = w + written;
  if (CompactionFailed) return true;
  if (target != old && !MoveBytes(old, target, bytes)) {
    CompactionFailed = true;
    return false;
  }
  t->FileOffset = ClampedOffset(target);
  written += bytes;
  t->InterleaveSize = 0;
  t->InterleaveSkip = 0;
  return true;
}

void CompactionAlert(const TraceRecord* t) {
  WriteAlertLine_TermIO("## ATTENTION: compacting data file failed after break ! ##");
  char line[100] = "##            Message in trace \"";
  Concat_Strings(line, t->Label);
  Concat_Strings(line, "\" ##");
  WriteLine_TermIO(line);
}

// The stored sequence describes the data recorded: its continuous last
// segment lasts as long as the trace.
void AdjustContinuousSegment(TraceRecord* t) {
  StimChannelRecord* da = GetTraceDASource_StimDecode(t, R.Sequence);
  StimChannelRecord* ad = GetTraceADSource_StimDecode(t, R.Sequence);
  if (da == nullptr || ad == nullptr) return;
  const int32_t last = Entries_Tree(da);
  StimSegmentRecord* segment = Segment_Stim(da, last);
  if (segment == nullptr || segment->SegmentClass != Continuous_Stim) return;
  int32_t start = 0, length = 0;
  SegmentPoints_StimDecode(SweepCount(), R.Sequence, da, t->XInterval, last, start, length);
  segment->Duration = std::max(0.0, t->XInterval * (t->DataPoints - start));
}

void MarkNotStored(void* record, char* label) {
  SetStore_Tree(record, false);
  Insert_Strings(StringRef(label, 31), "#", 0);
}

}  // namespace

bool NeedsInterleave(const TraceRecord* trace) { return trace->DataPoints > InterleaveLimit_Continuous; }

void CalculateInterleaveParameter() {
  if (R.ChunkWise) return;
  int64_t maxB = -1, minB = -1;
  const int32_t count = std::min<int32_t>(Entries_Tree(R.Sweep), 32);
  for (int32_t i = 1; i <= count; ++i) {
    const auto* t = static_cast<const TraceRecord*>(Get_Tree(R.Sweep, i));
    if (!NeedsInterleave(t)) continue;
    const int64_t bytes = int64_t(t->DataPoints) * Bytes(t);
    maxB = maxB < 0 ? bytes : std::max(maxB, bytes);
    minB = minB < 0 ? bytes : std::min(minB, bytes);
    R.Interleaved = true;
  }
  if (maxB < 0) return;
  const int64_t nMax = (maxB + 7999999) / 8000000;
  const int64_t nMin = (minB + 999999) / 1000000;
  const int64_t blocks = std::max<int64_t>(1, (nMax + nMin) / 2);
  const int64_t w = State_StimBase.Trees.WritePosition;
  int64_t c = 0, S = 0;
  TraceRecord* list[32];
  int32_t listed = 0;
  for (int32_t i = 1; i <= count; ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(R.Sweep, i));
    const int32_t b = Bytes(t);
    const int64_t bytes = int64_t(t->DataPoints) * b;
    if (NeedsInterleave(t)) {
      int64_t B = bytes / blocks;
      B = (b + B - 1) / b * b;
      t->InterleaveSize = int32_t(B);
      list[listed++] = t;
      S += B;
    } else {
      t->FileOffset = ClampedOffset(w + c);
      t->InterleaveSize = t->InterleaveSkip = 0;
      c += bytes;
    }
  }
  for (int32_t k = 0; k < listed; ++k) {
    TraceRecord* t = list[k];
    t->InterleaveSkip = int32_t(std::min(S, FileLimit));
    t->FileOffset = ClampedOffset(w + c);
    c += t->InterleaveSize;
  }
  if (listed == 1) {
    list[0]->InterleaveSize = list[0]->InterleaveSkip = 0;
    R.Interleaved = false;
  }
}

void StoreTraceChunk(TraceRecord* trace, const float* source, int32_t n) {
  if (n < 1 || trace == nullptr) return;
  if (!R.Store) {
    AddPoints(trace, n);
    return;
  }
  // After a failed write or the 2 GB stop nothing more goes to the file.
  if (R.WriteFailed) return;
  if (!FileHoldsSweep()) {
    WriteFailure(trace);
    return;
  }
  if (IsDelayedTrace(trace)) {
    n = trace->LoadedPoints;
  } else if (TotPntsDone(trace) + n > trace->DataPoints) {
    const int32_t cut = TotPntsDone(trace) + n - trace->DataPoints;
    n -= cut;
    trace->LoadedPoints -= cut;
    if (n < 1) return;
  }
  if (std::endian::native == std::endian::little)
    trace->DataKind |= LittleEndian_Pulsed;
  else
    trace->DataKind &= uint16_t(~LittleEndian_Pulsed);
  if (trace->InterleaveSize < 1)
    StoreTraceChunkContiguous(trace, source, n);
  else
    StoreTraceChunkInterleaved(trace, source, n);
}

}  // namespace continuous

using namespace continuous;

bool Stored_Continuous() {
  if (!Running_Continuous) return false;
  ChunkContext& R = Run_Continuous;
  if (R.LockIn) Hook_ContinuousSweepDone_LockInCalc();
  // A raw data file lost on disk keeps nothing of the sweep: what it wrote
  // is gone with the file or lies beyond its end, and nothing more is moved
  // or written there.
  if (R.Store && !R.WriteFailed && !FileHoldsSweep()) {
    R.WriteFailed = true;
    Halt_StimRun();
    Hook_SetStatus_ControlDialog(StatusBreak_StimBase);
  }
  const bool lost = R.Store && LostOnDisk_DataFile;
  const bool broken = Status() == StatusBreak_StimBase || R.Aborted || R.WriteFailed;
  const bool drop = (broken && R.Store && !Stopped_Continuous) || lost;
  int64_t w = State_StimBase.Trees.WritePosition;
  int64_t written = 0;
  CompactionFailed = false;
  const int32_t count = Entries_Tree(R.Sweep);
  TraceRecord* lastWithData = nullptr;
  for (int32_t i = 1; i <= count; ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(R.Sweep, i));
    if (drop && GetStore_Tree(t)) MarkNotStored(t, t->Label);
    if (t->SampleBuffer == nullptr || t->DataPoints < 1) continue;
    lastWithData = t;
    if (IsDelayedTrace(t)) StoreTraceChunk(t, t->SampleBuffer, t->LoadedPoints);
    if (!broken) {
      if (t->DataPoints > TotPntsDone(t) && !IsFixedLengthTrace(t)) t->DataPoints = TotPntsDone(t);
      written += int64_t(t->DataPoints) * BytesPerPoint_DataFile(t->DataFormat);
    } else if (!lost) {
      if (!CompactFileTrace(t, w, written)) CompactionAlert(t);
      if (!drop) AdjustContinuousSegment(t);
    }
  }
  if (!lost && lastWithData != nullptr && IsFixedLengthTrace(lastWithData)) {
    int32_t length = 0;
    if (GetLength_IOBytes(RawFile(), length) && length < w + written)
      SetLength_IOBytes(RawFile(), ClampedOffset(w + written));
  }
  w += written;
  if (R.Interleaved) {
    written = 0;
    if (broken && !lost) {
      for (int32_t i = 1; i <= count; ++i) {
        auto* t = static_cast<TraceRecord*>(Get_Tree(R.Sweep, i));
        if (!CompactInterleaveTrace(t, w, written)) CompactionAlert(t);
      }
    }
    w += written;
  }
  State_StimBase.Trees.WritePosition = ClampedOffset(w);
  if (drop && R.Sweep != nullptr) {
    MarkNotStored(R.Sweep, R.Sweep->Label);
    if (R.Series != nullptr && R.Sweep->SweepCount == 1) {
      MarkNotStored(R.Series, R.Series->Label);
      if (R.Sequence != nullptr) SetStore_Tree(R.Sequence, false);
      if (void* ampl = GetSeries_AmplTree(R.Series)) SetStore_Tree(ampl, false);
    }
  }
  ResetCurrWritePos_DataFile();
  if (!drop) FlushSweep_StimRun();
  return true;
}
