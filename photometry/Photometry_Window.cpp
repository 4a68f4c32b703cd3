// The photometry window: the light source and its constants, hand controls,
// the monochromator's calibration and the offline computations. Which of its
// 72 items exist depends on the device and the imaging option.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/CommPort.h"
#include "appenv/Alert.h"
#include "browser/WindowSwitch.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryInternal.h"
#include "photometry/PhotometryPgf.h"
#include "pgfeditor/PgfFill.h"
#include "storage/TellTaleFile.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "platform/sys/SysClock.h"
#include <cmath>

// Builds and runs the photometry/imaging dialog, whose 72 items are ids 1 to 72 of the enum below.
// Initialize_Photometry sizes the window (ComputeSizes), creates the dialog and lets FillDialog
// place every item. Items that the device kind (1 to 5) or the options do not offer are placed at
// Away, and FillProcs hides them after binding each field to a PhotometryParameters member or a
// module value. List items hold entry indices, while the parameters hold channel numbers.
// UpdateLists maps parameters to indices, and the list handlers map them back.
// Configure_Photometry switches the device when the configured kind changes, rebuilds the dialog,
// sets the output and shows it; OldParams_Photometry holds the snapshot that Undo restores.
DialogRecord Dialog_Photometry;
// The index stays -1 until AddWindow_Photometry assigns one; until then Register does nothing.
int32_t SwitchIndex_Photometry = -1;
int32_t DialogWidth_Photometry = 518;
// The height set here is the window without the calibration pane; ZoomHeight_Photometry is the
// height with that pane shown.
int32_t DialogHeight_Photometry = 95;
int32_t ZoomHeight_Photometry = 95;

