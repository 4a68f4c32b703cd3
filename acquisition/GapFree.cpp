#include "acquisition/GapFree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/ContAlloc.h"
#include "acquisition/MemoryUsage.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "acquisition/TraceMath.h"
#include "amplifier/Monitor.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "runtime/Buffer.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/IOBytes.h"
#include "platform/sys/SysFiles.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"
#include "storage/Tree.h"

char TempFileName_GapFree[256] = {};
ByteFile TempFileHandle_GapFree{-1, nullptr, 0, false};
bool GapFreeAcquisition_GapFree = false;
double AqStartTime_GapFree = 0.0;
double AqInterval_GapFree = 0.0;
int32_t ChannelBlockSize_GapFree = 0;
int16_t* TransferBuffer_GapFree[TransferChannels_GapFree] = {};
AqBlock* AqBlockSequence_GapFree = nullptr;
int32_t AqBlockLength_GapFree = 0;
int32_t AqOutputBlock_GapFree = 0;
int32_t AqInputBlock_GapFree = 0;
int32_t SamplesBeforeSweep_GapFree = 0;
int32_t AquiredSeriesSamples_GapFree = 0;
int32_t TransferedSamples_GapFree = 0;
int32_t ActiveDacChannels_GapFree = 0;
int32_t ActiveAdcChannels_GapFree = 0;
int32_t ActiveChannels_GapFree = 0;
bool ActiveDacEnabled_GapFree = false;
int32_t OldAfterStimPoints_GapFree = 0;
bool TriggerPending_GapFree = false;
int32_t DacExcessSamples_GapFree = 100;
int32_t ReadSamplesCount_GapFree = 0;
int32_t DebugWrite_GapFree = 0;
bool DebugInitialized_GapFree = false;

