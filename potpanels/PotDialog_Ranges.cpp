// The current-range control of the potentiostat window: the range lists of
// each model family and their mapping to the drivers' range numbers, the
// clipping of a range to what the hardware carries (booster, external
// pre-amplifier), gains per list entry in both directions, the configuration
// and the AD channel table kept in step with the chosen range, stepping for
// the automatic ranging, the scaling of the items that show currents, the
// clipping of the holding output and the filter items under the auto filter.

#include <cmath>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "amplifier/Z8Ampl.h"
#include "appenv/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

using namespace potdialog;

// Measures the literal with strlen, so it suits only NUL-terminated text such as the unit strings
// and terminal lines of this file.
ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Checks only against the configured channel count. It guards the indexing of AdcTheo and
// IO_Digitizer.adChannels below.
bool ValidAdc(int32_t adc) { return adc >= 0 && adc < AdcChannels_Setup; }

// The booster entry stands for the booster's own range when one is
// connected, else for the 1 A range without the booster.
void BoosterEntry(int32_t& range, bool& booster) {
  // BoosterPresent 1 gives range 12 and 2 gives range 13, each with the booster on. Any other
  // value, 0 included, gives range 1 with the booster off.
  switch (S().BoosterPresent) {
    case 1: range = 12; booster = true; break;
    case 2: range = 13; booster = true; break;
    default: range = 1; booster = false; break;
  }
}

// List entry to range: the Zento 5x list, and the Zento 70 list whose second
// separator sits before the pre-amplifier ranges (the Zento 80's list is the
// Zento 70's without them). Separators and unknown entries stand for range 1.
void CharToZ5CurrentRange(int32_t index, int32_t& range, bool& booster) {
  // The booster flag is cleared first, so only entry 0 can set it. Example: index 5 gives range 3,
  // and the separator at index 1 gives range 1.
  booster = false;
  if (index == 0) BoosterEntry(range, booster);
  else if (index >= 2 && index <= 13) range = index - 2;
  else range = 1;
}

void CharToZ7CurrentRange(int32_t index, int32_t& range, bool& booster) {
  booster = false;
  // For types 5 and 6 the last mapped index is 9, so entries from 10 on give range 1. Otherwise
  // index 12 gives range 9 because the separator at 10 is skipped.
  const int32_t last = Type() == 5 || Type() == 6 ? 9 : 14;
  if (index == 0) BoosterEntry(range, booster);
  else if (index >= 2 && index <= 9) range = index - 2;
  else if (index >= 11 && index <= last) range = index - 3;
  else range = 1;
}

// Inverse of the Zento 5x mapping for ranges 0 to 11: range 3 gives index 5. The booster ranges 12
// and 13, and anything else, give entry 0, the booster entry.
int32_t Z5RangeToIndex(int32_t range) {
  if (range >= 0 && range <= 11) return range + 2;
  return 0;
}

// Ranges 0 to 7 give indices 2 to 9. Ranges 8 to 11 skip the separator at 10, so range 9 gives
// index 12. Booster and unknown ranges give entry 0.
int32_t Z7RangeToIndex(int32_t range) {
  if (range >= 0 && range <= 7) return range + 2;
  if (range >= 8 && range <= 11) return range + 3;
  return 0;
}

bool IsList(const DialogItem* it) {
  return it != nullptr && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind);
}

// Null when the range item is absent or is a numeric field instead of a list. Callers then fall
// back to the stored range or gain value.
DialogItem* RangeList() {
  DialogItem* it = Item(GetIRangeItem());
  return IsList(it) ? it : nullptr;
}

// The range item shows index, unless the user is still choosing from it.
void ShowRangeIndex(int32_t index) {
  if (!Tracking()) SetListIndex(GetIRangeItem(), index);
}

void EnableEntry(int32_t item, int32_t index, bool enabled) {
  // Callers give zero-based positions, as in the list value, and the ModDialogUt call receives
  // index + 1. A missing item is ignored.
  if (Exists(item)) EnableItemInList_ModDialogUt(&Dialog_PotBase, item, index + 1, enabled);
}

