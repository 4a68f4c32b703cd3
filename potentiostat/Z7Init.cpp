/*
 * Brings the amplifier into service in a fixed order: defaults, then the AD/DA interface, then a
 * check for life of the disk amplifier and, on a two-amplifier model, of the ring. Each check
 * measures the multiplexer gain through the installed gain hook, reads the identification (disk
 * only), takes the scale from the EEPROM or through the caller's file loader, and loads the state
 * into the hardware. firstError keeps the first failure and alone sets the message text; lastError
 * follows the newest failure and is what start-up returns. State_ZentoTypes, Scale_Z7Scale and
 * their per-amplifier arrays are the state every step reads and writes.
 */
#include "potentiostat/Z7Init.h"

#include <cstdio>
#include <cstring>

#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z7EEPROM.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/Z7SetDisk.h"
#include "potentiostat/Z7SetRing.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/IOBase.h"

char ScaleFileName_Z7Init[256] = {};
bool ScaleFileLoaded_Z7Init = false;
bool ScaleFromDisk_Z7Init = false;

namespace {

// The hook until the service installs its own: a gain of 0 is below the 0.1 that
// MuxGainResponding_Z7Init asks for, so without a real hook every check for life reports a silent
// amplifier.
double NoGain(int32_t, int32_t, double) { return 0.0; }

// The file loader's code for a file that does not exist; it triggers the fallback name in
// LoadScaleFile.
constexpr int32_t NoSuchFile = -43;

void WaitWithCursor(double seconds) {
  SetWaitCursor_Mouse();
  Wait_VornBoards(seconds);
}

// Index 1 of the amplifier pair is the ring; index 0 is the disk.
bool Ring() { return State_ZentoTypes.AmplIndex == 1; }

// Appends a number in decimal.
void AppendNumber(StringRef text, int32_t n) {
  char digits[16] = {};
  std::snprintf(digits, sizeof digits, "%d", int(n));
  Concat_Strings(text, digits);
}

// For the ring, the stored second-amplifier state and scale become the active ones. For the disk,
// the default scale replaces the active one but keeps the version letter and serial number already
// read, so later serialized file names and header checks still see the connected unit.
void Defaults() {
  if (Ring()) {
    State_ZentoTypes = States_ZentoTypes[1];
    Scale_Z7Scale = Scales_Z7Scale[1];
    return;
  }
  const char letter = Scale_Z7Scale.VersionLetter;
  char serial[sizeof Scale_Z7Scale.SerialNumber];
  std::memcpy(serial, Scale_Z7Scale.SerialNumber, sizeof serial);
  LoadDefaults_Z7Scale();
  Scale_Z7Scale.VersionLetter = letter;
  std::memcpy(Scale_Z7Scale.SerialNumber, serial, sizeof serial);
  GetDefaultState_Z7Panel();
}

// Turns a scale error number into the user's text; a number without its own case is shown with its
// value appended.
void ScaleMessage(int32_t error, StringRef message) {
  switch (error) {
    case 0: Assign_Strings(message, "Error not defined (\"no error\"."); break;
    case SerialConflict_ZentoTypes:
      Assign_Strings(message, "The Serial number in this SCALE file ");
      Concat_Strings(message, "does not match the connected Zento70 (");
      Concat_Strings(message, ConstStringRef(Scale_Z7Scale.SerialNumber, sizeof Scale_Z7Scale.SerialNumber - 1));
      Concat_Strings(message, ")!");
      break;
    case BoardVersionConflict_ZentoTypes: {
      Assign_Strings(message, "The board version in this SCALE file ");
      Concat_Strings(message, "does not match the connected Zento70 (");
      const char letter[2] = {Scale_Z7Scale.VersionLetter, 0};
      Concat_Strings(message, letter);
      Concat_Strings(message, ")!");
      break;
    }
    case VersionConflict_ZentoTypes: Assign_Strings(message, "Incompatible scale file !"); break;
    case WrongFileLength_ZentoTypes:
      Assign_Strings(message, "This is not a Zento70 scale file");
      Concat_Strings(message, " (file length mismatch).");
      break;
    case WrongFileID_ZentoTypes: Assign_Strings(message, "This is not a Zento70 scale file!"); break;
    default:
      Assign_Strings(message, "Unexpected error: ");
      AppendNumber(message, error);
      break;
  }
}

// Loads the scale file through fileProc: 0, 3 (none) or another error.
int32_t LoadScaleFile(StringRef message, int32_t& firstError, FileProc_Z7Init fileProc) {
  // One pass. First the serialized name in the folder of the last path; on -43 the name is rebuilt
  // in the folder ExtendFileName_IOBase gives for ":SCALE.ZN7". A scale from that fallback still
  // loads but leaves CalibrationState at 1, so only the first name can mark the unit calibrated
  // (2). A failed fallback restores the first name.
  const auto attempt = [&](bool locate) -> int32_t {
    State_ZentoTypes.CalibrationState = 1;
    SerializedName_Z7Files(ScaleFileName_Z7Init, "SCALE.ZN7");
    char first[256] = {};
    Assign_Strings(first, ScaleFileName_Z7Init);
    uint8_t* address = nullptr;
    int32_t size = -1;
    int32_t error = fileProc(StringRef(ScaleFileName_Z7Init, 255), address, size, locate);
    bool calibrated = true;
    if (error == NoSuchFile) {
      ExtendFileName_IOBase(":SCALE.ZN7", ScaleFileName_Z7Init);
      SerializedName_Z7Files(ScaleFileName_Z7Init, "SCALE.ZN7");
      address = nullptr;
      size = -1;
      error = fileProc(StringRef(ScaleFileName_Z7Init, 255), address, size, false);
      calibrated = false;
      if (error != 0) {
        Assign_Strings(ScaleFileName_Z7Init, first);
        return NoScaleFile_ZentoTypes;
      }
    } else if (error != 0) {
      return NoScaleFile_ZentoTypes;
    }
    // A zero return without data breaks the loader's contract; it becomes firstError even if an
    // earlier error was recorded.
    if (address == nullptr || size < 0) {
      firstError = UserFunction_ZentoTypes;
      Assign_Strings(message, "fatal error in user function");
      return UserFunction_ZentoTypes;
    }
    const int32_t result = TakeScale_Z7Init(address, size, message);
    if (result == 0 && calibrated) State_ZentoTypes.CalibrationState = 2;
    return result;
  };
  // First without asking the user. Only the disk amplifier gets a second pass, with the path
  // cleared, in which the user may locate the file.
  int32_t result = attempt(false);
  if (result == NoScaleFile_ZentoTypes && !Ring()) {
    ScaleFileName_Z7Init[0] = 0;
    result = attempt(true);
  }
  // The missing-file text is set only when nothing failed earlier, so the first error keeps the
  // message.
  if (result == NoScaleFile_ZentoTypes && firstError == 0) {
    firstError = NoScaleFile_ZentoTypes;
    Assign_Strings(message, "No SCALE file loaded.");
  }
  return result;
}

// lastError always takes the newest code; the message and firstError change only for the first
// one.
void NoteError(int32_t code, int32_t& firstError, int32_t& lastError, StringRef message, const char* text) {
  lastError = code;
  if (firstError == 0) {
    firstError = code;
    Assign_Strings(message, ConstStringRef(text, int32_t(std::strlen(text))));
  }
}

// The check for life of the active amplifier.
void CheckForLife(StringRef message, int32_t& firstError, int32_t& lastError, bool loadScale,
                  FileProc_Z7Init fileProc) {
  Initialized_Z7Panel = true;
  State_ZentoTypes.Remote = true;
  State_ZentoTypes.CalibrationState = 1;
  WaitWithCursor(1.0);
  if (!MuxGainResponding_Z7Init()) {
    // A silent amplifier is an error of its own, so that a failed check can
    // never end as success whatever the steps after it find.
    Error_ZentoTypes = NoMuxGain_ZentoTypes;
    NoteError(Error_ZentoTypes, firstError, lastError, message,
              "Zento70 NOT responding! Please, check power and connections.");
  }
  WaitWithCursor(0.1);
  // Identification and scale need an open interface; with it closed only the state load and the
  // gain check below run.
  if (Status_Brio() != Closed_Brio) {
    // The ring skips the identification read, since ReadSerialString_Z7Panel reads it as the disk
    // for both amplifiers. A failed read loads defaults and ends this check, with the read's error
    // in lastError and in the message.
    if (!Ring() && !ReadSerialString_Z7Panel()) {
      lastError = Error_ZentoTypes;
      Assign_Strings(message, "Zento70 NOT responding (error ");
      AppendNumber(message, lastError);
      Concat_Strings(message, "). Please, check power and connections.");
      LoadDefaults_Z7Init();
      return;
    }
    if (loadScale) {
      if (IsReadTarget_Z7EEPROM()) {
        // The EEPROM read empties its text on success: it gets a text of its
        // own, so that a good read keeps the check's message.
        char text[256] = {};
        if (ReadScale_Z7EEPROM(text)) {
          ScaleFileLoaded_Z7Init = true;
          State_ZentoTypes.CalibrationState = 2;
        } else {
          lastError = NoScaleFile_ZentoTypes;
          Assign_Strings(message, text);
        }
      } else {
        // firstError and its text are set inside LoadScaleFile; here only lastError follows a
        // nonzero result.
        const int32_t result = LoadScaleFile(message, firstError, fileProc);
        if (result != 0) lastError = result;
      }
    }
  }
  State_ZentoTypes.Remote = true;
  Initialized_Z7Panel = true;
  SetWaitCursor_Mouse();
  // Loaded before the measurement so that the gain is taken with the configured state in the
  // hardware.
  LoadTheState_Z7Panel();
  WaitWithCursor(1.0);
  const double gain = MuxGain_Z7Init();
  // A live path is near unity: 0.95 passes, while 1.3 or 0.5 is noted as a malfunction.
  if (gain < 0.8 || gain > 1.2) {
    Error_ZentoTypes = MuxGainNotOK_ZentoTypes;
    NoteError(MuxGainNotOK_ZentoTypes, firstError, lastError, message,
              "Zento70 malfunction: Mux-gain is unreasonable.");
  }
  WaitWithCursor(0.1);
  LoadTheState_Z7Panel();
}

}  // namespace

