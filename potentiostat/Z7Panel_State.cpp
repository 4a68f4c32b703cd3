// The senses read through the multiplexer, the status word, and the states:
// default, loading into the hardware, start and shutdown.
#include <cmath>
#include <cstring>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "platform/sys/SysServices.h"
#include "potentiostat/Z7PanelInternal.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/Z7SetDisk.h"
#include "potentiostat/Z7SetRing.h"
#include "storage/TellTaleFile.h"

using namespace z7panel;

// The ring path is opened and the disk multiplexer is pointed at the channel for 20 ms before
// averaging. The stored channel and path are then restored. The bounds are exclusive.
bool MuxChannelIsHigh_Z7Panel(int32_t channel, double low, double high, double& volts) {
  RingMuxPathOn_Z7Set(false);
  MuxChannel_Z7SetDisk(uint8_t(channel));
  Wait_VornBoards(0.02);
  volts = SampleMean_ADMeasure(S().MuxAdc);
  MuxChannel_Z7SetDisk(S().Z7.DiskMuxChannel);
  RingMuxPathOn_Z7Set(S().Z7.RingMuxPathOn);
  return low < volts && volts < high;
}

// The ring path is forced on for the reading, and the two settings are restored in reverse order.
bool RingMuxChannelIsHigh_Z7Panel(int32_t channel, double low, double high, double& volts) {
  RingMuxChannel_Z7SetRing(uint8_t(channel));
  RingMuxPathOn_Z7Set(true);
  Wait_VornBoards(0.02);
  volts = SampleMean_ADMeasure(S().MuxAdc);
  RingMuxPathOn_Z7Set(S().Z7.RingMuxPathOn);
  RingMuxChannel_Z7SetRing(S().Z7.RingMuxChannel);
  return low < volts && volts < high;
}

bool GetManualStandby_Z7Panel() {
  double volts = 0.0;
  // A reading strictly between 4 and 6 V on channel 3 counts as the manual standby switch.
  // CellModeRules later consumes the stored flag.
  S().ManualStandby = MuxChannelIsHigh_Z7Panel(3, 4.0, 6.0, volts);
  return S().ManualStandby;
}

bool GetExternalPreAmplifierPresent_Z7Panel() {
  double volts = 0.0;
  // Channel 5 is read on whichever amplifier is active, and a reading between -7 and -4 V counts
  // as present.
  S().Z7.ExtPreAmpPresent = Ring() ? RingMuxChannelIsHigh_Z7Panel(5, -7.0, -4.0, volts)
                                   : MuxChannelIsHigh_Z7Panel(5, -7.0, -4.0, volts);
  return S().Z7.ExtPreAmpPresent;
}

namespace {

// The "ZentoBooster.On" marker names the booster of the disk amplifier.
uint8_t BoosterOverride(uint8_t detected) {
  // The marker is ignored on the ring. Its number is rounded, and only 50 or 20 replace the
  // detected kind.
  if (Ring() || !Exists_TellTaleFile("ZentoBooster.On")) return detected;
  const long amperes = std::lround(Number_TellTaleFile("ZentoBooster.On"));
  if (amperes == 50) return 2;
  if (amperes == 20) return 1;
  return detected;
}

}  // namespace

uint8_t GetBoosterPresent_Z7Panel() {
  uint8_t kind = 0;
  double volts = 0.0;
  // Only the disk is sensed. A reading on channel 6 between 2.5 and 5.5 V means a booster: below 4
  // V is kind 2 and above is kind 1, so 3.2 V gives 2.
  if (!Ring() && MuxChannelIsHigh_Z7Panel(6, 2.5, 5.5, volts)) kind = volts < 4.0 ? 2 : 1;
  return BoosterOverride(kind);
}

bool Overload_Z7Panel(uint16_t status) {
  const bool disk = (status & 1u) != 0;
  // The disk is bit 0. The ring is bit 9 up to letter 'H' and bit 1 after it, and a ring bit is
  // ignored without a second amplifier.
  const uint16_t ringBit = S().VersionLetter <= 'H' ? uint16_t(1u << 9) : uint16_t(1u << 1);
  const bool ring = S().HasSecondAmpl && (status & ringBit) != 0;
  States_ZentoTypes[0].Overload = disk;
  States_ZentoTypes[1].Overload = ring;
  S().Overload = States_ZentoTypes[Slot()].Overload;
  return disk || ring;
}

