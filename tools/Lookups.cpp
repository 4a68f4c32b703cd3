/*
 * Loads the lookup tables the configuration names for each AD channel, each DA channel set to
 * table scaling and the current gain into the digitizer record, then hands the DA tables on to the
 * stimulus generator. A reload through LoadAllTables_Lookups may first apply the active
 * amplifier's defaults and built-in tables, then copies each parameter's table name onto its AD
 * channel, then reads each named file through OpenLookupTable and ParseTable. A file is looked for
 * as named, then in the common folder, then among the shipped tables. During a reload, missing
 * files are collected through Gathering and reported in one alert at the end; at other times each
 * one is alerted at once.
 */
#include "tools/Lookups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "amplifier/PotAmplInit.h"
#include "appenv/Alert.h"
#include "configdialogs/SetupDialog.h"
#include "datafiles/FileIO.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "stimulus/StimGen.h"
#include "storage/FileSelect.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Gain tables store 1/(factor*value): with this factor, a listed gain of 0.5 is stored as
// 1/(1e9*0.5) = 2e-9.
constexpr double GainFactor = 1e9;
// A table file is a few dozen short lines; what lies beyond this is never read.
constexpr int32_t MaxFileBytes = 1 << 20;
// NotFound treats this result the same as the two IOBase not-found codes.
constexpr int16_t NoSuchVolume = -35;
constexpr uint8_t ByHand = 16;
constexpr uint8_t NotAvailable = 17;
// Values of DacChannelSetting.tableInUse; PassDaScalingToStimulus turns any other value into mode
// 0.
constexpr uint8_t TableScaling = 1;
constexpr uint8_t EquationScaling = 2;

// The view points into s, so it is valid only while s lives unchanged.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

void Alert(const std::string& text) {
  Beep_Alert();
  OK_Alert(Ref(text));
}

bool NotFound(int16_t code) {
  return code == FileNotFound_IOBase || code == NotAFolder_IOBase || code == NoSuchVolume;
}

// The tables one reload found missing: told in one alert at its end, not one
// alert per table in the middle of a change of amplifier.
struct MissingTables {
  std::string reason;
  std::vector<std::string> paths;
};
// Points to a local of LoadAllTables_Lookups only while that call runs; while it is null,
// ReportMissing alerts at once.
MissingTables* Gathering = nullptr;

void TellMissing(const std::string& reason, const std::vector<std::string>& paths) {
  std::string text = "Error loading Lookup Table: " + reason;
  // Each path goes on a line of its own after the reason.
  for (const std::string& path : paths) text += "\r" + path;
  Alert(text);
}

// A table that is nowhere to be found, named with the place it was looked
// for last (the common folder's, where a table of the user's belongs).
void ReportMissing(const char* path) {
  if (ProgramKind_StimBase == KindAnalysis_StimBase) return;
  char reason[128] = "";
  Message_IOFiles(GetError_IOFiles(), reason);
  if (Gathering == nullptr) return TellMissing(reason, {path});
  // Only the first missing table's reason is kept; later tables are listed under it.
  if (Gathering->paths.empty()) Gathering->reason = reason;
  Gathering->paths.emplace_back(path);
}

// The tables the program names itself ("IGainTable_Axon200A", ...) ship
// beside it, in its folder "LookupTables"; a copy in the common folder comes
// first, so that a table the user keeps there is the one read.
bool OpenShipped(ConstStringRef bare, ByteFile& file) {
  // Restores the not-found result from the common folder if the shipped search also fails, so the
  // caller still sees that result.
  const int16_t missing = Result_IOBase;
  char name[256] = "LookupTables/";
  Concat_Strings(name, bare);
  char path[256] = "";
  if (ShippedFile_IOFiles(name, path) && Open_IOBytes(path, nullptr, ModeRead_IOBase, file)) return true;
  Result_IOBase = missing;
  return false;
}

