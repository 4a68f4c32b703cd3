/*
 * Exports the curves of parametric graph entries as Igor text waves, MATLAB double matrices or
 * ASCII columns. Each exporter loads one stored point at a time with DoLoadOne into the shared
 * XBuffer and YBuffer scratch vectors and copies the values out before the next load replaces
 * them. The MATLAB and ASCII exports first walk the selection to count two columns per stored
 * index of each selected entry. CheckEntryMaxPoints then finds the longest curve and its byte
 * size, from which the row count and the ASCII column store are sized.
 */
#include <cmath>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineExport.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineSpectrum.h"
#include "analysis/ParametricPlot.h"
#include "analysis/ParametricPlotInternal.h"
#include "appenv/Mouse.h"
#include "datafiles/Pulsed.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/MatFile.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

using namespace parametric_plot;

namespace {

constexpr int32_t Graphs = GraphCount_OnlineBase;
constexpr int32_t Entries = EntryCount_OnlineBase;
using Selection = const bool (&)[16][4];

// index and state start at 0 and are handed back on each call, so ForEachDo_OnlineRun can step
// through the graph's stored points until it returns false.
template <typename Visit> void ForEachStoredPoint(int32_t g, Visit visit) {
  int32_t index = 0;
  int32_t state = 0;
  while (ForEachDo_OnlineRun(g, true, index, state)) visit(index);
}

// isLong selects the 8-byte LONGREAL or 4-byte REAL layout; a wrong flag misreads the vector.
double Value(const void* vector, bool isLong, int32_t i) {
  return isLong ? static_cast<const double*>(vector)[i] : static_cast<const float*>(vector)[i];
}

// Length of one side's curve of a stored point; -1 when it cannot be found.
int32_t GetEntryPoints(int32_t g, int32_t e, int32_t point, bool isX, int32_t& valueSize) {
  const EntryParams* params = GetEntryParams(g, e, point, isX);
  if (params == nullptr) return -1;
  const int32_t category = GetFunctionCategory(params->Kind);
  // valueSize is set before the scalar check, so a scalar side returns -1 with valueSize left at
  // 4.
  valueSize = category == CategorySpectrum_ParametricPlot ? 8 : 4;
  // A histogram always counts its full bin maximum, whatever number of bins it actually fills.
  if (category == CategoryHistogram_ParametricPlot) return MaxHistoBins_ParametricPlot;
  if (category == CategoryScalar_ParametricPlot) return -1;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* trace = nullptr;
  if (!GetEntryTarget_OnlineRun(g, e, point, series, sweep) ||
      !TraceCountToTrace_Display(sweep, params->TraceCount, trace) || trace == nullptr)
    return -1;
  // A spectrum's length is derived from the trace's loaded points, not from its data points.
  if (category == CategorySpectrum_ParametricPlot) return GetOutputPointsPerSpectrum_OnlineSpectrum(trace->LoadedPoints);
  return trace->DataPoints;
}

// Only raises maxPoints and maxBytes, so calls for several entries and both sides accumulate the
// largest values; nothing changes when point 0 has no parameters.
void CheckEntryMaxPoints(int32_t g, int32_t e, bool isX, int32_t& maxPoints, int32_t& maxBytes) {
  const EntryParams* first = GetEntryParams(g, e, 0, isX);
  if (first == nullptr) return;
  int32_t size = 4;
  int32_t length = 0;
  // Trace curves can differ in length per stored point, so every point is scanned, stopping at the
  // first one whose curve cannot be found; other kinds take their length from point 0 alone.
  if (GetFunctionCategory(first->Kind) == CategoryTrace_ParametricPlot) {
    bool stopped = false;
    ForEachStoredPoint(g, [&](int32_t point) {
      if (stopped) return;
      const int32_t n = GetEntryPoints(g, e, point, isX, size);
      if (n < 0) stopped = true;
      else if (n > length) length = n;
    });
  } else {
    length = GetEntryPoints(g, e, 0, isX, size);
  }
  if (length > maxPoints) maxPoints = length;
  // For example, 1000 LONGREAL values give 8000 bytes; a product at or above 0x7fffffff is clamped
  // to that value.
  if (int64_t(length) * size > maxBytes) maxBytes = int32_t(int64_t(length) * size < 0x7fffffff ? length * size : 0x7fffffff);
}

void WriteWave(ConstStringRef name, const void* vector, bool isLong, int32_t count, const FunctionRecord& function) {
  Assign_Strings(Work_ExpBase, "WAVES ");
  Concat_Strings(Work_ExpBase, name);
  AddWork_ExpASCII();
  Assign_Strings(Work_ExpBase, "BEGIN");
  AddWork_ExpASCII();
  for (int32_t i = 0; i < count; ++i) {
    // The work string is emptied so that each line holds exactly one value.
    Work_ExpBase[0] = '\0';
    Scientific_Decode(Value(vector, isLong, i), Work_ExpBase, 16);
    AddWork_ExpASCII();
  }
  AppendWaveEnd_OnlineExport(function, name);
}

// One column of rows values: the curve, cut to rows, then NaN.
void AppendColumn(const void* vector, bool isLong, int32_t count, int32_t rows) {
  // For example, count 300 with rows 1024 gives 300 values followed by 724 NaN; a nullptr vector
  // with count 0 gives a column of NaN only.
  const int32_t n = count < rows ? count : rows;
  for (int32_t i = 0; i < n; ++i) AppendLongReal_MatFile(Value(vector, isLong, i));
  for (int32_t i = n; i < rows; ++i) AppendLongReal_MatFile(NaN_LongMath);
}

}  // namespace

