// The imaging program's side of photometry: launching it, the commands this
// program sends it over the batch link, the acquisition's questions whether
// its frames are in, and the version exchange.

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "appenv/Alert.h"
#include "configdialogs/SetupDialog.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "display/CursorUt.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryImagingInternal.h"
#include "photometry/PhotometryPgf.h"
#include "platform/sys/SysServices.h"
#include "protocols/ProtRunProcs.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "remote/StelCommIO.h"
#include "remote/StelCommProcs.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"
#include "storage/Tree.h"

using namespace imaging;

// Roi_Photometry keeps the frame tallies (ReceivedCount, ProcessedCount, PendingCount) that
// acquisition compares against expected totals. It is zeroed in InitImaging_Photometry, and
// PendingCount is cleared on stop and on termination.
RoiTransferRecord Roi_Photometry;
RoiTransferRecord DebugRoi_Photometry;
// Mode 0 until ImagingStart_Photometry succeeds, which sets 1; a rejected version sets it back to
// 0.
uint8_t ImagingCommMode_Photometry = 0;
// Set to the present time plus 10 s when the imaging program is started.
double ImagingReadTime_Photometry = 0.0;
uint8_t DebugMode_Photometry = 0;

namespace imaging {

// Imaging counts as active whenever ImagingKind is nonzero. The public entries below return early
// when it is not.
bool On() { return Settings_Setup.ImagingKind != 0; }

void Note(const std::string& text) { WriteLine_TermIO(Txt(text)); }

// The start command passes replace as false, while the break and target-selected commands pass
// true.
void Send(const std::string& line, bool replace) {
  WriteToOutFile_StelCommIO(Txt(line), replace, State_StimBase.CommTarget);
}

std::string Num(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Commands wrap names and paths in double quotes and end at a line end, so a string containing
// either character would corrupt the command and is refused instead.
bool Quotable(const std::string& text) {
  return text.find_first_of("\"\r\n") == std::string::npos;
}

// Empty when no data file is open. Only an extension in the last path component is removed:
// "/a/b.c/file.dat" becomes "/a/b.c/file", while "/a/b.c/file" stays as it is because its dot lies
// before the last slash.
std::string DataPathWithoutExtension() {
  const TreeHandle& t = State_StimBase.Trees;
  if (!t.DataFile.open) return std::string();
  std::string path(t.FilePath, size_t(Length_Strings(t.FilePath)));
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path;
}

// Finds the stimulation sequence from the sweep's StimCount. A null sweep or a missing stimulation
// tree gives null.
StimulationRecord* SweepSequence(SweepRecord* sweep) {
  if (sweep == nullptr || State_StimBase.Trees.StimRoot == nullptr) return nullptr;
  return Sequence_Stim(State_StimBase.Trees.StimRoot, sweep->StimCount);
}

}  // namespace imaging

// Returns the channel whose DA target is Imaging_Stim, or null when the sequence has none; the
// position found is discarded.
StimChannelRecord* CameraChannel_Photometry(StimulationRecord* sequence) {
  StimChannelRecord* channel = nullptr;
  int32_t position = 0;
  GetTargetDASource_PhotometryPgf(sequence, Imaging_Stim, channel, position);
  return channel;
}

namespace {

// "ImagingName.On" names the program; without it, "Imaging".
std::string ImagingProgramName() {
  // Trailing spaces and line ends are stripped. A file whose first line is blank yields an empty
  // name, in which case ImagingStart_Photometry launches nothing.
  char line[256] = "";
  if (!Exists_TellTaleFile(Txt("ImagingName.On"))) return "Imaging";
  FirstLine_TellTaleFile(Txt("ImagingName.On"), line);
  std::string name(line, size_t(Length_Strings(line)));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\r' || name.back() == '\n')) name.pop_back();
  return name;
}

// Returns false only when askQuit is set and the user picks Quit, which aborts the start. Answer 3
// deactivates imaging but still returns true, so the caller goes on. Without askQuit, no Quit
// button is offered.
bool LaunchFailed(const std::string& name, bool askQuit) {
  std::string message = "Application \"" + name + "\" failed to start.";
  if (askQuit) message += "\n\nDo you want to stop imaging extension or quit?";
  const int32_t answer = Choice_Alert(Txt(message), askQuit ? Txt("Quit") : Txt(""), Txt(""),
                                      Txt("Stop Imaging"), 3);
  if (answer == 1 && askQuit) return false;
  if (answer == 3) DeactivateImaging_SetupDialog();
  return true;
}

// Frames per cycle, cycles per sweep and regions of the camera channel.
struct CameraCounts {
  int32_t F = 0, C = 0, R = 0;
};

// The camera must not be null; every caller checks this first.
CameraCounts Counts(StimulationRecord* sequence, StimChannelRecord* camera) {
  CameraCounts k;
  k.F = GetFramesPerCycle_PhotometryPgf(sequence, camera);
  k.C = camera->PhotoCyclesPerSweep;
  k.R = camera->PhotoRoiCount;
  return k;
}

// Expected frames = regions × frames per cycle × cycles, computed in 64 bits, times the current
// sweep number (at least 1). For example, 2 × 4 × 10 = 80 per sweep, so 240 by sweep 3. A missing
// camera or zero regions counts as done, so acquisition never waits for frames that cannot come.
bool AllFramesAcquired(bool useProcessed) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  StimChannelRecord* camera = CameraChannel_Photometry(d.PoolStim);
  if (camera == nullptr) return true;
  const CameraCounts k = Counts(d.PoolStim, camera);
  const int64_t perSweep = int64_t(k.R) * k.F * k.C;
  const int32_t sweepCount = d.Sweep != nullptr && d.Sweep->SweepCount > 0 ? d.Sweep->SweepCount : 1;
  const int64_t expected = int64_t(sweepCount) * perSweep;
  if (expected < 1) {
    if (DebugMode_Photometry >= 1)
      Note("ImagingAllFramesAcquired " + std::to_string(k.R) + ", " + std::to_string(k.C) + ", " +
           std::to_string(perSweep) + " => no ROIs ");
    return true;
  }
  const RoiTransferRecord& r = Roi_Photometry;
  const bool done = (useProcessed ? r.ProcessedCount : r.ReceivedCount) >= expected;
  if (DebugMode_Photometry >= 1)
    Note("ImagingAllFramesAcquired " + std::to_string(k.R) + ", " + std::to_string(k.C) + ", " +
         std::to_string(perSweep) + ", " + std::to_string(expected) + " - " + std::to_string(r.ProcessedCount) +
         ", " + std::to_string(r.ReceivedCount) + ", " + std::to_string(r.PendingCount) +
         (done ? " => all acquired " : " => not finished "));
  return done;
}

// Adapters matching the hook signatures. TargetSelectedHook passes no trace and time 0, which
// selects the first frame of the current sweep.
void TargetSelectedHook(void*, int32_t, int32_t) { ImagingTargetSelected_Photometry(nullptr, 0.0); }
bool SendStartHook(StimulationRecord* sequence) { return ImagingSendStartCommand_Photometry(sequence); }
bool ProcessDataHook(bool inAcquisition) { return ImagingProcessData_Photometry(inAcquisition); }
bool SweepAcquiredHook(bool useProcessed) { return ImagingSweepAcquired_Photometry(useProcessed); }
bool UseForImagingHook(StimulationRecord* sequence) { return UseForImaging_Photometry(sequence); }
double TraceWavelengthHook(TraceRecord* trace, int32_t sweep, void* stimulation) {
  return ImagingTraceWavelength_Photometry(trace, sweep, static_cast<StimulationRecord*>(stimulation));
}
int32_t ProcessChunkHook(float* const* buffers, int32_t entries) {
  return ImagingProcessChunk_Photometry(buffers, entries);
}

}  // namespace

