// The I/O Control pane and the channel items of the Hardware pane: DAC,
// ADC and parameter scaling, one ADC per source, the I-gain table, the
// monitor and stimulus channels, the stimulus scales and the listing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAmplInit.h"
#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "configdialogs/SetupDialogFill.h"
#include "configdialogs/SetupDialogInternal.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "display/OsciProcs.h"
#include "pgfeditor/PgfFill.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace setupdialog {
namespace {

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
ConfigurationRecord& S() { return Settings_Setup; }
// Program kinds up to KindAnalysis count as patch-clamp kinds.
bool PatchClampKinds() { return ProgramKind_StimBase <= KindAnalysis_StimBase; }
bool Potentiostat() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }

// A scale factor divides or multiplies every value of its channel: zero or a
// non-number would turn the channel into infinities, so it is refused.
bool UsableFactor(double factor) {
  // NaN and both infinities fail isfinite.
  if (std::isfinite(factor) && factor != 0.0) return true;
  Beep_Alert();
  OK_Alert("A scale factor must be a finite number other than 0.");
  return false;
}

// The amplifier writes the definitions of its own channels anew at every
// initialisation: an edit of one would not last, so the user is told instead.
bool AmplifierSets(bool adc, int32_t channel) {
  if (!(adc ? DefinesAdc_PotAmplInit(channel) : DefinesDac_PotAmplInit(channel))) return false;
  // For ADC 3 this reads "The amplifier sets the scaling of AD-3.".
  char text[64] = "The amplifier sets the scaling of ";
  Concat_Strings(text, adc ? "AD-" : "DA-");
  Integer_Decode(channel, text, 0);
  Concat_Strings(text, ".");
  Beep_Alert();
  OK_Alert(text);
  return true;
}

// One parameter row of the pane: its first item number, a getter that returns the live settings
// record on each call, and its title and unit.
struct RowInfo {
  int32_t row;
  ParameterChannel* (*record)();
  const char* title;
  const char* unit;
};
// The selected index is clamped to 0..15, e.g. -1 yields AdcTheo[0].
ParameterChannel* SelectedAdc() { return &S().AdcTheo[std::clamp(SelectedAdcTheo_SetupDialogBase, 0, 15)]; }
// The scale row's title is empty because its button takes the selected ADC's name instead.
const RowInfo Rows[] = {
    {IGainRow_SetupDialogBase, [] { return &S().IGain; }, "I-Gain Lookup Table", " A/V"},
    {ScaleRow_SetupDialogBase, SelectedAdc, "", ""},
    {CSlowRow_SetupDialogBase, [] { return &S().CSlow; }, "C-slow", " F"},
    {RseriesRow_SetupDialogBase, [] { return &S().RSeries; }, "R-series", " \xBD"},
    {LeakCompRow_SetupDialogBase, [] { return &S().GLeak; }, "G-Leak", " S"},
    {RsValueRow_SetupDialogBase, [] { return &S().RsValue; }, "Rs-value", " \xBD"},
    {BandwidthRow_SetupDialogBase, [] { return &S().Bandwidth; }, "Bandwidth", " Hz"},
    {CellPotRow_SetupDialogBase, [] { return &S().CellPotential; }, "Cell Potential", " V"},
    {TemperatureRow_SetupDialogBase, [] { return &S().Temperature; }, "Temperature", " C"},
    {PipPressRow_SetupDialogBase, [] { return &S().PipettePressure; }, "Pipette Pressure", ""},
    {PLPhaseRow_SetupDialogBase, [] { return &S().LockInExtPhase; }, "PL-Phase", "\xA1"},
    {User1Row_SetupDialogBase, [] { return &S().UserParam1; }, "User-1", ""},
    {User2Row_SetupDialogBase, [] { return &S().UserParam2; }, "User-2", ""},
    {PipRes_SetupDialogBase, [] { return &S().PipetteResistance; }, "", ""},
    {SealRes_SetupDialogBase, [] { return &S().SealResistance; }, "Electrode Area", " cm2"},
    {Noise_SetupDialogBase, [] { return &S().RMSNoise; }, "", ""},
};

const RowInfo* RowOfItem(int32_t item) {
  // An item belongs to a row when it lies between the row number and the row's scale item; the
  // first match wins.
  for (const RowInfo& r : Rows)
    if (item >= r.row && item <= r.row + RowScale_SetupDialogBase) return &r;
  return nullptr;
}
const RowInfo* RowInfoOf(int32_t row) {
  for (const RowInfo& r : Rows)
    if (r.row == row) return &r;
  return nullptr;
}
bool IsScaleRow(int32_t row) { return row == ScaleRow_SetupDialogBase; }
// The rows with a scale procedure (the show-only rows of the patch-clamp kind have none).
bool HasScaleProc(int32_t row) {
  if (row == PipRes_SetupDialogBase || row == Noise_SetupDialogBase) return false;
  if (row == SealRes_SetupDialogBase) return Potentiostat();
  return true;
}
const char* Title(const RowInfo& r) {
  if (r.row == CellPotRow_SetupDialogBase && Potentiostat()) return "OCP";
  return r.title;
}

LookupTable* TableOf(uint8_t source) {
  // Sources 0..15 are ADC tables and 16 the gain table; every other source has no table.
  if (source < 16) return &IO_Digitizer.adTables[source];
  if (source == 16) return &IO_Digitizer.gainTable;
  return nullptr;
}
bool TableLoaded(uint8_t source) {
  const LookupTable* t = TableOf(source);
  return t != nullptr && t->loaded;
}
void ClearTable(uint8_t source) {
  if (LookupTable* t = TableOf(source)) t->loaded = false;
}

// ---------------------------------------------------------------------------
// One ADC per source.

bool Marks[16];
// Sources of 16 and above are not ADCs and never conflict. The first use of an ADC claims it; a
// second use reports that ADC through used.
bool AdcIsFree(uint8_t source, int32_t& used) {
  if (source >= 16) return true;
  if (Marks[source]) {
    used = source;
    return false;
  }
  Marks[source] = true;
  return true;
}

