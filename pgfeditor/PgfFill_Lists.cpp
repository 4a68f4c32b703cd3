// The pop-up lists of the pulse generator editor and the number rules of its
// numeric items.
#include <cstring>
#include <initializer_list>

#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Starts at 2 and is reset per program kind by CreateMenuLists_PgfFill; UpdateK5Lists_PgfFill adds
// it to fixed entry positions, so the lists must be built before they are updated.
int32_t StimIDItemsOffset_PgfFill = 2;

namespace {

// Every helper below acts on the one editor dialog record, so item numbers here always mean items
// of the pulse generator window.
DialogRecord* D() { return &Dialog_PgfDialog; }

// Wraps a NUL-terminated text together with its strlen length; the text must not be null.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// True for the patch clamp and analysis program kinds. These kinds get time fields scaled to
// milliseconds, voltage fields scaled by 1000, and the voltage/current clamp mode list.
bool PatchClampKinds() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}

void CreateMenuList(int32_t item) { CreateMenuList_ModDialogUt(D(), item, ""); }
void AddListItem(int32_t item, const char* text) { AddListItem_ModDialogUt(D(), item, Ref(text)); }

// Builds a list and then appends the entries in order. Each entry's 1-based position, separators
// "-" included, is the number that later enable calls address.
void List(int32_t item, std::initializer_list<const char*> entries) {
  CreateMenuList(item);
  for (const char* e : entries) AddListItem(item, e);
}

// The largest single-precision float value, used as an open bound. INT is the largest 32-bit
// signed integer.
constexpr double MAX = 3.402823466385288E38;
constexpr double INT = 2147483647.0;

// The off flag reaches the framework as 1 or 0; all other arguments pass through unchanged.
void FillDragField(int32_t item, const char* unit, uint8_t format, ValueType type, int32_t length, int32_t digits,
                   double step, double minimum, double maximum, double scale, bool relative, bool off) {
  FillDragField_ModDialogUt(D(), item, Ref(unit), format, type, length, digits, step, minimum, maximum, scale,
                            relative, off ? 1 : 0);
}

constexpr uint8_t Integer = 0;
constexpr uint8_t Fixed = 1;
constexpr uint8_t Engineering = 3;

}  // namespace