// Returns true at once when imaging is off. The 1024-entry buffer is allocated first, and its
// failure aborts the start.
bool ImagingStart_Photometry(bool askQuit) {
  if (!On()) return true;
  if (!CreateTempBuffer_Photometry(1024)) {
    OK_Alert(Txt("Cannot start Imaging: buffer allocation failed"));
    return false;
  }
  const std::string name = ImagingProgramName();
  if (!name.empty()) {
    char full[256];
    Assign_Strings(full, Txt(name + ".app"));
    char extended[256] = "";
    ExtendFileName_IOBase(full, extended);
    // A failed launch returns false only if the user chose Quit in LaunchFailed.
    if (!ApplicationStart(extended, "", true) && !LaunchFailed(name, askQuit)) return false;
  }
  ImagingReadTime_Photometry = GetTime_RealTime() + 10.0;
  ImagingCommMode_Photometry = 1;
  return true;
}

// A sequence is used for imaging only when its camera channel has at least one region.
bool UseForImaging_Photometry(StimulationRecord* sequence) {
  StimChannelRecord* camera = CameraChannel_Photometry(sequence);
  return camera != nullptr && camera->PhotoRoiCount > 0;
}

// Sends the sequence name, the frame count, the group number, the number of the series about to be
// stored, and the data path (empty when not storing). Regions are not part of the frame count: 5
// sweeps × 10 cycles × 4 frames gives 200.
bool ImagingSendStartCommand_Photometry(StimulationRecord* sequence) {
  StimChannelRecord* camera = CameraChannel_Photometry(sequence);
  if (camera == nullptr) return false;
  if (!On()) {
    WriteAlertLine_TermIO(Txt("Stimulus for Imaging: Imaging not active, acquiring without."));
    return false;
  }
  const std::string name(sequence->EntryName, size_t(Length_Strings(sequence->EntryName)));
  const std::string path = Storing_FileIO() ? DataPathWithoutExtension() : std::string();
  if (!Quotable(name) || !Quotable(path)) {
    WriteAlertLine_TermIO(Txt("Imaging: a name or path holding a double quote or line end is not sent."));
    return false;
  }
  if (DebugMode_Photometry == 3)
    Send("Echo ImagingPrimeSeq \"" + name + "\", ROI=" + std::to_string(camera->PhotoRoiCount), false);
  void* root = State_StimBase.Trees.DataRoot;
  auto* group = root == nullptr ? nullptr : static_cast<GroupRecord*>(SearchLast_Tree(root, 1));
  if (group == nullptr) return false;
  int32_t n = Entries_Tree(group);
  while (n >= 1 && !GetStore_Tree(Get_Tree(group, n))) --n;
  const CameraCounts k = Counts(sequence, camera);
  const int64_t frames = int64_t(sequence->NumberSweeps) * k.C * k.F;
  Send("ImagingStartSeq \"" + name + "\", " + std::to_string(frames) + ", " + std::to_string(group->GroupCount) +
           ", " + std::to_string(n + 1) + ", \"" + path + "\"",
       false);
  return true;
}

