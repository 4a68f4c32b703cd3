/*
 * Runs the automatic calibration of the active amplifier board and probe position. AutoCalibration
 * checks that the scale target can be written and that the probe is shielded; DoAutoCalibration
 * then prepares the hardware, binds the results records and reads the ranges protocol, calibrates
 * both stimulus ranges, builds the C-fast table, calibrates the pipette offsets, stores the
 * records and trims the reference gain. The extended stimulus range shares the one scale record in
 * memory, so it is swapped in and out through two temporary files named after the default scale
 * name. The Calibrated grid, Aborted and VrefX2TempWritten are state shared by the steps of one
 * run, reset at its start.
 */
#include "ampcalibration/K5CalibMenu.h"

#include <cstring>
#include <string>
#include <vector>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/K5MakeAuto.h"
#include "ampcalibration/K5TestGraphics.h"
#include "ampcalibration/K5TestProbe.h"
#include "ampcalibration/K5TestUt.h"
#include "ampcalibration/K5Tester.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "daq/VornBoards.h"
#include "runtime/RealTime.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Tools.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5ScaleFiles.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Selector.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Base.h"
#include "patchclamp/Kova5Files.h"
#include "patchclamp/Kova5Init.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"

// Folder of the ranges file, set from RangesName_K5CalibMenu only while it is still empty.
char ProtocolPath_K5CalibMenu[256] = {};
// Path of the ranges file; ReadProtocol fills it with a default only while it is empty, and
// InitModule_K5CalibMenu leaves it as it is.
char RangesName_K5CalibMenu[256] = {};
// Path of the last temporary scale file saved, emptied again by ScaleIsWritable,
// DeleteTempScaleFiles and InitModule_K5CalibMenu.
char TempFileName_K5CalibMenu[256] = {};
// These three are set by SetResultsPointers_K5TestUt for the active board and probe;
// MuxTest_K5CalibMenu is read as an array of four TransferResult.
TransferResult* MuxTest_K5CalibMenu = nullptr;
K5TestResults* Results_K5CalibMenu = nullptr;
K5HFResults* HFResults_K5CalibMenu = nullptr;