// A separator is never a choice, whatever its enabled byte says.
bool EntryEnabled(int32_t item, int32_t index) {
  // Gives false for a non-list, a list without entries, or an index outside the entry count. A
  // text beginning with '-' marks a separator.
  const DialogItem* it = Item(item);
  if (!IsList(it) || it->specific.list.entries == nullptr) return false;
  if (BoundedIndex(index, it->specific.list.count, -1) < 0) return false;
  const ListEntry_ModDialogUt& entry = it->specific.list.entries[index];
  return entry.enabled != 0 && entry.text[0] != '-';
}

// Writes two terminal lines, with wording chosen by deactivate, then beeps. Only the range
// clipping calls it, and only when alerting was asked for.
void CurrentRangeAlert(bool deactivate) {
  char line[80] = "The ";
  Concat_Strings(line, PotName_PotBase);
  Concat_Strings(line, " must be in Standby mode to ");
  WriteLine_TermIO(line);
  WriteLine_TermIO(deactivate ? Text("   de-activate the external pre-amplifier. ")
                              : Text("   activate the external pre-amplifier. "));
  Beep_Alert();
}

void ClipZento50CurrentRange() {
  // While the Kova 6 board is active, its own ranges apply and the Zento 5x range is left
  // untouched.
  if (Kova6Active()) return;
  ZentoState& s = S();
  int32_t range = s.Z5.CurrentRange5;
  // Ranges 14 and above fall back to 8. The booster ranges 12 and 13 without an active booster
  // fall to the model's maximum range for its version letter.
  if (range >= 14) range = 8;
  if ((range == 12 || range == 13) && !s.BoosterActive) range = MaxCurrentRange_Z5Panel(s.VersionLetter);
  s.Z5.CurrentRange5 = uint8_t(range);
  ShowRangeIndex(Z5RangeToIndex(range));
}

void ClipZento70CurrentRange(bool alert) {
  ZentoState& s = S();
  int32_t range = s.Z7.CurrentRange;
  // With the external pre-amplifier active, only ranges 8 to 11 are allowed and anything else
  // becomes 8. Without it, ranges 0 to 7 and the booster ranges are allowed and anything else
  // becomes 7. Example: range 9 without the pre-amplifier becomes 7.
  if (s.Z7.ExtPreAmpActive) {
    if (range < 8 || range > 11) {
      range = 8;
      if (alert) CurrentRangeAlert(true);
    }
  } else if (range > 7 && range != 12 && range != 13) {
    range = 7;
    if (alert) CurrentRangeAlert(false);
  }
  // The booster check runs after the pre-amplifier check, so it only matters without the
  // pre-amplifier. A booster range with the booster off becomes range 0.
  if ((range == 12 || range == 13) && !s.BoosterActive) range = 0;
  s.Z7.CurrentRange = uint8_t(range);
  ShowRangeIndex(Z7RangeToIndex(range));
}

void SetZento50CurrentRange() {
  // Clipping comes before sending, so the panel always receives a range the hardware carries. The
  // auto-zero button is not refreshed while the user is still tracking the list.
  ClipZento50CurrentRange();
  SetCurrentRange_Z5Panel(S().Z5.CurrentRange5);
  if (!Tracking()) UpdateAutoZero();
}

void SetZento70CurrentRange() {
  ZentoState& s = S();
  // In cell mode 1, choosing ranges 8 to 11 switches the external pre-amplifier on, and choosing
  // others switches it off. If no pre-amplifier is present, only a warning is given;
  // ExtPreAmpActive stays false, and the clipping below pulls the range back into 0 to 7.
  if (s.CellMode == 1) {
    const bool wanted = s.Z7.CurrentRange >= 8 && s.Z7.CurrentRange <= 11;
    if (wanted && !s.Z7.ExtPreAmpPresent) {
      WriteLine_TermIO(Text("No external pre-amplifier is connected and active! "));
      WriteLine_TermIO(Text("   Please, connect one and perform a \"Reset\". "));
      Beep_Alert();
    } else if (s.Z7.ExtPreAmpActive != wanted) {
      SetExternalPreAmplifier_Z7Panel(wanted);
    }
  }
  // The clipping alert is raised only outside cell mode 1 and only with a pre-amplifier present.
  // Cell mode 1 has already switched the pre-amplifier itself.
  ClipZento70CurrentRange(s.CellMode != 1 && s.Z7.ExtPreAmpPresent);
  SetZ7CurrentRange_PotDialog(s.Z7.CurrentRange);
  if (!Tracking()) UpdateAutoZero();
}