// The parameters claim their source ADCs first; then each ADC that takes another ADC as its source
// claims both itself and that source. E.g. Temperature on AD-5 and AdcTheo[2] sourced from AD-5
// stops at the second claim of 5 and reports "AD-5 is already used!".
bool SourceAdcIsFree() {
  std::memset(Marks, 0, sizeof Marks);
  ConfigurationRecord& s = S();
  const ParameterChannel* order[] = {&s.PipettePressure, &s.SealResistance, &s.PipetteResistance, &s.RMSNoise,
                                     &s.Temperature,     &s.RsValue,        &s.GLeak,             &s.RSeries,
                                     &s.CSlow,           &s.LockInExtPhase, &s.UserParam1,        &s.UserParam2,
                                     &s.CellPotential,   &s.Bandwidth,      &s.IGain};
  int32_t used = -1;
  bool free = true;
  for (const ParameterChannel* p : order)
    if (!AdcIsFree(p->source, used)) {
      free = false;
      break;
    }
  for (int32_t k = 0; free && k < 16; ++k) {
    if (s.AdcTheo[k].source >= 16) continue;
    if (!AdcIsFree(uint8_t(k), used) || !AdcIsFree(s.AdcTheo[k].source, used)) free = false;
  }
  if (free) return true;
  Beep_Alert();
  char text[40] = "AD-";
  Integer_Decode(used, text, 0);
  Concat_Strings(text, " is already used!");
  OK_Alert(text);
  return false;
}

// ---------------------------------------------------------------------------
// Parameter sources and values.

ParameterChannel* GetActiveParameter(int32_t& item, int32_t& adc, bool& isAdc) {
  item = GetActiveItem_ModDialog(D());
  adc = -1;
  isAdc = false;
  const RowInfo* r = RowOfItem(item);
  if (r == nullptr) return nullptr;
  if (IsScaleRow(r->row)) {
    adc = SelectedAdcTheo_SetupDialogBase;
    isAdc = true;
  }
  return r->record();
}

void SetParamsSource() {
  if (Mode() == 1) return;
  int32_t item = 0, adc = 0;
  bool isAdc = false;
  ParameterChannel* rec = GetActiveParameter(item, adc, isAdc);
  if (rec == nullptr) return;
  // The popup has already stored the new source: it is saved, RestoreLastValue brings the old one
  // back for reading, and the new one is put in again so the conflict check sees it.
  const uint8_t chosen = rec->source;
  RestoreLastValue_ModDialog(D());
  const uint8_t old = rec->source;
  rec->source = chosen;
  if (chosen == old) return;
  if (!SourceAdcIsFree()) {
    rec->source = old;
    Redraw(item);
    return;
  }
  // When a parameter moves from an ADC to a non-ADC source, the old ADC's table and file name are
  // dropped; in the scale row that ADC's theoretical and digitizer scaling also return to factor 1
  // and offset 0.
  if (old < 16 && chosen >= 16) {
    ClearTable(old);
    rec->tableFile[0] = '\0';
    if (isAdc) {
      S().AdcTheo[old].storedValue = 1.0;
      S().AdcTheo[old].value = 1.0;
      IO_Digitizer.adChannels[old].factor = 1.0;
      IO_Digitizer.adChannels[old].offset = 0.0;
    }
  }
  ShowHideScalingIcons(true);
  SetReloadLookupTables();
}

void SetParamsValue() {
  if (Mode() == 1) return;
  int32_t item = 0, adc = 0;
  bool isAdc = false;
  ParameterChannel* rec = GetActiveParameter(item, adc, isAdc);
  if (rec == nullptr || !isAdc) return;
  if (AmplifierSets(true, adc)) {
    RestoreLastValue_ModDialog(D());
    Redraw(item);
    return;
  }
  // Only a source of 16, the ADC's own default, passes the value on as the digitizer factor.
  if (rec->source != 16) return;
  // The default of an ADC's own scale is its factor.
  if (!UsableFactor(rec->storedValue)) {
    RestoreLastValue_ModDialog(D());
    Redraw(item);
    return;
  }
  rec->value = rec->storedValue;
  IO_Digitizer.adChannels[adc].factor = rec->value;
}

void CheckAdcTheoSource() {
  if (Mode() == 1) return;
  if (AmplifierSets(true, SelectedAdcTheo_SetupDialogBase)) {
    RestoreLastValue_ModDialog(D());
    Redraw(ScaleRow_SetupDialogBase + RowAdc_SetupDialogBase);
    return;
  }
  // An ADC taking itself as its source is refused before the common source handling runs.
  if (SelectedAdc()->source == uint8_t(SelectedAdcTheo_SetupDialogBase)) {
    RestoreLastValue_ModDialog(D());
    Beep_Alert();
    OK_Alert("Adc Scale: ADC source cannot be the ADC itself!");
    Redraw(ScaleRow_SetupDialogBase + RowAdc_SetupDialogBase);
    return;
  }
  SetParamsSource();
}

bool ShowHideScaling(ParameterChannel* rec, int32_t row, bool adcRow, bool redraw, bool clear);

// The scale row's items point into the selected ADC's record, so they are rebound whenever the
// selection changes.
void BindScaleRow() {
  ParameterChannel* rec = SelectedAdc();
  const int32_t row = ScaleRow_SetupDialogBase;
  Bind(row + RowShow_SetupDialogBase, &rec->show, SetRecreateIOControls);
  Bind(row + RowAdc_SetupDialogBase, &rec->source, CheckAdcTheoSource);
  Bind(row + RowValue_SetupDialogBase, &rec->storedValue, SetParamsValue);
  // Limits span the float range.
  Drag(row + RowValue_SetupDialogBase, "", 3, LongRealValue, 7, 0.0, -3.402823466385288e38, 3.402823466385288e38);
}

