#include "photometry/Photometry.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "storage/StimBase.h"
#include "runtime/TermIO.h"
#include "photometry/PhotometryPgf.h"
#include "dialogs/PlainDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/DialogUt.h"
#include "browser/WindowSwitch.h"
#include "appenv/Alert.h"
#include "runtime/Strings.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/TextFile.h"

// The parameters are part of the configuration record, so that copying,
// clearing and restoring the configuration carries them along; the record
// keeps them in a block of bytes that this module alone interprets.
static_assert(sizeof(PhotometryParameters) <= sizeof(ConfigurationRecord::PhotoParams));
static_assert(offsetof(ConfigurationRecord, PhotoParams) % alignof(PhotometryParameters) == 0);
static_assert(std::is_trivially_copyable_v<PhotometryParameters>);

PhotometryParameters* Params_Photometry =
    reinterpret_cast<PhotometryParameters*>(Settings_Setup.PhotoParams);

namespace {

struct KindDefaults {
  double DeadTime, FOffset, FSlope, DegreeOffset, MinVolt, MaxVolt, Resting, WaveLength0,
      WaveLength1, WaveLength2, Volt1, Volt2;
  int16_t Adc1Signal, DacFilter;
  const char* Unit;
  uint8_t Shutter;
  int16_t CameraTrigger;
};

// Kind 1, kinds 2 and 3, kind 4, kinds 0 and 5.
constexpr KindDefaults Monochromator = {0.002, 1.82, 0.0725, 30.0, -10.0, 10.0, 280.0, 280.0,
                                        380.0, 505.0, -4.5, 2.5, 1, 1, " nm", 0, 11};
constexpr KindDefaults FilterChanger = {0.01, 0, 0, 0, 0.0, 15.0, 0.0, 0.0,
                                        0, 0, 0, 0, 0, 0, "", 2, 1};
constexpr KindDefaults LinearSource = {0.02, 450.0, -0.021414, 0, -10.0, 10.0, 300.0, 300.0,
                                       340.0, 380.0, 0, 0, 1, 1, " nm", 0, 11};
constexpr KindDefaults NoSource = {0.0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, 0, 17, 9, "", 0, 11};

const KindDefaults& DefaultsOf(uint8_t kind) {
  switch (kind) {
    case 1: return Monochromator;
    case 2:
    case 3: return FilterChanger;
    case 4: return LinearSource;
    default: return NoSource;
  }
}

}  // namespace

void InitParams_Photometry(PhotometryParameters& r, uint8_t kind) {
  r = PhotometryParameters{};
  r.Version = 1;
  r.Device = kind;
  r.Rmax = 1.0;
  r.Rmin = 0.0;
  r.Kd = 1.0;
  r.ImageYRange = 1.0;
  const bool imaging = Settings_Setup.ImagingKind != 0;
  r.CreateW1 = imaging;
  r.CreateW2 = imaging;
  r.CreateW3 = imaging;
  r.CreateRatio = false;
  r.CreateCa = false;
  r.Adc2Signal = 17;
  r.Speed = 1;
  r.WaitPeriod = 1.0;
  const KindDefaults& d = DefaultsOf(kind);
  r.DeadTime = d.DeadTime;
  r.FOffset = d.FOffset;
  r.FSlope = d.FSlope;
  r.DegreeOffset = d.DegreeOffset;
  r.MinVolt = d.MinVolt;
  r.MaxVolt = d.MaxVolt;
  r.Resting = d.Resting;
  r.WaveLength0 = d.WaveLength0;
  r.WaveLength1 = d.WaveLength1;
  r.WaveLength2 = d.WaveLength2;
  r.Volt1 = d.Volt1;
  r.Volt2 = d.Volt2;
  r.Adc1Signal = d.Adc1Signal;
  r.DacFilter = d.DacFilter;
  r.FilterPos = 0;
  Assign_Strings(r.Unit, ConstStringRef(d.Unit, 7));
  r.Shutter = d.Shutter;
  r.CameraTrigger = d.CameraTrigger;
}

