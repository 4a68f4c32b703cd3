// Trace samples of the raw data file: storing, raw loading with
// de-interleaving, byte swapping and the check value, format conversion,
// in-place compression and freeing.
#include <algorithm>
#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataFileInternal.h"
#include "datafiles/Pulsed.h"
#include "datafiles/VectorUt.h"
#include "amplifier/Amplifier.h"
#include "platform/sys/SysServices.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "runtime/VectorLongReal.h"
#include "runtime/VectorReal.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Stored traces are shown as the potentiostat state stored with their
// series asks: current density, potential correction.
// Only a monitor trace of the potentiostat program has anything to correct;
// it is a record of the data tree, whose series holds the states.
void DefaultDataFactor(TraceRecord* trace) {
  // The factor starts as the stored scaler with no offset; only in the potentiostat program, and
  // only for a current monitor with density items shown or a voltage monitor with a nonzero
  // correction, are factor and offset replaced by those the amplifier code returns for this trace.
  trace->DataFactor = trace->DataScaler;
  trace->DataOffset = 0.0;
  if (ProgramKind_StimBase != KindPotentiostat_StimBase) return;
  const bool density = (trace->DataKind & CurrentMonitor_Pulsed) != 0 && !Settings_Setup.HideDensityItems;
  const bool corrected = (trace->DataKind & VoltageMonitor_Pulsed) != 0 && PotState_PotBase.ECorrection != 0;
  if (density || corrected)
    GetDataFactor_Amplifier(reinterpret_cast<TreeNodeHeader*>(trace), false, trace->DataFactor, trace->DataOffset);
}

// Allocated on the first read of a trace with one sample per interleave block, sized
// MaxSamplePoints * 4 bytes from the scratch heap, and kept for later reads until
// Shutdown_DataFile frees it; DeInterleaveBytes holds that size so the same count is returned.
void* DeInterleaveBuffer = nullptr;
int32_t DeInterleaveBytes = 0;

void Report(ConstStringRef text, bool asAlert) {
  if (asAlert)
    OK_Alert(text);
  else
    WriteAlertLine_TermIO(text);
}

// n counts bytes, not samples; Int16 samples get the 16-bit check value, every other format the
// 32-bit one.
uint32_t Sum(const void* bytes, int32_t n, uint8_t format) {
  return uint32_t(format == Int16_VectorUt ? Checksum16_VectorInt(bytes, n) : Checksum32_VectorInt(bytes, n));
}

// Positions below zero or past MaxFileEnd_DataFile fail here, because the position call takes a
// 32-bit value.
bool Seek(ByteFile& file, int64_t position) {
  return position >= 0 && position <= MaxFileEnd_DataFile && SetPosition_IOBytes(file, 0, int32_t(position));
}

