// The impedance calibration table: its text file, the load for an amplifier,
// the row of a frequency, and the lines a calibration run writes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "appenv/Alert.h"
#include "browser/WindowSwitch.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtBase.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "echem/EIS_Method.h"
#include "echem/MethodBase.h"
#include "echem/MethodProcs.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInDialog.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBase.h"
#include "storage/Load.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Store.h"
#include "storage/Tree.h"

// Column 0 of a row holds the frequency, column 1 + k the phase and column 11 + k the attenuation
// of current range k; row r comes from line r + 1 of the calibration file.
double CalibrationTable_EIS_Method[TableRows_EIS_Method][TableColumns_EIS_Method] = {};
// Stays 0 until a whole file has parsed, so a failed parse leaves
// GetCalibrationCorrection_EIS_Method with nothing to look up.
int32_t TableLines_EIS_Method = 0;
// Set only after a file was read and parsed; together with the stored file name it lets a later
// load skip the disk, and StoreCalibration_EIS_Method clears it so the next load rereads the file.
bool TableInitialized_EIS_Method = false;
// Gates GetCalibrationCorrection_EIS_Method; each load and each conversion clears it before
// anything else, so it is true only while the table matches a parsed file.
bool UseCalibrationTable_EIS_Method = false;
// The file name taken from the path of the last file read, compared with the name of the next
// series' calibration file.
char CalibrationFilebody_EIS_Method[256] = "";

namespace {

constexpr int32_t LineSize = 512;  // ten ranges make 235 characters
// The byte of the calibration REPEAT's parameters that keeps the lock-in phase-range setting from
// the start of the run until EndRepeat_EIS_Method restores it.
constexpr int32_t SpareByte = PhaseRangeByte_EIS_Method;

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Zeroes every cell and the line count, so a parse that stops early never leaves rows from an
// older file counted.
void ClearTable() {
  for (auto& row : CalibrationTable_EIS_Method) std::fill(std::begin(row), std::end(row), 0.0);
  TableLines_EIS_Method = 0;
}

// Always returns false, so each parse error can end the conversion with a single return.
bool Malformed(const char* text) {
  // A load runs inside computations and protocols: the notebook says what
  // was wrong, no dialog stops them, and the table stays off.
  WriteAlertLine_TermIO(Ref(text));
  return false;
}

// The number of phase and attenuation pairs each line holds.
int32_t RangesInFile() { return std::clamp(EIS_GetCurrentRanges_Amplifier(), int32_t(1), Ranges_EIS_Method); }

}  // namespace

// The name is the amplifier's name and serial number with ".EIS" appended; the path is the common
// settings path with that name appended directly, no separator added here.
void CalibrationName_EIS_Method(const SeriesRecord* series, StringRef name, StringRef path) {
  NameAndSerialNumber_Amplifier(reinterpret_cast<TreeNodeHeader*>(const_cast<SeriesRecord*>(series)), name);
  Concat_Strings(name, ".EIS");
  Assign_Strings(path, ConstStringRef(Settings_Setup.CommonPath));
  Concat_Strings(path, ConstStringRef(name));
}

