// The Zento 70 panel's identity, scale and state buttons and its
// housekeeping: the version string in the EEPROM (serial number and board
// letter), the scale and state files, defaults, cell delay, flush and delay,
// notebook text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/VornBoards.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotFiles.h"
#include "potentiostat/Z7EEPROM.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotMenus.h"
#include "potservice/PotDebugZento70.h"
#include "potservice/PotDebugZento70Internal.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"

namespace z7panel {

// The wait FlushAndDelay makes after flushing the board cache; it starts at 0 and is passed
// unchanged to Wait_VornBoards.
double Delay = 0.0;

namespace {

// The EEPROM belongs to the first amplifier: the ring is left for the access.
struct OnFirstAmplifier {
  // Read when the guard is built, before the constructor body switches amplifiers, so the
  // destructor switches back to the ring only if the ring was active to begin with.
  bool ring = State_ZentoTypes.AmplIndex == 1;
  OnFirstAmplifier() {
    if (ring) SetActiveAmpl_Z7Panel(0);
  }
  ~OnFirstAmplifier() {
    if (ring) SetActiveAmpl_Z7Panel(1);
  }
};

// The version is read into EEPROMStr_PotDebugZento70 and written to the notebook; the alert
// appears only outside calibration, so a calibration run is not held up by it.
void ReadAndShow() {
  SetWaitCursor_Mouse();
  ReadVersion_Z7EEPROM(EEPROMStr_PotDebugZento70);
  SetArrowCursor_Mouse();
  Line(EEPROMStr_PotDebugZento70);
  if (!Calibrating_PotDebugZento70) OK_Alert(EEPROMStr_PotDebugZento70);
}

// Headless, an input error would bring the same prompt back with the same
// answer for ever: it is asked once more, then taken as Cancel.
bool GiveUp(bool& retried) {
  // Unanswered means a scripted run with no queued answers left; an interactive run never gives up
  // here.
  const bool unanswered = Scripted_UiResponder() && PendingAnswers_UiResponder() == 0;
  if (!unanswered) return false;
  // The first pass of the loop skips this check; the first repeat sets retried and allows one more
  // prompt, and the next repeat returns Cancel.
  if (retried) {
    AlertLine("No answer to \"Serial Number:\" again: \"Cancel\" taken.");
    return true;
  }
  retried = true;
  return false;
}

bool AskCorrect(const std::string& what, const std::string& value) {
  // Only button 2, the one labelled YES, counts as a confirmation; NO or any other answer sends
  // the caller back to the prompt.
  return Choice_Alert(Ref("Is this " + what + " correct: \"" + value + "\" ?"), "NO", "YES", "", 2) == 2;
}

void Refuse(const std::string& text) {
  Beep_Alert();
  OK_Alert(Ref(text));
}

}  // namespace

void ReadEEPROM() {
  {
    OnFirstAmplifier first;
    ReadAndShow();
  }
  UpdateInfo_PotMenus();
}

bool InputSerialNumber(char (&serial)[8], char& letter) {
  // An unknown stored letter is replaced by 'A', so the prompt opens with a letter the check below
  // accepts.
  if (!KnownVersion_Z7Panel(letter)) letter = 'A';
  char serialText[9] = "";
  char versionText[256] = "";
  Assign_Strings(serialText, serial);
  versionText[0] = letter;
  versionText[1] = 0;
  bool retried = false;
  for (bool first = true;; first = false) {
    if (!first && GiveUp(retried)) {
      Line("Writing to EEPROM aborted.");
      return false;
    }
    if (!Edit2Strings_Alert("Serial Number:", serialText, "Board Version:", versionText)) {
      Line("Writing to EEPROM aborted.");
      return false;
    }
    // Upper-casing first lets a typed 'b' pass the check as 'B'.
    versionText[0] = char(std::toupper(static_cast<unsigned char>(versionText[0])));
    // The length test refuses both an empty field and more than one character.
    if (std::strlen(versionText) != 1 || !KnownVersion_Z7Panel(versionText[0])) {
      Refuse(std::string("Board Version must be ONE character (") + KnownVersions_Z7Panel + ") !");
      continue;
    }
    if (!AskCorrect("Board version", std::string(1, versionText[0]))) continue;
    // The letter is stored as soon as it is confirmed, so a later Cancel during the serial-number
    // part keeps the new letter.
    letter = versionText[0];
    const std::string s = serialText;
    if (s.size() != 6) {
      Refuse("Serial number must have 6 digits!");
      continue;
    }
    int32_t value = 0;
    // A sign or a letter the number reader would take in is no digit either.
    const bool digits = std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Input is refused if any character is not 0 to 9 or if Integer_Encode returns 0 or more;
    // value is used only when the return is negative.
    if (!digits || Integer_Encode(Ref(s), value) >= 0) {
      Refuse("Illegal Serial number (digits ONLY, please)!");
      continue;
    }
    // All-zero input such as "000000" passes the digit test, gives value 0 and is refused here.
    if (value <= 0) {
      Refuse("Serial number cannot be negative !");
      continue;
    }
    if (!AskCorrect("Serial number", s)) continue;
    Assign_Strings(serial, Ref(s));
    return true;
  }
}

// Runs with the first amplifier active. It asks for the serial and letter in the scale record,
// writes their text to the EEPROM, then reads it back and shows it.
void WriteEEPROM() {
  SetWaitCursor_Mouse();
  {
    OnFirstAmplifier first;
    ReadSerialString_Z7Panel();
    Z7ScaleRecord& scale = Scale_Z7Scale;
    if (InputSerialNumber(scale.SerialNumber, scale.VersionLetter)) {
      // strnlen caps the serial at 6 characters, so "123456" with letter 'B' becomes "123456B".
      std::string text(scale.SerialNumber, strnlen(scale.SerialNumber, 6));
      text += scale.VersionLetter;
      Assign_Strings(EEPROMStr_PotDebugZento70, Ref(text));
      // The default answer is YES when the state's EEPROM kind is 2.
      const bool large = YesNo_Alert("To large EEPROM?", State_ZentoTypes.Z7.EEPROMKind == 2);
      WriteVersion_Z7EEPROM(EEPROMStr_PotDebugZento70, large);
      ReadAndShow();
    }
  }
  // Runs after the guard's destructor, so the ring is active again before the menus update.
  UpdateInfo_PotMenus();
  SetArrowCursor_Mouse();
}

// Either way the ring's slot ends up equal to slot 0. With amplifier 0 active, the active record
// goes to both slots; with the ring active, slot 0 goes to slot 1 and to the active record.
void CopyScaleFile() {
  if (State_ZentoTypes.AmplIndex == 0) {
    Scales_Z7Scale[0] = Scale_Z7Scale;
    Scales_Z7Scale[1] = Scales_Z7Scale[0];
  } else {
    Scales_Z7Scale[1] = Scales_Z7Scale[0];
    Scale_Z7Scale = Scales_Z7Scale[0];
  }
  RedrawWindow();
}

void LoadScaleFile() {
  // A declined or failed load offers the defaults instead; the dialog is reset whether or not
  // anything was loaded.
  if (!AskAndLoadScaleFile_PotFiles() && YesNo_Alert("Set scale to default values?", false)) LoadDefaults_Z7Scale();
  DoReset_PotDialog();
}

void SaveScaleFile() { AskAndSaveScaleFile_PotFiles(false); }

void LoadStateFile() {
  // The dialog is reset only after a successful load.
  if (AskAndLoadStateFile_PotFiles()) DoReset_PotDialog();
}

void SaveStateFile() { AskAndSaveStateFile_PotFiles(); }

void SetCellDelay() {
  CellActivateDelay_ZentoTypes = Real_Alert("Cell Activatation Delay:", CellActivateDelay_ZentoTypes);
}

void SetDefaults() {
  LoadDefaults_Z7Init();
  RedrawWindow();
}

void FlushAndDelay() {
  // The flush comes first, so the wait follows the writes already queued.
  FlushCache_VornBoards();
  Wait_VornBoards(Delay);
}

void NotebookWrite() { Line(TextWriteBuffer_PotDebugZento70); }

}  // namespace z7panel