namespace {

// Capacity handed to LoadFile_IOBytes when a temporary scale file is read back.
constexpr int32_t FileBufferSize = 10240;

// Board x selector position: calibrated in this run.
bool Calibrated[8][16];
// The operator refused the 10 MOhm or the gain-trim set-up.
bool Aborted = false;
// The extended-range temporary file was written in this run.
bool VrefX2TempWritten = false;

// The view points into the string's own characters, so it stays usable only while that string
// lives; every caller passes it straight into a call.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// What the windows hold now, on the screen: the calibration runs for
// minutes on the main thread, and without this the screen would keep the
// prompt it started from and none of the lines that say how far it got.
// The windows keep their drawing, so nothing needs to be drawn again.
void ShowProgress()
{
  Hook_ShowClock_MacEnv();
  FlushPortBuffer_UiWindows(0);
  EventRecord ignored{};
  EventAvail_UiEvents(0, ignored);
}

// The clock shown anew as its second changes.
void ShowClock()
{
  // Time of the last refresh, kept across calls.
  static double shown = 0.0;
  const double now = GetTime_RealTime();
  // Returns for half a second after a refresh, e.g. shown 10.0 and now 10.3 returns, now 10.6
  // refreshes; a clock that reads earlier than shown refreshes at once.
  if (now >= shown && now < shown + 0.5) return;
  shown = now;
  ShowProgress();
}

// One terminal line, put on the screen at once.
void Line(const std::string& s)
{
  WriteLine_TermIO(Ref(s));
  ShowProgress();
}

// The masks keep the indices inside the grid: board 9 lands in row 1, selector position 17 in
// column 1.
bool& Flag() { return Calibrated[ActiveBoard_K5Base & 7][SelectorPosition_K5Selector & 15]; }

// Keeps the path up to and including its last slash, e.g. "/a/b" gives "/a/"; a path without a
// slash gives an empty folder.
std::string FolderOf(const char* path)
{
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? std::string() : std::string(path, size_t(slash - path + 1));
}

// With title T, two boards and board 0 active this gives "T/2, 1. amplifier"; with selectors ", 3.
// probe" follows when the selector is at 3.
std::string AppendAmplName()
{
  std::string name = Title_K5Base;
  if (K5Boards_K5Base > 1) {
    name += "/" + std::to_string(K5Boards_K5Base) + ", " + std::to_string(ActiveBoard_K5Base + 1) + ". amplifier";
  }
  if (MaxSelectors_K5Base > 0) name += ", " + std::to_string(int(SelectorPosition_K5Selector)) + ". probe";
  return name;
}

// The text goes both to the terminal and to an error dialog.
void IOErrorAlert(const std::string& text)
{
  WriteAlertLine_TermIO(Ref(text));
  IOError_Alert(Ref(text));
}

// The scale and C-fast file names as full paths: without a folder of their
// own they go to the program's current folder.
void GetDefaultTargetDirectory()
{
  // Only the scale name is checked: a scale name that already holds a slash leaves both names
  // untouched.
  if (std::strchr(ScaleFileName_K5Init, '/') != nullptr) return;
  char folder[256] = {};
  // Without a current folder both names stay as they are.
  if (!GetDirectory_IOFiles(folder)) return;
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string scale = dir + ScaleFileName_K5Init, cfast = dir + CFastFileName_K5Init;
  Assign_Strings(ScaleFileName_K5Init, Ref(scale));
  Assign_Strings(CFastFileName_K5Init, Ref(cfast));
}

// The default scale name in the folder of the present scale file.
void SetDefaultScaleName()
{
  // A default name without a slash is put in the folder of the present scale file, e.g. "/d/a" and
  // "b" give "/d/b"; a default with a slash is taken whole.
  const std::string folder = FolderOf(ScaleFileName_K5Init);
  char name[256] = {};
  DefaultScaleName_K5Init(name, false);
  const std::string full = std::string(name).find('/') == std::string::npos ? folder + name : std::string(name);
  Assign_Strings(ScaleFileName_K5Init, Ref(full));
}

// The file name is the default scale name built with ForceVrefX2_K5Base set to the asked range,
// stripped of its folder, placed in the scale file's folder and followed by "_temp"; the flag is
// restored before returning.
std::string MakeTempScaleFileName(bool vrefX2)
{
  const bool saved = ForceVrefX2_K5Base;
  ForceVrefX2_K5Base = vrefX2;
  char name[256] = {};
  DefaultScaleName_K5Init(name, false);
  ForceVrefX2_K5Base = saved;
  std::string file = name;
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) file = file.substr(slash + 1);
  return FolderOf(ScaleFileName_K5Init) + file + "_temp";
}

// Writes the scale record now in memory; only the extended range sets VrefX2TempWritten, which
// tells StoreScaleAndCFast there is an extended record to store.
bool SaveTempScaleFile(bool vrefX2)
{
  const std::string name = MakeTempScaleFileName(vrefX2);
  uint8_t* address = nullptr;
  int32_t length = 0;
  if (!ScaleToFile_K5ScaleFiles(Scale_K5Scale, SerialNumber_K5Base, address, length)) return false;
  if (!SaveFile_IOBytes(Ref(name), nullptr, length, address)) return false;
  if (vrefX2) VrefX2TempWritten = true;
  Assign_Strings(TempFileName_K5CalibMenu, Ref(name));
  return true;
}

// Parses the file into Scale_K5Scale with ForceVrefX2_K5Base set to the asked range while parsing;
// false when the file cannot be read or parsed, and the serial and letter found in the file are
// not used.
bool LoadTempScaleFile(bool vrefX2)
{
  const std::string name = MakeTempScaleFileName(vrefX2);
  std::vector<uint8_t> buffer(FileBufferSize);
  int32_t size = FileBufferSize;
  if (!LoadFile_IOBytes(Ref(name), nullptr, size, buffer.data())) return false;
  const bool saved = ForceVrefX2_K5Base;
  ForceVrefX2_K5Base = vrefX2;
  char fileSerial[16] = {};
  char fileLetter = 0;
  const bool ok = FileToScale_K5ScaleFiles(buffer.data(), size, Scale_K5Scale, int32_t(sizeof(K5ScaleRecord)),
                                           SerialNumber_K5Base, BoardVersion_K5Base, fileSerial, fileLetter);
  ForceVrefX2_K5Base = saved;
  return ok;
}