// The whole file (up to MaxFileBytes) into content; FALSE with the alerts of
// a table that cannot be read.
bool ReadAll(ByteFile& file, std::string& content) {
  char chunk[4096];
  for (;;) {
    // count is both the number of bytes asked for and the number of bytes got.
    int32_t count = int32_t(sizeof chunk);
    const bool ok = Read_IOBytes(file, count, chunk);
    // Bytes from a read that also failed are kept before the failure is judged, so a final partial
    // chunk at end of file is not lost.
    if (count > 0) content.append(chunk, std::size_t(count));
    if (!ok) {
      if (Result_IOBase == EndOfFile_IOBase) return true;
      IOError_Alert("Error reading Lookup Table");
      return false;
    }
    // A short read means the end. Chunks are 4096 bytes and MaxFileBytes is a multiple of that, so
    // full chunks stop at exactly MaxFileBytes.
    if (count < int32_t(sizeof chunk) || int32_t(content.size()) >= MaxFileBytes) return true;
  }
}

// Opens name, else the same file name in the default folder (name then
// becomes the bare file name), and reads it.
bool OpenLookupTable(StringRef name, std::string& content) {
  ByteFile file{};
  if (!Open_IOBytes(name, nullptr, ModeRead_IOBase, file)) {
    // Errors other than not-found give FALSE with no missing-table report.
    if (!NotFound(Result_IOBase)) return false;
    char path[256] = "";
    DefaultPath_Lookups(name, path);
    char bare[256] = "";
    ExtractNameFromPath_IOBase(name, bare);
    if (!Open_IOBytes(path, nullptr, ModeRead_IOBase, file)) {
      if (!NotFound(Result_IOBase)) return false;
      if (!OpenShipped(bare, file)) {
        ReportMissing(path);
        return false;
      }
    }
    // name becomes the bare file name only once a fallback has opened.
    Assign_Strings(name, bare);
  }
  const bool read = ReadAll(file, content);
  Close_IOBytes(file);
  return read;
}

bool BlanksOnly(const std::string& line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

// "FACTOR", blanks, "=", a number; FALSE when the line is no factor line.
bool IsFactorLine(const std::string& line) {
  // Only leading spaces are skipped, not tabs. The six letters are compared without regard to
  // case, so "factor=2" qualifies; ReadFactor checks the "=" and the number.
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || line.size() - start < 6) return false;
  std::string word = line.substr(start, 6);
  for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
  return word == "FACTOR";
}

bool ReadFactor(const std::string& line, double& factor) {
  // IsFactorLine has already found six characters after the first non-blank, so this index stays
  // within the line.
  std::size_t at = line.find_first_not_of(' ') + 6;
  at = line.find_first_not_of(" \t", at);
  if (at == std::string::npos || line[at] != '=') return false;
  const std::string rest = line.substr(at + 1);
  int32_t position = 0;
  double value = 0.0;
  // A factor of 0 would turn every gain into an infinity.
  if (!Real_EncodeNext(Ref(rest), position, value) || !std::isfinite(value) || value == 0.0) return false;
  factor = value;
  return true;
}

// One data line's threshold and value as the table keeps them.
bool ReadEntry(const std::string& line, double factor, bool isGain, LookupEntry& entry) {
  // Lines longer than MaxLine_Lookups or holding a NUL count as conversion errors.
  if (line.size() > std::size_t(MaxLine_Lookups) || line.find('\0') != std::string::npos) return false;
  int32_t position = 0;
  double threshold = 0.0, value = 0.0;
  if (!Real_EncodeNext(Ref(line), position, threshold) || !Real_EncodeNext(Ref(line), position, value)) return false;
  // With factor 1e9, the gain line "2.3 1" stores 1/(1e9*1) = 1e-9. With factor 1, the bandwidth
  // line "9 50000" stores 50000.
  const double stored = isGain ? 1.0 / (factor * value) : value * factor;
  // A gain value of 0 would store an infinity, so it is rejected along with any other non-finite
  // result.
  if (!std::isfinite(threshold) || !std::isfinite(stored) || (isGain && value == 0.0)) return false;
  entry = LookupEntry{threshold, stored};
  return true;
}

