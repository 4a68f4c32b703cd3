/*
 * Builds the DA output templates for one sweep of a stimulation sequence and decides whether
 * templates already built can be reused. Stimulus_StimGen sizes the sweep, allocates three sets of
 * scratch-heap buffers, then runs Channel for each channel in order. Each channel's segments are
 * rendered through Segment_StimGen, optionally over a .tpl file, converted to DA words and
 * published per DA slot in MainPulse_StimGen, LeakPulse_StimGen and AltLPulse_StimGen, with
 * holding words beside them. LastGeneratedSeq, the per-channel Generated* fields and a parameter
 * snapshot let ValidSeq_StimGen judge reuse. GetChannelInfo_StimGen and
 * NearestSampleInterval_StimGen query the interface's channel timing.
 */
#include "stimulus/StimGen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialog.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGenInternal.h"
#include "storage/Digitizer.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/ProbeSelector.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"
#include "storage/Tree.h"

// Set per DA slot by Channel: the templates for main, leak and alternate-leak sweeps. The leak
// pointers equal the main one when the sequence has no leaks, and Reset_StimGen sets all of them
// to null.
int16_t* MainPulse_StimGen[Slots_StimGen] = {};
int16_t* LeakPulse_StimGen[Slots_StimGen] = {};
int16_t* AltLPulse_StimGen[Slots_StimGen] = {};
// DA words to hold after the template in main sweeps and in leak sweeps.
int16_t HoldDacUnits_StimGen[Slots_StimGen] = {};
int16_t LeakHoldDacUnits_StimGen[Slots_StimGen] = {};
// The level a slot is left at after the sweep: in stimulus units for analog slots, and the last
// segment word for the digital slot.
double LastAmplitudes_StimGen[Slots_StimGen] = {};
double StimHolding_StimGen[Slots_StimGen] = {};
// Durations up to this value run in immediate mode; it stays 0 unless the ADWait.On tell-tale file
// sets it.
double ImmediateLimit_StimGen = 0.0;
// Samples appended after each stimulus template, kept within 0..16 when set from the
// AfterStimPoints.On tell-tale file.
int32_t AfterStimPoints_StimGen = 8;

