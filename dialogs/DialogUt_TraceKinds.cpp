/*
 * Classifies data-tree traces by a kind and an enumerator, gives each kind its display name, and
 * assigns each trace a trace count: a slot in the configuration's shown-trace list, never shared
 * with another trace of the same sweep. Trace records are read and written only through the Hook_*
 * pointers. Their defaults here read no record, so nothing is classified until the data-tree
 * module installs its own. Trace_to_TcKind_DialogUt copies the sweep's traces into a local array,
 * classifies an unclassified trace, searches the slots in order of preference and writes the
 * result back. The ADC and DAC list builders lay out entries at positions that the enable and
 * rename functions then address directly.
 */
#include <cstring>

#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

void Put(StringRef text, const char* piece) { Assign_Strings(text, ConstStringRef(piece, int32_t(std::strlen(piece)))); }
void Cat(StringRef text, const char* piece) { Concat_Strings(text, ConstStringRef(piece, int32_t(std::strlen(piece)))); }

// Decimal, no padding; width pads on the left with blanks.
void CatInt(StringRef text, int32_t value, int32_t width = 0) { Integer_Decode(value, text, width); }

void PickName(StringRef name, const char* const* names, int32_t count, int32_t index) {
  // An index outside the table gives "-" instead of reading past it.
  Put(name, index >= 0 && index < count ? names[index] : "-");
}

// The result names the computation modules give; the program has them even
// when those modules are not part of it.
void LockInName(int32_t kind, StringRef name) {
  static const char* const names[] = {"LockIn_CM",      "LockIn_GM",    "LockIn_GS",      "LockIn_Real(Y)",
                                      "LockIn_Imag(Y)", "LockIn_DC",    "LockIn_Avg",     "LockIn_CV",
                                      "LockIn_GP",      "LockIn_Admit(Y)", "LockIn_Phase", "LockIn_Real(Z)",
                                      "LockIn_Imag(Z)", "LockIn_Imp|Z|"};
  // Kinds 1..14 map to indexes 0..13. For example, kind 7 gives "LockIn_Avg".
  PickName(name, names, 14, kind - 1);
}

void ChirpName(int32_t kind, StringRef name) {
  static const char* const names[] = {"Chirp_Avg",     "Chirp_Phase",   "Chirp_Admit(Y)", "Chirp_Real(Y)",
                                      "Chirp_Imag(Y)", "Chirp_Real(Z)", "Chirp_Imag(Z)",  "Chirp_Imp|Z|"};
  PickName(name, names, 8, kind - 21);
}

void PhotometryName(int32_t kind, StringRef name) {
  static const char* const photo[] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};
  static const char* const image[] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
  // Kinds 11..15 are imaging names; anything lower is looked up among the photometry names.
  if (kind >= 11) {
    PickName(name, image, 5, kind - 11);
  } else {
    PickName(name, photo, 5, kind - 1);
  }
}

void SqVoltammetryName(int32_t index, StringRef name) {
  const char* mean = ProgramKind_StimBase == KindPotentiostat_StimBase ? "E-mean" : "V-mean";
  const char* const names[] = {"I-forward", "I-reverse", "I-diff", mean, "I-sub"};
  // Unlike the other name functions, this one appends to name instead of replacing it.
  Cat(name, index >= 0 && index < 5 ? names[index] : "-");
}

bool NoTraceFields(void*, TcTraceFields_DialogUt&) { return false; }
void NoTraceKind(void*, TcKind, int32_t, int32_t) {}
// Default record number: the record's position among its siblings, as given by GetEntry_Tree.
int32_t EntryNumber(void* record) { return GetEntry_Tree(record); }
int32_t NoStimulusIndex(void*) { return 0; }
bool NoChannelSource(void*, void*, TcChannelSource_DialogUt&) { return false; }
bool NoMainTrace(void*, void*& main) {
  main = nullptr;
  return false;
}
bool NoDoubleAmplifier() { return false; }
bool NoExtendedFields() { return false; }
uint8_t NoLockInMode() { return 0; }
void NoMenuUpdate(DialogRecord*, int32_t, bool) {}

// The flag word names the monitors; the active amplifier recorded them.
bool ClaimMonitorTrace(void*, TcTraceFields_DialogUt& trace) {
  const bool current = (trace.flags & CurrentMonitorFlag_TcTrace) != 0;
  const bool voltage = (trace.flags & VoltageMonitorFlag_TcTrace) != 0;
  if (!current && !voltage) return false;
  trace.tcKind = AmplMonitor_TcKind;
  // Each amplifier has two monitor enumerators: even for current, odd for voltage. For example,
  // the voltage monitor of amplifier 1 gets 3. When both flags are set, current wins.
  trace.tcEnumerator = 2 * State_StimBase.ActiveAmplifier + (current ? 0 : 1);
  return true;
}