// Reads n samples of the trace starting where sample position would lie if
// the trace were contiguous; the bytes delivered, or -1.
int64_t ReadAndDeinterleave(const TraceRecord* trace, ByteFile& file, int64_t position, uint8_t* destination,
                            int32_t n, int32_t bytes, bool showErrors) {
  const int64_t total = int64_t(n) * bytes;
  if (!IsInterleaved_DataFile(trace)) {
    if (!Seek(file, position)) {
      IOError_DataFile("Read - Error seeking data", showErrors);
      return -1;
    }
    int32_t count = int32_t(total);
    if (!Read_IOBytes(file, count, destination) || count != total) {
      IOError_DataFile("Read - Error reading data", showErrors);
      return -1;
    }
    return total;
  }
  // An interleaved trace lies in blocks of InterleaveSize bytes whose starts are InterleaveSkip
  // bytes apart from FileOffset. The logical position maps to a block and an offset within it:
  // with offset 100, size 8, skip 32 and position 112, relative is 12, block 1, within 4, so
  // reading starts at 100 + 32 + 4 = 136.
  const int64_t size = trace->InterleaveSize;
  const int64_t skip = trace->InterleaveSkip;
  const int64_t relative = position - trace->FileOffset;
  const int64_t block = relative / size;
  const int64_t within = relative % size;
  int64_t at = trace->FileOffset + block * skip + within;
  int64_t remaining = total;
  uint8_t* out = destination;
  // Blocks holding more than one sample are read piece by piece. The first piece is only the rest
  // of the current block, and the next seek moves skip - within bytes on: in the example, take 4
  // and step 28, so the next read starts at 164 = 100 + 2 * 32, the start of block 2.
  if (size > bytes) {
    int64_t take = size - within;
    int64_t step = skip - within;
    while (remaining > 0) {
      const int64_t part = std::min(remaining, take);
      int32_t count = int32_t(part);
      if (!Seek(file, at)) {
        IOError_DataFile("Read - Error seeking data", showErrors);
        return -1;
      }
      if (!Read_IOBytes(file, count, out) || count != part) {
        IOError_DataFile("Read - Error reading data", showErrors);
        return -1;
      }
      out += part;
      remaining -= part;
      at += step;
      take = size;
      step = skip;
    }
    return total;
  }
  // One sample per block: read spans of many blocks and pick the samples.
  if (DeInterleaveBuffer == nullptr) {
    const int64_t want = int64_t(State_StimBase.MaxSamplePoints) * 4;
    if (want > 0 && want <= MaxFileEnd_DataFile)
      Allocate_Buffer(State_StimBase.ScratchHeap, int32_t(want), DeInterleaveBuffer);
    if (DeInterleaveBuffer == nullptr) {
      OK_Alert("Load Trace: De-interleave buffer could not be allocated.");
      return -1;
    }
    DeInterleaveBytes = int32_t(want);
  }
  auto* buffer = static_cast<uint8_t*>(DeInterleaveBuffer);
  int64_t samples = n;
  while (samples > 0) {
    // The bytes from the first wanted sample to the end of the last are skip * (samples - 1) +
    // bytes, capped at the buffer size. With skip 8, bytes 2 and 100 samples that is 794.
    const int64_t span = std::min<int64_t>(skip * samples - (skip - bytes), DeInterleaveBytes);
    int32_t count = int32_t(span);
    if (!Seek(file, at)) {
      IOError_DataFile("Read - Error seeking data", showErrors);
      return -1;
    }
    // Reaching the end of the file is not an error here; count then holds the bytes actually read,
    // and k below uses only the complete samples among them.
    if (!Read_IOBytes(file, count, buffer) && Result_IOBase != EndOfFile_IOBase) {
      IOError_DataFile("Read - Error reading data", showErrors);
      return -1;
    }
    // Complete samples in count bytes: (count - bytes) / skip + 1. With skip 8, bytes 2 and a
    // 4096-byte buffer, k is 512; sample 512 starts at 4088 and ends at 4090, inside the read.
    const int64_t k = std::min<int64_t>((skip + count - bytes) / skip, samples);
    if (k < 1) {
      OK_Alert("Error: loading beyond Trace end");
      return -1;
    }
    for (int64_t i = 0; i < k; ++i) std::memcpy(out + i * bytes, buffer + i * skip, size_t(bytes));
    out += k * bytes;
    samples -= k;
    at += k * skip;
  }
  return total;
}

// Nothing is read for n of zero or less. The check value is tested only in GLP mode, only when the
// read covers as many samples as the trace holds, and only when a nonzero value is stored; it is
// summed after swapping, so it is compared in our byte order.
bool ReadSwapAndCheck(const TraceRecord* trace, ByteFile& file, int64_t position, uint8_t* destination, int32_t n,
                      int32_t bytes, bool swap, bool showErrors) {
  if (n <= 0) return true;
  if (ReadAndDeinterleave(trace, file, position, destination, n, bytes, showErrors) < 0) return false;
  if (swap) SwapArray_Bytes(bytes, destination, destination, n);
  if (State_StimBase.GLPMode && n == trace->DataPoints && trace->DataChecksum != 0 &&
      Sum(destination, n * bytes, trace->DataFormat) != trace->DataChecksum) {
    Beep_Alert();
    OK_Alert("CRC Error reading data");
    return false;
  }
  return true;
}