namespace {

// Positions in the file as sample numbers: the DA write position of the
// build, and the DA read and AD write positions of the run.
int64_t DacWritten = 0;
int64_t DacRead = 0;
int64_t AdcWritten = 0;
// The DA samples per channel the build read ahead and the run starts with:
// the first block, or what the interface's FIFO holds where nothing carries a
// run beyond it; the rest follows pass by pass.
int32_t StartPoints = 0;
// A transfer pass failed: the series is broken off, and no further pass
// repeats the alert until the series has ended.
bool TransferFailed = false;

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

void AlertLine(const char* text) { WriteAlertLine_TermIO(Text(text)); }

// A build is writing the template. A build refused removes the template
// before the person is told: the file holds what was written of the whole
// recording, and an alert left open would keep that room taken.
bool Building = false;

void DeleteTempFile();

// A build refused gives up its template first (above).
void LeaveBuild() {
  if (Building) DeleteTempFile();
}

// A series the run cannot be built or started for is refused in an alert as
// well as in the notebook: the person who started it is told why nothing runs.
void Refuse(const char* text) {
  AlertLine(text);
  LeaveBuild();
  OK_Alert(Text(text));
}

// A failure of the temporary file: in the notebook and in the alert, each
// with the file system's reason. A full disk names the template's folder:
// it is the temporary folder of the configuration, not the data's.
void FileError(const char* text) {
  // The notebook's own writing and the removal of the template must not
  // change the reason the alert gives.
  const int16_t code = Result_IOBase;
  char line[256] = "";
  Assign_Strings(line, Text(text));
  Concat_Strings(line, ": ");
  char reason[128] = "";
  Message_IOFiles(code, reason);
  Concat_Strings(line, reason);
  std::string where;
  if (code == DiskFull_SysFiles) {
    char folder[256] = "";
    if (ExtractPath_IOBase(TempFileName_GapFree, folder) <= 0) Assign_Strings(folder, ".");
    where = std::string("in the folder \"") + folder + "\"";
  }
  WriteAlertLine_TermIO(line);
  if (!where.empty()) AlertLine(where.c_str());
  LeaveBuild();
  Result_IOBase = code;
  if (where.empty()) {
    IOError_Alert(Text(text));
    return;
  }
  Beep_Alert();
  const std::string message = std::string(line) + "\r" + where;
  OK_Alert(Text(message.c_str()));
}

// The repeats of each sweep the run takes into its running average. The
// stimulus is built with exactly these, or the board would stimulate repeats
// that nothing records.
int32_t Repeats() {
  return AveragedRepeats_TraceBuffer(AqDescr_StimRun.RunningAverage, Hook_Running_Continuous());
}

// ---- debug log ----

void Put(const char* text) { WriteString_TermIO(Text(text)); }

void Field(const char* label, int64_t value, int32_t width) {
  char number[32];
  std::snprintf(number, sizeof number, "%*lld", int(width), static_cast<long long>(value));
  Put(label);
  Put(number);
}

void Note(const char* name) {
  if (DebugWrite_GapFree < 2) return;
  Put(name);
  Put(" - ");
  Put(GapFreeAcquisition_GapFree ? " TRUE" : "FALSE");
  WriteLn_TermIO();
}

void PieceLine(const char* label, int32_t channel, int64_t offset, int64_t bytes) {
  Field(label, channel, 3);
  Field(", offset =", offset, 8);
  Field(", bytes =", bytes, 8);
}

// ---- the file ----

int64_t Offset(int32_t channel, int64_t sample) {
  const int64_t size = ChannelBlockSize_GapFree;
  const int64_t block = sample / size;
  return 2 * (size * (block * ActiveChannels_GapFree + channel) + sample % size);
}

// The samples of one channel from a sample number on lie in pieces that end at
// block boundaries; each piece is handed to move(offset into the file, its
// samples, index of its first sample in the caller's buffer).
template <typename Move>
bool Pieces(int32_t channel, int64_t first, int32_t count, Move move) {
  int32_t done = 0;
  while (done < count) {
    const int64_t sample = first + done;
    const int32_t room = ChannelBlockSize_GapFree - int32_t(sample % ChannelBlockSize_GapFree);
    const int32_t piece = std::min(count - done, room);
    if (!move(Offset(channel, sample), piece, done)) return false;
    done += piece;
  }
  return true;
}

// A transfer at its place in one positioned read or write: a seek of its own
// cost two system calls per channel and pass. A failure at a place past the
// end names the seek, as a seek there failed.
void TransferError(int64_t offset, const char* seekText, const char* transferText) {
  const int16_t code = Result_IOBase;
  int64_t length = 0;
  const bool past = GetLength64_IOBytes(TempFileHandle_GapFree, length) && offset > length;
  Result_IOBase = code;
  FileError(past ? seekText : transferText);
}

bool ReadAt(int64_t offset, int32_t samples, int16_t* buffer, const char* seekText, const char* readText) {
  int32_t count = 2 * samples;
  if (!ReadAt64_IOBytes(TempFileHandle_GapFree, offset, count, buffer)) {
    TransferError(offset, seekText, readText);
    return false;
  }
  return true;
}

bool WriteAt(int64_t offset, int32_t samples, const int16_t* buffer, const char* seekText, const char* writeText) {
  int32_t count = 2 * samples;
  if (!WriteAt64_IOBytes(TempFileHandle_GapFree, offset, count, buffer)) {
    TransferError(offset, seekText, writeText);
    return false;
  }
  return true;
}

// The build writes beyond the file's end: the file is made long enough first,
// since a position past the end cannot be taken.
bool WriteBytesExtendingFile(int32_t samples, int64_t offset, const int16_t* buffer) {
  int64_t length = 0;
  if (!GetLength64_IOBytes(TempFileHandle_GapFree, length)) {
    FileError("GapFree - Error getting file length.");
    return false;
  }
  if (offset + 2 * int64_t(samples) > length &&
      !SetLength64_IOBytes(TempFileHandle_GapFree, offset + 2 * int64_t(samples))) {
    FileError("GapFree - Error setting file length.");
    return false;
  }
  return WriteAt(offset, samples, buffer, "GapFree - Error seeking write Dac data", "GapFree - Error writing Dac data");
}

constexpr char TempStem[] = "TempTemplate.";
constexpr char TempExtension[] = ".tmp";

// The temporary folder of the configuration, else the common folder, with a
// separator at its end when it has a name.
void TempFolder(char (&folder)[256]) {
  const char* configured = Settings_Setup.TempPath[0] != '\0' ? Settings_Setup.TempPath : Settings_Setup.CommonPath;
  const size_t n = strnlen(configured, sizeof Settings_Setup.TempPath);
  const char* separator = (n > 0 && configured[n - 1] != '/') ? "/" : "";
  std::snprintf(folder, sizeof folder, "%.*s%s", int(n), configured, separator);
}

// The file is named after this process, so that a start after a crash tells
// the one left behind from one another running program records into.
void ComposeTempFileName() {
  char folder[256];
  TempFolder(folder);
  const std::string name = ProcessFileName_SysFiles(TempStem, TempExtension);
  std::snprintf(TempFileName_GapFree, sizeof TempFileName_GapFree, "%s%s", folder, name.c_str());
}

void DeleteTempFile() {
  if (TempFileHandle_GapFree.open) Close_IOBytes(TempFileHandle_GapFree);
  if (TempFileName_GapFree[0] != '\0') Delete_IOFiles(TempFileName_GapFree);
  Clear_Strings(TempFileName_GapFree);
  TempFileHandle_GapFree = ByteFile{-1, nullptr, 0, false};
}

bool CreateTempFile() {
  if (TempFileHandle_GapFree.open) return true;
  if (TempFileName_GapFree[0] == '\0') ComposeTempFileName();
  int32_t length = 0;
  uint16_t mode = ModeRead_IOBase | ModeWrite_IOBase;
  if (!Lookup_IOFiles(TempFileName_GapFree, length)) mode |= ModeCreate_IOBase;
  if (!Open_IOBytes(TempFileName_GapFree, nullptr, mode, TempFileHandle_GapFree)) {
    Beep_Alert();
    FileError("Error creating temporary template file");
    DeleteTempFile();
    return false;
  }
  return true;
}

// ---- buffers ----

// Every transfer buffer carries a whole block of one channel in either
// direction, so it holds the block size, whatever the stimulus limit is now.
bool AllocTransferBuffers() {
  for (int32_t c = 0; c < ActiveChannels_GapFree; ++c) {
    if (TransferBuffer_GapFree[c] != nullptr) continue;
    void* address = nullptr;
    if (State_StimBase.ScratchHeap != nullptr)
      Allocate_Buffer(State_StimBase.ScratchHeap, 2 * ChannelBlockSize_GapFree, address);
    if (address == nullptr) {
      LeaveBuild();
      ErrorAlert_MemoryUsage(Text("GapFree: transfer buffers could not be allocated."));
      return false;
    }
    TransferBuffer_GapFree[c] = static_cast<int16_t*>(address);
  }
  return true;
}

bool AllocAqBlockSequence(int64_t needed) {
  const int32_t entrySize = int32_t(sizeof(AqBlock));
  if (needed >= AqBlockLength_GapFree) {
    if (AqBlockSequence_GapFree != nullptr) {
      void* old = AqBlockSequence_GapFree;
      Deallocate_Buffer(State_StimBase.ScratchHeap, AqBlockLength_GapFree * entrySize, old);
      AqBlockSequence_GapFree = nullptr;
      AqBlockLength_GapFree = 0;
    }
    const int64_t length = (needed + BlockTableStep_GapFree - 1) / BlockTableStep_GapFree * BlockTableStep_GapFree;
    void* address = nullptr;
    if (State_StimBase.ScratchHeap != nullptr && length > 0 && length * entrySize <= INT32_MAX)
      Allocate_Buffer(State_StimBase.ScratchHeap, int32_t(length * entrySize), address);
    if (address == nullptr) {
      Refuse("GapFree: descriptor buffer could not be allocated.");
      return false;
    }
    AqBlockSequence_GapFree = static_cast<AqBlock*>(address);
    AqBlockLength_GapFree = int32_t(length);
  }
  std::memset(AqBlockSequence_GapFree, 0, size_t(AqBlockLength_GapFree) * sizeof(AqBlock));
  return true;
}

// ---- building ----

// Sample numbers are 32-bit in the block table and the engine's counts.
bool RoomFor(int64_t samples) {
  if (DacWritten + samples <= INT32_MAX) return true;
  Refuse("GapFree: the series is too long for gap-free acquisition.");
  return false;
}

void WriteDacPieceLog(int32_t channel, int64_t offset, int32_t samples, const int16_t* data) {
  PieceLine("   WriteDacBlock: channel =", channel, offset, 2 * int64_t(samples));
  WriteLn_TermIO();
  Put("      data: ");
  for (int32_t i = 0; i < std::min(samples, 5); ++i) Field("", data[i], 6);
  Put(" ... ");
  for (int32_t i = std::max(samples - 5, 0); i < samples; ++i) Field("", data[i], 6);
  WriteLn_TermIO();
}

bool WriteHoldingToFile(int32_t n) {
  for (int32_t c = 0; c < ActiveDacChannels_GapFree; ++c) {
    const int16_t hold = AqDescr_StimRun.DaEndHolding[c];
    std::fill_n(TransferBuffer_GapFree[c], std::min(n, ChannelBlockSize_GapFree), hold);
    const bool ok = Pieces(c, DacWritten, n, [&](int64_t offset, int32_t piece, int32_t) {
      if (DebugWrite_GapFree >= 1) {
        PieceLine("   WriteHoldingToFile: channel =", c, offset, 2 * int64_t(piece));
        Field(", hold =", hold, 6);
        WriteLn_TermIO();
      }
      return WriteBytesExtendingFile(piece, offset, TransferBuffer_GapFree[c]);
    });
    if (!ok) return false;
  }
  DacWritten += n;
  return true;
}

bool WriteHoldingBlock(int64_t n) {
  if (AqOutputBlock_GapFree == 0) {
    Refuse("GapFree: waiting cannot preceed sweep data.");
    return false;
  }
  if (n <= 0) return true;
  if (!RoomFor(n) || !WriteHoldingToFile(int32_t(n))) return false;
  AqBlockSequence_GapFree[AqOutputBlock_GapFree - 1].Wait += int32_t(n);
  return true;
}

bool WriteDacBlock(int32_t points, int16_t* const* templates) {
  if (AqOutputBlock_GapFree >= AqBlockLength_GapFree) {
    Refuse("GapFree: descriptor buffer could not be allocated.");
    return false;
  }
  if (!RoomFor(points)) return false;
  AqBlockSequence_GapFree[AqOutputBlock_GapFree] = AqBlock{int32_t(DacWritten), points, 0};
  ++AqOutputBlock_GapFree;
  if (!ActiveDacEnabled_GapFree) return WriteHoldingToFile(points);
  for (int32_t c = 0; c < ActiveDacChannels_GapFree; ++c) {
    const int16_t* data = templates[c];
    if (data == nullptr && points > 0) {
      Refuse("GapFree: a DA channel has no template.");
      return false;
    }
    const bool ok = Pieces(c, DacWritten, points, [&](int64_t offset, int32_t piece, int32_t at) {
      if (DebugWrite_GapFree >= 1) WriteDacPieceLog(c, offset, piece, data + at);
      return WriteBytesExtendingFile(piece, offset, data + at);
    });
    if (!ok) return false;
  }
  DacWritten += points;
  return true;
}

int64_t Samples(double seconds, double interval) { return int64_t(std::trunc(seconds / interval)); }

// The longest continuous segment that ends a channel: it is held on after the
// last sweep, as the sequence asks.
int64_t LastContSegmentLength(StimulationRecord* sequence, double interval) {
  int64_t longest = 1;
  for (int32_t n = 1; n <= Entries_Tree(sequence); ++n) {
    StimChannelRecord* channel = Channel_Stim(sequence, n);
    StimSegmentRecord* last = Segment_Stim(channel, Entries_Tree(channel));
    if (last == nullptr || last->SegmentClass != Continuous_Stim) continue;
    const double duration = SegmentDuration_StimDecode(sequence->NumberSweeps, sequence, channel, last);
    longest = std::max(longest, Samples(duration, interval));
  }
  return longest;
}

// One repeat of a sweep: leak pulses before or after the main pulse. Leak
// pulses are always written, those with a delay under one sample interval
// without a wait: the engine runs them all, and the block index of every
// later pulse counts them.
bool WriteRepeat(bool first, int32_t& since) {
  AcquisitionDescriptor& aq = AqDescr_StimRun;
  StimulationRecord* stim = aq.PoolStim;
  const double interval = stim->SampleInterval;
  const int32_t leaks = stim->NumberLeaks;
  const double delay = stim->LeakDelay;
  auto leakPulses = [&](uint8_t kind) {
    for (int32_t k = 0; k < leaks; ++k) {
      if (!PrepareStimulus_StimRun(first, kind, false)) return false;
      if (!WriteDacBlock(aq.LeakPoints, aq.DaBuffers)) return false;
      since += aq.LeakPoints;
    }
    return true;
  };
  if (leaks > 0 && delay < 0.0) {
    if (!leakPulses(LeakBefore_StimRun) || !WriteHoldingBlock(Samples(-delay, interval))) return false;
  }
  if (!PrepareStimulus_StimRun(first, MainPulse_StimRun, true)) return false;
  if (!WriteDacBlock(aq.MainPoints, aq.DaBuffers)) return false;
  since += aq.MainPoints;
  if (leaks > 0 && delay >= 0.0) {
    if (!WriteHoldingBlock(Samples(delay, interval)) || !leakPulses(LeakAfter_StimRun)) return false;
  }
  return true;
}

// The AD data of channels without a DA stimulus fill parts of the file that
// the build leaves as holes; the disk must hold them when the run writes them.
bool RoomOnDisk(int64_t lengthBefore, int64_t blocks) {
  int64_t needed = 0;
  const int64_t segment = 2 * int64_t(ChannelBlockSize_GapFree);
  for (int64_t b = 0; b < blocks; ++b) {
    for (int32_t c = ActiveDacChannels_GapFree; c < ActiveChannels_GapFree; ++c) {
      const int64_t start = segment * (b * ActiveChannels_GapFree + c);
      needed += std::clamp(start + segment - lengthBefore, int64_t(0), segment);
    }
  }
  if (needed == 0) return true;
  char folder[256];
  if (ExtractPath_IOBase(TempFileName_GapFree, folder) <= 0) Assign_Strings(folder, ".");
  double free = 0.0;
  Result_IOBase = FreeSpace_SysFiles(folder, free);
  if (Result_IOBase != NoErr_SysFiles) {
    FileError("GapFree - Error getting free disk space.");
    return false;
  }
  if (free >= double(needed)) return true;
  Result_IOBase = DiskFull_SysFiles;
  Beep_Alert();
  FileError("GapFree - Not enough disk space for the temporary file");
  return false;
}

void WriteBuildSummary(int64_t length) {
  Field("   BuildStimulus: Dac-total =", DacWritten, 8);
  Field(", file length =", length, 8);
  Field(", block size =", ChannelBlockSize_GapFree, 8);
  WriteLn_TermIO();
  for (int32_t i = 0; i < AqOutputBlock_GapFree; ++i) {
    const AqBlock& e = AqBlockSequence_GapFree[i];
    Field("   BuildStimulus: sweep =", i + 1, 3);
    Field(", start =", e.Start, 8);
    Field(", samples =", e.Samples, 8);
    Field(", wait =", e.Wait, 8);
    WriteLn_TermIO();
  }
}

// ---- running ----

// Reads count DA samples of every DA channel from sample first on into the
// transfer buffers.
bool ReadDacSamples(int64_t first, int32_t count) {
  for (int32_t c = 0; c < ActiveDacChannels_GapFree; ++c) {
    const bool ok = Pieces(c, first, count, [&](int64_t offset, int32_t piece, int32_t at) {
      if (DebugWrite_GapFree >= 3) {
        PieceLine("   LoadDacBlock: channel =", c, offset, 2 * int64_t(piece));
        WriteLn_TermIO();
      }
      return ReadAt(offset, piece, TransferBuffer_GapFree[c] + at, "GapFree - Error seeking read Dac data",
                    "GapFree - Error reading Dac data");
    });
    if (!ok) return false;
  }
  return true;
}

// Reads the next n DA samples of every DA channel into the transfer buffers;
// the number read, fewer once the DA data end.
bool LoadDacBlock(int32_t n, int32_t& loaded) {
  loaded = int32_t(std::clamp<int64_t>(DacWritten - DacRead, 0, n));
  if (loaded == 0) {
    if (DebugWrite_GapFree >= 3 && n > 0) {
      Put("   LoadDacBlock: EOF");
      WriteLn_TermIO();
    }
    return true;
  }
  if (!ReadDacSamples(DacRead, loaded)) return false;
  DacRead += loaded;
  return true;
}

bool WriteAdcBlock(int32_t n) {
  for (int32_t c = 0; c < ActiveAdcChannels_GapFree; ++c) {
    const bool ok = Pieces(c, AdcWritten, n, [&](int64_t offset, int32_t piece, int32_t at) {
      if (DebugWrite_GapFree >= 3) {
        PieceLine("   WriteAdcBlock: channel =", c, offset, 2 * int64_t(piece));
        WriteLn_TermIO();
      }
      return WriteAt(offset, piece, TransferBuffer_GapFree[c] + at, "GapFree - Error seeking write Adc data",
                     "GapFree - Error writing Adc data");
    });
    if (!ok) return false;
  }
  AdcWritten += n;
  return true;
}

bool LoadAdcBlock(int32_t count, std::span<int16_t* const> buffers) {
  ++ReadSamplesCount_GapFree;
  const int64_t first = int64_t(SamplesBeforeSweep_GapFree) + TransferedSamples_GapFree;
  const bool log = DebugWrite_GapFree == 1 || DebugWrite_GapFree >= 3;
  for (int32_t c = 0; c < ActiveAdcChannels_GapFree && c < int32_t(buffers.size()); ++c) {
    int16_t* buffer = buffers[size_t(c)];
    if (buffer == nullptr) continue;
    const bool ok = Pieces(c, first, count, [&](int64_t offset, int32_t piece, int32_t at) {
      if (log) {
        Field("   LoadAdcBlock-", ReadSamplesCount_GapFree, 0);
        PieceLine(":  channel =", c, offset, 2 * int64_t(piece));
        WriteLn_TermIO();
      }
      return ReadAt(offset, piece, buffer + at, "GapFree - Error seeking read Adc data",
                    "GapFree - Error reading Adc data");
    });
    if (!ok) return false;
  }
  return true;
}

bool InterfaceOpen() { return Status_Brio() != Closed_Brio; }

// The samples each channel starts with, for the channels and interval of
// the copied sequence as the start hands them to the interface.
int32_t FirstBlockPoints() {
  const int32_t points = int32_t(std::min<int64_t>(DacWritten, ChannelBlockSize_GapFree));
  if (!InterfaceOpen()) return points;
  const AcquisitionDescriptor& aq = AqDescr_StimRun;
  const StimulationRecord* stim = aq.FileStim;
  const int32_t dacSlots = ActiveDacEnabled_GapFree ? stim->DacChannelCount : 0;
  return std::min(points, MaxStartPoints_Brio(dacSlots, stim->AdcChannelCount,
                                              std::span<const uint16_t>(aq.DaChannels, Slots_StimRun),
                                              std::span<const uint16_t>(aq.AdChannels, Slots_StimRun),
                                              stim->SampleInterval));
}

// One transfer pass: as many DA samples go to the FIFO as AD samples came
// back, and those are written where the DA samples were.
bool ReadAndWrite() {
  Note("GapFree.ReadAndWrite      ");
  const int32_t allFirst = int32_t(DacWritten) - DacExcessSamples_GapFree;
  auto allAcquiredNote = [&] {
    if (DebugWrite_GapFree >= 3 && AquiredSeriesSamples_GapFree >= allFirst) {
      Field("   All samples acquired: ", allFirst, 8);
      Field(", ", DacWritten, 8);
      Field(", ", AdcWritten, 8);
      WriteLn_TermIO();
    }
  };
  if (AquiredSeriesSamples_GapFree >= DacWritten) {
    allAcquiredNote();
    return true;
  }
  const double now = GetTime_RealTime();
  int32_t n = 0;
  if (InterfaceOpen()) {
    bool running = false;
    bool timeout = false;
    if (!AvailableStimAndSample_Brio(n, running, timeout)) {
      AlertLine("GapFree - Error in Brio.Available");
      return false;
    }
    // A board still filling its input pipeline (or waiting for its trigger)
    // counts below zero: nothing has arrived.
    n = std::max(n, 0);
  } else if (AqStartTime_GapFree > AqInterval_GapFree) {
    // Without the interface the samples come at the pace of the clock: those
    // due since the start that are not in the file yet.
    const int64_t due = Samples(now - AqStartTime_GapFree, AqInterval_GapFree);
    n = int32_t(std::clamp<int64_t>(due - AquiredSeriesSamples_GapFree, 0, INT32_MAX));
    if (DebugWrite_GapFree >= 3) {
      Put("   available: now= ");
      WriteTime_TermIO(now);
      Put(", start= ");
      WriteTime_TermIO(AqStartTime_GapFree);
      Put(", elapsed= ");
      WriteTime_TermIO(now - AqStartTime_GapFree);
      Field(", samples=", n, 8);
      WriteLn_TermIO();
    }
  } else if (DebugWrite_GapFree >= 3) {
    Put("   available: no acquisition");
    WriteLn_TermIO();
  }
  if (TriggerPending_GapFree && n > 0) {
    TriggerPending_GapFree = false;
    AqStartTime_GapFree = now - AqInterval_GapFree * n;
  }
  if (DebugWrite_GapFree >= 3 && n > ChannelBlockSize_GapFree) {
    Put("   should never happen: available > ChannelBlockSize");
    WriteLn_TermIO();
  }
  // No pass moves more than the run started with: the interface sized its
  // buffers for that much per channel.
  n = int32_t(std::min<int64_t>(
      {int64_t(n), DacWritten - AdcWritten, int64_t(ChannelBlockSize_GapFree), int64_t(StartPoints)}));
  if (!InterfaceOpen()) {
    // Nothing runs ahead in a FIFO: the inputs of the DA channels take the DA
    // samples of the very positions they are written to.
    if (n > 0 && !ReadDacSamples(AdcWritten, n)) return false;
    for (int32_t c = ActiveDacChannels_GapFree; c < ActiveAdcChannels_GapFree; ++c)
      std::fill_n(TransferBuffer_GapFree[c], n, int16_t(0));
  } else {
    int32_t loaded = 0;
    if (!LoadDacBlock(n, loaded)) return false;
    StimulationRecord* stim = AqDescr_StimRun.FileStim;
    const std::span<int16_t* const> buffers(TransferBuffer_GapFree, TransferChannels_GapFree);
    if (ActiveDacEnabled_GapFree && loaded >= 1 && !AppendToFIFO_Brio(stim->DacChannelCount, loaded, false, buffers)) {
      AlertLine("GapFree - Error in Brio.AppendToFIFO");
      return false;
    }
    if (n > 0 && !ReadStimAndSample_Brio(stim->AdcChannelCount, n, false, buffers)) return false;
  }
  if (n > 0 && !WriteAdcBlock(n)) return false;
  AquiredSeriesSamples_GapFree += n;
  allAcquiredNote();
  return true;
}

// A pass that fails ends the run: its alert is written, the series is broken
// off, and no later pass repeats the alert.
void FailTransfer() {
  TransferFailed = true;
  if (State_StimBase.ControlStatus < StatusBreak_StimBase) State_StimBase.ControlStatus = StatusBreak_StimBase;
}

bool Transfer() {
  if (TransferFailed) return false;
  if (ReadAndWrite()) return true;
  FailTransfer();
  return false;
}

// The samples of the pulse the engine reads now have all come in: its
// read-out, and the start of the pulse after it, can go ahead.
bool PulseArrived() {
  if (AqInputBlock_GapFree < 0 || AqInputBlock_GapFree >= AqOutputBlock_GapFree) return false;
  const AqBlock& block = AqBlockSequence_GapFree[AqInputBlock_GapFree];
  return AquiredSeriesSamples_GapFree >= int64_t(block.Start) + block.Samples;
}

// Where the engine's read-out stands: its pulse and the samples it took of it.
struct ReadPosition {
  int32_t block;
  int32_t read;
  bool operator==(const ReadPosition&) const = default;
};
ReadPosition Position() { return {AqInputBlock_GapFree, TransferedSamples_GapFree}; }

// A pass under way: a modal loop the run controller opens calls the main
// loop's tasks again, and that pass only transfers.
bool InPass = false;
// The last pass left sweeps that had arrived for the next one.
bool Behind = false;

const char* PulseName(uint8_t kind) {
  switch (kind) {
    case LeakBefore_StimRun: return ", LeakBefore";
    case MainPulse_StimRun: return ", MainPulse";
    case LeakAfter_StimRun: return ", LeakAfter";
    default: return ", PulseNone";
  }
}

void WriteSweepStart() {
  if (DebugWrite_GapFree < 3) return;
  Put("   Sweep: StartTime = ");
  WriteTime_TermIO(AqStartTime_GapFree + SamplesBeforeSweep_GapFree * AqInterval_GapFree);
  Field(", before =", SamplesBeforeSweep_GapFree, 8);
  WriteLn_TermIO();
}

// The channels' "SLAVE" keyword, until the batch link installs its own answer.
bool SlaveInBuildInstruction(StimulationRecord* sequence) {
  for (int32_t n = 1; n <= Entries_Tree(sequence); ++n) {
    const StimChannelRecord* channel = Channel_Stim(sequence, n);
    if (SearchCap_Strings(channel->BuildInstruction, "SLAVE", 0) >= 0) return true;
  }
  return false;
}

}  // namespace