// Range, display factor, unit and digits of the range current I10 (the
// current at 10 V of monitor output).
struct RangeScale {
  // Range current in amperes. Factor and digits choose the display unit, for example 1e6 for µA.
  double i10;
  double factor;
  const char* unit;
  int32_t digits;
};

// Indexed by the Zento 70 range number. Entries 12 and 13 are the 20 A and 50 A booster ranges.
constexpr RangeScale Z7Scales[14] = {
    {10, 1, " A", 2},          {1, 1, " A", 3},           {0.1, 1e3, " mA", 1},     {0.01, 1e3, " mA", 2},
    {1e-3, 1e3, " mA", 3},     {1e-4, 1e6, " \xB5" "A", 1}, {1e-5, 1e6, " \xB5" "A", 2}, {1e-6, 1e6, " \xB5" "A", 3},
    {1e-7, 1e9, " nA", 1},     {1e-8, 1e9, " nA", 2},     {1e-9, 1e9, " nA", 3},    {1e-10, 1e12, " pA", 1},
    {20, 1, " A", 2},          {50, 1, " A", 2},
};

// Indexed by the Zento 5x range number. Some neighbouring ranges share a range current, such as
// ranges 4 and 5 at 1 mA.
constexpr RangeScale Z5Scales[14] = {
    {10, 1, " A", 2},          {1, 1, " A", 3},           {0.1, 1e3, " mA", 1},       {0.01, 1e3, " mA", 2},
    {1e-3, 1e3, " mA", 3},     {1e-3, 1e3, " mA", 3},     {1e-4, 1e6, " \xB5" "A", 1}, {1e-5, 1e6, " \xB5" "A", 2},
    {1e-5, 1e6, " \xB5" "A", 2}, {1e-6, 1e6, " \xB5" "A", 3}, {1e-7, 1e9, " nA", 1},     {1e-8, 1e9, " nA", 2},
    {20, 1, " A", 2},          {50, 1, " A", 2},
};

// The cell readings' items keep the zero text their validity gave them.
void SetScaling(double& i10, double factor, int32_t digits, int32_t item, const char* unit) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  FillDragField_ModDialogUt(&Dialog_PotBase, item, Text(unit), 1, LongRealValue, 9, digits, i10 / 1000.0, -50.0,
                            50.0, factor, true, it->zeroText);
}

// A range outside the table leaves the item alone and yields no range current.
void ScaleByTable(const RangeScale (&table)[14], int32_t range, double& i10, int32_t item) {
  // Both callers zero the range current beforehand, so an out-of-range value leaves it at 0.
  if (BoundedIndex(range, 14, -1) < 0) return;
  const RangeScale& r = table[range];
  i10 = r.i10;
  SetScaling(i10, r.factor, r.digits, item, r.unit);
}

// The engineering format used where no fixed range scaling applies.
void EngineeringAmperes(int32_t item) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  FillDragField_ModDialogUt(&Dialog_PotBase, item, Text(" A"), 3, LongRealValue, 7, 7, 1e-10, -50.0, 50.0, 1.0,
                            true, it->zeroText);
}

// The I-initial field of galvanostatic mode, limited to ten range currents.
void ScaleInitialCurrent(double i10) {
  DialogItem* it = Item(InitUItem_PotDialog);
  if (it == nullptr) return;
  // The limits are ten range currents either way. Example: a 1 mA range allows -0.01 A to 0.01 A.
  FillDragField_ModDialogUt(&Dialog_PotBase, InitUItem_PotDialog, Text(" A"), 3, LongRealValue, 7, 7, i10 / 1000.0,
                            -10.0 * i10, 10.0 * i10, 1.0, true, it->zeroText);
}

}  // namespace

