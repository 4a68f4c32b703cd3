/*
 * Keeps the table of protocol parameters (menu names, short names, units) and reads each
 * parameter's present value, applies amplifier events from protocols through the potentiostat
 * window's hooks, adapts the current range to an expected signal, and steps current ranges and
 * model cells for impedance calibration. Window actions go through function-pointer hooks whose
 * defaults here do nothing, except for the current and voltage corrections and the name matcher,
 * which have working defaults. Parameters are numbered 0 to 15, in table order; GetParam_Amplifier
 * reads only 0 to 11, and MaxParamsM1_Amplifier offers up to 15 only with SECM set.
 */
#include <cctype>
#include <cmath>

#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotAuto.h"
#include "amplifier/PotCoreInternal.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "dialogs/ModDialogUt.h"

namespace {

// Fixed sizes: every string in Params must fit its array, terminator included.
struct ParamName {
  char menu[16];
  char shortName[12];
  char unit[4];
};

// The position in this table is the parameter number used by every function below.
const ParamName Params[] = {
    {"I-cell", "Icell", "A"},
    {"E-cell", "Ecell", "V"},
    {"Overload", "Overload", ""},
    {"OCP", "OCP", "V"},
    {"Electr. Area", "Electr.Area", "cm2"},
    {"Temperature", "Temp", "\xA1"},
    {"Anodic Charge", "AnodicQ", "C"},
    {"Cathodic Charge", "CathodicQ", "C"},
    {"User_1", "User_1", ""},
    {"User_2", "User_2", ""},
    {"Timer", "Timer", "s"},
    {"Time", "Time", "s"},
    {"X-position", "X-pos", ""},
    {"Y-position", "Y-pos", ""},
    {"Z-position", "Z-pos", ""},
    {"Piezo-position", "Piezo-pos", ""},
};
// Index of the last entry of Params; the name functions test against it.
constexpr int32_t LastParam = 15;

// The potentiostat window's items this module reads and redraws.
constexpr int32_t ModeList1Item = 12;
// Mode lists of the first and second amplifier, read in ExecuteAmplEvent_Amplifier.
constexpr int32_t ModeList2Item = 13;
constexpr int32_t EInitialItem = 30;
constexpr int32_t ModeItem = 39;
constexpr int32_t AutoRangeMinItem = 112;
// Redrawn when AdaptRange_Amplifier fills in a missing limit.
constexpr int32_t AutoRangeMaxItem = 114;

// The largest fraction of full scale that still counts as in range.
constexpr double FullScaleLimit = 0.9199999999999999;

// Do-nothing defaults until the window installs its own handlers.
void NoProc() {}
void NoMode(int32_t) {}
void NoVolts(double) {}
// Without the window its displays' corrections are made here: the current
// as density (an area of 0 or less leaves it a current), the voltage against
// the chosen reference.
void CurrentDensity(double& value) {
  if (!Settings_Setup.HideDensityItems && State_ZentoTypes.ElectrodeArea > 0.0)
    value /= State_ZentoTypes.ElectrodeArea;
}
void VoltageReference(double& value) {
  switch (PotState_PotBase.ECorrection) {
    case 1: value += State_ZentoTypes.EZero; break;
    case 2: value -= State_ZentoTypes.OCP; break;
    default: break;
  }
}
// Defaults for the monitor, online, status and series hooks; NoStates makes stored series report
// no state.
void NoMonitor(int32_t, bool) {}
void NoText(ConstStringRef) {}
const ZentoState* NoStates(const void*) { return nullptr; }

// Blanks, then the name; the line's letters count in capitals.
bool MatchName(ConstStringRef line, int32_t& position, ConstStringRef name) {
  const int32_t length = Length_Strings(line);
  int32_t at = position < 0 ? 0 : position;
  while (at < length && line.Chars[at] == ' ') ++at;
  const int32_t n = Length_Strings(name);
  if (n == 0 || at + n > length) return false;
  for (int32_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(line.Chars[at + i])) != static_cast<unsigned char>(name.Chars[i]))
      return false;
  position = at + n;
  return true;
}

bool Kova6Active() { return IsKova6Board_ZentoTypes(State_ZentoTypes); }

// A list of the window keeps its entry as a byte at its value address, as
// the dialogs read and draw it; other items hold their value themselves.
double ItemValue(int32_t item) {
  // A missing item reads as 0.
  const DialogItem* p = ItemVector_PotBase[item];
  if (p == nullptr) return 0.0;
  if (p->valueType == IndexValue && p->valueAddress != nullptr) return *static_cast<const uint8_t*>(p->valueAddress);
  return p->value;
}