// Each line must read: its own 1-based number, the frequency, then one phase and attenuation pair
// per range the amplifier now reports; any deviation stops the parse with the flags off and the
// line count 0.
bool ConvertTextToBinary_EIS_Method(BufferDescriptor* buffer) {
  TableInitialized_EIS_Method = false;
  UseCalibrationTable_EIS_Method = false;
  ClearTable();
  // The rows are those the file has, no more than the table holds.
  const int32_t lines = std::min(RecordCount_BufferText(buffer), TableRows_EIS_Method);
  if (lines < 1) return Malformed("Error loading EIS Calibration table: the file holds no lines.");
  // Example: an amplifier with 3 ranges gives lastRange 2, so each line must hold three pairs and
  // ranges 3 onward copy range 2.
  const int32_t lastRange = RangesInFile() - 1;
  char line[LineSize];
  for (int32_t r = 0; r < lines; ++r) {
    // Buffer records are numbered from 1, table rows from 0.
    Get_BufferText(buffer, r + 1, StringRef(line));
    // Forces a terminator when the record filled the whole buffer.
    line[LineSize - 1] = '\0';
    const ConstStringRef text(line);
    double* row = CalibrationTable_EIS_Method[r];
    int32_t pos = 0;
    int32_t counter = 0;
    if (!Integer_EncodeNext(text, pos, counter))
      return Malformed("Error loading EIS Calibration table: counter encode error.");
    // A line out of order or missing shows up here, since the counter must equal the line's
    // position.
    if (counter != r + 1) return Malformed("Error loading EIS Calibration tabel: counter mismatch.");
    // Each encode call moves pos past the value it read, so the fields are taken strictly left to
    // right.
    if (!Engineering_EncodeNext(text, pos, row[0]))
      return Malformed("Error loading EIS Calibration table: frequency mismatch.");
    for (int32_t k = 0; k <= lastRange; ++k) {
      if (!Engineering_EncodeNext(text, pos, row[1 + k]))
        return Malformed("Error loading EIS Calibration table: phase encode error.");
      if (!Engineering_EncodeNext(text, pos, row[11 + k]))
        return Malformed("Error loading EIS Calibration table: attenuation mismatch.");
    }
    // Ranges the file has no pair for repeat the last range's values, so any range index up to the
    // table width finds a value.
    for (int32_t k = lastRange + 1; k < Ranges_EIS_Method; ++k) {
      row[1 + k] = row[1 + lastRange];
      row[11 + k] = row[11 + lastRange];
    }
  }
  // Rows past the file's end repeat its last line; lines is at least 1 here, so the source row
  // exists.
  for (int32_t r = lines; r < TableRows_EIS_Method; ++r)
    std::copy(std::begin(CalibrationTable_EIS_Method[lines - 1]), std::end(CalibrationTable_EIS_Method[lines - 1]),
              CalibrationTable_EIS_Method[r]);
  // Set only after every line parsed, which is what marks the table as usable.
  TableLines_EIS_Method = lines;
  return true;
}

// A series with no current range index uses no table; the same file name already parsed is reused
// without reading; otherwise the file goes through a temporary text buffer into the table and the
// buffer is deleted on every path after it was created.
void LoadCalibration_EIS_Method(const SeriesRecord* series) {
  UseCalibrationTable_EIS_Method = false;
  if (EIS_GetCurrentRangeIndex_Amplifier(series) < 0) return;
  char name[256], path[512];
  CalibrationName_EIS_Method(series, StringRef(name), StringRef(path));
  if (TableInitialized_EIS_Method && std::strcmp(CalibrationFilebody_EIS_Method, name) == 0) {
    UseCalibrationTable_EIS_Method = true;
    return;
  }
  // A buffer left under the calibration name is dropped first, so the file is read into an empty
  // buffer.
  if (BufferDescriptor* old = Lookup_Buffer(Ref(CalibrationBuffer_EIS_Method))) Delete_Buffer(old);
  BufferDescriptor* buffer = Create_Buffer(Ref(CalibrationBuffer_EIS_Method), BufferOrganization::text);
  if (buffer == nullptr) {
    OK_Alert(ConstStringRef("Impedance Spectroscopy: EIS_Calibration buffer failed to be created."));
    return;
  }
  // On a read error the notebook gets the path and the flags stay off; a later load tries the file
  // again.
  if (Text_Load(ConstStringRef(path), nullptr, buffer, 0, false) != 0) {
    const std::string line = std::string("Error loading EIS Calibration file: \"") + path + "\".";
    WriteAlertLine_TermIO(Ref(line.c_str()));
    IOError_Alert(ConstStringRef("Error loading EIS Calibration file"));
  } else {
    // The file name is stored before parsing, but TableInitialized stays false if parsing fails,
    // so the reuse shortcut cannot pick up a broken table.
    ExtractNameFromPath_IOBase(ConstStringRef(path), StringRef(CalibrationFilebody_EIS_Method));
    if (ConvertTextToBinary_EIS_Method(buffer)) {
      TableInitialized_EIS_Method = true;
      UseCalibrationTable_EIS_Method = true;
    }
  }
  Delete_Buffer(buffer);
}