namespace potdialog {

double EnumToGain(int32_t index) {
  const ZentoState& s = S();
  // decade(n) gives 10^-n for n from 0 to 6, and 1e-7 beyond that. For example, index 4 on a Zento
  // 70 gives decade(2), which is 0.01.
  static constexpr double Decades[] = {1.0, 0.1, 0.01, 1e-3, 1e-4, 1e-5, 1e-6};
  const auto decade = [](int32_t n) { return n >= 0 && n <= 6 ? Decades[n] : 1e-7; };
  switch (Type()) {
    case 1: {
      if (Kova6Active()) return EnumToGain_Pot58(index);
      int32_t range = 1;
      bool booster = false;
      CharToZ5CurrentRange(index, range, booster);
      const double gain = RealCurrentGain_Z5Panel(range);
      // Converts the range's real gain into its inverse. A non-positive gain yields 0 instead of a
      // division.
      return gain > 0.0 ? 1.0 / gain : 0.0;
    }
    case 3:
    case 4:
      // Booster ranges read the state's present range, not index, and give 5 for range 13 and 2
      // for range 12. With the pre-amplifier, indices 11 to 13 give 1e-8 to 1e-10 and any other
      // index gives 1e-11.
      if (s.Z7.CurrentRange == 13) return 5.0;
      if (s.Z7.CurrentRange == 12) return 2.0;
      if (s.Z7.ExtPreAmpActive) {
        switch (index) {
          case 11: return 1e-8;
          case 12: return 1e-9;
          case 13: return 1e-10;
          default: return 1e-11;
        }
      }
      return decade(index - 2);
    case 5:
    case 6:
      if (s.BoosterActive) return 10.0;
      return decade(index - 2);
    default:
      return decade(index);
  }
}

int32_t GainToEnum(double gain) {
  const ZentoState& s = S();
  struct Step {
    double below;
    int32_t index;
  };
  // Returns the index of the first step whose threshold lies above gain, since the thresholds
  // rise. Each threshold sits at 0.9 or 0.18 of a decade step, so small deviations still map back.
  // Example: a Zento 70 gain of 0.01 passes every threshold up to 9e-3, stops at 0.09, and gives
  // 4, which maps back to 0.01.
  const auto pick = [gain](const Step* steps, int32_t count, int32_t otherwise) {
    for (int32_t i = 0; i < count; ++i)
      if (gain < steps[i].below) return steps[i].index;
    return otherwise;
  };
  switch (Type()) {
    case 1: {
      if (Kova6Active()) return GainToEnum_Pot58(gain);
      // With an active booster, the booster entry 0 is chosen whatever the gain.
      if (s.BoosterActive) return 0;
      static constexpr Step z5[] = {{1.8e-8, 13}, {1.8e-7, 12}, {1.8e-6, 11}, {9e-6, 10},  {1.8e-5, 9}, {1.8e-4, 8},
                                    {9e-4, 7},    {1.8e-3, 6},  {0.018, 5},   {0.09, 4},   {0.9, 3}};
      return pick(z5, 11, 2);
    }
    case 3:
    case 4:
    case 5:
    case 6: {
      if (s.BoosterActive) return 0;
      if (s.Z7.ExtPreAmpActive) {
        static constexpr Step pre[] = {{9e-11, 14}, {9e-10, 13}, {9e-9, 12}};
        return pick(pre, 3, 11);
      }
      static constexpr Step z7[] = {{9e-7, 9}, {9e-6, 8}, {9e-5, 7}, {9e-4, 6}, {9e-3, 5}, {0.09, 4}, {0.9, 3}};
      return pick(z7, 7, 2);
    }
    default: {
      static constexpr Step other[] = {{9e-7, 7}, {9e-6, 6}, {9e-5, 5}, {9e-4, 4}, {9e-3, 3}, {0.09, 2}, {0.9, 1}};
      return pick(other, 7, 0);
    }
  }
}

void SetZ5CurrentScaling(int32_t item) { EngineeringAmperes(item); }

// The range current is zeroed first, so stimulus ranging and the Kova 6 board report none and only
// get the engineering format.
void SetZ5ICellScaling(int32_t range, double& rangeCurrent, int32_t item) {
  rangeCurrent = 0.0;
  if (Settings_Setup.Pot_StimRange || Kova6Active())
    SetZ5CurrentScaling(item);
  else
    ScaleByTable(Z5Scales, range, rangeCurrent, item);
}

void SetZ7ICellScaling(int32_t range, double& rangeCurrent, int32_t item) {
  rangeCurrent = 0.0;
  ScaleByTable(Z7Scales, range, rangeCurrent, item);
}

void InstallRangeHooks() {
  // Other code reaches these functions through the hooks, so this must run before any of them is
  // called.
  Hook_StepGain_PotDialog = StepGain_PotDialog;
  Hook_RangeListValue_PotDialog = RangeListValue;
  Hook_SetZ7CurrentRange_PotDialog = SetZ7CurrentRange_PotDialog;
  Hook_ResyncCurrentRange_PotDialog = ResyncCurrentRange_PotDialog;
  Hook_SetRangeListValue_PotDialog = SetRangeListValue;
  Hook_SetBoosterEntry_PotDialog = SetBoosterEntry;
  Hook_UpdateAutoFilter_PotDialog = UpdateAutoFilter_PotDialog;
}

bool SetListIndex(int32_t item, int32_t index) {
  const DialogItem* it = Item(item);
  // A non-list item or an index outside the entry count leaves the value unchanged and gives
  // false.
  if (!IsList(it) || BoundedIndex(index, it->specific.list.count, -1) < 0) return false;
  SetValue(item, index);
  return true;
}

int32_t RangeListValue() {
  // The list value is used only while the window is open and the range item is a list. Otherwise
  // the stored range number of the model family is returned.
  if (WindowOpen_PotDialog() && RangeList() != nullptr) return int32_t(Value(GetIRangeItem()));
  return IsZento5x() ? S().Z5.CurrentRange5 : S().Z7.CurrentRange;
}

void SetRangeListValue(int32_t index) { SetListIndex(IRangeItem_PotDialog, index); }

void SetBoosterEntry(ConstStringRef text) {
  // Entry 1 in the one-based numbering of ModDialogUt is the first entry, the booster entry.
  if (IsList(Item(IRangeItem_PotDialog))) ChangeListText_ModDialogUt(&Dialog_PotBase, IRangeItem_PotDialog, 1, text);
}

}  // namespace potdialog

