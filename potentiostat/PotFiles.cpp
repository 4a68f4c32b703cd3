/*
 * Loads and saves the potentiostat's state file and its scale file, or the scale record in the
 * amplifier's EEPROM, and asks the user what to do when that fails. The loaders read the whole
 * file into the Z7Files buffer, check its header and convert it into State_ZentoTypes or into
 * Scales_Z7Scale and Scale_Z7Scale. On failure they loop: the user picks Exit, Continue or Find,
 * and Find reopens a file dialog that writes a new path into the name global before the next pass.
 * The savers convert the live records into the same buffer and write it out.
 * StateFileName_PotFiles and ScaleFileName_Z7Init carry the current paths between calls, and the
 * Ask* functions put a serialized default name there before the dialog opens.
 */
#include "potentiostat/PotFiles.h"

#include <cstring>

#include "appenv/Alert.h"
#include "platform/sys/SysServices.h"
#include "potentiostat/Z7EEPROM.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/FileSelect.h"
#include "storage/IOBytes.h"

// Path of the state file. InitModule empties it, and a Find answer overwrites it so the next loop
// pass reads the newly chosen file.
char StateFileName_PotFiles[256] = {};
// Set only after a state header passed its check. Each load starts by clearing it, so every
// failure path leaves it false.
bool StateFileLoaded_PotFiles = false;

namespace {

// Wraps a C string as ConstStringRef with its strlen length; the terminator is not counted.
ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

void Append(StringRef text, const char* more) { Concat_Strings(text, Text(more)); }

// "Find "<name>" to load:"
void FindPrompt(ConstStringRef name, StringRef prompt) {
  Assign_Strings(prompt, "Find \"");
  Concat_Strings(prompt, name);
  Append(prompt, "\" to load:");
}

// name is in and out: the prompt and the dialog start from the current path, and on TRUE it holds
// the path the user chose.
bool OpenDialog(StringRef name, const char* filter) {
  char prompt[300] = {};
  FindPrompt(name, prompt);
  return Select_FileSelect(name, Text(filter), ModeOpen_FileSelect | ModeKeepFolder_FileSelect, prompt);
}

void ErrorLoading(ConstStringRef name, StringRef message) {
  Assign_Strings(message, "Error loading \"");
  Concat_Strings(message, name);
  Append(message, "\" file!");
}

// What the user does about a file that failed: 1 Exit, 2 Continue, 3 Find.
int32_t AskAbout(StringRef message, const char* question, bool withExit) {
  Append(message, LF_Alert);
  Append(message, question);
  Beep_Alert();
  return Choice_Alert(message, Text(withExit ? "Exit" : ""), "Continue", "Find", 3);
}

// Loads name whole into the family's buffer: at most limit bytes.
bool LoadWhole(ConstStringRef name, int32_t limit, int32_t& size) {
  // size is in and out: the byte limit on entry and the count read on return, which the scale
  // loader compares with the expected size.
  size = limit;
  return LoadFile_IOBytes(name, nullptr, size, GetBufferAdr_Z7Files());
}

// Builds the text for the error code left by the scale header check. The serial number is taken as
// its fixed field less the last byte, so it needs no terminator.
void ScaleError(int32_t error, StringRef message) {
  switch (error) {
    case SerialConflict_ZentoTypes:
      Assign_Strings(message, "The Serial number in this SCALE file ");
      Append(message, "does not match the connected Zento70 (");
      Concat_Strings(message, ConstStringRef(Scale_Z7Scale.SerialNumber, sizeof Scale_Z7Scale.SerialNumber - 1));
      Append(message, ")!");
      break;
    case BoardVersionConflict_ZentoTypes: {
      Assign_Strings(message, "The board version in this SCALE file ");
      Append(message, "does not match the connected Zento70 (");
      const char letter[2] = {Scale_Z7Scale.VersionLetter, 0};
      Append(message, letter);
      Append(message, ")!");
      break;
    }
    case VersionConflict_ZentoTypes: Assign_Strings(message, "Incompatible scale file !"); break;
    case WrongFileID_ZentoTypes: Assign_Strings(message, "This is not a Zento70 scale file!"); break;
    default: Assign_Strings(message, "Unknown error in SCALE file."); break;
  }
}

// With two amplifiers, the live scale is first copied into its own slot of Scales_Z7Scale, so the
// image built from that array holds the latest edits. The byte count is the model's scale file
// size.
bool SaveScaleImage() {
  int32_t count = GetScaleFileSize_Z7Files();
  const bool two = State_ZentoTypes.HasSecondAmpl;
  if (two) Scales_Z7Scale[State_ZentoTypes.IsSecondAmpl ? 1 : 0] = Scale_Z7Scale;
  ScaleToFile_Z7Files(two ? Scales_Z7Scale[0] : Scale_Z7Scale, GetBufferAdr_Z7Files());
  return SaveFile_IOBytes(ScaleFileName_Z7Init, nullptr, count, GetBufferAdr_Z7Files());
}

}  // namespace