namespace {

// Defaults for the hooks defined below: no amplifier scaling, a multiplier of 1, no mode-switch
// templates, never gap-free, and no dialog update.
bool NoAmplifierScale(int32_t, double&, double&) { return false; }
double UnitMultiplier(int32_t) { return 1.0; }
bool NoVCSwitch(int16_t*, int32_t, int32_t, int32_t, StringRef message) {
  Assign_Strings(message, "VC-Switch not supported in Ferrion.");
  return false;
}
bool NoCCSwitch(int16_t*, int32_t, int32_t, int32_t, StringRef message) {
  Assign_Strings(message, "CC-Switch not supported in Ferrion.");
  return false;
}
bool NotGapFree() { return false; }
void NoParamItem(int32_t) {}

constexpr int32_t MaxAfterStimPoints = 16;
constexpr int32_t ChannelListRoom = 22;
// LoadFile treats this error as a missing file and tries the next name scheme; any other error
// stops the search.
constexpr int32_t FileNotFound = -43;

// Three sets of template buffers in the scratch heap, B of each.
struct BufferSet {
  void* buffers[Slots_StimGen] = {};
  int32_t size = 0;  // bytes of each buffer; 0: not allocated
  // Counts the buffers requested so far, including a failed null one, so FreeSet also covers
  // partial allocations.
  int32_t count = 0;
};
BufferSet Main;
BufferSet Leak;
BufferSet AltLeak;
void* HardLeakBuffer = nullptr;
int32_t HardLeakBufferSize = 0;

// Per-slot views into the buffer sets, bound by AssignSlot to the next free buffer index.
int16_t* MainBuffer[Slots_StimGen] = {};
int16_t* LeakBuffer[Slots_StimGen] = {};
int16_t* AltLeakBuffer[Slots_StimGen] = {};

// The sequence whose templates the buffers hold. Reset_StimGen clears it at the start of each
// generation, and it is set only after every channel succeeds.
StimulationRecord* LastGeneratedSeq = nullptr;
// The pool parameters as they were at sweep 1; later sweeps restore the pool to these values, and
// ParamsChanged compares against them.
double ActualParams[ParamCount_Stim] = {};
// While FileAlert is set, the next template-file error gets a modal alert. AllowGlobal at 0 lets
// LoadFile try every name scheme; at 1..3 only that scheme is tried.
bool FileAlert = true;
uint8_t AllowGlobal = 0;

// Four bytes per point hold one float, or one 16-bit word with room to spare, plus 64 bytes;
// MaxStimPoints 10000 gives 40064.
int32_t GetMinBytes() { return State_StimBase.MaxStimPoints * 4 + 64; }

StimRootRecord* PoolRoot() {
  return Hook_PgfPoolRoot_PgfBase != nullptr ? static_cast<StimRootRecord*>(*Hook_PgfPoolRoot_PgfBase) : nullptr;
}

// Frees in reverse order and skips the null entries a failed allocation leaves.
void FreeSet(BufferSet& set) {
  for (int32_t i = set.count - 1; i >= 0; --i)
    if (set.buffers[i] != nullptr) Deallocate_Buffer(State_StimBase.ScratchHeap, set.size, set.buffers[i]);
  set.size = 0;
  set.count = 0;
}

void FreeHardLeak() {
  if (HardLeakBuffer != nullptr) Deallocate_Buffer(State_StimBase.ScratchHeap, HardLeakBufferSize, HardLeakBuffer);
  HardLeakBuffer = nullptr;
  HardLeakBufferSize = 0;
}

void FreeAll() {
  FreeSet(AltLeak);
  FreeSet(Leak);
  FreeSet(Main);
  FreeHardLeak();
}

// Keeps the present buffers when they are large enough and numerous enough; otherwise it frees the
// set and allocates count buffers of the given size. A missing scratch heap or a failed allocation
// returns false, with count including the null entry.
bool AllocateSet(BufferSet& set, int32_t bytes, int32_t count) {
  if (set.size >= bytes && set.count >= count) return true;
  FreeSet(set);
  set.size = bytes;
  for (int32_t i = 0; i < count; ++i) {
    set.buffers[i] = nullptr;
    if (State_StimBase.ScratchHeap != nullptr) Allocate_Buffer(State_StimBase.ScratchHeap, bytes, set.buffers[i]);
    set.count = i + 1;
    if (set.buffers[i] == nullptr) return false;
  }
  return true;
}

bool AllocateStimBuffers() {
  const int32_t bytes = GetMinBytes();
  // For example, 12 traces give 9 buffers per set and 1 trace gives 2.
  const int32_t count = std::clamp(State_StimBase.MaxStimTraces, 2, 9);
  if (AllocateSet(Main, bytes, count) && AllocateSet(Leak, bytes, count) && AllocateSet(AltLeak, bytes, count))
    return true;
  // A failure in any set frees all three, so either all the sets exist or none does.
  FreeAll();
  Hook_ErrorAlert_MemoryUsage(ConstStringRef("Stimulus buffers could not be allocated."));
  return false;
}

// Rounds half away from zero and saturates: 40000.4 gives 32767, -1e9 gives -32768, and NaN fails
// the comparison and also gives -32768.
int16_t NearestWord(double x) {
  const double r = std::round(x);
  if (!(r > -32768.0)) return -32768;
  if (r >= 32767.0) return 32767;
  return int16_t(r);
}

// Relative tolerance of about 1e-4: with a at 1000, b at 1000.05 is similar but 1000.2 is not;
// with a at 0, only a b of 0 is similar.
bool NotSimilar(double a, double b) { return b > a * 1.0001 || 0.9998999999999999 * a > b; }

bool IsDigital(const StimChannelRecord* c) {
  return c->DacMode == ModeDigitalPort_Stim || c->DacMode == ModeDigitalBit_Stim;
}

double DoPresentHolding(StimulationRecord* s, StimChannelRecord* c, int32_t sweep, bool useAmplifier) {
  // From sweep 2 on, with the DA source holding chosen in the probe selector or a gap-free run,
  // the channel's stored Holding is returned. Otherwise amplifier-scaled analog channels ask the
  // probe selector, wavelength channels use the photometry resting value, and other analog
  // channels use the digitizer's present DA value.
  if (sweep >= 2 && (SetDASourceHolding_ProbeSelector() || Hook_IsGapFree_GapFree())) return c->Holding;
  if (c->DacMode == ModeAnalog_Stim) {
    if ((c->StimToDac & UseStimScale_Stim) != 0 && useAmplifier) return PresentHolding_ProbeSelector(s, c->DacChannel);
    if ((c->StimToDac & Wavelength_Stim) != 0) return Hook_GetResting_Photometry();
    if (c->DacChannel >= 0 && c->DacChannel < DacChannels_Setup) return IO_Digitizer.daChannels[c->DacChannel].presentValue;
    return 0.0;
  }
  if (IsDigital(c)) return GetDigitalOutState_Brio();
  return 0.0;
}

// Copies the samples of the stored segments of the sweep into destination;
// the rest of count follows from where the source stands after them.
template <typename Sample>
void RemoveConditioningSegments(StimulationRecord* s, int32_t sweep, StimChannelRecord* c, const Sample* source,
                                Sample* destination, int32_t count, int32_t available) {
  // Source and destination may be the same array; to never passes from, so the forward copies
  // never overwrite unread samples. Example: a 100-point unstored segment, then a 200-point stored
  // one, with available 308 and count 208. Samples 100..299 move to 0..199, then the last 8 move
  // to 200..207.
  int32_t from = 0;
  int32_t to = 0;
  for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
    StimSegmentRecord* g = Segment_Stim(c, j);
    if (!SegmentInTemplate_StimDecode(sweep, s, g)) continue;
    int32_t n = Points_StimDecode(SegmentDuration_StimDecode(sweep, s, c, g), s->SampleInterval);
    n = std::min(n, available - from);
    if (n < 1) continue;
    if (g->StoreKind == Stored_Stim) {
      n = std::min(n, count - to);
      std::memmove(destination + to, source + from, size_t(n) * sizeof(Sample));
      to += n;
    }
    from += n;
  }
  const int32_t rest = std::min(count - to, available - from);
  if (rest > 0) std::memmove(destination + to, source + from, size_t(rest) * sizeof(Sample));
  // Whatever the source could not give keeps the last level.
  for (int32_t i = to + std::max(rest, 0); i < count; ++i) destination[i] = i > 0 ? destination[i - 1] : Sample{};
}

// Only the first failure since sweep 1 raises the modal I/O alert with the quoted path; later
// failures write the file system's error text and the path to the terminal.
void ReportError(ConstStringRef path) {
  if (FileAlert) {
    FileAlert = false;
    char text[300] = "'";
    Concat_Strings(text, path);
    Concat_Strings(text, "'");
    Hook_IOError_Alert(ConstStringRef(text));
    return;
  }
  char line[400];
  Message_IOFiles(GetError_IOFiles(), line);
  Concat_Strings(line, ": \"");
  Concat_Strings(line, path);
  Concat_Strings(line, "\". ");
  WriteAlertLine_TermIO(line);
}