namespace {

constexpr int32_t Items = 72;
// The array has one more slot than items so that ids 1 to 72 index it directly.
DialogItemPtr ItemVector[Items + 1];
DialogRecord* const D = &Dialog_Photometry;
// This is the largest finite single-precision value, used as the bound of fields with no real
// limit.
constexpr double Max = 3.402823466385288e38;
// Items of absent features are placed at this coordinate; FillProcs hides any item whose left or
// top is within 10 of it.
constexpr int32_t Away = -400;

enum : int32_t {
  // The ids must stay consecutive where loops add an offset (CreateW1 to CreateCa) and where a
  // pane is given as a range (ScanWindow to WaveToVBack).
  ScanWindow = 1, DegOffs, FSlope, FOffset, Scan1, Scan2, Lamda1, Volt1, Lamda2, Volt2, ComputeFactors, MinVolt,
  MaxVolt, FOffsetH, FSlopeH, Lamda1H, Lamda2H, MinVoltH, MaxVoltH, DegOffsH, LamdaBack, WaveToVBack, ShowCalib,
  HideCalib, Undo, Defaults, Resting, CameraTrigger, CameraTriggerH, Adc1Value, Adc1Signal, Adc1Text, Adc2Value,
  Adc2Signal, Adc2Text, DacFilter, DacText, FilterDac, Wavelength, SetRest, DeadTime, Rmax, Rmin, Kd, Background1,
  Background2, Background3, Compute, ReloadROI, ImagingHisto, ShutterType, ShutterOpen, FilterPos, Speed, CreateW1,
  CreateW2, CreateW3, CreateRatio, CreateCa, CreateH, FilterPosH, SpeedH, RestingWLH, DeadTimeH, RmaxH, RminH, KdH,
  Background1H, Background2H, Background3H, ADBack, WindowSwitch
};

uint8_t SwitchSelection = 0;
uint8_t Adc2Index = 0;           // 0..15 AD-n, 16 "off"
uint8_t CameraTriggerIndex = 0;  // 0..7 DA-n, 8.. digital lines 0..15
// The 8 DA entries 0..7, as in the DacFilter list.
uint8_t DacFilterIndex = 0;
uint8_t Adc1Index = 0;
// The previous values let a rejected change be rolled back, or be passed to the code that moves
// the output off the old channel.
int16_t PreviousDacFilter = 0;
int16_t PreviousCameraTrigger = 0;
// Set by the calibration show/hide handlers.
bool PaneShown = false;

PhotometryParameters& P() { return *Params_Photometry; }
uint8_t Kind() { return P().Device; }
// The item must already exist in the dialog's item table; no null check is made.
DialogItem& Item(int32_t item) { return *D->items[item]; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

void Redraw() {
  // Values are updated whenever the dialog is open, but they are drawn only when it is shown.
  if (!D->isOpen) return;
  UpdateValues_ModDialog(D);
  if (D->isShown) DoUpdate_ModDialog(D, true);
}

void Hide(int32_t item) { Item(item).isVisibleItem = false; }

// ---- sizes and title

void ComputeSizes() {
  // Kind 1 has a taller zoom height for its calibration pane; other kinds zoom to their plain
  // height. Imaging adds one 18-pixel row for kind 5 and 79 pixels otherwise, so kind 1 with both
  // options is 164 + 79 = 243 high and zooms to 423 + 79 = 502.
  const bool photo = PhotometryOn_Photometry();
  const bool imaging = ImagingOn_Photometry();
  int32_t height = 95, zoom = 0;
  switch (Kind()) {
    case 1:
      height = photo ? 164 : 135;
      zoom = photo ? 423 : 396;
      break;
    case 2:
    case 3: height = photo ? 131 : 86; break;
    case 4: height = 181; break;
    default: height = 95; break;
  }
  if (zoom == 0) zoom = height;
  if (imaging) {
    const int32_t grow = Kind() == 5 ? 18 : 79;
    height += grow;
    zoom += grow;
  }
  DialogWidth_Photometry = 518;
  DialogHeight_Photometry = height;
  ZoomHeight_Photometry = zoom;
}

void WindowTitle(StringRef title) {
  Assign_Strings(title, Ref(TitleText_Photometry()));
  static const char* const devices[] = {"", ":  TILL Photonics", ":  DG-4 / DG-5", ":  Lambda-10", ":  pti DeltaRAM"};
  // Only kinds 1 to 4 get a device suffix; kind 5 and kind 0 show the plain title.
  if (Kind() >= 1 && Kind() <= 4) Concat_Strings(title, Ref(devices[Kind()]));
}

void Register() {
  if (SwitchIndex_Photometry >= 0)
    SetSwitchProc_WindowSwitch(SwitchIndex_Photometry, Ref(TitleText_Photometry()), D, Configure_Photometry);
}

// ---- list bindings: the lists hold entry indices, the parameters channel numbers

void UpdateLists() {
  // Out-of-range channels are clamped onto existing entries.
  Adc1Index = uint8_t(std::clamp<int16_t>(P().Adc1Signal, 0, 15));
  // ADC2 value 17 means off, which is list entry 16.
  Adc2Index = uint8_t(P().Adc2Signal == 17 ? 16 : std::clamp<int16_t>(P().Adc2Signal, 0, 15));
  DacFilterIndex = uint8_t(std::clamp<int16_t>(P().DacFilter, 0, 7));
  const int16_t t = P().CameraTrigger;
  // Trigger values 0..7 are DA entries; values from 11 on map to the digital entries from index 8,
  // so 13 becomes index 10 ("Dig-2"); 8 to 10 clamp to DA-7.
  CameraTriggerIndex = uint8_t(t < 11 ? std::clamp<int16_t>(t, 0, 7) : 8 + std::clamp(t - 11, 0, 15));
}

// While the dialog's selection mode is 1, the list handlers below (except ChooseAdc1) change
// nothing.
bool Choosing() { return GetSelectionMode_ModDialog() == 1; }

void ChooseAdc1() { P().Adc1Signal = Adc1Index; }

void ActivateAdc2() {
  if (Choosing()) return;
  // The inverse of UpdateLists: entry 16 becomes 17, and the Adc2 value field is disabled while it
  // is off.
  P().Adc2Signal = Adc2Index >= 16 ? 17 : Adc2Index;
  Item(Adc2Value).isEnabled = P().Adc2Signal != 17;
  Redraw();
}

void ChooseDacFilter() {
  if (Choosing()) return;
  // The old channel is kept so ChangeFilterDac_Photometry can act on the channel being left.
  PreviousDacFilter = P().DacFilter;
  P().DacFilter = DacFilterIndex;
  ChangeFilterDac_Photometry(PreviousDacFilter);
  UpdateLists();
  Redraw();
}

void ChooseCameraTrigger() {
  if (Choosing()) return;
  PreviousCameraTrigger = P().CameraTrigger;
  // Index 10 maps back to 11 + 2 = 13; if the new trigger is refused, the old value is restored
  // before the lists are synced.
  P().CameraTrigger = int16_t(CameraTriggerIndex < 8 ? CameraTriggerIndex : 11 + (CameraTriggerIndex - 8));
  if (!ChangeCameraTrigger_Photometry()) P().CameraTrigger = PreviousCameraTrigger;
  UpdateLists();
  Redraw();
}

uint8_t ShutterKind = 0;

void SetShutterType() {
  if (Choosing()) return;
  if (ShutterKind != P().Shutter) {
    // The shutter is closed through the old shutter type before the new type is stored.
    ShutterOpen_Photometry = false;
    SetShutter_Photometry();
    P().Shutter = ShutterKind;
    // The open checkbox is shown only when a shutter exists (type 0 is none).
    Item(ShutterOpen).isVisibleItem = P().Shutter != 0;
  }
  Redraw();
}

void UpdateShutterType() { ShutterKind = P().Shutter; }

void SwitchToWindow() {
  // Only selection mode 3 switches; this dialog is hidden first, and isFrontOnly is cleared only
  // for the duration of the switch.
  if (GetSelectionMode_ModDialog() != 3) return;
  D->isDone = true;
  D->isCancelled = false;
  Hide_ModDialog(D);
  const bool frontOnly = D->isFrontOnly;
  D->isFrontOnly = false;
  Hook_ListSwitch_WindowSwitch(SwitchSelection);
  D->isFrontOnly = frontOnly;
}

void CheckAndShow() {
  if (!D->isOpen) return;
  // Values are checked before the lists are re-derived, so lists and fields show the corrected
  // parameters.
  CheckAllValues_ModDialogUt(D);
  UpdateLists();
  Redraw();
}

bool HandleDone(int32_t) {
  // Closing with done makes the current parameters the new Undo snapshot and returns the device to
  // rest.
  OldParams_Photometry = P();
  D->isDone = true;
  D->isCancelled = false;
  Hide_ModDialog(D);
  SetResting_Photometry();
  return true;
}

void Activate() { Hook_DisableEditMenu_CopyToClipboard(); }

void HandleDeactivate() { SetResting_Photometry(); }

void RedrawAll() { ForceUpdate_ModDialog(D); }

bool BroadcastCall(int32_t code) {
  // Code 1 redraws; 2 and 3 re-apply colors and font; 5 and 6 move the window-switch icon, and 6
  // also redraws.
  switch (code) {
    case 1: Redraw(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5: MoveHideIcon_DialogUt(Item(WindowSwitch), false); break;
    case 6:
      MoveHideIcon_DialogUt(Item(WindowSwitch), true);
      Redraw();
      break;
    default: break;
  }
  return true;
}

void BeforeEvent(uint8_t&, char&, uint8_t&) {
  if (GetSelectionMode_ModDialog() == 1) return;
  // The AD inputs are read and shown whenever the scheduled time has passed, except in selection
  // mode 1.
  if (Now_SysClock() >= NextDisplayAD_Photometry) ReadAndDisplayAD_Photometry(false);
}

// ---- building

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width,
          int32_t height = 16) {
  // Every field goes through this helper with the same flag, so only the kind, text and frame
  // differ.
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, height);
}

void Titled(int32_t item, int32_t title, ItemKind kind, const char* name, const char* titleName, const char* text,
            int32_t x, int32_t y, int32_t titleWidth, int32_t width) {
  // The title takes titleWidth, and the field starts 2 pixels to its right.
  Fill(title, Text_ItemKind, titleName, text, x, y, titleWidth);
  Fill(item, kind, name, "", x + titleWidth + 2, y, width);
}

void FillDialog() {
  const uint8_t kind = Kind();
  const bool photo = PhotometryOn_Photometry();
  const bool imaging = ImagingOn_Photometry();
  const bool source = kind == 1 || kind == 4;
  const bool changer = kind == 2 || kind == 3;
  const bool device = kind >= 1 && kind <= 4;
  // at() moves the coordinate of an absent item to Away, so one call serves every kind.
  auto at = [](bool exists, int32_t v) { return exists ? v : Away; };
  // The constants and the compute buttons first.
  int32_t y = 22;
  Fill(WindowSwitch, List_ItemKind, "WindowSwitch", "", 4, y, SwitchListWidth_DialogUt);
  Fill(Compute, Button_ItemKind, "Compute", imaging ? "Ratio + Ca" : "Compute Traces of Marked Targets",
       8 + SwitchListWidth_DialogUt, y, 230);
  // Rows are 18 apart, and y advances only when the row exists, so absent rows leave no gap.
  y += 18;
  Titled(Rmax, RmaxH, Drag_ItemKind, "Rmax", "RmaxH", "R-max", 4, y, 50, 74);
  Titled(Rmin, RminH, Drag_ItemKind, "Rmin", "RminH", "R-min", 132, y, 50, 74);
  Titled(Kd, KdH, Drag_ItemKind, "Kd", "KdH", "Kd * Sf", 260, y, 50, 74);
  Titled(DeadTime, DeadTimeH, Drag_ItemKind, "DeadTime", "DeadTimeH", "Dead Time", at(kind != 5, 388), at(kind != 5, y),
         57, 68);
  y += 18;
  Titled(Background1, Background1H, Drag_ItemKind, "Background1", "Background1H", "Background1", 4, y, 76, 80);
  Titled(Background2, Background2H, Drag_ItemKind, "Background2", "Background2H", "Background2", 172, y, 76, 80);
  Titled(Background3, Background3H, Drag_ItemKind, "Background3", "Background3H", "Background3", 340, y, 76, 80);
  y += 18;
  // The "Traces to create" row and the compute-traces row below it exist only with imaging.
  Fill(CreateH, Text_ItemKind, "CreateH", "Traces to create:", at(imaging, 4), at(imaging, y), 110);
  static const char* const createNames[] = {"CreateW1", "CreateW2", "CreateW3", "CreateRatio", "CreateCa"};
  static const char* const createTexts[] = {"W1", "W2", "W3", "Ratio", "Ca"};
  for (int32_t k = 0; k < 5; ++k)
    Fill(CreateW1 + k, CheckBox_ItemKind, createNames[k], createTexts[k], at(imaging, 120 + 56 * k), at(imaging, y),
         54);
  if (imaging) y += 18;
  Fill(ReloadROI, Button_ItemKind, "ReloadROI", "Compute Traces of Marked Targets: All", at(imaging, 4),
       at(imaging, y), 250);
  Fill(ImagingHisto, Button_ItemKind, "ImagingHisto", "Compute Histograms of Marked Targets", at(imaging, 260),
       at(imaging, y), 250);
  // A row as the others: with no light source (113 high) the camera
  // trigger's row still fits under it.
  if (imaging) y += 18;
  // The device.
  const bool linear = kind == 4;
  // Undo and Defaults exist only for kinds 1 and 4; the calibration show/hide panes exist only for
  // kind 1.
  Fill(Undo, Button_ItemKind, "Undo", "Undo", at(source, 4), at(source, y), 60);
  Fill(Defaults, Button_ItemKind, "Defaults", "Defaults", at(source, 70), at(source, y), 70);
  Fill(ShowCalib, Pane_ItemKind, "ShowCalib", "Show Calibration", at(kind == 1, 300), at(kind == 1, y), 120);
  Fill(HideCalib, Pane_ItemKind, "HideCalib", "Hide", at(kind == 1, 424), at(kind == 1, y), 60);
  Fill(WaveToVBack, Text_ItemKind, "WaveToVBack", "Wavelength to Volts", at(linear, 310), at(linear, y), 200);
  if (source) y += 20;
  // Kinds 2 and 3 set a position from 0 to 15, so the title reads as a position; other kinds set a
  // wavelength.
  Titled(Resting, RestingWLH, Drag_ItemKind, "Resting", "RestingWLH", changer ? "Resting Position" : "Resting Wavelength",
         at(device, 4), at(device, y), 116, 60);
  Fill(SetRest, Button_ItemKind, "SetRest", "Set", at(device, 184), at(device, y), 36);
  Titled(FilterPos, FilterPosH, Drag_ItemKind, "FilterPos", "FilterPosH", "Filter Position", at(changer, 260),
         at(changer, y), 96, 50);
  if (changer) y += 18;
  Titled(DacFilter, DacText, List_ItemKind, "DacFilter", "DacText", "Excit.", at(source, 228), at(source, y), 40, 56);
  Fill(FilterDac, Drag_ItemKind, "FilterDac", "", at(source, 328), at(source, y), 80);
  Fill(Wavelength, Drag_ItemKind, "Wavelength", "", at(source, 412), at(source, y), 70);
  if (source) y += 18;
  // The first emission row is there for kind 1 always, and for kinds 1 to 4 only with photometry
  // on; the second needs photometry on.
  const bool row1 = kind == 1 || (device && photo);
  const bool row2 = device && photo;
  // The background text is placed 1 pixel above the row and 18 high so it frames the row's fields.
  Fill(ADBack, Text_ItemKind, "ADBack", "", at(row1, 2), at(row1, y - 1), 510, 18);
  Titled(Adc1Signal, Adc1Text, List_ItemKind, "Adc1Signal", "Adc1Text", "Emit-1", at(row1, 4), at(row1, y), 46, 60);
  Fill(Adc1Value, FramedNumber_ItemKind, "Adc1Value", "", at(row1, 114), at(row1, y), 80);
  Titled(Adc2Signal, Adc2Text, List_ItemKind, "Adc2Signal", "Adc2Text", "Emit-2", at(row2, 260), at(row2, y), 46, 60);
  Fill(Adc2Value, FramedNumber_ItemKind, "Adc2Value", "", at(row2, 370), at(row2, y), 80);
  if (row1) y += 18;
  Fill(ShutterType, List_ItemKind, "ShutterType", "", at(device, 4), at(device, y), 140);
  Fill(ShutterOpen, CheckBox_ItemKind, "ShutterOpen", kind == 1 ? "Shutter Open" : "Shutter: Open", at(device, 150),
       at(device, y), 110);
  Titled(Speed, SpeedH, Drag_ItemKind, "Speed", "SpeedH", "Speed", at(kind == 3, 300), at(kind == 3, y), 50, 50);
  if (device) y += 18;
  // The linear source's factors in a row of their own under the shutter
  // (the emission row above is there only with photometry on).
  Titled(FSlope, FSlopeH, Drag_ItemKind, "FSlope", "FSlopeH", "Volts/nm", at(linear, 4), at(linear, y), 96, 110);
  Titled(FOffset, FOffsetH, Drag_ItemKind, "FOffset", "FOffsetH", "Wavelength at 0V", at(linear, 216), at(linear, y),
         110, 110);
  if (linear) y += 18;
  Titled(CameraTrigger, CameraTriggerH, List_ItemKind, "CameraTrigger", "CameraTriggerH", "Camera Trigger",
         at(imaging, 4), at(imaging, y), 100, 80);
  if (imaging) y += 18;
  // Kind 1: the calibration, pane 2 below the rest.
  const bool mono = kind == 1;
  // The calibration pane starts below both the last row and the plain window height; with y 130
  // and height 164 it starts at 168.
  int32_t c = std::max(y + 4, DialogHeight_Photometry + 4);
  Fill(LamdaBack, Text_ItemKind, "LamdaBack", "Wavelength Calibration", at(mono, 4), at(mono, c), 250);
  Fill(MinVoltH, Text_ItemKind, "MinVoltH", "from", at(mono, 4), at(mono, c + 18), 36);
  Fill(MinVolt, Drag_ItemKind, "MinVolt", "", at(mono, 42), at(mono, c + 18), 80);
  Fill(MaxVoltH, Text_ItemKind, "MaxVoltH", "to", at(mono, 126), at(mono, c + 18), 20);
  Fill(MaxVolt, Drag_ItemKind, "MaxVolt", "", at(mono, 148), at(mono, c + 18), 80);
  Fill(ComputeFactors, Button_ItemKind, "ComputeFactors", "Compute Factors", at(mono, 4), at(mono, c + 38), 120);
  Fill(Lamda1H, Text_ItemKind, "Lamda1H", "wavelength   -  lower  -      volt", at(mono, 4), at(mono, c + 58), 250);
  Fill(Lamda1, Drag_ItemKind, "Lamda1", "", at(mono, 4), at(mono, c + 76), 70);
  Fill(Scan1, Button_ItemKind, "Scan1", "Scan", at(mono, 80), at(mono, c + 76), 50);
  Fill(Volt1, Drag_ItemKind, "Volt1", "", at(mono, 136), at(mono, c + 76), 80);
  Fill(Lamda2H, Text_ItemKind, "Lamda2H", "wavelength   -  upper  -      volt", at(mono, 4), at(mono, c + 96), 250);
  Fill(Lamda2, Drag_ItemKind, "Lamda2", "", at(mono, 4), at(mono, c + 114), 70);
  Fill(Scan2, Button_ItemKind, "Scan2", "Scan", at(mono, 80), at(mono, c + 114), 50);
  Fill(Volt2, Drag_ItemKind, "Volt2", "", at(mono, 136), at(mono, c + 114), 80);
  Fill(DegOffsH, Text_ItemKind, "DegOffsH", "Angle \xA7", at(mono, 4), at(mono, c + 136), 70);
  Fill(DegOffs, Drag_ItemKind, "DegOffs", "", at(mono, 76), at(mono, c + 136), 70);
  // The plot stands beside the calibration's rows, its top level with the
  // first one (an item's position is its bottom edge).
  Fill(ScanWindow, GWindow_ItemKind, "ScanWindow", "", at(mono, 260), at(mono, c - 16 + 150), 250, 150);
  // For kind 1 these three items are filled again here; their earlier calls put them at Away
  // because the linear kind is 4.
  if (mono) {
    // In the calibration group the slope and offset sit under the angle.
    Fill(WaveToVBack, Text_ItemKind, "WaveToVBack", "Wavelength to Volts", 4, c + 158, 200);
    Titled(FSlope, FSlopeH, Drag_ItemKind, "FSlope", "FSlopeH", "Slope", 4, c + 176, 70, 110);
    Titled(FOffset, FOffsetH, Drag_ItemKind, "FOffset", "FOffsetH", "Offset", 4, c + 194, 70, 110);
  }
}

void CreateLists() {
  // The list entries follow the index mapping used by UpdateLists: entries 0..15 are AD-0..AD-15,
  // and ADC2 adds "off" as entry 16.
  Hook_CreateMenuList_WindowSwitch(D, WindowSwitch);
  char entry[16];
  CreateMenuList_ModDialogUt(D, Adc1Signal, "");
  CreateMenuList_ModDialogUt(D, Adc2Signal, "");
  for (int32_t n = 0; n <= 15; ++n) {
    std::snprintf(entry, sizeof entry, "AD-%d", n);
    AddListItem_ModDialogUt(D, Adc1Signal, Ref(entry));
    AddListItem_ModDialogUt(D, Adc2Signal, Ref(entry));
  }
  AddListItem_ModDialogUt(D, Adc2Signal, "off");
  CreateMenuList_ModDialogUt(D, DacFilter, "");
  CreateMenuList_ModDialogUt(D, CameraTrigger, "");
  for (int32_t n = 0; n <= 7; ++n) {
    std::snprintf(entry, sizeof entry, "DA-%d", n);
    AddListItem_ModDialogUt(D, DacFilter, Ref(entry));
    AddListItem_ModDialogUt(D, CameraTrigger, Ref(entry));
  }
  // Kinds 2 and 3 get no digital trigger entries, so only indices 0..7 exist for them.
  if (Kind() != 2 && Kind() != 3)
    for (int32_t n = 0; n <= 15; ++n) {
      std::snprintf(entry, sizeof entry, "Dig-%d", n);
      AddListItem_ModDialogUt(D, CameraTrigger, Ref(entry));
    }
  CreateMenuList_ModDialogUt(D, ShutterType, "");
  for (const char* e : {"No Shutter", "Shutter Controller", "Digital-out 7"}) AddListItem_ModDialogUt(D, ShutterType, Ref(e));
}

void Drag(int32_t item, void* address, const char* unit, uint8_t format, ValueType type, int32_t length,
          int32_t digits, double step, double min, double max, NoProc_Type action = NoProc_ModDialogUt) {
  // Each drag field is both formatted here and bound to its storage and change handler in one
  // step.
  FillDragField_ModDialogUt(D, item, Ref(unit), format, type, length, digits, step, min, max, 1.0, false, 0);
  FillProcField_ModDialogUt(D, item, address, action, NoProc_ModDialogUt);
}

void WavelengthField(int32_t item, double* address, NoProc_Type action = NoProc_ModDialogUt) {
  // Wavelengths run from 250 to 800 in the configured unit, in whole steps.
  Drag(item, address, P().Unit, 1, LongRealValue, 6, 0, 1.0, 250.0, 800.0, action);
}

// Room for "-10.240" before the unit: every value of the range is shown.
void VoltField(int32_t item, double* address, NoProc_Type action = NoProc_ModDialogUt) {
  Drag(item, address, " V", 1, LongRealValue, 9, 3, 0.001, -10.24, 10.24, action);
}

// Step 0 and bounds of plus and minus Max leave these constants unrestricted.
void NumberField(int32_t item, double* address) { Drag(item, address, "", 3, LongRealValue, 12, 9, 0.0, -Max, Max); }

void FillProcs() {
  PhotometryParameters& p = P();
  const uint8_t kind = Kind();
  FillProcField_ModDialogUt(D, WindowSwitch, &SwitchSelection, SwitchToWindow, NoProc_ModDialogUt);
  // Changing the angle, slope or offset re-shows the wavelength.
  Drag(DegOffs, &p.DegreeOffset, "\xA1", 1, LongRealValue, 6, 1, 1.0, -90.0, 90.0, ShowWavelength_Photometry);
  Drag(FSlope, &p.FSlope, "", 3, LongRealValue, 14, 11, 0.0, -Max, Max, ShowWavelength_Photometry);
  Drag(FOffset, &p.FOffset, "", 3, LongRealValue, 14, 11, 0.0, -Max, Max, ShowWavelength_Photometry);
  FillProcField_ModDialogUt(D, Scan1, nullptr, DoScan1_Photometry, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, Scan2, nullptr, DoScan2_Photometry, NoProc_ModDialogUt);
  WavelengthField(Lamda1, &p.WaveLength1);
  VoltField(Volt1, &p.Volt1);
  WavelengthField(Lamda2, &p.WaveLength2);
  VoltField(Volt2, &p.Volt2);
  FillProcField_ModDialogUt(D, ComputeFactors, nullptr, [] { ComputeFactors_Photometry(); }, NoProc_ModDialogUt);
  VoltField(MinVolt, &p.MinVolt);
  VoltField(MaxVolt, &p.MaxVolt);
  FillProcField_ModDialogUt(D, ShowCalib, nullptr, ShowCalibration_Photometry, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, HideCalib, nullptr, HideCalibration_Photometry, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, Undo, nullptr, HandleUndo_Photometry, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, Defaults, nullptr, SetDefaults_Photometry, NoProc_ModDialogUt);
  // For kinds 2 and 3 the resting value is a filter position from 0 to 15; other kinds use a
  // wavelength.
  if (kind == 2 || kind == 3)
    Drag(Resting, &p.Resting, "", 1, LongRealValue, 4, 0, 1.0, 0.0, 15.0, DoSetResting_Photometry);
  else
    WavelengthField(Resting, &p.Resting, DoSetResting_Photometry);
  // Each list binds its index variable, a handler for a choice and UpdateLists to re-derive the
  // index from the parameters.
  FillProcField_ModDialogUt(D, CameraTrigger, &CameraTriggerIndex, ChooseCameraTrigger, UpdateLists);
  Drag(Adc1Value, &Adc1Value_Photometry, " V", 1, LongRealValue, 8, 3, 0.001, -10.24, 10.24);
  FillProcField_ModDialogUt(D, Adc1Signal, &Adc1Index, ChooseAdc1, UpdateLists);
  Drag(Adc2Value, &Adc2Value_Photometry, " V", 1, LongRealValue, 8, 3, 0.001, -10.24, 10.24);
  FillProcField_ModDialogUt(D, Adc2Signal, &Adc2Index, ActivateAdc2, UpdateLists);
  FillProcField_ModDialogUt(D, DacFilter, &DacFilterIndex, ChooseDacFilter, UpdateLists);
  VoltField(FilterDac, &FilterDac_Photometry, SetFilterDac_Photometry);
  WavelengthField(Wavelength, &p.WaveLength0, SetWavelength_Photometry);
  // The wavelength field also calls UpdateWavelength_Photometry as its second procedure.
  Item(Wavelength).secondProc = UpdateWavelength_Photometry;
  FillProcField_ModDialogUt(D, SetRest, nullptr, SetResting_Photometry, NoProc_ModDialogUt);
  Drag(DeadTime, &p.DeadTime, " s", 3, LongRealValue, 10, 6, 5e-6, 0.0, Max);
  NumberField(Rmax, &p.Rmax);
  NumberField(Rmin, &p.Rmin);
  NumberField(Kd, &p.Kd);
  NumberField(Background1, &p.Background1);
  NumberField(Background2, &p.Background2);
  NumberField(Background3, &p.Background3);
  FillProcField_ModDialogUt(D, Compute, nullptr, RecomputeMarked_Photometry, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ReloadROI, nullptr, ReloadROI_Photometry, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ImagingHisto, nullptr, GetHistograms_Photometry, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ShutterType, &ShutterKind, SetShutterType, UpdateShutterType);
  FillProcField_ModDialogUt(D, ShutterOpen, &ShutterOpen_Photometry, SetShutter_Photometry, NoProc_ModDialogUt);
  Drag(FilterPos, &p.FilterPos, "", 0, Int16Value, 3, 0, 1.0, 0.0, 15.0, SetSpeedAndFilterPos_Photometry);
  Drag(Speed, &p.Speed, "", 0, Int16Value, 3, 0, 1.0, 0.0, 7.0, SetSpeedAndFilterPos_Photometry);
  bool* creates[] = {&p.CreateW1, &p.CreateW2, &p.CreateW3, &p.CreateRatio, &p.CreateCa};
  // CreateW1 + k relies on the five create ids being consecutive and in the order of the array.
  for (int32_t k = 0; k < 5; ++k)
    FillProcField_ModDialogUt(D, CreateW1 + k, creates[k], NoProc_ModDialogUt, NoProc_ModDialogUt);
  // The plot is drawn by UpdateWindow_Photometry; the item number passed in is not used.
  Item(ScanWindow).drawItemProc = [](int32_t) { UpdateWindow_Photometry(); };
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, HandleDeactivate, BeforeEvent, D->refusedFilter,
                     D->afterFilter, D->drawProc, HandleDone, BroadcastCall, D->executeGuard);
  // Items the device or the options do not offer.
  for (int32_t item = 1; item <= Items; ++item)
    if (Item(item).frame.left <= Away + 10 || Item(item).frame.top <= Away + 10) Hide(item);
  // This narrows visibility only, so the checkbox stays hidden when the device has none.
  Item(ShutterOpen).isVisibleItem = Item(ShutterOpen).isVisibleItem && p.Shutter != 0;
  Item(Adc2Value).isEnabled = p.Adc2Signal != 17;
  Item(Adc1Value).isEnabled = true;
  if (ImagingOn_Photometry() && kind == 1)
    for (int32_t item : {int32_t(Adc1Value), int32_t(Adc1Signal), int32_t(Adc1Text)}) Hide(item);
  if (kind == 1) {
    // Ids ScanWindow to WaveToVBack form pane 2, shown by ShowCalib; HideCalib owns pane 1.
    SetPaneRange_ModDialogUt(D, 2, ScanWindow, WaveToVBack);
    SetPaneOwner_ModDialogUt(D, 1, HideCalib);
    SetPaneOwner_ModDialogUt(D, 2, ShowCalib);
    CreateItemWindow_ModDialogUt(D, ScanWindow);
  }
  // Kinds 2 and 3 drive the whole digital output word.
  if (kind == 2 || kind == 3) Hook_SetDigMode_IOControls(false);
}

}  // namespace

