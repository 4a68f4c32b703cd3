/*
 * Turns the version letter and range codes into model names, capabilities, channel assignments and
 * limits, and reads the identification that sets the version. ReadSerialString_Z7Panel takes a
 * seven-character string from a tell-tale file or the EEPROM and accepts it only with a letter
 * listed in KnownVersions_Z7Panel. It hands the letter to AssignVersion_Z7Panel, which fills the
 * active state and both per-amplifier states through VersionToStateFields_Z7Panel. Range codes
 * index one table for text, gain, maximum current and IR full scale.
 */
#include "potentiostat/Z7Panel.h"

#include <cstring>

#include "potentiostat/Z7EEPROM.h"
#include "potentiostat/Z7PanelInternal.h"
#include "potentiostat/Z7Scale.h"
#include "runtime/TermIO.h"
#include "storage/TellTaleFile.h"

char KnownVersions_Z7Panel[80] = {};
bool Initialized_Z7Panel = false;

namespace {

// One current range: its text, the current gain, the largest current in amperes and the IR
// compensation full scale.
struct Range {
  const char* text;
  double gain;
  double maxCurrent;
  double irFullScale;  // 0: no IR compensation
};

// Indexed by current range code. For example, code 3 is "10mA" with gain 1000, at most 0.01 A and
// IR full scale 100. Codes 0 to 11 step by decades; 12 and 13 are the 20 A and 50 A ranges, with
// gains 0.5 and 0.2.
constexpr Range Ranges[] = {{"2A", 1, 2.0, 1.0},          {"1A", 10, 1.0, 1.0},         {"100mA", 100, 0.1, 10},
                            {"10mA", 1000, 0.01, 100},    {"1mA", 1e4, 1e-3, 1000},     {"100uA", 1e5, 1e-4, 1e4},
                            {"10uA", 1e6, 1e-5, 1e5},     {"1uA", 1e7, 1e-6, 1e6},      {"100nA", 1e8, 1e-7, 0},
                            {"10nA", 1e9, 1e-8, 0},       {"1nA", 1e10, 1e-9, 0},       {"100pA", 1e11, 1e-10, 0},
                            {"20A", 0.5, 20, 0.1},        {"50A", 0.2, 50, 0.1}};
// Returned for any code outside the table, negatives included: gain 1 and no IR compensation.
constexpr Range Other = {"???", 1, 2.0, 0};

const Range& RangeOf(int32_t range) {
  return range >= 0 && range < int32_t(sizeof Ranges / sizeof Ranges[0]) ? Ranges[range] : Other;
}

}  // namespace

double z7panel::IRFullScale(int32_t range) { return RangeOf(range).irFullScale; }

bool KnownVersion_Z7Panel(char letter) {
  // These would otherwise match the list's separators or its end.
  if (letter == ',' || letter == ' ' || letter == 0) return false;
  for (int32_t i = 0; i < int32_t(sizeof KnownVersions_Z7Panel) && KnownVersions_Z7Panel[i] != 0; ++i)
    if (KnownVersions_Z7Panel[i] == letter) return true;
  return false;
}

void ADBoardToVersion_Z7Panel(uint8_t boardType, char& letter) {
  if (boardType == 3) {
    if (letter < 'I' || letter > 'N') letter = 'I';
  } else if (letter < 'A' || letter > 'H') {
    letter = 'F';
  }
}

void VersionToName_Z7Panel(char letter, StringRef name) {
  switch (letter) {
    case 'A': case 'C': case 'F': case 'I': case 'L': Assign_Strings(name, "Zento71"); break;
    case 'B': case 'D': case 'G': case 'J': case 'M': Assign_Strings(name, "Zento79"); break;
    case 'E': case 'H': case 'K': case 'N': Assign_Strings(name, "Zento74"); break;
    default: Assign_Strings(name, "Zento70"); break;
  }
  if ((letter >= 'I' && letter <= 'N') || State_ZentoTypes.BoardType == 3) Concat_Strings(name, "_USB");
}

