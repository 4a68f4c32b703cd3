/*
 * Switches ModSound's tone hook between three sets of start, off and is-on procedures: silence,
 * the Sono3Device tone and the Tavi44Interface control outputs. Install_SoundDevices first stops
 * any tone. It then prepares the chosen device and, only on success, records the kind and
 * redirects the hook. Every failure falls back to the silent set, so SoundKind_SoundDevices and
 * the hook always agree. InitModule_SoundDevices registers the availability and install hooks for
 * the configuration, and Shutdown_SoundDevices silences the output and closes the interface
 * device.
 */
#include "daq/SoundDevices.h"

#include "appenv/Alert.h"
#include "appenv/ModSound.h"
#include "daq/Tavi44Interface.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "storage/Sono3Device.h"

uint8_t SoundKind_SoundDevices = None_SoundKind;

namespace {

// Button numbers as Choice_Alert returns them. They are also passed as its default, which is what
// a headless run picks.
constexpr int32_t AbortButton = 2;
constexpr int32_t RetryButton = 3;

// ---- none ----

bool NoneStart(double, double) { return true; }
void NoneOff() {}
bool NoneIsOn() { return false; }

void InstallNone()
{
  SoundKind_SoundDevices = None_SoundKind;
  Redirect_ModSound(NoneStart, NoneOff, NoneIsOn);
}

// Silences the hook before the dialog appears and always returns false, so install branches can
// return its result directly.
bool Fail(ConstStringRef message)
{
  InstallNone();
  OK_Alert(message);
  return false;
}

// ---- Sono 3 ----

void Sono3Detached() { WriteAlertLine_TermIO("Sono 3 was removed from USB !"); }

bool Sono3Start(double frequency, double volume)
{
  char message[256] = "";
  // An unopened or detached device is initialised again on the next start; Sono3Detached only logs
  // the removal.
  if (!IsOpen_Sono3Device() && !Initialize_Sono3Device(Sono3Detached, message)) {
    OK_Alert(message);
    return false;
  }
  bool on = false;
  if (!SetTone_Sono3Device(frequency, volume, 0, 0, on)) {
    OK_Alert("Sono 3: the tone could not be set.");
    return false;
  }
  return true;
}

void Sono3Off()
{
  bool on = false;
  // Does nothing while the device is closed, so switching off never reopens it.
  if (IsOpen_Sono3Device()) SetTone_Sono3Device(0.0, 0.0, 0, 0, on);
}

bool Sono3IsOn() { return IsOn_Sono3Device(); }

// ---- Tavi 4+4 ----

bool TaviStart(double frequency, double volume)
{
  // Start never opens the device itself; only installation does, so a device closed later makes
  // every start fail.
  if (!DeviceIsOpen_Tavi44Interface()) return false;
  const int32_t status = SoundOn_Tavi44Interface(frequency, volume);
  // Status 0 is success. Other statuses are only logged to the terminal, never shown in a dialog.
  if (status == 0) return true;
  char message[256] = "Tavi 4+4 error: ";
  char text[200];
  GetErrorText_Tavi44Interface(status, text);
  Concat_Strings(message, text);
  WriteAlertLine_TermIO(message);
  return false;
}

void TaviOff() { SoundOff_Tavi44Interface(); }
bool TaviIsOn() { return SoundIsOn_Tavi44Interface(); }

// Opens the Tavi 4+4 for sound, asking Retry or Abort while it fails.
// Nobody can answer headless: a question without a scripted answer is
// retried once and then answered "Abort", so start-up goes on.
bool OpenTaviForSound()
{
  // Marks an earlier unanswered headless failure: the first one defaults to Retry, the second
  // defaults to Abort, so the loop ends after two attempts.
  bool retriedUnanswered = false;
  while (!DeviceIsOpen_Tavi44Interface()) {
    // Start index 0 and mode 3: FindDevice compares against the requested serial with
    // EqualDeviceNumbers, or takes any device when none is requested.
    const int32_t status = Open_Tavi44Interface(0, 3);
    // Status 0 alone is not enough; the device handle must also exist.
    if (status == 0 && DeviceIsOpen_Tavi44Interface()) break;
    char message[256] = "Initializing Sound - Tavi 4+4 error: ";
    char text[200];
    GetErrorText_Tavi44Interface(status, text);
    Concat_Strings(message, text);
    const bool unanswered = Scripted_UiResponder() && PendingAnswers_UiResponder() == 0;
    const bool giveUp = unanswered && retriedUnanswered;
    if (giveUp) WriteAlertLine_TermIO("Initializing Sound - Tavi 4+4: no answer to \"Retry\", \"Abort\" taken.");
    const int32_t button = Choice_Alert(message, "", "Abort", "Retry", giveUp ? AbortButton : RetryButton);
    if (unanswered) retriedUnanswered = true;
    // Any button other than Retry, including a dialog that was closed, gives up.
    if (button != RetryButton) return false;
  }
  return true;
}

// Adapters with the hooks' int32_t signature, so the configuration reaches this module's
// procedures.
bool AvailableHook(int32_t kind) { return Available_SoundDevices(kind); }
bool InstallHook(int32_t kind) { return Install_SoundDevices(kind); }

}  // namespace

void InitModule_SoundDevices()
{
  SoundKind_SoundDevices = None_SoundKind;
  Hook_Available_SoundDevices = AvailableHook;
  Hook_Install_SoundDevices = InstallHook;
}

bool Available_SoundDevices(int32_t kind)
{
  switch (kind) {
    case None_SoundKind: return true;
    // The system sound is never offered; choosing it anyway fails in Install_SoundDevices with an
    // alert.
    case System_SoundKind: return false;
    case Sono3_SoundKind: return Active_Sono3Device();
    case Tavi44_SoundKind: return Active_Tavi44Interface();
    default: return false;
  }
}

bool Install_SoundDevices(int32_t kind)
{
  // Stops the current tone before the hook is rerouted, so the old device is not left sounding.
  Off_ModSound();
  switch (kind) {
    case None_SoundKind:
      InstallNone();
      return true;
    case System_SoundKind:
      return Fail("No system sound for CARBON !");
    case Sono3_SoundKind: {
      char message[256] = "";
      if (!Initialize_Sono3Device(Sono3Detached, message)) return Fail(message);
      // The kind is recorded only after the device initialised.
      SoundKind_SoundDevices = Sono3_SoundKind;
      Redirect_ModSound(Sono3Start, Sono3Off, Sono3IsOn);
      return true;
    }
    case Tavi44_SoundKind:
      // Given up: no sound at all rather than the system sound this program
      // does not have, so that the configuration and the hook agree.
      if (!OpenTaviForSound()) {
        InstallNone();
        return false;
      }
      SoundKind_SoundDevices = Tavi44_SoundKind;
      Redirect_ModSound(TaviStart, TaviOff, TaviIsOn);
      return true;
    default:
      return Fail("Unknown Sound Device specified!");
  }
}

void Shutdown_SoundDevices()
{
  Off_ModSound();
  // The device is closed only when it is still open; the tone is switched off before closing.
  if (DeviceIsOpen_Tavi44Interface()) {
    SoundOff_Tavi44Interface();
    Close_Tavi44Interface();
  }
  SoundKind_SoundDevices = None_SoundKind;
}

void PeriodicTask_SoundDevices() { PeriodicTask_Sono3Device(); }