void SetZ7CurrentRange_PotDialog(int32_t range) {
  // Types 3 and 4 go to the Zento 70 panel and type 5 goes to Z8Ampl. Any other type, type 6
  // included, sends nothing.
  switch (Type()) {
    case 3:
    case 4: SetCurrentRange_Z7Panel(range); break;
    case 5: SetCurrentRange_Z8Ampl(range); break;
    default: break;
  }
}

void SetCurrentRange_PotDialog() {
  if (!IsZentoAmpl_PotDialog()) return;
  ZentoState& s = S();
  if (Kova6Active()) {
    CharToCurrentRange_Pot58();
  } else {
    DialogItem* list = RangeList();
    if (list == nullptr) return;
    // The list index is turned into a range number and a booster flag, stored in the state, then
    // clipped and sent by the family-specific path.
    const int32_t index = int32_t(Value(GetIRangeItem()));
    int32_t range = 1;
    bool booster = false;
    if (Type() == 1) {
      CharToZ5CurrentRange(index, range, booster);
      s.Z5.CurrentRange5 = uint8_t(range);
      s.BoosterActive = booster;
      SetZento50CurrentRange();
    } else {
      s.BoosterActive = false;
      CharToZ7CurrentRange(index, range, booster);
      s.BoosterActive = booster;
      // The Zento 80 answers with its range, and the reply brings the window in
      // line. It is the serial amplifier whatever the amplifier kind says: a
      // kind not yet brought in line with the type must not take it down the
      // Zento 70's path, whose resynchronisation would apply the range again.
      if (IsZento80() || Kind() != 0) {
        SetZ7CurrentRange_PotDialog(range);
        return;
      }
      s.Z7.CurrentRange = uint8_t(range);
      SetZento70CurrentRange();
    }
  }
  // After the range is applied, the gain configuration, AD channel factor and displays are brought
  // in line.
  ResyncCurrentRange_PotDialog();
}

