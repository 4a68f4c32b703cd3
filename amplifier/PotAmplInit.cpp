/*
 * Brings the configured amplifier and its data interface up and keeps the channel table in line
 * with it. DoInitializeHardware_PotAmplInit first initialises the panel state for the amplifier
 * type and sizes the FIFO. It then resets or just re-types the amplifier, sets digital bit limits,
 * default settings and channel definitions, and finishes with tables and the holding output,
 * warning when the FIFO came out short. UpdateAdcAndDacValues_PotAmplInit turns the amplifier's
 * stimulus and read scales into digitizer factors and mirrors them in the configuration.
 * GetAmplState_PotAmplInit finds the state of a live or stored trace through installed hooks.
 */
#include "amplifier/PotAmplInit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Z8Ampl.h"
#include "Common/Tavi44/Driver/Tavi44UnitSession.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "amplifier/PotInit.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "dialogs/DialogUt.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z7Panel.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

namespace {

ConstStringRef Lit(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The default reset passes TRUE to the interface initialisation on the first call and FALSE on
// every later one; the update flag has no effect.
bool ResetByInterface(bool) {
  const bool first = !Started_PotAmplInit;
  Started_PotAmplInit = true;
  return InitInterface_PotInit(first);
}

void Nothing() {}
void NoForce(bool) {}
void NoWord(uint16_t) {}
// Until owners install the trace hooks, GetAmplState_PotAmplInit fails and
// GetAmplIndex_PotAmplInit gives 0.
bool NoTrace(TreeNodeHeader*, TraceFacts_PotAmplInit&) { return false; }
ZentoState* NoState(TreeNodeHeader*, int32_t) { return nullptr; }

constexpr uint8_t Galvanostatic = 4;
// Ring samples divided by frame samples, less a margin of 8 places.
constexpr int64_t MaxTavi44Fifo = Tavi44_MAXIMUM_RING_SAMPLES / Tavi44_MAXIMUM_FRAME_SAMPLES - 8;
// SourceKept matches the monitor's kept-value source; SourceAmplifier marks the definitions this
// module writes for the amplifier, which KeepOtherChannels uses to find them again.
constexpr uint8_t SourceKept = 16;
constexpr uint8_t SourceAmplifier = 17;

// Maps the configured type to the state's AmplKind: 1 to 7, 3 to 1, 4 to 2, 5 to 3, 6 to 4, 8 to
// 6, and any other to 5.
uint8_t KindOfType(uint8_t type) {
  switch (type) {
    case 1: return 7;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 8: return 6;
    default: return 5;
  }
}

bool ValidAdc(int32_t channel) { return channel >= 0 && channel < AdcChannels_Setup; }
bool ValidDac(int32_t channel) { return channel >= 0 && channel < DacChannels_Setup; }

// The reciprocal of a factor; a factor of 0 or less (no scale loaded) would
// give an infinite or inverted gain in the channel table, so the channel keeps
// a unit factor and the notebook says why.
double Reciprocal(double factor, const char* what) {
  // NaN and infinite factors fail this test too and also get 1.
  if (factor > 0.0 && std::isfinite(factor)) return 1.0 / factor;
  char line[96] = "Amplifier: ";
  Concat_Strings(line, Lit(what));
  Concat_Strings(line, " is 0 or less; its channel keeps the factor 1.");
  WriteAlertLine_TermIO(line);
  return 1.0;
}

void SetAmplifierType(uint8_t kind, uint8_t board) {
  // Used when no reset is done. It shuts the interface down, records kind, board and version in
  // the state, clears the serial number, finishes the state as for a closed interface and only
  // then sets the board type.
  Shutdown_Brio();
  ZentoState& state = State_ZentoTypes;
  state.AmplKind = kind;
  state.BoardType = board;
  state.VersionLetter = Settings_Setup.AmplVersion;
  Clear_Strings(state.SerialNumber);
  FinishInitialization_PotInit(true, Settings_Setup.AmplVersion);
  SetBoardType_Brio(board);
}

void HighestFreeBits() {
  ProgramState& p = State_StimBase;
  const uint8_t type = Settings_Setup.ActiveAmpl;
  const uint8_t board = Settings_Setup.ADBoard;
  // Types 1 and 3 allow bits 15 in and 15 out, and type 4 allows 13 in and 7 out. Other types go
  // by board: 2 and 3 give 15/15, 1 gives 14/15, the rest 14/13. FinishingSteps may cap the output
  // further.
  if (type == 1 || type == 3) {
    p.MaxDigInBit = 15;
    p.MaxDigOutBit = 15;
  } else if (type == 4) {
    p.MaxDigInBit = 13;
    p.MaxDigOutBit = 7;
  } else if (board == 2 || board == 3) {
    p.MaxDigInBit = 15;
    p.MaxDigOutBit = 15;
  } else if (board == 1) {
    p.MaxDigInBit = 14;
    p.MaxDigOutBit = 15;
  } else {
    p.MaxDigInBit = 14;
    p.MaxDigOutBit = 13;
  }
}

void SetAdcDefinition(int32_t channel, ConstStringRef name, ConstStringRef unit, double value, uint8_t source) {
  if (!ValidAdc(channel)) return;
  ParameterChannel& adc = Settings_Setup.AdcTheo[channel];
  Assign_Strings(adc.name, name);
  Assign_Strings(adc.unit, unit);
  adc.factor = 1.0;
  adc.offset = 0.0;
  adc.value = value;
  adc.storedValue = value;
  // The amplifier source is kept only when Hook_IsZentoAmpl_PotDialog says yes; otherwise the
  // definition keeps its value.
  adc.source = source == SourceAmplifier && !Hook_IsZentoAmpl_PotDialog() ? SourceKept : source;
}

void SetDacDefinition(int32_t channel, ConstStringRef name, double factor, double offset) {
  if (!ValidDac(channel)) return;
  DacChannelSetting& dac = Settings_Setup.DacTheo[channel];
  Assign_Strings(dac.name, name);
  // Every DAC defined here is in volts; the factor is the caller's reciprocal scale.
  Assign_Strings(dac.unit, "V");
  dac.factor = factor;
  dac.offset = offset;
}

void TraceKindName(int32_t amplifier, int32_t kind, StringRef name) {
  TcKind_to_String_DialogUt(amplifier, kind, name);
}

void ChannelsOfSlot(const ZentoState& state, ConstStringRef stim, int32_t voltageKind, int32_t currentKind) {
  ConfigurationRecord& s = Settings_Setup;
  char name[80] = {};
  // The stimulus DAC gets the reciprocal of the voltage stimulus scale. The voltage monitor gets
  // the read scale itself, and the current monitor the reciprocal of the current gain, so a gain
  // of 1000 gives 0.001.
  SetDacDefinition(state.StimDac, stim, Reciprocal(s.VCStimScale, "VCStimScale"), 0.0);
  // Trace kinds name the monitors: 1 and 0 for a single or first amplifier, 3 and 2 for the
  // second.
  TraceKindName(1, voltageKind, name);
  SetAdcDefinition(state.VoltageAdc, name, "V", s.VmonInScale, SourceAmplifier);
  TraceKindName(1, currentKind, name);
  SetAdcDefinition(state.CurrentAdc, name, "A", Reciprocal(state.CurrentGain, "the current gain"), SourceAmplifier);
}

// The channels the configured amplifier defines itself: for the potentiostats
// with registers (types 1, 3, 4) those of their states, for the others the
// configuration's stimulus output and monitor inputs.
struct OwnChannels {
  bool adc[AdcChannels_Setup] = {};
  bool dac[DacChannels_Setup] = {};
};

OwnChannels AmplifierChannels() {
  OwnChannels own;
  auto adc = [&own](int32_t k) {
    if (ValidAdc(k)) own.adc[k] = true;
  };
  auto dac = [&own](int32_t k) {
    if (ValidDac(k)) own.dac[k] = true;
  };
  const ConfigurationRecord& s = Settings_Setup;
  const uint8_t type = s.ActiveAmpl;
  // Only types 1, 3 and 4 take their channels from the amplifier state, starting with the mux ADC
  // mapped through GetLocMuxAdc_PotAmplInit.
  if (type != 1 && type != 3 && type != 4) {
    dac(s.HoldOut);
    adc(s.VoltageIn);
    adc(s.CurrentIn);
    return own;
  }
  const ZentoState& state = State_ZentoTypes;
  adc(GetLocMuxAdc_PotAmplInit(state.MuxAdc));
  auto ofSlot = [&](const ZentoState& slot) {
    dac(slot.StimDac);
    adc(slot.VoltageAdc);
    adc(slot.CurrentAdc);
  };
  // With a second amplifier both slots are added instead of the main state's channels.
  if (state.HasSecondAmpl) {
    ofSlot(States_ZentoTypes[0]);
    ofSlot(States_ZentoTypes[1]);
  } else {
    ofSlot(state);
  }
  return own;
}

bool AmplifierDacName(const char* name) {
  // A DAC still carrying a name this module gives amplifier outputs is reset too, even when the
  // amplifier no longer uses it.
  for (const char* own : {"Stim-out", "Stim-disk", "Stim-ring"})
    if (std::strcmp(name, own) == 0) return true;
  return false;
}

// The channel set-up of a potentiostat with registers that was set up before
// for this type: the definitions the user gave the other channels stay (they
// were all reset at every start, and a scale typed and saved was lost). The
// amplifier's own DACs start afresh as they always did (a lookup table there
// would bend its stimulus), and a definition it wrote earlier for a channel
// it no longer uses goes back to a plain one.
void KeepOtherChannels() {
  ConfigurationRecord& s = Settings_Setup;
  // The three scales restart at 1 until UpdateAdcAndDacValues_PotAmplInit derives them.
  s.VCStimScale = 1.0;
  s.CCStimScale = 1.0;
  s.VmonInScale = 1.0;
  const OwnChannels own = AmplifierChannels();
  for (int32_t k = 0; k < AdcChannels_Setup; ++k)
    if (!own.adc[k] && s.AdcTheo[k].source == SourceAmplifier) InitAdcTheo_SetupProcs(k, false);
  for (int32_t k = 0; k < DacChannels_Setup; ++k)
    if (own.dac[k] || AmplifierDacName(s.DacTheo[k].name)) InitDacTheo_SetupProcs(k);
  ResetChannelTable_SetupProcs();
}

void ChannelDefinitions() {
  ConfigurationRecord& s = Settings_Setup;
  const uint8_t type = s.ActiveAmpl;
  if (type == 1 || type == 3 || type == 4) {
    // A never-stored configuration or a changed type resets every definition; the same type set up
    // before keeps the others.
    if (s.NeverStored || s.ActiveAmpl != s.OldAmpl)
      InitAdcAndDac_SetupProcs(false);
    else
      KeepOtherChannels();
    const ZentoState& state = State_ZentoTypes;
    // The monitor inputs and holding output follow the amplifier state, whatever the configuration
    // held before.
    s.VoltageIn = state.VoltageAdc;
    s.CurrentIn = state.CurrentAdc;
    s.HoldOut = state.StimDac;
    // Mux ADC number 18 maps to channel 7.
    SetAdcDefinition(GetLocMuxAdc_PotAmplInit(state.MuxAdc), "Mux", "V", 1.0, SourceAmplifier);
    if (state.HasSecondAmpl) {
      ChannelsOfSlot(States_ZentoTypes[0], "Stim-disk", 1, 0);
      ChannelsOfSlot(States_ZentoTypes[1], "Stim-ring", 3, 2);
    } else {
      ChannelsOfSlot(state, "Stim-out", 1, 0);
    }
    return;
  }
  const bool zento80 = type == 5 || type == 6;
  // Types 5 and 6 count as one, so switching between them keeps the numbers. Example: OldAmpl 5
  // and ActiveAmpl 6 keep them; OldAmpl 2 and ActiveAmpl 7 give voltage 5, current 6 and holding
  // 3.
  const bool renumber = zento80 ? s.OldAmpl != 5 && s.OldAmpl != 6 : s.ActiveAmpl != s.OldAmpl;
  if (renumber) {
    s.VoltageIn = 5;
    s.CurrentIn = 6;
    s.HoldOut = 3;
  }
  SetDacDefinition(s.HoldOut, "Stim-out", Reciprocal(s.VCStimScale, "VCStimScale"), 0.0);
  const uint8_t source = zento80 ? SourceAmplifier : SourceKept;
  SetAdcDefinition(s.VoltageIn, "VoltageIn", "V", s.VmonInScale, source);
  uint8_t currentSource = source;
  // The current input keeps the gain channel's source only for the same type, other than 5 or 6,
  // with a loaded gain table.
  if (!zento80 && s.ActiveAmpl == s.OldAmpl && IO_Digitizer.gainTable.loaded) currentSource = s.IGain.source;
  // Without registers the current input's scale is the user's, set in the
  // Configuration window: a start of the type set up before keeps the one
  // saved (it was 1 again at every start, so that a current input scaled
  // 1 nA per volt read 1 A per volt); a fresh set-up starts at 1.
  double currentScale = 1.0;
  if (!zento80 && !renumber && !s.NeverStored && ValidAdc(s.CurrentIn)) currentScale = s.AdcTheo[s.CurrentIn].value;
  SetAdcDefinition(s.CurrentIn, "CurrentIn", "A", currentScale, currentSource);
  // Types 5 and 6 also get a fresh bandwidth definition of 10 Hz, sourced from the amplifier only
  // when Hook_IsZentoAmpl_PotDialog says yes.
  if (zento80) {
    ParameterChannel& bandwidth = s.Bandwidth;
    Assign_Strings(bandwidth.name, "Bandwidth");
    Assign_Strings(bandwidth.unit, "Hz");
    bandwidth.factor = 1.0;
    bandwidth.offset = 0.0;
    bandwidth.value = 10.0;
    bandwidth.storedValue = 10.0;
    bandwidth.source = Hook_IsZentoAmpl_PotDialog() ? SourceAmplifier : SourceKept;
  }
}

void FinishingSteps() {
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& p = State_StimBase;
  // The state is finished with the interface status as it stands after any reset above.
  FinishInitialization_PotInit(Status_Brio() == Closed_Brio, s.AmplVersion);
  // Two amplifiers count only for AmplKind 0 with a second amplifier; WasKova5N and the board
  // count follow the same flag.
  const bool two = p.AmplKind == 0 && State_ZentoTypes.HasSecondAmpl;
  p.TwoAmplifiers = two;
  s.WasKova5N = two;
  s.AmplBoards = two ? 2 : 1;
  p.HoldingPotential = 0.0;
  // Tables are reloaded forcibly when the configuration was never stored or the type changed.
  Hook_LoadAllTables_Lookups(s.NeverStored || s.ActiveAmpl != s.OldAmpl);
  Hook_CopyToZ7States_PotEzeroDialog();
  InitIORec_SetupProcs();
  Hook_SetVHold_Amplifier();
  Hook_OutputDigital_Amplifier(0);
  FlushCache_VornBoards();
  // The Rell5 counts only when it is found and initialises, and then the output limit is capped at
  // bit 13.
  p.Rell5Present = Rell5Present_VornBoards() && Rell5Initialize_VornBoards();
  if (p.Rell5Present && p.MaxDigOutBit > 13) p.MaxDigOutBit = 13;
}

// The rack's FIFO holds fewer samples than the longest stimulus needs.
bool FifoShortage(int64_t requested) {
  // The message gives allocated size, traces × points and their product, all but the trace count
  // in thousands of samples.
  char text[640] = "Error allocating FIFO of Tavi900:\r\rThe allocated FIFO size is smaller than the requested FIFO:\r";
  char number[24];
  auto append = [&](int64_t n) {
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(n));
    Concat_Strings(text, number);
  };
  Concat_Strings(text, "   allocated:  ");
  append(FIFOLength_BrioBase / 1000);
  Concat_Strings(text, " kSamples\r   requesting:  ");
  append(State_StimBase.MaxStimTraces);
  Concat_Strings(text, " * ");
  append(State_StimBase.MaxStimPoints / 1000);
  Concat_Strings(text, " = ");
  append(requested / 1000);
  Concat_Strings(text, " kSamples\r      i.e.:  Max. Stim. Traces * Max. Stim. Points");
  Beep_Alert();
  // Any answer but the first button, Continue, returns FALSE. Continue turns the hardware off,
  // shuts the interface down and returns TRUE.
  if (Choice_Alert(text, "Continue", "", "Exit", 3) != 1) return false;
  State_StimBase.HardwareOff = true;
  Shutdown_Brio();
  return true;
}

bool Ask(ConstStringRef question) { return YesNo_Alert(question, true); }

// Copies the digitizer factors and offsets of the given channels back into the configuration's
// definitions, skipping invalid numbers.
void StoreScales(int32_t voltageAdc, int32_t currentAdc, int32_t stimDac) {
  ConfigurationRecord& s = Settings_Setup;
  DigitizerRecord& io = IO_Digitizer;
  if (ValidAdc(voltageAdc)) {
    ParameterChannel& adc = s.AdcTheo[voltageAdc];
    adc.value = adc.storedValue = io.adChannels[voltageAdc].factor;
    adc.offset = io.adChannels[voltageAdc].offset;
  }
  if (ValidAdc(currentAdc)) {
    ParameterChannel& adc = s.AdcTheo[currentAdc];
    adc.value = adc.storedValue = io.adChannels[currentAdc].factor;
    adc.offset = io.adChannels[currentAdc].offset;
  }
  if (ValidDac(stimDac)) {
    s.DacTheo[stimDac].factor = io.daChannels[stimDac].factor;
    s.DacTheo[stimDac].offset = io.daChannels[stimDac].offset;
  }
}

// The stimulus and read scales of a Zento 5x amplifier: the Kova 6 board's,
// or the front panel's. A read scale gives the value as volts x factor +
// offset, as the ADC channel does: its offset adds back the dc value
// (E-initial, I-initial, the subtraction) the amplifier takes off its monitors.
void Z5Scales(int32_t index, bool kova6, double& vStim, double& vStimOff, double& iStim, double& iStimOff,
              double& vRead, double& vReadOff, double& iRead, double& iReadOff) {
  if (kova6) {
    GetVoltageStimScale_Pot58(vStim, vStimOff);
    GetCurrentStimScale_Pot58(iStim, iStimOff);
    GetVoltageReadScale_Pot58(vRead, vReadOff);
    GetCurrentReadScale_Pot58(iRead, iReadOff);
    return;
  }
  GetVoltageStimScale_Z5Panel(index, vStim, vStimOff);
  GetCurrentStimScale_Z5Panel(index, iStim, iStimOff);
  GetVoltageReadScale_Z5Panel(index, vRead, vReadOff);
  GetCurrentReadScale_Z5Panel(index, iRead, iReadOff);
}

void SetChannel(DigitizerChannel& channel, double factor, double offset) {
  channel.factor = factor;
  channel.offset = offset;
}

}  // namespace