// Does nothing when the event does not use the table, the range index is negative, or no table is
// loaded; a range index past the table width uses the last range's columns.
void GetCalibrationCorrection_EIS_Method(const ProtEisParams& params, double f, int32_t k) {
  if (!params.Table || k < 0 || !UseCalibrationTable_EIS_Method || TableLines_EIS_Method < 1) return;
  k = std::min(k, Ranges_EIS_Method - 1);
  // The nearest table frequency at or below f, with 0.1 % tolerance; above
  // the first row the first row, below the last line the last line.
  int32_t r = 0;
  while (r < TableLines_EIS_Method - 1 && !(CalibrationTable_EIS_Method[r][0] <= 1.001 * f)) ++r;
  const double* row = CalibrationTable_EIS_Method[r];
  UpdateManualCorrection_LockInDialog(-row[1 + k], row[11 + k]);
}

// Line i is the 1-based frequency number. The first call on an empty line writes the number and
// frequency, each call appends one phase and attenuation pair, so after one pass per range the
// line has the layout ConvertTextToBinary_EIS_Method reads.
bool AddCalibrationValues_EIS_Method(int32_t i, double frequency, double phase, double attenuation) {
  BufferDescriptor* buffer = Lookup_Buffer(Ref(CalibrationBuffer_EIS_Method));
  char line[LineSize] = "";
  if (buffer != nullptr && i >= 1 && i <= RecordCount_BufferText(buffer)) {
    Get_BufferText(buffer, i, StringRef(line));
    line[LineSize - 1] = '\0';
    // Only an empty line gets the number and frequency, so the frequency recorded is the one of
    // the first range pass.
    if (line[0] == '\0') {
      Integer_Decode(i, StringRef(line), 3);
      Concat_Strings(StringRef(line), " ");
      Scientific_Decode(frequency, StringRef(line), 10);
      Concat_Strings(StringRef(line), " ");
    }
    Scientific_Decode(phase, StringRef(line), 10);
    Concat_Strings(StringRef(line), " ");
    Scientific_Decode(attenuation, StringRef(line), 10);
    Concat_Strings(StringRef(line), " ");
    // A missing buffer, an index outside its lines or a failed replace all end in the notebook
    // message and false.
    if (Replace_BufferText(buffer, i, ConstStringRef(line))) return true;
  }
  WriteAlertLine_TermIO(ConstStringRef("Impedance Spectroscopy: error storing calibration values"));
  return false;
}

// Returns false when there is no calibration buffer, it is empty, or the file cannot be written;
// in the last case the buffer is kept.
bool StoreCalibration_EIS_Method() {
  BufferDescriptor* buffer = Lookup_Buffer(Ref(CalibrationBuffer_EIS_Method));
  if (buffer == nullptr || RecordCount_BufferText(buffer) < 1) return false;
  char name[256], path[512];
  // A null series: the file is named after the amplifier alone.
  CalibrationName_EIS_Method(nullptr, StringRef(name), StringRef(path));
  if (Text_Store(buffer, ConstStringRef(path), nullptr) != 0) {
    const std::string line = std::string("Error storing EIS Calibration file: \"") + path + "\".";
    WriteAlertLine_TermIO(Ref(line.c_str()));
    IOError_Alert(ConstStringRef("Error storing EIS Calibration file"));
    return false;
  }
  const std::string line = std::string("EIS Calibration file stored: \"") + path + "\".";
  WriteLine_TermIO(Ref(line.c_str()));
  // The next load reads the file it just wrote.
  ConvertTextToBinary_EIS_Method(buffer);
  TableInitialized_EIS_Method = false;
  UseCalibrationTable_EIS_Method = false;
  Delete_Buffer(buffer);
  return true;
}