// A list entry is stored as a byte, so the value is truncated to 0..255; a missing item is
// ignored.
void SetItemValue(int32_t item, double value) {
  DialogItem* p = ItemVector_PotBase[item];
  if (p == nullptr) return;
  if (p->valueType == IndexValue && p->valueAddress != nullptr)
    *static_cast<uint8_t*>(p->valueAddress) = uint8_t(value);
  else
    p->value = value;
}

bool ValidAdc(int32_t adc) { return adc >= 0 && adc < AdcChannels_Setup; }

// A channel outside the setup gives 1, so the f1/f2 ratio in AdaptRange_Amplifier stays 1.
double CurrentAdcFactor() {
  const int32_t adc = Settings_Setup.CurrentIn;
  return ValidAdc(adc) ? std::fabs(IO_Digitizer.adChannels[adc].factor) : 1.0;
}

// Reads the ADC's last volts from the monitor and scales them; FALSE when the
// configuration names no such channel.
bool ScaledChannel(int32_t adc, double& value) {
  // The raw volts come from the program state's AdcValues.
  if (!ValidAdc(adc)) return false;
  value = ScaledAdcInput_Amplifier(adc, State_StimBase.AdcValues[adc]);
  return true;
}

void AppendEngineering(StringRef text, double value, int32_t digits) {
  char number[40] = "";
  // Formatted with three characters more than the digits, then leading blanks are stripped before
  // appending.
  Engineering_Decode(value, number, digits + 3);
  TrimLeading_Strings(number, ' ');
  Concat_Strings(text, number);
}

void AppendInt(StringRef text, int32_t value, int32_t width) { Integer_Decode(value, text, width); }

}  // namespace

// Do-nothing defaults; the two correction hooks and the name matcher default to the working
// functions above.
void (*Hook_SetRingAmpl_PotDialog)() = NoProc;
void (*Hook_SetDiskAmpl_PotDialog)() = NoProc;
void (*Hook_SetOCPMode_PotDialog)() = NoProc;
void (*Hook_SetAmplMode_PotDialog)() = NoProc;
void (*Hook_SetListModes_PotDialog)(int32_t) = NoMode;
void (*Hook_MeasureOCP_PotDialog)() = NoProc;
void (*Hook_SetOCP_PotDialog)(double) = NoVolts;
void (*Hook_CorrectCurrent_PotDialog)(double&) = CurrentDensity;
void (*Hook_CorrectVoltage_PotDialog)(double&) = VoltageReference;
void (*Hook_AllParameters_Monitor)(int32_t, bool) = NoMonitor;
void (*Hook_SwitchOnlineControl_OnlineDialog)(int32_t) = NoMode;
void (*Hook_AppendStatusText_ProtDialog)(ConstStringRef) = NoText;
bool (*Hook_DoesMatch_ProtEncode)(ConstStringRef, int32_t&, ConstStringRef) = MatchName;
const ZentoState* (*Hook_SeriesStates_Amplifier)(const void*) = NoStates;

// The position parameters 12 to 15 are offered only with SECM set.
int32_t MaxParamsM1_Amplifier() { return Settings_Setup.SECM ? 15 : 11; }

void ParamMenuName_Amplifier(int32_t number, StringRef text) {
  if (number >= 0 && number <= LastParam)
    Assign_Strings(text, Params[number].menu);
  else
    Assign_Strings(text, "???");
}

void AppendParamName_Amplifier(int32_t number, StringRef text) {
  if (number >= 0 && number <= LastParam) Concat_Strings(text, Params[number].shortName);
}

// Names are tried in number order and the first match wins. Example: for "TIMER" entry 10 matches
// before entry 11 can take "TIME" as a prefix. With the default matcher the position advances only
// on a match, so each name starts from the same point.
bool IsParamName_Amplifier(ConstStringRef line, int32_t& number, int32_t& position) {
  for (int32_t i = 0; i <= LastParam; ++i) {
    char name[32] = "";
    char capitals[32] = "";
    AppendParamName_Amplifier(i, name);
    Capitalize_Strings(name, capitals);
    if (Hook_DoesMatch_ProtEncode(line, position, ConstStringRef(capitals))) {
      number = i;
      return true;
    }
  }
  return false;
}

