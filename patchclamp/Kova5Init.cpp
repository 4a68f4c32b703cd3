/*
 * Initialises the amplifier, retrying until it works or the user decides otherwise. Each round
 * checks the Tavi 4+4 device number, then calls the K5Init initialisation with the two file
 * loaders defined here. On failure it asks the user, or answers itself when headless, whether to
 * repeat, continue, or give up. After success it reports calibration dates if a scale file was
 * loaded and checks the Tavi 4+4 firmware. Loaded files land in the shared FileBuffer_K5Init.
 */
#include "patchclamp/Kova5Init.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Types.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/GLP.h"
#include "storage/Program.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/FileSelect.h"

namespace {

// At most 127 characters of the prefix are taken.
void FileAlert(const char* what, ConstStringRef name)
{
  char text[512] = {};
  Assign_Strings(text, ConstStringRef(what, 127));
  Concat_Strings(text, name);
  Beep_Alert();
  IOError_Alert(text);
}

}  // namespace

// Returns 0 on success with address pointing into the shared FileBuffer_K5Init, so a later load
// overwrites it. Code -41 becomes 16 with a "too long" alert. Codes -43, -120 and -35 are returned
// without an alert. Any other failure is alerted and returned, or 16 if the code was 0.
int32_t LoadFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length)
{
  address = nullptr;
  length = 0;
  int32_t size = FileBufferSize_K5Init;
  if (LoadFile_IOBytes(name, nullptr, size, FileBuffer_K5Init)) {
    address = FileBuffer_K5Init;
    length = size;
    return 0;
  }
  const int32_t result = Result_IOBase;
  if (result == -41) {
    FileAlert("This is not a SCALE file (file too long): ", name);
    return 16;
  }
  // A file that is not there is no error of its own: the lookup goes on.
  if (result == -43 || result == -120 || result == -35) return result;
  FileAlert("Reading ", name);
  return result != 0 ? result : 16;
}

// Returns 3 when the dialog is cancelled. On a choice, name is overwritten with the chosen path
// before loading.
int32_t LoadScaleFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool locate)
{
  // The last attempt of the lookup lets the user find the file: the dialog
  // opens on the expected name; cancelling ends the lookup without a file.
  if (locate) {
    char path[256] = {};
    Assign_Strings(path, name);
    char prompt[256] = "Find \"";
    // The prompt shows only the part after the last slash. For example, "/a/SC12" gives Find
    // "SC12" to load:.
    const char* slash = std::strrchr(path, '/');
    char file[256] = {};
    std::snprintf(file, sizeof file, "%s", slash != nullptr ? slash + 1 : path);
    Concat_Strings(prompt, file);
    Concat_Strings(prompt, "\" to load:");
    if (!Select_FileSelect(path, "SC*", ModeOpen_FileSelect | ModeKeepFolder_FileSelect, prompt)) return 3;
    Assign_Strings(name, path);
  }
  return LoadFile_Kova5Init(name, address, length);
}

// The locate flag is ignored, so no dialog is ever offered for this file.
int32_t LoadCFastFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool)
{
  return LoadFile_Kova5Init(name, address, length);
}

namespace {

// Checks only for kind 5, and only when the Brio status is 0 or the board is a Tavi 4+4; otherwise
// it passes. The hardware is shut down before the check. Result -9 sets lastFound so the caller
// can offer to drop the stored device number.
bool CheckDeviceNumber(uint8_t kind, StringRef message, bool& lastFound)
{
  lastFound = false;
  if (kind != 5 || (Status_Brio() != 0 && GetBoardType_Brio() != Tavi44_Brio)) return true;
  if (Enforce_GLP && DeviceNumber_K5Base[0] == 0) {
    Assign_Strings(message, "Tavi 4+4 error: Undefined Device Serial Number.");
    return false;
  }
  Shutdown_K5Init();
  char serial[80] = {};
  Assign_Strings(serial, DeviceNumber_K5Base);
  char errorText[256] = {};
  const int32_t result = CheckDeviceNumber_Tavi44Interface(serial, errorText);
  if (result == 0) return true;
  if (result == -9) lastFound = true;
  Assign_Strings(message, errorText);
  return false;
}

void Number(StringRef text, int32_t value)
{
  char number[16] = {};
  Integer_Decode(value, number, 0);
  Concat_Strings(text, number);
}

}  // namespace

