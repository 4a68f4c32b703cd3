#include "potentiostat/Z7Panel.h"

#include <cstring>

namespace {

struct Range {
  const char* text;
  double gain;
  double maxCurrent;
};

constexpr Range Ranges[] = {{"2A", 1, 2.0},        {"1A", 10, 1.0},       {"100mA", 100, 0.1},
                            {"10mA", 1000, 0.01},  {"1mA", 1e4, 1e-3},    {"100uA", 1e5, 1e-4},
                            {"10uA", 1e6, 1e-5},   {"1uA", 1e7, 1e-6},    {"100nA", 1e8, 1e-7},
                            {"10nA", 1e9, 1e-8},   {"1nA", 1e10, 1e-9},   {"100pA", 1e11, 1e-10},
                            {"20A", 0.5, 20},      {"50A", 0.2, 50}};
constexpr Range Other = {"???", 1, 2.0};

const Range& RangeOf(int32_t range) {
  return range >= 0 && range < int32_t(sizeof Ranges / sizeof Ranges[0]) ? Ranges[range] : Other;
}

}  // namespace

bool KnownVersion_Z7Panel(char letter) { return letter >= 'A' && letter <= 'N'; }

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

bool HasSecondAmpl_Z7Panel(char letter) { return letter == 'E' || letter == 'H' || letter == 'K' || letter == 'N'; }

void VersionToStateFields_Z7Panel(ZentoState& s) {
  if (s.AmplKind < 1 || s.AmplKind > 4) return;
  const char letter = s.VersionLetter;
  s.Z7.Capabilities = Capabilities_Z7Panel(letter);
  s.HasSecondAmpl = HasSecondAmpl_Z7Panel(letter);
  s.TestDac = State_ZentoTypes.BoardType == 3 ? 10 : 0;
  s.MuxAdc = 7;
  const bool ring = s.AmplIndex == 1;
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
  s.StatusInput = (s.AmplKind < 2 || s.AmplKind > 4) ? 1 : 0;
}

void DecodeCurrentGain_Z7Panel(int32_t range, StringRef text) {
  const char* t = RangeOf(range).text;
  Assign_Strings(text, ConstStringRef(t, int32_t(std::strlen(t))));
}

double RealCurrentGain_Z7Panel(int32_t range) { return RangeOf(range).gain; }

double MaxOutput_Z7Panel(int32_t range) { return RangeOf(range).maxCurrent; }

double VoltageFilterToBandidth_Z7Panel(int32_t filter, bool extPreAmp) {
  switch (filter) {
    case 0: return 10.0;
    case 1: return 100.0;
    case 2: return 1e3;
    default: return extPreAmp ? 100e3 : 1e6;
  }
}