void SetScaleAdcTheo() {
  if (Mode() == 1) return;
  ParameterChannel* rec = SelectedAdc();
  // A newly selected ADC that names itself as its source is reset to its own default with factor 1
  // and offset 0.
  if (rec->source == uint8_t(SelectedAdcTheo_SetupDialogBase)) {
    rec->source = 16;
    rec->storedValue = rec->value = 1.0;
    rec->offset = 0.0;
  }
  SetRecreateIOControls();
  BindScaleRow();
  for (int32_t k = RowShow_SetupDialogBase; k <= RowValue_SetupDialogBase; ++k) Redraw(ScaleRow_SetupDialogBase + k);
  ShowHideScaling(rec, ScaleRow_SetupDialogBase, true, true, true);
}

// ---------------------------------------------------------------------------
// Scale buttons.

bool GetScaleParams(ConstStringRef title, ParameterChannel* rec) {
  double factor = rec->factor;
  // The offset is shown as 3200 · factor · offset and stored back divided by 3200 · the new
  // factor, e.g. factor 2 and offset 0.5 show as 3200; keeping 3200 with factor 4 stores 0.25. A
  // cancel or an unusable factor leaves the record untouched.
  double offset = 3200.0 * rec->factor * rec->offset;
  if (!Two_InputDialog(title, "     Scale Factor", &factor, LongReal_InputDialog, "     Scale Offset", &offset,
                       LongReal_InputDialog))
    return false;
  if (!UsableFactor(factor)) return false;
  rec->factor = factor;
  rec->offset = offset / (3200.0 * factor);
  return true;
}

double UnitsPerVolt(int32_t adc) {
  // The ADC index is clamped to the table; a zero entry falls back to 3200.
  const double u = AdcUnitsPerVolt_BrioBase[std::clamp(adc, 0, AdcChannels_BrioBase - 1)];
  return u != 0.0 ? u : 3200.0;
}

void ScaleItem(const char* title, ParameterChannel* rec, int32_t row) {
  // The lookup button is the default when the source ADC already has a loaded table. The middle
  // choice has an empty label and leads to no branch.
  const bool lookupDefault = rec->source < 16 && TableLoaded(rec->source);
  const int32_t choice =
      Choice_Alert("Use Scaling factors or Lookup table?", "Scaling", "", "Lookup table", lookupDefault ? 3 : 1);
  char text[64];
  if (choice == 3) {
    Assign_Strings(text, Ref(title));
    Concat_Strings(text, " Lookup Table");
    if (Hook_SelectAndLoadTable_Lookups(ConstStringRef(text), StringRef(rec->tableFile), rec->source, false))
      SetReloadLookupTables();
  } else if (choice == 1) {
    // The table is dropped before the dialog opens, so it stays dropped even if the dialog is
    // cancelled.
    ClearTable(rec->source);
    const bool scaleRow = IsScaleRow(row);
    const int32_t adc = SelectedAdcTheo_SetupDialogBase;
    // The dialog edits a copy. For the scale row the factor comes from storedValue and the offset
    // is converted out of ADC units, e.g. 6400 with 3200 units per volt becomes 2; the reverse
    // conversion follows acceptance.
    ParameterChannel work = *rec;
    if (scaleRow) {
      work.factor = rec->storedValue;
      work.offset = rec->offset / UnitsPerVolt(adc);
    }
    Assign_Strings(text, Ref(title));
    Concat_Strings(text, ":");
    if (GetScaleParams(text, &work)) {
      *rec = work;
      if (scaleRow) {
        rec->storedValue = rec->value = rec->factor;
        rec->offset = UnitsPerVolt(adc) * rec->offset;
        IO_Digitizer.adChannels[adc].factor = rec->storedValue;
        // The row shows the factor as its default: the new one at once.
        Redraw(row + RowValue_SetupDialogBase);
      }
    }
  }
  // Refreshes the row's button label and visibility after either choice.
  ShowHideScaling(rec, row, false, true, true);
}

void ScaleRowButton() {
  const int32_t item = GetActiveItem_ModDialog(D());
  const RowInfo* r = RowOfItem(item);
  if (r == nullptr) return;
  if (IsScaleRow(r->row)) {
    if (AmplifierSets(true, SelectedAdcTheo_SetupDialogBase)) return;
    // The scale row's dialog is titled with the selected ADC's own name.
    ScaleItem(SelectedAdc()->name, SelectedAdc(), r->row);
    return;
  }
  ScaleItem(Title(*r), r->record(), r->row);
}

bool ShowHideScaling(ParameterChannel* rec, int32_t row, bool adcRow, bool redraw, bool clear) {
  if (Mode() == 1) return false;
  const DialogItem* show = It(row + RowShow_SetupDialogBase);
  DialogItem* button = It(row + RowScale_SetupDialogBase);
  if (show == nullptr || !show->isVisibleItem || button == nullptr) return false;
  const bool iGain = row == IGainRow_SetupDialogBase;
  // The scale row shows its button for an ADC or default source (below 17); other rows need a
  // scale procedure and an ADC source, and the I-gain row also needs a nonzero amplifier kind.
  bool shown = IsScaleRow(row) ? rec->source < 17
                               : HasScaleProc(row) && rec->source < 16 && (!iGain || State_StimBase.AmplKind != 0);
  (void)adcRow;
  if (!shown) {
    // A hidden button with clear set also drops the row's file name and, for sources up to 16, the
    // loaded table.
    if (clear) {
      rec->tableFile[0] = '\0';
      if (rec->source <= 16) ClearTable(rec->source);
    }
  } else if (iGain) {
    Assign_Strings(button->text, "table");
  } else if (TableLoaded(rec->source)) {
    Assign_Strings(button->text, "table");
  } else {
    Assign_Strings(button->text, "scale");
    if (redraw) rec->tableFile[0] = '\0';
  }
  button->isVisibleItem = shown;
  // The item is only drawn or hidden while the dialog is on screen.
  if (redraw && D()->isShown) {
    if (shown)
      Redraw(row + RowScale_SetupDialogBase);
    else
      HideItem_ModDialog(D(), row + RowScale_SetupDialogBase);
  }
  return shown;
}

// ---------------------------------------------------------------------------
// The I-gain table and default.

