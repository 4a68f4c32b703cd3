/*
 * Writes MATLAB level-5 MAT-files into the export target that ExpBase opens. Open_MatFile writes
 * the blank-padded header text, the version and the byte-order mark. Bytes are gathered in the
 * program's scratch vector and flushed by WriteScratch_MatFile. Error_MatFile latches the first
 * write failure and turns every later write into a no-op, so callers check it once at the end.
 * WriteTrace_MatFile writes one trace as a double matrix with a row per sample and columns for
 * time, value and optionally stimulus. Because MAT data is column-major, each column is written
 * whole before the next. Close_MatFile keeps the file only when every write succeeded.
 */
#include "export/MatFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafiles/Pulsed.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/Tree.h"
#include "runtime/RealTime.h"
#include "storage/IOBytes.h"
#include "storage/StimBase.h"

// Bytes pending at the start of the scratch vector.
int32_t ScratchOffset_MatFile = 0;
bool Error_MatFile = false;

namespace {

void WriteOut(const void* bytes, int32_t count) {
  // Any short or failed write latches the error.
  if (Error_MatFile || count <= 0) return;
  int32_t written = count;
  if (!Write_IOBytes(IOHandle_ExpBase, written, bytes) || written != count) Error_MatFile = true;
}

// Bytes go through the scratch area so the file receives large writes; a piece
// larger than the whole area (or no area at all) goes straight to the file.
void Append(const void* bytes, int32_t count) {
  if (Error_MatFile) return;
  // Take a size of 4096 with 4000 pending. A 200-byte piece flushes the pending bytes and is
  // copied at offset 0, while a 5000-byte piece flushes them and goes straight out. Without a
  // vector the size is 0, so every piece goes straight out.
  const int32_t size = State_StimBase.ScratchVector != nullptr ? State_StimBase.ScratchSize : 0;
  if (ScratchOffset_MatFile + count > size) WriteScratch_MatFile();
  if (Error_MatFile) return;
  if (count > size) {
    WriteOut(bytes, count);
    return;
  }
  std::memcpy(static_cast<char*>(State_StimBase.ScratchVector) + ScratchOffset_MatFile, bytes, size_t(count));
  ScratchOffset_MatFile += count;
}

// Values are in native byte order; the header's mark tells the reader which order that is.
void AppendInt32(int32_t value) { Append(&value, 4); }
void AppendInt16(int16_t value) { Append(&value, 2); }

}  // namespace

void WriteScratch_MatFile() {
  if (Error_MatFile || ScratchOffset_MatFile <= 0) return;
  WriteOut(State_StimBase.ScratchVector, ScratchOffset_MatFile);
  ScratchOffset_MatFile = 0;
}

void AppendLongReal_MatFile(double value) { Append(&value, 8); }

// The 48 counts the array-flags element (16), the dimensions element (16), the name tag (8) and
// the real-part tag (8). Add the name with its padding and the data. For the name "I1" with 100
// rows and 3 columns: padding 6, data 2400, size 2456.
void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, ConstStringRef name) {
  // Negative dimensions are written as 0.
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  const int32_t length = Length_Strings(name);
  const int32_t padding = (8 - length % 8) % 8;
  const int64_t data = int64_t(rows) * columns * 8;
  AppendInt32(miMATRIX_MatFile);
  AppendInt32(int32_t(48 + length + padding + data));
  AppendInt32(miUINT32_MatFile);
  AppendInt32(8);
  AppendInt32(mxDOUBLE_CLASS_MatFile);
  AppendInt32(0);
  AppendInt32(miINT32_MatFile);
  AppendInt32(8);
  AppendInt32(rows);
  AppendInt32(columns);
  AppendInt32(miINT8_MatFile);
  AppendInt32(length);
  Append(name.Chars, length);
  const char zeros[8] = {};
  Append(zeros, padding);
  AppendInt32(miDOUBLE_MatFile);
  AppendInt32(int32_t(data));
}