// The trace's samples must lie inside its file: fields of a damaged file may
// point anywhere.
bool InsideFile(const TraceRecord* trace, ByteFile& file) {
  // For an interleaved trace each block must hold whole samples and blocks must not overlap; the
  // end is the start of the last block plus the bytes in it. With 10 Int16 samples and size 8,
  // perBlock is 4, blocks 3 and lastBytes 20 - 16 = 4, so the trace ends at FileOffset + 2 * skip
  // + 4.
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return false;
  const int64_t bytes = BytesPerPoint_DataFile(trace->DataFormat);
  if (trace->FileOffset < 0 || trace->DataPoints < 0) return false;
  if (IsInterleaved_DataFile(trace)) {
    if (trace->InterleaveSize < bytes || trace->InterleaveSkip < trace->InterleaveSize) return false;
    const int64_t perBlock = trace->InterleaveSize / bytes;
    if (trace->InterleaveSize % bytes != 0) return false;
    const int64_t blocks = trace->DataPoints == 0 ? 0 : (trace->DataPoints - 1) / perBlock + 1;
    const int64_t lastBytes = trace->DataPoints * bytes - (blocks - 1) * trace->InterleaveSize;
    return blocks == 0 || trace->FileOffset + (blocks - 1) * trace->InterleaveSkip + lastBytes <= length;
  }
  return trace->FileOffset + trace->DataPoints * bytes <= length;
}

// Up to 2048 kilobytes the size is given in kbytes, above that in whole megabytes: an end of
// 5,000,000 bytes gives 4882 kb, shown as 4 MB.
void Warn(int64_t end) {
  const int64_t kb = end / 1024;
  char line[120];
  Assign_Strings(line, " ### Warning - file is getting too long: ");
  if (kb <= 2048) {
    Integer_Decode(int32_t(kb), line, 0);
    Concat_Strings(line, " kbytes! ### ");
  } else {
    Integer_Decode(int32_t(kb / 1024), line, 0);
    Concat_Strings(line, " MB! ### ");
  }
  WriteLine_TermIO(line);
}

}  // namespace

// Called by LoadRawTrace_DataFile just before the samples are converted, so whatever it sets in
// DataFactor and DataOffset scales the loaded values.
DataFactorProc_DataFile Hook_GetDataFactor_Amplifier = DefaultDataFactor;

// Any format not listed, including unknown ones, counts as two bytes per sample.
int32_t BytesPerPoint_DataFile(uint8_t format) {
  switch (format) {
    case Int32_VectorUt:
    case Real32_VectorUt: return 4;
    case Real64_VectorUt: return 8;
    default: return 2;
  }
}

// True when the trace's stored byte-order flag differs from the order of the running machine.
bool SwapTrace_DataFile(const TraceRecord* trace) {
  return ((trace->DataKind & LittleEndian_Pulsed) != 0) != IsLittleEndian();
}

// A nonpositive InterleaveSize means contiguous, and so does one block holding the whole trace
// with skip equal to size: 100 Int16 samples with size 200 and skip 200 are not interleaved.
bool IsInterleaved_DataFile(const TraceRecord* trace) {
  if (trace->InterleaveSize <= 0) return false;
  const int64_t whole = int64_t(trace->DataPoints) * BytesPerPoint_DataFile(trace->DataFormat);
  return !(whole == trace->InterleaveSize && trace->InterleaveSize == trace->InterleaveSkip);
}

// RawOffset is added only for integer formats. Toward the file the call gets 1/factor and
// -offset/factor, the inverse of a linear map value = factor * raw + offset, so a zero factor
// cannot be inverted and is refused.
bool ConvertFormat_DataFile(const TraceRecord* trace, uint8_t fromFormat, uint8_t toFormat, const void* source,
                            void* destination, int32_t n, bool toMemory) {
  const double factor = trace->DataFactor;
  const double offset =
      trace->DataOffset + (trace->DataFormat == Int16_VectorUt || trace->DataFormat == Int32_VectorUt ? trace->RawOffset : 0.0);
  if (toMemory) return ConvertFormat_VectorUt(fromFormat, toFormat, source, destination, n, factor, offset, true);
  if (factor == 0.0) return false;
  return ConvertFormat_VectorUt(fromFormat, toFormat, source, destination, n, 1.0 / factor, -offset / factor, false);
}

