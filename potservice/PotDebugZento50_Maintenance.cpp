// The panel's maintenance buttons: the EEPROM's version string, the scale
// record (read, write, rebuilt from a run, edited), the interface and board
// initialisation and defaults, the cell delay and the register listing.
#include <cmath>
#include <cstring>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestBase.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "dialogs/ModDialog.h"
#include "patchclamp/K5Set.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotMenus.h"
#include "potservice/PotDebugZento50.h"
#include "potservice/PotDebugZento50Internal.h"
#include "potservice/Z5Measure.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"

using namespace PotDebugZento50Internal;

namespace {

// Writes head and then tail as one terminal line. Head is measured with strlen, so it must end in
// a NUL; tail carries its own length.
void Line(const char* head, ConstStringRef tail) {
  WriteString_TermIO(ConstStringRef(head, int32_t(std::strlen(head))));
  WriteString_TermIO(tail);
  WriteLn_TermIO();
}

// Beeps and then shows the text in an alert with only OK. InputSerialNumber_PotDebugZento50 calls
// it for each rejected entry and then goes round its loop again.
void Fail(ConstStringRef text) {
  Beep_Alert();
  OK_Alert(text);
}

// Headless and unscripted, a prompt that would be asked again is asked once
// more and then answered with Cancel, so a run nobody watches goes on.
bool GiveUp(bool& retried) {
  // The first unanswered call only sets retried and returns false, so the prompt is shown once.
  // The next unanswered call, after a rejected entry, returns true. Outside a script, or with
  // answers pending, the result is false and retried is left alone.
  const bool unanswered = Scripted_UiResponder() && PendingAnswers_UiResponder() == 0;
  if (unanswered && retried) {
    WriteLine_TermIO("No answer to \"Serial Number:\" again: \"Cancel\" taken.");
    return true;
  }
  if (unanswered) retried = true;
  return false;
}

// The scale editor's entries: text, then the field at the present setting.
struct Entry {
  const char* text;
  // An editable entry has exactly one of real and code set. The "-" separator (k = 24) and any k
  // outside 1..28 have both null, which ProcessValue reports instead of editing.
  double* real;
  uint16_t* code;
};

Entry EntryOf(int32_t k) {
  Z5ScaleRecord& r = Scale_Z5Scale;
  const ZentoState& s = State_ZentoTypes;
  // The indices follow the present settings, clamped. StimInScale and VoltOutAmplGain keep their
  // low two bits (6 gives 2). A RangeIndex of 12 or more falls back to 2. An AmplMode other than 1
  // picks mode 0, and a Feedback of 3 or more picks 0. So the same k edits a different array slot
  // after a range or mode change.
  const int32_t scale = s.Z5.StimInScale & 3, range = s.Z5.RangeIndex < 12 ? s.Z5.RangeIndex : 2,
                gain = s.Z5.VoltOutAmplGain & 3, mode = s.AmplMode == 1 ? 1 : 0,
                feedback = s.Z5.Feedback < 3 ? s.Z5.Feedback : 0;
  switch (k) {
    case 1: return {"StimFilterFactor", &r.StimFilterFactor, nullptr};
    case 2: return {"StimFilterOffset", &r.StimFilterOffset, nullptr};
    case 3: return {"StimScaleFactor[StimInScale]", &r.StimScaleFactor[scale], nullptr};
    case 4: return {"StimScaleOffset[StimInScale]", &r.StimScaleOffset[scale], nullptr};
    case 5: return {"CurrentOutFactor[CurrentRange]", &r.CurrentOutFactor[range], nullptr};
    case 6: return {"CurrentOutOffset[CurrentRange]", &r.CurrentOutOffset[range], nullptr};
    case 7: return {"VoltageOutFactor[VoltOutAmplGain]", &r.VoltageOutFactor[gain], nullptr};
    case 8: return {"VoltageOutOffset[VoltOutAmplGain]", &r.VoltageOutOffset[gain], nullptr};
    case 9: return {"SubtrDacFactor[Mode,Feedback]", &r.SubtrDacFactor[mode][feedback], nullptr};
    case 10: return {"SubtrDacOffset", &r.SubtrDacOffset, nullptr};
    case 11: return {"IRCompGainSlope", &r.IRCompGainSlope, nullptr};
    case 12: return {"IRCompGainOffset", &r.IRCompGainOffset, nullptr};
    case 13: return {"IRCompFixOffset", &r.IRCompFixOffset, nullptr};
    case 14: return {"ClampGainPerUnit", &r.ClampGainPerUnit, nullptr};
    case 15: return {"ClampOffsetPerUnit", &r.ClampOffsetPerUnit, nullptr};
    case 16: return {"ClampOffsetIntercept", &r.ClampOffsetIntercept, nullptr};
    case 17: return {"CoAmpOffsetPerUnit", &r.CoAmpOffsetPerUnit, nullptr};
    case 18: return {"InitDacFactor[Mode]", &r.InitDacFactor[mode], nullptr};
    case 19: return {"InitDacOffset", &r.InitDacOffset, nullptr};
    case 20: return {"MuxGain", &r.MuxGain, nullptr};
    case 21: return {"MuxOffset", &r.MuxOffset, nullptr};
    case 22: return {"MuxX100Gain", &r.MuxX100Gain, nullptr};
    case 23: return {"MuxX100Offset", &r.MuxX100Offset, nullptr};
    case 24: return {"-", nullptr, nullptr};
    case 25: return {"CMR1", nullptr, &r.CMR1};
    case 26: return {"CMR2", nullptr, &r.CMR2};
    case 27: return {"MeasuredVoltOffDac", nullptr, &r.MeasuredVoltOffDac};
    case 28: return {"OCPOffsetDac", nullptr, &r.OCPOffsetDac};
    default: return {"", nullptr, nullptr};
  }
}

}  // namespace