bool (*Hook_HasExternalTraces_StelCommIO)(StimulationRecord* sequence) = SlaveInBuildInstruction;
void (*Hook_NextProtocol_ProtRun)() = [] {};

int64_t TotalDacSamplesWritten_GapFree() { return DacWritten; }
int64_t TotalDacSamplesRead_GapFree() { return DacRead; }
int64_t TotalAdcSamplesWritten_GapFree() { return AdcWritten; }

bool IsGapFree_GapFree() {
  const AcquisitionDescriptor& aq = AqDescr_StimRun;
  const StimulationRecord* stim = aq.PoolStim;
  return stim != nullptr && stim->GapFree && !aq.Demo &&
         (stim->NumberSweeps > 1 || stim->NumberLeaks >= 1 || Repeats() >= 2);
}

bool CheckStimulus_GapFree(StimulationRecord* sequence, StringRef message) {
  if (sequence == nullptr || !sequence->GapFree) return true;
  const char* refusal = nullptr;
  if (sequence->HtTemplate != 0) {
    if (ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase) {
      if (Settings_Setup.Probes > 1) refusal = "No active probe selector allowed during gap-free acquisition.";
    } else if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
      refusal = "No auto-ranging allowed during gap-free acquisition.";
    }
  }
  if (refusal == nullptr && sequence->TriggerMode > 1) refusal = "Illegal trigger mode for gap-free acquisition.";
  if (refusal == nullptr && sequence->LeakCompMode == 1) refusal = "Hardware leak not allowed for gap-free acquisition.";
  if (refusal == nullptr) {
    int32_t channel = 0;
    int32_t segment = 0;
    char text[128] = {};
    if (SwitchMode_TraceMath(sequence, channel, segment, StringRef(text)) && segment != 0)
      refusal = "Mode switching not allowed for gap-free acquisition.";
  }
  if (refusal == nullptr && Hook_HasExternalTraces_StelCommIO(sequence))
    refusal = "Loading external traces not allowed for gap-free acquisition.";
  if (refusal == nullptr) return true;
  Assign_Strings(message, Text(refusal));
  return false;
}