// k is the monitor enumerator. Potentiostats name four monitors with two or more boards and two
// otherwise. With a double amplifier the name is "Imon-" or "Vmon-" plus k/2+1, padded to width 2
// with two or more probes, so k = 3 gives "Vmon- 2".
void AmplMonitorName(int32_t k, StringRef name) {
  const ConfigurationRecord& s = Settings_Setup;
  if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
    static const char* const two[] = {"Imon-1", "Emon-1", "Imon-2", "Emon-2"};
    static const char* const one[] = {"I-mon", "E-mon"};
    if (s.AmplBoards >= 2) {
      PickName(name, two, 4, k);
    } else {
      PickName(name, one, 2, k);
    }
    return;
  }
  if (s.ActiveAmpl == 0) {
    static const char* const names[] = {"I-mon", "V-mon", "I-comp", "V-cel"};
    PickName(name, names, 4, k);
  } else if (Hook_DoubleAmplifier_Amplifier()) {
    Put(name, k % 2 == 0 ? "Imon-" : "Vmon-");
    CatInt(name, k / 2 + 1, s.Probes >= 2 ? 2 : 0);
  } else {
    static const char* const names[] = {"I-mon", "V-mon"};
    PickName(name, names, 2, k);
  }
}

// The traces of a sweep with their fields, in sweep order.
struct SweepTrace {
  void* record;
  TcTraceFields_DialogUt fields;
};

int32_t ReadSweep(void* sweep, SweepTrace* traces, int32_t capacity) {
  int32_t count = 0;
  const int32_t entries = Entries_Tree(sweep);
  // Only records the hook can read are kept. A record it cannot read has its slot reused, so an
  // array index is not the record's tree position. With the default hook the count is 0.
  for (int32_t i = 1; i <= entries && count < capacity; ++i) {
    void* record = Get_Tree(sweep, i);
    SweepTrace& t = traces[count];
    t.record = record;
    t.fields = TcTraceFields_DialogUt{};
    if (record != nullptr && Hook_GetTraceFields_Pulsed(record, t.fields)) ++count;
  }
  return count;
}

// In a sweep with more traces than this, only the first 256 readable ones are seen.
constexpr int32_t MaxSweepTraces = 256;

int32_t Shown() {
  // The result is clamped to 0..DisplaySlots_Setup-1, so the slot indexes 1..Shown() used with
  // TcKind and TcEnumerator stay in range.
  int32_t shown = Settings_Setup.ShownTraces;
  if (shown > DisplaySlots_Setup - 1) shown = DisplaySlots_Setup - 1;
  return shown < 0 ? 0 : shown;
}

bool EntryUsed(const SweepTrace* traces, int32_t count, const void* self, int32_t entry) {
  for (int32_t i = 0; i < count; ++i) {
    // The trace itself is excluded, so its own current slot does not block it from being given
    // that slot again.
    if (traces[i].record != self && traces[i].fields.traceCount == entry) return true;
  }
  return false;
}

int32_t IndexOf(const SweepTrace* traces, int32_t count, const void* record) {
  for (int32_t i = 0; i < count; ++i) {
    if (traces[i].record == record) return i;
  }
  // Returns count when the record is absent, which callers treat as "not in the array".
  return count;
}

int32_t LeakEnumerator(const SweepTrace* traces, int32_t count, int32_t self, void* trace,
                       const TcTraceFields_DialogUt& leak) {
  const int32_t first = AmplMonitorCount_DialogUt();
  // An averaged leak (singleLeak 0) whose main trace is a monitor takes that monitor's enumerator.
  // Any other leak is numbered from AmplMonitorCount_DialogUt() upward, by the leaks before it.
  // For example, with 1 board and 1 probe, first is 2, and a leak preceded by two such leaks gets
  // 4.
  if (leak.singleLeak == 0) {
    void* main = nullptr;
    if (!Hook_GetLeakToMainTrace_Display(trace, main)) return 0;
    const int32_t index = IndexOf(traces, count, main);
    TcTraceFields_DialogUt fields{};
    // The main trace's fields come from the sweep array when it is there, otherwise from the hook.
    if (index < count) {
      fields = traces[index].fields;
    } else if (!Hook_GetTraceFields_Pulsed(main, fields)) {
      return 0;
    }
    if ((fields.flags & (CurrentMonitorFlag_TcTrace | VoltageMonitorFlag_TcTrace)) != 0) return fields.tcEnumerator;
  }
  int32_t before = 0;
  for (int32_t i = 0; i < self; ++i) {
    if (traces[i].fields.tcKind == Leak_TcKind && traces[i].fields.tcEnumerator >= first) ++before;
  }
  return first + before;
}