// Both temporary files go, on every way out of a run.
void DeleteTempScaleFiles()
{
  // A file that does not exist is skipped.
  for (bool vrefX2 : {false, true}) {
    const std::string name = MakeTempScaleFileName(vrefX2);
    int32_t length = 0;
    if (Lookup_IOFiles(Ref(name), length)) Delete_IOFiles(Ref(name));
  }
  TempFileName_K5CalibMenu[0] = 0;
  VrefX2TempWritten = false;
}

// Tries the write target before anything is measured, so a run never ends with records that cannot
// be stored. A created file is deleted after the try so the probe leaves nothing behind; an
// existing scale file is opened for appending so its contents stay.
bool ScaleIsWritable()
{
  TempFileName_K5CalibMenu[0] = 0;
  // The full scale name is resolved first so the try hits the same path the store uses later.
  GetDefaultTargetDirectory();
  SetDefaultScaleName();
  std::string name;
  uint16_t mode = ModeRead_IOBase | ModeWrite_IOBase;
  std::string what;
  bool created = false;
  int32_t length = 0;
  // Scale kept on the board and not loaded from disk: only the temporary files are written to
  // disk, so the temporary name is tried.
  if (IsWriteTarget_K5EEPROM() && !ScaleFromDisk_K5Base) {
    name = MakeTempScaleFileName(false);
    mode |= ModeCreate_IOBase | ModeTruncate_IOBase;
    what = "Error creating temporary file,";
    created = true;
  } else if (Lookup_IOFiles(ScaleFileName_K5Init, length)) {
    name = ScaleFileName_K5Init;
    mode |= ModeAppend_IOBase;
    what = "Error writing to scale file,";
  } else {
    name = ScaleFileName_K5Init;
    mode |= ModeCreate_IOBase | ModeTruncate_IOBase;
    what = "Error creating scale file,";
    created = true;
  }
  ByteFile file{};
  const bool ok = Open_IOBytes(Ref(name), nullptr, mode, file);
  if (ok) {
    Close_IOBytes(file);
    if (created) Delete_IOFiles(Ref(name));
    return true;
  }
  Beep_Alert();
  // A single Cancel button; the false result keeps the calibration from starting.
  Choice_Alert(Ref(what + "\rwrite access failed:\r\r" + name), "Cancel", "", "", 1);
  return false;
}

// False also when no results record is bound yet.
bool ProtocolRead() { return Results_K5CalibMenu != nullptr && Results_K5CalibMenu->RangesRead; }

// Loads the self-test ranges into the bound results records; when the default file fails, the
// operator is asked for another file, and a cancelled choice leaves the ranges unread.
void ReadProtocol()
{
  if (RangesName_K5CalibMenu[0] == 0) {
    // The user's own copy when there is one, else the one that ships.
    char name[256] = {}, path[256] = {};
    MakeRangesName_K5Tester("Selftest_", name);
    if (!ShippedFile_IOFiles(name, path)) Assign_Strings(path, name);
    Assign_Strings(RangesName_K5CalibMenu, path);
  }
  // MuxTest_K5CalibMenu must point at four consecutive TransferResult records.
  TransferResult(&mux)[4] = *reinterpret_cast<TransferResult(*)[4]>(MuxTest_K5CalibMenu);
  // A failed read that still marked the ranges read is accepted without asking.
  if (!ReadProtocol_K5Protocol(RangesName_K5CalibMenu, mux, *Results_K5CalibMenu, *HFResults_K5CalibMenu) &&
      !ProtocolRead()) {
    char path[256] = {};
    Assign_Strings(path, RangesName_K5CalibMenu);
    const std::string prompt = std::string("File to load: \"") + RangesName_K5CalibMenu + "\"";
    if (Select_FileSelect(path, "*.KOVA", ModeOpen_FileSelect, Ref(prompt))) {
      Assign_Strings(RangesName_K5CalibMenu, path);
      if (!ReadProtocol_K5Protocol(RangesName_K5CalibMenu, mux, *Results_K5CalibMenu, *HFResults_K5CalibMenu))
        OK_Alert("Error while loading range file!");
    }
  }
  if (ProtocolPath_K5CalibMenu[0] == 0) Assign_Strings(ProtocolPath_K5CalibMenu, Ref(FolderOf(RangesName_K5CalibMenu)));
}