// The table file's text into table; FALSE on the errors that make it unusable.
bool ParseTable(const std::string& content, LookupTable& table, bool isGain) {
  // The default factor, replaced only by a valid FACTOR line on the first line.
  table.factor = isGain ? GainFactor : 1.0;
  // Stays -1 unless entries were read, so CheckBounds_Lookups sees one entry at most.
  table.lastRange = -1;
  int32_t count = 0;
  int32_t lineNumber = 0;
  bool ok = true;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find_first_of("\r\n", at);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(at, end - at);
    // "\r\n" counts as a single break, so CRLF files do not produce an empty line that would end
    // the table.
    at = end + (content.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++lineNumber;
    // An empty line ends the table; one with blanks or only a comment does not.
    if (line.empty()) break;
    const std::size_t semicolon = line.find(';');
    // A ';' starts a comment running to the end of the line, so a comment-only line then counts as
    // blank.
    if (semicolon != std::string::npos) line.erase(semicolon);
    // FACTOR is recognised only on the first line; anywhere else it fails as a data line.
    if (lineNumber == 1 && IsFactorLine(line)) {
      // A bad factor alerts and makes the result FALSE, but parsing continues with the default
      // factor so later errors are still reported.
      if (!ReadFactor(line, table.factor)) {
        Alert("Loading table: error while converting \"FACTOR\"!");
        ok = false;
      }
      continue;
    }
    if (BlanksOnly(line) && line.find('\0') == std::string::npos) continue;
    // Lines beyond the limit are dropped; the entries already read are kept and the load can still
    // succeed.
    if (count == MaxEntries_Lookups) {
      Alert("Loading stopped: there are too many entries for the lookup table (max. is 59) !");
      break;
    }
    if (!ReadEntry(line, table.factor, isGain, table.entries[count])) {
      Alert("Loading table: conversion error in line " + std::to_string(lineNumber));
      // lastRange records the entries read before the bad line even though the load fails. An
      // error on the fifth data line gives count 4 and lastRange 2.
      if (count >= 2) table.lastRange = count - 2;
      return false;
    }
    ++count;
  }
  // A file with no data lines, or with only a FACTOR line, ends here.
  if (count < 2) {
    Alert("At least 2 ranges needed!");
    return false;
  }
  // lastRange is the entry count minus two: 13 entries give 11.
  table.lastRange = count - 2;
  return ok;
}

// count must not exceed the capacity of table.entries; every caller passes a fixed array's row
// count.
void Fill(LookupTable& table, double factor, bool isGain, const double (*pairs)[2], int32_t count) {
  table.factor = factor;
  for (int32_t k = 0; k < count; ++k)
    table.entries[k] = LookupEntry{pairs[k][0], isGain ? 1.0 / (factor * pairs[k][1]) : pairs[k][1] * factor};
  table.lastRange = count - 2;
}

void LoadTableIfNeeded(StringRef name, LookupTable& table, bool isGain) {
  // Cleared first, so an empty name leaves the table marked not loaded, with no message.
  table.loaded = false;
  if (Length_Strings(name) == 0) return;
  const bool loaded = LoadTable_Lookups(name, table, isGain);
  WriteString_TermIO(loaded ? ConstStringRef("table loaded: \"") : ConstStringRef("table NOT loaded: \""));
  WriteFileName_FileIO(name);
  WriteString_TermIO("\".  ");
  WriteLn_TermIO();
}

// GiveAdChannelsTheirTables uses source as an AD channel index when it is below AdcChannels_Setup;
// other values give no channel a table.
void SetTable(ParameterChannel& p, const char* name, uint8_t source) {
  Assign_Strings(p.tableFile, ConstStringRef(name, int32_t(std::strlen(name))));
  p.source = source;
}