bool ExportToIgor_ParametricPlot(int32_t g, int32_t e, int32_t point, const FunctionRecord& xFunction,
                                 const FunctionRecord& yFunction, ConstStringRef xName, ConstStringRef yName) {
  LoadedPoint loaded;
  // When the point gives no curve, neither wave is written.
  if (!DoLoadOne(g, e, point, loaded)) return false;
  WriteWave(xName, XBuffer_ParametricPlot, loaded.IsLong, loaded.Count, xFunction);
  WriteWave(yName, YBuffer_ParametricPlot, loaded.IsLong, loaded.Count, yFunction);
  return true;
}

bool ExportToMatLab_ParametricPlot(Selection selection) {
  SetWaitOrWatchCursor_Mouse();
  int32_t columns[Graphs] = {};
  int32_t total = 0;
  int32_t maxPoints = 0;
  int32_t maxBytes = 0;
  for (int32_t g = 0; g < Graphs; ++g)
    for (int32_t e = 0; e < Entries; ++e) {
      if (!selection[g][e]) continue;
      // An X and a Y column are counted for every index up to LastIndex, whether or not that point
      // later loads.
      columns[g] += 2 * (GraphDescr_OnlineGraphs[g].LastIndex + 1);
      CheckEntryMaxPoints(g, e, true, maxPoints, maxBytes);
      CheckEntryMaxPoints(g, e, false, maxPoints, maxBytes);
    }
  for (int32_t g = 0; g < Graphs; ++g) total += columns[g];
  // Nothing is selected or no curve has a length, so there is nothing to write, and that is not an
  // error.
  if (total <= 0 || maxPoints <= 0) return true;
  // Curves longer than MaxSamplePoints are cut to this row count by AppendColumn.
  const int32_t rows = maxPoints < State_StimBase.MaxSamplePoints ? maxPoints : State_StimBase.MaxSamplePoints;
  char name[NameLength_OnlineExport];
  for (int32_t g = 0; g < Graphs; ++g) {
    if (columns[g] <= 0) continue;
    MakeGraphName_OnlineExport(nullptr, g, name);
    // The tags declare rows × columns[g] before any value, so exactly that many columns must
    // follow; this is why written is tracked.
    AppendLongrealArrayTags_MatFile(rows, columns[g], name);
    // Exactly the declared columns: a point without curves gives two NaN
    // columns, and the ring never adds more than were counted.
    int32_t written = 0;
    for (int32_t e = 0; e < Entries; ++e) {
      if (!selection[g][e]) continue;
      SetWaitOrWatchCursor_Mouse();
      ForEachStoredPoint(g, [&](int32_t point) {
        if (written + 2 > columns[g]) return;
        LoadedPoint loaded;
        if (DoLoadOne(g, e, point, loaded)) {
          AppendColumn(XBuffer_ParametricPlot, loaded.IsLong, loaded.Count, rows);
          AppendColumn(YBuffer_ParametricPlot, loaded.IsLong, loaded.Count, rows);
        } else {
          AppendColumn(nullptr, false, 0, rows);
          AppendColumn(nullptr, false, 0, rows);
        }
        written += 2;
      });
    }
    // Stored indices the ring did not yield are padded with NaN columns up to the declared count.
    for (; written < columns[g]; ++written) AppendColumn(nullptr, false, 0, rows);
  }
  WriteScratch_MatFile();
  return true;
}