bool SetupSeries_GapFree(StringRef message) {
  if (!IsGapFree_GapFree()) return true;
  Note("GapFree.SetupSeries       ");
  return CheckStimulus_GapFree(AqDescr_StimRun.PoolStim, message);
}

bool BuildStimulus_GapFree() {
  if (!IsGapFree_GapFree()) return true;
  AcquisitionDescriptor& aq = AqDescr_StimRun;
  StimulationRecord* stim = aq.PoolStim;
  if (!DebugInitialized_GapFree) {
    DebugInitialized_GapFree = true;
    DebugWrite_GapFree = 0;
    if (Exists_TellTaleFile("GapFreeWrite.On")) {
      DebugWrite_GapFree = int32_t(std::lround(Number_TellTaleFile("GapFreeWrite.On")));
      if (DebugWrite_GapFree < 1) DebugWrite_GapFree = 3;
    }
  }
  Note("GapFree.BuildStimulus     ");
  // The slot counts are the channel lists' as they are now; a count left from
  // an older form of the sequence would misplace every channel in the file.
  double minInterval = 0.0;
  GetChannelInfo_StimGen(stim, false, minInterval);
  ActiveDacChannels_GapFree = std::clamp(stim->DacChannelCount, 0, TransferChannels_GapFree);
  ActiveAdcChannels_GapFree = std::clamp(stim->AdcChannelCount, 1, TransferChannels_GapFree);
  ActiveDacEnabled_GapFree = ActiveDacChannels_GapFree > 0;
  if (!ActiveDacEnabled_GapFree) ActiveDacChannels_GapFree = 1;
  ActiveChannels_GapFree = std::max(ActiveDacChannels_GapFree, ActiveAdcChannels_GapFree);
  struct BuildGuard {
    BuildGuard() { Building = true; }
    ~BuildGuard() { Building = false; }
  } building;
  if (!CreateTempFile()) return false;
  // A run refused here leaves no template: one cut to a recording's length
  // would keep its room on the disk (a full one, when that refused the run)
  // until the quit.
  auto refused = [] {
    DeleteTempFile();
    return false;
  };
  int64_t lengthBefore = 0;
  if (!GetLength64_IOBytes(TempFileHandle_GapFree, lengthBefore)) {
    FileError("GapFree - Error getting file length.");
    return refused();
  }
  // The block size is fixed by the first run of the program; the transfer
  // buffers carry whole blocks.
  if (ChannelBlockSize_GapFree == 0) ChannelBlockSize_GapFree = std::max(State_StimBase.MaxStimPoints, 1);
  if (!AllocTransferBuffers()) return refused();
  const int32_t repeats = Repeats();
  const int64_t entries = int64_t(std::max(stim->NumberLeaks, 0) + 1) * std::max(stim->NumberSweeps, 0) * repeats;
  if (!AllocAqBlockSequence(entries)) return refused();

  OldAfterStimPoints_GapFree = AfterStimPoints_StimGen;
  AfterStimPoints_StimGen = 0;
  DacWritten = DacRead = AdcWritten = 0;
  AqOutputBlock_GapFree = AqInputBlock_GapFree = 0;
  AquiredSeriesSamples_GapFree = SamplesBeforeSweep_GapFree = TransferedSamples_GapFree = 0;
  TriggerPending_GapFree = false;
  ReadSamplesCount_GapFree = 0;
  TransferFailed = false;

  // A build that fails gives the template generator its after-stimulus
  // points back: no end of series follows that would.
  auto fail = [&refused] {
    AfterStimPoints_StimGen = OldAfterStimPoints_GapFree;
    return refused();
  };
  const double interval = stim->SampleInterval;
  bool first = true;
  int32_t since = 0;
  for (int32_t sweep = 1; sweep <= stim->NumberSweeps; ++sweep) {
    if (first || !ValidSeq_StimGen(stim, sweep)) {
      if (!Stimulus_StimGen(stim, sweep, aq.MainPoints, aq.LeakPoints, aq.SwitchChannel, aq.SwitchSegment, true))
        return fail();
    }
    if (sweep > 1 && stim->SweepInterval >= interval) {
      const int64_t wait = Samples(stim->SweepInterval, interval) - since;
      if (wait < 0) {
        Refuse("GapFree: Sweep Interval must be at least sweep duration (or zero).");
        return fail();
      }
      if (!WriteHoldingBlock(wait)) return fail();
    }
    since = 0;
    for (int32_t repeat = 1; repeat <= repeats; ++repeat) {
      if (!WriteRepeat(first, since)) return fail();
      first = false;
    }
  }
  if (!WriteHoldingBlock(LastContSegmentLength(stim, interval))) return fail();
  if (!WriteHoldingBlock(int64_t(OldAfterStimPoints_GapFree) + DacExcessSamples_GapFree)) return fail();

  const int64_t blocks = (DacWritten + ChannelBlockSize_GapFree - 1) / ChannelBlockSize_GapFree;
  const int64_t fullLength = int64_t(ActiveChannels_GapFree) * ChannelBlockSize_GapFree * blocks * 2;
  int64_t length = 0;
  if (!GetLength64_IOBytes(TempFileHandle_GapFree, length) ||
      (length < fullLength && !SetLength64_IOBytes(TempFileHandle_GapFree, fullLength))) {
    Beep_Alert();
    FileError("Error extending temporary Adc-Data file");
    return fail();
  }
  if (!RoomOnDisk(lengthBefore, blocks)) return fail();
  if (DebugWrite_GapFree >= 1) WriteBuildSummary(std::max(length, fullLength));
  StartPoints = FirstBlockPoints();
  int32_t loaded = 0;
  if (!LoadDacBlock(StartPoints, loaded)) return fail();
  GapFreeAcquisition_GapFree = true;
  return true;
}

