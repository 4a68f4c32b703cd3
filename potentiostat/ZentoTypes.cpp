/*
 * Holds the shared potentiostat records: the active amplifier's state, one state per amplifier
 * slot, the last error code and two delays. InitModule resets them to start-up values. ErrorText
 * turns the error code into text. SyncState copies the values both amplifiers share from the
 * active state into one slot.
 */
#include "potentiostat/ZentoTypes.h"

#include <cstring>

#include "daq/BrioBase.h"

ZentoState State_ZentoTypes;
ZentoState States_ZentoTypes[2];
uint8_t Error_ZentoTypes = 0;
double CellActivateDelay_ZentoTypes = 2.0;
double OffsetTimeout_ZentoTypes = 5.0;

void InitModule_ZentoTypes() {
  ZentoState& s = State_ZentoTypes;
  // Zeroing the whole record also clears both model parts of the union; the non-zero defaults are
  // then set over it.
  std::memset(&s, 0, sizeof s);
  s.ElectrodeArea = 1.0;
  s.PH = 7.0;
  s.EZero = 0.0;
  s.RelativeMode = true;
  s.EZeroMode = 0;
  s.RefElectrode = 0;
  s.ElectrodeMode = 0;
  s.VersionLetter = 0;
  s.AmplKind = 0;
  Error_ZentoTypes = NoError_ZentoTypes;
  CellActivateDelay_ZentoTypes = 2.0;
  OffsetTimeout_ZentoTypes = 5.0;
}

void ErrorText_ZentoTypes(StringRef text) {
  static const char* const texts[] = {
      "no error", nullptr, "unknow error", "no SCALE file loaded", "no mux-gain", "mux-gain not OK",
      "EEPROM-string faulty", "serial number conflict", "board version conflict", "version conflict",
      "unknown version (faulty?)", "wrong file length", "wrong file ID", "timeout", "EEPROM cache error",
      "AD/DA-board not initialized", "error in ZentoMeasure", "range error", "fatal error in user function",
      "not implemented"};
  const uint8_t e = Error_ZentoTypes;
  // This check must come before the table lookup, because entry 1 of the table is null and would
  // reach strlen.
  if (e == BrioError_ZentoTypes) {
    Concat_Strings(text, ErrorText_BrioBase);
  } else if (e < sizeof texts / sizeof texts[0]) {
    Concat_Strings(text, ConstStringRef(texts[e], int32_t(std::strlen(texts[e]))));
  } else {
    // Codes past the table's twenty entries, such as 20 or 255, fall back to the generic text.
    Concat_Strings(text, "unknow error");
  }
}

void SyncState_ZentoTypes(int32_t i, uint8_t index) {
  // A slot other than 0 or 1 is ignored, so the array is never written out of bounds.
  if (i < 0 || i > 1) return;
  const ZentoState& s = State_ZentoTypes;
  ZentoState& d = States_ZentoTypes[i];
  d.VersionLetter = s.VersionLetter;
  d.OCP = s.OCP;
  d.TakeOverOnModeSwitch = s.TakeOverOnModeSwitch;
  d.PH = s.PH;
  d.EZero = s.EZero;
  d.RelativeMode = s.RelativeMode;
  d.EZeroMode = s.EZeroMode;
  d.RefElectrode = s.RefElectrode;
  d.HasSecondAmpl = s.HasSecondAmpl;
  d.AmplIndex = index;
  // Both flags are rewritten on every call, whichever slot was synced, so slot 1 always stays
  // marked as the second amplifier.
  States_ZentoTypes[0].IsSecondAmpl = false;
  States_ZentoTypes[1].IsSecondAmpl = true;
}

bool IsKova6Board_ZentoTypes(const ZentoState& s) { return s.IsSecondAmpl && s.Z5.Kova6Board; }