// The order matters: the records are bound for the active board and probe, filled with board
// information, given ranges only if none were read before, and only then copied into the
// protocols. False stops the run.
bool SetResultsAndReadProtocol()
{
  if (!SetResultsPointers_K5TestUt(ActiveBoard_K5Base, SelectorPosition_K5Selector, MuxTest_K5CalibMenu,
                                   Results_K5CalibMenu, HFResults_K5CalibMenu))
    return false;
  FillInfo_K5Protocol(*Results_K5CalibMenu);
  if (!ProtocolRead()) ReadProtocol();
  if (!ProtocolRead()) return false;
  CopyProtocols_K5TestUt(*reinterpret_cast<TransferResult(*)[4]>(MuxTest_K5CalibMenu), *Results_K5CalibMenu,
                         *HFResults_K5CalibMenu);
  return true;
}

// C-fast high and the extended range are switched off first, so the run starts in the standard
// stimulus range.
bool PrepareKova5()
{
  SetCFastHigh_K5Panel(false);
  SetVrefX2_K5Panel(false);
  bool failed = false, noHardware = false;
  InitializeAndCheckForLife_Kova5Init(AmplKind_K5Base, true, AllowSecondRack_K5Base, false, false, failed, noHardware);
  if (failed || noHardware) {
    Line(std::string("Initialization of ") + Title_K5Base + " FAILED !");
    return false;
  }
  return true;
}

// The active board is saved because the initialization may change it; the panel state is loaded
// both before and after the initialization so the hardware ends in the default state.
void ResetKova5()
{
  const uint8_t board = ActiveBoard_K5Base;
  GetDefaultState_K5Panel();
  LoadTheState_K5Panel();
  if (ResetProc_Kova5Base != nullptr) ResetProc_Kova5Base();
  // A program that quits puts the board to rest in its shutdown and checks it
  // at the next start: the seconds of a check for life now would only keep
  // the quit waiting.
  bool failed = false, noHardware = false;
  if (!Quitting_MacEnv())
    InitializeAndCheckForLife_Kova5Init(AmplKind_K5Base, false, AllowSecondRack_K5Base, true, false, failed,
                                        noHardware);
  SpinCursor_BrioBase = false;
  LoadTheState_K5Panel();
  if (ActiveBoard_K5Base != board) SetK5Board_K5Panel(board);
  if (ResetProc_Kova5Base != nullptr) ResetProc_Kova5Base();
  UpdateVersionMenu_K5CalibMenu();
  SetArrowCursor_Mouse();
}

// Code 0 is success; 1 to 3 pick their text, any other code the first, e.g. code 2 prints "Noise
// was high while generating C-fast table.".
bool DoCFastTable(const std::string& name)
{
  const int32_t code = MakeCFastTable_K5MakeAuto(TestWriteMode_ADMeasure != 0);
  if (code == 0) return true;
  static const char* const texts[4] = {"Unknown error", "Noise suspiciously low", "Noise was high", "Saturation occurred"};
  (void)name;
  WriteLn_TermIO();
  WriteString_TermIO(Ref(std::string(code >= 1 && code <= 3 ? texts[code] : texts[0])));
  WriteLine_TermIO(" while generating C-fast table.");
  return false;
}