namespace PotDebugZento50Internal {

// Reloads the panel from the state, redraws it and restores the arrow cursor. It runs after tests,
// scale reads and a rebuilt scale, so the window shows what the record now holds.
void ResetDialog() {
  LoadTheState_Z5Panel();
  RedrawWindow();
  SetArrowCursor_Mouse();
}

void DoWriteState() {
  // Writes the state only while the test layer's write flag is on and a write procedure has been
  // installed; otherwise nothing happens.
  if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
}

void SetWriteState() {
  // With the flag off, nothing is written or listed. With it on, the state is written first and
  // then each amplifier's channel numbers are listed.
  if (!WriteState_TestBase) return;
  DoWriteState();
  // Builds one line in a 160-character buffer from the given state's five channel fields, in the
  // form head + "StimDac=n, TestDac=n, VMonAdc=n, IMonAdc=n, MuxAdc=n".
  auto channels = [](const char* head, const ZentoState& s) {
    char text[160] = {};
    Assign_Strings(text, ConstStringRef(head, int32_t(std::strlen(head))));
    const struct {
      const char* label;
      int16_t channel;
    } parts[5] = {{"StimDac=", s.StimDac},
                  {", TestDac=", s.TestDac},
                  {", VMonAdc=", s.VoltageAdc},
                  {", IMonAdc=", s.CurrentAdc},
                  {", MuxAdc=", s.MuxAdc}};
    for (const auto& p : parts) {
      Concat_Strings(text, ConstStringRef(p.label, int32_t(std::strlen(p.label))));
      char n[16] = {};
      Integer_Decode(p.channel, n, 2);
      Concat_Strings(text, n);
    }
    WriteLine_TermIO(text);
  };
  // With a second amplifier, both states are listed. The second is labelled "Kova6:  " when a
  // Kova6 is present and "Ampl-2: " otherwise. With one amplifier, the current state is listed
  // with no label.
  if (State_ZentoTypes.HasSecondAmpl) {
    channels("Ampl-1: ", States_ZentoTypes[0]);
    channels(Kova6_is_Present_Z5Panel() ? "Kova6:  " : "Ampl-2: ", States_ZentoTypes[1]);
  } else {
    channels("", State_ZentoTypes);
  }
}

void SetKova6Debug() { DebugWrite_K5Set = DebugMode_Z5Set; }

// Reads the version string into EEPROMStr_PotDebugZento50 and echoes it, or echoes the error text.
// The menus' info is updated either way.
void ReadEEPROM() {
  char error[256] = {};
  if (ReadVersion_Z5EEPROM(EEPROMStr_PotDebugZento50, error))
    Line("EEPROM read: ", EEPROMStr_PotDebugZento50);
  else
    Line("Reading version from EEPROM failed: ", error);
  UpdateInfo_PotMenus();
}

void WriteEEPROM() {
  SetWaitCursor_Mouse();
  // The version is written with amplifier 0 active. Any other active amplifier is switched away
  // here and restored at the end, on success, cancel or failure alike.
  const uint8_t previous = State_ZentoTypes.AmplIndex;
  if (previous != 0) SetActiveAmpl_Z5Panel(0);
  // Called before the serial number and version letter are copied out of Scale_Z5Scale; those
  // copies seed the entry dialog.
  ReadSerialString_Z5Panel();
  char serial[8] = {};
  std::memcpy(serial, Scale_Z5Scale.SerialNumber, sizeof serial);
  char letter = Scale_Z5Scale.VersionLetter;
  if (InputSerialNumber_PotDebugZento50(serial, letter)) {
    std::memcpy(Scale_Z5Scale.SerialNumber, serial, sizeof serial);
    Scale_Z5Scale.VersionLetter = letter;
    Clear_Strings(EEPROMStr_PotDebugZento50);
    // The version string is the six serial characters, then the letter, then a NUL. For example,
    // "123456" and 'C' give "123456C"; bytes past the NUL stay cleared by Clear_Strings.
    std::memcpy(EEPROMStr_PotDebugZento50, serial, 6);
    EEPROMStr_PotDebugZento50[6] = letter;
    EEPROMStr_PotDebugZento50[7] = 0;
    char error[256] = {};
    if (WriteVersion_Z5EEPROM(EEPROMStr_PotDebugZento50, error)) {
      Line("EEPROM written: ", EEPROMStr_PotDebugZento50);
      // Reading back after the write echoes what the EEPROM now holds, not what was sent.
      ReadEEPROM();
    } else {
      Line("Writing version to EEPROM failed: ", error);
    }
  }
  UpdateInfo_PotMenus();
  if (previous != 0) SetActiveAmpl_Z5Panel(previous);
  SetArrowCursor_Mouse();
}

void ReadScale() {
  char error[256] = {};
  if (ReadScale_Z5EEPROM(Scale_Z5Scale, error)) {
    // With two amplifiers, the record read is also copied into the per-amplifier slot: slot 1 for
    // AmplIndex 1 and slot 0 for any other index.
    if (State_ZentoTypes.HasSecondAmpl) Scales_Z5Scale[State_ZentoTypes.AmplIndex == 1 ? 1 : 0] = Scale_Z5Scale;
    WriteLine_TermIO("Scale sucessfully read. ");
  } else {
    Line("Reading scale from EEPROM failed: ", error);
  }
  // The panel is reset after a failed read as well, so it shows whatever Scale_Z5Scale holds now.
  ResetDialog();
  UpdateInfo_PotMenus();
}

void WriteScale() {
  char error[256] = {};
  if (DoWriteScale_PotDebugZento50(error))
    WriteLine_TermIO("Scale sucessfully written. ");
  else
    Line("Writing scale to EEPROM failed: ", error);
  UpdateInfo_PotMenus();
}

void MakeScale() {
  // Nothing changes unless the calibration parameters are extracted. After that, the panel state
  // is reloaded, the stimulus DAC is set to 0 and the holding potential is applied again.
  if (!ExtractCalibrationParameters_Z5Measure()) return;
  LoadTheState_Z5Panel();
  UpdateAdcAndDacValues_Amplifier();
  double zero = 0.0;
  OutputVoltage_Amplifier(State_ZentoTypes.StimDac, zero);
  SetVHold_Amplifier();
  ResetDialog();
}

void ProcessValue(int32_t k, bool edit) {
  // Lists one scale entry as its name, " - " and its value. With edit set, it first shows the old
  // value, asks for a new one with the old one as default, and then prints the stored result.
  const Entry e = EntryOf(k);
  if (e.real == nullptr && e.code == nullptr) {
    char n[16] = {};
    Integer_Decode(k, n, 1);
    WriteString_TermIO("  ## Edit Scale: ptr^[");
    WriteString_TermIO(n);
    WriteString_TermIO("] is nil ##");
    WriteLn_TermIO();
    return;
  }
  char text[64] = {};
  Assign_Strings(text, ConstStringRef(e.text, int32_t(std::strlen(e.text))));
  while (Length_Strings(text) < 35) Concat_Strings(text, " ");
  // Names shorter than 35 characters are padded with spaces and longer ones are cut at 35, so the
  // values line up in one column.
  text[35] = 0;
  WriteString_TermIO(text);
  WriteString_TermIO(" - ");
  char number[40] = {};
  if (e.real != nullptr) {
    if (edit) {
      WriteString_TermIO("old: ");
      Engineering_Decode(*e.real, number, 8);
      WriteString_TermIO(number);
      // The prompt's default is the present value, so accepting it unchanged leaves the entry as
      // it was.
      const double value = Real_Alert(ConstStringRef(e.text, int32_t(std::strlen(e.text))), *e.real);
      // A typed value that is not a number never reaches the record.
      if (std::isfinite(value)) *e.real = value;
      WriteString_TermIO(" - new: ");
    }
    Engineering_Decode(*e.real, number, 8);
  } else {
    if (edit) {
      WriteString_TermIO("old: ");
      Integer_Decode(*e.code, number, 5);
      WriteString_TermIO(number);
      // The typed integer is clamped into the 16-bit code range before it is stored: -5 is stored
      // as 0 and 70000 as 65535.
      const int32_t value = Number_Alert(ConstStringRef(e.text, int32_t(std::strlen(e.text))), *e.code);
      *e.code = uint16_t(std::clamp(value, 0, 65535));
      WriteString_TermIO(" - new: ");
    }
    Integer_Decode(*e.code, number, 5);
  }
  WriteString_TermIO(number);
  WriteLn_TermIO();
}

void CallScaleEdit(int32_t entry, int32_t count) {
  // n is count - 3, so count 31 gives n = 28. An entry below 1 does nothing. An entry above n
  // lists entries 1..n without editing, and an entry in 1..n is edited.
  const int32_t n = count - 3;
  if (entry < 1) return;
  if (entry > n) {
    WriteLn_TermIO();
    for (int32_t k = 1; k <= n; ++k) ProcessValue(k, false);
  } else {
    ProcessValue(entry, true);
  }
}

void InitBrio() {
  // The interface's name and " initialized." are printed only on success; the window is redrawn
  // either way.
  if (DoInitBrio_PotDebugZento50()) {
    char text[160] = {};
    ToInterfaceName_BrioBase(Tavi44_Brio, text);
    Concat_Strings(text, " initialized.");
    WriteLine_TermIO(text);
  }
  RedrawWindow();
}

void Init_Zento50() {
  if (DoInitZento50_PotDebugZento50()) {
    char text[160] = {};
    // At most 15 characters of AmplName are taken.
    Assign_Strings(text, ConstStringRef(State_ZentoTypes.AmplName, 15));
    Concat_Strings(text, " initialized.");
    WriteLine_TermIO(text);
  }
  RedrawWindow();
  SetArrowCursor_Mouse();
}

void SetDefaults() {
  ZentoState& s = State_ZentoTypes;
  // A zero version letter is replaced by 'B' before the defaults are loaded.
  if (s.VersionLetter == 0) s.VersionLetter = 'B';
  // The order is: measurement defaults, the panel's default state, the scale's defaults, then the
  // state loaded into the panel, remote switched on and the state written. The current range is
  // activated only once the panel is built.
  SetDefaults_Z5Measure();
  GetDefaultState_Z5Panel();
  LoadDefaults_Z5Scale();
  LoadTheState_Z5Panel();
  SetRemote_Z5Panel(true);
  DoWriteState();
  RedrawWindow();
  if (PanelBuilt()) ActivateCurrentRange_PotDialog();
}

void SetCellDelay() {
  // The prompt shows the present delay as its default.
  const double value = Real_Alert("Cell Activatation Delay:", CellActivateDelay_ZentoTypes);
  // A delay that is not a number or negative would make every cell switch wait wrongly.
  if (std::isfinite(value) && value >= 0.0) CellActivateDelay_ZentoTypes = value;
}

}  // namespace PotDebugZento50Internal