int32_t VirtualBefore(const SweepTrace* traces, int32_t self) {
  int32_t before = 0;
  for (int32_t i = 0; i < self; ++i) {
    // Virtual traces are numbered 0, 1, ... in sweep order.
    if (traces[i].fields.tcKind == Virtual_TcKind) ++before;
  }
  return before;
}

bool IsPhotoChannel(bool found, const TcChannelSource_DialogUt& source) {
  return found && source.photoKind >= 1 && source.photoKind <= 5;
}

void Classify(void* series, void* trace, void* stimulation, const SweepTrace* traces, int32_t count, int32_t self,
              TcTraceFields_DialogUt& f) {
  // The trace starts as Plain, with its trace number as enumerator and no slot. Any source that
  // matches none of the cases below stays that way.
  f.tcKind = Plain_TcKind;
  f.tcEnumerator = f.traceNumber;
  f.traceCount = 0;
  TcChannelSource_DialogUt source{};
  switch (f.sourceKind) {
    case AdSource_TcTrace:
      // The leak flag is tested first. Then the amplifier hook may claim the trace as a monitor,
      // then a photometry stimulus channel. Anything left over is an AD input numbered by its
      // channel.
      if ((f.flags & LeakFlag_TcTrace) != 0) {
        f.tcKind = Leak_TcKind;
        f.tcEnumerator = LeakEnumerator(traces, count, self, trace, f);
      } else if (!Hook_Trace_to_TcAmplKind_Amplifier(series, f)) {
        if (IsPhotoChannel(Hook_GetTraceADSource_StimDecode(trace, stimulation, source), source)) {
          f.tcKind = Photometry_TcKind;
          f.tcEnumerator = source.photoKind - 1;
        } else {
          f.tcKind = AdInput_TcKind;
          f.tcEnumerator = f.sourceChannel;
        }
      }
      break;
    case DigitalWordSource_TcTrace:
      f.tcKind = DigitalIn_TcKind;
      f.tcEnumerator = 0;
      break;
    case DigitalBitSource_TcTrace:
      // A bit trace is classified only when its stimulus channel is found. The bit gets +1 because
      // enumerator 0 is the whole digital word.
      if (Hook_GetTraceADSource_StimDecode(trace, stimulation, source)) {
        f.tcKind = DigitalIn_TcKind;
        f.tcEnumerator = source.digitalBit + 1;
      }
      break;
    case ComputedSource_TcTrace: {
      const int32_t c = f.sourceChannel;
      // Computed kind numbers fall into fixed ranges, each offset to a 0-based enumerator. For
      // example, 23 becomes Chirp enumerator 2, and TcKind_to_String_DialogUt adds 21 back to name
      // it "Chirp_Admit(Y)".
      if (c >= 1 && c <= 14) {
        f.tcKind = LockIn_TcKind;
        f.tcEnumerator = c - 1;
      } else if (c >= 21 && c <= 28) {
        f.tcKind = Chirp_TcKind;
        f.tcEnumerator = c - 21;
      } else if (c >= 31 && c <= 60) {
        f.tcKind = Imaging_TcKind;
        f.tcEnumerator = c - 31;
      } else if (c >= 81 && c <= 90) {
        f.tcKind = ScanningProbe_TcKind;
        f.tcEnumerator = c - 81;
      } else if (IsPhotoChannel(Hook_GetTraceADSource_StimDecode(trace, stimulation, source), source)) {
        f.tcKind = Photometry_TcKind;
        f.tcEnumerator = source.photoKind - 1;
      } else {
        f.tcKind = Virtual_TcKind;
        f.tcEnumerator = VirtualBefore(traces, self);
      }
      break;
    }
    default:
      break;
  }
}

void ReportUnassigned(void* series, void* sweep, const TcTraceFields_DialogUt& f) {
  char line[256];
  Put(line, "  ### Unassigned trace \"");
  Concat_Strings(line, f.label);
  Cat(line, "\" in sweep_");
  // With no trace given, the ID stops at group_series_sweep.
  AppendTargetID_DialogUt(line, GetParent_Tree(series), series, sweep, nullptr);
  Cat(line, " ##  ");
  WriteLine_TermIO(line);
}

// The first unused trace-list entry that the test accepts; 0 when none does.
template <typename Test>
int32_t FirstFreeEntry(const SweepTrace* traces, int32_t count, const void* self, Test accepts) {
  // Slots are scanned in ascending order, so the lowest acceptable free slot wins.
  for (int32_t i = 1; i <= Shown(); ++i) {
    if (accepts(i) && !EntryUsed(traces, count, self, i)) return i;
  }
  return 0;
}