double IGainShown = 0.0;
// The default is shown in V/pA as 1e-12 divided by the stored A/V value, e.g. 1e-9 A/V shows
// 0.001. A stored 0 shows 0.
void UpdateIGainDefault() {
  const double d = S().IGain.storedValue;
  IGainShown = d == 0.0 ? 0.0 : 1e-12 / d;
}
void SetIGainDefault() {
  // A shown value of 0 or a non-finite one would give no usable inverse, so the stored value is
  // kept.
  if (IGainShown != 0.0 && std::isfinite(IGainShown)) S().IGain.storedValue = 1e-12 / IGainShown;
}

void ChangeIGainLookup() {
  ParameterChannel& g = S().IGain;
  // With the shift key the file name is only edited as text; no table is loaded.
  if (ShiftKey_OsciProcs()) {
    EditBigString_Alert("I-Gain Lookup Table", g.tableFile, true);
    return;
  }
  if (g.source >= 16) {
    OK_Alert("The ADC to be used for input must be selected before!");
    return;
  }
  UpdateLookups();
  // The table is loaded under source 16, i.e. into the digitizer's gain table.
  if (Hook_SelectAndLoadTable_Lookups(ConstStringRef("I-Gain Lookup Table"), StringRef(g.tableFile), 16, true))
    SetReloadLookupTables();
  ShowHideScaling(&g, IGainRow_SetupDialogBase, true, true, true);
  ShowHideScalingIcons(true);
}

// ---------------------------------------------------------------------------
// Channel assignment and stimulus scales.

void PlainAdc(int32_t k) {
  // Channel numbers outside the ADC range are ignored. The settings and the digitizer channel both
  // get the name "Adc" plus the number, unit V, factor 1 and offset 0.
  if (k < 0 || k >= AdcChannels_Setup) return;
  ParameterChannel& r = S().AdcTheo[k];
  char name[32] = "Adc";
  Integer_Decode(k, name, 0);
  Assign_Strings(r.name, name);
  Assign_Strings(r.unit, "V");
  r.storedValue = r.value = r.factor = 1.0;
  r.offset = 0.0;
  r.tableFile[0] = '\0';
  DigitizerChannel& c = IO_Digitizer.adChannels[k];
  Assign_Strings(c.name, name);
  Assign_Strings(c.unit, "V");
  c.factor = 1.0;
  c.offset = 0.0;
}

void SetTheoParameters() {
  ConfigurationRecord& s = S();
  // Writes a monitor's name, unit and default into the ADC given by the input setting; an
  // out-of-range channel is skipped.
  auto monitor = [](int32_t k, const char* name, const char* unit, double value) {
    if (k < 0 || k >= AdcChannels_Setup) return;
    ParameterChannel& r = S().AdcTheo[k];
    Assign_Strings(r.name, Ref(name));
    Assign_Strings(r.unit, Ref(unit));
    r.storedValue = r.value = value;
    r.factor = 1.0;
    r.offset = 0.0;
    r.tableFile[0] = '\0';
  };
  monitor(s.VoltageIn, "VoltageIn", "V", s.VmonInScale);
  monitor(s.CurrentIn, "CurrentIn", "A", 1.000000000000001e-9);
  if (s.HoldOut >= 0 && s.HoldOut < DacChannels_Setup) {
    DacChannelSetting& d = s.DacTheo[s.HoldOut];
    Assign_Strings(d.name, "Stim-out");
    Assign_Strings(d.unit, "V");
    // The holding DAC's factor is the inverse of the voltage-clamp scale, e.g. 0.1 gives 10.
    d.factor = 1.0 / s.VCStimScale;
    d.offset = 0.0;
  }
  UpdateAdcAndDacValues_Amplifier();
  UpdateK5Lists_PgfFill(true);
}

void SetStimScale() {
  if (Mode() == 1) return;
  ConfigurationRecord& s = S();
  const int32_t item = GetActiveItem_ModDialog(D());
  // The edited field decides which scale is checked; any item other than the voltage-in scale
  // checks the voltage-clamp scale, including calls from SetCCStimScale.
  const double value = item == VoltInScale_SetupDialogBase ? s.VmonInScale : s.VCStimScale;
  if (!UsableFactor(value)) {
    RestoreLastValue_ModDialog(D());
    Redraw(item);
    return;
  }
  // For a potentiostat the voltage-clamp scale is copied into both the current-clamp and
  // voltage-monitor scales.
  if (Potentiostat()) {
    s.CCStimScale = s.VCStimScale;
    s.VmonInScale = s.VCStimScale;
  }
  SetTheoParameters();
}

// The current-clamp scale is shown in the amplifier's current range; it is
// stored as the shown value divided by the range's scaler, so that showing
// and storing are inverse.
double CCScaleShown = 0.0;
double Scaler() {
  const double k = CCStimScaler_Amplifier();
  // A non-finite or zero scaler falls back to 1 so the division in SetCCStimScale stays defined;
  // e.g. scaler 1000 shows a stored 2e-3 as 2.
  return std::isfinite(k) && k != 0.0 ? k : 1.0;
}
void UpdateCCStimScale() { CCScaleShown = S().CCStimScale * Scaler(); }
void SetCCStimScale() {
  if (Mode() == 1) return;
  if (!UsableFactor(CCScaleShown)) {
    UpdateCCStimScale();
    Redraw(CCScale_SetupDialogBase);
    return;
  }
  S().CCStimScale = CCScaleShown / Scaler();
  SetStimScale();
}

// Popup mirrors of the channel settings, clamped to ADCs 0..15 and DACs 0..7.
uint8_t CurrentInValue = 0, VoltageInValue = 0, HoldOutValue = 0;
void UpdateCurrentIn() { CurrentInValue = uint8_t(std::clamp<int32_t>(S().CurrentIn, 0, 15)); }
void UpdateVoltageIn() { VoltageInValue = uint8_t(std::clamp<int32_t>(S().VoltageIn, 0, 15)); }
void UpdateHoldOut() { HoldOutValue = uint8_t(std::clamp<int32_t>(S().HoldOut, 0, 7)); }

