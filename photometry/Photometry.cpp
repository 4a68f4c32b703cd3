/*
 * Keeps the photometry parameters inside the configuration record, fills them with defaults for
 * each light-source kind, and reads them from or writes them to the settings text file.
 * InitModule_Photometry points Params_Photometry into Settings_Setup.PhotoParams and installs the
 * hooks through which stimulus, acquisition, protocol and editor code call photometry. The
 * conversion routines read the current parameters on each call. They turn a wavelength into
 * monochromator or linear-source volts, or into digital-output bits for a filter changer, and turn
 * volts back into a wavelength.
 */
#include "photometry/Photometry.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <algorithm>

#include <cmath>

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "daq/Brio.h"
#include "dialogs/DialogUt.h"
#include "pgfeditor/PgfProcs.h"
#include "photometry/PhotometryInternal.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Strings.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/TextFile.h"

// The parameters are part of the configuration record, so that copying,
// clearing and restoring the configuration carries them along; the record
// keeps them in a block of bytes that this module alone interprets.
static_assert(sizeof(PhotometryParameters) <= sizeof(ConfigurationRecord::PhotoParams));
// The cast at Params_Photometry needs this alignment; without it the parameters could sit
// misaligned in the byte block.
static_assert(offsetof(ConfigurationRecord, PhotoParams) % alignof(PhotometryParameters) == 0);
// Whole-record copies of the configuration move the parameters as raw bytes, which is valid only
// for a trivially copyable type.
static_assert(std::is_trivially_copyable_v<PhotometryParameters>);

// Set again in InitModule_Photometry. Every accessor dereferences it, so the parameters always
// live in the current configuration record.
PhotometryParameters* Params_Photometry =
    reinterpret_cast<PhotometryParameters*>(Settings_Setup.PhotoParams);

namespace {

// Per-kind starting values copied field by field by InitParams_Photometry. A CameraTrigger of 11
// or more selects a digital bit rather than a DAC channel (see GetCameraDac_Photometry).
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

// Kind 0, kind 5 and any value not listed get NoSource.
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

// Starts from a value-initialised record, so fields not set here are zero. The three wavelength
// traces are created by default only when an imaging kind is configured.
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

// One list of fields serves both reading and writing, so a field's key and its place in the list
// must stay the same for both.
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
  // Device and Shutter go through int8_t copies because the byte routine takes that type; the
  // result is converted back afterwards.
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
  // The not-found count goes up if the file lacks Photo_WaitPeriod, and that increase is how older
  // files are recognised.
  const int32_t missingBefore = ID_NotFound_TextFile;
  ProcessLongReal_TextFile("Photo_WaitPeriod", p.WaitPeriod);
  // Files from before the imaging link waited a fixed second.
  if (!toDisk && ErrorNumber_TextFile == 0 && ID_NotFound_TextFile > missingBefore)
    p.WaitPeriod = 1.0;
  // Individual key misses do not fail the call; only a set error number does.
  return ErrorNumber_TextFile == 0;
}

PhotometryParameters OldParams_Photometry;

namespace {

constexpr double TwoPiBelow = 6.283185307179585;  // one unit in the last place below 2 pi
constexpr double HalfDegree = 0.008726646259971648;  // pi / 360
constexpr double GratingConstant = 1666.67;          // nm

// Half the offset angle in radians goes into the cosine. The monochromator default of 30 degrees
// gives cos(15 degrees) x 1666.67, about 1609.9 nm.
double GratingK() { return std::cos(Params_Photometry->DegreeOffset * HalfDegree) * GratingConstant; }

bool IsFilterChanger(uint8_t kind) { return kind == 2 || kind == 3; }
bool IsVoltageSource(uint8_t kind) { return kind == 1 || kind == 4; }

}  // namespace


// The dialog record is cleared and the parameter pointer re-pointed before any hook is installed.
// OldParams_Photometry starts with the kind-0 defaults.
void InitModule_Photometry() {
  ClearRecord_ModDialogUt(&Dialog_Photometry);
  Params_Photometry = reinterpret_cast<PhotometryParameters*>(Settings_Setup.PhotoParams);
  InitParams_Photometry(OldParams_Photometry, 0);
  SwitchIndex_Photometry = -1;
  Hook_ProcessSettings_Photometry = ProcessSettings_Photometry;
  Hook_GetName_Photometry = GetName_Photometry;
  // What the stimulus, acquisition, protocols and the editors ask of photometry.
  Hook_WavelengthToVolts_Photometry = WavelengthToVolts_Photometry;
  Hook_GetResting_Photometry = GetResting_Photometry;
  Hook_ValidPhotoChannel_Photometry = ValidPhotoChannel_Photometry;
  Hook_ValidStimChannel_Photometry = ValidStimChannel_Photometry;
  Hook_AdjustStimulus_Photometry = AdjustStimulus_Photometry;
  Hook_AdviseAdjust_Photometry = AdviseAdjust_Photometry;
  Hook_FillTraceFields_Photometry = FillTraceFields_Photometry;
  Hook_ComputePhotoTraces_Photometry = ComputePhotoTraces_Photometry;
  Hook_IsPhotoChannel_Photometry = IsPhotoChannel_Photometry;
  Hook_IsImagingChannel_Photometry = IsImagingChannel_Photometry;
  Hook_IsImagingTrace_Photometry = IsImagingTrace_Photometry;
  Hook_ExecuteEvent_Photometry = ExecuteEvent_Photometry;
  Hook_SetPhotoChannel_Photometry = SetPhotoChannel_Photometry;
  Hook_GetUnit_Photometry = GetUnit_Photometry;
  Hook_HasResting_Photometry = HasResting_Photometry;
  Hook_HasShutter_Photometry = HasShutter_Photometry;
  Hook_HasSpeed_Photometry = HasSpeed_Photometry;
  // The imaging link's own initialisation follows.
  InitImaging_Photometry();
}