bool Started_PotAmplInit = false;
bool (*Hook_ResetAmplifier_PotDialog)(bool) = ResetByInterface;
void (*Hook_CopyToZ7States_PotEzeroDialog)() = Nothing;
void (*Hook_LoadAllTables_Lookups)(bool) = NoForce;
void (*Hook_OutputDigital_Amplifier)(uint16_t) = NoWord;
bool (*Hook_TraceFacts_PotAmplInit)(TreeNodeHeader*, TraceFacts_PotAmplInit&) = NoTrace;
ZentoState* (*Hook_StoredState_PotAmplInit)(TreeNodeHeader*, int32_t) = NoState;

bool DoInitializeHardware_PotAmplInit(bool reset, bool ask, bool update) {
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& p = State_StimBase;
  // Fit analysis forces the hardware off, and with the hardware off no reset happens.
  if (p.FitAnalysis) p.HardwareOff = true;
  if (p.HardwareOff) reset = false;
  const uint8_t type = s.ActiveAmpl;
  const uint8_t kind = KindOfType(type);
  ZentoState& state = State_ZentoTypes;
  if (type == 1) {
    // The panel state is initialised afresh only when it never was or the kind changed; type 1
    // uses the Z5 panel, every other type the Z7 panel.
    if (!Initialized_Z5Panel || state.AmplKind != kind) InitState_Z5Panel();
  } else if (!Initialized_Z7Panel || state.AmplKind != kind) {
    InitState_Z7Panel();
  }
  state.AmplKind = kind;
  state.VersionLetter = s.AmplVersion;

  // Computed in 64 bits: the product of two 32-bit limits overflows.
  const int64_t requested = std::max<int64_t>(int64_t(p.MaxStimTraces) * int64_t(p.MaxStimPoints), 0);
  SetBoardType_Brio(s.ADBoard);
  // The request is capped for board 3, while the shortage test below compares against the uncapped
  // product.
  SetFIFOLength_Brio(FifoRequest_PotAmplInit(s.ADBoard, p.MaxStimTraces, p.MaxStimPoints));
  SetBoardNumber_Brio(s.ADBoardNo);
  char interfaceName[32] = {};
  ToInterfaceName_BrioBase(s.ADBoard, interfaceName);

  bool result = true;
  const bool running = Status_Brio() != Closed_Brio;
  char question[128] = {};
  switch (type) {
    case 1:
    case 3:
    case 4:
      // A running type 1 names its amplifier in the question; otherwise the name is fixed by type.
      if (type == 1 && running) {
        Assign_Strings(question, "Reset the ");
        Concat_Strings(question, ConstStringRef(state.AmplName, sizeof state.AmplName - 1));
        Concat_Strings(question, " ?");
      } else {
        Assign_Strings(question, Lit(type == 1 ? "Reset the Zento51_USB ?" : "Reset the Zento70 ?"));
      }
      // Without a reset only the type is set and the stored state loaded; type 1 first initialises
      // its hardware.
      if (!reset) {
        SetAmplifierType(kind, s.ADBoard);
        if (type == 1) {
          InitHardware_Z5Set();
          LoadTheState_Z5Panel();
        } else {
          LoadTheState_Z7Panel();
        }
      } else if (!ask || Ask(question)) {
        // A successful reset records the amplifier's version letter in the configuration.
        result = Hook_ResetAmplifier_PotDialog(update);
        if (result) s.AmplVersion = State_ZentoTypes.VersionLetter;
      }
      break;
    case 5:
    case 6:
      Assign_Strings(question, "Reset the Zento80 and ");
      Concat_Strings(question, interfaceName);
      Concat_Strings(question, " ?");
      if (reset) {
        if (!ask || Ask(question)) {
          result = Hook_ResetAmplifier_PotDialog(update);
          if (result) s.AmplVersion = State_ZentoTypes.VersionLetter;
        }
      } else {
        SetAmplifierType(kind, s.ADBoard);
        // Without a reset and with NoInterface set, the result is the Z8Ampl life check.
        if (p.NoInterface) result = InitAndCheckForLife_Z8Ampl(update);
      }
      break;
    default:
      if (reset) {
        bool go = true;
        if (ask) {
          Assign_Strings(question, "Are you sure you want to ");
          // Asks to reset when the interface board type matches the configured one, otherwise to
          // switch.
          Concat_Strings(question, Lit(GetBoardType_Brio() == s.ADBoard ? "reset the " : "switch to the "));
          Concat_Strings(question, interfaceName);
          Concat_Strings(question, " ?");
          go = Ask(question);
        }
        if (go) result = Hook_ResetAmplifier_PotDialog(update);
      } else {
        SetAmplifierType(kind, s.ADBoard);
      }
      break;
  }

  // These steps run whether the reset succeeded, failed or was declined.
  HighestFreeBits();
  SetDefaultSettings_Kova5n();
  SetSettings_Amplifier();
  s.TestAmplitude = s.VCAmplitude;
  // The board type is read back from the interface.
  s.ADBoard = GetBoardType_Brio();
  p.MaxInVolts = MaxInVolts_BrioBase;
  p.MaxOutVolts = MaxOutVolts_BrioBase;
  // The test DAC exists only on board 3, when allowed or with a second amplifier.
  p.TestDac = s.ADBoard == 3 && (p.TestDacAllowed || State_ZentoTypes.HasSecondAmpl);
  ChannelDefinitions();
  FinishingSteps();
  SetArrowCursor_Mouse();

  // The warning concerns only board 2 with an open interface. Continue leaves the result as it
  // was; Exit makes it FALSE.
  if (s.ADBoard == 2 && Status_Brio() != Closed_Brio && int64_t(FIFOLength_BrioBase) < requested) {
    if (!FifoShortage(requested)) result = false;
  }
  return result;
}