// The channel rows are built before UpdateK5Lists_PgfFill(false) runs. That call sets the enable
// states of the new stimulus lists, and it needs StimIDItemsOffset_PgfFill as set inside the row
// loop.
void CreateMenuLists_PgfFill() {
  DialogRecord* d = D();
  Hook_CreateMenuList_WindowSwitch(d, WindowSwitch_PgfFill);
  List(PictMode_PgfFill, {"Draw: Active Channel, all Sweeps", "Draw: Active Channel, 1. Sweep",
                          "Draw: Active Channel, Last Sweep", "Draw: All Channels, all Sweeps",
                          "Draw: All Channels, 1. Sweep", "Draw: All Channels, Last Sweep", "Draw no cartoon"});
  List(RelLeakHold_PgfFill, {"wait = abs. hold", "wait = rel. hold", "wait = abs. leak hold"});
  // Item 174 is never laid out: the framework ignores these two calls.
  List(LeakComp_PgfFill, {"Software Leak", "Hardware Leak"});
  // With ShowPgfLeaks the sweep trigger splits into two entries, main plus leaks and main only, so
  // the list has four entries instead of three.
  if (Settings_Setup.ShowPgfLeaks)
    List(ExtTrigger_PgfFill, {"Not Triggered", "Trigger Series", "Trigger Sweeps, Main + Leaks",
                              "Trigger Sweep, Main only"});
  else
    List(ExtTrigger_PgfFill, {"Not Triggered", "Trigger Series", "Trigger Sweeps"});
  List(StartWait_PgfFill, {"Wait before 1. Sweep", "No wait before 1. Sweep", "-", "Allow Continuous Redraw"});
  // One probe adds a separator and the sequential-sweeps template. Two or more probes also add the
  // sequential-series template.
  if (Settings_Setup.Probes > 0) {
    AddListItem(StartWait_PgfFill, "-");
    AddListItem(StartWait_PgfFill, "HT-Template for Sequential Sweeps");
    if (Settings_Setup.Probes > 1) AddListItem(StartWait_PgfFill, "HT-Template for Sequential Series");
  }
  List(ScanRate_PgfFill, {"Use Durations", "Use Scan Rates"});
  // Row r uses items 221 + 14r + k; for example, row 1 has its DA list at 236 and its stimulus
  // list at 247.
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) {
    DacList_DialogUt(d, ChnItem_PgfFill(r, ChanDA_PgfFill), true, true, false, true, true);
    AdcList_DialogUt(d, ChnItem_PgfFill(r, ChanAD_PgfFill), true, true);
    const int32_t stim = ChnItem_PgfFill(r, ChanStimID_PgfFill);
    CreateMenuList(stim);
    AddListItem(stim, "Stim to DA");
    // Kinds up to the potentiostat get two options between "Stim to DA" and the file template,
    // while later kinds get one. The offset is recorded to match, and every row writes the same
    // value.
    if (ProgramKind_StimBase <= KindPotentiostat_StimBase) {
      AddListItem(stim, "   apply StimScale");
      AddListItem(stim, ProgramKind_StimBase == KindPotentiostat_StimBase ? "   relative to E-init"
                                                                          : "   relative to V-memb");
      StimIDItemsOffset_PgfFill = 2;
    } else {
      AddListItem(stim, "   relative to hold");
      StimIDItemsOffset_PgfFill = 1;
    }
    // These six options always follow in this order, so their positions are o + 2 to o + 7.
    for (const char* e : {"   load from file template", "   use for LockIn", "   use for Wavelength",
                          "   use DA-Scaling", "   use for Spectroscopy", "   use for Imaging"})
      AddListItem(stim, e);
    List(ChnItem_PgfFill(r, ChanCompM_PgfFill),
         {"Compression Mode:", "   single sample", "   mean", "-", "   2-byte integer", "   4-byte real", "-",
          "Set Skip (Skip = 0)", "Set Points (Points = 0)", "-", "Digital Filter", "-", "Set Defaults", "-",
          "Build Instructions:", "   empty           "});
    List(ChnItem_PgfFill(r, ChanLMode_PgfFill), {"No Leak", "Store Avg.", "Store Each", "Store None"});
  }
  UpdateK5Lists_PgfFill(false);
  const char* holding = ProgramKind_StimBase == KindPotentiostat_StimBase ? "E-init" : "holding";
  // Column c uses items 32 + 14c + k; for example, column 1 has its voltage-type list at 55 and
  // its class list at 47.
  for (int32_t c = 1; c <= SegColumns_PgfFill; ++c) {
    const int32_t vtype = SegItem_PgfFill(c, Vtype_PgfFill);
    List(vtype, {"val", holding});
    const int32_t ttype = SegItem_PgfFill(c, Ttype_PgfFill);
    List(ttype, {"val", "-"});
    // Appends p1..p10 to both type lists after their two fixed entries, so parameter p sits at
    // position 2 + p; for example, p10 is at 12.
    for (int32_t p = 1; p <= 10; ++p) {
      // "p" plus at most two digits fits the buffer. p = 10 is joined as text because '0' + 10 is
      // not a digit.
      char text[8] = "p";
      if (p == 10) {
        Concat_Strings(text, "10");
      } else {
        char digit[2] = {char('0' + p), '\0'};
        Concat_Strings(text, digit);
      }
      AddListItem(vtype, text);
      AddListItem(ttype, text);
    }
    List(SegItem_PgfFill(c, Class_PgfFill), {"Constant", "Ramp", "Continuous", "Sine", "Square", "Chirp", "-",
                                             "Insert", "Duplicate", "Delete", "Duplicate...", "Delete..."});
    List(SegItem_PgfFill(c, Vmode_PgfFill), {"Increase", "Decrease", "Interleave +", "Interleave -", "Alternate",
                                             "Toggle", "-", "V * Factor", "dV * Factor"});
    List(SegItem_PgfFill(c, Tmode_PgfFill), {"Increase", "Decrease", "Interleave +", "Interleave -", "Alternate",
                                             "-", "t * Factor", "dt * Factor"});
    List(SegItem_PgfFill(c, Store_PgfFill), {"Not Stored", "Stored", "First Sweep", "Last Sweep"});
  }
  List(OwnTime_PgfFill, {"Common Timing", "Separate Timing"});
  // Kinds other than the potentiostat and the patch clamp kinds get no amplifier mode list here.
  if (ProgramKind_StimBase == KindPotentiostat_StimBase)
    List(AmplMode_PgfFill, {"Any Mode", "Potentiostatic", "Galvanostatic"});
  else if (PatchClampKinds())
    List(AmplMode_PgfFill, {"Any Mode", "Voltage Clamp", "Current Clamp"});
  List(AutoRange_PgfFill, {"No Auto Ranging", "Auto Current Range"});
  List(CondBreakH_PgfFill, {"No Break", "Break if >", "Break if <", "Break if abs>", "-", "Break on \"next\""});
}