// Acts only while a protocol runs a calibration EIS event inside its owning REPEAT and the
// calibration buffer exists; each sweep adds one phase and attenuation pair to the line of the
// current frequency.
void AfterSweepAcquisition_EIS_Method() {
  if (!State_StimBase.ProtocolRunning) return;
  ProtocolEventRecord* event = RunningEvent_MethodBase(EisEvent_MethodBase);
  if (event == nullptr || !event->P.Eis.Calibration) return;
  // The owning REPEAT's counter is the frequency number, the same 1-based index as the buffer line
  // prepared for that frequency.
  ProtocolEventRecord* repeat = OwningRepeat_MethodBase(Run_ProtRun.Index, event, EisName_MethodBase);
  if (repeat == nullptr || Lookup_Buffer(Ref(CalibrationBuffer_EIS_Method)) == nullptr) return;
  // The sweep's lock-in frequency is the actual frequency of this step.
  const double frequency = GetLastResult_OnlineRun(1);
  const double phase = GetLastResult_OnlineRun(7);
  // The attenuation stored is online result 3 multiplied by the amplifier's model cell resistance.
  const double attenuation = GetLastResult_OnlineRun(3) * ModelCellResistance_Amplifier();
  AddCalibrationValues_EIS_Method(repeat->P.Repeat.Current, frequency, phase, attenuation);
}

// Acts only on a REPEAT whose owner name is the calibration buffer's name, that is the outer
// REPEAT Calibrate_EIS_Method builds; it writes the file, gives back the phase range saved at the
// start and, outside debug mode, deletes the calibration protocol.
void EndRepeat_EIS_Method(const ProtocolEventRecord* repeat) {
  if (repeat == nullptr || repeat->Type != RepeatEvent_ProtTree ||
      std::strncmp(repeat->P.Repeat.Owner, CalibrationBuffer_EIS_Method, sizeof repeat->P.Repeat.Owner) != 0)
    return;
  StoreCalibration_EIS_Method();
  // The byte was written when the run started, before the calibration switched the phase range to
  // 180.
  LockInPtr_LockInCalc->PhaseRange180 = repeat->P.Bytes[SpareByte] != 0;
  if (Dialog_LockIn.isOpen) UpdateValues_ModDialog(&Dialog_LockIn);
  // The calibration protocol is the editor's current one while it runs.
  if (!DebugOn_Amplifier() && Protocol_ProtBase != nullptr) DeleteProt_ProtProcs();
}