bool LoadStateFile_PotFiles(bool complain, bool withExit) {
  // Cleared before the first attempt so that any return other than a good header leaves it false.
  StateFileLoaded_PotFiles = false;
  for (;;) {
    char message[512] = {};
    int32_t size = 0;
    bool swap = false;
    // Reads at most one state image. swap is filled by the header check and tells the conversion
    // to reverse byte order.
    if (LoadWhole(StateFileName_PotFiles, StateImageSize_Z7Files, size)) {
      if (CheckStateHeader_Z7Files(GetBufferAdr_Z7Files(), swap)) {
        StateFileLoaded_PotFiles = true;
        // false: only the first state image is read into the live state.
        FileToState_Z7Files(GetBufferAdr_Z7Files(), size, &State_ZentoTypes, swap, false);
        return true;
      }
      // Error_ZentoTypes holds the code left by the header check.
      Assign_Strings(message, Text(Error_ZentoTypes == WrongFileID_ZentoTypes ? "This is not a Zento70 state file!"
                                                                               : "Incompatible state file !"));
    } else {
      // Without complain, a file that cannot be read counts as success, but
      // StateFileLoaded_PotFiles stays false.
      if (!complain) return true;
      ErrorLoading(StateFileName_PotFiles, message);
    }
    // Continue returns TRUE with nothing loaded. Find loops again with the new path, and a
    // cancelled dialog returns FALSE.
    switch (AskAbout(message, "Do you want to find the correct STATE file?", withExit)) {
      case 2: return true;
      case 3:
        if (!OpenDialog(StateFileName_PotFiles, "ST*.ZN7")) return false;
        break;
      default: return false;  // Exit, or no dialog to ask with
    }
  }
}

bool SaveStateFile_PotFiles() {
  // Records the host byte order in the state so that the header check of a later load can decide
  // whether to swap.
  State_ZentoTypes.LittleEndian = IsLittleEndian();
  // false: a single state image is written.
  StateToFile_Z7Files(&State_ZentoTypes, GetBufferAdr_Z7Files(), false);
  int32_t count = StateImageSize_Z7Files;
  return SaveFile_IOBytes(StateFileName_PotFiles, nullptr, count, GetBufferAdr_Z7Files());
}

bool AskAndLoadStateFile_PotFiles() {
  if (!YesNo_Alert("LOAD a STATE-file from disk?", true)) return false;
  // Proposes a serialized default name in place of the previous path before the dialog opens.
  SerializedName_Z7Files(StateFileName_PotFiles, "STATE.ZN7");
  if (!OpenDialog(StateFileName_PotFiles, "ST*.ZN7")) return false;
  return LoadStateFile_PotFiles(true, false);
}

bool AskAndSaveStateFile_PotFiles() {
  if (!YesNo_Alert("SAVE the STATE-file to disk?", true)) return false;
  SerializedName_Z7Files(StateFileName_PotFiles, "STATE.ZN7");
  if (!Select_FileSelect(StateFileName_PotFiles, "ST*.ZN7", ModeSave_FileSelect, "STATE File to write:"))
    return false;
  // Stamps the identifier and version into the live state, so they become part of the written
  // image.
  Assign_Strings(State_ZentoTypes.StateID, "Z7STATE");
  State_ZentoTypes.StateVersion = 900;
  if (SaveStateFile_PotFiles()) {
    OK_Alert("STATE-file saved.");
    return true;
  }
  IOError_Alert("STATE-file NOT saved!");
  return false;
}

bool LocateScaleFile_PotFiles(StringRef name) { return OpenDialog(name, "SC*.ZN7"); }