bool StartStimulus_GapFree(double& startTime) {
  Note("GapFree.StartStimulus     ");
  if (!GapFreeAcquisition_GapFree) return false;
  AcquisitionDescriptor& aq = AqDescr_StimRun;
  const int32_t leaks = aq.PoolStim->NumberLeaks;
  const int32_t perRepeat = leaks + 1;
  const int32_t sweepCount = aq.Sweep != nullptr ? aq.Sweep->SweepCount : aq.SweepNumber;
  const int32_t repeats = Repeats();
  int32_t base = (sweepCount - 1) * repeats * perRepeat;
  if (repeats > 1) base += AverageCount_TraceBuffer() * perRepeat;
  int32_t index = base + leaks;
  switch (aq.PulseKind) {
    case LeakBefore_StimRun: index = base + aq.LeakIndex - 1; break;
    case MainPulse_StimRun: index = (leaks >= 1 && aq.PoolStim->LeakDelay < 0.0) ? base + leaks : base; break;
    case LeakAfter_StimRun: index = base + aq.LeakIndex; break;
    default: break;
  }
  if (index < 0 || index >= AqOutputBlock_GapFree) {
    Refuse("GapFree: the pulse is not part of the stimulus written.");
    return false;
  }
  const int32_t previous = AqInputBlock_GapFree;
  AqInputBlock_GapFree = index;
  TransferedSamples_GapFree = 0;
  if (index == 0) {
    SamplesBeforeSweep_GapFree = 0;
  } else {
    const AqBlock& before = AqBlockSequence_GapFree[index - 1];
    SamplesBeforeSweep_GapFree = before.Start + before.Samples + before.Wait;
  }
  if (DebugWrite_GapFree >= 3) {
    char line[64];
    std::snprintf(line, sizeof line, "   Next_Stimulus: prev. aqblock = %d, next aqblock = %d", int(previous),
                  int(index));
    Put(line);
    Field(", before =", SamplesBeforeSweep_GapFree, 8);
    Put(PulseName(aq.PulseKind));
    Field(", leak count = ", aq.LeakIndex, 0);
    if (repeats > 1) Field(", average = ", AverageCount_TraceBuffer(), 0);
    WriteLn_TermIO();
  }
  if (index >= 1) {
    WriteSweepStart();
    return true;
  }

  StimulationRecord* stim = aq.FileStim;
  const int32_t points = StartPoints;
  const int32_t dacPoints = ActiveDacEnabled_GapFree ? points : 0;
  double interval = stim->SampleInterval;
  int32_t available = 0;
  if (InterfaceOpen()) {
    TriggerPending_GapFree = aq.WaitTrigger;
    // The interface runs at least one input; a sequence without one records
    // input 0 for the time of the run.
    const int32_t adcSlots = stim->AdcChannelCount;
    const uint16_t adcChannel0 = aq.AdChannels[0];
    if (adcSlots < 1) {
      stim->AdcChannelCount = 1;
      aq.AdChannels[0] = 0;
    }
    const std::span<int16_t* const> adcBuffers(AdcBufArray_ContAlloc(), MaxAdcBuffers_ContAlloc);
    const bool started = StartStimAndSample_Brio(
        stim->DacChannelCount, stim->AdcChannelCount, dacPoints, points, aq.StartFlags,
        std::span<const uint16_t>(aq.DaChannels, Slots_StimRun), std::span<const uint16_t>(aq.AdChannels, Slots_StimRun),
        interval, std::span<int16_t* const>(TransferBuffer_GapFree, TransferChannels_GapFree), adcBuffers, aq.Immediate,
        false, true);
    if (adcSlots < 1) {
      stim->AdcChannelCount = adcSlots;
      aq.AdChannels[0] = adcChannel0;
    }
    if (!started) return false;
    bool running = false;
    bool timeout = false;
    if (!AvailableStimAndSample_Brio(available, running, timeout)) {
      AlertLine("GapFree - Error in Brio.Available");
      return false;
    }
  }
  // A count below zero is the input pipeline still to pass: the first sample
  // comes that much later.
  if (TriggerPending_GapFree && available > 0) TriggerPending_GapFree = false;
  const double now = GetTime_RealTime();
  AqStartTime_GapFree = TriggerPending_GapFree ? 0.0 : now - stim->SampleInterval * available;
  AqInterval_GapFree = stim->SampleInterval;
  startTime = AqStartTime_GapFree;
  if (DebugWrite_GapFree >= 3) {
    Put("   StartStimulus = ");
    WriteTime_TermIO(AqStartTime_GapFree);
    WriteLn_TermIO();
  }
  return true;
}