// The current-gain (and bandwidth) parameters of the amplifier in use, with
// their built-in tables.
void SetDefaults() {
  ConfigurationRecord& s = Settings_Setup;
  DigitizerRecord& io = IO_Digitizer;
  const uint8_t type = s.ActiveAmpl;
  switch (ProgramKind_StimBase) {
    case KindPatchClamp_StimBase:
    case KindAnalysis_StimBase:
      if (type == 7) {
        // LoadAllTables_Lookups still tries to load the named file afterwards; if that file is
        // read, its entries replace the built-in ones filled here.
        SetTable(s.IGain, "IGainTable_Kova3", ByHand);
        FillK3GainTable_Lookups(io.gainTable);
      } else if (type <= 6) {
        SetTable(s.IGain, "", NotAvailable);
      } else if (type == 8) {
        SetTable(s.IGain, "IGainTable_Axon200A", 3);
        SetTable(s.Bandwidth, "BandwidthTable_Axon200A", 4);
        FillAxon200GainTable_Lookups(io.gainTable);
        // AD table 4 is the channel named as the Bandwidth parameter's source just above.
        FillAxon200BandwTable_Lookups(io.adTables[4]);
      } else {
        SetTable(s.IGain, "", ByHand);
      }
      break;
    case KindPotentiostat_StimBase:
      if (type == 1 || (type >= 3 && type <= 6)) {
        SetTable(s.IGain, "", NotAvailable);
      } else if (type == 7 || type == 8) {
        SetTable(s.IGain, "", ByHand);
        FillZento25GainTable(io.gainTable);
      } else {
        SetTable(s.IGain, "IGainTable", 3);
        FillZento25GainTable(io.gainTable);
      }
      break;
    default:
      break;
  }
}

// Each parameter read from an AD channel names that channel's table; a later
// one wins.
void GiveAdChannelsTheirTables() {
  ConfigurationRecord& s = Settings_Setup;
  ParameterChannel* const parameters[] = {&s.PipettePressure, &s.SealResistance, &s.PipetteResistance, &s.RMSNoise,
                                          &s.Temperature,     &s.RsValue,        &s.GLeak,             &s.RSeries,
                                          &s.CSlow,           &s.LockInExtPhase, &s.UserParam1,        &s.UserParam2,
                                          &s.CellPotential,   &s.Bandwidth};
  // The list order decides which table a shared channel gets: a later parameter overwrites an
  // earlier one.
  for (ParameterChannel* p : parameters)
    if (p->source < AdcChannels_Setup)
      Assign_Strings(s.AdcTheo[p->source].tableFile, ConstStringRef(p->tableFile));
  // Runs after the parameters, so an AD channel whose source names another channel overrides the
  // parameter names on that channel.
  for (int32_t k = 0; k < AdcChannels_Setup; ++k) {
    const ParameterChannel& p = s.AdcTheo[k];
    if (p.source < AdcChannels_Setup && p.source != k)
      Assign_Strings(s.AdcTheo[p.source].tableFile, ConstStringRef(p.tableFile));
  }
}

// The stimulus generator converts DA values by what the configuration says of
// each DA channel: a table, an equation or the factor.
void PassDaScalingToStimulus() {
  const ConfigurationRecord& s = Settings_Setup;
  for (int32_t k = 0; k < ScaledDacs_StimGen && k < DacChannels_Setup; ++k) {
    const DacChannelSetting& dac = s.DacTheo[k];
    DacScaling& scaling = DacScalings_StimGen[k];
    // Only tableInUse values 1 and 2 pass through; every other value means plain factor scaling.
    scaling.Mode = dac.tableInUse == TableScaling || dac.tableInUse == EquationScaling ? dac.tableInUse : 0;
    if (scaling.Mode == EquationScaling)
      Assign_Strings(scaling.Equation, ConstStringRef(dac.tableFile));
    else
      Clear_Strings(scaling.Equation);
    const LookupTable& t = IO_Digitizer.daTables[k];
    DacLookupTable& target = DacTables_StimGen[k];
    target.TableFactor = t.factor;
    // Copies up to the smaller capacity, including entries past lastRange+1 as they stand.
    for (int32_t e = 0; e < LookupPairs_StimGen && e < LookupPairs_Digitizer; ++e) {
      target.Pairs[e][0] = t.entries[e].threshold;
      target.Pairs[e][1] = t.entries[e].value;
    }
    target.CountLess2 = t.lastRange;
    // Enabled only if the last load of this DA table succeeded.
    target.Enabled = t.loaded;
  }
}