// Example: 0.5 V with a factor of 2e-6 and offset 0 gives 1e-6; an invalid channel returns the
// volts unchanged.
double ScaledAdcInput_Amplifier(int32_t adc, double volts) {
  if (!ValidAdc(adc)) return volts;
  return volts * IO_Digitizer.adChannels[adc].factor + IO_Digitizer.adChannels[adc].offset;
}

bool GetParam_Amplifier(int32_t number, double& value) {
  // Zeroed first, so a failed read and a missing overload both leave 0.
  value = 0.0;
  switch (number) {
    case 0:
      if (!ScaledChannel(Settings_Setup.CurrentIn, value)) return false;
      Hook_CorrectCurrent_PotDialog(value);
      return true;
    case 1:
      if (!ScaledChannel(Settings_Setup.VoltageIn, value)) return false;
      Hook_CorrectVoltage_PotDialog(value);
      return true;
    case 2: {
      // For kinds other than 0 the read succeeds with 0.
      if (potcore::AmplKind() != 0) return true;
      const ZentoState& active = State_ZentoTypes;
      bool overload = active.Overload;
      // Either amplifier's overload reports 1.
      if (!overload && active.HasSecondAmpl) {
        const int other = active.AmplIndex == 0 ? 1 : 0;
        overload = States_ZentoTypes[other].Overload;
      }
      if (overload) value = 1.0;
      return true;
    }
    case 3: value = Settings_Setup.CellPotential.value; return true;
    case 4: value = Settings_Setup.SealResistance.value; return true;
    case 5: value = Settings_Setup.Temperature.value; return true;
    case 6: value = State_ZentoTypes.AnodicCharge; return true;
    case 7: value = State_ZentoTypes.CathodicCharge; return true;
    case 8: value = Settings_Setup.UserParam1.value; return true;
    case 9: value = Settings_Setup.UserParam2.value; return true;
    // Seconds since TimerBase.
    case 10: value = GetTime_RealTime() - State_StimBase.TimerBase; return true;
    case 11: value = SecSinceMidnight_RealTime(GetTime_RealTime()); return true;
    default: return false;  // 12..15: the scanning probe gives no positions
  }
}

// Params is indexed only after GetParam_Amplifier accepted the number, which it does only for
// 0..11. The status line is "name = value unit"; the two user parameters take their name and unit
// from their own channels.
bool GetParamValue_Amplifier(int32_t number, double& value) {
  if (!GetParam_Amplifier(number, value)) return false;
  char text[120] = "";
  ConstStringRef unit = Params[number].unit;
  if (number == 8 || number == 9) {
    const ParameterChannel& channel = number == 8 ? Settings_Setup.UserParam1 : Settings_Setup.UserParam2;
    Assign_Strings(text, channel.name);
    unit = channel.unit;
  } else {
    ParamMenuName_Amplifier(number, text);
  }
  Concat_Strings(text, " = ");
  AppendEngineering(text, value, Settings_Setup.NotebookDigits);
  Concat_Strings(text, unit);
  Hook_AppendStatusText_ProtDialog(ConstStringRef(text));
  return true;
}

// Steps run in this order: amplifier selection, filter, mode, OCP measurement, initial potential,
// automatic current range, and finally a board cache flush.
void ExecuteAmplEvent_Amplifier(const AmplEventParams_Amplifier& block) {
  if (block.SelectAmplifier == 1 && potcore::AmplKind() == 0 && State_ZentoTypes.HasSecondAmpl) {
    if (block.Ring)
      Hook_SetRingAmpl_PotDialog();
    else
      Hook_SetDiskAmpl_PotDialog();
  }
  // 0 leaves the filter; 1 switches it on, any other value off.
  if (block.AutoFilter != 0) Hook_SetAutoFilter_Amplifier(block.AutoFilter == 1);
  if (block.SetMode) {
    const ZentoState& s = State_ZentoTypes;
    if (Settings_Setup.ActiveAmpl != 1) {
      // Each mode is requested only when the state does not already have it: 0 is standby, 1 is
      // OCP, and 2 and 3 write AmplMode 0 or 1 into the mode item before the hook.
      switch (block.Mode) {
        case 0:
          if (s.CellMode != 1) Hook_SetStandbyMode_PotDialog();
          break;
        case 1:
          if (s.CellMode != 2) Hook_SetOCPMode_PotDialog();
          break;
        case 2:
        case 3: {
          const uint8_t wanted = block.Mode == 2 ? 0 : 1;
          if (s.AmplMode != wanted) {
            SetItemValue(ModeItem, wanted);
            Hook_SetAmplMode_PotDialog();
          }
          break;
        }
        default: break;
      }
    } else {
      int32_t present = int32_t(ItemValue(s.IsSecondAmpl ? ModeList2Item : ModeList1Item));
      // The Zento 58 board's list has no standby entry.
      if (Kova6Active()) present = block.Mode != 0 ? present + 1 : block.Mode;
      if (block.Mode != present) Hook_SetListModes_PotDialog(block.Mode);
    }
  }
  if (block.MeasureOCP && State_ZentoTypes.CellMode == 2) Hook_MeasureOCP_PotDialog();
  if (block.SetEInitial) {
    State_StimBase.HoldingPotential = block.Potential;
    Hook_SetInitialPotential_PotDialog();
    Hook_DrawItem_PotDialog(EInitialItem);
  }
  if (block.AutoCurrentRange) {
    // Auto-range is forced on for this single call and then restored.
    const bool saved = PotState_PotBase.AutoRange;
    PotState_PotBase.AutoRange = true;
    AutoCurrentRange_PotAuto();
    PotState_PotBase.AutoRange = saved;
  }
  FlushCache_VornBoards();
}