void AddEntries(DialogRecord* dialog, int32_t item, const char* prefix, int32_t first, int32_t last) {
  for (int32_t n = first; n <= last; ++n) {
    char text[16];
    Put(text, prefix);
    CatInt(text, n);
    AddListItem_ModDialogUt(dialog, item, text);
  }
}

void AddEntry(DialogRecord* dialog, int32_t item, const char* text) {
  AddListItem_ModDialogUt(dialog, item, ConstStringRef(text, int32_t(std::strlen(text))));
}

void AddNamed(DialogRecord* dialog, int32_t item, void (*name)(int32_t, StringRef), const int32_t* kinds,
              int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    char text[80];
    name(kinds[i], StringRef(text));
    AddListItem_ModDialogUt(dialog, item, text);
  }
}

void EnableRange(DialogRecord* dialog, int32_t item, int32_t first, int32_t last, bool enabled) {
  for (int32_t n = first; n <= last; ++n) EnableItemInList_ModDialogUt(dialog, item, n, enabled);
}

void RenameEntries(DialogRecord* dialog, int32_t item, const char* prefix, int32_t firstEntry, int32_t count) {
  for (int32_t n = 0; n < count; ++n) {
    char text[16];
    Put(text, prefix);
    CatInt(text, n);
    ChangeListText_ModDialogUt(dialog, item, firstEntry + n, text);
    EnableItemInList_ModDialogUt(dialog, item, firstEntry + n, true);
  }
}

void RenameEntry(DialogRecord* dialog, int32_t item, int32_t entry, const char* text) {
  ChangeListText_ModDialogUt(dialog, item, entry, ConstStringRef(text, int32_t(std::strlen(text))));
}

// The channel entries, then a separator and "off" (enabled only with offEntry)
// when either is asked for; the list keeps its title. TRUE when the full menu
// goes on.
bool StartChannelList(DialogRecord* dialog, int32_t item, const char* prefix, int32_t channels, bool offEntry,
                      bool full) {
  if (dialog == nullptr || item < 1 || item > dialog->lastItem) return false;
  // The list is rebuilt from scratch, with the item's unit as its title.
  CreateMenuList_ModDialogUt(dialog, item, dialog->items[item]->unit);
  AddEntries(dialog, item, prefix, 0, channels - 1);
  if (offEntry || full) {
    AddEntry(dialog, item, "-");
    AddEntry(dialog, item, "off");
    // With n channels the separator is entry n+1 and "off" is entry n+2.
    EnableItemInList_ModDialogUt(dialog, item, channels + 2, offEntry);
  }
  return full;
}

bool PatchClampKind() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}

// The DAC menu's Test-DA output exists with the test-DA flag or amplifier kind 3.
bool TestDacOffered() { return State_StimBase.TestDacAllowed || State_StimBase.AmplifierMode == 3; }

}  // namespace

bool (*Hook_GetTraceFields_Pulsed)(void*, TcTraceFields_DialogUt&) = NoTraceFields;
void (*Hook_SetTraceKind_Pulsed)(void*, TcKind, int32_t, int32_t) = NoTraceKind;
int32_t (*Hook_RecordNumber_Pulsed)(void*) = EntryNumber;
int32_t (*Hook_StimulusIndex_Pulsed)(void*) = NoStimulusIndex;
bool (*Hook_Trace_to_TcAmplKind_Amplifier)(void*, TcTraceFields_DialogUt&) = ClaimMonitorTrace;
bool (*Hook_GetTraceADSource_StimDecode)(void*, void*, TcChannelSource_DialogUt&) = NoChannelSource;
bool (*Hook_GetLeakToMainTrace_Display)(void*, void*&) = NoMainTrace;
bool (*Hook_DoubleAmplifier_Amplifier)() = NoDoubleAmplifier;
void (*Hook_GetName_LockIn)(int32_t, StringRef) = LockInName;
void (*Hook_GetName_Chirp)(int32_t, StringRef) = ChirpName;
void (*Hook_GetName_Photometry)(int32_t, StringRef) = PhotometryName;
void (*Hook_AppendName_SqVoltammetry)(int32_t, StringRef) = SqVoltammetryName;
bool (*Hook_ExtendedFields_LockInCalc)() = NoExtendedFields;
uint8_t (*Hook_LockInMode_LockInCalc)() = NoLockInMode;
void (*Hook_UpdateAdcMenu_Amplifier)(DialogRecord*, int32_t, bool) = NoMenuUpdate;
void (*Hook_UpdateDacMenu_Amplifier)(DialogRecord*, int32_t, bool) = NoMenuUpdate;