void ImagingStopAcquisition_Photometry() {
  if (!On()) return;
  Roi_Photometry.PendingCount = 0;
  Send("ImagingBreak", true);
}

// Default answer 2 is Stop. A successful restart keeps imaging active and returns. A failed
// restart asks again, where only Quit changes the outcome. Quit first runs the shutdown check, and
// imaging is then deactivated as well.
void ImagingTerminated_Photometry() {
  if (!On()) return;
  enum { Quit, Stop, Restart } choice = Stop;
  const int32_t answer = Choice_Alert(Txt("Imaging program terminated. Do you want:"), Txt("Quit"),
                                      Txt("Stop Imaging"), Txt("Restart Imaging"), 2);
  if (answer == 1) choice = Quit;
  if (answer == 3) choice = Restart;
  if (choice == Restart) {
    choice = Stop;
    if (!ImagingStart_Photometry(false)) {
      const int32_t again =
          Choice_Alert(Txt("Imaging failed to restart. Do you want:"), Txt("Quit"), Txt("Stop Imaging"), Txt(""), 2);
      if (again == 1) choice = Quit;
    } else {
      Roi_Photometry.PendingCount = 0;
      return;
    }
  }
  if (choice == Quit) Hook_VerifyShutdown_MainMenus();
  DeactivateImaging_SetupDialog();
  Roi_Photometry.PendingCount = 0;
}