bool SelectAndLoadBySlot(ConstStringRef prompt, StringRef name, int32_t slot, bool isGain) {
  DigitizerRecord& io = IO_Digitizer;
  LookupTable* table = nullptr;
  // Slot numbering: 0 to AdcChannels_Setup-1 are the AD tables, AdcChannels_Setup is the gain
  // table, and the DacChannels_Setup slots after it are the DA tables, so slot AdcChannels_Setup+1
  // is DA table 0.
  if (slot >= 0 && slot < AdcChannels_Setup)
    table = &io.adTables[slot];
  else if (slot == AdcChannels_Setup)
    table = &io.gainTable;
  else if (slot > AdcChannels_Setup && slot <= AdcChannels_Setup + DacChannels_Setup)
    table = &io.daTables[slot - AdcChannels_Setup - 1];
  // Out-of-range slots return FALSE without opening a dialog.
  if (table == nullptr) return false;
  return SelectAndLoadTable_Lookups(prompt, name, *table, isGain);
}

// Rows of {threshold, value}, from the highest threshold down; Fill scales the values.
const double K3Gain[][2] = {{9.5, 0.5}, {7, 1},     {5, 2},     {3, 5},      {1, 10},   {-1, 20},
                            {-3, 50},   {-5.1, 100}, {-7, 200}, {-9.5, 500}, {-12, 1000}};
const double Axon200Gain[][2] = {{6.3, 500}, {5.8, 200}, {5.3, 100}, {4.8, 50}, {4.3, 20}, {3.8, 10}, {3.3, 5},
                                 {2.8, 2},   {2.3, 1},   {1.8, 0.5}, {1.3, 0.2}, {0.8, 0.1}, {-10, 0.05}};
const double Axon200Bandwidth[][2] = {{9, 50000}, {7, 10000}, {5, 5000}, {3, 2000}, {-10, 1000}};
const double Zento25Gain[][2] = {{5.75, 1},    {5.25, 0.2},    {4.75, 0.1},  {4.25, 0.02}, {3.75, 0.01},
                                 {3.25, 0.002}, {2.75, 0.001}, {2.25, 0.0002}, {1.75, 0.0001}, {1.25, 2e-5},
                                 {0.75, 1e-5},  {0.25, 2e-6},  {-12, 1e-6}};

// Takes the row count from the array type, so the count passed to Fill always matches its table.
template <std::size_t N>
int32_t Count(const double (&)[N][2]) {
  return int32_t(N);
}

}  // namespace

void DefaultPath_Lookups(ConstStringRef name, StringRef path) {
  Assign_Strings(path, ConstStringRef(Settings_Setup.CommonPath));
  // The separator stays ':' until ReplaceColonBySlash_IOBase converts the whole path.
  Concat_Strings(path, "LookupTables:");
  char bare[256] = "";
  ExtractNameFromPath_IOBase(name, bare);
  Concat_Strings(path, bare);
  bool separators = false;
  ReplaceColonBySlash_IOBase(path, separators);
}

bool LoadTable_Lookups(StringRef name, LookupTable& table, bool isGain) {
  std::string content;
  // ParseTable runs only after the file opened and was read; otherwise loaded is FALSE.
  table.loaded = OpenLookupTable(name, content) && ParseTable(content, table, isGain);
  return table.loaded;
}