void SetCurrentIn() {
  if (Mode() == 1 || CurrentInValue == S().CurrentIn) return;
  // The previous input channel goes back to a plain ADC before the new one gets the monitor
  // settings; an unchanged choice does nothing.
  PlainAdc(S().CurrentIn);
  S().CurrentIn = CurrentInValue;
  SetTheoParameters();
}
void SetVoltageIn() {
  if (Mode() == 1 || VoltageInValue == S().VoltageIn) return;
  PlainAdc(S().VoltageIn);
  S().VoltageIn = VoltageInValue;
  SetTheoParameters();
}
void SetHoldOut() {
  ConfigurationRecord& s = S();
  if (Mode() == 1 || HoldOutValue == s.HoldOut) return;
  // The previous holding DAC is renamed "Dac" plus its number with unit V, factor 1 and offset 0,
  // in both settings and digitizer.
  if (s.HoldOut >= 0 && s.HoldOut < DacChannels_Setup) {
    DacChannelSetting& d = s.DacTheo[s.HoldOut];
    char name[32] = "Dac";
    Integer_Decode(s.HoldOut, name, 0);
    Assign_Strings(d.name, name);
    Assign_Strings(d.unit, "V");
    d.factor = 1.0;
    d.offset = 0.0;
    DigitizerChannel& c = IO_Digitizer.daChannels[s.HoldOut];
    Assign_Strings(c.name, name);
    Assign_Strings(c.unit, "V");
    c.factor = 1.0;
    c.offset = 0.0;
  }
  s.HoldOut = HoldOutValue;
  // The trigger settings are checked again because the holding output changed.
  CheckTrigger();
  SetTheoParameters();
}

// ---------------------------------------------------------------------------
// DAC scaling.

void SetDacChanged() {
  const int32_t k = std::clamp(SelectedDacTheo_SetupDialogBase, 0, 7);
  // Only an edit of the factor field itself is validated; a factor the amplifier sets, or one that
  // is 0 or not finite, is refused and the field restored.
  const bool edited = GetActiveItem_ModDialog(D()) == DacFactor_SetupDialogBase;
  if (edited && (AmplifierSets(false, k) || !UsableFactor(DacFactors_SetupDialogBase[k]))) {
    RestoreLastValue_ModDialog(D());
    Redraw(DacFactor_SetupDialogBase);
    return;
  }
  DacTheoChanged_SetupDialogBase = true;
}

void TerminateSetDacScale() {
  DacTheoChanged_SetupDialogBase = true;
  SetReloadLookupTables();
  UpdateDacScaling();
}

// Buffer edited by the parser dialog; it must outlive SetDacScale because
// TerminateDacScaleEquation reads it once the editor finishes.
char EquationString[256];
void TerminateDacScaleEquation() {
  DacChannelSetting& d = S().DacTheo[std::clamp(SelectedDacTheo_SetupDialogBase, 0, 7)];
  d.tableInUse = 2;
  Assign_Strings(d.tableFile, EquationString);
  TerminateSetDacScale();
}

void SetDacScale() {
  const int32_t n = std::clamp(SelectedDacTheo_SetupDialogBase, 0, 7);
  if (AmplifierSets(false, n)) return;
  DacChannelSetting& d = S().DacTheo[n];
  // The default button follows the current mode: lookup (1) suggests button 2, equation (2) button
  // 1, anything else scaling (3).
  const int32_t def = d.tableInUse == 1 ? 2 : d.tableInUse == 2 ? 1 : 3;
  const int32_t choice = Choice_Alert("Scale Dac output using:", "Equation", "Lookup", "Scaling", def);
  char title[64];
  if (choice == 1) {
    // The editor is prefilled only when the DAC already uses an equation, since tableFile
    // otherwise holds a lookup file or nothing.
    if (d.tableInUse == 2)
      Assign_Strings(EquationString, d.tableFile);
    else
      EquationString[0] = '\0';
    Assign_Strings(title, "Scaling Equation of Dac-");
    Integer_Decode(n, title, 0);
    Concat_Strings(title, ":");
    Hook_Edit_ParserDialog(ConstStringRef(title), StringRef(EquationString), TerminateDacScaleEquation);
  } else if (choice == 2) {
    char file[256];
    if (d.tableInUse == 1)
      Assign_Strings(file, d.tableFile);
    else
      file[0] = '\0';
    Assign_Strings(title, "Lookup Table for Dac-");
    Integer_Decode(n, title, 0);
    // DAC tables are numbered from 17, e.g. Dac-2 loads under 19; the DAC switches to lookup mode
    // only after a successful load.
    if (Hook_SelectAndLoadTable_Lookups(ConstStringRef(title), StringRef(file), 17 + n, false)) {
      d.tableInUse = 1;
      Assign_Strings(d.tableFile, file);
      TerminateSetDacScale();
    }
  } else if (choice == 3) {
    double factor = DacFactors_SetupDialogBase[n];
    Assign_Strings(title, "Dac-");
    Integer_Decode(n, title, 0);
    Concat_Strings(title, ":");
    if (One_InputDialog(title, "     Scale Factor", &factor, LongReal_InputDialog) && UsableFactor(factor)) {
      DacFactors_SetupDialogBase[n] = factor;
      d.tableInUse = 0;
      d.tableFile[0] = '\0';
      TerminateSetDacScale();
    }
  }
}

// ---------------------------------------------------------------------------
// What the I/O Control window shows.

bool ShowAdValues = false;
uint8_t ShownValuesValue = 0;
uint8_t NameIndex = 0;