// Runs only for a board and probe calibrated in this run; failedBefore suppresses the note when
// the failure was already reported.
bool CalibrateVpOffset(const std::string& name, bool failedBefore)
{
  if (!Flag()) {
    if (!failedBefore) Line("No VpOffset Calibration performed.");
    return true;
  }
  InitHardware_K5Set();
  SetK5Board_K5Panel(ActiveBoard_K5Base);
  Beep_Alert();
  Line(name + ": Calibrating VpOffset...");
  // Refusing the resistor clears the flag of this position, and of every later position and board,
  // so StoreScaleAndCFast stores nothing for them.
  if (!Request10MOhmResistor_K5TestProbe()) {
    Aborted = true;
    for (int32_t p = SelectorPosition_K5Selector; p < 16; ++p) Calibrated[ActiveBoard_K5Base & 7][p] = false;
    for (int32_t b = (ActiveBoard_K5Base & 7) + 1; b < 8; ++b)
      for (bool& f : Calibrated[b]) f = false;
    Line("Calibrating VpOffset aborted!");
    return false;
  }
  ShowProgress();
  // A failure clears the flag, so nothing of this run is stored for this position.
  if (!VpOffsets_K5AutoCal(false, true)) {
    Flag() = false;
    Line(name + ": Calibrating VpOffset failed!");
    return false;
  }
  Line(name + ": Calibrating VpOffset successful.");
  // Boards without the extended stimulus range are done here.
  if (!State_K5Types.HasVrefX2) return true;
  Line(name + ": Calibrating VpOffset Ext.Stim.Range...");
  bool ok = true;
  // The standard record is parked in its temporary file and the extended one loaded; after the
  // measurement the extended record is saved and the standard one loaded back, whatever the
  // measurement gave.
  if (!SaveTempScaleFile(false) || !LoadTempScaleFile(true)) {
    IOErrorAlert("Error loading temp. SCALE file");
    ok = false;
  }
  if (ok) {
    SetVrefX2_K5Panel(true);
    LoadTheState_K5Panel();
    ok = VpOffsets_K5AutoCal(false, false);
    if (!SaveTempScaleFile(true) || !LoadTempScaleFile(false)) {
      IOErrorAlert("Error loading temp. SCALE file");
      ok = false;
    }
  }
  Line(name + ": Calibrating VpOffset Ext.Stim.Range " + (ok ? "successful." : "failed!"));
  // The standard scale is read again and the state reloaded; a failed read is reported but does
  // not change the result.
  SetVrefX2_K5Panel(false);
  char message[256] = {};
  if (!ReadScale_K5EEPROM(message)) {
    WriteAlertLine_TermIO(message);
    OK_Alert("Error re-loading standard SCALE file.");
  }
  LoadTheState_K5Panel();
  return ok;
}

// Stores nothing for a position not calibrated in this run. SaveScaleFile_Kova5Files stores
// whatever scale record memory holds under the current name, so the extended record is loaded and
// named before its store and the standard record and name are restored after it.
bool StoreScaleAndCFast(bool cfastGenerated)
{
  if (!Flag()) return true;
  bool result = true;
  GetDefaultTargetDirectory();
  // The default names are built with emulation off, then the flag is restored.
  const bool emulate = EmulateKova5N_K5Base;
  EmulateKova5N_K5Base = false;
  SetDefaultScaleName();
  char cfast[256] = {};
  DefaultCFastName_K5Init(cfast, ScaleFileName_K5Init, false);
  Assign_Strings(CFastFileName_K5Init, cfast);
  EmulateKova5N_K5Base = emulate;
  WriteLn_TermIO();
  if (SaveScaleFile_Kova5Files()) {
    Line(ScaleFromDisk_K5Base ? std::string("Scale file '") + ScaleFileName_K5Init + "' saved." : "Scale record saved.");
  } else {
    Line("Scale file failed to store.");
    result = false;
  }
  // The extended record is stored only when it was written to its temporary file in this run.
  if (result && State_K5Types.HasVrefX2 && VrefX2TempWritten) {
    if (!LoadTempScaleFile(true)) {
      IOErrorAlert("Error loading temp. SCALE file");
      result = false;
    } else {
      ForceVrefX2_K5Base = true;
      SetDefaultScaleName();
      if (SaveScaleFile_Kova5Files()) {
        Line(ScaleFromDisk_K5Base ? std::string("Scale file '") + ScaleFileName_K5Init + "' saved."
                                  : "Ext.Stim.Range scale record saved.");
      } else {
        Line("Ext.Stim.Range scale file failed to store.");
        result = false;
      }
      ForceVrefX2_K5Base = false;
      SetDefaultScaleName();
      if (!LoadTempScaleFile(false)) {
        IOErrorAlert("Error loading temp. SCALE file");
        result = false;
      }
    }
  }
  // A table generated with a fault does not replace the stored one.
  if (cfastGenerated) {
    if (SaveCFastFile_Kova5Files()) {
      Line(ScaleFromDisk_K5Base ? std::string("CFast Table '") + CFastFileName_K5Init + "' saved." : "CFast Table saved.");
    } else {
      Line("CFast Table failed to store.");
      result = false;
    }
  }
  return result;
}