// The ".tpl" file of a channel: raw samples in host order, 4-byte reals for an
// analog channel, 16-bit words for a digital one.
bool LoadFile(StimulationRecord* s, StimChannelRecord* c, int32_t entry, int32_t sweep, void* buffer, int32_t count,
              int32_t bytesPerSample, double holding) {
  char reason[128];
  if (!CheckName_IOBase(ConstStringRef(s->EntryName), reason)) {
    char line[300] = "Template file name: ";
    Concat_Strings(line, reason);
    WriteAlertLine_TermIO(line);
    return false;
  }
  char dir[256] = "";
  ExtractPath_IOBase(ConstStringRef(Settings_Setup.PgfFile), dir);
  const int32_t dirLength = Length_Strings(dir);
  if (dirLength > 0 && dir[dirLength - 1] != '/') Concat_Strings(dir, "/");
  char path[512] = "";
  ByteFile file{};
  file.reference = -1;
  bool opened = false;
  bool failed = false;
  // Tries up to three names in the sequence file's directory D. For entry name N, channel 2 and
  // sweep 5 these are D/N_2.tpl, D/N/N_2.tpl and D/N/N_5_2.tpl. The first scheme that opens is
  // pinned in AllowGlobal, and trying the third pins it even when it fails. Schemes 1 and 2 carry
  // no sweep number, so their file is marked shared across sweeps.
  for (uint8_t scheme = 1; scheme <= 3 && !opened && !failed; ++scheme) {
    if (AllowGlobal != 0 && AllowGlobal != scheme) continue;
    Assign_Strings(path, dir);
    if (scheme >= 2) {
      Concat_Strings(path, s->EntryName);
      Concat_Strings(path, "/");
    }
    Concat_Strings(path, s->EntryName);
    Concat_Strings(path, "_");
    if (scheme == 3) {
      Integer_Decode(sweep, path, 0);
      Concat_Strings(path, "_");
      AllowGlobal = 3;
    }
    Integer_Decode(entry, path, 0);
    Concat_Strings(path, ".tpl");
    opened = Open_IOBytes(path, nullptr, ModeRead_IOBase | ModeShared_IOBase, file);
    if (opened) {
      if (scheme < 3) {
        AllowGlobal = scheme;
        c->SharedFileTemplate = true;
      }
    } else if (GetError_IOFiles() != FileNotFound) {
      failed = true;
    }
  }
  // When no name opened, the path reported is the last one tried.
  if (!opened) {
    ReportError(path);
    return false;
  }
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) {
    ReportError(path);
    Close_IOBytes(file);
    return false;
  }
  // Reads at most count whole samples and ignores a partial trailing sample; count 1000 with a
  // 3000-byte analog file reads 750 samples and fills 250 with the holding level.
  const int32_t fileSamples = length / bytesPerSample;
  int32_t wanted = std::min(count, fileSamples) * bytesPerSample;
  int32_t read = 0;
  if (wanted > 0) {
    read = wanted;
    if (!Read_IOBytes(file, read, buffer)) {
      ReportError(path);
      Close_IOBytes(file);
      return false;
    }
  }
  if (!Close_IOBytes(file)) {
    ReportError(path);
    return false;
  }
  const int32_t loaded = std::max(read, 0) / bytesPerSample;
  char name[64] = "";
  ExtractNameFromPath_IOBase(path, name);
  if (count - loaded >= 1) {
    // The samples the file lacks hold the holding level.
    if (bytesPerSample == 4) {
      std::fill(static_cast<float*>(buffer) + loaded, static_cast<float*>(buffer) + count, float(holding));
    } else {
      // Digital words take the holding level rounded and saturated to 16 bits.
      const uint16_t word = uint16_t(NearestWord(holding));
      std::fill(static_cast<uint16_t*>(buffer) + loaded, static_cast<uint16_t*>(buffer) + count, word);
    }
    char line[160];
    Assign_Strings(line, name);
    Concat_Strings(line, " - requested: ");
    Integer_Decode(count, line, 0);
    Concat_Strings(line, " -> missing: ");
    Integer_Decode(count - loaded, line, 0);
    WriteLine_TermIO(line);
  } else if (fileSamples > count) {
    char line[160];
    Assign_Strings(line, name);
    Concat_Strings(line, " - loaded: ");
    Integer_Decode(count, line, 0);
    Concat_Strings(line, " -> excess: ");
    Integer_Decode(fileSamples - count, line, 0);
    WriteLine_TermIO(line);
  }
  return true;
}

// The state of one sweep's generation, shared by every Channel call. T counts template points
// including the after-stimulus samples, and L counts leak points. bufferIndex advances once per
// analog channel and once for all digital channels together.
struct Generation {
  StimulationRecord* sequence;
  int32_t sweep;
  int32_t T;
  int32_t L;
  int32_t switchChannel;
  int32_t switchSegment;
  bool gapFree;
  int32_t bufferIndex = 0;
  bool digitalAssigned = false;
};

// Callers check bufferIndex against Main.count first; Leak and AltLeak were allocated with the
// same count.
void AssignSlot(Generation& g, int32_t slot) {
  MainBuffer[slot] = static_cast<int16_t*>(Main.buffers[g.bufferIndex]);
  LeakBuffer[slot] = static_cast<int16_t*>(Leak.buffers[g.bufferIndex]);
  AltLeakBuffer[slot] = static_cast<int16_t*>(AltLeak.buffers[g.bufferIndex]);
  ++g.bufferIndex;
}

void ToDacUnits(const float* samples, int16_t* words, int32_t n, const StimChannelRecord* c) {
  ScaleAndRound_VectorInt(samples, words, n, c->DacScale, c->DacOffset, true);
}