void UpdateAdc() { ShowAdValues = S().ShowAdcs != 0; }
void SetShowAdc() {
  // The per-ADC checks share the mask, so they are redrawn.
  S().ShowAdcs = ShowAdValues ? 65535 : 0;
  Redraw(ADChans_SetupDialogBase);
  SetRecreateIOControls();
}
void SetAdcChans() {
  UpdateAdc();
  Redraw(ShowAD_SetupDialogBase);
  SetRecreateIOControls();
}
// ShownValues is stored as a multiple of 4; the popup shows a quarter of it clamped to 0..8, e.g.
// 12 shows as 3.
void UpdateShownValues() { ShownValuesValue = uint8_t(std::clamp<int32_t>(S().ShownValues / 4, 0, 8)); }
void SetShownValues() {
  S().ShownValues = int16_t(4 * ShownValuesValue);
  if (Mode() == 3) SetRecreateIOControls();
}
void SetValueName() {
  if (Mode() != 3) return;
  // The index is clamped to 31; an empty name gets a 1-based default, e.g. index 0 becomes
  // "Value-1".
  char (&name)[32] = S().ValueName[std::min<int32_t>(NameIndex, 31)];
  if (Length_Strings(name) == 0) {
    char text[32] = "Value-";
    Integer_Decode(NameIndex + 1, text, 0);
    Assign_Strings(name, text);
  }
  SetRecreateIOControls();
}
void SetNameIndex() {
  if (Mode() == 1) return;
  // The name field is rebound to the newly selected entry and, when laid out, its text is
  // refilled.
  Bind(ValName_SetupDialogBase, S().ValueName[std::min<int32_t>(NameIndex, 31)], SetValueName);
  if (Laid(ValName_SetupDialogBase))
    FillEdittextField_ModDialogUt(D(), ValName_SetupDialogBase, S().ValueName[std::min<int32_t>(NameIndex, 31)], 31);
  Redraw(ValName_SetupDialogBase);
}
// The value fields of the two user rows show the units typed for those parameters.
void CopyUnits() {
  if (DialogItem* it = It(User1Row_SetupDialogBase + RowValue_SetupDialogBase))
    Assign_Strings(it->unit, S().UserParam1.unit);
  if (DialogItem* it = It(User2Row_SetupDialogBase + RowValue_SetupDialogBase))
    Assign_Strings(it->unit, S().UserParam2.unit);
}
void UpdateUnits() {
  SetRecreateIOControls();
  CopyUnits();
  Redraw(User1Row_SetupDialogBase + RowValue_SetupDialogBase);
  Redraw(User2Row_SetupDialogBase + RowValue_SetupDialogBase);
}

// ---------------------------------------------------------------------------
// The listing.

void RightAlign(StringRef text) {
  // Pads with leading spaces to 28 characters, e.g. a 5-character head gets 23 spaces; heads of 28
  // or more are left as they are.
  const int32_t length = Length_Strings(text);
  if (length >= 28) return;
  char padded[64];
  int32_t i = 0;
  for (; i < 28 - length; ++i) padded[i] = ' ';
  padded[i] = '\0';
  Concat_Strings(padded, text);
  Assign_Strings(text, padded);
}

void Engineering(StringRef line, double x) { Engineering_Decode(x, line, 7); }

void WriteParamScaling(const ParameterChannel& r, bool asAdc) {
  char head[64];
  Assign_Strings(head, r.name);
  char line[400];
  // Source 16 lists the default value; 0..15 the ADC with its lookup file or factor and offset; 17
  // the amplifier's name.
  if (r.source == 16) {
    Concat_Strings(head, " default:  ");
    RightAlign(head);
    Assign_Strings(line, head);
    Engineering(line, r.storedValue);
  } else if (r.source < 16) {
    Concat_Strings(head, " AD-");
    Integer_Decode(r.source, head, 0);
    Concat_Strings(head, ":  ");
    RightAlign(head);
    Assign_Strings(line, head);
    if (Length_Strings(r.tableFile) > 0) {
      Concat_Strings(line, "lookup: ");
      Concat_Strings(line, r.tableFile);
    } else {
      Concat_Strings(line, "scale: ");
      Engineering(line, r.factor);
      Concat_Strings(line, ", offset: ");
      Engineering(line, r.offset);
    }
  } else if (r.source == 17) {
    char name[40];
    ToAmplifierName_Amplifier(S().ActiveAmpl, S().AmplVersion, name);
    Concat_Strings(head, " ");
    Concat_Strings(head, name);
    Concat_Strings(head, "   ");
    RightAlign(head);
    Assign_Strings(line, head);
  } else {
    // Sources above 17 are listed only for the ADC rows: 18 as a fixed gain text, higher ones with
    // the amplifier name and, with two amplifiers, a suffix of source - 18, e.g. 19 gives "_1".
    if (!asAdc) return;
    Concat_Strings(head, " scale:  ");
    RightAlign(head);
    Assign_Strings(line, head);
    if (r.source == 18) {
      Concat_Strings(line, "Kova4/Ovra4 gain");
    } else {
      Concat_Strings(line, State_StimBase.AmplifierName);
      if (State_StimBase.TwoAmplifiers) {
        Concat_Strings(line, "_");
        Integer_Decode(r.source - 18, line, 0);
      }
      Concat_Strings(line, " gain");
    }
  }
  WriteLine_TermIO(line);
}

void WriteDacScaling(const DacChannelSetting& d) {
  char head[64];
  Assign_Strings(head, d.name);
  char line[400];
  // Lookup and equation modes list the file or equation text; any other mode lists the factor.
  if (d.tableInUse == 1 || d.tableInUse == 2) {
    Concat_Strings(head, Ref(d.tableInUse == 1 ? " lookup: " : " equation: "));
    RightAlign(head);
    Assign_Strings(line, head);
    Concat_Strings(line, d.tableFile);
  } else {
    Concat_Strings(head, " scale:  ");
    RightAlign(head);
    Assign_Strings(line, head);
    Engineering(line, d.factor);
  }
  WriteLine_TermIO(line);
}