// Two monitors per board, multiplied by the probe count when there are two or more probes. For
// example, 2 boards and 3 probes give 12.
int32_t AmplMonitorCount_DialogUt() {
  const ConfigurationRecord& s = Settings_Setup;
  return s.Probes >= 2 ? 2 * s.AmplBoards * s.Probes : 2 * s.AmplBoards;
}

void TcKind_to_String_DialogUt(TcKind kind, int32_t k, StringRef name) {
  Clear_Strings(name);
  switch (kind) {
    case Plain_TcKind:
      Put(name, "Trace ");
      CatInt(name, k + 1);
      break;
    case AmplMonitor_TcKind:
      AmplMonitorName(k, name);
      break;
    case AdInput_TcKind:
      if (k >= 0 && k < AdcChannels_Setup) {
        Assign_Strings(name, IO_Digitizer.adChannels[k].name);
      } else if (k == 18) {
        Put(name, "MuxAdc");
      } else if (k == 21) {
        Put(name, "MuxAdc2");
      } else {
        Put(name, "Adc-");
        CatInt(name, k);
      }
      break;
    case Leak_TcKind: {
      const int32_t first = AmplMonitorCount_DialogUt();
      // Enumerators below the monitor count belong to averaged leaks and are named after their
      // monitor.
      if (k < first) {
        char monitor[40];
        AmplMonitorName(k, monitor);
        Put(name, "Leak_");
        Concat_Strings(name, monitor);
      } else {
        Put(name, "Leak_Single-");
        CatInt(name, k - first + 1);
      }
      break;
    }
    case DigitalIn_TcKind:
      if (k == 0) {
        Put(name, "Dig-in (word)");
      } else {
        Put(name, "Dig-in ");
        // k-1 undoes the +1 that Classify adds to a bit number.
        CatInt(name, k - 1);
      }
      break;
    case Virtual_TcKind:
      Put(name, "Virtual-");
      CatInt(name, k + 1);
      break;
    case LockIn_TcKind:
      Hook_GetName_LockIn(k + 1, name);
      break;
    case Chirp_TcKind:
      Hook_GetName_Chirp(k + 21, name);
      break;
    case Photometry_TcKind:
      Hook_GetName_Photometry(k + 1, name);
      break;
    case Imaging_TcKind:
      // The enumerator splits into a wavelength (k mod 5) and a set number (k/5+1). For example, k
      // = 7 gives "Image_W3_2".
      Hook_GetName_Photometry(k % 5 + 11, name);
      Cat(name, "_");
      CatInt(name, k / 5 + 1);
      break;
    case ScanningProbe_TcKind: {
      static const char* const names[] = {"SF-ampl", "SF-phase", "z_pos"};
      PickName(name, names, 3, k & 0xFF);
      break;
    }
    case SqVoltammetry_TcKind:
      Hook_AppendName_SqVoltammetry(k, name);
      break;
    default:
      Put(name, "-");
      break;
  }
}

void TraceMenuIndex_to_Name_DialogUt(int32_t index, ConstStringRef prefix, StringRef name) {
  const int32_t shown = Settings_Setup.ShownTraces;
  // index == ShownTraces is the separator entry. Negative indexes are "undefined", indexes below
  // it name slot index+1, and indexes above it are buffers. For example, with 8 shown, index 10
  // gives "Buffer 2".
  if (index == shown) {
    Put(name, "-");
    return;
  }
  Assign_Strings(name, prefix);
  if (index < 0) {
    Cat(name, "undefined");
  } else if (index < shown) {
    char trace[80];
    const int32_t entry = index + 1 < DisplaySlots_Setup ? index + 1 : DisplaySlots_Setup - 1;
    TcKind_to_String_DialogUt(Settings_Setup.TcKind[entry], Settings_Setup.TcEnumerator[entry], trace);
    Concat_Strings(name, trace);
  } else {
    Cat(name, "Buffer ");
    CatInt(name, index - shown);
  }
}

void AppendTargetID_DialogUt(StringRef text, void* group, void* series, void* sweep, void* trace) {
  // The ID stops at the first NIL record. The trace part is added only when the hook can read the
  // trace.
  if (group == nullptr) return;
  CatInt(text, Hook_RecordNumber_Pulsed(group));
  if (series == nullptr) return;
  Cat(text, "_");
  CatInt(text, Hook_RecordNumber_Pulsed(series));
  if (sweep == nullptr) return;
  Cat(text, "_");
  CatInt(text, Hook_RecordNumber_Pulsed(sweep));
  if (trace == nullptr) return;
  TcTraceFields_DialogUt fields{};
  if (!Hook_GetTraceFields_Pulsed(trace, fields)) return;
  Cat(text, "_");
  CatInt(text, fields.traceCount);
}