bool WaitBeforeSweep_GapFree(double& now, double /*earliest*/) {
  Note("GapFree.WaitBeforeSweep   ");
  const AcquisitionDescriptor& aq = AqDescr_StimRun;
  if (!GapFreeAcquisition_GapFree || aq.SweepNumber < 2) return false;
  const double due = AqStartTime_GapFree + (aq.SweepNumber - 1) * aq.PoolStim->SweepInterval;
  if (DebugWrite_GapFree >= 3) {
    Put("   wait_until = ");
    WriteTime_TermIO(due);
    WriteLn_TermIO();
  }
  if (due <= now) return true;
  // The interface only has what was queued before: a wait longer than that
  // would let it run dry, so the transfer passes go on while it lasts.
  const double queued = StartPoints * AqInterval_GapFree;
  const double step = std::clamp(queued / 4.0, 1e-4, 0.01);
  for (double t = GetTime_RealTime(); t < due; t = GetTime_RealTime()) {
    if (!Transfer()) {
      // The series is broken off: nothing is left to wait for.
      now = t;
      return true;
    }
    Wait_RealTime(std::min(step, due - t));
  }
  now = due;
  return true;
}

bool AvailableSamples_GapFree(int32_t& count, bool& running, bool& timeout) {
  Note("GapFree.AvailableSamples  ");
  if (!GapFreeAcquisition_GapFree || !Transfer()) return false;
  count = std::max(AquiredSeriesSamples_GapFree - SamplesBeforeSweep_GapFree - TransferedSamples_GapFree, 0);
  running = true;
  timeout = false;
  if (DebugWrite_GapFree >= 3) {
    Field("   Available =", count, 8);
    Field(", ", AquiredSeriesSamples_GapFree, 8);
    Field(", ", SamplesBeforeSweep_GapFree, 8);
    Field(", ", TransferedSamples_GapFree, 8);
    WriteLn_TermIO();
  }
  return true;
}