uint16_t Capabilities_Z7Panel(char letter) {
  switch (letter) {
    case 'A': return 28;
    case 'B': return 13;
    case 'D': case 'G': case 'J': return 11;
    case 'L': case 'N': return 250;
    case 'M': return 235;
    default: return 26;
  }
}

// Exactly the letters that VersionToName_Z7Panel calls Zento74.
bool HasSecondAmpl_Z7Panel(char letter) { return letter == 'E' || letter == 'H' || letter == 'K' || letter == 'N'; }

void VersionToStateFields_Z7Panel(ZentoState& s) {
  // States whose amplifier kind lies outside 1 to 4 keep their fields.
  if (s.AmplKind < 1 || s.AmplKind > 4) return;
  const char letter = s.VersionLetter;
  s.Z7.Capabilities = Capabilities_Z7Panel(letter);
  s.HasSecondAmpl = HasSecondAmpl_Z7Panel(letter);
  s.TestDac = State_ZentoTypes.BoardType == 3 ? 10 : 0;
  s.MuxAdc = 7;
  const bool ring = s.AmplIndex == 1;
  // Letters F to N: the disk uses DA 3 and AD 5 and 6; the ring uses DA 2 and AD 3 and 4. A to D:
  // DA 3, AD 5 and 6. 'E', the only two-amplifier letter up to E: the disk uses DA 0 and AD 0 and
  // 1; the ring uses DA 1 and AD 2 and 3.
  if (letter > 'E') {
    s.StimDac = ring ? 2 : 3;
    s.VoltageAdc = ring ? 3 : 5;
    s.CurrentAdc = ring ? 4 : 6;
  } else if (!s.HasSecondAmpl) {
    s.StimDac = 3;
    s.VoltageAdc = 5;
    s.CurrentAdc = 6;
  } else {
    s.StimDac = ring ? 1 : 0;
    s.VoltageAdc = ring ? 2 : 0;
    s.CurrentAdc = ring ? 3 : 1;
  }
  s.CurrentGain = RealCurrentGain_Z7Panel(s.Z7.CurrentRange);
  s.RegisterPort = 9;
  s.EEPROMPort = 17;
  // With the kind already limited to 1 to 4, only kind 1 gives 1.
  s.StatusInput = (s.AmplKind < 2 || s.AmplKind > 4) ? 1 : 0;
}

void DecodeCurrentGain_Z7Panel(int32_t range, StringRef text) {
  const char* t = RangeOf(range).text;
  Assign_Strings(text, ConstStringRef(t, int32_t(std::strlen(t))));
}

double RealCurrentGain_Z7Panel(int32_t range) { return RangeOf(range).gain; }

double MaxCurrent_Z7Panel(int32_t range) { return RangeOf(range).maxCurrent; }

double VoltageFilterToBandidth_Z7Panel(int32_t filter, bool extPreAmp) {
  switch (filter) {
    case 0: return 10.0;
    case 1: return 100.0;
    case 2: return 1e3;
    // Codes 0 to 2 give 10 Hz, 100 Hz and 1 kHz; any other code gives 1 MHz, or 100 kHz with an
    // external preamplifier.
    default: return extPreAmp ? 100e3 : 1e6;
  }
}

double StimFilterToBandwidth_Z7Panel(int32_t filter) {
  // Codes 0 to 10; any other code counts as 1 MHz.
  static const double bandwidths[11] = {500e3, 50e3, 5e3, 500, 1e6, 10e3, 7e3, 5e3, 3e3, 2e3, 1e3};
  return filter >= 0 && filter <= 10 ? bandwidths[filter] : 1e6;
}

double GetVoltageStimFactor_Z7Panel() {
  switch (State_ZentoTypes.Z7.VoltageRange) {
    case 1: return 0.5;
    case 2: return 0.2;
    default: return 1.0;
  }
}

