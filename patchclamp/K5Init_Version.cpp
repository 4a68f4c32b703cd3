/*
 * Works out the amplifier's board-version letter and, from it, the hardware-version bit mask, the
 * serial number and the board count. GetVersion_K5Init probes for an EEPROM chip select and for a
 * tell-tale version file, which is skipped under GLP enforcement. If either is found,
 * ReadFromEEPROM_K5Init parses a seven- or eight-character version line: six serial characters,
 * the letter, and an optional board count of 1..4 that updates the rack globals. Otherwise, on AD
 * board 0 only, MeasuredBoardVersion tells the oldest boards apart by how they respond.
 * ForceState_K5Init always runs last to push the result into the panel state.
 */
#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Measure.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "runtime/Strings.h"
#include "storage/GLP.h"
#include "storage/TellTaleFile.h"

namespace {

// Tell-tale file name for the AD board kind; any value other than 1..3, including 0, gives the K5
// name.
const char* VersionFile(uint8_t adBoard)
{
  switch (adBoard) {
    case 1: return "K6+Version.On";
    case 2: return "K6Version.On";
    case 3: return "K6USBVersion.On";
    default: return "K5Version.On";
  }
}

// The version file's line, when there is one and it can be read.
bool VersionFileLine(StringRef text)
{
  // Cleared first, so that every false return leaves the text empty.
  Clear_Strings(text);
  // Under GLP enforcement the file is never consulted, so the version can only come from the
  // hardware.
  if (Enforce_GLP) return false;
  const char* name = VersionFile(ADBoard_K5Base);
  if (!Exists_TellTaleFile(ConstStringRef(name, 31))) return false;
  return FirstLine_TellTaleFile(ConstStringRef(name, 31), text);
}

// True when the letter belongs to this AD board. For boards 0..3 the replacement also receives
// that board's fallback letter. For other boards any letter passes and the replacement is the
// letter itself. Example: board 2 with 'Q' is not in "EFIJOSU", so the result is false and the
// replacement is 'S'.
bool AllowedFor(uint8_t adBoard, char letter, char& replacement)
{
  const char* allowed;
  switch (adBoard) {
    case 0: allowed = "ABCDPZ", replacement = 'D'; break;
    case 1: allowed = "GKLMQ", replacement = 'Q'; break;
    case 2: allowed = "EFIJOSU", replacement = 'S'; break;
    case 3: allowed = "HNRTY", replacement = 'R'; break;
    default: replacement = letter; return true;
  }
  // A zero letter is rejected separately because strchr would match the string's terminator.
  return letter != 0 && std::strchr(allowed, letter) != nullptr;
}

// Absolute ADC volts on one multiplexer channel. The channel saved from State_K5Types is restored
// afterwards, so the caller's multiplexer setting is unchanged.
double MuxVolts(int32_t channel)
{
  const uint8_t mux = State_K5Types.MuxChannel;
  SetMux_K5Panel(channel);
  const double volts = std::fabs(ReadAdcReal_K5AD(State_K5Types.MuxAdc, true));
  SetMux_K5Panel(mux);
  return volts;
}

// The amplifier answers with an EEPROM chip select: 4..6 V on multiplexer
// channel 1 and below 1 V on channel 5.
bool HasChipSelectForEEPROM()
{
  char line[128] = {};
  // With a version file no hardware is probed. The chip select counts as present when the seventh
  // character, the letter, sorts after 'D'; lines shorter than seven characters give false.
  if (VersionFileLine(line)) return Length_Strings(line) >= 7 && line[6] > 'D';
  const double first = MuxVolts(1);
  // Channel 5 is only read when channel 1 lies within 4..6 V.
  if (first < 4.0 || first > 6.0) return false;
  return MuxVolts(5) < 1.0;
}

// Letters C..O, Q..U, Y and Z need a serial number. A, B, P and every other character do not; for
// example 'P' gives false and 'Q' gives true.
bool NeedsSerial(char letter)
{
  return (letter >= 'C' && letter <= 'O') || (letter >= 'Q' && letter <= 'U') || letter == 'Y' || letter == 'Z';
}

}  // namespace