void Trace_to_TcKind_DialogUt(void* series, void* sweep, void* trace, void* stimulation, bool reassign,
                              bool report) {
  SweepTrace traces[MaxSweepTraces];
  // Without a sweep there are no siblings, and the trace is read on its own.
  const int32_t count = sweep != nullptr ? ReadSweep(sweep, traces, MaxSweepTraces) : 0;
  const int32_t self = IndexOf(traces, count, trace);
  TcTraceFields_DialogUt f{};
  if (self < count) {
    f = traces[self].fields;
  } else if (!Hook_GetTraceFields_Pulsed(trace, f)) {
    return;
  }

  // Only a trace still Plain with enumerator 0 is classified. A trace that already has a kind and
  // a slot keeps both unless reassign is set. A classified trace without a slot still goes on to
  // get one.
  if (f.tcKind == Plain_TcKind && f.tcEnumerator == 0) {
    Classify(series, trace, stimulation, traces, count, self, f);
  } else if (f.traceCount >= 1 && !reassign) {
    return;
  }

  const TcKind kind = f.tcKind;
  const int32_t enumerator = f.tcEnumerator;
  const int32_t number = f.traceNumber;
  const ConfigurationRecord& s = Settings_Setup;
  // Slot preference: first a non-Plain slot with the same kind and enumerator, then a Plain slot
  // whose enumerator+1 equals the trace number. Otherwise the trace is reported and takes any
  // Plain slot, then any free slot at all.
  int32_t entry = FirstFreeEntry(traces, count, trace, [&](int32_t i) {
    return s.TcKind[i] != Plain_TcKind && s.TcKind[i] == kind && s.TcEnumerator[i] == enumerator;
  });
  if (entry == 0) {
    entry = FirstFreeEntry(traces, count, trace,
                           [&](int32_t i) { return s.TcKind[i] == Plain_TcKind && s.TcEnumerator[i] + 1 == number; });
  }
  if (entry == 0) {
    if (report) ReportUnassigned(series, sweep, f);
    entry = FirstFreeEntry(traces, count, trace, [&](int32_t i) { return s.TcKind[i] == Plain_TcKind; });
    if (entry == 0) entry = FirstFreeEntry(traces, count, trace, [](int32_t) { return true; });
  }
  // Entry 0, meaning no slot, is written when every shown slot is already taken by another trace
  // of the sweep.
  Hook_SetTraceKind_Pulsed(trace, kind, enumerator, entry);
}

void Fill_TcKind_DialogUt(void* trace) {
  void* sweep = GetParent_Tree(trace);
  void* series = sweep != nullptr ? GetParent_Tree(sweep) : nullptr;
  void* stimulation = nullptr;
  if (sweep != nullptr) {
    // The stimulation record is the StimRoot child at the sweep's stimulus index. The default hook
    // gives index 0.
    stimulation = Get_Tree(static_cast<void*>(State_StimBase.Trees.StimRoot), Hook_StimulusIndex_Pulsed(sweep));
  }
  // Forces reassignment without reporting unassigned traces.
  Trace_to_TcKind_DialogUt(series, sweep, trace, stimulation, true, false);
}

void AssignDefaultTraceCounts_DialogUt(void* sweep) {
  SweepTrace traces[MaxSweepTraces];
  const int32_t count = ReadSweep(sweep, traces, MaxSweepTraces);
  for (int32_t t = 0; t < count; ++t) {
    TcTraceFields_DialogUt& f = traces[t].fields;
    // Only traces without a slot get one. Writing the slot into the local copy makes later traces
    // in this loop see it as taken, since EntryUsed is called here with no trace excluded.
    if (f.traceCount != 0) continue;
    const int32_t entry = FirstFreeEntry(traces, count, nullptr,
                                         [](int32_t i) { return Settings_Setup.TcKind[i] == Plain_TcKind; });
    if (entry != 0) {
      f.traceCount = entry;
      Hook_SetTraceKind_Pulsed(traces[t].record, f.tcKind, f.tcEnumerator, entry);
      continue;
    }
    char line[256];
    Put(line, "TraceCount of trace");
    if (Length_Strings(f.label) == 0) {
      Cat(line, "[");
      CatInt(line, t + 1);
      Cat(line, "]");
    } else {
      Cat(line, " ");
    }
    Cat(line, "\"");
    Concat_Strings(line, f.label);
    Cat(line, "\" is not defined in TraceProperties, and faild to be assigned.");
    WriteAlertLine_TermIO(line);
  }
}