// True when imaging is off, when no sweep is running, once all frames are counted, or once the
// deadline passes. The deadline is sweep start + sweep length + WaitPeriod; for example, 100.0 +
// 2.5 + 1.0 gives true from 103.5 s on.
bool ImagingSweepAcquired_Photometry(bool useProcessed) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!On() || d.Sweep == nullptr || d.PoolStim == nullptr || AllFramesAcquired(useProcessed)) return true;
  const int32_t sweepNumber = d.Sweep->SweepCount > 0 ? d.Sweep->SweepCount : 1;
  const double length = SweepLength_StimDecode(sweepNumber, d.PoolStim);
  const double deadline = d.SweepStartTime + length + Params_Photometry->WaitPeriod;
  const double now = GetTime_RealTime();
  const bool done = deadline <= now;
  if (DebugMode_Photometry >= 1)
    Note("ImagingSweepAcquired: " + Num(now) + " - " + Num(deadline) + " = " + Num(d.SweepStartTime) + " + " +
         Num(length) + " => " + (done ? "TRUE" : "FALSE"));
  return done;
}

bool ImagingSeriesAcquired_Photometry() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!On() || d.Sweep == nullptr || d.PoolStim == nullptr) return true;
  // False during a break. Otherwise the series is complete only when the last sweep number is
  // reached and all processed frames are in.
  if (State_StimBase.ControlStatus == StatusBreak_StimBase) return false;
  return d.Sweep->SweepCount >= d.PoolStim->NumberSweeps && AllFramesAcquired(true);
}

void ImagingTargetSelected_Photometry(TraceRecord* trace, double time) {
  const TreeHandle& t = State_StimBase.Trees;
  if (!On() || t.Group == nullptr || t.Series == nullptr) return;
  auto* group = reinterpret_cast<GroupRecord*>(t.Group);
  auto* series = reinterpret_cast<SeriesRecord*>(t.Series);
  auto* sweep = reinterpret_cast<SweepRecord*>(t.Sweep);
  StimulationRecord* sequence = reinterpret_cast<StimulationRecord*>(t.Stimulation);
  // The sequence comes from the selected stimulation node, else from the selected sweep, else from
  // the first sweep of the series.
  if (sequence == nullptr && sweep != nullptr) sequence = SweepSequence(sweep);
  if (sequence == nullptr) {
    auto* first = static_cast<SweepRecord*>(Get_Tree(series, 1));
    sequence = SweepSequence(first);
  }
  StimChannelRecord* camera = CameraChannel_Photometry(sequence);
  double cycle = 0.0;
  // Writing !(cycle > 0.0) also rejects a NaN cycle length.
  if (camera == nullptr || !GetCycleLength_PhotometryPgf(sequence, camera, false, cycle) || !(cycle > 0.0)) return;
  const CameraCounts k = Counts(sequence, camera);
  int64_t frame = 0;
  if (sweep != nullptr) {
    // For example, sweep 2 with F 3 and C 10, time 0.45 and cycle 0.1 gives 30 + 4 × 3 = 42. An
    // imaging trace in slot 2 moves this to 44.
    frame = int64_t(sweep->SweepCount - 1) * k.F * k.C + int64_t(std::trunc(time / cycle)) * k.F;
    if (IsImagingTrace_Photometry(trace)) {
      const int32_t slot = (trace->SourceNumber - 31) % 5;
      if (slot == 1 || slot == 2) frame += slot;
    }
  }
  const std::string path = DataPathWithoutExtension();
  if (!Quotable(path)) {
    WriteAlertLine_TermIO(Txt("Imaging: a name or path holding a double quote or line end is not sent."));
    return;
  }
  Send("ImagingTargetSelected " + std::to_string(frame) + ", " + std::to_string(group->GroupCount) + ", " +
           std::to_string(series->SeriesCount) + ", \"" + path + "\"",
       true);
}

void ImagingGetVersion_Photometry(int32_t& major, int32_t& minor) {
  major = 1;
  minor = 0;
}

