// What the imaging program sends back: region (ROI) values that become ROI
// traces of the recorded series, histograms that become a "Histo" series,
// and the simulated values of the imaging debug levels.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryImagingInternal.h"
#include "photometry/PhotometryPgf.h"
#include "remote/BatchComm.h"
#include "remote/StelCommProcs.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace imaging;

namespace {

// Trace kinds per ROI: k 0 to 2 are the three wavelengths, 3 the ratio and 4 the Ca trace, as
// FillRoiTrace labels them.
constexpr int32_t Slots = 5;

// Records found by GetTargetPtrs for a group and series count.
struct Target {
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  StimulationRecord* sequence = nullptr;
  StimChannelRecord* camera = nullptr;
};

void SetText(StringRef text, const std::string& s) { Assign_Strings(text, Txt(s)); }

// Sets text and returns false, so a caller can fail with one return.
bool Fail(StringRef text, const std::string& s) {
  SetText(text, s);
  return false;
}

// True while acquisition runs, by either the program state or the stimulation run flag.
bool Acquiring() { return State_StimBase.Acquiring || AqRunning_StimRun; }

// A null parent gives null, so walks over missing records end without a tree call.
template <typename T>
T* Child(void* parent, int32_t n) {
  return parent == nullptr ? nullptr : static_cast<T*>(Get_Tree(parent, n));
}

int32_t Entries(void* record) { return record == nullptr ? 0 : Entries_Tree(record); }

bool IsRoiTrace(const TraceRecord* t) {
  return IsImagingTrace_Photometry(t);
}

// The five traces of GetTargetPtrs by their counts; the text names what is missing.
bool GetTargetPtrs(int32_t group, int32_t series, Target& t, StringRef text) {
  void* root = State_StimBase.Trees.DataRoot;
  for (int32_t n = 1; n <= Entries(root) && t.group == nullptr; ++n)
    if (Child<GroupRecord>(root, n)->GroupCount == group) t.group = Child<GroupRecord>(root, n);
  if (t.group == nullptr) return Fail(text, "group not found");
  for (int32_t n = 1; n <= Entries(t.group) && t.series == nullptr; ++n)
    if (Child<SeriesRecord>(t.group, n)->SeriesCount == series) t.series = Child<SeriesRecord>(t.group, n);
  if (t.series == nullptr) return Fail(text, "series not found");
  t.sweep = Child<SweepRecord>(t.series, 1);
  t.sequence = SweepSequence(t.sweep);
  if (t.sweep == nullptr || t.sequence == nullptr) return Fail(text, "stimulus not found");
  t.camera = CameraChannel_Photometry(t.sequence);
  if (t.camera == nullptr) return Fail(text, "imaging channel not found");
  return true;
}

// ---- ROI traces -----------------------------------------------------------

void FillRoiTrace(SweepRecord* sweep, TraceRecord* trace, StimulationRecord* sequence, StimChannelRecord* camera,
                  int32_t r, int32_t k) {
  // si is the sequence sample interval; the compression factor and offset for trace kind 11 + k
  // turn it into the trace's point interval and a negative time offset.
  const double si = sequence->SampleInterval;
  const double d = GetCycleDuration_PhotometryPgf(sequence, camera);
  int32_t factor = 1, offset = 0;
  GetImagingCompressionFields_PhotometryPgf(sequence, camera, d, 11 + k, factor, offset);
  const int32_t frames = GetFramesPerCycle_PhotometryPgf(sequence, camera);
  const int32_t cycles = camera->PhotoCyclesPerSweep;
  // Index of the sweep's first frame among all frames of the series: sweep 3 with 2 frames and 50
  // cycles starts at frame 200. CopyImagingDataToTarget uses it to find the sweep a received frame
  // belongs to.
  trace->TraceAuxInt3 = (sweep->SweepCount - 1) * frames * cycles;
  // Encodes ROI and kind. r counts from 1, so ROI 2 kind 3 gives 39, which CopyImagingDataToTarget
  // reads back as 39 - 31 = 8, row 1, column 3.
  trace->SourceNumber = int16_t(26 + 5 * r + k);
  trace->TimeOffset = -offset * si;
  trace->XInterval = factor * si;
  Assign_Strings(trace->XUnit, Txt("s"));
  trace->ZeroOffset = 0.0;
  std::string label;
  if (k == 3) {
    label = "Ratio";
    trace->YRange = 10.024;
  } else if (k == 4) {
    label = "Ca";
    trace->YRange = 0.0001024;
  } else {
    label = "W" + std::to_string(GetImagingWavelength_PhotometryPgf(sequence, 11 + k));
    // Wavelength traces use the configured image range; at debug level 2 and above they use a
    // range that grows with ROI and frame count, to fit the simulated values.
    trace->YRange = DebugMode_Photometry >= 2 ? 1.024 * (r + frames * cycles) : Params_Photometry->ImageYRange;
  }
  label += "_" + std::to_string(r);
  // The label gets a leading # when the data file is read-only.
  if (!State_StimBase.Trees.ReadWrite) label = "#" + label;
  Assign_Strings(trace->Label, Txt(label));
  double notStored = 0.0;
  trace->XStart = DataDelay_StimDecode(sweep->SweepCount, sequence, notStored);
  trace->DataKind |= ComputedTrace_Pulsed;
  trace->DataFormat = 2;
  trace->SourceKind = ModeVirtual_Stim;
  int32_t position = 0;
  StimChannelRecord* found = nullptr;
  // The trace's AD and DA channels are set to the position of the imaging target among the DA
  // sources.
  GetTargetDASource_PhotometryPgf(sequence, Imaging_Stim, found, position);
  trace->ADChannel = position;
  trace->DAChannel = position;
  trace->Mark = sweep->Mark;
}

bool CreateRoiTrace(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* sequence,
                    StimChannelRecord* camera, int32_t r, int32_t k) {
  const int32_t cycles = camera->PhotoCyclesPerSweep;
  // More than 256 cycles per sweep is refused before any field is written.
  if (cycles >= 257) {
    WriteAlertLine_TermIO(Txt("Imaging: too many cycles per trace."));
    return false;
  }
  FillRoiTrace(sweep, trace, sequence, camera, r, k);
  trace->DataPoints = cycles;
  bool useTemp = false;
  UseIt_DataTempFile(useTemp);
  // On a read-only file the new trace goes to the temp file.
  trace->InTempFile = useTemp || !State_StimBase.Trees.ReadWrite;
  // The new trace is stored as cycles NaN points, so cycles not yet received show as gaps. At
  // least one element is allocated so data() points at memory when cycles is 0. The vector is
  // local, so SampleBuffer is detached again right after the store.
  std::vector<float> empty(size_t(std::max(cycles, 1)), std::nanf(""));
  trace->SampleBuffer = empty.data();
  trace->SampleHeap = nullptr;
  trace->LoadedPoints = cycles;
  trace->FirstLoaded = 0;
  const bool stored = StoreTrace_DataFile(trace, 0, false, true);
  trace->SampleBuffer = nullptr;
  trace->LoadedPoints = 0;
  Trace_to_TcKind_DialogUt(series, sweep, trace, sequence, true, false);
  if (!stored) WriteAlertLine_TermIO(Txt("Imaging: could not store new Trace."));
  return stored;
}

// In every sweep the first ROI trace after position p is reused, else a
// trace is appended; p becomes the position used in the last sweep.
bool AppendRoiTrace(SeriesRecord* series, StimulationRecord* sequence, StimChannelRecord* camera, int32_t& p,
                    int32_t r, int32_t k, StringRef text) {
  // used starts at p, so a series without sweeps leaves p unchanged.
  int32_t used = p;
  for (int32_t s = 1; s <= Entries(series); ++s) {
    auto* sweep = Child<SweepRecord>(series, s);
    TraceRecord* trace = nullptr;
    // The search starts after p in every sweep, so successive calls take successive ROI traces in
    // each sweep.
    for (int32_t n = p + 1; n <= Entries(sweep) && trace == nullptr; ++n)
      if (IsRoiTrace(Child<TraceRecord>(sweep, n))) {
        trace = Child<TraceRecord>(sweep, n);
        used = n;
      }
    if (trace != nullptr) {
      FillRoiTrace(sweep, trace, sequence, camera, r, k);
      continue;
    }
    void* record = nullptr;
    if (!AddTrace_TreeTools(State_StimBase.Trees.DataTree, sweep, record, 0) || record == nullptr)
      return Fail(text, "Imaging: failed to allocate ROI-trace");
    if (!CreateRoiTrace(series, sweep, static_cast<TraceRecord*>(record), sequence, camera, r, k))
      return Fail(text, "Imaging: failed to create new ROI-trace");
    // An appended trace is the sweep's last entry.
    used = Entries(sweep);
  }
  p = used;
  return true;
}

void DeleteExcessTraces(SeriesRecord* series, int32_t position) {
  for (int32_t s = 1; s <= Entries(series); ++s) {
    auto* sweep = Child<SweepRecord>(series, s);
    // Walked from the end, so deleting an entry does not shift those still to be checked. Only ROI
    // traces at or after position are deleted; other traces stay.
    for (int32_t n = Entries(sweep); n >= position && n >= 1; --n) {
      void* trace = Get_Tree(sweep, n);
      if (IsRoiTrace(static_cast<TraceRecord*>(trace))) Delete_Tree(State_StimBase.Trees.DataTree, trace);
    }
  }
}

bool AppendRoiTraces(SeriesRecord* series, StimulationRecord* sequence, StimChannelRecord* camera, int32_t rois,
                     StringRef text) {
  const PhotometryParameters& p = *Params_Photometry;
  bool enabled[Slots];
  // A wavelength trace needs its Create flag and a nonzero duration for that wavelength's camera
  // segment (3, 6 or 9); ratio and Ca need both the first and second wavelength.
  enabled[0] = p.CreateW1 && DurationNotZero_PhotometryPgf(camera, 3);
  enabled[1] = p.CreateW2 && DurationNotZero_PhotometryPgf(camera, 6);
  enabled[2] = p.CreateW3 && DurationNotZero_PhotometryPgf(camera, 9);
  enabled[3] = p.CreateRatio && enabled[0] && enabled[1];
  enabled[4] = p.CreateCa && enabled[0] && enabled[1];
  // At most six ROIs, matching the six rows of the trace table in CopyImagingDataToTarget; the
  // clamped count is written back to the camera channel.
  rois = std::clamp(rois, 0, 6);
  camera->PhotoRoiCount = rois;
  int32_t position = 0;
  // Traces are laid out ROI by ROI and kind by kind, each call starting after the last position
  // used.
  for (int32_t r = 1; r <= rois; ++r)
    for (int32_t k = 0; k < Slots; ++k)
      if (enabled[k] && !AppendRoiTrace(series, sequence, camera, position, r, k, text)) return false;
  // Everything after the last position used is removed, so with no ROIs or no enabled kind every
  // ROI trace goes.
  DeleteExcessTraces(series, position + 1);
  return true;
}

// The samples of a stored trace as REAL into slot.
float* LoadRoiTrace(SweepRecord* sweep, TraceRecord* trace, int32_t slot, StringRef text) {
  // The buffer is grown when the trace is longer than a slot; growing replaces the whole buffer.
  const int32_t points = trace->DataPoints;
  if ((TempBuffer_Photometry == nullptr || points > TempSlotLength_Photometry) && !CreateTempBuffer_Photometry(points)) {
    Fail(text, "Imaging buffer allocation failed");
    return nullptr;
  }
  // Slots are TempSlotLength_Photometry floats apart, one per trace kind.
  float* destination = TempBuffer_Photometry + size_t(slot) * size_t(TempSlotLength_Photometry);
  if (!LoadRawTrace_DataFile(sweep, trace, State_StimBase.ScratchHeap, points, 0, true, false) ||
      trace->SampleBuffer == nullptr) {
    Fail(text, "Error loading imaging data");
    return nullptr;
  }
  // If fewer points load than the trace holds, the rest of the slot is NaN; the loaded samples are
  // released after the copy.
  const int32_t n = std::min(points, trace->LoadedPoints);
  std::copy(trace->SampleBuffer, trace->SampleBuffer + n, destination);
  std::fill(destination + n, destination + points, std::nanf(""));
  DeallocateTrace_DataFile(trace);
  return destination;
}

bool StoreRoiTrace(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, float* samples, StringRef text) {
  bool useTemp = false;
  // Returns false with text unchanged when the temp-file query fails and the trace is not already
  // in the temp file.
  if (!UseIt_DataTempFile(useTemp) && !trace->InTempFile) return false;
  // The whole trace is written from samples with replace mode 1 and then detached, since samples
  // belongs to the caller.
  trace->SampleBuffer = samples;
  trace->SampleHeap = nullptr;
  trace->LoadedPoints = trace->DataPoints;
  trace->FirstLoaded = 0;
  trace->YRangeValid = false;
  GetTraceYrange_DataFile(trace, samples, trace->DataPoints);
  const bool stored = StoreTrace_DataFile(trace, 1, false, true);
  trace->SampleBuffer = nullptr;
  trace->LoadedPoints = 0;
  if (!stored) return Fail(text, "Error storing imaging data");
  // A trace shown on screen is reloaded so the display shows the new values.
  if (Hook_IsVisible_Display(trace) && !Hook_LoadTrace_Display(series, sweep, trace))
    return Fail(text, "Error reloading imaging data");
  return true;
}

// Copies the whole cycles of the pending values into the ROI traces of the
// target series. written: points written per trace with a buffer table.
bool CopyImagingDataToTarget(SeriesRecord* series, StimulationRecord* sequence, StimChannelRecord* camera,
                             int32_t rois, bool inAcquisition, float* const* buffers, int32_t entries,
                             int32_t& written, StringRef text) {
  RoiTransferRecord& t = Roi_Photometry;
  written = 0;
  t.RoiCount = rois;
  const int32_t F = GetFramesPerCycle_PhotometryPgf(sequence, camera);
  const int32_t C = camera->PhotoCyclesPerSweep;
  // RoiValues holds V = rois * F values per camera cycle; within a cycle, frame w of ROI r sits at
  // w * rois + r. With 2 ROIs and 3 frames V is 6, so cycle i, frame 1, ROI 0 is at 6i + 2. Only
  // whole cycles are consumed; a remainder stays pending for the next call.
  const int32_t V = rois * F;
  if (V <= 0 || C <= 0) return true;
  int32_t available = t.PendingCount / V;
  if (available == 0) return true;
  // An offline transfer builds or reuses its ROI traces once, before its first values are copied.
  if (t.Offline && t.ProcessedCount == 0 && !AppendRoiTraces(series, sequence, camera, rois, text)) return false;

  auto* first = Child<SweepRecord>(series, 1);
  if (first == nullptr) return Fail(text, "no sweep found");
  // Maps ROI row and kind column to the trace's position in the first sweep, decoded from
  // SourceNumber; the same positions are used in every sweep. probe, the first ROI trace, tells
  // which sweep a frame belongs to.
  int32_t table[6][Slots] = {};
  int32_t probe = 0;
  for (int32_t n = 1; n <= Entries(first); ++n) {
    TraceRecord* trace = Child<TraceRecord>(first, n);
    if (!IsRoiTrace(trace)) continue;
    const int32_t kind = trace->SourceNumber - 31;
    table[kind / 5][kind % 5] = n;
    if (probe == 0) probe = n;
  }
  if (probe == 0) return Fail(text, "no ROI trace found");

  int32_t s = 1;
  while (available > 0) {
    // frame counts frames already processed. Each sweep's probe trace gives its first frame, so
    // sweeps are skipped until the frame lies inside one. A missing sweep or probe trace returns
    // true and leaves the rest pending.
    const int32_t frame = t.ProcessedCount / rois;
    SweepRecord* sweep = Child<SweepRecord>(series, s);
    TraceRecord* probeTrace = Child<TraceRecord>(sweep, probe);
    if (probeTrace == nullptr) return true;
    bool skip = false;
    // A sweep that starts after the frame means the sweep holding it is gone. The values are
    // consumed below but not written, and the note reaches the caller in text.
    if (probeTrace->TraceAuxInt3 > frame) {
      SetText(text, "Target sweep of ROI got deleted.");
      skip = true;
    } else {
      while (probeTrace->TraceAuxInt3 + F * C <= frame) {
        sweep = Child<SweepRecord>(series, ++s);
        probeTrace = Child<TraceRecord>(sweep, probe);
        if (probeTrace == nullptr) return true;
      }
    }
    // cycle is the position inside the sweep, and n never crosses the sweep end: with 50 cycles,
    // 48 done and 5 available, 2 go here and 3 into the next sweep on the next pass.
    const int32_t cycle = (t.ProcessedCount / V) % C;
    const int32_t n = std::min(available, C - cycle);
    if (!skip) {
      // True only for the sweep being acquired now.
      const bool direct = inAcquisition && sweep == AqDescr_StimRun.Sweep;
      for (int32_t r = 0; r < rois && r < 6; ++r) {
        float* written3[Slots] = {};
        TraceRecord* traces[Slots] = {};
        for (int32_t w = 0; w < Slots; ++w) traces[w] = table[r][w] > 0 ? Child<TraceRecord>(sweep, table[r][w]) : nullptr;
        // Chooses where a kind's n points go: the chunk buffer named by the trace's DisplayIndex
        // (which also sets written), the loaded samples of the live sweep, or the trace loaded
        // from file into its temp slot. A trace shorter than cycle + n, or with no usable target,
        // is skipped. Only a failed file load makes the whole copy fail.
        auto destination = [&](int32_t w, TraceRecord* trace, bool& fromFile) -> float* {
          fromFile = false;
          if (trace->DataPoints < cycle + n) return nullptr;
          if (direct && buffers != nullptr) {
            // The chunk's table points at where the trace's next points go.
            const int32_t index = trace->DisplayIndex;
            if (index < 0 || index >= entries || buffers[index] == nullptr) return nullptr;
            written = n;
            return buffers[index];
          }
          if (direct) {
            if (trace->SampleBuffer == nullptr || trace->LoadedPoints < cycle + n) return nullptr;
            return trace->SampleBuffer + cycle;
          }
          fromFile = true;
          float* slot = LoadRoiTrace(sweep, trace, w, text);
          return slot == nullptr ? nullptr : slot + cycle;
        };
        // Wavelength values minus their backgrounds; only frames that the camera cycle has are
        // read.
        for (int32_t w = 0; w < 3 && w < F; ++w) {
          if (traces[w] == nullptr) continue;
          bool fromFile = false;
          float* d = destination(w, traces[w], fromFile);
          if (d == nullptr) {
            if (fromFile) return false;
            continue;
          }
          const double background = w == 0   ? Params_Photometry->Background1
                                    : w == 1 ? Params_Photometry->Background2
                                             : Params_Photometry->Background3;
          for (int32_t i = 0; i < n; ++i) d[i] = float(t.RoiValues[w * rois + r + i * V] - background);
          written3[w] = d;
          // File-backed traces are stored whole, from the start of the slot.
          if (fromFile && !StoreRoiTrace(series, sweep, traces[w], d - cycle, text)) return false;
        }
        // Ratio and Ca need both the first and second wavelength written in this pass.
        if (written3[0] == nullptr || written3[1] == nullptr) continue;
        for (int32_t w = 3; w < Slots; ++w) {
          if (traces[w] == nullptr) continue;
          bool fromFile = false;
          float* d = destination(w, traces[w], fromFile);
          if (d == nullptr) {
            if (fromFile) return false;
            continue;
          }
          if (w == 3)
            for (int32_t i = 0; i < n; ++i) d[i] = written3[0][i] / written3[1][i];
          else
            ComputeCa_Photometry(written3[0], written3[1], d, n);
          if (fromFile && !StoreRoiTrace(series, sweep, traces[w], d - cycle, text)) return false;
        }
      }
    }
    // Consumed values are dropped from the front even when the sweep was skipped, so
    // ProcessedCount keeps counting every value received.
    const int32_t consumed = n * V;
    available -= n;
    t.PendingCount -= consumed;
    t.ProcessedCount += consumed;
    std::memmove(t.RoiValues, t.RoiValues + consumed, size_t(t.PendingCount) * sizeof(float));
  }
  return true;
}

// A target that cannot be found is not an error here: the values stay pending and true is
// returned. A note left in text after success, such as a deleted sweep, is shown as an alert.
bool ProcessPending(bool inAcquisition, float* const* buffers, int32_t entries, int32_t& written) {
  written = 0;
  RoiTransferRecord& t = Roi_Photometry;
  if (!On() || t.PendingCount <= 0) return true;
  char text[128] = "";
  Target target;
  if (!GetTargetPtrs(t.TargetGroup, t.TargetSeries, target, text)) return true;
  if (!CopyImagingDataToTarget(target.series, target.sequence, target.camera, target.camera->PhotoRoiCount,
                               inAcquisition, buffers, entries, written, text)) {
    WriteAlertLine_TermIO(text);
    written = 0;
    return false;
  }
  if (text[0] != 0) WriteAlertLine_TermIO(text);
  return true;
}

// ---- Histogram series -----------------------------------------------------

bool HistoCreateSeries(int32_t a, int32_t b, int32_t perSweep, int32_t binWidth, int32_t bins, StringRef text) {
  // The histogram series comes from the series the request run is on. It is appended to the last
  // group, after non-stored entries are removed from that group.
  auto* source = static_cast<SeriesRecord*>(Reload_SeriesPtr_Photometry);
  if (source == nullptr) return Fail(text, "Source series is NIL !");
  TreeHandle& trees = State_StimBase.Trees;
  void* root = trees.DataRoot;
  auto* group = root == nullptr ? nullptr : static_cast<GroupRecord*>(SearchLast_Tree(root, 1));
  if (group == nullptr) return Fail(text, "There is no Group in the Tree !");
  bool changed = false;
  RemoveNonStored_FileIO(group, changed, true);
  void* record = nullptr;
  if (!AddSeries_TreeTools(trees.DataTree, group, record, 0) || record == nullptr)
    return Fail(text, "Adding series failed !");
  auto* series = static_cast<SeriesRecord*>(record);
  const std::string label = "Histo" + std::to_string(a) + "_" + std::to_string(b);
  Assign_Strings(series->Label, Txt(label));
  // The page width is the whole histogram span, bins times binWidth.
  series->PageWidth = double(binWidth) * double(bins);
  series->Time = source->Time;
  series->NumberSweeps = 0;
  // A new stimulus entry is made for the series. On failure the records already created are
  // deleted, so no half-built series stays.
  auto* stim = trees.StimTree == nullptr ? nullptr
                                         : static_cast<StimulationRecord*>(Create_Tree(trees.StimTree, trees.StimRoot));
  if (stim == nullptr) {
    void* doomed = series;
    Delete_Tree(trees.DataTree, doomed);
    return Fail(text, "Adding stimulus failed !");
  }
  FillDefaultStimulation_PgfPool(stim, Txt(label));
  stim->SampleInterval = binWidth;
  stim->NumberSweeps = 0;
  // One virtual channel per histogram of a sweep, each with one segment spanning all bins.
  for (int32_t c = 1; c <= perSweep; ++c) {
    auto* channel = static_cast<StimChannelRecord*>(Create_Tree(trees.StimTree, stim));
    auto* segment = channel == nullptr ? nullptr : static_cast<StimSegmentRecord*>(Create_Tree(trees.StimTree, channel));
    if (segment == nullptr) {
      void* doomed = series;
      Delete_Tree(trees.DataTree, doomed);
      void* doomedStim = stim;
      Delete_Tree(trees.StimTree, doomedStim);
      return Fail(text, "Adding channel failed !");
    }
    FillDefaultChannel_PgfPool(channel);
    channel->DacMode = ModeOff_Stim;
    channel->DacChannel = 0;
    channel->StimToDac = 0;
    channel->AdcMode = ModeVirtual_Stim;
    channel->AdcChannel = 0;
    Clear_Strings(channel->AdcUnit);
    FillDefaultStimSegment_PgfPool(stim, segment);
    segment->Duration = double(binWidth) * double(bins);
  }
  // These pointers let later blocks, and TerminateReloading_Photometry, find the running histogram
  // transfer.
  Histo_SeriesPtr_Photometry = series;
  Histo_SeqPtr_Photometry = stim;
  return true;
}

bool HistoAddSweep(SweepRecord*& sweep, StringRef text) {
  auto* series = static_cast<SeriesRecord*>(Histo_SeriesPtr_Photometry);
  auto* stim = static_cast<StimulationRecord*>(Histo_SeqPtr_Photometry);
  void* record = nullptr;
  if (!AddSweep_TreeTools(State_StimBase.Trees.DataTree, series, record, 0) || record == nullptr)
    return Fail(text, "Adding sweep failed !");
  sweep = static_cast<SweepRecord*>(record);
  // The sweep refers to the histogram stimulus by its entry number, and the series and stimulus
  // sweep counts move together.
  sweep->StimCount = GetEntry_Tree(stim);
  sweep->Time = series->Time;
  series->NumberSweeps += 1;
  stim->NumberSweeps += 1;
  return true;
}

bool HistoAddTrace(SweepRecord* sweep, int32_t binWidth, double range, TraceRecord*& trace, StringRef text) {
  void* record = nullptr;
  if (!AddTrace_TreeTools(State_StimBase.Trees.DataTree, sweep, record, 0) || record == nullptr)
    return Fail(text, "Adding trace failed !");
  trace = static_cast<TraceRecord*>(record);
  Assign_Strings(trace->Label, Txt("ROI_" + std::to_string(trace->TraceCount)));
  trace->DataKind |= ComputedTrace_Pulsed;
  trace->DataFormat = 2;
  trace->ADChannel = 1;
  trace->DAChannel = 1;
  trace->SourceKind = ModeVirtual_Stim;
  Clear_Strings(trace->XUnit);
  Clear_Strings(trace->YUnit);
  trace->XInterval = binWidth;
  trace->YRange = range;
  Trace_to_TcKind_DialogUt(Histo_SeriesPtr_Photometry, sweep, trace, Histo_SeqPtr_Photometry, true, false);
  return true;
}

// ---- Receiver hooks -------------------------------------------------------

bool SetSeriesRoiHook(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset, int32_t count,
                      const float* values, StringRef text) {
  return ImagingSetSeriesROI_Photometry(group, series, offline, rois, offset, count, values, text);
}

bool SetHistoHook(int32_t a, int32_t b, int32_t total, int32_t first, int32_t perSweep, int32_t count,
                  int32_t binWidth, int32_t bins, double range, const int32_t* data, StringRef text) {
  return ImagingSetHisto_Photometry(a, b, total, first, perSweep, count, binWidth, bins, range, data, text);
}

}  // namespace