void ListScaling() {
  ConfigurationRecord& s = S();
  WriteLn_TermIO();
  // Pending table reloads are done first so the listing matches the loaded tables.
  if (ReloadLookupTables) {
    Hook_LoadAllTables_Lookups(false);
    ReloadLookupTables = false;
  }
  WriteLine_TermIO("");
  const uint8_t kind = ProgramKind_StimBase;
  if (kind <= KindPotentiostat_StimBase) {
    if (State_StimBase.AmplKind == 4) WriteParamScaling(s.IGain, false);
    WriteParamScaling(s.Bandwidth, false);
    WriteParamScaling(s.Temperature, false);
  }
  WriteParamScaling(s.UserParam1, false);
  WriteParamScaling(s.UserParam2, false);
  if (kind <= KindAnalysis_StimBase) {
    for (const ParameterChannel* p : {&s.CSlow, &s.RSeries, &s.GLeak, &s.RsValue, &s.CellPotential,
                                      &s.PipettePressure, &s.LockInExtPhase, &s.PipetteResistance, &s.SealResistance,
                                      &s.RMSNoise})
      WriteParamScaling(*p, false);
  } else if (kind == KindPotentiostat_StimBase) {
    WriteParamScaling(s.CellPotential, false);
    WriteParamScaling(s.SealResistance, false);
  }
  // When the ADC popup is laid out, only its enabled 1-based entries are listed; otherwise all 16
  // ADCs are.
  for (int32_t k = 0; k < 16; ++k)
    if (!Laid(AdcScale_SetupDialogBase) || ItemEnabled_ModDialogUt(D(), AdcScale_SetupDialogBase, k + 1))
      WriteParamScaling(s.AdcTheo[k], true);
  for (int32_t k = 0; k < 8; ++k)
    if (!Laid(DacScale_SetupDialogBase) || ItemEnabled_ModDialogUt(D(), DacScale_SetupDialogBase, k + 1))
      WriteDacScaling(s.DacTheo[k]);
}

void UpdateDacScalingAction() { UpdateDacScaling(); }

}  // namespace

void UpdateDacScaling() {
  const int32_t n = std::clamp(SelectedDacTheo_SetupDialogBase, 0, 7);
  const uint8_t kind = S().DacTheo[n].tableInUse;
  // The button label follows the DAC's mode, and the factor field is rebound to the selected DAC's
  // entry and enabled only in plain scaling mode.
  if (DialogItem* it = It(DacTable_SetupDialogBase))
    Assign_Strings(it->text, Ref(kind == 1 ? "table" : kind == 2 ? "equation" : "scale"));
  Bind(DacFactor_SetupDialogBase, &DacFactors_SetupDialogBase[n], SetDacChanged);
  Drag(DacFactor_SetupDialogBase, "", 3, LongRealValue, 7, 0.0, -3.402823466385288e38, 3.402823466385288e38);
  SetEnabled(DacFactor_SetupDialogBase, kind == 0);
  if (Mode() != 1) {
    Redraw(DacTable_SetupDialogBase);
    Redraw(DacFactor_SetupDialogBase);
  }
}

void DoShowHideScalingIcons(bool redraw, bool clear) {
  ShowHideScaling(SelectedAdc(), ScaleRow_SetupDialogBase, true, redraw, clear);
  ShowHideScaling(&S().IGain, IGainRow_SetupDialogBase, true, redraw, clear);
  // These rows are refreshed for every program kind; the rest depend on patch-clamp or
  // potentiostat kind.
  for (int32_t row : {User1Row_SetupDialogBase, User2Row_SetupDialogBase, CellPotRow_SetupDialogBase,
                      BandwidthRow_SetupDialogBase, TemperatureRow_SetupDialogBase})
    ShowHideScaling(RowInfoOf(row)->record(), row, false, redraw, clear);
  if (PatchClampKinds()) {
    for (int32_t row : {CSlowRow_SetupDialogBase, RseriesRow_SetupDialogBase, RsValueRow_SetupDialogBase,
                        LeakCompRow_SetupDialogBase, PLPhaseRow_SetupDialogBase, PipPressRow_SetupDialogBase})
      ShowHideScaling(RowInfoOf(row)->record(), row, false, redraw, clear);
  } else if (Potentiostat()) {
    ShowHideScaling(&S().SealResistance, SealRes_SetupDialogBase, false, redraw, clear);
  }
}

void ShowHideScalingIcons(bool clear) {
  if (Mode() == 1) return;
  SetRecreateIOControls();
  DoShowHideScalingIcons(true, clear);
}

void UpdateLookups() {
  if (Mode() == 1) return;
  ConfigurationRecord& s = S();
  // The voltage and current input ADCs are always set back to their own default with no table.
  for (int32_t k : {int32_t(s.VoltageIn), int32_t(s.CurrentIn)}) {
    if (k < 0 || k >= AdcChannels_Setup) continue;
    s.AdcTheo[k].tableFile[0] = '\0';
    s.AdcTheo[k].source = 16;
    IO_Digitizer.adTables[k].loaded = false;
  }
  const bool kind4 = State_StimBase.AmplKind == 4;
  SetEnabled(IgainTable_SetupDialogBase, kind4);
  SetEnabled(TitleOf(IgainTable_SetupDialogBase), kind4);
  UpdateK5Lists_SetupDialog(true);
  Redraw(IgainTable_SetupDialogBase);
}