// The sequence check's alert for a DA number outside the interface's outputs.
void IllegalDacAlert(const StimulationRecord* s, int32_t k) {
  char text[160] = "Error in sequence \"";
  Concat_Strings(text, ConstStringRef(s->EntryName));
  Concat_Strings(text, "\", channel-");
  Integer_Decode(k, text, 0);
  Concat_Strings(text, ": ");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "Illegal DAC.");
  Hook_Beep_Alert();
  Hook_Choice_Alert(ConstStringRef(text), ConstStringRef(""), ConstStringRef(""), ConstStringRef("OK"), 3);
}

// Renders channel k into its slot's buffers and fills the per-slot holding and pulse globals. It
// returns false, which ends the whole sweep, on a bad DA number, no free buffer, or a failed
// template file, segment or mode-switch template.
bool Channel(Generation& g, int32_t k, StimChannelRecord* c) {
  StimulationRecord* s = g.sequence;
  c->GeneratedPoints = 0;
  int32_t slot = 0;
  bool useAmplifier = false;
  bool digital = false;
  switch (c->DacMode) {
    // Off channels get no slot and no template.
    case ModeOff_Stim: DoPresentHolding(s, c, g.sweep, false); return true;
    case ModeAnalog_Stim: {
      slot = c->DacChannel;
      // No DA output to drive (-1 where no amplifier's stimulus output was
      // chosen) refuses the sweep with the sequence check's alert, so the
      // person who pressed the sequence's button learns why nothing ran.
      if (slot < 0 || slot >= Slots_StimGen) {
        IllegalDacAlert(s, k);
        return false;
      }
      // Running out of buffers fails the sweep without an alert; the buffer count comes from
      // MaxStimTraces clamped to 2..9.
      if (g.bufferIndex >= Main.count) return false;
      AssignSlot(g, slot);
      double factor = 0.0;
      double offset = 0.0;
      if ((c->StimToDac & UseStimScale_Stim) != 0 && Hook_AmplStimFactor_Kova5n(slot, factor, offset)) {
        useAmplifier = true;
        // In a gap-free run the amplifier scale is taken only on sweep 1, so later sweeps keep the
        // first sweep's scale.
        if (!g.gapFree || g.sweep == 1) {
          c->DacScale = factor;
          c->DacOffset = offset;
        }
      } else {
        // Without amplifier scaling, the slot's fixed units per volt apply with no offset.
        c->DacScale = DacUnitsPerVolt_BrioBase[slot];
        c->DacOffset = 0.0;
      }
      break;
    }
    case ModeDigitalPort_Stim:
    case ModeDigitalBit_Stim:
      slot = DigitalSlot_StimGen;
      digital = true;
      // All digital channels share one buffer: the first fills all T words with the present port
      // state, and later channels write into the same words.
      if (!g.digitalAssigned) {
        if (g.bufferIndex >= Main.count) return false;
        AssignSlot(g, slot);
        g.digitalAssigned = true;
        std::fill(reinterpret_cast<uint16_t*>(MainBuffer[slot]), reinterpret_cast<uint16_t*>(MainBuffer[slot]) + g.T,
                  GetDigitalOutState_Brio());
      }
      break;
    default: return false;
  }
  const double holding = DoPresentHolding(s, c, g.sweep, useAmplifier);
  StimHolding_StimGen[slot] = holding;
  // With no points, only the holding level is recorded.
  if (g.T < 1) return true;
  // ValidChannel later checks these fields to decide whether this template can be reused.
  c->GeneratedPoints = g.T;
  c->GeneratedSweep = g.sweep;
  c->HoldingDependent = (c->StimToDac & RelativeToVmemb_Stim) != 0;
  c->SharedFileTemplate = false;
  SegmentWriter w{};
  w.capacity = g.T;
  // Analog samples are built as floats in the scratch vector, which Stimulus_StimGen checked holds
  // T of them, and are converted to DA words at the end; digital words go straight into the slot's
  // buffer.
  if (digital)
    w.words = reinterpret_cast<uint16_t*>(MainBuffer[slot]);
  else
    w.samples = static_cast<float*>(State_StimBase.ScratchVector);
  w.lastAmplitude = digital ? 0.0 : holding;
  double lastInTemplate = holding;
  int32_t switchPosition = -1;
  if ((c->StimToDac & FileTemplate_Stim) != 0) {
    void* buffer = digital ? static_cast<void*>(w.words) : static_cast<void*>(w.samples);
    // The file fills only the stimulus part, T minus the after-stimulus points.
    if (!LoadFile(s, c, k, g.sweep, buffer, g.T - AfterStimPoints_StimGen, digital ? 2 : 4, holding)) return false;
  }
  bool continuousLast = false;
  for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
    StimSegmentRecord* segment = Segment_Stim(c, j);
    if (!digital && (segment->VoltageSource == HoldingSource_Stim || (j == 1 && segment->SegmentClass == Ramp_Stim)))
      c->HoldingDependent = true;
    // switchPosition is the write position at the start of segment |switchSegment|; a positive
    // switchSegment means a VC switch and a negative one a CC switch.
    if (g.switchSegment != 0 && std::abs(g.switchSegment) == j && switchPosition == -1) switchPosition = w.position;
    if (!Segment_StimGen(s, c, segment, g.sweep, holding, g.gapFree, w)) return false;
    if (SegmentInTemplate_StimDecode(g.sweep, s, segment)) {
      lastInTemplate = w.lastAmplitude;
      continuousLast = segment->SegmentClass == Continuous_Stim;
    }
  }
  const int32_t W = w.position;
  const int32_t R = g.T - W;
  // The tail is the converted wavelength or the last template amplitude when a rule sets it, and
  // that value also becomes the slot's after-sweep level. After a continuous segment the tail is
  // also the last amplitude, but the after-sweep level stays the holding.
  double tail = holding;
  bool tailFromRule = false;
  if ((c->StimToDac & Wavelength_Stim) != 0) {
    tail = Hook_WavelengthToVolts_Photometry(lastInTemplate);
    tailFromRule = true;
  } else if (c->SetLastSegAmpl) {
    tail = lastInTemplate;
    tailFromRule = true;
  } else if (continuousLast || w.continuous) {
    tail = lastInTemplate;
  }
  if (digital) {
    // A bit returns to its own state in the present word, not to the word.
    if (!tailFromRule && !(continuousLast || w.continuous) && c->DacMode == ModeDigitalBit_Stim &&
        c->DacBit >= 0 && c->DacBit <= 15)
      tail = (uint32_t(holding) >> c->DacBit & 1u) != 0 ? 1.0 : -1.0;
    MakeDigitalPulse_StimGen(c, tail, w.words + W, R);
    // The port holds the template's last word after the sweep and during leak sweeps.
    const uint16_t lastWord = w.words[g.T - 1];
    // The after-sweep level is the last word the segments wrote (word 0 if none), while both
    // holding words take the final word that MakeDigitalPulse_StimGen has just written.
    LastAmplitudes_StimGen[slot] = int16_t(w.words[W > 0 ? W - 1 : 0]);
    HoldDacUnits_StimGen[slot] = int16_t(lastWord);
    LeakHoldDacUnits_StimGen[slot] = int16_t(lastWord);
    if (switchPosition >= 0 && c->DacMode == ModeDigitalPort_Stim) {
      char message[160] = "";
      const bool ok = g.switchSegment > 0
                          ? Hook_MakeVCModeSwitchTemplate_Amplifier(MainBuffer[slot], 8000, switchPosition, g.T, StringRef(message))
                          : Hook_MakeCCModeSwitchTemplate_Amplifier(MainBuffer[slot], 8000, switchPosition, g.T, StringRef(message));
      if (!ok) {
        Hook_OK_Alert(ConstStringRef(message));
        return false;
      }
    }
  } else {
    // From the switch segment on, the switch channel's samples are divided by the CC multiplier
    // for a VC switch and multiplied for a CC switch; with a multiplier of 2, a sample of 10
    // becomes 5 or 20.
    if (switchPosition >= 0 && k == g.switchChannel) {
      const double m = Hook_GetCCMultiplier_Kova5n(slot);
      const double factor = g.switchSegment > 0 ? 1.0 / m : m;
      for (int32_t i = switchPosition; i < W; ++i) w.samples[i] = float(w.samples[i] * factor);
    }
    LastAmplitudes_StimGen[slot] = tailFromRule ? tail : holding;
    std::fill(w.samples + W, w.samples + g.T, float(tail));
    ToDacUnits(w.samples, MainBuffer[slot], g.T, c);
    // For example, a DacScale of 3200 and a DacOffset of 0 with a last level of 0.01 give 32 DA
    // units.
    HoldDacUnits_StimGen[slot] = NearestWord(c->DacOffset + c->DacScale * LastAmplitudes_StimGen[slot]);
    LeakHoldDacUnits_StimGen[slot] = HoldDacUnits_StimGen[slot];
  }
  MainPulse_StimGen[slot] = MainBuffer[slot];
  LeakPulse_StimGen[slot] = MainBuffer[slot];
  AltLPulse_StimGen[slot] = MainBuffer[slot];
  // Without leaks, all three pointers share the main template.
  if (s->NumberLeaks < 1) return true;
  LeakPulse_StimGen[slot] = LeakBuffer[slot];
  AltLPulse_StimGen[slot] = LeakBuffer[slot];
  const int32_t L = std::max(g.L, 0);
  // A channel with leaks off holds its level through all L leak points.
  if (!c->LeakOn) {
    std::fill(LeakBuffer[slot], LeakBuffer[slot] + L, HoldDacUnits_StimGen[slot]);
    return true;
  }
  // Digital leak templates are the main words with the conditioning segments removed, unscaled;
  // the alternate pointer stays on the leak buffer.
  if (digital) {
    RemoveConditioningSegments(s, g.sweep, c, reinterpret_cast<const uint16_t*>(MainBuffer[slot]),
                               reinterpret_cast<uint16_t*>(LeakBuffer[slot]), L, g.T);
    return true;
  }
  // When T equals L there are no conditioning points to strip; otherwise the stored segments are
  // compacted in place in the scratch vector.
  if (g.T > L) RemoveConditioningSegments(s, g.sweep, c, w.samples, w.samples, L, g.T);
  // LeakHoldMode 1 makes LeakHolding relative to the holding. Example: holding -0.07, absolute
  // LeakHolding -0.12, LeakSize -0.25 and a sample of -0.03 give -0.12 + -0.25 * 0.04 = -0.13.
  const double leakBase = c->LeakHoldMode == 1 ? c->LeakHolding + holding : c->LeakHolding;
  for (int32_t i = 0; i < L; ++i) w.samples[i] = float(leakBase + c->LeakSize * (w.samples[i] - holding));
  ToDacUnits(w.samples, LeakBuffer[slot], L, c);
  LeakHoldDacUnits_StimGen[slot] = NearestWord(c->DacOffset + c->DacScale * leakBase);
  if (c->LeakAlternate) {
    AltLPulse_StimGen[slot] = AltLeakBuffer[slot];
    // The alternate leak mirrors each leak sample about leakBase, so -0.13 about -0.12 gives
    // -0.11.
    for (int32_t i = 0; i < L; ++i) w.samples[i] = float(2.0 * leakBase - w.samples[i]);
    ToDacUnits(w.samples, AltLeakBuffer[slot], L, c);
  }
  return true;
}