// Fallback letter for each AD board; any value above 2 gives 'T'.
char DefaultLetter_K5Init(uint8_t adBoard)
{
  switch (adBoard) {
    case 0: return 'C';
    case 1: return 'K';
    case 2: return 'I';
    default: return 'T';
  }
}

bool KnownVersion_K5Init(char letter)
{
  // Zero, comma and space are rejected before the lookup, so neither the terminator nor any
  // separator in KnownVersions_K5Base counts as a version.
  if (letter == 0 || letter == ',' || letter == ' ') return false;
  return std::strchr(KnownVersions_K5Base, letter) != nullptr;
}

// Maps a letter to its base hardware bit mask. Unknown letters set error 14 and leave
// hardwareVersion untouched. Example: 'C' gives 30 (bits 1..4); on a real multi-board set this
// becomes 30|64 = 94.
bool BoardVersionToHardwareVersion_K5Init(char letter, uint16_t& hardwareVersion)
{
  uint16_t h;
  switch (letter) {
    case 'A': h = 48; break;
    case 'B': h = 50; break;
    case 'C': h = 30; break;
    case 'D': h = 62; break;
    case 'E': h = 510; break;
    case 'F': case 'G': case 'H': case 'I': case 'J': case 'K': case 'L': h = 1022; break;
    case 'M': case 'N': case 'O': h = 8190; break;
    case 'P': h = 49; break;
    case 'Q': case 'R': case 'S': h = 16382; break;
    case 'T': case 'U': case 'Y': h = 32766; break;
    case 'Z': h = 46; break;
    default: Error_K5Error = 14; return false;
  }
  // The multi-board bit is a bit: most sets have it already, adding would carry.
  if (IsKova5N_K5Base && !EmulateKova5N_K5Base) h = uint16_t(h | 64);
  hardwareVersion = h;
  return true;
}

// The globals are written first because CopyK5BaseFields_K5Panel reads them. The channel fill then
// uses the BoardVersion just copied into the record.
void ForceState_K5Init(uint16_t hardwareVersion, char letter)
{
  HardwareVersion_K5Base = hardwareVersion;
  BoardVersion_K5Base = letter;
  State_K5Types.BaseFieldsSet = false;
  CopyK5BaseFields_K5Panel();
  FillDerivedFields_K5Panel(State_K5Types);
  FillAdcAndDac_K5Panel(State_K5Types);
}

