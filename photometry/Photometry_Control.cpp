// Setting the light source between sweeps: by hand from the window and by
// the "Photometry" protocol event. Every change goes out through the I/O
// controls and is followed by the settling time.
#include <cmath>
#include <cstdio>

#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5Types.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryInternal.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"

// Drives the light source between sweeps: a voltage-driven monochromator for Device 1 or 4, or a
// digitally positioned filter changer for Device 2 or 3. A wavelength is converted to volts,
// clamped to MinVolt..MaxVolt, kept in FilterDac_Photometry and written to the DacFilter output.
// Filter positions and shutter states go out as digital words. ExecuteEvent_Photometry applies a
// protocol event in a fixed order: speed, resting value, move to rest, shutter, then wavelength.
// FilterDac_Photometry holds the last volts sent to the filter DAC, and ShutterOpen_Photometry
// holds the shutter state that the digital word encodes.
double FilterDac_Photometry = 0.0;
bool ShutterOpen_Photometry = false;

namespace {

PhotometryParameters& P() { return *Params_Photometry; }
bool VoltageSource() { return P().Device == 1 || P().Device == 4; }
bool FilterChanger() { return P().Device == 2 || P().Device == 3; }

// Builds one terminal alert line from up to three parts, each passed through Text_Photometry;
// callers put the device title in the middle part.
void AlertLine(const char* a, const char* b = "", const char* c = "") {
  char line[128] = "";
  Assign_Strings(line, Text_Photometry(a));
  Concat_Strings(line, Text_Photometry(b));
  Concat_Strings(line, Text_Photometry(c));
  WriteAlertLine_TermIO(ConstStringRef(line));
}

void Unscaled(int32_t dac) {
  if (dac < 0 || dac > 7) return;
  IO_Digitizer.daChannels[dac].factor = 1.0;
  IO_Digitizer.daChannels[dac].offset = 0.0;
}

// The trigger output of the configuration: 1 a DAC, 3 a digital line.
uint8_t TriggerMode() { return Settings_Setup.TestTrigMode; }
int32_t TriggerDac() { return Settings_Setup.TestTrigChannel; }
int32_t TriggerLine() { return Settings_Setup.TestTrigBit; }
int32_t StimDac() { return State_K5Types.StimDac; }

// Rounds to the nearest integer and clamps to the int16 range. For example, 2.5 gives 3, 40000
// gives 32767, and NaN or infinity gives 0.
int16_t RoundedPosition(double value) {
  const double r = std::round(value);
  return int16_t(std::isfinite(r) ? std::fmax(-32768.0, std::fmin(32767.0, r)) : 0.0);
}

}  // namespace

void ResetDacs_Photometry() { Hook_SetDac_IOControls(P().DacFilter, FilterDac_Photometry); }

// Derives the wavelength from the volts actually set, so the display shows the clamped value
// rather than the one requested.
void UpdateWavelength_Photometry() { P().WaveLength0 = VoltsToWavelength_Photometry(FilterDac_Photometry); }

void ShowWavelength_Photometry() {
  UpdateWavelength_Photometry();
  RedrawItem_Photometry(ItemWavelength_Photometry);
}

// WaveLength0 keeps the requested value here. Only the DAC voltage is clamped; for example, a
// request needing 5.3 V with MaxVolt 5.0 sends 5.0.
void SetWavelength_Photometry() {
  double v = WavelengthToVolts_Photometry(P().WaveLength0);
  if (v < P().MinVolt) v = P().MinVolt;
  if (v > P().MaxVolt) v = P().MaxVolt;
  FilterDac_Photometry = v;
  ResetDacs_Photometry();
  ReadAndDisplayAD_Photometry(true);
  RedrawItem_Photometry(ItemFilterDac_Photometry);
}

// Used when the voltage itself was edited: the volts already stored go out, and the wavelength is
// recomputed from them.
void SetFilterDac_Photometry() {
  ResetDacs_Photometry();
  ReadAndDisplayAD_Photometry(true);
  ShowWavelength_Photometry();
}

bool InitFilterDac_Photometry() {
  const char* title = TitleText_Photometry();
  if (FilterChanger()) {
    if (TriggerMode() == 3 && TriggerLine() >= 0 && TriggerLine() <= 7) {
      char number[8];
      std::snprintf(number, sizeof number, "%3d", TriggerLine());
      AlertLine(" ## ", title, ": Digital port used for Trigger-out ## ");
      AlertLine(" ## ", title, ": uses digital lines 0 to 7         ## ");
      AlertLine(" ##       Trigger-out is digital line", number, "    ## ");
      return false;
    }
    return true;
  }
  if (VoltageSource()) {
    if (P().DacFilter == StimDac()) {
      AlertLine(" ## ", title, "-DAC used for Stim-DAC ## ");
      return false;
    }
    if (TriggerMode() == 1 && TriggerDac() == P().DacFilter) {
      AlertLine(" ## ", title, "-DAC used for Trigger-DAC ## ");
      return false;
    }
    Unscaled(P().DacFilter);
  }
  return true;
}

// Returns early when nothing changed. Otherwise the old DAC is set to 0 V first so it stops
// driving the source. If the new choice fails the checks, DacFilter reverts to the previous
// number.
void ChangeFilterDac_Photometry(int16_t previous) {
  const int16_t chosen = P().DacFilter;
  if (chosen == previous) return;
  Hook_SetDac_IOControls(previous, 0.0);
  if (InitFilterDac_Photometry()) {
    ResetDacs_Photometry();
    ReadAndDisplayAD_Photometry(true);
    ShowWavelength_Photometry();
  } else {
    P().DacFilter = previous;
  }
}