void ResyncCurrentRange_PotDialog() {
  ConfigurationRecord& c = Settings_Setup;
  const int32_t rangeItem = GetIRangeItem();
  DialogItem* range = Item(rangeItem);
  // Only gain sources above 15 follow the range item. A list translates its index through
  // EnumToGain, and a numeric field gives its value directly.
  if (c.IGain.source > 15 && range != nullptr) {
    const double gain = IsList(range) ? EnumToGain(int32_t(Value(rangeItem))) : Value(rangeItem);
    c.IGain.value = gain;
    c.IGain.storedValue = gain;
  }
  // The current channel's theoretical gain and digitizer factor both take the gain, so readings
  // scale with the chosen range.
  if (ValidAdc(c.CurrentIn)) {
    c.AdcTheo[c.CurrentIn].value = c.IGain.value;
    c.AdcTheo[c.CurrentIn].storedValue = c.IGain.value;
    IO_Digitizer.adChannels[c.CurrentIn].factor = c.IGain.value;
  }
  ConfigureMode_PotDialog(false);
  SetInitialPotential_PotDialog();
  // While tracking, only the initial-value item is refreshed. The gain is sent and all values are
  // redrawn once the choice is complete.
  if (!Tracking()) {
    UpdateGain_Amplifier();
    UpdateValues_ModDialog(&Dialog_PotBase);
  } else {
    UpdateItem_ModDialog(&Dialog_PotBase, InitUItem_PotDialog);
  }
  if (Type() == 5 || Type() == 6) {
    SetCurrentRange_PotDialog();
    UpdateICellScaling_PotDialog();
    const ZentoState& s = S();
    const bool fiftyAmps = GetBoosterRange_Z8Ampl();
    // Entry 0 (booster) needs a booster. Entry 2 needs neither the 50 A range nor a booster. Entry
    // 3 is disabled only when a booster is present with the 50 A range.
    EnableEntry(IRangeItem_PotDialog, 0, s.BoosterPresent != 0);
    EnableEntry(IRangeItem_PotDialog, 2, !fiftyAmps && s.BoosterPresent == 0);
    EnableEntry(IRangeItem_PotDialog, 3, !(fiftyAmps && s.BoosterPresent != 0));
  }
  Hook_Update_PotDebug();
}

void StepGain_PotDialog(bool towardsLarger, bool force) {
  DialogItem* list = RangeList();
  if (list == nullptr) {
    if (force) SetCurrentRange_PotDialog();
    return;
  }
  const int32_t item = GetIRangeItem();
  const int32_t count = list->specific.list.count;
  const int32_t present = int32_t(Value(item));
  int32_t next = present;
  do {
    // Larger currents sit at lower indices, so towardsLarger steps down. Disabled entries and
    // separators are skipped. Example: from 5 with entry 4 disabled, the step lands on 3.
    next += towardsLarger ? -1 : 1;
  } while (next >= 0 && next < count && !EntryEnabled(item, next));
  // Running off either end changes nothing. Only force then reapplies the present range.
  if (next < 0 || next >= count) {
    if (force) SetCurrentRange_PotDialog();
    return;
  }
  SetListIndex(item, next);
  // A step lands on an enabled entry, so next differs from present here. force reapplies the range
  // either way.
  if (next != present || force) SetCurrentRange_PotDialog();
}

void ActivateCurrentRange_PotDialog() {
  const ZentoState& s = S();
  switch (Type()) {
    case 1:
      if (!Kova6Active()) {
        EnableEntry(IRangeItem_PotDialog, 0, s.BoosterPresent != 0);
        const int32_t highest = MaxCurrentRange_Z5Panel(s.VersionLetter);
        const int32_t lowest = MinCurrentRange_Z5Panel(s.VersionLetter);
        // Entries 2 to 13 stand for ranges 0 to 11. An entry is enabled only when its range lies
        // between the model's highest-current range number and its lowest-current one.
        for (int32_t index = 2; index <= 13; ++index)
          EnableEntry(IRangeItem_PotDialog, index, index - 2 >= highest && index - 2 <= lowest);
        ClipZento50CurrentRange();
      }
      SetCurrentRange_PotDialog();
      UpdateICellScaling_PotDialog();
      break;
    case 3:
    case 4:
      EnableEntry(IRangeItem_PotDialog, 0, s.BoosterPresent != 0);
      // Bandwidth entries 0 and 8 follow capability bits 1 and 2 of the Zento 70.
      EnableEntry(CtrlBandwItem_PotDialog, 0, (s.Z7.Capabilities & (1u << 1)) != 0);
      EnableEntry(CtrlBandwItem_PotDialog, 8, (s.Z7.Capabilities & (1u << 2)) != 0);
      ClipZento70CurrentRange(false);
      SetCurrentRange_PotDialog();
      UpdateICellScaling_PotDialog();
      break;
    case 5:
    case 6:
      UpdateIRange_Z8Ampl();
      SetCurrentRange_PotDialog();
      UpdateICellScaling_PotDialog();
      EnableEntry(IRangeItem_PotDialog, 0, s.BoosterPresent != 0);
      EnableEntry(IRangeItem_PotDialog, 2, s.BoosterPresent == 0);
      break;
    default: {
      ConfigurationRecord& c = Settings_Setup;
      DialogItem* range = Item(IRangeItem_PotDialog);
      // For gain source 16 with a numeric range field, the stored gain is shown again.
      if (c.IGain.source == 16 && range != nullptr && !IsList(range))
        SetValue(IRangeItem_PotDialog, c.IGain.storedValue);
      if (c.Bandwidth.source == 16) {
        GetZ8CurrBandwidth();
        SetZ8CurrBandwidth();
      }
      // The first three control bandwidth entries are disabled for these types.
      for (int32_t index = 0; index < 3; ++index) EnableEntry(CtrlBandwItem_PotDialog, index, false);
      break;
    }
  }
}