// The operator must agree to the set-up first; a refusal sets Aborted, which picks the final
// message.
bool CalibrateRefGainTrimDac(const std::string& name)
{
  InitHardware_K5Set();
  SetK5Board_K5Panel(ActiveBoard_K5Base);
  Line(name + ": Calibrating RefGainTrimDac...");
  if (!RequestRefGainTrimDac_K5TestProbe()) {
    Aborted = true;
    Line("Calibrating RefGainTrimDac aborted!");
    return false;
  }
  ShowProgress();
  const bool ok = CalibrateRefGainTrimDac_K5TestProbe(*Results_K5CalibMenu);
  Line(name + (ok ? ": Calibrating RefGainTrimDac successful." : ": Calibrating RefGainTrimDac failed!"));
  return ok;
}

// The whole run for one board and probe. Each failing step sets failed but later steps still run
// where they can, so the operator gets one final verdict.
void DoAutoCalibration()
{
  for (auto& row : Calibrated)
    for (bool& f : row) f = false;
  Aborted = false;
  SetWaitCursor_Mouse();
  if (Hook_EraseScreen_TermWindow != nullptr) Hook_EraseScreen_TermWindow();
  // On a failed initialization the tester settings have not been started, so there is nothing to
  // end.
  if (!PrepareKova5()) return;
  K5TesterSettings settings{};
  SetStart_K5Tester(settings);
  if (!SetResultsAndReadProtocol()) {
    SetEnd_K5Tester(settings);
    return;
  }
  const std::string name = AppendAmplName();
  WriteLn_TermIO();
  Line(name + ": Calibrating ...           ");
  bool failed = false;
  // The measurements end at once when the program quits; the stores below
  // never do.
  QuitEndsRuns_BrioBase = true;
  // Calibrate_VrefX2 works on the same scale record, so the standard result is parked in its
  // temporary file first, and after the extended calibration the extended result is parked and the
  // standard one loaded back.
  bool ok = CalibAll_NoVrefX2_K5AutoCal(*HFResults_K5CalibMenu);
  if (ok && State_K5Types.HasVrefX2) {
    if (!SaveTempScaleFile(false)) {
      IOErrorAlert("Error loading temp. SCALE file");
      ok = false;
    } else if (!Calib_VrefX2_K5AutoCal()) {
      ok = false;
    } else if (!SaveTempScaleFile(true) || !LoadTempScaleFile(false)) {
      IOErrorAlert("Error loading temp. SCALE file");
      ok = false;
    }
  }
  bool cfastGenerated = false;
  if (ok) {
    // Freezing the scale and setting the flag mark this position for storing.
    FreezeScale_K5Select();
    Flag() = true;
    Line(name + ": Calibration successful!   ");
    Line(name + ": Generating CFast Table ...");
    // With the tests off no table is built and nothing counts as failed.
    if (ExecuteTests_K5TestUt()) {
      if (DoCFastTable(name)) {
        FreezeCFast_K5Select();
        cfastGenerated = true;
        Line(name + ": Generating CFast Table successful!");
      } else {
        failed = true;
        Line(name + ": Generating CFast Table failed!");
      }
    }
  } else {
    failed = true;
    Line(name + ": Calibration failed!");
  }
  // Runs even after a failed calibration; CalibrateVpOffset checks the flag itself and keeps quiet
  // when failed is already set.
  if (ExecuteTests_K5TestUt() && !CalibrateVpOffset(name, failed)) failed = true;
  QuitEndsRuns_BrioBase = false;
  if (Quitting_MacEnv()) {
    // The quit cut the measurements short: nothing of this run is stored,
    // and the board keeps the records it had.
    for (auto& row : Calibrated)
      for (bool& f : row) f = false;
    Aborted = true;
    failed = true;
  }
  // The records to store are loaded before StoreScaleAndCFast, and unfrozen only after it.
  LoadScaleAndCFast_K5Select();
  if (!StoreScaleAndCFast(cfastGenerated)) failed = true;
  UnfreezeAll_K5Select();
  DeleteTempScaleFiles();
  // The gain trim runs only when every earlier step succeeded.
  if (!failed && ExecuteTests_K5TestUt() && HasRefGainTrim_K5Panel()) {
    if (!CalibrateRefGainTrimDac(name)) failed = true;
    OK_Alert("Please remove anything from the probe and shield the probe input.");
  }
  SetEnd_K5Tester(settings);
  ResetKova5();
  Beep_Alert();
  // Nothing measured (KovaTest.Off) is no successful calibration.
  const bool measured = ExecuteTests_K5TestUt();
  // Success needs no failure, a successful calibration and tests that ran; otherwise nothing
  // measured is reported before an abort, and an abort before other errors.
  if (!failed && ok && measured)
    OK_Alert("Calibration successful.");
  else if (!measured)
    OK_Alert("Nothing was measured (\"KovaTest.Off\").");
  else if (Aborted)
    OK_Alert("Calibration aborted.");
  else
    OK_Alert("Some errors occurred during the calibration!");
}