// Required sizes are shown in thousands rounded up and the allocation rounded down: L 12001 shows
// 13, and MaxStimPoints 100500 shows 100.
void TooLongAlert(int32_t S, int32_t C, int32_t L) {
  char text[256] = "Stim. template too long:";
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "   required:  ");
  Integer_Decode((L + 999) / 1000, text, 0);
  if (C > 0) {
    Concat_Strings(text, " + ");
    Integer_Decode((C + 999) / 1000, text, 0);
    Concat_Strings(text, " = ");
    Integer_Decode((S + 999) / 1000, text, 0);
  }
  Concat_Strings(text, "ksamples");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "   allocated: ");
  Integer_Decode(State_StimBase.MaxStimPoints / 1000, text, 0);
  Concat_Strings(text, "ksamples");
  Hook_Choice_Alert(ConstStringRef(text), ConstStringRef(""), ConstStringRef(""), ConstStringRef("OK"), 3);
}

// The DA and AD numbers of a sequence, each once, in channel order.
struct ChannelLists {
  uint16_t dac[ChannelListRoom] = {};
  uint16_t adc[ChannelListRoom] = {};
  int32_t nDac = 0;
  int32_t nAdc = 0;
};

// Ignores negative numbers and duplicates, and drops entries past ChannelListRoom.
void Add(uint16_t* list, int32_t& n, int32_t number) {
  if (number < 0) return;
  for (int32_t i = 0; i < n; ++i)
    if (list[i] == number) return;
  if (n < ChannelListRoom) list[n++] = uint16_t(number);
}

