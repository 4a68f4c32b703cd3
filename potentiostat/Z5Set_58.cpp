/*
 * Brings up the Zento 58's ring amplifier through the patch-clamp engine and mirrors the engine's
 * state into the ring's potentiostat state. The check for life first runs the engine's
 * initialization, then fixes the board's initial CC gain and mux. Only after that does it reset
 * the ring state and copy the engine's values into it. All other entry points forward straight to
 * the engine.
 */
#include "potentiostat/Z5Set_58.h"

#include <cstring>

#include "patchclamp/K5Base.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"

namespace {

// The board's calibration never comes from files: both loaders report the
// file missing at once, so the engine takes it from the board's EEPROM.
int32_t NoScaleFile(StringRef, uint8_t*&, int32_t&, bool) { return 3; }
int32_t NoCFastFile(StringRef, uint8_t*&, int32_t&, bool) { return 4; }

void InitializeZentoState() {
  const K5State& k = State_K5Types;
  ZentoState& z = *GetRingStatePtr_Z5Panel();
  std::memcpy(z.SerialNumber, k.SerialNumber, sizeof z.SerialNumber);
  z.CellMode = 0;
  z.OCP = 0.0;
  z.IRCompensation = 0.0;
  z.StimDac = k.StimDac;
  z.TestDac = k.TestDac;
  z.VoltageAdc = k.VmonAdc;
  z.CurrentAdc = k.ImonAdc;
  z.MuxAdc = k.MuxAdc;
  z.RegisterPort = int16_t(k.CommandPort);
  z.EEPROMPort = int16_t(k.EEPROMPort);
  z.StatusInput = 1;
  z.LastStimDacValue = 0;
  z.LastStimDacValid = false;
  z.Remote = true;
  z.HasSecondAmpl = true;
  z.BoosterPresent = 0;
  z.BoosterActive = false;
  z.IRCompOn = false;
  z.ManualStandby = false;
}

}  // namespace

uint8_t InitializeAndCheckForLife_Z5Set_58(StringRef message, uint8_t& firstError, uint8_t& lastError, bool) {
  // Both globals are set before the engine initializes, so the engine works on board 1 over the
  // already open interface.
  MapActiveBoard_K5Base = 1;
  // The board hangs on the potentiostat's interface, which stays open as the
  // potentiostat opened it.
  SharedInterface_K5Base = true;
  const uint8_t result = DoInitializeAndCheckForLife_K5Init(message, firstError, lastError, 5, true, false, false,
                                                            true, NoScaleFile, NoCFastFile);
  // Only the first "Kova5" in the engine's message is renamed: its 5 characters are deleted and
  // "Zento58" is put in their place.
  const int32_t at = Search_Strings(message, "Kova5", 0);
  if (at >= 0) {
    DelString_Strings(message, at, 5);
    Insert_Strings(message, "Zento58", at);
  }
  FinishInitialization_K5Init(false, BoardVersion_K5Base, FirstRackBoards_K5Base, SecondRackBoards_K5Base);
  SetCCGain_K5Panel(1);
  SetMux_K5Panel(5);
  // The reset runs before the copy. CellMode comes out as 0, and the copy keeps that.
  InitializeZentoState();
  CopyK5StateToZentoState_Z5Set_58();
  return result;
}

void CopyK5StateToZentoState_Z5Set_58() {
  const K5State& k = State_K5Types;
  ZentoState& z = *GetRingStatePtr_Z5Panel();
  // A cell mode of 2 survives every copy, and any other value becomes 0.
  if (z.CellMode != 2) z.CellMode = 0;
  // Engine mode 2 becomes amplifier mode 1, and any other mode becomes 0. VrefX2 selects stimulus
  // scale 0.
  z.AmplMode = k.Mode == 2 ? 1 : 0;
  z.Z5.StimInScale = k.VrefX2 ? 0 : 1;
  z.ElectrodeMode = k.BathSense ? 1 : 0;
  z.EInitial = k.VHold;
  z.IInitial = k.CCIHold;
  z.CurrentGain = k.CurrentGain;
  z.CurrentBandwidth = k.ImonBandwidth;
  z.VoltageBandwidth = k.VmonBandwidth;
  z.StimFilterBandwidth = k.StimFilterFrequency;
  z.Overload = k.Clipping;
  // Subtraction is always off on this board, whatever it was before.
  z.Z5.VoltageSubtractOn = false;
  z.Z5.CurrentSubtractOn = false;
  z.Z5.SubtractionActive = false;
}

void WriteState_Z5Set_58() { WriteState_K5Set(); }

bool Clipping_Z5Set_58() { return IsClipping_K5Panel(); }

void ActivateBoard_Z5Set_58() { SetK5Board_K5Panel(State_K5Types.ActiveBoard); }

// Passes 8 rather than the engine's active board.
void InactivateBoard_Z5Set_58() { SetK5Board_K5Panel(8); }

void Shutdown_Z5Set_58() { Shutdown_K5Init(); }

void InitModule_Z5Set_58() { InitAllModules_K5Init(); }