int32_t GetTraceIndex_DialogUt(TcKind kind, int32_t enumerator, int32_t traceNumber) {
  // Plain enumerators 32..35 are the trace buffers, at indexes 33..36.
  if (kind == Plain_TcKind && enumerator >= 32 && enumerator <= 35) return enumerator + 1;
  const ConfigurationRecord& s = Settings_Setup;
  // A slot is matched by kind and enumerator first, then as a Plain slot whose enumerator equals
  // traceNumber. -1 means no slot matches.
  for (int32_t i = 1; i <= Shown(); ++i) {
    if (s.TcKind[i] == kind && s.TcEnumerator[i] == enumerator) return i;
  }
  for (int32_t i = 1; i <= Shown(); ++i) {
    if (s.TcKind[i] == Plain_TcKind && s.TcEnumerator[i] == traceNumber) return i;
  }
  return -1;
}

int32_t AmplTrace_to_TraceID_DialogUt(int32_t traceNumber, bool current) {
  const int32_t enumerator = 2 * State_StimBase.ActiveAmplifier + (current ? 0 : 1);
  const int32_t index = GetTraceIndex_DialogUt(AmplMonitor_TcKind, enumerator, traceNumber);
  // When no slot matches, this falls back to slot 1.
  return index < 0 ? 1 : index;
}

void AdcList_DialogUt(DialogRecord* dialog, int32_t item, bool offEntry, bool full) {
  // The enable functions address entries by fixed positions: chirp at 41..48, lock-in from 50 and
  // photometry above a base that depends on the program kind. These match the order in which the
  // entries are added here.
  if (!StartChannelList(dialog, item, "AD-", AdcChannels_Setup, offEntry, full)) return;
  AddEntry(dialog, item, "-");
  AddEntry(dialog, item, "Virtual");
  AddEntry(dialog, item, "-");
  AddEntry(dialog, item, "Dig-in (word)");
  AddEntry(dialog, item, "-");
  AddEntries(dialog, item, "Dig-", 0, 15);
  AddEntry(dialog, item, "-");
  static const int32_t chirp[] = {21, 22, 23, 24, 25, 26, 27, 28};
  AddNamed(dialog, item, Hook_GetName_Chirp, chirp, 8);
  AddEntry(dialog, item, "-");
  static const int32_t lockIn[] = {7, 11, 4, 5, 10, 12, 13, 14};
  AddNamed(dialog, item, Hook_GetName_LockIn, lockIn, 8);
  // The six extended lock-in entries exist only in patch-clamp and analysis programs, which moves
  // the photometry entries down by 6.
  if (PatchClampKind()) {
    static const int32_t extended[] = {1, 2, 3, 6, 8, 9};
    AddNamed(dialog, item, Hook_GetName_LockIn, extended, 6);
  }
  AddEntry(dialog, item, "-");
  static const int32_t imaging[] = {11, 12, 13, 14, 15};
  AddNamed(dialog, item, Hook_GetName_Photometry, imaging, 5);
  EnableChirpList_DialogUt(dialog, item);
  EnableLockInList_DialogUt(dialog, item);
  EnablePhotoList_DialogUt(dialog, item);
}

void EnableChirpList_DialogUt(DialogRecord* dialog, int32_t item) {
  EnableRange(dialog, item, 41, 48, Settings_Setup.SpectroscopyOn);
}

void EnableLockInList_DialogUt(DialogRecord* dialog, int32_t item) {
  // Program kinds above Chart leave the lock-in entries as they are.
  if (ProgramKind_StimBase > KindChart_StimBase) return;
  const bool on = Settings_Setup.LockInOn;
  const bool patchClamp = PatchClampKind();
  EnableRange(dialog, item, 50, patchClamp ? 63 : 57, on);
  if (patchClamp && on && Hook_ExtendedFields_LockInCalc()) {
    const uint8_t mode = Hook_LockInMode_LockInCalc();
    // Entries 58..60 hold lock-in kinds 1..3 and are enabled in modes 1..3. Entries 62..63 hold
    // kinds 8 and 9 and are enabled only in mode 3. Entry 61 keeps the plain lock-in setting.
    EnableRange(dialog, item, 58, 60, mode >= 1 && mode <= 3);
    EnableRange(dialog, item, 62, 63, mode == 3);
  }
}

void EnablePhotoList_DialogUt(DialogRecord* dialog, int32_t item) {
  const int32_t base = PatchClampKind() ? 64 : 58;
  const bool photometry = Settings_Setup.PhotoKind != 0;
  for (int32_t n = 1; n <= 5; ++n) {
    char text[80];
    // With photometry on, the photometry names are shown and enabled. Otherwise the imaging names
    // are shown, disabled.
    Hook_GetName_Photometry(photometry ? n : n + 10, StringRef(text));
    ChangeListText_ModDialogUt(dialog, item, base + n, text);
    EnableItemInList_ModDialogUt(dialog, item, base + n, photometry);
  }
}