// replace == 1 overwrites the samples at FileOffset; otherwise a trace of the temporary file is
// appended at that file's length and any other at WritePosition. The bytes written are always
// those in ScratchVector, so with convert false the caller must have put the file-format samples
// there.
bool StoreTrace_DataFile(TraceRecord* trace, int32_t replace, bool alerts, bool convert) {
  if (trace == nullptr || trace->SampleBuffer == nullptr || trace->LoadedPoints <= 0) return false;
  TreeHandle& h = State_StimBase.Trees;
  ByteFile& file = GetCurrFileHandle_DataFile(trace);
  const bool replacing = replace == 1;
  int64_t position;
  if (replacing) {
    if (trace->FileOffset < 0) {
      OK_Alert("Illegal Data File Offset!");
      return false;
    }
    position = trace->FileOffset;
  } else if (trace->InTempFile) {
    int32_t length = 0;
    if (!GetLength_IOBytes(file, length)) {
      IOError_DataFile("Error appending trace", alerts);
      return false;
    }
    position = length;
  } else {
    position = h.WritePosition;
  }
  // Scratch samples are in our byte order, so the trace is flagged with it.
  if (IsLittleEndian())
    trace->DataKind |= LittleEndian_Pulsed;
  else
    trace->DataKind &= uint16_t(~LittleEndian_Pulsed);
  const int64_t bytes = int64_t(trace->LoadedPoints) * BytesPerPoint_DataFile(trace->DataFormat);
  // Written as a subtraction so that position + bytes cannot overflow.
  if (MaxFileEnd_DataFile - bytes < position) {
    char text[80];
    Assign_Strings(text, "File length is limited to ");
    Fixed_Decode(2.0, text, 5, 1);
    Concat_Strings(text, "byte of data !");
    OK_Alert(text);
    return false;
  }
  if (bytes > State_StimBase.ScratchSize || State_StimBase.ScratchVector == nullptr) {
    WriteAlertLine_TermIO("Error: Trace too long for scratch vector.");
    return false;
  }
  if (convert && !ConvertFormat_DataFile(trace, Real32_VectorUt, trace->DataFormat, trace->SampleBuffer,
                                         State_StimBase.ScratchVector, trace->LoadedPoints, false))
    return false;
  if (replacing && IsInterleaved_DataFile(trace)) {
    OK_Alert("Replace trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  // Samples written into a raw data file that is no longer the set's on disk
  // would be lost, or fill a file cut short with zeros up to them.
  if (!trace->InTempFile && !StillOnDisk_DataFile()) return false;
  // When the append position cannot be reached, the file is lengthened to exactly that position
  // and the seek is tried again; a file already longer than the position means the position is
  // wrong, and nothing is written.
  if (!Seek(file, position)) {
    if (replacing) {
      IOError_DataFile("Seek error (#1)", alerts);
      return false;
    }
    int32_t length = 0;
    if (!GetLength_IOBytes(file, length)) {
      IOError_DataFile("Error appending trace", alerts);
      return false;
    }
    if (length > position) {
      Report("Illegal write position", alerts);
      return false;
    }
    if (!SetLength_IOBytes(file, int32_t(position))) {
      IOError_DataFile("Error setting write position", alerts);
      return false;
    }
    if (!Seek(file, position)) {
      IOError_DataFile("Seek error (#2)", alerts);
      return false;
    }
  }
  int32_t count = int32_t(bytes);
  if (!Write_IOBytes(file, count, State_StimBase.ScratchVector) || count != bytes) {
    IOError_DataFile("write error", alerts);
    return false;
  }
  // The samples now lie contiguously, so interleave fields are cleared; the check value is
  // recomputed from the written bytes in GLP mode and zero otherwise.
  trace->DataChecksum = 0;
  trace->InterleaveSize = 0;
  trace->InterleaveSkip = 0;
  if (State_StimBase.GLPMode)
    trace->DataChecksum = Sum(State_StimBase.ScratchVector, int32_t(bytes), trace->DataFormat);
  // Only appends move FileOffset; WritePosition tracks just the raw data file, not the temporary
  // one.
  if (!replacing) {
    trace->FileOffset = int32_t(position);
    const int64_t end = position + bytes;
    if (!trace->InTempFile) h.WritePosition = int32_t(end);
    if (Settings_Setup.MaxFileBytes > 0 && end > Settings_Setup.MaxFileBytes) Warn(end);
  }
  return true;
}

// n is clipped to count, to MaxSamplePoints and to the samples after first: 1000 points, first 900
// and count 500 give n = 100. Samples are read into the scratch vector, then converted to 32-bit
// floats in the trace's buffer, which needs n * 4 bytes.
bool LoadRawTrace_DataFile(void* /*sweep*/, TraceRecord* trace, BufferDescriptor* heap, int32_t count, int32_t first,
                           bool allocate, bool showErrors) {
  if (trace == nullptr) {
    WriteAlertLine_TermIO("Trace is NIL.");
    return false;
  }
  ByteFile& file = GetCurrFileHandle_DataFile(trace);
  if (!file.open) {
    WriteAlertLine_TermIO("Trace: file not opened.");
    return false;
  }
  // Without allocate, the trace's existing buffer must already be big enough.
  if (!allocate) heap = nullptr;
  int32_t n = std::min(count, State_StimBase.MaxSamplePoints);
  if (first < 0) first = 0;
  if (int64_t(trace->DataPoints) - first < n) n = trace->DataPoints - first;
  if (n < 1) {
    if (showErrors) IOError_Alert("Error: loading beyond Trace end");
    return false;
  }
  if (!InsideFile(trace, file)) {
    WriteAlertLine_TermIO("Error: trace lies beyond the end of the data file.");
    return false;
  }
  const int32_t bytes = BytesPerPoint_DataFile(trace->DataFormat);
  if (int64_t(n) * bytes > State_StimBase.ScratchSize || State_StimBase.ScratchVector == nullptr) {
    WriteAlertLine_TermIO("Error: Trace too long for scratch vector.");
    return false;
  }
  auto* scratch = static_cast<uint8_t*>(State_StimBase.ScratchVector);
  if (!ReadSwapAndCheck(trace, file, int64_t(trace->FileOffset) + int64_t(first) * bytes, scratch, n, bytes,
                        SwapTrace_DataFile(trace), showErrors))
    return false;
  const int32_t need = n * 4;
  // A buffer too small is freed and replaced only when a heap may be used.
  if (trace->SampleBuffer != nullptr && trace->BufferBytes < need) {
    if (heap == nullptr) {
      WriteAlertLine_TermIO("Error: allocated trace buffer insufficient.");
      return false;
    }
    DeallocateTrace_DataFile(trace);
  }
  if (trace->SampleBuffer == nullptr) {
    if (heap == nullptr) {
      WriteAlertLine_TermIO("Error: no trace buffer allocated.");
      return false;
    }
    void* block = nullptr;
    Allocate_Buffer(heap, need, block);
    if (block == nullptr) {
      WriteAlertLine_TermIO("Error: Trace buffer allocation failed.");
      return false;
    }
    trace->SampleBuffer = static_cast<float*>(block);
    trace->SampleHeap = heap;
    trace->BufferBytes = need;
  }
  trace->LoadedPoints = n;
  trace->FirstLoaded = first;
  Hook_GetDataFactor_Amplifier(trace);
  // A failed conversion frees the buffer, so no half-converted samples stay attached.
  if (!ConvertFormat_DataFile(trace, trace->DataFormat, Real32_VectorUt, scratch, trace->SampleBuffer, n, true)) {
    DeallocateTrace_DataFile(trace);
    return false;
  }
  GetTraceYrange_DataFile(trace, trace->SampleBuffer, n);
  return true;
}

// An already valid range is kept. The range is set only when minimum and maximum are found at
// different indices; otherwise YRangeValid stays false.
void GetTraceYrange_DataFile(TraceRecord* trace, const float* buffer, int32_t n) {
  if (trace->YRangeValid || buffer == nullptr) return;
  double min = 0.0;
  double max = 0.0;
  int32_t minIndex = -1;
  int32_t maxIndex = -1;
  // Lock-in results (computed kinds 1..14) keep their NaN points out of the range.
  const bool lockIn = trace->SourceKind == 4 && trace->SourceNumber >= 1 && trace->SourceNumber <= 14;
  Limits_VectorReal(buffer, n, min, max, minIndex, maxIndex, !lockIn);
  if (minIndex >= 0 && maxIndex >= 0 && minIndex != maxIndex) {
    trace->YMin = min;
    trace->YMax = max;
    trace->YRangeValid = true;
  }
}

// The last DataPoints mod factor samples are dropped: 1000 points compressed by 3 become 333. Each
// chunk is a multiple of factor, so no group straddles two chunks; with 1000 scratch bytes, Int16
// and factor 3, fit is 500 / 3 * 3 = 498.
bool CompressTrace_DataFile(TraceRecord* trace, int32_t factor) {
  if (factor <= 1) return false;
  if (trace == nullptr || !GetCurrFileHandle_DataFile(trace).open) {
    WriteAlertLine_TermIO("Trace = NIL or file not opened.");
    return false;
  }
  if (IsInterleaved_DataFile(trace)) {
    OK_Alert("Compress trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  if (trace->DataFormat == Int32_VectorUt) {
    WriteAlertLine_TermIO("Compress - unknown data-format.");
    return false;
  }
  // The compressed samples go behind the stored ones: in a raw data file
  // that is no longer the set's on disk they would be lost while the trace
  // names them, and a file cut short is said to be so.
  if (!trace->InTempFile && !StillOnDisk_DataFile()) return false;
  ByteFile& file = GetCurrFileHandle_DataFile(trace);
  if (!InsideFile(trace, file)) {
    WriteAlertLine_TermIO("Error: trace lies beyond the end of the data file.");
    return false;
  }
  const int32_t bytes = BytesPerPoint_DataFile(trace->DataFormat);
  const int32_t fit = (State_StimBase.ScratchSize / bytes) / factor * factor;
  if (fit < factor || State_StimBase.ScratchVector == nullptr) {
    WriteAlertLine_TermIO("Error: Trace too long for scratch vector.");
    return false;
  }
  auto* scratch = static_cast<uint8_t*>(State_StimBase.ScratchVector);
  const bool swap = SwapTrace_DataFile(trace);
  uint32_t sum = 0;
  int64_t readAt = trace->FileOffset;
  // The compressed samples go to new space at the end of the trace's file:
  // until the trace record names them, its old samples stay intact.
  TreeHandle& h = State_StimBase.Trees;
  int64_t writeAt = h.WritePosition;
  if (trace->InTempFile) {
    int32_t length = 0;
    if (!GetLength_IOBytes(file, length)) {
      IOError_Alert("Compress - Error seeking write data");
      return false;
    }
    writeAt = length;
  }
  const int64_t start = writeAt;
  int32_t remaining = trace->DataPoints / factor * factor;
  if (start + int64_t(remaining / factor) * bytes > MaxFileEnd_DataFile) {
    OK_Alert("Compress - file length is limited to 2 GB of data");
    return false;
  }
  while (remaining > 0) {
    const int32_t chunk = std::min(remaining, fit);
    // Partial reads never test the check value; the whole trace is rewritten below.
    if (ReadAndDeinterleave(trace, file, readAt, scratch, chunk, bytes, true) < 0) return false;
    // Samples are compressed and written in our byte order, which is why the trace is flagged with
    // it at the end.
    if (swap) SwapArray_Bytes(bytes, scratch, scratch, chunk);
    switch (trace->DataFormat) {
      case Real32_VectorUt:
        Compress_VectorReal(reinterpret_cast<float*>(scratch), reinterpret_cast<float*>(scratch), chunk, factor, 1.0, 0.0);
        break;
      case Real64_VectorUt:
        Compress_VectorLongReal(reinterpret_cast<double*>(scratch), reinterpret_cast<double*>(scratch), chunk, factor,
                                1.0, 0.0);
        break;
      default:
        CompressInt_VectorInt(reinterpret_cast<int16_t*>(scratch), reinterpret_cast<int16_t*>(scratch), chunk, factor);
        break;
    }
    const int32_t out = chunk / factor * bytes;
    if (!Seek(file, writeAt)) {
      IOError_Alert("Compress - Error seeking write data");
      return false;
    }
    int32_t count = out;
    if (!Write_IOBytes(file, count, scratch) || count != out) {
      IOError_Alert("Compress - Error writing data");
      return false;
    }
    // The stored check value is the sum of the per-chunk values computed here.
    sum += Sum(scratch, out, trace->DataFormat);
    readAt += int64_t(chunk) * bytes;
    writeAt += out;
    remaining -= chunk;
  }
  // Only after every chunk is written does the trace name its new samples; LoadedPoints is zeroed,
  // so loaded samples must be read again.
  trace->FileOffset = int32_t(start);
  if (!trace->InTempFile) {
    h.WritePosition = int32_t(writeAt);
    h.TracesDeleted = true;  // the old samples are a gap now
  }
  trace->DataChecksum = State_StimBase.GLPMode ? sum : 0;
  trace->DataPoints /= factor;
  trace->XInterval *= factor;
  trace->LoadedPoints = 0;
  if (IsLittleEndian())
    trace->DataKind |= LittleEndian_Pulsed;
  else
    trace->DataKind &= uint16_t(~LittleEndian_Pulsed);
  return true;
}

// The block goes back to its heap only when heap, buffer and size are all known; the fields are
// cleared in every case.
void DeallocateTrace_DataFile(TraceRecord* trace) {
  if (trace == nullptr) return;
  if (trace->SampleHeap != nullptr && trace->SampleBuffer != nullptr && trace->BufferBytes > 0) {
    void* block = trace->SampleBuffer;
    Deallocate_Buffer(trace->SampleHeap, trace->BufferBytes, block);
  }
  trace->SampleBuffer = nullptr;
  trace->SampleHeap = nullptr;
  trace->FirstLoaded = 0;
  trace->BufferBytes = 0;
}

// Tree entries are numbered from 1; each trace of the sweep loses its buffer.
void DeallocateSweep_DataFile(void* sweep) {
  if (sweep == nullptr) return;
  for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) DeallocateTrace_DataFile(static_cast<TraceRecord*>(Get_Tree(sweep, t)));
}

void DeallocateSeries_DataFile(void* series) {
  if (series == nullptr) return;
  for (int32_t s = 1; s <= Entries_Tree(series); ++s) DeallocateSweep_DataFile(Get_Tree(series, s));
}

void DeallocateRoot_DataFile(void* root) {
  if (root == nullptr) return;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) DeallocateSeries_DataFile(Get_Tree(group, s));
  }
}

