/*
 * Runs the check for life: brings up the interface, then walks the amplifier boards one after
 * another, testing mux gain, clipping indicator and board version and loading calibration.
 * Failures go through Outcome, so the caller's message and first error come from the first
 * failure, the last error from the latest. InitializeAndCheckForLife_K5Init chains the walk, the
 * renaming of the amplifier in the message and FinishInitialization_K5Init in that order.
 * FinishInitialization_K5Init applies the detected or forced version to every board;
 * Shutdown_K5Init switches the boards to mode 1.
 */
#include <cmath>
#include <cstring>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5CSlowFit.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Measure.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5ScaleFiles.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Selector.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Base.h"
#include "platform/sys/SysClock.h"
#include "runtime/TermIO.h"
#include "storage/TellTaleFile.h"

namespace {

// The first failure writes the message; every failure is the last error.
struct Outcome {
  StringRef message;
  uint8_t& first;
  uint8_t& last;
  // Failing with 5 and then 26 leaves first at 5, last at 26 and the message of the 5 failure;
  // first must start at 0.
  void Fail(uint8_t error, ConstStringRef text)
  {
    Error_K5Error = error;
    last = error;
    if (first == 0) {
      first = error;
      Assign_Strings(message, text);
    }
  }
};

// Measures with the mux at 10 and leaves it at 5; the absolute value lets an inverted path count
// as answering.
double MuxGain()
{
  K5State& s = State_K5Types;
  SetMux_K5Panel(10);
  const double gain = std::fabs(Gain_K5Measure(s.StimDac, s.MuxAdc, 1.0, false, true));
  SetMux_K5Panel(5);
  return gain;
}

bool Timing = false;
double TimingStart = 0, StepStart = 0;

void TimingLine(const char* label)
{
  if (!Timing) return;
  const double now = Now_SysClock();
  char text[32] = {};
  const int32_t length = int32_t(std::strlen(label));
  // Pads the label on the left to 25 columns (mux gain: has 10 characters, so 15 spaces), prints
  // the seconds since the previous step and restarts the step clock.
  for (int32_t i = length; i < 25; ++i) Concat_Strings(text, " ");
  Concat_Strings(text, ConstStringRef(label, 31));
  WriteString_TermIO(text);
  WriteEngineering_TermIO(now - StepStart, 0, 6);
  WriteString_TermIO("s");
  WriteLn_TermIO();
  StepStart = now;
}

// Loads the calibration records: from the amplifier EEPROM when it is the
// source, else through the loader procedures.
void LoadScaleFiles(Outcome& out, LoaderProc_K5Init scaleLoader, LoaderProc_K5Init cfastLoader)
{
  char text[256] = {};
  // Either read failing reports 3 with the reader's text; the date is copied only when both
  // succeed, while the file path copies it inside the loader.
  if (IsReadTarget_K5EEPROM()) {
    if (!ReadScale_K5EEPROM(text) || !ReadCFast_K5EEPROM(text)) out.Fail(3, text);
    else Assign_Strings(State_K5Types.CalibDate, Scale_K5Scale.CalibDate);
    return;
  }
  const uint8_t error = LoadCalibrationFiles_K5Init(scaleLoader, cfastLoader, text);
  if (error != 0) out.Fail(error, text);
}

}  // namespace

void InitAllModules_K5Init()
{
  Clear_Strings(ScaleFileName_K5Init);
  Clear_Strings(CFastFileName_K5Init);
  ScaleFileLoaded_K5Init = CFastFileLoaded_K5Init = false;
  Assign_Strings(ScaleSearch_K5ScaleFiles, "SC*.KO?");
  Assign_Strings(CFastSearch_K5ScaleFiles, "CF*.KO?");
  InitModule_K5CSlowFit();
  InitModule_K5Base();
  InitModule_Kova5Base();
  InitModule_K5Select();
  InitModule_K5Set();
  InitModule_K5Panel();
  InitModule_K5Auto();
  BoardState_K5Base.CSlowCycles = 50;
  LoadDefaults_K5Scale();
  GetDefaultState_K5Panel();
  GetCorrections_K5AD(ADBoard_K5Base, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                      SampleCorrection_ADMeasure);
}