int32_t DacNumber(const StimChannelRecord* c) {
  if (c->DacMode == ModeAnalog_Stim) return c->DacChannel;
  if (IsDigital(c)) return DigitalSlot_StimGen;
  return -1;
}

// Digital AD uses number 16; a virtual lock-in channel takes the AD number of its linked channel
// and therefore that channel's delay.
int32_t AdcNumber(StimulationRecord* s, const StimChannelRecord* c) {
  if (c->AdcMode == ModeAnalog_Stim) return c->AdcChannel;
  if (c->AdcMode == ModeDigitalPort_Stim || c->AdcMode == ModeDigitalBit_Stim) return 16;
  if (c->AdcMode == ModeVirtual_Stim && Hook_IsLockInChannel_LockIn(c)) {
    StimChannelRecord* link = Channel_Stim(s, c->LinkChannel);
    if (link != nullptr) return link->AdcChannel;
  }
  return -1;
}

// Virtual channels are not listed; AdcNumber maps them to their linked channel's entry instead.
ChannelLists FillChannelInfo(StimulationRecord* s) {
  ChannelLists lists;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    Add(lists.dac, lists.nDac, DacNumber(c));
    if (c->AdcMode == ModeAnalog_Stim) Add(lists.adc, lists.nAdc, c->AdcChannel);
    if (c->AdcMode == ModeDigitalPort_Stim || c->AdcMode == ModeDigitalBit_Stim) Add(lists.adc, lists.nAdc, 16);
  }
  return lists;
}

double OffsetOf(const uint16_t* list, int32_t n, const double* offsets, int32_t number) {
  for (int32_t i = 0; i < n; ++i)
    if (list[i] == number) return offsets[i];
  return 0.0;
}

// Channels using SetLastSegAmpl are never reusable. Non-fixed channels match only the sweep they
// were made for, and fixed ones match from sweep 2 on even with no points. Digital channels need
// the port still at their holding. Amplifier-scaled DA 0..7 need offset, scale and, if
// holding-dependent, holding to match the digitizer within NotSimilar's tolerance. File templates
// from another sweep must be shared.
bool ValidChannel(StimChannelRecord* c, int32_t sweep) {
  if (c->DacMode == ModeOff_Stim) return true;
  if (c->SetLastSegAmpl) return false;
  if (!c->IsFixed && c->GeneratedSweep != sweep) return false;
  if (c->GeneratedPoints < 1 && !(sweep > 1 && c->IsFixed)) return false;
  if (IsDigital(c)) return std::lround(c->Holding) == GetDigitalOutState_Brio();
  if ((c->StimToDac & UseStimScale_Stim) != 0 && c->DacChannel >= 0 && c->DacChannel <= 7) {
    const DigitizerChannel& d = IO_Digitizer.daChannels[c->DacChannel];
    if (NotSimilar(c->DacOffset, d.offset)) return false;
    if (NotSimilar(c->DacScale / DacUnitsPerVolt_BrioBase[c->DacChannel], d.factor)) return false;
    if (c->HoldingDependent && (!ValidHolding_ProbeSelector() || NotSimilar(c->Holding, d.holdingValue))) return false;
  }
  if ((c->StimToDac & FileTemplate_Stim) != 0 && c->GeneratedSweep != sweep && !c->SharedFileTemplate) return false;
  return true;
}

// Written as !(==) so a NaN parameter counts as changed; with no pool root, nothing counts as
// changed.
bool ParamsChanged() {
  StimRootRecord* root = PoolRoot();
  if (root == nullptr) return false;
  for (int32_t i = 0; i < ParamCount_Stim; ++i)
    if (!(root->Params[i] == ActualParams[i])) return true;
  return false;
}

}  // namespace