// The EEPROM path reads the record directly, without the file loop and its questions; its message
// is dropped.
bool LoadScaleFile_PotFiles(bool complain, bool withExit) {
  if (IsReadTarget_Z7EEPROM()) {
    char message[256] = {};
    ScaleFileLoaded_Z7Init = ReadScale_Z7EEPROM(message);
    return ScaleFileLoaded_Z7Init;
  }
  ScaleFileLoaded_Z7Init = false;
  for (;;) {
    char message[512] = {};
    int32_t size = 0;
    bool swap = false;
    // The expected size depends on the model, and a file of any other length is refused.
    const int32_t expected = GetScaleFileSize_Z7Files();
    if (LoadWhole(ScaleFileName_Z7Init, expected, size)) {
      if (size == expected && CheckScaleHeader_Z7Files(GetBufferAdr_Z7Files(), swap)) {
        const uint8_t* image = GetBufferAdr_Z7Files();
        ImageToScale_Z7Files(image, Scales_Z7Scale[0], swap);
        // The ring amplifier's image follows at RingScaleOffset_Z7Files in the same buffer, and is
        // read only when a second amplifier exists.
        if (State_ZentoTypes.HasSecondAmpl)
          ImageToScale_Z7Files(image + RingScaleOffset_Z7Files, Scales_Z7Scale[1], swap);
        // The live scale is slot 1 only when a second amplifier exists and it is the active one;
        // otherwise it is slot 0.
        Scale_Z7Scale = Scales_Z7Scale[State_ZentoTypes.HasSecondAmpl && State_ZentoTypes.IsSecondAmpl ? 1 : 0];
        ScaleFileLoaded_Z7Init = true;
        return true;
      }
      // A file shorter than the model's images is no scale file of it.
      ScaleError(size != expected ? int32_t(WrongFileLength_ZentoTypes) : int32_t(Error_ZentoTypes), message);
    } else {
      if (!complain) return true;
      ErrorLoading(ScaleFileName_Z7Init, message);
    }
    switch (AskAbout(message, "Do you want to find the correct SCALE file?", withExit)) {
      case 2: return true;
      case 3:
        if (!LocateScaleFile_PotFiles(ScaleFileName_Z7Init)) return false;
        break;
      default: return false;
    }
  }
}

// Writes the EEPROM record first. When ScaleFromDisk_Z7Init is set, the file is also written, and
// the file's result replaces the EEPROM result.
bool SaveScaleFile_PotFiles() {
  if (IsWriteTarget_Z7EEPROM()) {
    char message[256] = {};
    bool ok = WriteScale_Z7EEPROM(message);
    if (ScaleFromDisk_Z7Init) ok = SaveScaleImage();
    return ok;
  }
  return SaveScaleImage();
}

bool AskAndLoadScaleFile_PotFiles() {
  const bool eeprom = IsReadTarget_Z7EEPROM();
  if (eeprom) {
    if (!YesNo_Alert("Load the SCALE record?", true)) return false;
  } else {
    if (!YesNo_Alert("Load the SCALE file from disk?", true)) return false;
    SerializedName_Z7Files(ScaleFileName_Z7Init, "SCALE.ZN7");
    if (!LocateScaleFile_PotFiles(ScaleFileName_Z7Init)) return false;
  }
  // ScaleFileLoaded_Z7Init is checked as well, because the Continue answer returns TRUE without
  // loading anything.
  if (LoadScaleFile_PotFiles(true, false) && ScaleFileLoaded_Z7Init) return true;
  if (eeprom) OK_Alert("Error loading SCALE record!");
  else IOError_Alert("Error loading SCALE file:");
  return false;
}

bool AskAndSaveScaleFile_PotFiles(bool defaultYes) {
  const bool eeprom = IsReadTarget_Z7EEPROM();
  if (eeprom) {
    if (!YesNo_Alert("Save the modified SCALE record?", defaultYes)) return false;
  } else {
    if (!YesNo_Alert("SAVE the SCALE-file to disk?", defaultYes)) return false;
    SerializedName_Z7Files(ScaleFileName_Z7Init, "SCALE.ZN7");
    if (!Select_FileSelect(ScaleFileName_Z7Init, "SC*.ZN7", ModeSave_FileSelect, "SCALE File to write:"))
      return false;
  }
  // Stamps the current scale version before the record is written.
  Scale_Z7Scale.ScaleVersion = ScaleVersion_Z7Scale;
  // If the serial string cannot be read and the user answers No, this returns TRUE with nothing
  // written.
  if (!ReadSerialString_Z7Panel() && !YesNo_Alert("Could not read EEPROM: Save anyway?", false)) return true;
  if (SaveScaleFile_PotFiles()) {
    OK_Alert("SCALE record saved.");
    return true;
  }
  if (eeprom) OK_Alert("Error saving SCALE record!");
  else IOError_Alert("Error saving SCALE file:");
  return false;
}

void InitModule_PotFiles() {
  // Empties the path and clears the loaded flag, so the next state load starts without a file.
  StateFileName_PotFiles[0] = 0;
  StateFileLoaded_PotFiles = false;
}