// Receives one block of ROI values. Values are copied to the target traces at once unless
// acquisition runs; then they wait for ImagingProcessData_Photometry or
// ImagingProcessChunk_Photometry.
bool ImagingSetSeriesROI_Photometry(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset,
                                    int32_t count, const float* values, StringRef text) {
  RoiTransferRecord& t = Roi_Photometry;
  if (DebugMode_Photometry >= 1)
    Note("ImagingSetSeriesROI " + std::to_string(rois) + ", " + std::to_string(offset) + ", " +
         std::to_string(count) + " - " + std::to_string(t.ProcessedCount) + ", " + std::to_string(t.ReceivedCount) +
         ", " + std::to_string(t.PendingCount));
  Clear_Strings(text);
  if (!On()) return Fail(text, "not active");
  // Group 0 with series 0 drops all pending values.
  if (group == 0 && series == 0) {
    t.PendingCount = 0;
    return true;
  }
  Target target;
  if (!GetTargetPtrs(group, series, target, text)) return false;
  // Offline blocks are refused during acquisition.
  if (Acquiring() && offline) return Fail(text, "offline while acquiring");
  // A continuing block must match group, series, ROI count and offline flag, and must start where
  // the last one ended: after 120 values the next offset must be 120. An offset of 0 or below
  // starts a new transfer and resets every count.
  if (offset > 0) {
    if (t.TargetGroup != group) return Fail(text, "group conflict");
    if (t.TargetSeries != series) return Fail(text, "series conflict");
    if (t.RoiCount != rois) return Fail(text, "ROI count conflict");
    if (t.Offline != offline) return Fail(text, "offline conflict");
    if (t.ReceivedCount != offset) return Fail(text, "offset conflict");
  } else {
    t.TargetGroup = group;
    t.TargetSeries = series;
    t.RoiCount = rois;
    t.Offline = offline;
    t.PendingCount = t.ProcessedCount = t.ReceivedCount = 0;
    StoreParams_Photometry(target.series);
  }
  // Checked in 64 bits so a large count cannot wrap; negative counts are refused.
  if (count < 0 || int64_t(t.PendingCount) + count > MaxPending_Photometry) return Fail(text, "buffer overflow");
  std::copy(values, values + count, t.RoiValues + t.PendingCount);
  t.PendingCount += count;
  t.ReceivedCount += count;
  if (!Acquiring()) {
    int32_t written = 0;
    if (!CopyImagingDataToTarget(target.series, target.sequence, target.camera, rois, false, nullptr, 0, written,
                                 text))
      return false;
  }
  return true;
}