// Outputs start as the board's default letter and read=false, so an early return leaves both that
// way.
bool ReadFromEEPROM_K5Init(StringRef text, char& letter, bool& read)
{
  read = false;
  letter = DefaultLetter_K5Init(ADBoard_K5Base);
  Clear_Strings(text);
  char line[128] = {};
  const bool fromFile = VersionFileLine(line);
  EmulateKova5N_K5Base = false;
  if (fromFile) {
    // A ninth character 'x' in the file line switches on Kova5N emulation and is cut off, leaving
    // the usual eight characters.
    if (Length_Strings(line) == 9 && line[8] == 'x') {
      EmulateKova5N_K5Base = true;
      line[8] = 0;
    }
  } else {
    // Reset so that a failure which sets no EEPROM code maps to case 0 and leaves Error_K5Error as
    // it was.
    Error_VornEEPROM = 0;
    if (!ReadVersion_K5EEPROM(line)) {
      switch (Error_VornEEPROM) {
        case 0: break;
        case 1: Error_K5Error = 18; break;
        case 2: Error_K5Error = 21; break;
        case 3: Error_K5Error = 22; break;
        case 4: Error_K5Error = 23; break;
        default: Error_K5Error = 33; break;
      }
      return false;
    }
  }
  const int32_t length = Length_Strings(line);
  // An empty line counts as success, with the default letter and read=false.
  if (length == 0) return true;
  if (length != 7 && length != 8) {
    Error_K5Error = 7;
    return false;
  }
  if (!KnownVersion_K5Init(line[6])) {
    Error_K5Error = 14;
    return false;
  }
  // Without an eighth character the rack has one board. Example: "123456R3" gives letter 'R',
  // three boards and serial "123456".
  int32_t boards = 1;
  if (length == 8) {
    if (line[7] < '1' || line[7] > '4') {
      Error_K5Error = 8;
      return false;
    }
    boards = line[7] - '0';
  }
  // Boards are counted per rack and then summed. A rack with four boards is marked Zededi, and the
  // set counts as Kova5N when more than one board exists in total.
  if (IsSecondRack_K5Base) {
    SecondRackBoards_K5Base = boards;
    ZedediRack2_K5Base = boards == 4;
  } else {
    FirstRackBoards_K5Base = boards;
    ZedediRack1_K5Base = boards == 4;
  }
  K5Boards_K5Base = FirstRackBoards_K5Base + SecondRackBoards_K5Base;
  IsKova5N_K5Base = K5Boards_K5Base > 1;
  State_K5Types.K5Boards = int16_t(K5Boards_K5Base);
  State_K5Types.IsKova5N = IsKova5N_K5Base;
  letter = line[6];
  // An EEPROM read always counts as read. A file line counts only for letters after 'B', so a file
  // giving A or B leaves GetVersion_K5Init with its default letter.
  read = !fromFile || letter > 'B';
  Substring_Strings(text, line, 0, 6);
  char replacement = letter;
  // A letter not allowed for this interface is reported to the user and replaced by the board's
  // fallback, yet the call still succeeds.
  if (!AllowedFor(ADBoard_K5Base, letter, replacement)) {
    char interfaceName[32] = {};
    ToInterfaceName_BrioBase(ADBoard_K5Base, interfaceName);
    char alert[128] = "Incorrect Version \"";
    const char l[2] = {letter, 0};
    Concat_Strings(alert, l);
    Concat_Strings(alert, "\" for the ");
    Concat_Strings(alert, interfaceName);
    Concat_Strings(alert, ".");
    OK_Alert(alert);
    letter = replacement;
  }
  return true;
}