bool SetOCPMode_Amplifier() {
  // Returns TRUE whether or not the mode had to change.
  if (State_ZentoTypes.CellMode != 2) Hook_SetOCPMode_PotDialog();
  return true;
}

void SetOCPValue_Amplifier(double volts) {
  Hook_SetOCP_PotDialog(volts);
  // After setting the OCP, all monitor parameters are refreshed.
  Hook_AllParameters_Monitor(0, true);
}

// Currents are turned into volts with the read scale, then into a fraction r of full input.
// Example: 5e-6 A and -2e-6 A at a gain of 1e6 give 5 V; with a 10 V input r is 0.5, inside
// 0.08..0.92, so nothing steps. Returns TRUE only when the range entry changed.
bool AdaptRange_Amplifier(double high, double low, bool step, bool trace, bool inVolts, int32_t maxSteps) {
  if (!inVolts) {
    double scale = 0.0;
    if (Settings_Setup.ActiveAmpl != 1 || Kova6Active()) {
      if (State_ZentoTypes.CurrentGain > 0.0) scale = 1.0 / State_ZentoTypes.CurrentGain;
    } else {
      double offset = 0.0;
      GetCurrentReadScale_Z5Panel(State_ZentoTypes.AmplIndex, scale, offset);
    }
    if (!(scale > 0.0)) {
      // No current scale to turn the currents into volts: a range chosen
      // from a meaningless fraction would be wrong.
      WriteAlertLine_TermIO("Current range not adapted: the current gain is 0.");
      return false;
    }
    high /= scale;
    low /= scale;
  }
  if (!(MaxInVolts_BrioBase > 0.0)) return false;
  double r = std::max(std::fabs(high), std::fabs(low)) / MaxInVolts_BrioBase;
  PotSettings& p = PotState_PotBase;
  // Limits of 0 or less are replaced by defaults and redrawn.
  if (p.AutoRangeMax <= 0.0) {
    p.AutoRangeMax = FullScaleLimit;
    Hook_DrawItem_PotDialog(AutoRangeMaxItem);
  }
  if (p.AutoRangeMin <= 0.0) {
    p.AutoRangeMin = 0.08;
    Hook_DrawItem_PotDialog(AutoRangeMinItem);
  }
  const int32_t before = Hook_RangeListValue_PotDialog();
  int32_t after = before;
  // Starts as `step`, so without stepping the loop runs once and only reports.
  bool more = step;
  int32_t passes = 0;
  do {
    const double f1 = CurrentAdcFactor();
    const int32_t from = Hook_RangeListValue_PotDialog();
    bool up = false;
    int32_t count = 0;
    // Above the maximum it steps towards larger currents: one step, or maxSteps at once past
    // FullScaleLimit, which also ends the loop. Below the minimum it steps once the other way;
    // inside the limits the loop ends.
    if (r > p.AutoRangeMax) {
      up = true;  // towards larger currents: less gain
      if (r > FullScaleLimit) {
        count = maxSteps;
        more = false;
      } else {
        count = 1;
      }
    } else if (r < p.AutoRangeMin) {
      count = 1;
    } else {
      more = false;
    }
    if (step)
      for (int32_t i = 0; i < count; ++i) Hook_StepGain_PotDialog(up, true);
    after = Hook_RangeListValue_PotDialog();
    const double f2 = CurrentAdcFactor();
    if (trace) {
      char line[160] = "   limit = ";
      AppendEngineering(line, r, 4);
      Concat_Strings(line, ", ");
      AppendEngineering(line, p.AutoRangeMin, 4);
      Concat_Strings(line, ", ");
      AppendEngineering(line, p.AutoRangeMax, 4);
      Concat_Strings(line, ",");
      AppendInt(line, from, 3);
      AppendInt(line, after, 3);
      if (count > 0) Concat_Strings(line, up ? " -> Decrease" : " -> Increase");
      if (count > 1) {
        Concat_Strings(line, " x ");
        AppendInt(line, count, 0);
      }
      WriteLine_TermIO(line);
    }
    // Predicts r under the new range. Example: a factor going from 1e-6 to 1e-5 divides r by 10.
    if (f2 > 0.0) r = r * f1 / f2;
    ++passes;
  } while (more && passes < 9);
  return after != before;
}

