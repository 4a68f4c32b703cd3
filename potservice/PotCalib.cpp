/*
 * Runs a potentiostat calibration from command scripts. Zento70_PotCalib has the operator wire the
 * reference input to the working electrode, resets the amplifier if the interface is closed, runs
 * the model's main script and, when it succeeds, optional scripts for external pre-amplifiers on
 * the disk and ring amplifiers; only when every run succeeded does it date the scale and offer to
 * save it. RunScript_PotCalib opens a script, lets the macro tools read its header, checks the
 * version line, then executes each non-empty, non-comment line through the macro hook and updates
 * the screen between lines. RunOnce clears the caller's failure flag and sets running before each
 * script, and a run counts only if the script finished and failure stayed clear. The working
 * directory moves to the script folder and returns to the common path on every exit.
 */
#include "potservice/PotCalib.h"

#include <cstring>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "daq/Brio.h"
#include "display/ControlDialog.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/PotFiles.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "protocols/ProtMacros.h"
#include "runtime/EncodeNext.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"

namespace {

// Line buffers hold 255 characters plus the terminating zero.
constexpr int32_t LineCapacity = 255;

// The view points into text, so it is valid only while that string lives; callers use it within
// the same expression.
ConstStringRef Ref(const std::string& text) { return ConstStringRef(text.c_str(), int32_t(text.size())); }

void AlertLine(const std::string& text) { WriteAlertLine_TermIO(Ref(text)); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void ToCommonPath() { SetDirectory_IOFiles(Settings_Setup.CommonPath); }

// A line of the open script; FALSE at the end or on a read error.
bool NextLine(ByteFile& file, char (&line)[LineCapacity + 1]) {
  // count goes in as the capacity and comes back as the bytes read; the terminating zero is
  // clamped to index 255 even if the reader reports more.
  int32_t count = LineCapacity;
  if (!ReadLine_IOBytes(file, count, line)) return false;
  line[count < LineCapacity ? count : LineCapacity] = 0;
  return true;
}

// Bit 4 of the capabilities gates every pre-amplifier step.
bool PreAmpOption(const ZentoState& s) { return (s.Z7.Capabilities & (1u << 4)) != 0; }

// Asks until the pre-amplifier is detected or the operator declines. The
// first question is Yes/No, the later ones "Abort"/"Connected"; headless they
// follow the retry rule, so a run nobody watches goes on without it.
bool PreAmplifierAttached(const std::string& model, const std::string& which, bool beep) {
  bool first = true;
  bool retried = false;
  for (;;) {
    if (GetExternalPreAmplifierPresent_Z7Panel()) return true;
    if (beep) Beep_Alert();
    if (first) {
      first = false;
      const int32_t answer =
          RepeatedChoice_Alert(Ref("If you have an external " + which + "pre-amplifier:\r   calibrate it as well ? "),
                               "Yes", "No", "", 1, 2, retried);
      if (answer != 1) return false;
    } else {
      const int32_t answer = RepeatedChoice_Alert(
          Ref("Please, connect the external " + which + "pre-amplifier to the " + model + " ! "), "Abort",
          "Connected", "", 2, 1, retried);
      if (answer != 2) return false;
    }
  }
}

// The common path with "Calib" appended, where a laboratory keeps its own
// scripts; without that folder, the scripts that ship beside the program.
std::string ScriptFolder() {
  const std::string common = std::string(Settings_Setup.CommonPath) + "Calib";
  FileInfo_SysFiles info{};
  // The laboratory folder wins only when the common path is set and the combined path exists as a
  // folder.
  if (Settings_Setup.CommonPath[0] && GetInfo_SysFiles(common.c_str(), info) == NoErr_SysFiles && info.IsFolder)
    return common;
  // The folder beside the program in the program's own spelling: a script
  // there is opened through the file layer like every other file.
  char beside[256] = "";
  // If the program folder cannot be found, the common-based path is returned even though it is no
  // folder.
  if (ProgramFolder_SysFiles(beside, 255) != NoErr_SysFiles) return common;
  return std::string(beside) + "Calib";
}

bool RunOnce(const std::string& name, bool& failure, bool& running) {
  failure = false;
  running = true;
  return RunScript_PotCalib(Ref(name)) && !failure;
}

}  // namespace

// For the model "Zento74_USB" the script is "CalZento74_USB.ZN7".
std::string ScriptName_PotCalib(const std::string& model) { return "Cal" + model + ".ZN7"; }

// Names shorter than 9 characters come back unchanged. For "CalZento74_USB.ZN7" the extension
// starts at 14, so characters 9 and 10 become "EX" and character 13 the amplifier letter:
// "CalZento7EXUSD.ZN7" with 'D'. Applying it again rewrites the same positions, so a name from a
// previous call can be reused.
std::string PreAmpScriptName_PotCalib(const std::string& name, char amplifier) {
  std::string result = name;
  if (result.size() < 4 + 5) return result;
  const size_t stem = result.size() - 4;
  result[stem - 5] = 'E';
  result[stem - 4] = 'X';
  if (amplifier != 0) result[stem - 1] = amplifier;
  return result;
}

// Reads the first line after the header; a missing marker or an unreadable number leaves the
// version at 0, and any mismatch is both written to the alert line and shown in an alert.
bool ReadCalibrationVersion_PotCalib(ConstStringRef name, ByteFile& file) {
  char line[LineCapacity + 1] = "";
  int32_t version = 0;
  if (NextLine(file, line)) {
    const char* at = std::strstr(line, "CALIB-SKRIPT");
    if (at != nullptr) {
      int32_t pos = int32_t(at - line) + int32_t(std::strlen("CALIB-SKRIPT"));
      int32_t value = 0;
      if (Integer_EncodeNext(ConstStringRef(line, LineCapacity), pos, value)) version = value;
    }
  }
  if (version == ScriptVersion_PotCalib) return true;
  const std::string text = "Script " + Quoted(name.Chars) + ": script version (" + std::to_string(version) +
                           ") not found or not = " + std::to_string(ScriptVersion_PotCalib);
  AlertLine(text);
  OK_Alert(Ref(text));
  return false;
}

bool RunScript_PotCalib(ConstStringRef name) {
  const std::string opening = "Opening " + Quoted(name.Chars);
  ByteFile file{};
  bool convert = false;
  if (!Open_IOBytes(name, nullptr, ModeRead_IOBase, file)) {
    AlertLine(opening);
    IOError_Alert(Ref(opening));
    return false;
  }
  if (!Hook_LoadMacroHeader_MacrosTools(name, file, convert)) {
    // The header hook may leave the file closed, so it is closed only if still open.
    if (file.open) Close_IOBytes(file);
    AlertLine(opening);
    IOError_Alert(Ref(opening));
    return false;
  }
  if (!ReadCalibrationVersion_PotCalib(name, file)) {
    Close_IOBytes(file);
    return false;
  }
  char line[LineCapacity + 1] = "";
  while (NextLine(file, line)) {
    // A program asked to quit (SIGTERM too) does not wait for the rest of the script.
    if (Terminated_MacEnv) {
      AlertLine("   -> Script error");
      Close_IOBytes(file);
      return false;
    }
    // Empty lines and lines starting with ";" are comments and are skipped without a progress
    // update.
    if (line[0] == 0 || line[0] == ';') continue;
    // The header hook decides through convert whether each line is rewritten in place within the
    // buffer before it runs.
    if (convert) Hook_ReplaceIDAndName_MacrosTools(StringRef(line, LineCapacity));
    if (DebugOn_PotBase) WriteLine_TermIO(Ref(std::string("Command: ") + line));
    if (!Hook_ExecuteString_MacrosTools(ConstStringRef(line, LineCapacity))) {
      AlertLine("   -> Script error");
      Close_IOBytes(file);
      return false;
    }
    ShowProgress_PotCalib();
  }
  // When the loop ends, the I/O result tells a normal end of file from a read error; only other
  // results are reported as a failure.
  const int16_t result = Result_IOBase;
  bool ok = true;
  if (result != NoError_IOBase && result != EndOfFile_IOBase) {
    char message[256] = "";
    Message_IOFiles(result, message);
    AlertLine(std::string("File error: ") + message);
    ok = false;
  }
  Close_IOBytes(file);
  return ok;
}

void ShowProgress_PotCalib() {
  // The windows' drawing first, or the screen shows patches of old and new.
  FlushPortBuffer_UiWindows(0);
  EventRecord ignored;
  EventAvail_UiEvents(0, ignored);
}

void Zento70_PotCalib(bool& failure, bool& running) {
  ZentoState& z = State_ZentoTypes;
  Z7ScaleRecord& scale = Scale_Z7Scale;
  // From here on, every return restores the common path first.
  SetDirectory_IOFiles(Ref(ScriptFolder()));
  char modelText[32] = "";
  VersionToName_Z7Panel(z.VersionLetter, modelText);
  const std::string model = modelText;
  std::string script = ScriptName_PotCalib(model);
  Beep_Alert();

  if (Settings_Setup.BatchCommKind != 0) {
    OK_Alert("Cannot calibrate while \"Batch Control\" is enabled.");
    ToCommonPath();
    return;
  }
  const std::string question = "Calibrate the " + model +
                               " ?\rConnect input \"Reference 1 Electrode\" to input \"Working Electrode\" with a "
                               "BNC cable:";
  // Answer 2 is "Connected"; any other answer cancels the calibration.
  if (Choice_Alert(Ref(question), "Abort", "Connected", "", 2) != 2) {
    ToCommonPath();
    return;
  }
  if (Status_Brio() == 0) {
    const bool reset = ResetAmplifier_PotDialog(true);
    SetVHold_Amplifier();
    // Calibration needs the interface: it fails if the reset fails or the interface stays closed.
    if (!reset || Status_Brio() == 0) {
      Beep_Alert();
      OK_Alert("Amplifier cannot be initialized.");
      ToCommonPath();
      return;
    }
  }

  failure = false;
  running = true;
  WriteLn_TermIO();
  WriteLn_TermIO();
  // Eight serial bytes plus the zero already in the buffer, so the text always ends even when the
  // scale's field fills all 8 bytes.
  char serial[9] = "";
  std::memcpy(serial, scale.SerialNumber, 8);
  WriteString_TermIO(Ref("Calibrating " + model + "; Serial No: " + serial + " - " +
                         std::string(1, scale.VersionLetter)));
  WriteLine_TermIO(" ... ");

  const bool mainOk = RunOnce(script, failure, running);
  WriteLine_TermIO(Ref(std::string("Calibration of potentiostat ") + (mainOk ? "SUCCESSFUL. " : "FAILED. ")));
  bool allOk = mainOk;
  // The main script's name becomes the external pre-amplifier's name, keeping its last letter,
  // before either pre-amplifier branch uses it.
  script = PreAmpScriptName_PotCalib(script, 0);
  const bool two = z.HasSecondAmpl;

  if (mainOk && PreAmpOption(z)) {
    const std::string which = two ? "DISK " : "";
    if (PreAmplifierAttached(model, which, true)) {
      WriteLine_TermIO(Ref("Calibrating external " + which + "pre-amplifier ... "));
      // With two amplifiers the disk script gets 'D'; the ring step later puts 'R' in the same
      // position.
      if (two) script = PreAmpScriptName_PotCalib(script, 'D');
      const bool ok = RunOnce(script, failure, running);
      WriteLine_TermIO(Ref(std::string("Calibration of external pre-amplifier ") + (ok ? "SUCCESSFUL. " : "FAILED. ")));
      allOk = allOk && ok;
    }
  }
  if (mainOk && two) {
    SetActiveAmpl_PotDialog(1);
    Beep_Alert();
    // The ring step checks the second amplifier's own capabilities after making it active, and
    // asks without beeping.
    if (PreAmpOption(States_ZentoTypes[1]) && PreAmplifierAttached(model, "RING ", false)) {
      WriteString_TermIO("Calibrating external RING pre-amplifier ... ");
      script = PreAmpScriptName_PotCalib(script, 'R');
      const bool ok = RunOnce(script, failure, running);
      WriteLine_TermIO(Ref(std::string("Calibration of external pre-amplifier ") + (ok ? "SUCCESSFUL. " : "FAILED. ")));
      allOk = allOk && ok;
    }
  }
  ToCommonPath();
  Beep_Alert();

  std::string closing;
  if (!allOk) {
    closing = "Calibration FAILED. ";
  } else {
    // The date is cleared before being written so a shorter date keeps no old characters; it is
    // set only when all runs succeeded.
    char date[32] = "";
    ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
    std::memset(scale.CalibrationDate, 0, sizeof scale.CalibrationDate);
    Assign_Strings(scale.CalibrationDate, date);
    AskAndSaveScaleFile_PotFiles(true);
    closing = "Calibration SUCCESSFUL. ";
  }
  Choice_Alert(Ref(closing + "\rNow remove the BNC cable between input \"Reference 1\" and \"Working Electrode\":"),
               "Removed", "", "", 1);
  // The amplifier is reset once the cable is removed, whatever the result.
  ResetAmplifier_PotDialog(true);
  SetVHold_Amplifier();
  WriteLn_TermIO();
  // running is cleared only here; the early returns happen before it was set.
  running = false;
}