// Both tests rebuild the whole amplifier channel set on each call.
bool DefinesAdc_PotAmplInit(int32_t adc) { return ValidAdc(adc) && AmplifierChannels().adc[adc]; }

bool DefinesDac_PotAmplInit(int32_t dac) { return ValidDac(dac) && AmplifierChannels().dac[dac]; }

void UpdateAdcAndDacValues_PotAmplInit(int32_t index) {
  ConfigurationRecord& s = Settings_Setup;
  DigitizerRecord& io = IO_Digitizer;
  const uint8_t type = s.ActiveAmpl;
  const ZentoState& state = State_ZentoTypes;
  const bool galvanostatic = State_StimBase.AmplifierMode == Galvanostatic;
  double vStim = 1.0, vStimOff = 0.0, iStim = 1.0, iStimOff = 0.0;
  double vRead = 1.0, vReadOff = 0.0, iRead = 1.0, iReadOff = 0.0;
  // Type 5 uses 0.1 with external input 1 and 1 otherwise, types 3 and 4 the Z7 panel's factor,
  // and type 1 the Z5 scales of its active slot. Other types keep the configured scales.
  if (type == 5) {
    s.VCStimScale = state.Z7.ExternalInput == 1 ? 0.1 : 1.0;
  } else if (type == 3 || type == 4) {
    s.VCStimScale = GetVoltageStimFactor_Z7Panel();
  } else if (type == 1) {
    // For type 1, an index other than the active slot refreshes only that slot's channels.
    if (index != state.AmplIndex) {
      Zento50_RefreshAdcAndDacValues_PotAmplInit(index);
      return;
    }
    Z5Scales(index, Kova6_is_Active_Z5Panel(), vStim, vStimOff, iStim, iStimOff, vRead, vReadOff, iRead, iReadOff);
    s.VCStimScale = vStim;
  }
  // Types 5, 3 and 4 use one scale for everything; type 1 takes its current stimulus and voltage
  // read scales.
  if (type == 5 || type == 3 || type == 4) {
    s.CCStimScale = s.VCStimScale;
    s.VmonInScale = s.VCStimScale;
  } else if (type == 1) {
    s.CCStimScale = iStim;
    s.VmonInScale = vRead;
  }

  for (int32_t channel = 0; channel < AdcChannels_Setup; ++channel) {
    const ParameterChannel& adc = s.AdcTheo[channel];
    // Kept-value definitions set their digitizer channels first; the amplifier's channels below
    // overwrite theirs.
    if (adc.source == SourceKept) SetChannel(io.adChannels[channel], adc.value, adc.offset);
  }
  const int32_t voltageIn = s.VoltageIn, currentIn = s.CurrentIn, holdOut = s.HoldOut;
  // An invalid channel number writes into this local channel instead, and the current gain at the
  // end then comes from it.
  DigitizerChannel none{};
  DigitizerChannel& voltage = ValidAdc(voltageIn) ? io.adChannels[voltageIn] : none;
  DigitizerChannel& current = ValidAdc(currentIn) ? io.adChannels[currentIn] : none;
  DigitizerChannel& dac = ValidDac(holdOut) ? io.daChannels[holdOut] : none;
  if (ValidAdc(voltageIn)) Assign_Strings(voltage.name, s.AdcTheo[voltageIn].name);
  Assign_Strings(voltage.unit, "V");
  SetChannel(voltage, s.VmonInScale, 0.0);
  if (ValidAdc(currentIn)) {
    Assign_Strings(current.name, s.AdcTheo[currentIn].name);
    SetChannel(current, s.AdcTheo[currentIn].value, 0.0);
  }
  Assign_Strings(current.unit, "A");
  // The Zento 50 adds E-initial or I-initial itself; only its Zento 58 board does not.
  dac.holdingValue = type == 1 && !Kova6_is_Active_Z5Panel() ? 0.0 : State_StimBase.HoldingDac;
  if (ValidDac(holdOut)) Assign_Strings(dac.name, s.DacTheo[holdOut].name);
  Assign_Strings(dac.unit, "V");
  // Example: VCStimScale 0.1 gives a DAC factor of 10.
  SetChannel(dac, Reciprocal(s.VCStimScale, "VCStimScale"), 0.0);

  // For types other than 1, 3 and 4, only the DAC factor changes with the mode, and the
  // configuration's DAC definition follows it.
  if (type != 1 && type != 3 && type != 4) {
    const double factor = galvanostatic ? Reciprocal(s.CCStimScale, "CCStimScale") : Reciprocal(s.VCStimScale, "VCStimScale");
    dac.factor = factor;
    if (ValidDac(holdOut)) s.DacTheo[holdOut].factor = factor;
  } else {
    if (type == 1) {
      // Type 1 takes the Z5 scales with their offsets for both monitors and the stimulus, current
      // or voltage by mode.
      SetChannel(voltage, vRead, vReadOff);
      SetChannel(current, iRead, iReadOff);
      if (galvanostatic) SetChannel(dac, iStim, iStimOff);
      else SetChannel(dac, vStim, vStimOff);
    } else {
      // Types 3 and 4 read current through the reciprocal gain, and in galvanostatic mode
      // stimulate with the Kova5n multiplier.
      current.factor = Reciprocal(state.CurrentGain, "the current gain");
      voltage.offset = 0.0;
      dac.factor = galvanostatic ? GetMultiplier_Kova5n() : Reciprocal(s.VCStimScale, "VCStimScale");
    }
    // The factors just set are copied back into the definitions.
    StoreScales(voltageIn, currentIn, holdOut);
    const int32_t mux = GetLocMuxAdc_PotAmplInit(state.MuxAdc);
    if (ValidAdc(mux)) {
      DigitizerChannel& channel = io.adChannels[mux];
      Assign_Strings(channel.name, "Mux");
      Assign_Strings(channel.unit, "V");
      SetChannel(channel, 1.0, 0.0);
      ParameterChannel& adc = s.AdcTheo[mux];
      Assign_Strings(adc.name, "Mux");
      Assign_Strings(adc.unit, "V");
      adc.value = adc.storedValue = 1.0;
      adc.offset = 0.0;
    }
  }
  // The shown current gain is the current channel's factor without its sign.
  s.IGain.value = std::fabs(current.factor);
}