GainProc_Z7Init Hook_Gain_ZentoMeasure = NoGain;

// Resets the scale file name and flags and clears SendToHardware_Z7Set before each module's start;
// InitializeAndCheckForLife_Z7Init sets it again.
void InitAllModules_Z7Init() {
  ScaleFileName_Z7Init[0] = 0;
  ScaleFileLoaded_Z7Init = false;
  ScaleFromDisk_Z7Init = false;
  SendToHardware_Z7Set = false;
  InitModule_ZentoTypes();
  InitModule_Z7Set();
  InitModule_Z7Scale();
  InitModule_Z7Panel();
}

// Routes the disk multiplexer to channel 0, the ring multiplexer to 9 and the ring path on only
// for the ring, waits 20 ms, then measures from the stimulus DA to the multiplexer AD at 1 V
// through the hook. The routing is put back from the state's fields in reverse order.
double MuxGain_Z7Init() {
  const ZentoState& s = State_ZentoTypes;
  MuxChannel_Z7SetDisk(0);
  RingMuxChannel_Z7SetRing(9);
  RingMuxPathOn_Z7Set(Ring());
  Wait_VornBoards(0.02);
  const double gain = Hook_Gain_ZentoMeasure(s.StimDac, s.MuxAdc, 1.0);
  RingMuxPathOn_Z7Set(s.Z7.RingMuxPathOn);
  RingMuxChannel_Z7SetRing(s.Z7.RingMuxChannel);
  MuxChannel_Z7SetDisk(s.Z7.DiskMuxChannel);
  return gain;
}