// The active state is zeroed except for its identity and electrode settings. Remote survives only
// after initialisation.
void GetDefaultState_Z7Panel() {
  ZentoState& s = S();
  const ZentoState kept = s;
  std::memset(&s, 0, sizeof s);
  std::memcpy(s.SerialNumber, kept.SerialNumber, sizeof s.SerialNumber);
  s.ElectrodeArea = kept.ElectrodeArea;
  s.PH = kept.PH;
  s.EZero = kept.EZero;
  s.RelativeMode = kept.RelativeMode;
  s.EZeroMode = kept.EZeroMode;
  s.RefElectrode = kept.RefElectrode;
  s.ElectrodeMode = kept.ElectrodeMode;
  s.AmplKind = kept.AmplKind;
  s.VersionLetter = kept.VersionLetter;
  s.AmplIndex = kept.AmplIndex;
  s.HasSecondAmpl = kept.HasSecondAmpl;
  s.Z7.EEPROMKind = kept.Z7.EEPROMKind;
  s.Remote = Initialized_Z7Panel ? kept.Remote : false;
  Assign_Strings(s.StateID, "Z7STATE");
  s.StateVersion = 900;
  s.CalibrationState = 1;
  s.CurrentBandwidth = 10000.0;
  s.Z7.CurrFilterFrequency = 10000.0;
  s.VoltageBandwidth = 100000.0;
  s.StimFilterBandwidth = 100000.0;
  s.LittleEndian = IsLittleEndian();
  s.Z7.CurrentRange = 1;
  s.Z7.HardwareRange = 1;
  s.Z7.ControlBandwidth = 6;
  s.Z7.VoltageFilter = 3;
  s.CellMode = 1;
  s.AmplMode = 0;
  s.Z7.RingMuxChannel = 1;
  s.TakeOverOnModeSwitch = true;
  s.BoardType = GetBoardType_Brio();
  // A detected value of 0 leaves only the marker file to set the booster; no multiplexer reading
  // is taken.
  s.BoosterPresent = BoosterOverride(0);
  VersionToStateFields_Z7Panel(s);
}

// Remote is held off during the load and restored at the end. The sensed pre-amplifier and booster
// come first because the range setters depend on them. The amplifier is selected before the
// per-amplifier settings because it swaps in the copy and its scale.
void LoadTheState_Z7Panel() {
  ZentoState& s = S();
  const bool remote = s.Remote;
  s.BoardType = GetBoardType_Brio();
  SetRemote_Z7Panel(false);
  if (Cap(6)) {
    ClampGainIntegrator_Z7Set(0);
    ClampGainValue_Z7Set(0);
  }
  GetExternalPreAmplifierPresent_Z7Panel();
  s.BoosterPresent = GetBoosterPresent_Z7Panel();
  SetActiveAmpl_Z7Panel(s.AmplIndex);
  // This is the same object as s, read after SetActiveAmpl replaced its contents.
  ZentoState& a = S();
  SetAmplMode_Z7Panel(a.AmplMode);
  SetCurrentRange_Z7Panel(a.Z7.CurrentRange);
  SetCurrF1Bandwidth_Z7Panel(a.Z7.CurrF1Bandwidth);
  SetControlBandwidth_Z7Panel(a.Z7.ControlBandwidth);
  SetVoltageFilter_Z7Panel(a.Z7.VoltageFilter);
  SetStimFilter_Z7Panel(a.Z7.StimFilter);
  SetTestIntegrator_Z7Panel(a.Z7.TestIntegrator);
  SetExternalPreAmplifier_Z7Panel(a.Z7.ExtPreAmpActive);
  SetExternalInput_Z7Panel(a.Z7.ExternalInput);
  CellModeRules(a.AmplIndex == 1 ? 1 : 0, a.CellMode);
  SetElectrodeMode_Z7Panel(a.ElectrodeMode);
  SetDiskMuxChannel_Z7Panel(a.Z7.DiskMuxChannel);
  SetRingMuxChannel_Z7Panel(a.Z7.RingMuxChannel);
  SetRingMuxPathOn_Z7Panel(a.Z7.RingMuxPathOn);
  SetF2Input_Z7Panel(a.Z7.F2Input);
  SetCurrFilter_Z7Panel(a.CurrentBandwidth, a.Z7.CurrFilterResponse);
  SetCurrentNotchFilter_Z7Panel(a.Z7.CurrentNotch);
  SetVoltageNotchFilter_Z7Panel(a.Z7.VoltageNotch);
  SetTestDacToStimInput_Z7Panel(a.Z7.TestDacToStimInput);
  SetRemote_Z7Panel(remote);
  FlushCache_VornBoards();
}

// A minimal identity is set first because GetDefaultState keeps these fields. Both copies then
// start equal.
void InitState_Z7Panel() {
  ZentoState& s = S();
  std::memset(&s.Z7, 0, sizeof s.Z7);
  s.AmplKind = 2;
  s.VersionLetter = 'A';
  s.AmplIndex = 0;
  s.HasSecondAmpl = false;
  s.Remote = false;
  s.Z7.EEPROMKind = 0;
  GetDefaultState_Z7Panel();
  States_ZentoTypes[0] = s;
  States_ZentoTypes[1] = s;
}

// Only for AmplKind 2 with the board open. The hardware is halted and loaded with the default
// state, the board is shut down, and the user's state is put back in memory. The initialised flag
// is cleared in every case.
void Shutdown_Z7Panel() {
  if (S().AmplKind == 2 && Status_Brio() != Closed_Brio) {
    ForceHalt_Brio();
    SetRemote_Z7Panel(false);
    const ZentoState kept = S();
    GetDefaultState_Z7Panel();
    LoadTheState_Z7Panel();
    Shutdown_Brio();
    S() = kept;
  }
  Initialized_Z7Panel = false;
}