void Zento50_RefreshAdcAndDacValues_PotAmplInit(int32_t index) {
  // Only slots 0 and 1 exist; any other index does nothing.
  if (index < 0 || index > 1) return;
  const ZentoState& slot = States_ZentoTypes[index];
  double vStim = 1.0, vStimOff = 0.0, iStim = 1.0, iStimOff = 0.0;
  double vRead = 1.0, vReadOff = 0.0, iRead = 1.0, iReadOff = 0.0;
  // The Kova 6 scales apply only to a second-amplifier slot with that board; other slots read the
  // front panel's.
  Z5Scales(index, slot.IsSecondAmpl && slot.Z5.Kova6Board, vStim, vStimOff, iStim, iStimOff, vRead, vReadOff, iRead,
           iReadOff);
  DigitizerRecord& io = IO_Digitizer;
  if (ValidAdc(slot.VoltageAdc)) SetChannel(io.adChannels[slot.VoltageAdc], vRead, vReadOff);
  if (ValidAdc(slot.CurrentAdc)) SetChannel(io.adChannels[slot.CurrentAdc], iRead, iReadOff);
  if (ValidDac(slot.StimDac)) {
    // AmplMode 1 stimulates with the current scale, any other mode with the voltage scale.
    if (slot.AmplMode == 1) SetChannel(io.daChannels[slot.StimDac], iStim, iStimOff);
    else SetChannel(io.daChannels[slot.StimDac], vStim, vStimOff);
  }
  StoreScales(slot.VoltageAdc, slot.CurrentAdc, slot.StimDac);
}