void InitHardware_K5Init()
{
  // The previous timed-switch setting is restored after the full state is sent.
  const bool timed = TimedRangeSwitch_K5Base;
  TimedRangeSwitch_K5Base = false;
  LoadTheState_K5Panel();
  TimedRangeSwitch_K5Base = timed;
}

bool MuxGainResponding_K5Init()
{
  K5State& s = State_K5Types;
  s.IsZededi = IsZededi_K5Panel();
  FillAdcAndDac_K5Panel(s);
  bool answers = MuxGain() >= 0.1;
  // A gain below 0.1 counts as silence; for letters up to D a silent board gets a second try as a
  // Kova5N, and the mark stays only if that try answers.
  if (!answers && BoardVersion_K5Base <= 'D') {
    IsKova5N_K5Base = true;
    s.IsKova5N = true;
    FillAdcAndDac_K5Panel(s);
    answers = MuxGain() >= 0.1;
    if (!answers) IsKova5N_K5Base = false;
  }
  s.IsKova5N = IsKova5N_K5Base;
  FillAdcAndDac_K5Panel(s);
  if (!answers) {
    Error_K5Error = 5;
    return false;
  }
  SetK5Board_K5Panel(s.ActiveBoard);
  return true;
}

bool MuxGainOK_K5Init()
{
  const double gain = MuxGain();
  return gain >= 0.8 && gain <= 1.2;
}

bool TestClipping_K5Init()
{
  K5State& s = State_K5Types;
  double zero = 0.0;
  // Drives the stimulus DAC to 0 V at range 0 and gain 0; the indicator gets 50 ms, then 50 ms
  // more, before it counts as stuck.
  const int32_t units = VoltsToDacUnits_Brio(s.StimDac, zero);
  SetDac_K5AD(s.StimDac, units, false);
  SetRange_K5Panel(0);
  SetGain_K5Panel(0);
  Wait_VornBoards(0.05);
  if (!IsClipping_K5Panel()) return true;
  Wait_VornBoards(0.05);
  return !IsClipping_K5Panel();
}