int32_t EIS_GetCurrentRanges_Amplifier() {
  // Counts the panel's ranges for the version letter; 0 when not type 1 or on the Kova6 board.
  if (Settings_Setup.ActiveAmpl != 1 || Kova6Active()) return 0;
  const char letter = State_ZentoTypes.VersionLetter;
  return MinCurrentRange_Z5Panel(letter) - MaxCurrentRange_Z5Panel(letter) + 1;
}

// Gives the range index counted from the largest range, or -1 when a series has no stored state or
// the kind is unknown.
int32_t EIS_GetCurrentRangeIndex_Amplifier(const void* series) {
  const ZentoState* state = &State_ZentoTypes;
  if (series != nullptr) {
    state = Hook_SeriesStates_Amplifier(series);
    if (state == nullptr) return -1;
  }
  switch (state->AmplKind) {
    case 1:
    case 2:
    case 3:
    case 4: return state->Z7.HardwareRange;
    case 7:
      if (state->Z5.Kova6Board) return 0;
      return state->Z5.RangeIndex - MaxCurrentRange_Z5Panel(state->VersionLetter);
    default: return -1;
  }
}

bool EIS_SetCurrentRange_Amplifier(int32_t step, double* methodParams) {
  if (Settings_Setup.ActiveAmpl != 1 || Kova6Active()) return false;
  // Step 1 resets and starts at the largest range; each later step goes one range more sensitive.
  if (step == 1) {
    Hook_DoReset_PotDialog();
    SetControlBandwidth_Z5Panel(7);
    SetCurrentRange_Z5Panel(MaxCurrentRange_Z5Panel(State_ZentoTypes.VersionLetter));
    Hook_UpdateCurrentRange_PotDialog();
  } else {
    Hook_StepGain_PotDialog(false, true);  // one range more sensitive
  }
  double amplitude = 0.015;
  uint8_t cell = 0;
  const uint8_t range = State_ZentoTypes.Z5.CurrentRange5;
  // Each model cell serves the ranges of one feedback resistor; on the
  // output gain of 50 (ranges 7 and 10) the full sine would drive the
  // monitor to 37.5 V, far past the interface's 10 V, and the clipped
  // current would be stored as an attenuation of 0.35. A tenth of the
  // amplitude gives them the 3.75 V the others see.
  if (range >= 2 && range <= 6) {
    cell = 1;
  } else if (range == 7) {
    amplitude = 0.0015;
    cell = 1;
  } else if (range >= 8 && range <= 10) {
    if (range == 10) amplitude = 0.0015;
    cell = 2;
  } else if (range == 11) {
    cell = 3;
  } else {
    // The range has already been changed when FALSE is returned here.
    return false;  // no calibration entry for this range
  }
  // The amplitude is passed back in methodParams[2] when the caller gives an array.
  if (methodParams != nullptr) methodParams[2] = amplitude;
  SetModelCell_Z5Panel(cell);
  Hook_SwitchOnlineControl_OnlineDialog(1);
  Hook_DrawEngineering_PotDialog();
  Wait_VornBoards(0.1);
  return true;
}

double ModelCellResistance_Amplifier() {
  // Returns 1 when the amplifier is not type 1 or has the Kova6 board.
  if (Settings_Setup.ActiveAmpl != 1 || Kova6Active()) return 1.0;
  return ModelCellToOhm_Z5Panel(State_ZentoTypes.Z5.ModelCell);
}