bool InputSerialNumber_PotDebugZento50(char (&serial)[8], char& letter) {
  // An unknown letter is replaced by 'B' before the dialog shows it.
  if (!KnownVersion_Z5Panel(letter)) letter = 'B';
  bool retried = false;
  for (;;) {
    // Both texts are rebuilt from serial and letter on each pass, so after a rejection the dialog
    // shows the values passed in, not the ones just typed. Seven of serial's eight bytes are
    // copied into a zeroed 16-byte buffer, so the text always ends in a NUL.
    char serialText[16] = {};
    std::memcpy(serialText, serial, 7);
    char versionText[16] = {letter, 0};
    // GiveUp is asked before each showing of the dialog. A Cancel from either leaves serial and
    // letter unchanged and returns false.
    if (GiveUp(retried) || !Edit2Strings_Alert("Serial Number:", serialText, "Board Version:", versionText)) {
      WriteLine_TermIO("Writing to EEPROM aborted.");
      return false;
    }
    char upper[16] = {};
    Capitalize_Strings(versionText, upper);
    Assign_Strings(versionText, upper);
    // The version must be a single character and is checked after upper-casing, so "c" is taken as
    // "C".
    if (Length_Strings(versionText) != 1 || !KnownVersion_Z5Panel(versionText[0])) {
      char text[200] = "Board Version must be ONE character (";
      Concat_Strings(text, KnownVersions_Z5Panel);
      Concat_Strings(text, ") !");
      Fail(text);
      continue;
    }
    char question[120] = "Is this Board version correct: \"";
    Concat_Strings(question, versionText);
    Concat_Strings(question, "\" ?");
    // Only answer 2 goes on; any other answer starts the pass again.
    if (Choice_Alert(question, "NO", "YES", "", 2) != 2) continue;
    int32_t number = 0;
    // Exactly six characters are required, so "12345" and "1234567" are both rejected.
    if (Length_Strings(serialText) != 6) {
      Fail("Serial number must have 6 digits!");
      continue;
    }
    // A result of 0 or more from Integer_Encode is treated as a parse failure; only a negative
    // result lets the parsed number be checked further.
    if (Integer_Encode(serialText, number) >= 0) {
      Fail("Illegal Serial number (digits ONLY, please)!");
      continue;
    }
    // Zero is rejected too, so "000000" never reaches the record.
    if (number <= 0) {
      Fail("Serial number cannot be negative !");
      continue;
    }
    char confirm[120] = "Is this Serial number correct: \"";
    Concat_Strings(confirm, serialText);
    Concat_Strings(confirm, "\" ?");
    if (Choice_Alert(confirm, "NO", "YES", "", 2) != 2) continue;
    // serial is cleared before the six digits are copied, so its last two bytes are always zero.
    std::memset(serial, 0, sizeof serial);
    std::memcpy(serial, serialText, 6);
    letter = versionText[0];
    return true;
  }
}

bool DoInitBrio_PotDebugZento50() {
  // Sending to the hardware is switched on before the interface is initialised, and it stays on
  // even if the initialisation fails.
  SendToHardware_Z5Set = true;
  if (!InitInterface_Z7Init(Tavi44_Brio, false, false)) {
    char text[256] = "Initialization failed: ";
    ConcatErrorText_Brio(text);
    Beep_Alert();
    OK_Alert(text);
    return false;
  }
  // The multiplexer ADC mapping is set only after a successful initialisation.
  MapMuxAdc_Tavi44Interface(7, -1);
  return true;
}

bool DoInitZento50_PotDebugZento50() {
  // Nothing else runs if the interface fails. Otherwise amplifier 0 is made active before the
  // hardware is initialised, and SetDefaults then loads, writes and redraws the state.
  if (!DoInitBrio_PotDebugZento50()) return false;
  SetActiveAmpl_Z5Panel(0);
  InitHardware_Z5Set();
  SetDefaults();
  return true;
}