// After this the next one-sample-per-block read allocates the buffer again.
void Shutdown_DataFile() {
  if (DeInterleaveBuffer != nullptr && State_StimBase.ScratchHeap != nullptr)
    Deallocate_Buffer(State_StimBase.ScratchHeap, DeInterleaveBytes, DeInterleaveBuffer);
  DeInterleaveBuffer = nullptr;
  DeInterleaveBytes = 0;
}

bool InsideFile_DataFile(const TraceRecord* trace, ByteFile& file) { return InsideFile(trace, file); }

bool InFile_DataFile(const TraceRecord* trace) {
  return trace != nullptr && InsideFile(trace, GetCurrFileHandle_DataFile(trace));
}

// Traces without samples are not tested, so an empty sweep counts as inside its file.
bool SweepInFile_DataFile(void* sweep) {
  for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
    const auto* trace = static_cast<const TraceRecord*>(Get_Tree(sweep, t));
    if (trace->DataPoints > 0 && !InFile_DataFile(trace)) return false;
  }
  return true;
}

// CopyTrace_DataFile reads through this in chunks; the check value is tested only for a chunk that
// covers the whole trace.
bool ReadSamples_DataFile(const TraceRecord* trace, ByteFile& file, int64_t position, uint8_t* destination,
                          int32_t n, int32_t bytes, bool swap, bool showErrors) {
  return ReadSwapAndCheck(trace, file, position, destination, n, bytes, swap, showErrors);
}