// Refuses while a protocol runs or a series is acquired. Builds a fresh protocol named after the
// calibration buffer: an outer REPEAT counting the amplifier's ranges around an EIS event set to
// calibrate, then starts it.
void Calibrate_EIS_Method() {
  const ProgramState& state = State_StimBase;
  if (state.ProtocolRunning) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot start a Calibration while executing a protocol!"));
    return;
  }
  if (state.Acquiring) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot start a Calibration while acquiring a series!"));
    return;
  }
  const ConstStringRef name(CalibrationBuffer_EIS_Method, int32_t(std::strlen(CalibrationBuffer_EIS_Method)));
  int32_t existing = 0;
  // A protocol left with the same name is removed, so the new one is built from nothing.
  if (FindProtocolByName_ProtProcs(name, existing, 0)) {
    SetProtIndex_ProtProcs(existing);
    DeleteProt_ProtProcs();
  }
  if (!CreateNew_ProtProcs(name)) {
    OK_Alert(ConstStringRef("Protocol \"EIS_Calibrate\" could not be created."));
    return;
  }
  int32_t position = 0;
  bool empty = false;
  if (!InsertItem_ProtProcs(RepeatEvent_ProtTree, true, position, empty)) {
    OK_Alert(ConstStringRef("Protocol event \"REPEAT\" could not be created."));
    return;
  }
  // The insert leaves position one past the new item, so the REPEAT stands at position - 1.
  const int32_t repeatIndex = position - 1;
  ProtocolEventRecord* repeat = GetEvent_ProtBase(Protocol_ProtBase, repeatIndex);
  if (repeat == nullptr || repeat->Type != RepeatEvent_ProtTree) {
    OK_Alert(ConstStringRef("Protocol event \"REPEAT\" not found."));
    return;
  }
  if (!InsertItem_ProtProcs(EisEvent_ProtTree, true, position, empty)) {
    OK_Alert(ConstStringRef("Protocol event \"EIS\" could not be created."));
    return;
  }
  // The editor wrapped it in its own REPEAT "EIS": it stands one place on.
  ProtocolEventRecord* eis = GetEvent_ProtBase(Protocol_ProtBase, position);
  if (eis == nullptr || eis->Type != EisEvent_ProtTree) {
    OK_Alert(ConstStringRef("Protocol event \"EIS\" not found."));
    return;
  }
  ProtEisParams& e = eis->P.Eis;
  e.StartFrequency = 25000.0;
  e.EndFrequency = 0.1;
  e.Amplitude = 0.015;
  e.PerDecade = 100;
  e.Cycles = 10;
  e.Skip = 1;
  // Theoretical is set unless the program runs as a potentiostat.
  e.Theoretical = ProgramKind_StimBase != KindPotentiostat_StimBase;
  e.Range = false;
  e.Calibration = true;
  e.Table = true;
  repeat = GetEvent_ProtBase(Protocol_ProtBase, repeatIndex);
  ProtRepeatParams& r = repeat->P.Repeat;
  // One pass of this REPEAT per current range; StartSequence_EIS_Method sets the range from its
  // counter.
  r.Count = EIS_GetCurrentRanges_Amplifier();
  r.Mode = RepeatCount_ProtTree;
  r.Current = 0;
  r.StartTime = 0.0;
  // Owner is zero-filled before the name is copied, so both the strncmp in EndRepeat_EIS_Method
  // and the string compare in the start code see exactly the name.
  std::memset(r.Owner, 0, sizeof r.Owner);
  std::memcpy(r.Owner, CalibrationBuffer_EIS_Method, std::strlen(CalibrationBuffer_EIS_Method));
  repeat->P.Bytes[SpareByte] = LockInPtr_LockInCalc->PhaseRange180 ? 1 : 0;
  SetVoltageRange_Amplifier(0.02);
  ToProtocol_WindowSwitch();
  ToControl_WindowSwitch();
  if (!ExecuteChain_ProtRun(name, false, nullptr))
    OK_Alert(ConstStringRef("Protocol \"EIS_Calibration\" failed to start."));
}

// Returns false unless the series was recorded by an EIS event that uses the table, a sweep is
// given and the lock-in runs in mode 4; the frequency comes from the lock-in cycle of the DA
// source of the sweep's stimulation, channel 1.
bool LoadManualCalib_EIS_Method(SeriesRecord* series, SweepRecord* sweep) {
  ProtocolEventRecord event{};
  if (series == nullptr || !MethodeTagToEvent_MethodProcs(series, event) || event.Type != EisEvent_MethodBase ||
      !event.P.Eis.Table || sweep == nullptr || LockInPtr_LockInCalc->LMode != 4)
    return false;
  TreeHandle& h = State_StimBase.Trees;
  StimulationRecord* stimulation = h.StimRoot != nullptr ? Sequence_Stim(h.StimRoot, sweep->StimCount) : nullptr;
  if (stimulation == nullptr) return false;
  StimChannelRecord* source = GetChannelDASource_StimDecode(Channel_Stim(stimulation, 1), stimulation);
  if (source == nullptr) return false;
  const double cycle = GetLockInCycle_LockIn(source);
  // The negated test also turns away a NaN cycle.
  if (!(cycle > 0.0)) return false;
  LoadCalibration_EIS_Method(series);
  GetCalibrationCorrection_EIS_Method(event.P.Eis, 1.0 / cycle, EIS_GetCurrentRangeIndex_Amplifier(series));
  return true;
}