namespace {

// Mean volts of n samples of the multiplexer ADC.
double MuxMean(int32_t points, double interval)
{
  int16_t buffer[512] = {};
  const int32_t adc = State_K5Types.MuxAdc;
  Sample_K5AD(adc, interval, std::span<int16_t>(buffer, size_t(points)), points, true);
  double sum = 0;
  for (int32_t i = 0; i < points; ++i) sum += buffer[i];
  return AdcRealUnitsToVolts_Brio(adc, sum / points);
}

// The oldest boards have no version in an EEPROM: they tell by how they
// answer. A probe offset that swings the multiplexer marks 'A' ('P' with the
// x64 multiplexer gain); a stimulus path that hardly reaches channel 9 marks 'B'.
char MeasuredBoardVersion(StringRef serial, bool& read)
{
  K5State& s = State_K5Types;
  // The version is set to 'A' before the hardware init, so InitHardware_K5Set and the following
  // setters run with 'A' as the current board.
  BoardVersion_K5Base = 'A';
  InitHardware_K5Set();
  SetMux_K5Panel(13);
  MuxGainx64_K5Set(true);
  SetTestDacOut_K5Panel(false);
  // Gain from the test DAC to the multiplexer ADC on channel 13 with the x64 multiplexer gain on.
  // A value above 50 counts as high gain.
  const double gain = std::fabs(Gain_K5Measure(s.TestDac, s.MuxAdc, 0.1, true, true));
  SetTestDacOut_K5Panel(true);
  MuxGainx64_K5Set(false);
  SetMux_K5Panel(5);
  SetTestDacPath_K5Panel(1);
  SetMux_K5Panel(7);
  SetFilter1_K5Panel(2);
  SetTestDacOut_K5Panel(false);
  SetDacReal_K5AD(s.TestDac, 0.0, true);
  // The probe offset DAC is stepped to 4095 and then to 0. A swing counts only if the low reading
  // is at most -0.6 V and the high reading is above 0.6 V.
  ProbeOffsetDac_K5Set(4095);
  const double high = MuxMean(512, 50e-6);
  ProbeOffsetDac_K5Set(0);
  const double low = MuxMean(512, 50e-6);
  SetTestDacOut_K5Panel(true);
  const bool probeOffset = low <= -0.6 && high > 0.6;
  const bool highGain = gain > 50;
  if (probeOffset) return highGain ? 'P' : 'A';
  if (highGain) return 'f';
  SetMux_K5Panel(9);
  // The stimulus DAC is driven to +1 V and -1 V, with a 0.1 s settle before each 256-point mean on
  // channel 9, and then returned to 0 V.
  SetDacReal_K5AD(s.StimDac, 1.0, false);
  Wait_VornBoards(0.1);
  const double plus = MuxMean(256, 1e-4);
  SetDacReal_K5AD(s.StimDac, -1.0, false);
  Wait_VornBoards(0.1);
  const double minus = MuxMean(256, 1e-4);
  SetDacReal_K5AD(s.StimDac, 0.0, false);
  char letter = DefaultLetter_K5Init(ADBoard_K5Base);
  // Example: plus = -0.2 V and minus = 0.3 V give 0.25 < 0.5, so the result is 'B' when the
  // multiplexer gain checks out, else the default letter.
  if ((minus - plus) / 2 < 0.5) return MuxGainOK_K5Init() ? 'B' : letter;
  char found = 0;
  // Only a successful read replaces the default letter.
  if (ReadFromEEPROM_K5Init(serial, found, read) && read) letter = found;
  return letter;
}

}  // namespace

bool GetVersion_K5Init()
{
  // With a closed interface nothing is probed or changed, and the call succeeds.
  if (Status_Brio() == 0) return true;
  Error_K5Error = 0;
  char line[128] = {};
  const bool chipSelect = HasChipSelectForEEPROM();
  const bool hasFile = VersionFileLine(line);
  // The chip-select result is stored for later EEPROM access whether or not a file exists.
  UseSelectProc_K5Base = chipSelect;
  char letter = DefaultLetter_K5Init(ADBoard_K5Base);
  bool read = false;
  char serial[16] = {};
  // Either source leads to ReadFromEEPROM_K5Init, which itself prefers the file over the EEPROM.
  if (hasFile || chipSelect) {
    InitHardware_K5Set();
    char found = 0;
    if (ReadFromEEPROM_K5Init(serial, found, read) && read) letter = found;
  } else if (ADBoard_K5Base == 0) {
    letter = MeasuredBoardVersion(StringRef(serial, 15), read);
  }
  if (Error_K5Error == 0) {
    BoardVersion_K5Base = letter;
    uint16_t h = HardwareVersion_K5Base;
    // An unknown letter keeps the old hardware version and sets error 14.
    if (BoardVersionToHardwareVersion_K5Init(letter, h)) HardwareVersion_K5Base = h;
    // Serial letters need a successful read, otherwise error 11. A, B and P need no serial; any
    // other letter is error 14.
    if (NeedsSerial(letter)) {
      if (read) {
        Assign_Strings(SerialNumber_K5Base, serial);
        Assign_Strings(Scale_K5Scale.SerialNumber, serial);
      } else {
        Error_K5Error = 11;
      }
    } else if (letter != 'A' && letter != 'B' && letter != 'P') {
      Error_K5Error = 14;
    }
  }
  State_K5Types.IsZededi = IsZededi_K5Panel();
  ForceState_K5Init(HardwareVersion_K5Base, BoardVersion_K5Base);
  return Error_K5Error == 0;
}