// Handles pending values with no chunk buffers, so only loaded or file-backed traces are written.
bool ImagingProcessData_Photometry(bool inAcquisition) {
  if (DebugMode_Photometry >= 1) Note("ImagingProcessData  " + std::to_string(Roi_Photometry.PendingCount));
  int32_t written = 0;
  return ProcessPending(inAcquisition, nullptr, 0, written);
}

// Returns the points written per trace into the chunk buffers, 0 on failure or when nothing went
// to them.
int32_t ImagingProcessChunk_Photometry(float* const* buffers, int32_t entries) {
  int32_t written = 0;
  if (!ProcessPending(true, buffers, entries, written)) written = 0;
  const RoiTransferRecord& t = Roi_Photometry;
  if (DebugMode_Photometry >= 1)
    Note(written > 0 ? "ImagingProcessChunk  " + std::to_string(written) + ", " + std::to_string(t.ProcessedCount) +
                           ", " + std::to_string(t.ReceivedCount) + ", " + std::to_string(t.PendingCount)
                     : std::string("ImagingProcessChunk  0"));
  return written;
}

// Each sweep's simulated values start again from the first.
void ImagingSweepStart_Photometry() { DebugRoi_Photometry.ProcessedCount = 0; }

// Receives count histograms of bins values each, starting at index first out of total. first 0
// creates a new Histo series, and later blocks append to its last sweep. A new sweep begins at
// each index divisible by perSweep: total 6 with perSweep 3 gives sweeps at 0 and 3.
bool ImagingSetHisto_Photometry(int32_t a, int32_t b, int32_t total, int32_t first, int32_t perSweep, int32_t count,
                                int32_t binWidth, int32_t bins, double range, const int32_t* data, StringRef text) {
  RoiTransferRecord& t = Roi_Photometry;
  if (DebugMode_Photometry >= 1)
    Note("ImagingSetHisto " + std::to_string(total) + ", " + std::to_string(first) + ", " + std::to_string(count) +
         " - " + std::to_string(t.ProcessedCount) + ", " + std::to_string(t.ReceivedCount) + ", " +
         std::to_string(t.PendingCount));
  if (!On()) return Fail(text, "not active");
  if (Acquiring()) return Fail(text, "acquiring");
  Clear_Strings(text);
  if (perSweep < 1 || bins < 1 || count < 0) return Fail(text, "bad histogram counts");
  if (first == 0 && !HistoCreateSeries(a, b, perSweep, binWidth, bins, text)) return false;
  // A block that continues a transfer needs the series its first block made.
  auto* series = static_cast<SeriesRecord*>(Histo_SeriesPtr_Photometry);
  if (series == nullptr) return Fail(text, "no histogram series");
  // Continuing blocks write into the series' last sweep.
  SweepRecord* sweep = Child<SweepRecord>(series, Entries(series));
  std::vector<float> samples(static_cast<size_t>(bins));
  int32_t index = first, left = count;
  const int32_t* block = data;
  while (left > 0 && index < total) {
    if (index % perSweep == 0 && !HistoAddSweep(sweep, text)) return false;
    if (sweep == nullptr) return Fail(text, "Adding sweep failed !");
    TraceRecord* trace = nullptr;
    if (!HistoAddTrace(sweep, binWidth, range, trace, text)) return false;
    // Bin counts are stored as floats through one reused buffer, which is detached after each
    // store.
    for (int32_t i = 0; i < bins; ++i) samples[size_t(i)] = float(block[i]);
    trace->DataPoints = bins;
    trace->SampleBuffer = samples.data();
    trace->SampleHeap = nullptr;
    trace->LoadedPoints = bins;
    trace->FirstLoaded = 0;
    bool useTemp = false;
    UseIt_DataTempFile(useTemp);
    trace->InTempFile = useTemp;
    GetTraceYrange_DataFile(trace, samples.data(), bins);
    const bool stored = StoreTrace_DataFile(trace, 0, false, true);
    trace->SampleBuffer = nullptr;
    trace->LoadedPoints = 0;
    if (!stored) {
      char title[64] = "";
      GetTitle_Photometry(title);
      return Fail(text, std::string(title, size_t(Length_Strings(title))) + ": could not store Trace");
    }
    block += bins;
    ++index;
    --left;
  }
  // Progress is reported in histograms: done in ProcessedCount, left in PendingCount, with
  // RoiCount set to the number per sweep.
  t.RoiCount = perSweep;
  t.ProcessedCount = index;
  t.PendingCount = total - index;
  return true;
}