bool ReadSamples_GapFree(int32_t count, std::span<int16_t* const> buffers) {
  Note("GapFree.ReadSamples       ");
  if (!GapFreeAcquisition_GapFree) return false;
  if (count > 0 && !LoadAdcBlock(count, buffers)) return false;
  TransferedSamples_GapFree += std::max(count, 0);
  return true;
}

bool SweepStartTime_GapFree(double& time) {
  Note("GapFree.SweepStartTime    ");
  if (!GapFreeAcquisition_GapFree) return false;
  time = AqStartTime_GapFree + SamplesBeforeSweep_GapFree * AqInterval_GapFree;
  WriteSweepStart();
  return true;
}

bool IsAcquiring_GapFree() { return GapFreeAcquisition_GapFree; }

void EndOfSeries_GapFree() {
  if (GapFreeAcquisition_GapFree) {
    Note("GapFree.EndOfSeries       ");
    AfterStimPoints_StimGen = OldAfterStimPoints_GapFree;
    GapFreeAcquisition_GapFree = false;
  }
  TransferFailed = false;
  AqStartTime_GapFree = 0.0;
}

void PeriodicTask_GapFree() {
  Behind = false;
  if (!GapFreeAcquisition_GapFree) return;
  const double start = GetTime_RealTime();
  if (!Transfer() || InPass) return;
  // Sweeps far shorter than the main loop's tick arrive several a pass: the
  // run controller takes each one that has come in, or the display, the
  // online analysis and the trees trail the recording further every second
  // while its samples wait. Within the pass's budget, so that the window
  // answers in between; what is left waits for the next pass. A step that
  // leaves the read-out where it was waits for something else than samples
  // (its clock, a held or paused run), and so does the pass.
  InPass = true;
  while (GapFreeAcquisition_GapFree && !State_StimBase.PeriodicHold && PulseArrived()) {
    if (GetTime_RealTime() - start >= PassBudget_GapFree) {
      Behind = true;
      break;
    }
    const ReadPosition before = Position();
    Hook_NextProtocol_ProtRun();
    if (Position() == before) break;
  }
  InPass = false;
}