bool Open_MatFile(ConstStringRef path) {
  // The error and offset are reset before opening, so a failure from an earlier file does not
  // carry over.
  ScratchOffset_MatFile = 0;
  Error_MatFile = false;
  if (!OpenTarget_ExpBase(path)) return false;
  char text[HeaderTextSize_MatFile + 1];
  Assign_Strings(text, "MATLAB 5.0 MAT-file, Created by ");
  Concat_Strings(text, ProgramName_StimBase);
  Concat_Strings(text, " on: ");
  char date[40];
  date[0] = '\0';
  ToAltDate_RealTime(GetTime_RealTime(), date, true, true);
  Concat_Strings(text, date);
  // The header is blank-filled and receives the text without its terminator.
  char header[HeaderTextSize_MatFile];
  std::memset(header, ' ', sizeof header);
  std::memcpy(header, text, size_t(Length_Strings(text)));
  Append(header, HeaderTextSize_MatFile);
  // The version word comes before the byte-order mark.
  AppendInt16(0x0100);
  // 'M' 'I' as one 16-bit value: a reader sees "IM" in little-endian order
  // and "MI" in big-endian order and so learns the writer's byte order.
  AppendInt16(0x4D49);
  // The header is flushed here, so the result reflects its write.
  WriteScratch_MatFile();
  return !Error_MatFile;
}

bool Close_MatFile() {
  if (!IOHandle_ExpBase.open) return false;
  // A file whose writing failed is not kept: the old one stays.
  const bool complete = !Error_MatFile && WritingOK_ExpBase;
  // Closing with false leaves any earlier file in place. A failing close of a complete file is
  // reported; a failing close of an incomplete one is not.
  if (CloseTarget_ExpBase(complete)) return true;
  if (complete) ErrorMessage_ExpBase("Closing MATH file", true, true);
  return false;
}

void InitModule_MatFile() {
  ScratchOffset_MatFile = 0;
  Error_MatFile = false;
}

// ------------------------------------------------------------ trace matrices

namespace {

// Doubles gathered and appended some hundreds at a time.
class Doubles {
 public:
  // The destructor flushes, so each column is complete when its block ends.
  ~Doubles() { Flush(); }
  void Add(double value) {
    values_[count_++] = value;
    // Full at 512 doubles, which is 4096 bytes.
    if (count_ == Capacity) Flush();
  }
  void Flush() {
    if (count_ > 0) Append(values_, count_ * 8);
    count_ = 0;
  }

 private:
  static constexpr int32_t Capacity = 512;
  double values_[Capacity];
  int32_t count_ = 0;
};

// The samples of one column, page after page: value(page data, index in
// the page's buffer) for the shown part of each page, until rows are written.
// A column is written from the first page; with full sweeps the display
// turns the pages. Rows the pages do not reach are NaN, so that the element
// keeps its announced size.
template <typename Value>
bool PagedColumn(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t rows,
                 bool wholeInMemory, Value value) {
  SetStartPage_ExpASCII();
  if (!Trace_Display(group, series, sweep, trace, true)) return false;
  float* data = nullptr;
  int32_t first = 0, count = 0;
  if (!GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count)) return false;
  if (State_StimBase.FullTraces) {
    // With full sweeps the column starts at the buffer's start. It takes all loaded points when
    // the whole trace is in memory, otherwise the shown points plus those before them.
    count = wholeInMemory ? trace->LoadedPoints : count + first;
    first = 0;
  }
  int32_t written = 0;
  for (;;) {
    // Capped so that the column never exceeds its announced rows. Rows of 1000 from pages of 400
    // are written 400, 400, 200.
    const int32_t n = std::min(count, rows - written);
    Doubles out;
    for (int32_t i = 0; i < n; ++i) out.Add(value(data, first + i));
    out.Flush();
    written += n;
    if (written >= rows || Error_MatFile) break;
    if (!SetNextPage_ExpASCII(series, sweep, trace)) break;
    WriteScratch_MatFile();
    if (!Trace_Display(group, series, sweep, trace, true)) return false;
    // A later page without offsets gives count 0, so nothing is written and the next page is
    // tried.
    if (!GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count)) count = 0;
  }
  Doubles out;
  // When the pages end early, the remaining rows are filled with NaN.
  for (; written < rows; ++written) out.Add(std::nan(""));
  out.Flush();
  return !Error_MatFile;
}

}  // namespace