bool ExportToASCII_ParametricPlot(Selection selection) {
  SetWaitOrWatchCursor_Mouse();
  int32_t columns = 0;
  int32_t maxPoints = 0;
  int32_t maxBytes = 0;
  for (int32_t g = 0; g < Graphs; ++g)
    for (int32_t e = 0; e < Entries; ++e) {
      if (!selection[g][e]) continue;
      columns += 2 * (GraphDescr_OnlineGraphs[g].LastIndex + 1);
      CheckEntryMaxPoints(g, e, true, maxPoints, maxBytes);
      CheckEntryMaxPoints(g, e, false, maxPoints, maxBytes);
    }
  if (columns <= 0 || maxPoints <= 0) return true;
  int32_t rows = maxPoints;
  // Rows are at least 1024 unless MaxSamplePoints is smaller; for example, a longest curve of 300
  // gives 1024 rows, and the rows past each curve's end are blank.
  if (rows > State_StimBase.MaxSamplePoints) rows = State_StimBase.MaxSamplePoints;
  else if (rows < 1024) rows = 1024;

  // One slot per counted column: its count, then its values as REAL.
  const int32_t slotValues = maxBytes / 4;
  // For example, with 8 columns and maxBytes 4000, slotValues is 1000, each slot takes 4004 bytes
  // and the store takes 32032 bytes.
  const int64_t storeBytes = int64_t(columns) * (4 + int64_t(slotValues) * 4);
  void* store = nullptr;
  // Allocation is attempted only when a scratch heap exists and the size fits in 32 bits.
  if (State_StimBase.ScratchHeap != nullptr && storeBytes <= 0x7fffffff)
    Allocate_Buffer(State_StimBase.ScratchHeap, int32_t(storeBytes), store);
  if (store == nullptr) {
    WriteAlertLine_TermIO("Temp. buffer for export of parametric data could not be allocated.");
    return false;
  }
  auto slotCount = [&](int32_t s) -> int32_t& {
    return *reinterpret_cast<int32_t*>(static_cast<char*>(store) + int64_t(s) * (4 + int64_t(slotValues) * 4));
  };
  auto slotData = [&](int32_t s) {
    return reinterpret_cast<float*>(static_cast<char*>(store) + int64_t(s) * (4 + int64_t(slotValues) * 4) + 4);
  };
  // Converts to REAL, truncates to slotValues and records the kept count, which decides where the
  // blank padding starts.
  auto fill = [&](int32_t s, const void* vector, bool isLong, int32_t count) {
    const int32_t n = count < slotValues ? count : slotValues;
    float* data = slotData(s);
    for (int32_t i = 0; i < n; ++i) data[i] = float(Value(vector, isLong, i));
    slotCount(s) = n;
  };

  for (int32_t g = 0; g < Graphs; ++g)
    for (int32_t e = 0; e < Entries; ++e) {
      if (!selection[g][e]) continue;
      const GraphRecord& graph = OnlineMethod_OnlineBase->Graphs[g];
      if (Settings_Setup.ASCIIHeaders) {
        Assign_Strings(Work_ExpBase, "Parametric");
        Concat_Strings(Work_ExpBase, Settings_Setup.ASCIISeparator);
        ConcatNDigits_ExpASCII(Work_ExpBase, graph.Header, 16, true);
        AddFunctionName_OnlineExport(graph.Entries[e].XFunction);
        AddFunctionName_OnlineExport(graph.Entries[e].YFunction);
        AddWork_ExpASCII();
      }
      int32_t slots = 0;
      ForEachStoredPoint(g, [&](int32_t point) {
        // Unlike the MATLAB export, points that do not load are skipped rather than written as
        // empty columns.
        if (slots + 2 > columns) return;
        LoadedPoint loaded;
        if (!DoLoadOne(g, e, point, loaded)) return;
        fill(slots++, XBuffer_ParametricPlot, loaded.IsLong, loaded.Count);
        fill(slots++, YBuffer_ParametricPlot, loaded.IsLong, loaded.Count);
      });
      // Each row holds its index in 7 characters, then for each slot a separator and either the
      // value or 16 blanks.
      for (int32_t i = 0; i < rows; ++i) {
        Work_ExpBase[0] = '\0';
        Integer_Decode(i, Work_ExpBase, 7);
        for (int32_t s = 0; s < slots; ++s) {
          // A line of many columns goes on in the file rather than being cut.
          ContinueWork_ExpASCII(int32_t(sizeof Settings_Setup.ASCIISeparator) + 17);
          Concat_Strings(Work_ExpBase, Settings_Setup.ASCIISeparator);
          if (i < slotCount(s)) Scientific_Decode(slotData(s)[i], Work_ExpBase, 16);
          else Concat_Strings(Work_ExpBase, "                ");
        }
        AddWork_ExpASCII();
      }
    }
  // Frees the store with the same byte count it was allocated with.
  Deallocate_Buffer(State_StimBase.ScratchHeap, int32_t(storeBytes), store);
  return true;
}