// Current mode (AmplMode 1) is limited by the range's maximum current. Otherwise the limit is
// 10.24 V scaled by the voltage range: range 2 gives 2.048 V.
double MaxOutput_Z7Panel() {
  if (State_ZentoTypes.AmplMode == 1) return MaxCurrent_Z7Panel(State_ZentoTypes.Z7.CurrentRange);
  return 10.24 * GetVoltageStimFactor_Z7Panel();
}

// Both per-amplifier states take the active state's identity, but only the disk (index 0) keeps
// the booster. AmplIndex is set before VersionToStateFields_Z7Panel so each state gets its own
// channels.
void AssignVersion_Z7Panel(char letter) {
  ZentoState& s = State_ZentoTypes;
  s.VersionLetter = letter;
  Scale_Z7Scale.VersionLetter = letter;
  VersionToStateFields_Z7Panel(s);
  for (int32_t i = 0; i < 2; ++i) {
    ZentoState& d = States_ZentoTypes[i];
    d.AmplIndex = uint8_t(i);
    d.VersionLetter = letter;
    std::memcpy(d.SerialNumber, s.SerialNumber, sizeof d.SerialNumber);
    d.AmplKind = s.AmplKind;
    d.BoardType = s.BoardType;
    d.BoosterPresent = i == 0 ? s.BoosterPresent : 0;
    d.BoosterActive = i == 0 ? s.BoosterActive : false;
    VersionToStateFields_Z7Panel(d);
    Scales_Z7Scale[i].VersionLetter = letter;
  }
}

bool ReadSerialString_Z7Panel() {
  // The identification is read as the disk amplifier, and the ring is made active again at the
  // end.
  const bool wasRing = State_ZentoTypes.AmplIndex == 1;
  if (wasRing) SetActiveAmpl_Z7Panel(0);
  char text[256] = {};
  bool got = false;
  // A first line in this tell-tale file takes the place of the EEPROM read and is echoed to the
  // terminal.
  if (FirstLine_TellTaleFile("Zento70Version.On", text)) {
    WriteString_TermIO("FileVersion: \"");
    WriteString_TermIO(text);
    WriteString_TermIO("\"");
    WriteLn_TermIO();
    got = true;
  } else {
    got = ReadVersion_Z7EEPROM(text);
  }
  bool accepted = false;
  if (got) {
    // Accepted only as six serial characters followed by a known version letter at index 6.
    if (Length_Strings(text) != 7)
      Error_ZentoTypes = EEPROMStringFaulty_ZentoTypes;
    else if (!KnownVersion_Z7Panel(text[6]))
      Error_ZentoTypes = UnknownVersion_ZentoTypes;
    else
      accepted = true;
  }
  char serial[8] = {};
  char letter = 0;
  if (accepted) {
    letter = text[6];
    std::memcpy(serial, text, 6);
  } else if (State_ZentoTypes.BoardType != 0) {
    letter = State_ZentoTypes.HasSecondAmpl ? 'K' : 'I';
  } else {
    letter = State_ZentoTypes.HasSecondAmpl ? 'H' : 'F';
  }
  // The same serial number goes into the active state and scale and into both per-amplifier states
  // and scales.
  std::memcpy(State_ZentoTypes.SerialNumber, serial, sizeof serial);
  std::memcpy(Scale_Z7Scale.SerialNumber, serial, sizeof serial);
  for (int32_t i = 0; i < 2; ++i) {
    std::memcpy(States_ZentoTypes[i].SerialNumber, serial, sizeof serial);
    std::memcpy(Scales_Z7Scale[i].SerialNumber, serial, sizeof serial);
  }
  AssignVersion_Z7Panel(letter);
  if (wasRing) SetActiveAmpl_Z7Panel(1);
  return accepted;
}

void InitModule_Z7Panel() {
  Initialized_Z7Panel = false;
  // KnownVersion_Z7Panel skips the commas and spaces between the letters.
  Assign_Strings(KnownVersions_Z7Panel, "A, B, C, D, E, F, G, H, I, J, K, L, M, N");
}
