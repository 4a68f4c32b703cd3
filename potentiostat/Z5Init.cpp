/*
 * Brings a Zento 50 into operation and checks that it is alive. The init routine opens the Brio
 * interface through InitInterface_Z5Init, loads defaults, and runs CheckAmplifier with the disk
 * amplifier active. CheckAmplifier measures the multiplexer gain through the hook, reads the
 * serial and version string, optionally reads the scale from EEPROM, loads the state and requires
 * a gain between 0.8 and 1.2. With a second amplifier, the ring is checked by the Zento 58 engine
 * on a Kova 6 board and by the same check otherwise, and then the disk is made active again.
 * firstError and message keep the first failure, while error carries the latest; MuxGain is shared
 * by the measurement and the range check.
 */
#include "potentiostat/Z5Init.h"

#include <cstring>

#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5Set_58.h"
#include "potentiostat/ZentoTypes.h"

namespace {

// Default hook: all readings are 0, so the gain is 0 and every amplifier counts as not responding.
void Silent(double& tenVolts, double& zeroVolts, double& rms) { tenVolts = zeroVolts = rms = 0.0; }

// Gain from the last MuxGainResponding_Z5Init call; nothing else in this file writes it.
double MuxGain = 0.0;

void Pause(double seconds) {
  SetWaitCursor_Mouse();
  Wait_VornBoards(seconds);
}

// With the ring active (AmplIndex 1), the ring's stored state and scale become live. Otherwise the
// scale and panel defaults are loaded.
void GetDefaults() {
  ZentoState& s = State_ZentoTypes;
  if (s.AmplIndex != 1) {
    LoadDefaults_Z5Scale();
    GetDefaultState_Z5Panel();
  } else {
    s = States_ZentoTypes[1];
    Scale_Z5Scale = Scales_Z5Scale[1];
  }
}

// Only the first match is replaced; no match leaves text unchanged.
void ReplaceFirst(StringRef text, ConstStringRef what, ConstStringRef by) {
  const int32_t at = Search_Strings(text, what, 0);
  if (at < 0) return;
  DelString_Strings(text, at, Length_Strings(what));
  Insert_Strings(text, by, at);
}

// The check of the active amplifier, its board selected.
uint8_t CheckAmplifier(StringRef message, uint8_t& firstError, uint8_t error, bool readScale) {
  ZentoState& s = State_ZentoTypes;
  s.Remote = true;
  s.CalibrationState = 1;
  Pause(1.0);
  if (!MuxGainResponding_Z5Init()) {
    // A silent amplifier is a failure whatever error came before.
    Error_ZentoTypes = NoMuxGain_ZentoTypes;
    error = Error_ZentoTypes;
    if (firstError == 0) {
      firstError = error;
      Assign_Strings(message, "Zento50_USB NOT responding! Please, check power and connections.");
    }
  }
  Pause(0.1);
  // The serial string and the scale are read only while Status_Brio reports nonzero.
  if (Status_Brio() != 0) {
    if (!ReadSerialString_Z5Panel()) {
      error = Error_ZentoTypes;
      if (firstError == 0) firstError = error;
      char text[256] = "Zento50_USB NOT responding (error ";
      char number[8] = {};
      // Turns the error code into decimal digits, reversed into the zeroed number buffer. Example:
      // 23 gives the digits '3','2' and then "23". A uint8_t needs at most 3 digits.
      int32_t n = error, i = 0;
      char digits[8];
      do {
        digits[i++] = char('0' + n % 10);
        n /= 10;
      } while (n > 0);
      for (int32_t k = 0; k < i; ++k) number[k] = digits[i - 1 - k];
      Concat_Strings(text, number);
      Concat_Strings(text, "). Please, check power and connections.");
      Assign_Strings(message, text);
      // Defaults are loaded and the check ends here, skipping the state load and the gain range
      // check.
      LoadDefaults_Z5Init();
      return error;
    }
    if (readScale) {
      char scaleMessage[256] = {};
      if (ReadScale_Z5EEPROM(Scale_Z5Scale, scaleMessage)) {
        s.CalibrationState = 2;
        // With two amplifiers, the scale just read is also stored in the active amplifier's slot.
        if (s.HasSecondAmpl) Scales_Z5Scale[s.AmplIndex == 1 ? 1 : 0] = Scale_Z5Scale;
      } else {
        error = NoScaleFile_ZentoTypes;
        if (firstError == 0) firstError = error;
        Assign_Strings(message, scaleMessage);
      }
    }
  }
  s.Remote = true;
  SetWaitCursor_Mouse();
  LoadTheState_Z5Panel();
  Wait_VornBoards(0.1);
  // Uses the gain measured at the start of this check. Example: 0.5 passes the 0.1 life test but
  // fails here.
  if (MuxGain < 0.8 || MuxGain > 1.2) {
    Error_ZentoTypes = MuxGainNotOK_ZentoTypes;
    error = MuxGainNotOK_ZentoTypes;
    if (firstError == 0) {
      firstError = error;
      Assign_Strings(message, "Zento50_USB malfunction: Mux-gain is unreasonable.");
    }
  }
  Pause(0.1);
  // Loads the state a second time, after a 0.1 s pause.
  LoadTheState_Z5Panel();
  return error;
}

}  // namespace