const char* TitleText_Photometry() {
  // Imaging takes precedence in the title when both options are on.
  if (ImagingOn_Photometry()) return "Imaging";
  if (PhotometryOn_Photometry()) return "Photometry";
  return "Photometry/Imaging";
}

bool PhotometryOn_Photometry() { return Settings_Setup.PhotoKind != 0; }
bool ImagingOn_Photometry() { return Settings_Setup.ImagingKind != 0; }

void RedrawItem_Photometry(int32_t item) {
  if (D->isOpen && D->isShown && item >= 1 && item <= Items && D->items[item] != nullptr)
    UpdateItem_ModDialog(D, item);
}

void GetTitle_Photometry(StringRef title) { Assign_Strings(title, Ref(TitleText_Photometry())); }

void AddWindow_Photometry(int32_t& index) {
  // The caller's counter is advanced so the next window takes the following switch slot.
  SwitchIndex_Photometry = index;
  Register();
  ++index;
}

bool Initialize_Photometry(bool reset) {
  ConfigurationRecord& s = Settings_Setup;
  // An open dialog, or both options off, is reported as success without doing anything.
  if (D->isOpen || (s.PhotoKind == 0 && s.ImagingKind == 0)) return true;
  if (Exists_TellTaleFile("ImagingDebug.On")) {
    const double n = Number_TellTaleFile("ImagingDebug.On");
    // The tell-tale file's value 2 or 3 is kept; any other value gives debug mode 1.
    DebugMode_Photometry = uint8_t(n == 2 || n == 3 ? n : 1);
  }
  PhotometryParameters& p = P();
  // Parameters below version 1 get neutral constants (Ca equal to the ratio), no background, and
  // only the W traces created.
  if (p.Version < 1) {
    p.DeadTime = 0.002;
    p.Rmax = 1.0;
    p.Rmin = 0.0;
    p.Kd = 1.0;
    p.Background1 = p.Background2 = p.Background3 = 0.0;
    p.CreateW1 = p.CreateW2 = p.CreateW3 = true;
    p.CreateRatio = p.CreateCa = false;
  }
  ComputeSizes();
  // A reset or a stored size below 1 takes the size just computed.
  if (reset || s.PhotoWidth < 1) s.PhotoWidth = int16_t(DialogWidth_Photometry);
  if (reset || s.PhotoHeight < 1) s.PhotoHeight = int16_t(DialogHeight_Photometry);
  const char* title = TitleText_Photometry();
  char windowTitle[64] = "";
  WindowTitle(StringRef(windowTitle));
  if (!InitializeRecord_ModDialogUt(D, ItemVector, true, true, ConstStringRef(windowTitle), Ref(title), s.DialogFont,
                                    s.DialogFontSize, Items, s.PhotoLeft, s.PhotoTop + s.PhotoHeight, s.PhotoWidth,
                                    s.PhotoHeight, 0)) {
    char message[80] = "";
    Assign_Strings(message, Ref(title));
    Concat_Strings(message, " dialog could not be created!");
    OK_Alert(ConstStringRef(message));
    return false;
  }
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateLists, false, true, false, false, false, Ref(title))) {
    char message[80] = "";
    Assign_Strings(message, Ref(title));
    Concat_Strings(message, " dialog could not be initialized!");
    OK_Alert(ConstStringRef(message));
    return false;
  }
  // Stored so the setup code can reach the dialog.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::photometry)] = D;
  SetMaxZoom_ModDialogUt(D, s.PhotoLeft, s.PhotoTop, s.PhotoWidth, ZoomHeight_Photometry, false, false);
  FillProcs();
  UpdateLists();
  UpdateShutterType();
  // Kind 1 opens with the calibration pane hidden.
  if (Kind() == 1) SetActivePane_ModDialog(D, HideCalib);
  PaneShown = false;
  Register();
  if (!InitDialog_PhotometryPgf()) return false;
  // The dialog is shown at start only for a device kind other than 0 that was shown before.
  if (Kind() != 0 && s.PhotoShow) Show_ModDialog(D);
  Redraw();
  if (Kind() != 0) {
    // With a device, the filter DAC is set up and the device moves to rest at start.
    InitFilterDac_Photometry();
    SetResting_Photometry();
  }
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, Ref(title));
  return true;
}