// A major version of 1 or higher is accepted. An older one is reported, photometry is shut down,
// and the comm mode and ImagingKind are set to 0, so On() is false from then on.
void ImagingCheckVersion_Photometry(int32_t major, int32_t minor) {
  if (major >= 1) return;
  const std::string message = "Version of imaging program " + std::to_string(major) + "x" + std::to_string(minor) +
                              " is too old. Required is at least 1x0.";
  WriteAlertLine_TermIO(Txt(message));
  OK_Alert(Txt(message));
  Shutdown_Photometry();
  ImagingCommMode_Photometry = 0;
  Settings_Setup.ImagingKind = 0;
}

void ImagingSetRoiRange_Photometry(double range) {
  Params_Photometry->ImageYRange = range;
  if (DebugMode_Photometry >= 1) Note("ImagingSetRoiRange  " + Num(range));
}

bool ImagingSetSeqROI_Photometry(StimulationRecord* sequence, int32_t rois) {
  StimChannelRecord* camera = CameraChannel_Photometry(sequence);
  // Acquisition and the region channels hold at most 6 regions: a larger
  // count would later index past their tables.
  if (!On() || camera == nullptr || rois < 0 || rois > 6) return false;
  camera->PhotoRoiCount = rois;
  return true;
}

// An imaging trace's slot (SourceNumber − 31) % 5, from 0 to 2, selects segment 3, 6 or 9 of the
// wavelength channel, and the result is that segment's voltage for the sweep. Non-imaging traces,
// slots 3 and 4, a missing channel or a missing segment give NaN.
double ImagingTraceWavelength_Photometry(TraceRecord* trace, int32_t sweep, StimulationRecord* sequence) {
  const double none = std::nan("");
  if (!IsImagingTrace_Photometry(trace)) return none;
  StimChannelRecord* wave = nullptr;
  int32_t position = 0;
  if (!GetTargetDASource_PhotometryPgf(sequence, Wavelength_Stim, wave, position)) return none;
  const int32_t k = (trace->SourceNumber - 31) % 5;
  if (k > 2) return none;
  StimSegmentRecord* segment = Segment_Stim(wave, 3 + 3 * k);
  if (segment == nullptr) return none;
  return SegmentVoltage_StimDecode(sweep, sequence, wave, segment, wave->Holding);
}

// Clears all imaging state before installing the receiver and the hooks, so a reinitialisation
// starts from zero counts and comm mode 0.
void InitImaging_Photometry() {
  DebugMode_Photometry = 0;
  ImagingReadTime_Photometry = 0.0;
  ImagingCommMode_Photometry = 0;
  std::memset(&Roi_Photometry, 0, sizeof Roi_Photometry);
  FillDebugData_Photometry();
  InstallReceiver_Photometry();
  Hook_ImagingGetVersion_Photometry = ImagingGetVersion_Photometry;
  Hook_ImagingCheckVersion_Photometry = ImagingCheckVersion_Photometry;
  Hook_ImagingSetSeqROI_Photometry = ImagingSetSeqROI_Photometry;
  Hook_ImagingSetRoiRange_Photometry = ImagingSetRoiRange_Photometry;
  Hook_ImagingTerminated_Photometry = ImagingTerminated_Photometry;
  Hook_ImagingSendStartCommand_Photometry = SendStartHook;
  Hook_ImagingSweepStart_Photometry = ImagingSweepStart_Photometry;
  Hook_ImagingSweepAcquired_Photometry = SweepAcquiredHook;
  Hook_ImagingSeriesAcquired_Photometry = ImagingSeriesAcquired_Photometry;
  Hook_ImagingStopAcquisition_Photometry = ImagingStopAcquisition_Photometry;
  Hook_ImagingProcessData_Photometry = ProcessDataHook;
  Hook_UseForImaging_Photometry = UseForImagingHook;
  Hook_ImagingProcessChunk_Photometry = ProcessChunkHook;
  Hook_ImagingTraceWavelength_Photometry = TraceWavelengthHook;
  Hook_ImagingTargetSelectedAt_Photometry = ImagingTargetSelected_Photometry;
  Hook_ImagingTargetSelected_Photometry = TargetSelectedHook;
  Hook_ImagingStart_Photometry = ImagingStart_Photometry;
}