void FillProcsScaling() {
  ConfigurationRecord& s = S();
  // Parameter rows.
  for (const RowInfo& r : Rows) {
    // The scale row follows the selected ADC, so BindScaleRow binds it separately below.
    if (IsScaleRow(r.row)) continue;
    ParameterChannel* rec = r.record();
    Bind(r.row + RowShow_SetupDialogBase, &rec->show, SetRecreateIOControls);
    // Show-only rows get just their show check; they have no source, value or scale button.
    if (r.row == PipRes_SetupDialogBase || r.row == Noise_SetupDialogBase ||
        (r.row == SealRes_SetupDialogBase && !Potentiostat()))
      continue;
    Bind(r.row + RowAdc_SetupDialogBase, &rec->source, SetParamsSource);
    Bind(r.row + RowValue_SetupDialogBase, &rec->storedValue, SetParamsValue);
    Drag(r.row + RowValue_SetupDialogBase, r.unit, 3, LongRealValue, 7, 0.0, -3.402823466385288e38,
         3.402823466385288e38);
    Bind(r.row + RowScale_SetupDialogBase, nullptr, r.row == IGainRow_SetupDialogBase ? ChangeIGainLookup
                                                                                         : ScaleRowButton);
  }
  if (PatchClampKinds()) {
    // In patch-clamp kinds the I-gain value field is rebound from the raw storedValue bound in the
    // loop to the inverted V/pA value.
    Bind(IGainRow_SetupDialogBase + RowValue_SetupDialogBase, &IGainShown, SetIGainDefault, UpdateIGainDefault);
    Drag(IGainRow_SetupDialogBase + RowValue_SetupDialogBase, " V/pA", 3, LongRealValue, 7, 0.0,
         -3.402823466385288e38, 3.402823466385288e38);
    UpdateIGainDefault();
  }
  Bind(User1Name_SetupDialogBase, s.UserParam1.name, SetRecreateIOControls);
  Bind(User2Name_SetupDialogBase, s.UserParam2.name, SetRecreateIOControls);
  Bind(User1Unit_SetupDialogBase, s.UserParam1.unit, UpdateUnits);
  Bind(User2Unit_SetupDialogBase, s.UserParam2.unit, UpdateUnits);
  for (const auto& [item, text, length] :
       {std::tuple<int32_t, char*, int32_t>{User1Name_SetupDialogBase, s.UserParam1.name, 31},
        std::tuple<int32_t, char*, int32_t>{User2Name_SetupDialogBase, s.UserParam2.name, 31},
        std::tuple<int32_t, char*, int32_t>{User1Unit_SetupDialogBase, s.UserParam1.unit, 7},
        std::tuple<int32_t, char*, int32_t>{User2Unit_SetupDialogBase, s.UserParam2.unit, 7}})
    if (Laid(item)) FillEdittextField_ModDialogUt(D(), item, text, length);
  CopyUnits();
  // The selected ADC's own scale.
  BindScaleRow();
  Bind(ScaleRow_SetupDialogBase + RowScale_SetupDialogBase, nullptr, ScaleRowButton);
  Bind(AdcScale_SetupDialogBase, LowByteAdr_ModDialogUt(&SelectedAdcTheo_SetupDialogBase, 3), SetScaleAdcTheo);
  // DAC scaling.
  Bind(DacScale_SetupDialogBase, LowByteAdr_ModDialogUt(&SelectedDacTheo_SetupDialogBase, 3), UpdateDacScalingAction);
  Bind(DacTable_SetupDialogBase, nullptr, SetDacScale);
  Bind(List_SetupDialogBase, nullptr, ListScaling);
  // What the I/O Control window shows.
  Bind(SolMode_SetupDialogBase, &s.ShowSol, SetRecreateIOControls);
  Bind(ADChans_SetupDialogBase, &s.ShowAdcs, SetAdcChans);
  // The label shares the ShowAdcs mask with the checks; both items treat it as 16 bits, and the
  // label only draws.
  Bind(AdcLabel_SetupDialogBase, &s.ShowAdcs, nullptr);
  for (int32_t item : {ADChans_SetupDialogBase, AdcLabel_SetupDialogBase})
    if (DialogItem* it = It(item)) it->digits = 16;
  if (DialogItem* it = It(AdcLabel_SetupDialogBase)) {
    it->isExecutable = false;
    it->drawItemProc = MultiCheckLabel_ModDialogIcons;
  }
  Bind(ShowAD_SetupDialogBase, &ShowAdValues, SetShowAdc, UpdateAdc);
  Bind(ShowDA_SetupDialogBase, &s.ShowDacs, SetRecreateIOControls);
  Bind(ShowDigIn_SetupDialogBase, &s.ShowDigIn, SetRecreateIOControls);
  Bind(ShowDigOut_SetupDialogBase, &s.ShowDigOut, SetRecreateIOControls);
  Bind(ShownIOValues_SetupDialogBase, &ShownValuesValue, SetShownValues, UpdateShownValues);
  Bind(ValNameIndex_SetupDialogBase, &NameIndex, SetNameIndex);
  Bind(ValName_SetupDialogBase, s.ValueName[0], SetValueName);
  if (Laid(ValName_SetupDialogBase)) FillEdittextField_ModDialogUt(D(), ValName_SetupDialogBase, s.ValueName[0], 31);
  UpdateAdc();
  UpdateShownValues();
  // Channels and stimulus scales of the Hardware pane.
  Bind(VmembOut_SetupDialogBase, &HoldOutValue, SetHoldOut, UpdateHoldOut);
  Bind(CurrentIn_SetupDialogBase, &CurrentInValue, SetCurrentIn, UpdateCurrentIn);
  Bind(VoltageIn_SetupDialogBase, &VoltageInValue, SetVoltageIn, UpdateVoltageIn);
  Bind(VCScale_SetupDialogBase, &s.VCStimScale, SetStimScale);
  // The stimulus scales accept typing only, with drag limits of -1..1.
  Drag(VCScale_SetupDialogBase, "", 3, LongRealValue, 7, 0.0, -1.0, 1.0);
  TypingOnly(VCScale_SetupDialogBase);
  Bind(VoltInScale_SetupDialogBase, &s.VmonInScale, SetStimScale);
  Drag(VoltInScale_SetupDialogBase, "", 3, LongRealValue, 7, 0.0, -1.0, 1.0);
  TypingOnly(VoltInScale_SetupDialogBase);
  Bind(CCScale_SetupDialogBase, &CCScaleShown, SetCCStimScale, UpdateCCStimScale);
  Drag(CCScale_SetupDialogBase, " A/mV", 3, LongRealValue, 7, 0.0, -3.402823466385288e38, 3.402823466385288e38,
       0.001, true);
  TypingOnly(CCScale_SetupDialogBase);
  // The shown mirrors are filled once here, since binding does not fill them.
  UpdateHoldOut();
  UpdateCurrentIn();
  UpdateVoltageIn();
  UpdateCCStimScale();
}

}  // namespace setupdialog