uint8_t DoInitializeAndCheckForLife_K5Init(StringRef message, uint8_t& firstError, uint8_t& lastError,
                                           uint8_t kind, bool onlyActiveBoard, bool allowSecondRack,
                                           bool detectRell5, bool loadCalibration, LoaderProc_K5Init scaleLoader,
                                           LoaderProc_K5Init cfastLoader)
{
  // Status is read before the type is set, so the 2 s settling wait runs only when the interface
  // was not up.
  const bool wasUp = Status_Brio() != 0;
  SetKovaType_K5AD(kind, 2);
  MapMuxAdc_K5Panel(true);
  if (!wasUp) Wait_VornBoards(2.0);
  firstError = lastError = 0;
  Error_K5Error = 0;
  Outcome out{message, firstError, lastError};
  if (MapActiveBoard_K5Base != 0) {
    onlyActiveBoard = true;
    detectRell5 = false;
  }
  uint8_t start = 0;
  if (onlyActiveBoard) {
    start = State_K5Types.ActiveBoard;
    FillAdcAndDac_K5Panel(State_K5Types);
  } else {
    // A full walk starts with one board on rack 1 and no second rack; ActivateNextBoard_K5Init
    // finds the rest.
    FirstRackBoards_K5Base = 1;
    SecondRackBoards_K5Base = 0;
    K5Boards_K5Base = 1;
    IsSecondRack_K5Base = false;
    AllowSecondRack_K5Base = allowSecondRack;
    Clear_Strings(ExtEEPROMVersion1_K5Base);
    Clear_Strings(ExtEEPROMVersion2_K5Base);
  }
  SetK5Board_K5Panel(start);
  LoadDefaults_K5Scale();
  GetDefaultState_K5Panel();
  Assign_Strings(message, "Kova5 initialized.");
  Timing = Exists_TellTaleFile("BrioTest.On");
  TimingStart = StepStart = Now_SysClock();
  if (Timing) {
    WriteString_TermIO("Kova-initialization timing:");
    WriteLn_TermIO();
  }

  StrobeInterval_K5Base = 5e-6;
  // Only one serial slot is cleared: slot 1 when GetBoardToSet_K5Panel maps the start board to
  // itself, slot 2 otherwise.
  if (GetBoardToSet_K5Panel(start) == start)
    Clear_Strings(SerialNumber1_K5Base);
  else
    Clear_Strings(SerialNumber2_K5Base);
  Clear_Strings(SerialNumber_K5Base);
  Clear_Strings(ExtEEPROMVersion1_K5Base);
  Clear_Strings(ExtEEPROMVersion2_K5Base);
  const bool cache = !Exists_TellTaleFile("BrioCache.Off") || Exists_TellTaleFile("BrioCache.On");
  const bool writeCache = Exists_TellTaleFile("KovaWriteCache.On");
  EmulateZededi_K5Base = Exists_TellTaleFile("KovaZededi.On");
  SetProperties_VornBoards(cache, writeCache);
  // If the interface cannot start, the error is 1 with the interface's text, the default state is
  // still sent, and the check ends.
  if (!InitInterface_K5AD(kind, ADBoard_K5Base, detectRell5)) {
    char text[256] = "Kova5 initialization failed: ";
    Concat_Strings(text, ErrorText_BrioBase);
    out.Fail(1, text);
    LoadDefaults_K5Scale();
    GetDefaultState_K5Panel();
    InitHardware_K5Init();
    return lastError;
  }
  SendToHardware_K5Set = true;
  InitHardware_K5Init();
  for (int32_t latch = 0; latch < 4; ++latch) {
    K5BoardLatch_K5Set(latch);
    TestDacToProbeOut_K5Set(false);
    TestDacToOutputAmp_K5Set(false);
  }
  SetK5BoardLatch_K5Panel(start);
  TimingLine("init AD-board: ");

  // A failed selector activation ends the check with 28; success takes scale files from disk and
  // widens the patterns so names with a selector suffix such as .KOV_2 fit.
  if (MaxSelectors_K5Base >= 1) {
    char selectorMessage[256] = {};
    if (!ActivateSelector_K5Selector(selectorMessage)) {
      char text[256] = "Kova5 initialization failed: ";
      Concat_Strings(text, selectorMessage);
      out.Fail(28, text);
      return 28;
    }
    ScaleFromDisk_K5Base = true;
    Assign_Strings(ScaleSearch_K5ScaleFiles, "SC*.KO*");
    Assign_Strings(CFastSearch_K5ScaleFiles, "CF*.KO*");
  }

  // The walk ends when board becomes 8; a board failing the gain or clipping test still goes
  // through the remaining steps.
  for (uint8_t board = start; board != 8;) {
    if (board != State_K5Types.ActiveBoard) SetK5Board_K5Panel(board);
    Wait_VornBoards(1.0);
    if (!MuxGainResponding_K5Init()) {
      char text[128] = "Kova5 NOT responding! Please, check ";
      if (Rell5Active_K5Base && ADBoard_K5Base == 0 && !IsKova5N_K5Base) Concat_Strings(text, "Kova5 and Rell5");
      Concat_Strings(text, " power and connections.");
      out.Fail(5, text);
    }
    TimingLine("mux gain: ");
    Wait_VornBoards(0.1);
    if (!TestClipping_K5Init()) out.Fail(26, "Kova5 clipping indicator cannot be cleared.");
    TimingLine("test clipping: ");
    // A version failure stops the walk: the message is replaced even if an earlier failure wrote
    // it, and the defaults are sent before returning.
    if (!GetVersion_K5Init()) {
      const uint8_t error = Error_K5Error;
      lastError = error;
      if (firstError == 0) firstError = error;
      if (error == 11) {
        Assign_Strings(message, "Cannot read from Kova5! Please, check power and connections.");
      } else {
        Assign_Strings(message, "Kova5: Error reading board version - ");
        const char* why = error == 14 ? " unknown version" : error == 7 ? " version string faulty" : " unknown error";
        Concat_Strings(message, ConstStringRef(why, 63));
      }
      LoadDefaults_K5Scale();
      GetDefaultState_K5Panel();
      InitHardware_K5Init();
      return error;
    }
    TimingLine("GetVersion: ");
    // Calibration loads only while nothing has failed and the interface runs; the state is then
    // sent again with the loaded records.
    if (loadCalibration && firstError == 0 && Status_Brio() != 0) LoadScaleFiles(out, scaleLoader, cfastLoader);
    InitHardware_K5Init();
    TimingLine("init hardware: ");
    Wait_VornBoards(1.0);
    if (!MuxGainOK_K5Init()) out.Fail(6, "Kova5 malfunction: Mux-gain is unreasonable.");
    Wait_VornBoards(0.1);
    // A slot is filled only when empty, so the first board checked on a rack sets its serial.
    char* serial = GetBoardToSet_K5Panel(board) == board ? SerialNumber1_K5Base : SerialNumber2_K5Base;
    if (serial[0] == 0) Assign_Strings(StringRef(serial, 15), SerialNumber_K5Base);
    if (onlyActiveBoard) break;
    board = ActivateNextBoard_K5Init(board);
    // 8 with 27 means a board could not be selected; 8 otherwise is a normal end.
    if (board == 8 && Error_K5Error == 27)
      out.Fail(27, "Kova5 malfunction: amplifier board cannot be selected.");
  }
  if (State_K5Types.ActiveBoard != start) SetK5Board_K5Panel(start);
  if (Timing) {
    StepStart = TimingStart;
    TimingLine("total: ");
  }
  return lastError;
}