// An empty date is reported as unavailable and counts as not current. The expiry is checked only
// when Check_GLP is set without Enforce_GLP. The age is rounded to whole days in the message.
bool WriteCalibrationDate_Kova5Init(ConstStringRef date)
{
  char text[160] = ": ";
  if (Length_Strings(date) == 0) {
    WriteString_TermIO(" unavailable - should be recalibrated.");
    return false;
  }
  Concat_Strings(text, date);
  WriteString_TermIO(text);
  if (Check_GLP && !Enforce_GLP) {
    char copy[32] = {};
    Assign_Strings(copy, date);
    double age = 0;
    if (!CheckExpiration_GLP(copy, age)) {
      Clear_Strings(text);
      Concat_Strings(text, ", too old - is ");
      Number(text, int32_t(std::lround(age)));
      Concat_Strings(text, " days old, max. is ");
      Number(text, int32_t(std::lround(CalibExpiry_GLP)));
      Concat_Strings(text, " days.");
      WriteString_TermIO(text);
      return false;
    }
  }
  return true;
}

// With one board and at most one selector, one date is written without a suffix. With
// onlyActiveBoard, only the active one is written with its suffix. Otherwise every board is
// listed, and for each, every selector position from 1. A missing stored state counts as an empty
// date, which makes the result not current.
void ReportCalibrationDates_Kova5Init(bool onlyActiveBoard)
{
  const K5State& s = State_K5Types;
  WriteString_TermIO("Calibration date of ");
  WriteString_TermIO(Title_K5Base);
  bool current = true;
  auto suffix = [](int32_t board, int32_t position) {
    // Example: board 0 at position 2 gives "_1_2"; position 0 adds nothing.
    char text[16] = "_";
    Number(text, board + 1);
    if (position > 0) {
      Concat_Strings(text, "_");
      Number(text, position);
    }
    WriteString_TermIO(text);
  };
  if (K5Boards_K5Base <= 1 && MaxSelectors_K5Base <= 1) {
    current = WriteCalibrationDate_Kova5Init(s.CalibDate);
  } else if (onlyActiveBoard) {
    suffix(s.ActiveBoard, s.SelectorPosition);
    current = WriteCalibrationDate_Kova5Init(s.CalibDate);
  } else {
    WriteString_TermIO(": ");
    const int32_t positions = MaxSelectors_K5Base > 1 ? MaxSelectors_K5Base : 0;
    for (int32_t b = 0; b < K5Boards_K5Base; ++b) {
      for (int32_t p = positions > 0 ? 1 : 0; p <= positions; ++p) {
        const K5State* stored = positions > 0 ? GetSelectorStateAdr_K5Select(uint8_t(b), uint8_t(p))
                                              : GetStateAdr_K5Select(uint8_t(b));
        WriteLn_TermIO();
        WriteString_TermIO("   ");
        WriteString_TermIO(Title_K5Base);
        suffix(b, p);
        if (!WriteCalibrationDate_Kova5Init(stored != nullptr ? ConstStringRef(stored->CalibDate) : ConstStringRef("")))
          current = false;
      }
    }
  }
  WriteLn_TermIO();
  if (!current) {
    Beep_Alert();
    char text[160] = {};
    Assign_Strings(text, K5Boards_K5Base > 1 ? ConstStringRef("At least one") : ConstStringRef("The"));
    Concat_Strings(text, " calibration file is outdated. The amplifier should be recalibrated.");
    OK_Alert(text);
  }
}

// Skipped unless a Tavi 4+4 is present with nonzero status and needs an update. Under GLP checking
// no update is tried, and the amplifier is treated as failed and absent. Otherwise the calibration
// info is saved as text before updating. A failed update sets failed only when a power cycle is
// required.
void Check_Tavi44_Firmware_Kova5Init(bool& failed, bool& noHardware)
{
  if (GetBoardType_Brio() != Tavi44_Brio || Status_Brio() == 0) return;
  if (!FirmwareNeedsUpdating_Tavi44Tools()) return;
  if (Check_GLP || Enforce_GLP) {
    OK_Alert("The firmware of the Tavi 4+4 needs to be updated.");
    failed = true;
    noHardware = true;
    return;
  }
  char name[64] = "Tavi44Calib.txt";
  SaveCalibInfoAsASCII_Tavi44Tools(name, true);
  char message[512] = {};
  bool powerCycle = false;
  if (!UpdateFirmware_Tavi44Tools(message, powerCycle)) {
    if (powerCycle) {
      Concat_Strings(message, "\r\rYou now have to power the Tavi 4+4 off,then on again!\r");
      Concat_Strings(message, ShortName_Program);
      Concat_Strings(message, " will now quit.");
      failed = true;
    }
    OK_Alert(message);
  }
}