bool GetAmplState_PotAmplInit(TreeNodeHeader* trace, bool live, ZentoState*& state) {
  state = nullptr;
  TraceFacts_PotAmplInit facts{};
  // Only traces of channel kind 1 have an amplifier state.
  if (!Hook_TraceFacts_PotAmplInit(trace, facts) || facts.channelKind != 1) return false;
  if (live) {
    int32_t second = -1;
    // Live traces on the second amplifier's current or voltage ADC get that slot; every other live
    // trace gets the main state.
    if (Hook_SecondAmplifier_PotDialog(second) && (second == 0 || second == 1)) {
      ZentoState& other = States_ZentoTypes[second];
      if (facts.adcChannel == other.CurrentAdc || facts.adcChannel == other.VoltageAdc) {
        state = &other;
        return true;
      }
    }
    state = &State_ZentoTypes;
    return true;
  }
  if (facts.series == nullptr) {
    WriteAlertLine_TermIO("GetAmplState: Trace without Series!");
    return false;
  }
  state = Hook_StoredState_PotAmplInit(facts.series, 0);
  if (state == nullptr) return false;
  // A stored series uses slot 0 unless it records two amplifiers and slot 0 belongs to the other
  // one than the trace's index; slot 1 then replaces it if it was stored.
  if (state->HasSecondAmpl && state->IsSecondAmpl != (facts.amplIndex > 0)) {
    ZentoState* second = Hook_StoredState_PotAmplInit(facts.series, 1);
    if (second != nullptr) state = second;
  }
  return true;
}

uint8_t GetAmplIndex_PotAmplInit(TreeNodeHeader* trace) {
  TraceFacts_PotAmplInit facts{};
  return Hook_TraceFacts_PotAmplInit(trace, facts) ? facts.amplIndex : 0;
}

// ADC 18 is read on channel 7; every other number passes unchanged.
int32_t GetLocMuxAdc_PotAmplInit(int32_t adc) { return adc == 18 ? 7 : adc; }

int32_t FifoRequest_PotAmplInit(uint8_t adBoard, int32_t maxStimTraces, int32_t maxStimPoints) {
  const int64_t requested = std::max<int64_t>(int64_t(maxStimTraces) * int64_t(maxStimPoints), 0);
  // A Tavi 4+4 keeps a ring of the longest frame for every FIFO place; more
  // than its rings hold makes its driver refuse to open at all.
  const int64_t limit = adBoard == 3 ? MaxTavi44Fifo : INT32_MAX;
  // Example: board 3 with a product above the ring limit gets the limit; every other board is
  // capped only at INT32_MAX.
  return int32_t(requested > limit ? limit : requested);
}