void FinishInitialization_K5Init(bool force, char letter, int32_t rack1Boards, int32_t rack2Boards)
{
  bool given = false;
  // A forced letter sets version and rack sizes: rack 1 gets at least one board, a rack of 4
  // boards is marked Zededi, and more than one board means Kova5N; 0 and 4 give 1 + 4 = 5 boards,
  // rack 2 Zededi.
  if (force && letter != 0) {
    BoardVersion_K5Base = letter;
    FirstRackBoards_K5Base = rack1Boards < 1 ? 1 : rack1Boards;
    SecondRackBoards_K5Base = rack2Boards;
    K5Boards_K5Base = FirstRackBoards_K5Base + SecondRackBoards_K5Base;
    ZedediRack1_K5Base = FirstRackBoards_K5Base == 4;
    ZedediRack2_K5Base = SecondRackBoards_K5Base == 4;
    IsKova5N_K5Base = K5Boards_K5Base > 1;
    State_K5Types.IsZededi = IsZededi_K5Panel();
    given = true;
  }
  if (Status_Brio() == 0) SetInitParameters_K5AD();
  if (Exists_TellTaleFile("K5CCHigh.On")) {
    letter = 'Z';
    given = true;
  }
  if (given) {
    uint16_t h = HardwareVersion_K5Base;
    if (BoardVersionToHardwareVersion_K5Init(letter, h)) BoardVersion_K5Base = letter;
    else h = HardwareVersion_K5Base;
    Error_K5Error = 0;
    if (letter == 'A' || letter == 'B' || letter == 'P') Clear_Strings(SerialNumber_K5Base);
    for (int32_t b = 0; b < K5Boards_K5Base; ++b) {
      // Forced before and after each switch, so both the board left and the board entered get the
      // state; letter Z also sets CCRange to 1.
      ForceState_K5Init(h, BoardVersion_K5Base);
      SetK5Board_K5Panel(uint8_t(b));
      ForceState_K5Init(h, BoardVersion_K5Base);
      if (Status_Brio() == 0) InitHardware_K5Init();
      if (letter == 'Z') State_K5Types.CCRange = 1;
    }
  }
  if (IsKova5N_K5Base && !Rell5Active_K5Base && IsKova5Letter_K5Base(BoardVersion_K5Base) &&
      MaxDigBitOut_K5Base > 7)
    MaxDigBitOut_K5Base = 7;
  const uint8_t active = State_K5Types.ActiveBoard;
  for (int32_t b = 0; b < K5Boards_K5Base; ++b) {
    FillDerivedFields_K5Panel(State_K5Types);
    SetK5Board_K5Panel(uint8_t(b));
    Reset_K5Panel();
    // Each board keeps its Imon ADC; a board without a Vmon ADC gets -2.
    BoardState_K5Base.BoardImonAdc = BoardState_K5Base.ImonAdcAtSetup = State_K5Types.ImonAdc;
    BoardState_K5Base.BoardVmonAdc = State_K5Types.HasVmonAdc ? State_K5Types.VmonAdc : -2;
  }
  if (K5Boards_K5Base > 1) SetK5Board_K5Panel(active);
  Flush_K5Panel();
  // Both error numbers end cleared, so callers take the result from the check, not from
  // Error_K5Error.
  Error_K5Error = 0;
  Error_VornEEPROM = 0;
}