// Hooks that start at the defaults above.
bool (*Hook_AmplStimFactor_Kova5n)(int32_t, double&, double&) = NoAmplifierScale;
double (*Hook_GetCCMultiplier_Kova5n)(int32_t) = UnitMultiplier;
bool (*Hook_MakeVCModeSwitchTemplate_Amplifier)(int16_t*, int32_t, int32_t, int32_t, StringRef) = NoVCSwitch;
bool (*Hook_MakeCCModeSwitchTemplate_Amplifier)(int16_t*, int32_t, int32_t, int32_t, StringRef) = NoCCSwitch;
bool (*Hook_IsGapFree_GapFree)() = NotGapFree;
void (*Hook_UpdateParamItem_PgfDialog)(int32_t) = NoParamItem;

bool Stimulus_StimGen(StimulationRecord* s, int32_t sweep, int32_t& totalPoints, int32_t& leakPoints,
                      int32_t switchChannel, int32_t switchSegment, bool gapFree) {
  if (s == nullptr || sweep < 1 || sweep > s->NumberSweeps) {
    WriteAlertLine_TermIO("StimGen.Stimulus: illegal parameters.");
    return false;
  }
  // Clears the slot pointers and LastGeneratedSeq first, so a failure below leaves nothing marked
  // reusable.
  Reset_StimGen();
  // Example: 10000 template points plus 8 after-stimulus points give a T of 10008, and with 2000
  // conditioning points L is 8008; T must fit both MaxStimPoints and the scratch vector as 4-byte
  // floats.
  const int32_t S = SweepTemplatePoints_StimDecode(sweep, s);
  const int32_t T = S + AfterStimPoints_StimGen;
  const int32_t C = MaxCondPoints_StimDecode(sweep, s);
  const int32_t L = T - C;
  totalPoints = T;
  leakPoints = L;
  // The after-stimulus samples need room in the buffers as well.
  if (T > State_StimBase.MaxStimPoints || int64_t(T) * 4 > State_StimBase.ScratchSize) {
    TooLongAlert(S, C, L);
    return false;
  }
  if (!DacChannelNumber_CheckStim(s, true)) return false;
  if (!AllocateStimBuffers()) return false;
  StimRootRecord* root = PoolRoot();
  // Sweep 1 starts a series: file alerts and the name scheme are reset, and the pool parameters
  // are snapshotted.
  if (sweep == 1) {
    FileAlert = true;
    AllowGlobal = 0;
    for (int32_t i = 0; i < ParamCount_Stim; ++i) ActualParams[i] = root != nullptr ? root->Params[i] : 0.0;
  }
  // Later sweeps put back any parameter edited since sweep 1 and notify the dialog, so the whole
  // series runs with the same values.
  if (root != nullptr) {
    for (int32_t i = 0; i < ParamCount_Stim; ++i) {
      if (root->Params[i] == ActualParams[i]) continue;
      root->Params[i] = ActualParams[i];
      Hook_UpdateParamItem_PgfDialog(i);
    }
  }
  Generation g{s, sweep, T, L, switchChannel, switchSegment, gapFree};
  for (int32_t k = 1; k <= Entries_Tree(s); ++k)
    if (!Channel(g, k, Channel_Stim(s, k))) return false;
  LastGeneratedSeq = s;
  return true;
}

bool ValidSeq_StimGen(StimulationRecord* s, int32_t sweep) {
  // Only the sequence last generated in full can be reused, and only while the pool parameters
  // match the sweep-1 snapshot.
  if (s == nullptr || s != LastGeneratedSeq || sweep < 1 || sweep > s->NumberSweeps || ParamsChanged()) return false;
  for (int32_t k = 1; k <= Entries_Tree(s); ++k) {
    StimChannelRecord* c = Channel_Stim(s, k);
    if (!ValidChannel(c, sweep)) return false;
    if (c->ParamDependent && ParamsChanged()) return false;
  }
  return true;
}

void InvalidateSeq_StimGen() { LastGeneratedSeq = nullptr; }

// Only pointers are cleared; the buffers stay allocated for the next generation.
void Reset_StimGen() {
  for (int32_t slot = 0; slot < Slots_StimGen; ++slot) {
    MainBuffer[slot] = LeakBuffer[slot] = AltLeakBuffer[slot] = nullptr;
    MainPulse_StimGen[slot] = LeakPulse_StimGen[slot] = AltLPulse_StimGen[slot] = nullptr;
  }
  InvalidateSeq_StimGen();
}

double PresentHolding_StimGen(StimulationRecord* s, StimChannelRecord* c, int32_t sweep) {
  if (c == nullptr) return 0.0;
  bool useAmplifier = false;
  // The amplifier hook writes the scale and offset into the channel itself, as Channel does.
  if (c->DacMode == ModeAnalog_Stim && (c->StimToDac & UseStimScale_Stim) != 0)
    useAmplifier = Hook_AmplStimFactor_Kova5n(c->DacChannel, c->DacScale, c->DacOffset);
  return DoPresentHolding(s, c, sweep, useAmplifier);
}