void Configure_Photometry() {
  if (!AllowToSwitch_WindowSwitch()) {
    Beep_Alert();
    return;
  }
  const bool imaging = ImagingOn_Photometry();
  // With imaging on, its kind takes precedence over the photometry kind.
  const uint8_t kind = imaging ? Settings_Setup.ImagingKind : Settings_Setup.PhotoKind;
  if (kind == 0) {
    char message[96] = "The ";
    Concat_Strings(message, Text_Photometry(imaging ? "Imaging" : "Photometry"));
    Concat_Strings(message, ConstStringRef(" Option in the Configuration Window has not been activated yet!"));
    // During a protocol or acquisition the message goes to the terminal instead of a modal alert.
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      WriteAlertLine_TermIO(ConstStringRef(message));
    } else {
      Beep_Alert();
      OK_Alert(ConstStringRef(message));
    }
    return;
  }
  PhotometryParameters& p = P();
  if (p.Device == kind) {
    // For kind 5 these fields are forced on each call, even when the device is unchanged.
    if (kind == 5) {
      p.DeadTime = 0.0;
      p.Resting = 0.0;
      p.Adc1Signal = 17;
      p.DacFilter = 9;
      p.Shutter = 0;
    }
  } else {
    // A new device shuts the dialog down, resets its parameters and placement, and rebuilds the
    // dialog with reset sizes.
    Deactivate_Photometry();
    InitParams_Photometry(p, kind);
    Settings_Setup.PhotoLeft = 60;
    Settings_Setup.PhotoTop = 98;
    Settings_Setup.PhotoWidth = 0;
    Settings_Setup.PhotoHeight = 0;
    Settings_Setup.PhotoShow = false;
    Initialize_Photometry(true);
  }
  // The state on opening becomes the Undo snapshot.
  OldParams_Photometry = p;
  // Zero makes the next BeforeEvent read the AD inputs right away.
  NextDisplayAD_Photometry = 0.0;
  // After a rebuild the dialog is already open, so this call returns true at once.
  if (!Initialize_Photometry(false)) return;
  UpdateLists();
  Show_ModDialog(D);
  BringToFront_ModDialog(D);
  if (p.Device == 2 || p.Device == 3) {
    // A stored position outside 0..15 is replaced by 0 before it is sent.
    if (p.FilterPos < 0 || p.FilterPos > 15) p.FilterPos = 0;
    SetSpeedAndFilterPos_Photometry();
  } else if (p.Device == 1 || p.Device == 4) {
    const double v = WavelengthToVolts_Photometry(p.WaveLength0);
    // A voltage beyond MaxVolt in magnitude is replaced by 0 V.
    FilterDac_Photometry = std::fabs(v) > p.MaxVolt ? 0.0 : v;
    SetFilterDac_Photometry();
  }
  Redraw();
  UpdatePhoto_PgfFill();
}