bool MuxGainResponding_Z7Init() { return MuxGain_Z7Init() >= 0.1; }

// The size must equal GetScaleFileSize_Z7Files: 640 on a two-amplifier model, 316 otherwise. The
// image fills the active amplifier's slot and becomes the active scale. On failure,
// Error_ZentoTypes, set here or by the header check, picks the message.
int32_t TakeScale_Z7Init(const uint8_t* data, int32_t size, StringRef message) {
  bool swap = false;
  if (size != GetScaleFileSize_Z7Files()) {
    Error_ZentoTypes = WrongFileLength_ZentoTypes;
  } else if (CheckScaleHeader_Z7Files(data, swap)) {
    const int32_t active = Ring() ? 1 : 0;
    FileToScale_Z7Files(data, Scales_Z7Scale[active], swap);
    Scale_Z7Scale = Scales_Z7Scale[active];
    ScaleFileLoaded_Z7Init = true;
    return 0;
  }
  ScaleMessage(Error_ZentoTypes, message);
  return Error_ZentoTypes;
}

// Closes and reopens with remapping off, then remaps only a Tavi900 with amplifier and maps the
// multiplexer input to AD 7 for a Tavi900 or Tavi44 with amplifier. Corrections are read even when
// opening failed; the state is loaded only when the interface opened and both flags ask for it.
bool InitInterface_Z7Init(uint8_t boardType, bool withAmplifier, bool loadState) {
  Shutdown_Brio();
  SetRemap_Brio(false, false);
  const bool open = InitInterface_Brio(boardType);
  if (!open) Error_ZentoTypes = BrioError_ZentoTypes;
  const bool remap = withAmplifier && boardType == Tavi900_Brio;
  SetRemap_Brio(remap, remap);
  if ((boardType == Tavi900_Brio || boardType == Tavi44_Brio) && withAmplifier)
    MapMuxAdc_Tavi44Interface(7, -1);
  else
    MapMuxAdc_Tavi44Interface(-1, -1);
  GetCorrections_ADMeasure(boardType, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                           SampleCorrection_ADMeasure);
  if (open && withAmplifier && loadState) {
    InitFree_Z7Set();
    LoadTheState_Z7Panel();
  }
  return open;
}