bool SelectAndLoadTable_Lookups(ConstStringRef prompt, StringRef name, LookupTable& table, bool isGain) {
  char path[256] = "";
  char folder[256] = "";
  // A name with a folder part opens the dialog there; an empty or bare name opens it in the
  // default folder.
  if (Length_Strings(name) > 0 && ExtractPath_IOBase(name, folder) > 0) {
    Assign_Strings(path, name);
  } else {
    DefaultPath_Lookups(name, path);
  }
  // After a failed load the dialog opens again with the same path; cancelling returns FALSE and
  // leaves name unchanged.
  while (Select_FileSelect(path, "*", ModeOpen_FileSelect, prompt)) {
    if (LoadTable_Lookups(path, table, isGain)) {
      Assign_Strings(name, path);
      return true;
    }
  }
  return false;
}

double CheckBounds_Lookups(double value, const LookupTable& table) {
  // Clamped to at least 1 so that a table with lastRange -1 still reads entry 0; lastRange 11
  // scans 13 entries. Gain tables are compared by their stored inverses.
  const int32_t count = std::clamp(table.lastRange + 2, 1, LookupPairs_Digitizer);
  double low = table.entries[0].value, high = low;
  for (int32_t k = 1; k < count; ++k) {
    low = std::min(low, table.entries[k].value);
    high = std::max(high, table.entries[k].value);
  }
  return std::clamp(value, low, high);
}

void LoadAllTables_Lookups(bool setDefaults) {
  ConfigurationRecord& s = Settings_Setup;
  DigitizerRecord& io = IO_Digitizer;
  MissingTables missing;
  // Must be reset before return, because missing is local to this call.
  Gathering = &missing;
  if (setDefaults && !AmplOnly_StimBase) SetDefaults();
  GiveAdChannelsTheirTables();
  // The current-input channel's table name is cleared, so no AD table is loaded for it; its gain
  // comes from the gain table.
  if (s.CurrentIn >= 0 && s.CurrentIn < AdcChannels_Setup) Clear_Strings(s.AdcTheo[s.CurrentIn].tableFile);
  for (int32_t k = 0; k < AdcChannels_Setup; ++k) LoadTableIfNeeded(s.AdcTheo[k].tableFile, io.adTables[k], false);
  for (int32_t k = 0; k < DacChannels_Setup; ++k) {
    // Only DA channels set to table scaling get a file loaded; the rest are marked not loaded, so
    // PassDaScalingToStimulus disables them.
    if (s.DacTheo[k].tableInUse == TableScaling)
      LoadTableIfNeeded(s.DacTheo[k].tableFile, io.daTables[k], false);
    else
      io.daTables[k].loaded = false;
  }
  LoadTableIfNeeded(s.IGain.tableFile, io.gainTable, true);
  Gathering = nullptr;
  // Alerts only after Gathering is reset.
  if (!missing.paths.empty()) TellMissing(missing.reason, missing.paths);
  // Runs last, so the stimulus generator receives the DA tables just loaded.
  PassDaScalingToStimulus();
}

// Unlike the Axon200 fills, this leaves table.loaded as it was; so does FillZento25GainTable.
void FillK3GainTable_Lookups(LookupTable& table) { Fill(table, GainFactor, true, K3Gain, Count(K3Gain)); }

void FillAxon200GainTable_Lookups(LookupTable& table) {
  Fill(table, GainFactor, true, Axon200Gain, Count(Axon200Gain));
  table.loaded = true;
}

void FillAxon200BandwTable_Lookups(LookupTable& table) {
  Fill(table, 1.0, false, Axon200Bandwidth, Count(Axon200Bandwidth));
  table.loaded = true;
}

void FillZento25GainTable(LookupTable& table) { Fill(table, 1e6, true, Zento25Gain, Count(Zento25Gain)); }

void InitModule_Lookups() {
  // The selection hook takes a slot number instead of a table; SelectAndLoadBySlot maps it to a
  // table.
  Hook_LoadAllTables_Lookups = LoadAllTables_Lookups;
  Hook_SelectAndLoadTable_Lookups = SelectAndLoadBySlot;
}