bool WriteTrace_MatFile(ConstStringRef name, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                        TraceRecord* trace) {
  if (trace == nullptr || sweep == nullptr) return false;
  SetStartPage_ExpASCII();
  if (!Trace_Display(group, series, sweep, trace, true)) return false;
  float* data = nullptr;
  int32_t first = 0, count = 0;
  if (!GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count)) return false;
  const bool full = State_StimBase.FullTraces;
  // The trace counts as whole in memory only when it is loaded from sample 0 through its last
  // point.
  const bool wholeInMemory = trace->FirstLoaded == 0 && trace->LoadedPoints >= trace->DataPoints;
  const int32_t rows = full ? trace->DataPoints : count;
  // The absolute index of the matrix's first sample.
  const int32_t start = full ? 0 : trace->FirstLoaded + first;
  const bool stimulus = Settings_Setup.ExportStimulus;
  AppendLongrealArrayTags_MatFile(rows, stimulus ? 3 : 2, name);

  if (IsParametricYTrace_Display(trace)) {
    // For a parametric trace the first column holds the X trace's sample at the same index, and
    // NaN beyond its points.
    if (!PagedColumn(group, series, sweep, trace, rows, wholeInMemory, [&](const float*, int32_t i) {
          int32_t points = 0;
          const float* x = GetParametricXTraceData_Display(series, sweep, trace, points);
          return x != nullptr && i < points ? double(x[i]) : std::nan("");
        }))
      return false;
  } else {
    // Each row's time is x0 + (start + r) * XInterval. With an interval of 0.0001 and start 50,
    // the first row lies 0.005 after x0.
    const double x0 =
        trace->TimeOffset + (trace->XStartUsed ? trace->XStart : TraceTime_ExpBase(series, sweep, trace));
    Doubles out;
    for (int32_t r = 0; r < rows; ++r) out.Add(x0 + double(start + r) * trace->XInterval);
  }
  if (!PagedColumn(group, series, sweep, trace, rows, wholeInMemory,
                   [](const float* samples, int32_t i) { return double(samples[i]); }))
    return false;
  if (stimulus) {
    auto* root = State_StimBase.Trees.StimRoot;
    // StimCount selects a stimulation only when it lies between 1 and the stimulation root's entry
    // count; otherwise there is none.
    StimulationRecord* stimulation =
        root != nullptr && sweep->StimCount >= 1 && sweep->StimCount <= Entries_Tree(root)
            ? static_cast<StimulationRecord*>(Get_Tree(root, sweep->StimCount))
            : nullptr;
    const double wavelength = Hook_ImagingTraceWavelength_Photometry(trace, sweep->SweepCount, stimulation);
    Doubles out;
    for (int32_t r = 0; r < rows; ++r) {
      double value = wavelength;
      // A wavelength from the hook fills every row. When it is NaN, each row's amplitude is
      // decoded at its absolute sample index, and 0 is written when there is no stimulation or
      // decoding fails.
      if (std::isnan(value)) {
        char unit[16] = "";
        if (stimulation == nullptr ||
            !IndexToAmplitude_StimDecode(trace, stimulation, sweep->SweepCount, start + r, value, unit))
          value = 0.0;
      }
      out.Add(value);
    }
  }
  // The gathered bytes are written so that the result includes the last column's writes.
  WriteScratch_MatFile();
  return !Error_MatFile;
}