void FinishInitialization_Z7Init(bool assign, char letter) {
  if (assign) AssignVersion_Z7Panel(letter);
  // With the interface closed, the remap follows the stored board type alone.
  if (Status_Brio() == Closed_Brio) SetRemap_Brio(State_ZentoTypes.BoardType == Tavi900_Brio, false);
}

void LoadDefaults_Z7Init() {
  Defaults();
  LoadTheState_Z7Panel();
}

int32_t InitializeAndCheckForLife_Z7Init(StringRef message, int32_t& firstError, int32_t& lastError,
                                         uint8_t boardType, bool loadScale, FileProc_Z7Init fileProc) {
  for (int32_t i = 0; i < 2; ++i) WaitWithCursor(1.0);
  SetWaitCursor_Mouse();
  firstError = lastError = 0;
  Initialized_Z7Panel = false;
  ZentoState& s = State_ZentoTypes;
  // Letter 0 is outside every range, so ADBoardToVersion_Z7Panel gives the board's default: 'I'
  // for board type 3, 'F' otherwise.
  s.VersionLetter = 0;
  ADBoardToVersion_Z7Panel(boardType, s.VersionLetter);
  s.BoardType = boardType;
  SendToHardware_Z7Set = true;
  ScaleFileLoaded_Z7Init = false;
  ScaleFileName_Z7Init[0] = 0;
  Defaults();
  Assign_Strings(message, "Zento70 initialized.");
  if (InitInterface_Z7Init(boardType, true, true)) {
    CheckForLife(message, firstError, lastError, loadScale, fileProc);
    if (State_ZentoTypes.HasSecondAmpl) {
      // e records whether the disk check was clean, so " RING" is added only when the first
      // failure came from the ring's check.
      const int32_t e = firstError;
      SetActiveAmpl_Z7Panel(1);
      CheckForLife(message, firstError, lastError, loadScale, fileProc);
      SetActiveAmpl_Z7Panel(0);
      char name[16] = {};
      VersionToName_Z7Panel(State_ZentoTypes.VersionLetter, name);
      Assign_Strings(State_ZentoTypes.AmplName, name);
      // "Zento70" has '0' at index 6, which takes the model digit. For example, name "Zento74"
      // turns "Zento70 initialized." into "Zento74 initialized."
      const char* at = std::strstr(message.Chars, "Zento70");
      if (at != nullptr) message.Chars[(at - message.Chars) + 6] = name[6];
      if (firstError != 0 && e == 0) Concat_Strings(message, " RING");
    }
  } else {
    // The interface did not open: both errors take Error_ZentoTypes, its text is appended to the
    // message, and defaults are loaded.
    firstError = lastError = Error_ZentoTypes;
    Assign_Strings(message, "Zento70 initialization failed: ");
    ErrorText_ZentoTypes(message);
    LoadDefaults_Z7Init();
  }
  return lastError;
}