// Lists the distinct DA and AD numbers, stores their counts in the sequence, asks the interface
// for per-channel time offsets and sets each channel's DacDelay and AdcDelay from them. It returns
// the physical channel count, and minInterval gets the shortest allowed sample interval.
int32_t GetChannelInfo_StimGen(StimulationRecord* s, bool keepInterval, double& minInterval) {
  minInterval = MinSamplingTime_BrioBase;
  if (s == nullptr) return 0;
  const ChannelLists lists = FillChannelInfo(s);
  const int32_t physical = PhysicalChannels_Brio(lists.nDac, lists.nAdc);
  s->DacChannelCount = lists.nDac;
  s->AdcChannelCount = lists.nAdc;
  double dacOffsets[ChannelListRoom] = {};
  double adcOffsets[ChannelListRoom] = {};
  const double previous = s->SampleInterval;
  GetOffsets_Brio(physical, lists.nDac, lists.nAdc, std::span<const uint16_t>(lists.dac, size_t(lists.nDac)),
                  std::span<const uint16_t>(lists.adc, size_t(lists.nAdc)), s->SampleInterval,
                  std::span<double>(dacOffsets, size_t(lists.nDac)), std::span<double>(adcOffsets, size_t(lists.nAdc)));
  // With keepInterval false, the interval saved before the call is restored, undoing any change
  // GetOffsets_Brio made to it.
  if (!keepInterval) s->SampleInterval = previous;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    const int32_t dac = DacNumber(c);
    // A channel with no DA or AD number, or a number that did not fit in the lists, gets a delay
    // of 0.
    c->DacDelay = dac >= 0 ? OffsetOf(lists.dac, lists.nDac, dacOffsets, dac) : 0.0;
    const int32_t adc = AdcNumber(s, c);
    c->AdcDelay = adc >= 0 ? OffsetOf(lists.adc, lists.nAdc, adcOffsets, adc) : 0.0;
    if (c->CompressionFactor >= 2) {
      // A damaged pool reaches here before its compression is checked: the
      // sums are taken wide enough for any stored values.
      int64_t k = int64_t(c->CompressionOffset) + c->CompressionSkip;
      // For example, offset 1, skip 2 and factor 6 in mean mode give 1 + 2 + 2 = 5 sample
      // intervals of extra AD delay.
      if ((c->CompressionMode & CompressMean_Stim) != 0) k += (int64_t(c->CompressionFactor) - c->CompressionSkip) / 2;
      c->AdcDelay += double(k) * s->SampleInterval;
    }
  }
  const uint8_t kind = GetBoardType_Brio();
  // Two board types allow the base interval whatever the channel count, while others scale it by
  // the physical channels: base 5 with 4 channels gives 20. A nonzero HtTemplate in analysis or
  // lower program kinds divides that by 10.
  minInterval = kind == Tavi900_Brio || kind == Tavi44_Brio ? MinSamplingTime_BrioBase
                                                             : MinSamplingTime_BrioBase * physical;
  if (ProgramKind_StimBase <= KindAnalysis_StimBase && s->HtTemplate != 0) minInterval /= 10.0;
  return physical;
}

// Returns the interval the interface would use for the sequence's channels without changing the
// sequence; slot time and compression are discarded.
double NearestSampleInterval_StimGen(StimulationRecord* s) {
  if (s == nullptr) return 0.0;
  const ChannelLists lists = FillChannelInfo(s);
  const int32_t physical = PhysicalChannels_Brio(lists.nDac, lists.nAdc);
  double interval = s->SampleInterval;
  double slotTime = 0.0;
  int32_t compression = 1;
  GetIntervalAndCompression_Brio(physical, lists.nDac, lists.nAdc,
                                 std::span<const uint16_t>(lists.dac, size_t(lists.nDac)),
                                 std::span<const uint16_t>(lists.adc, size_t(lists.nAdc)), interval, slotTime,
                                 compression);
  return interval;
}

// Durations above 0.2 never run immediately, and with ask set, selection mode 1 always does.
// Otherwise the ADWait.On limit decides: a limit of 0.05 accepts 0.03 but not 0.1.
bool ImmediateMode_StimGen(double duration, bool ask) {
  if (duration > 0.2) return false;
  if (ask && GetSelectionMode_ModDialog() == 1) return true;
  return ImmediateLimit_StimGen >= duration;
}

// Grows lazily to GetMinBytes and returns null when there is no scratch heap or the allocation
// fails; FreeAll releases it.
int16_t* GetHardLeakBuffer_StimGen() {
  const int32_t bytes = GetMinBytes();
  if (HardLeakBuffer == nullptr || HardLeakBufferSize < bytes) {
    FreeHardLeak();
    if (State_StimBase.ScratchHeap != nullptr) Allocate_Buffer(State_StimBase.ScratchHeap, bytes, HardLeakBuffer);
    if (HardLeakBuffer != nullptr) HardLeakBufferSize = bytes;
  }
  return static_cast<int16_t*>(HardLeakBuffer);
}

// InstallAmplifier_StimGen runs first, and the tell-tale overrides are skipped in GLP mode.
void InitModule_StimGen() {
  InstallAmplifier_StimGen();
  Main = BufferSet{};
  Leak = BufferSet{};
  AltLeak = BufferSet{};
  HardLeakBuffer = nullptr;
  HardLeakBufferSize = 0;
  ImmediateLimit_StimGen = 0.0;
  AfterStimPoints_StimGen = 8;
  std::fill(std::begin(ActualParams), std::end(ActualParams), 0.0);
  Reset_StimGen();
  if (State_StimBase.GLPMode) return;
  if (Exists_TellTaleFile("ADWait.On")) ImmediateLimit_StimGen = Number_TellTaleFile("ADWait.On");
  if (Exists_TellTaleFile("AfterStimPoints.On")) {
    const double points = std::round(Number_TellTaleFile("AfterStimPoints.On"));
    // A negative count would shorten the template below its stimulus.
    if (std::isfinite(points))
      AfterStimPoints_StimGen = points > MaxAfterStimPoints ? MaxAfterStimPoints : points < 0 ? 0 : int32_t(points);
  }
}

// Slot pointers are cleared before the buffers they point into are freed.
void Shutdown_StimGen() {
  Reset_StimGen();
  FreeAll();
}