// Resets the simulated record to one ROI of group 1 and series 1 with 8 pending values, and fills
// RoiValues with 0 to 255.
void FillDebugData_Photometry() {
  RoiTransferRecord& d = DebugRoi_Photometry;
  std::memset(&d, 0, sizeof d);
  d.TargetGroup = d.TargetSeries = d.RoiCount = 1;
  d.PendingCount = 8;
  for (int32_t i = 0; i < 256; ++i) d.RoiValues[i] = float(i);
}

// Simulates the imaging program for one sweep. It works out how many values are due by now and
// feeds those not yet sent, as counted by counter. They go straight into
// ImagingSetSeriesROI_Photometry or, at debug level 3, back through the link as an Echo command.
void AddDebugData_Photometry(void* groupRecord, void* seriesRecord, void* sweepRecord, StimulationRecord* sequence,
                             bool offline, int32_t& counter) {
  auto* group = static_cast<GroupRecord*>(groupRecord);
  auto* series = static_cast<SeriesRecord*>(seriesRecord);
  auto* sweep = static_cast<SweepRecord*>(sweepRecord);
  if (group == nullptr || series == nullptr || sweep == nullptr) return;
  StimChannelRecord* camera = CameraChannel_Photometry(sequence);
  double L = 0.0;
  if (camera == nullptr || !GetCycleLength_PhotometryPgf(sequence, camera, false, L) || !(L > 0.0)) return;
  const bool live = !offline;
  // Live data use the acquisition sweep's start time, and a live sweep without a start time yields
  // nothing.
  const double start = live && sweep == AqDescr_StimRun.Sweep ? AqDescr_StimRun.SweepStartTime : sweep->Time;
  if (live && !(start > 0.0)) return;
  const int32_t F = GetFramesPerCycle_PhotometryPgf(sequence, camera);
  const int32_t C = camera->PhotoCyclesPerSweep;
  int32_t done = C;
  double elapsed = L * C;
  if (live) {
    // Half a sample interval is added before whole cycles are counted, capped at the sweep's
    // cycles; offline every cycle counts.
    elapsed = GetTime_RealTime() - start + 0.5 * sequence->SampleInterval;
    done = std::min(C, int32_t(std::trunc(elapsed / L)));
  }
  RoiTransferRecord& d = DebugRoi_Photometry;
  int32_t R = camera->PhotoRoiCount;
  if (offline) {
    // Offline, the ROI count is chosen at the first sweep with counter 0 (3 when the camera has
    // fewer than 3 ROIs, else 2), and later sweeps reuse it.
    if (counter == 0 && GetEntry_Tree(sweep) == 1) d.RoiCount = camera->PhotoRoiCount < 3 ? 3 : 2;
    R = d.RoiCount;
  }
  // Example: 2 frames, 10 cycles, 3 ROIs and 4 cycles done make 24 values due; with counter 10
  // this call sends 14, starting at offset (SweepCount - 1) * 60 + 10.
  const int32_t offset = (sweep->SweepCount - 1) * F * C * R + counter;
  int32_t n = done * R * F - counter;
  int32_t source = counter;
  // When counter plus the new values pass 256, the values are taken from the start of RoiValues.
  if (n + counter > 256) {
    Note("AddDebugData        data overflow");
    source = 0;
  }
  // The simulated values are the 256 of RoiValues: a block never reads past them.
  n = std::min(n, 256 - source);
  if (n <= 0) return;
  Note("AddDebugData        " + std::to_string(counter) + ", " + std::to_string(C) + ", " + std::to_string(done) +
       ", " + Num(L) + ", " + Num(elapsed) + " - " + std::to_string(R) + ", " + std::to_string(offset) + ", " +
       std::to_string(n) + ", " + std::to_string(source));
  counter += n;
  // The Echo line carries the native byte-order flag and 8n hex characters for the 4n bytes of n
  // floats.
  const bool little = std::endian::native == std::endian::little;
  if (DebugMode_Photometry == 3) {
    std::string line = "Echo ImagingSetSeriesROI " + std::to_string(group->GroupCount) + "," +
                       std::to_string(series->SeriesCount) + "," + (offline ? "1" : "0") + "," + std::to_string(R) +
                       "," + std::to_string(offset) + "," + std::to_string(n) + "," + (little ? "1" : "0") + "," +
                       std::to_string(8 * n) + ",";
    std::vector<char> block(size_t(8 * n + 1), 0);
    StringRef ref(block.data(), int32_t(block.size()) - 1);
    CharToBinhex_BatchComm(reinterpret_cast<const uint8_t*>(d.RoiValues + source), ref, 4 * n);
    line += std::string(block.data(), size_t(Length_Strings(ref)));
    Send(line, false);
    return;
  }
  // The receiver's note text is not shown.
  char text[128] = "";
  ImagingSetSeriesROI_Photometry(group->GroupCount, series->SeriesCount, offline, R, offset, n,
                                 d.RoiValues + source, text);
}

void WriteStatus_Photometry(ConstStringRef text) {
  if (DebugMode_Photometry < 1) return;
  static const char* const states[] = {"   reload_done  ", "   reload_start ", "   reload_wait  ", "   reload_next  "};
  const int32_t state = Reload_Operation_Photometry;
  std::string line(text.Chars, size_t(Length_Strings(text)));
  line += state >= 0 && state <= 3 ? states[state] : "   reload_???   ";
  Note(line);
}

// Makes the link's receiver call the functions above for ROI and histogram blocks.
void InstallReceiver_Photometry() {
  Hook_ImagingSetSeriesROI_Photometry = SetSeriesRoiHook;
  Hook_ImagingSetHisto_Photometry = SetHistoHook;
}