void (*Hook_MuxZeroAnd10V_Z5Measure)(double& tenVolts, double& zeroVolts, double& rms) = Silent;

// The gain is the step between the 0 V and 10 V readings per volt. Example: 10.2 and 0.2 give 1.0.
// Afterwards the multiplexer is set to the state's channel.
bool MuxGainResponding_Z5Init() {
  double ten = 0.0, zero = 0.0, rms = 0.0;
  Hook_MuxZeroAnd10V_Z5Measure(ten, zero, rms);
  MuxGain = (ten - zero) / 10.0;
  MuxChannel_Z5Set(State_ZentoTypes.Z5.MuxChannel);
  return MuxGain >= 0.1;
}

double MuxGain_Z5Init() { return MuxGain; }

bool InitInterface_Z5Init(uint8_t boardType, bool withAmplifier, bool initBoards) {
  // With an amplifier, board types 2 and 3 map the multiplexer ADC to channel 7, while only type 2
  // turns remapping on. Remapping is switched off while the interface opens.
  const bool mapMux = withAmplifier && (boardType == 2 || boardType == 3);
  const bool remap = withAmplifier && boardType == 2;
  Shutdown_Brio();
  SetRemap_Brio(false, false);
  const bool opened = InitInterface_Brio(boardType);
  // A failed open records the error, but the mapping and corrections are still set up.
  if (!opened) Error_ZentoTypes = BrioError_ZentoTypes;
  SetRemap_Brio(remap, false);
  if (mapMux)
    MapMuxAdc_Tavi44Interface(7, -1);
  else
    MapMuxAdc_Tavi44Interface(-1, -1);
  GetCorrections_ADMeasure(boardType, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                           SampleCorrection_ADMeasure);
  // The hardware is initialised and the state loaded only with an open interface, an amplifier and
  // initBoards.
  if (opened && withAmplifier && initBoards) {
    InitHardware_Z5Set();
    LoadTheState_Z5Panel();
  }
  return opened;
}

void LoadDefaults_Z5Init() {
  GetDefaults();
  LoadTheState_Z5Panel();
}

void FinishInitialization_Z5Init(bool assign, char letter) {
  if (assign) AssignVersion_Z5Panel(letter);
  // Remapping follows the board type only when Status_Brio reports 0.
  if (Status_Brio() == 0) SetRemap_Brio(State_ZentoTypes.BoardType == 2, false);
}

uint8_t InitializeAndCheckForLife_Z5Init(StringRef message, uint8_t& firstError, uint8_t& error, uint8_t boardType,
                                         bool readScale) {
  Pause(1.0);
  Pause(1.0);
  ZentoState& s = State_ZentoTypes;
  // The check begins with the disk amplifier, as at start-up. With the ring
  // active (a Zento 58's Kova board after its calibration, or chosen in the
  // window) the disk's check went to the ring's board: on a Zento 58 nothing
  // selected the Zento 51's EEPROM and its scale read as a CRC error.
  if (s.HasSecondAmpl && s.AmplIndex == 1) SetActiveAmpl_Z5Panel(0);
  // Results and the version letter are reset, so the version read during the check decides the
  // amplifier's identity.
  firstError = 0;
  error = 0;
  s.VersionLetter = 0;
  s.BoardType = boardType;
  SendToHardware_Z5Set = true;
  GetDefaults();
  Assign_Strings(message, "Zento50_USB initialized.");
  if (!InitInterface_Z5Init(boardType, true, true)) {
    firstError = error = Error_ZentoTypes;
    char text[256] = "Zento50_USB initialization failed: ";
    ErrorText_ZentoTypes(text);
    Assign_Strings(message, text);
    LoadDefaults_Z5Init();
    return error;
  }
  // The disk amplifier is checked first, with its board selected.
  error = CheckAmplifier(message, firstError, error, readScale);
  if (s.HasSecondAmpl) {
    // Remembers whether the disk had already failed, so that " RING" is appended only when the
    // first failure came from the ring (on non-Kova boards).
    const uint8_t e = firstError;
    SetActiveAmpl_Z5Panel(1);
    if (s.Z5.Kova6Board) {
      // The engine starts its own errors and message afresh; a disk that
      // failed keeps its first error and message.
      char ringMessage[256] = {};
      uint8_t ringFirst = 0, ringLast = 0;
      error = InitializeAndCheckForLife_Z5Set_58(ringMessage, ringFirst, ringLast, readScale);
      if (firstError == 0) {
        firstError = ringFirst;
        Assign_Strings(message, ringMessage);
      }
    } else {
      error = CheckAmplifier(message, firstError, error, readScale);
    }
    // The disk is selected again, and the generic name in the message is replaced by the model
    // name derived from the version letter.
    SetActiveAmpl_Z5Panel(0);
    VersionToName_Z5Panel(s.VersionLetter, s.AmplName);
    ReplaceFirst(message, "Zento50_USB", s.AmplName);
    if (firstError != 0 && e == 0 && !s.Z5.Kova6Board) Concat_Strings(message, " RING");
  }
  return error;
}