// Returns at once while the dialog has no items. With o = 2 the stimulus entries at 5, 6, 8 and 9
// are lock-in, wavelength, spectroscopy and imaging. With o = 1 the same options sit at 4, 5, 7
// and 8, one earlier because one entry is missing. Wavelength is enabled when either photometry or
// imaging is on. The file template and DA-scaling entries are left as they are.
void UpdateK5Lists_PgfFill(bool redraw) {
  DialogRecord* d = D();
  if (d->items == nullptr) return;
  const ConfigurationRecord& c = Settings_Setup;
  const int32_t o = StimIDItemsOffset_PgfFill;
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) {
    UpdateDacMenu_DialogUt(d, ChnItem_PgfFill(r, ChanDA_PgfFill), redraw, false, true, true, true, false);
    UpdateAdcMenu_DialogUt(d, ChnItem_PgfFill(r, ChanAD_PgfFill), redraw, false, false);
    const int32_t stim = ChnItem_PgfFill(r, ChanStimID_PgfFill);
    EnableItemInList_ModDialogUt(d, stim, o + 3, c.LockInOn);
    EnableItemInList_ModDialogUt(d, stim, o + 6, c.SpectroscopyOn);
    EnableItemInList_ModDialogUt(d, stim, o + 7, c.ImagingKind != 0);
    EnableItemInList_ModDialogUt(d, stim, o + 4, c.PhotoKind != 0 || c.ImagingKind != 0);
  }
}

// Like the lock-in and photometry updates below, this does nothing before the items exist and
// otherwise touches only the AD list of each of the four rows.
void UpdateChirp_PgfFill() {
  if (D()->items == nullptr) return;
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) EnableChirpList_DialogUt(D(), ChnItem_PgfFill(r, ChanAD_PgfFill));
}

void UpdateLockIn_PgfFill() {
  if (D()->items == nullptr) return;
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) EnableLockInList_DialogUt(D(), ChnItem_PgfFill(r, ChanAD_PgfFill));
}

void UpdatePhoto_PgfFill() {
  if (D()->items == nullptr) return;
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) EnablePhotoList_DialogUt(D(), ChnItem_PgfFill(r, ChanAD_PgfFill));
}