int32_t MenuSelectionToAdcList_DialogUt(uint8_t selection) {
  // Lists without the six extended lock-in entries have selections above 56 raised by 6. For
  // example, 59 becomes 65, the patch-clamp position of the same imaging entry.
  if (!PatchClampKind() && selection > 56) return selection + 6;
  return selection;
}

void DacList_DialogUt(DialogRecord* dialog, int32_t item, bool offEntry, bool full, bool clearAll,
                      bool digitalWord, bool testDA) {
  if (!StartChannelList(dialog, item, "DA-", DacChannels_Setup, offEntry, full)) return;
  AddEntry(dialog, item, "-");
  if (digitalWord) {
    AddEntry(dialog, item, "Dig-out (word)");
    AddEntry(dialog, item, "-");
  }
  AddEntries(dialog, item, "Dig-", 0, 15);
  if (clearAll) {
    AddEntry(dialog, item, "Clear all");
  } else if (digitalWord && testDA && TestDacOffered()) {
    AddEntry(dialog, item, "-");
    AddEntry(dialog, item, "Test-DA");
  }
}

void UpdateAdcMenu_DialogUt(DialogRecord* dialog, int32_t item, bool redraw, bool noAmplifierNames,
                            bool amplifierFlag) {
  if (dialog == nullptr || item < 1 || item > dialog->lastItem) return;
  // Entries 1..16 first get back their "AD-" names and are enabled, which undoes earlier monitor
  // renames. The monitor names are then set at channel+1.
  RenameEntries(dialog, item, "AD-", 1, 16);
  if (!noAmplifierNames) {
    const ConfigurationRecord& s = Settings_Setup;
    if (s.CurrentIn >= 0 && s.CurrentIn < AdcChannels_Setup) RenameEntry(dialog, item, s.CurrentIn + 1, "I-mon");
    if (s.VoltageIn >= 0 && s.VoltageIn < AdcChannels_Setup) {
      if (PatchClampKind()) {
        RenameEntry(dialog, item, s.VoltageIn + 1, "V-mon");
      } else if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
        RenameEntry(dialog, item, s.VoltageIn + 1, "E-mon");
      }
    }
  }
  Hook_UpdateAdcMenu_Amplifier(dialog, item, amplifierFlag);
  if (redraw) UpdateItem_ModDialog(dialog, item);
}

void UpdateDacMenu_DialogUt(DialogRecord* dialog, int32_t item, bool redraw, bool noAmplifierNames,
                            bool triggerOut, bool digitalOuts, bool digitalWord, bool amplifierFlag) {
  if (dialog == nullptr || item < 1 || item > dialog->lastItem) return;
  RenameEntries(dialog, item, "DA-", 1, 8);
  // The DAC list's digital bits start at entry 14 when a digital-word entry precedes them,
  // otherwise at 12. Bits above MaxDigOutBit are disabled.
  const int32_t firstDigital = digitalWord ? 14 : 12;
  if (digitalOuts) {
    RenameEntries(dialog, item, "Dig-", firstDigital, 16);
    for (int32_t bit = 0; bit < 16; ++bit) {
      EnableItemInList_ModDialogUt(dialog, item, firstDigital + bit, bit <= State_StimBase.MaxDigOutBit);
    }
  }
  // Entry 31 is treated as the Test-DA entry and enabled only with the test flag.
  EnableItemInList_ModDialogUt(dialog, item, 31, State_StimBase.TestDacAllowed);
  const ConfigurationRecord& s = Settings_Setup;
  if (!noAmplifierNames && ProgramKind_StimBase <= KindPotentiostat_StimBase) {
    if (s.HoldOut >= 0 && s.HoldOut < DacChannels_Setup) RenameEntry(dialog, item, s.HoldOut + 1, "Stim-out");
    if (triggerOut && s.TestTrigMode != 0) {
      // Trigger mode 3 puts the trigger on a digital bit. Any other nonzero mode puts it on a DAC
      // channel.
      if (s.TestTrigMode == 3) {
        if (s.TestTrigBit >= 0 && s.TestTrigBit < 16) RenameEntry(dialog, item, firstDigital + s.TestTrigBit, "Trig-out");
      } else if (s.TestTrigChannel >= 0 && s.TestTrigChannel < DacChannels_Setup) {
        RenameEntry(dialog, item, s.TestTrigChannel + 1, "Trig-out");
      }
    }
  }
  Hook_UpdateDacMenu_Amplifier(dialog, item, amplifierFlag);
  if (redraw) UpdateItem_ModDialog(dialog, item);
}