bool Behind_GapFree() { return Behind && GapFreeAcquisition_GapFree; }

void InitModule_GapFree() {
  Clear_Strings(TempFileName_GapFree);
  TempFileHandle_GapFree = ByteFile{-1, nullptr, 0, false};
  GapFreeAcquisition_GapFree = false;
  AqStartTime_GapFree = AqInterval_GapFree = 0.0;
  ChannelBlockSize_GapFree = 0;
  std::fill_n(TransferBuffer_GapFree, TransferChannels_GapFree, nullptr);
  AqBlockSequence_GapFree = nullptr;
  AqBlockLength_GapFree = AqOutputBlock_GapFree = AqInputBlock_GapFree = 0;
  SamplesBeforeSweep_GapFree = AquiredSeriesSamples_GapFree = TransferedSamples_GapFree = 0;
  ActiveDacChannels_GapFree = ActiveAdcChannels_GapFree = ActiveChannels_GapFree = 0;
  ActiveDacEnabled_GapFree = false;
  OldAfterStimPoints_GapFree = 0;
  TriggerPending_GapFree = false;
  DacWritten = DacRead = AdcWritten = 0;
  StartPoints = 0;
  DacExcessSamples_GapFree = 100;
  ReadSamplesCount_GapFree = 0;
  DebugWrite_GapFree = 0;
  DebugInitialized_GapFree = false;
  TransferFailed = false;

  Hook_SetupSeries_GapFree = SetupSeries_GapFree;
  Hook_BuildStimulus_GapFree = BuildStimulus_GapFree;
  Hook_AvailableSamples_GapFree = AvailableSamples_GapFree;
  Hook_ReadSamples_GapFree = ReadSamples_GapFree;
  Hook_SweepStartTime_GapFree = SweepStartTime_GapFree;
  Hook_WaitBeforeSweep_GapFree = WaitBeforeSweep_GapFree;
  Hook_StartStimulus_GapFree = StartStimulus_GapFree;
  Hook_EndOfSeries_GapFree = EndOfSeries_GapFree;
  Hook_IsGapFree_GapFree = IsGapFree_GapFree;
  Hook_IsAcquiring_GapFree = IsAcquiring_GapFree;
  Hook_CheckStimulus_GapFree = CheckStimulus_GapFree;
}

void Shutdown_GapFree() { DeleteTempFile(); }

void RemoveStaleTempFiles_GapFree() {
  char folder[256];
  TempFolder(folder);
  RemoveStaleProcessFiles_SysFiles(folder[0] != '\0' ? folder : ".", TempStem, TempExtension);
}