void UpdateICellScaling_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  const ZentoState& s = S();
  const bool galvanostatic = s.AmplMode == 1;
  // With stimulus ranging on a type 1, every current item takes the engineering format. I-initial
  // is used in galvanostatic mode, and Idc and the subtraction value otherwise.
  if (Type() == 1 && Settings_Setup.Pot_StimRange) {
    SetZ5CurrentScaling(ICellItem);
    SetZ5CurrentScaling(IDensityItem_PotDialog);
    SetZ5CurrentScaling(InitDensityItem_PotDialog);
    if (galvanostatic) {
      SetZ5CurrentScaling(InitUItem_PotDialog);
    } else {
      SetZ5CurrentScaling(IdcItem_PotDialog);
      SetZ5CurrentScaling(SubtractionValueItem_PotDialog);
    }
    return;
  }
  double i10 = 0.0;
  if (IsZento5x()) {
    const int32_t range = s.Z5.CurrentRange5;
    SetZ5ICellScaling(range, i10, ICellItem);
    if (!galvanostatic) {
      double unused = 0.0;
      SetZ5ICellScaling(range, unused, IdcItem_PotDialog);
      SetZ5ICellScaling(range, unused, SubtractionValueItem_PotDialog);
    }
  } else if (Type() == Generic) {
    const int32_t adc = Settings_Setup.CurrentIn;
    // For the generic type, the range current is the magnitude of the current channel's digitizer
    // factor.
    if (ValidAdc(adc)) i10 = std::fabs(IO_Digitizer.adChannels[adc].factor);
  } else {
    SetZ7ICellScaling(s.Z7.CurrentRange, i10, ICellItem);
  }
  // Only galvanostatic mode goes on to scale I-initial from the range current.
  if (!galvanostatic) return;
  // Without a range current (the Kova 6 board's own ranges) I-initial takes the
  // engineering format of the stimulus ranging.
  if (i10 > 0.0)
    ScaleInitialCurrent(i10);
  else
    SetZ5CurrentScaling(InitUItem_PotDialog);
}

void ClipOutput_PotDialog(double& value) {
  double limit = 0.0;
  switch (Type()) {
    case 1: limit = Kova6Active() ? MaxOutput_Pot58() : MaxOutput_Z5Panel(); break;
    case 3:
    case 4:
    case 5:
    case 6: limit = MaxOutput_Z7Panel(); break;
    default: return;
  }
  // The clamp is symmetric. Example: with a limit of 10, a value of -12 becomes -10. Types not
  // listed leave the value unchanged.
  if (value > limit) value = limit;
  else if (value < -limit) value = -limit;
}

void UpdateAutoFilter_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  // With the auto filter on, the filter items are disabled. OutVoltBandwIItem_PotDialog depends
  // only on the first amplifier being active.
  const bool free = !Settings_Setup.AutoFilter;
  const ZentoState& s = S();
  const bool first = s.AmplIndex == 0;
  switch (Type()) {
    case 3:
    case 4:
      Enable(InVoltBandwItem_PotDialog, free);
      Enable(NotchItem_PotDialog, free);
      Enable(IFilterRespItem_PotDialog, free);
      Enable(IFilterItem_PotDialog, free && s.Z7.CurrFilterResponse != 2);
      Enable(OutVoltBandwItem_PotDialog, free && first);
      Enable(OutVoltBandwIItem_PotDialog, first);
      break;
    case 1:
      Enable(IFilterItem_PotDialog, free);
      Enable(OutVoltBandwItem_PotDialog, free);
      break;
    case 5:
      Enable(InVoltBandwItem_PotDialog, free);
      Enable(OutVoltBandwItem_PotDialog, free);
      break;
    // Types without filter items listed here always have the auto filter switched off.
    default: Settings_Setup.AutoFilter = false; break;
  }
}