void Shutdown_K5Init()
{
  if (Initialized_K5Base) {
    // Walks from the last board to the first, leaving board 0 selected.
    for (int32_t b = K5Boards_K5Base - 1; b >= 0; --b) {
      SetK5Board_K5Panel(uint8_t(b));
      SetMode_K5Panel(1);
    }
    FlushCache_VornBoards();
    Initialized_K5Base = false;
  }
  Shutdown_K5AD();
}

void ReplaceAmplType_K5Init(StringRef message)
{
  // Without a board version the kind comes from the AD board (2 gives 3, 3 gives 5, 1 gives 4) and
  // the title is fetched for it.
  if (BoardVersion_K5Base == 0) {
    switch (ADBoard_K5Base) {
      case 2: AmplKind_K5Base = 3; break;
      case 3: AmplKind_K5Base = 5; break;
      case 1: AmplKind_K5Base = 4; break;
      default: break;
    }
    GetName_K5Base(AmplKind_K5Base, Title_K5Base);
  }
  if (AmplKind_K5Base == 2) return;
  // The first Kova5 is replaced by the title: with title T, Kova5 initialized. becomes T
  // initialized.; kind 2 or a message without it stays unchanged.
  const int32_t at = Search_Strings(message, "Kova5", 0);
  if (at < 0) return;
  DelString_Strings(message, at, 5);
  char rest[256] = {};
  Substring_Strings(rest, message, at, Length_Strings(message) - at);
  message.Chars[at] = 0;
  Concat_Strings(message, Title_K5Base);
  Concat_Strings(message, rest);
}

uint8_t InitializeAndCheckForLife_K5Init(StringRef message, uint8_t& firstError, uint8_t& lastError, uint8_t kind,
                                         bool onlyActiveBoard, bool allowSecondRack, bool loadCalibration,
                                         LoaderProc_K5Init scaleLoader, LoaderProc_K5Init cfastLoader)
{
  const uint8_t result = DoInitializeAndCheckForLife_K5Init(message, firstError, lastError, kind, onlyActiveBoard,
                                                            allowSecondRack, true, loadCalibration, scaleLoader,
                                                            cfastLoader);
  ReplaceAmplType_K5Init(message);
  // Without force only the K5CCHigh.On file can impose a letter; the walk's result is returned
  // although this step clears Error_K5Error.
  FinishInitialization_K5Init(false, BoardVersion_K5Base, FirstRackBoards_K5Base, SecondRackBoards_K5Base);
  return result;
}