void Deactivate_Photometry() {
  Shutdown_PhotometryPgf();
  Shutdown_Photometry();
  Settings_Setup.PhotoWidth = 0;
  Settings_Setup.PhotoHeight = 0;
  Settings_Setup.PhotoShow = false;
  // Device 5 is stored, so the next Configure_Photometry for another kind finds a change and
  // rebuilds.
  P().Device = 5;
}

void Shutdown_Photometry() {
  if (D->isOpen) {
    // The device is put at rest before the dialog is shut down.
    SetResting_Photometry();
    Shutdown_ModDialog(D);
  }
  DeleteTempBuffer_Photometry();
  ImagingCommMode_Photometry = 0;
}

void HandleUndo_Photometry() {
  P() = OldParams_Photometry;
  CheckAndShow();
  // The device is returned to rest only when the filter DAC setup succeeds.
  if (InitFilterDac_Photometry()) SetResting_Photometry();
}

void SetDefaults_Photometry() {
  InitParams_Photometry(P(), Kind());
  CheckAndShow();
}

void ShowCalibration_Photometry() {
  if (!D->isOpen) return;
  // The window grows to the zoom height, which includes pane 2.
  SetWindowPos_ModDialog(D, 0, 0, ZoomHeight_Photometry, DialogWidth_Photometry);
  SetActivePane_ModDialog(D, ShowCalib);
  PaneShown = true;
  Redraw();
}

void HideCalibration_Photometry() {
  if (!D->isOpen) return;
  // The window returns to the plain height, without pane 2.
  SetWindowPos_ModDialog(D, 0, 0, DialogHeight_Photometry, 0);
  SetActivePane_ModDialog(D, HideCalib);
  PaneShown = false;
  Redraw();
}