bool ProcessSettings_Photometry(bool toDisk) {
  PhotometryParameters& p = *Params_Photometry;
  ProcessInt16_TextFile("Photo_Version", p.Version);
  ProcessLongReal_TextFile("Photo_FOffset", p.FOffset);
  ProcessLongReal_TextFile("Photo_FSlope", p.FSlope);
  ProcessLongReal_TextFile("Photo_DegreeOffset", p.DegreeOffset);
  ProcessLongReal_TextFile("Photo_MinVolt", p.MinVolt);
  ProcessLongReal_TextFile("Photo_MaxVolt", p.MaxVolt);
  ProcessLongReal_TextFile("Photo_Resting", p.Resting);
  ProcessLongReal_TextFile("Photo_WaveLength0", p.WaveLength0);
  ProcessLongReal_TextFile("Photo_WaveLength1", p.WaveLength1);
  ProcessLongReal_TextFile("Photo_WaveLength2", p.WaveLength2);
  ProcessLongReal_TextFile("Photo_Volt1", p.Volt1);
  ProcessLongReal_TextFile("Photo_Volt2", p.Volt2);
  ProcessInt16_TextFile("Photo_Adc1Signal", p.Adc1Signal);
  ProcessInt16_TextFile("Photo_Adc2Signal", p.Adc2Signal);
  ProcessInt16_TextFile("Photo_DacFilter", p.DacFilter);
  ProcessInt16_TextFile("Photo_FilterPos", p.FilterPos);
  ProcessInt16_TextFile("Photo_Speed", p.Speed);
  int8_t device = int8_t(p.Device);
  int8_t shutter = int8_t(p.Shutter);
  ProcessByte_TextFile("Photo_Device", device);
  ProcessByte_TextFile("Photo_Shutter", shutter);
  p.Device = uint8_t(device);
  p.Shutter = uint8_t(shutter);
  ProcessString_TextFile("Photo_Unit", p.Unit);
  ProcessLongReal_TextFile("Photo_DeadTime", p.DeadTime);
  ProcessLongReal_TextFile("Photo_Rmax", p.Rmax);
  ProcessLongReal_TextFile("Photo_Rmin", p.Rmin);
  ProcessLongReal_TextFile("Photo_Kd", p.Kd);
  ProcessLongReal_TextFile("Photo_Background1", p.Background1);
  ProcessLongReal_TextFile("Photo_Background2", p.Background2);
  ProcessLongReal_TextFile("Photo_Background3", p.Background3);
  ProcessBool_TextFile("Photo_CreateW1", p.CreateW1);
  ProcessBool_TextFile("Photo_CreateW2", p.CreateW2);
  ProcessBool_TextFile("Photo_CreateW3", p.CreateW3);
  ProcessBool_TextFile("Photo_CreateRatio", p.CreateRatio);
  ProcessBool_TextFile("Photo_CreateCa", p.CreateCa);
  ProcessInt16_TextFile("Photo_CameraTrigger", p.CameraTrigger);
  const int32_t missingBefore = ID_NotFound_TextFile;
  ProcessLongReal_TextFile("Photo_WaitPeriod", p.WaitPeriod);
  // Files from before the imaging link waited a fixed second.
  if (!toDisk && ErrorNumber_TextFile == 0 && ID_NotFound_TextFile > missingBefore)
    p.WaitPeriod = 1.0;
  return ErrorNumber_TextFile == 0;
}

void InitModule_Photometry() {
  ClearRecord_ModDialogUt(&Dialog_Photometry);
  Params_Photometry = reinterpret_cast<PhotometryParameters*>(Settings_Setup.PhotoParams);
  Hook_ProcessSettings_Photometry = ProcessSettings_Photometry;
  Hook_GetName_Photometry = GetName_Photometry;
  SwitchIndex_Photometry = -1;
}

DialogRecord Dialog_Photometry;
int32_t SwitchIndex_Photometry = -1;

namespace {

DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t DefaultWidth = 320;
constexpr int32_t DefaultHeight = 400;
constexpr uint8_t DeviceOff = 5;

const char* Title() {
  if (Settings_Setup.ImagingKind != 0) return "Imaging";
  if (Settings_Setup.PhotoKind != 0) return "Photometry";
  return "Photometry/Imaging";
}

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

void Register() {
  if (SwitchIndex_Photometry >= 0)
    SetSwitchProc_WindowSwitch(SwitchIndex_Photometry, Text(Title()), &Dialog_Photometry, Configure_Photometry);
}

void Assign(StringRef name, const char* text) { Assign_Strings(name, Text(text)); }

}  // namespace

void AddWindow_Photometry(int32_t& index) {
  SwitchIndex_Photometry = index;
  Register();
  ++index;
}

void GetName_Photometry(int32_t kind, StringRef name) {
  static const char* const photo[] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};
  static const char* const imaging[] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
  if (kind >= 1 && kind <= 5)
    Assign(name, photo[kind - 1]);
  else if (kind >= 11 && kind <= 15)
    Assign(name, imaging[kind - 11]);
  else
    Assign(name, "-");
}

bool Initialize_Photometry(bool /*reset*/) {
  ConfigurationRecord& s = Settings_Setup;
  if (Dialog_Photometry.isOpen || (s.PhotoKind == 0 && s.ImagingKind == 0)) return true;
  const int32_t width = s.PhotoWidth >= 1 ? s.PhotoWidth : DefaultWidth;
  const int32_t height = s.PhotoHeight >= 1 ? s.PhotoHeight : DefaultHeight;
  const char* title = Title();
  if (!Open_PlainDialog(Dialog_Photometry, Items, Text(title), Text(title), s.PhotoLeft, s.PhotoTop, width,
                        height, false)) {
    char message[80] = {};
    Assign(message, title);
    Concat_Strings(message, Text(" dialog could not be created!"));
    OK_Alert(message);
    return false;
  }
  Register();
  return true;
}

void Deactivate_Photometry() {
  Shutdown_PhotometryPgf();
  Shutdown_Photometry();
  Settings_Setup.PhotoWidth = 0;
  Settings_Setup.PhotoHeight = 0;
  Settings_Setup.PhotoShow = false;
  if (Params_Photometry != nullptr) Params_Photometry->Device = DeviceOff;
}

void Configure_Photometry() {
  const bool imaging = Settings_Setup.ImagingKind != 0;
  if (!imaging && Settings_Setup.PhotoKind == 0) {
    const char* message = "The Photometry Option in the Configuration Window has not been activated yet!";
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      WriteAlertLine_TermIO(Text(message));
    } else {
      Beep_Alert();
      OK_Alert(Text(message));
    }
    return;
  }
  if (Initialize_Photometry(false)) BringToFront_ModDialog(&Dialog_Photometry);
}

void Shutdown_Photometry() { Shutdown_ModDialog(&Dialog_Photometry); }

bool IsImagingTrace_Photometry(int32_t kind) { return kind >= 31 && kind <= 60; }

bool IsPhotoChannel_Photometry(int32_t photoKind) { return photoKind >= 1 && photoKind <= 5; }

void PeriodicTask_Photometry() {
  // The imaging link is the only periodic work, and it is not built yet.
}