// A clash with the stim DAC, the monochromator DAC, or a filter changer's digital port (trigger 11
// or higher) is rejected. A clash with the trigger DAC in mode 1 is resolved by switching the test
// trigger off, and checking continues.
bool ChangeCameraTrigger_Photometry() {
  const int16_t trigger = P().CameraTrigger;
  if (trigger == StimDac()) {
    OK_Alert(ConstStringRef(" ## Camera Trigger already used for Stim-DAC ## "));
    return false;
  }
  if (TriggerMode() == 1 && TriggerDac() == trigger) {
    OK_Alert(ConstStringRef(" ## Camera Trigger used for Trigger-DAC, Trigger-DAC deactivated ## "));
    Settings_Setup.TestTrigMode = 0;
  }
  if (VoltageSource() && trigger == P().DacFilter) {
    OK_Alert(ConstStringRef(" ## Camera Trigger conflicts with DAC used for Monochromator ## "));
    return false;
  }
  if (FilterChanger() && trigger >= 11) {
    char text[96] = " ## ";
    Concat_Strings(text, Text_Photometry(TitleText_Photometry()));
    Concat_Strings(text, ConstStringRef(": Digital port used for Filter device ## "));
    OK_Alert(ConstStringRef(text));
    return false;
  }
  if (trigger >= 0 && trigger <= 7) Unscaled(trigger);
  return true;
}

void SetSpeedAndFilterPos_Photometry() {
  Hook_SetDigs_IOControls(SutterPosToBits_Photometry(P().FilterPos));
  Wait_VornBoards(P().DeadTime);
}

void DoSetFilterPos_Photometry() {
  SetSpeedAndFilterPos_Photometry();
  RedrawItem_Photometry(ItemFilterPos_Photometry);
}

// Shutter kind 1 writes one of two fixed words. Kind 2 reads the present digital output and
// changes only bit 7 (0x80), keeping the other lines such as the filter bits. Any other kind
// writes nothing and skips the wait.
void SetShutter_Photometry() {
  switch (P().Shutter) {
    case 1: Hook_SetDigs_IOControls(ShutterOpen_Photometry ? 170 : 172); break;
    case 2: {
      const uint16_t word = GetDigitalOutState_Brio();
      Hook_SetDigs_IOControls(ShutterOpen_Photometry ? uint16_t(word | 0x80u) : uint16_t(word & ~0x80u));
      break;
    }
    default: return;
  }
  Wait_VornBoards(P().DeadTime);
}

void OpenShutter_Photometry() {
  ShutterOpen_Photometry = true;
  SetShutter_Photometry();
  RedrawItem_Photometry(ItemShutterOpen_Photometry);
}

void CloseShutter_Photometry() {
  ShutterOpen_Photometry = false;
  SetShutter_Photometry();
  RedrawItem_Photometry(ItemShutterOpen_Photometry);
}

// Resting is a filter position on changers, rounded so 3.6 gives 4, and a wavelength on voltage
// sources.
void DoSetResting_Photometry() {
  if (FilterChanger()) {
    P().FilterPos = RoundedPosition(P().Resting);
    DoSetFilterPos_Photometry();
  } else if (VoltageSource()) {
    P().WaveLength0 = P().Resting;
    SetWavelength_Photometry();
    RedrawItem_Photometry(ItemWavelength_Photometry);
  }
}

void SetResting_Photometry() {
  // Devices outside 1..4 are left untouched. Moving to rest always ends with the shutter closed.
  if (P().Device < 1 || P().Device > 4) return;
  DoSetResting_Photometry();
  RedrawItem_Photometry(ItemResting_Photometry);
  CloseShutter_Photometry();
}

void ExecuteEvent_Photometry(const ProtocolEventRecord* event) {
  if (event == nullptr || P().Device < 1 || P().Device > 4) return;
  const ProtPhotometryParams& e = event->P.Photometry;
  // Speed is applied only for Device 3.
  if (e.SpeedGiven && P().Device == 3) {
    P().Speed = int16_t(e.Speed);
    RedrawItem_Photometry(ItemSpeed_Photometry);
  }
  // The new resting value is stored before SetRest is checked, so an event carrying both moves to
  // the new value.
  if (e.RestGiven) {
    P().Resting = e.Rest;
    RedrawItem_Photometry(ItemResting_Photometry);
  }
  if (e.SetRest) SetResting_Photometry();
  // Close takes precedence over Open. This step follows SetRest, which closes the shutter, so Open
  // can reopen it within the same event.
  if (HasShutter_Photometry()) {
    if (e.Close)
      CloseShutter_Photometry();
    else if (e.Open)
      OpenShutter_Photometry();
  }
  // Applied last so it overrides the resting position. On a filter changer the value is a position
  // number, rounded like Resting.
  if (e.WavelengthGiven) {
    if (FilterChanger()) {
      P().FilterPos = RoundedPosition(e.Wavelength);
      DoSetFilterPos_Photometry();
    } else {
      P().WaveLength0 = e.Wavelength;
      SetWavelength_Photometry();
      RedrawItem_Photometry(ItemWavelength_Photometry);
    }
  }
}