void InitializeAndCheckForLife_Kova5Init(uint8_t kind, bool onlyActiveBoard, bool allowSecondRack,
                                         bool loadCalibration, bool offerExit, bool& failed, bool& noHardware)
{
  failed = false;
  noHardware = false;
  int32_t unscriptedAsked = 0;
  for (;;) {
    char message[256] = {};
    bool lastFound = false;
    uint8_t error = 0, first = 0, last = 0;
    if (CheckDeviceNumber(kind, message, lastFound)) {
      error = InitializeAndCheckForLife_K5Init(message, first, last, kind, onlyActiveBoard, allowSecondRack,
                                               loadCalibration, LoadScaleFile_Kova5Init, LoadCFastFile_Kova5Init);
      if (error == 0) break;
    } else {
      // Error 29 marks a failed device-number check, reported with its own prefix.
      error = 29;
      char prefixed[256] = "Kova6_USB error: ";
      Concat_Strings(prefixed, message);
      Assign_Strings(message, prefixed);
    }
    // Errors 3 and 4 mean a missing calibration file. There, answer 2 ("Continue") ends the loop
    // as if initialisation had succeeded.
    const bool missingFile = error == 3 || error == 4;
    const char* exitButton = offerExit ? "Exit" : "";
    const char* second;
    // Answer 3 is "Repeat", the default. Under Enforce_GLP the default is 0 and no demo choice is
    // offered.
    int32_t defaultButton = 3;
    if (Enforce_GLP && !offerExit) {
      second = "Continue";
      defaultButton = 0;
    } else if (Enforce_GLP) {
      second = "";
      defaultButton = 0;
    } else if (lastFound) {
      second = "Use Last Found";
    } else if (TesterMode_K5Base) {
      second = "Cancel";
    } else if (missingFile) {
      second = "Continue";
    } else {
      second = "\"Demo\" Mode";
    }
    int32_t answer;
    // Headless with nothing scripted: the first failure repeats. The next picks the second button
    // if there is one, otherwise Exit, and logs the choice.
    if (Scripted_UiResponder() && PendingAnswers_UiResponder() == 0) {
      // Headless with nothing scripted: one more try, then on without the amplifier.
      if (unscriptedAsked++ == 0) {
        answer = 3;
      } else {
        answer = second[0] != 0 ? 2 : 1;
        WriteAlertLine_TermIO(message);
        char line[128] = "Answered \"";
        Concat_Strings(line, ConstStringRef(answer == 2 ? second : "Exit", 31));
        Concat_Strings(line, "\" (nobody to repeat the amplifier's initialisation).");
        WriteAlertLine_TermIO(line);
      }
    } else {
      answer = Choice_Alert(ConstStringRef(message), ConstStringRef(exitButton, 15), ConstStringRef(second, 31),
                            "Repeat", defaultButton);
    }
    if (answer == 3) continue;
    if (answer == 2) {
      // Drops the stored device number and tries again.
      if (lastFound) {
        Clear_Strings(DeviceNumber_K5Base);
        continue;
      }
      if (missingFile) break;
      // Demo mode or Cancel: failed, but noHardware stays false. Tester mode keeps the hardware
      // running.
      failed = true;
      if (!TesterMode_K5Base) Shutdown_K5Init();
      return;
    }
    // Exit: failed, and no hardware is assumed.
    failed = true;
    noHardware = true;
    return;
  }
  // Runs only after the loop ended in success or a continued missing file, and only if a scale
  // file was loaded.
  if (ScaleFileLoaded_K5Init) ReportCalibrationDates_Kova5Init(onlyActiveBoard);
  if (!failed) Check_Tavi44_Firmware_Kova5Init(failed, noHardware);
}