// In the patch clamp kinds, times use fixed format with 2 digits and scale 1000, for example
// 0.0125 s times 1000 gives 12.5. In the other kinds, times use engineering format with 7 digits
// and scale 1. Voltage fields use the same scale choice.
void FillDragFields_PgfFill() {
  const bool milli = PatchClampKinds();
  const uint8_t timeFormat = milli ? Fixed : Engineering;
  const int32_t timeDigits = milli ? 2 : 7;
  const double timeScale = milli ? 1000.0 : 1.0;
  const double voltScale = milli ? 1000.0 : 1.0;
  FillDragField(SweepNo_PgfFill, "", Integer, Int32Value, 5, 0, 1, 1, 32767, 1, false, false);
  FillDragField(SweepInt_PgfFill, " s", Engineering, LongRealValue, 9, 6, 0.01, 0, 3600, 1, true, false);
  // The sample interval steps by one hardware tick and stays between 5 µs and 1 s.
  FillDragField(SampleInt_PgfFill, " s", Engineering, LongRealValue, 9, 6, SecPerTick_BrioBase, 5E-6, 1, 1, true,
                false);
  FillDragField(StartSeg_PgfFill, "", Integer, Int32Value, 4, 0, 1, 0, INT, 1, false, true);
  // The upper bound is read from MaxSamplePoints at the moment of this call; a later change there
  // only takes effect if this function runs again.
  FillDragField(StartTime_PgfFill, "", timeFormat, LongRealValue, 9, timeDigits, 5E-6, 0,
                double(State_StimBase.MaxSamplePoints), timeScale, true, false);
  for (int32_t item : {TotSwpTime_PgfFill, StoredSwpTime_PgfFill, StimChnTime_PgfFill})
    FillDragField(item, " s", Engineering, LongRealValue, 9, 7, 0, 0, 99999, 1, false, false);
  for (int32_t item : {TotSwpPoint_PgfFill, StimChnPoint_PgfFill})
    FillDragField(item, " pts", Integer, Int32Value, 5, 0, 1, 1, 99999, 1, false, false);
  FillDragField(StoredSwpBytes_PgfFill, " bytes", Integer, Int32Value, 5, 0, 1, 1, 99999, 1, false, false);
  FillDragField(SetChan_PgfFill, "", Integer, Int32Value, 0, 0, 1, 1, 32, 1, false, false);
  FillDragField(Traces_PgfFill, "", Integer, Int32Value, 5, 0, 1, 1, 99999, 1, false, false);
  // Each row's link, compression, points and zero fields get their rules here. Link is limited to
  // 1..128, and zero starts at 0.
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) {
    FillDragField(ChnItem_PgfFill(r, ChanLink_PgfFill), "", Integer, Int32Value, 4, 0, 1, 1, 128, 1, false, false);
    FillDragField(ChnItem_PgfFill(r, ChanComp_PgfFill), "", Integer, Int32Value, 4, 0, 1, 1, MAX, 1, false, false);
    FillDragField(ChnItem_PgfFill(r, ChanPts_PgfFill), "", Integer, Int32Value, 5, 0, 1, 1, MAX, 1, false, false);
    FillDragField(ChnItem_PgfFill(r, ChanZero_PgfFill), "", Integer, Int32Value, 4, 0, 1, 0, INT, 1, false, true);
  }
  // Amplitude, increment and duration fields follow the scale chosen above. The two factor fields
  // stay unscaled with 2 decimals, and the time factor must be at least 0.01.
  for (int32_t c = 1; c <= SegColumns_PgfFill; ++c) {
    FillDragField(SegItem_PgfFill(c, Ampl_PgfFill), "", Fixed, LongRealValue, 9, 0, 0.001, -10, 10, voltScale, true,
                  false);
    FillDragField(SegItem_PgfFill(c, Vfact_PgfFill), "", Fixed, LongRealValue, 9, 2, 0.001, -10, 10, 1, true, false);
    FillDragField(SegItem_PgfFill(c, Vinc_PgfFill), "", Fixed, LongRealValue, 9, 0, 0.001, -10, 10, voltScale, true,
                  false);
    FillDragField(SegItem_PgfFill(c, Tfact_PgfFill), "", Fixed, LongRealValue, 9, 2, 0.001, 0.01, 10, 1, true,
                  false);
    FillDragField(SegItem_PgfFill(c, ScanRateCol_PgfFill), "", Engineering, LongRealValue, 9, 7, 0, -MAX, MAX, 1,
                  true, false);
    FillDragField(SegItem_PgfFill(c, Dur_PgfFill), "", timeFormat, LongRealValue, 9, timeDigits, 5E-6, 0, 100000,
                  timeScale, true, false);
    FillDragField(SegItem_PgfFill(c, Tinc_PgfFill), "", timeFormat, LongRealValue, 9, timeDigits, 0, -MAX, MAX,
                  timeScale, true, false);
  }
  // The filter factor exists only where the layout placed it.
  if (DialogItem* it = D()->items != nullptr ? D()->items[FiltFactor_PgfFill] : nullptr;
      it != nullptr && it->kind == Drag_ItemKind)
    FillDragField(FiltFactor_PgfFill, "", Fixed, LongRealValue, 8, 1, 0.5, 0, 1000, 1, true, true);
  FillDragField(CondBreak_PgfFill, "", Engineering, LongRealValue, 7, 6, 0, -MAX, MAX, 1, true, true);
  for (int32_t item : {RelXSeg_PgfFill, RelYSeg_PgfFill})
    FillDragField(item, "", Integer, Int32Value, 4, 0, 1, 1, INT, 1, false, false);
  for (int32_t item : {AdcDelay_PgfFill, DacDelay_PgfFill})
    FillDragField(item, " s", Engineering, LongRealValue, 7, 6, 0, -MAX, MAX, 1, false, false);
  // The ten parameter value fields are items 193, 195, … 211, since i = 9 gives 211; their name
  // items in between get no number rule.
  for (int32_t i = 0; i < 10; ++i)
    FillDragField(FirstParam_PgfFill + 2 * i, "", Engineering, LongRealValue, 9, 8, 0, -MAX, MAX, 1, true, false);
  // The membrane voltage switches format with the program kind but always shows 0 decimals.
  FillDragField(Vmemb_PgfFill, "", milli ? Fixed : Engineering, LongRealValue, 9, 0, 0.001, -10, 10, voltScale, false,
                false);
  FillDragField(LeakHold_PgfFill, "", Fixed, LongRealValue, 9, 0, 0.001, -10, 10, voltScale, false, false);
  FillDragField(LeakNo_PgfFill, "", Integer, Int32Value, 4, 0, 1, 0, 32767, 1, false, false);
  FillDragField(LeakDelay_PgfFill, " s", Engineering, LongRealValue, 9, 6, 0.01, -100, 100, 1, true, false);
  FillDragField(LeakSize_PgfFill, "", Fixed, LongRealValue, 8, 3, 0.05, -2, 2, 1, true, false);
}