// Board, selector and background state are saved before the run and restored after it.
void AutoCalibration()
{
  const uint8_t board = ActiveBoard_K5Base;
  const uint8_t selector = SelectorPosition_K5Selector;
  const bool background = BackgroundEnabled_Kova5Base;
  K5TesterSettings settings{};
  SetStart_K5Tester(settings);
  // When the target cannot be written or the operator declines, nothing runs, but the temporary
  // files are still removed and the tester settings ended.
  if (ScaleIsWritable() && RequestRemoveAndShield_K5TestProbe(true, false)) {
    BackgroundEnabled_Kova5Base = false;
    // The control window's clock goes on through the minutes the run waits
    // for the board, reading no events.
    Hook_Waiting_VornBoards = ShowClock;
    DoAutoCalibration();
    Hook_Waiting_VornBoards = nullptr;
    BackgroundEnabled_Kova5Base = background;
    if (SelectorPosition_K5Selector != selector) SetSelector_K5Panel(selector);
    if (ActiveBoard_K5Base != board) SetK5Board_K5Panel(board);
  }
  DeleteTempScaleFiles();
  SetEnd_K5Tester(settings);
  SetArrowCursor_Mouse();
}

}  // namespace

void Zento58Calibration_K5CalibMenu() { AutoCalibration(); }

// Clears the run's paths and record pointers; the ranges path is kept.
void InitModule_K5CalibMenu()
{
  ProtocolPath_K5CalibMenu[0] = 0;
  TempFileName_K5CalibMenu[0] = 0;
  MuxTest_K5CalibMenu = nullptr;
  Results_K5CalibMenu = nullptr;
  HFResults_K5CalibMenu = nullptr;
}

void InitTesterModules_K5CalibMenu()
{
  InitModule_K5CalibMenu();
  InitAllModules_K5Tester();
  InitModule_Tavi44Tools();
}

void Shutdown_K5CalibMenu() { InitModule_K5CalibMenu(); }

// Shuts this menu down first, then the high-frequency calibration, graphics and test utilities.
void ShutdownTesterModules_K5CalibMenu()
{
  Shutdown_K5CalibMenu();
  Shutdown_K5CalHF();
  Shutdown_K5TestGraphics();
  Shutdown_K5TestUt();
}

void UpdateVersionMenu_K5CalibMenu() {}