void TracesToCreate_Photometry(bool& w1, bool& w2, bool& w3, bool& ratio, bool& ca) {
  const PhotometryParameters& p = *Params_Photometry;
  w1 = p.CreateW1;
  w2 = p.CreateW2;
  w3 = p.CreateW3;
  ratio = p.CreateRatio;
  ca = p.CreateCa;
}

double GetDeadTime_Photometry() { return Params_Photometry->DeadTime; }

bool HasResting_Photometry() { return Params_Photometry->Device >= 1 && Params_Photometry->Device <= 4; }

double GetResting_Photometry() { return HasResting_Photometry() ? Params_Photometry->Resting : 0.0; }

// Only devices 1 to 4 report a shutter, even when Shutter is set for another device.
bool HasShutter_Photometry() { return HasResting_Photometry() && Params_Photometry->Shutter != 0; }

bool HasSpeed_Photometry() { return Params_Photometry->Device == 3; }

// Copies up to eight characters of the stored unit.
void GetUnit_Photometry(StringRef unit) { Assign_Strings(unit, ConstStringRef(Params_Photometry->Unit, 8)); }

// Devices that are neither a voltage source nor a filter changer leave d unchanged.
void GetFilterDac_Photometry(StimChannelRecord& d) {
  const PhotometryParameters& p = *Params_Photometry;
  if (IsVoltageSource(p.Device)) {
    d.DacMode = 1;
    d.DacChannel = p.DacFilter;
    d.DacBit = 0;
    Assign_Strings(d.DacUnit, ConstStringRef("nm"));
  } else if (IsFilterChanger(p.Device)) {
    d.DacMode = 2;
    d.DacChannel = 0;
    d.DacBit = 0;
    d.DacUnit[0] = 0;
  }
}

void GetCameraDac_Photometry(StimChannelRecord& d) {
  const int16_t trigger = Params_Photometry->CameraTrigger;
  // Values below 11 are DAC channels. From 11 on, the value names digital bit trigger minus 11, so
  // the default 11 gives bit 0.
  if (trigger < 11) {
    d.DacMode = 1;
    d.DacChannel = trigger;
    d.DacBit = 0;
  } else {
    d.DacMode = 3;
    d.DacChannel = 0;
    d.DacBit = int16_t(trigger - 11);
  }
}

// Keeps the other bits of the current digital output and puts the position in bits 0 to 3. Device
// 3 also puts Speed x 16 in bits 4 to 6, so Speed 1 with position 5 sets 0x15 in the low seven
// bits; a Speed of 8 is masked away to 0.
uint16_t SutterPosToBits_Photometry(int16_t position) {
  const uint16_t s = GetDigitalOutState_Brio();
  const PhotometryParameters& p = *Params_Photometry;
  if (p.Device == 3)
    return uint16_t((s & ~0x7Fu) | (uint16_t(position) & 15u) | (uint16_t(p.Speed * 16) & 112u));
  return uint16_t((s & ~0x0Fu) | (uint16_t(position) & 15u));
}

double ArcSin_Photometry(double wavelength) {
  const double k = GratingK();
  double x = k != 0.0 ? wavelength / k : 0.0;
  // Beyond the grating's reach the arcsine has no value: the grating stops at
  // the end of its travel.
  if (!(x <= 1.0)) x = 1.0;
  if (x < -1.0) x = -1.0;
  return std::asin(x);
}

double WavelengthToVolts_Photometry(double wavelength) {
  const PhotometryParameters& p = *Params_Photometry;
  switch (p.Device) {
    case 1: {
      // With the monochromator defaults, 380 nm gives asin(380 / 1609.9) = 0.2383, times 2 pi =
      // 1.497, minus 1.82, divided by 0.0725 = -4.45 V, which lies within -10 to 10.
      double v = (ArcSin_Photometry(wavelength) * TwoPiBelow - p.FOffset) / p.FSlope;
      // A slope of 0 leaves no defined voltage: rest at the bottom of the range
      // rather than hand a DAC an invalid number.
      if (std::isnan(v)) v = p.MinVolt;
      if (p.MinVolt > v) return p.MinVolt;
      if (v > p.MaxVolt) return p.MaxVolt;
      return v;
    }
    // Linear-source defaults: 340 nm gives (340 - 450) x -0.021414 = 2.355 V.
    case 4: return (wavelength - p.FOffset) * p.FSlope;
    case 2:
    case 3: {
      // The wavelength is taken as a filter position: rounded, clamped to the int16 range, with 0
      // for non-finite input. The returned bit pattern is read as a signed 16-bit number.
      const double r = std::round(wavelength);
      const int16_t position = int16_t(int32_t(std::isfinite(r) ? std::clamp(r, -32768.0, 32767.0) : 0.0));
      return double(int16_t(SutterPosToBits_Photometry(position)));
    }
    // Kinds without a conversion pass the wavelength through unchanged.
    default: return wavelength;
  }
}

double VoltsToWavelength_Photometry(double volts) {
  const PhotometryParameters& p = *Params_Photometry;
  switch (p.Device) {
    case 1: return GratingK() * std::sin((volts * p.FSlope + p.FOffset) / TwoPiBelow);
    // Inverts case 4 of WavelengthToVolts_Photometry: 2.355 V gives 450 + 2.355 / -0.021414 = 340
    // nm.
    case 4: return p.FOffset + volts / p.FSlope;
    default: return volts;
  }
}

// Defaults to a no-op, so a call made before any assignment does nothing.
void (*Hook_SetDigMode_IOControls)(bool) = [](bool) {};
