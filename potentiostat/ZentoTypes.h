#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The state of the potentiostat in use and of its two amplifiers, the model
// drivers' last error with its texts, and two delays. Every potentiostat
// module reads and writes these records; the data files store the state with
// every series, so the record is copied as one block.

// The Zento 70 family's model part (also used, as the common part only, by
// the Zento 80, Zento 25 and Zento 24 kinds).
struct Zento70Part {
  double CurrFilterFrequency;  // Hz, requested
  uint16_t Capabilities;       // SET OF 0..15, from the version letter
  bool TestIntegrator;
  bool VoltageNotch;
  bool CurrentNotch;
  uint8_t CurrentRange;        // 0..7 internal, 8..11 pre-amplifier, 12, 13 booster
  uint8_t HardwareRange;       // the range setting made; indexes the scale's per-range arrays
  uint8_t CurrF1Bandwidth;
  uint8_t ControlBandwidth;    // 0 100 Hz .. 7 300 kHz, 8 maximal, 9 10 Hz
  uint8_t VoltageFilter;
  uint8_t StimFilter;          // 0 500 kHz, 1 50 kHz, 2/7 5 kHz, 3 0.5 kHz, 4 bypass, ...
  uint8_t ExternalInput;       // 0 off, 1 x10, 2 x1
  uint8_t DiskMuxChannel;
  uint8_t F2Input;
  uint8_t CurrFilterResponse;  // 0 Bessel, 1 Butterworth, 2 bypassed
  char CodeChar1;
  char CodeChar2;
  uint8_t RingMuxChannel;
  bool RingMuxPathOn;
  uint8_t VoltageRange;        // 0 +/-10 V, 1 +/-5 V, 2 +/-2 V
  uint8_t CurrFilterLastResponse;
  uint8_t EEPROMKind;          // 0 none, 1 small, 2 large
  bool TestDacToStimInput;
  bool ExtPreAmpPresent;
  bool ExtPreAmpActive;
  uint8_t PreAmpRange;         // 0..2
  uint8_t PotVoltageRange;
  uint8_t GalVoltageRange;
};

// The Zento 50 family's model part (Zento 51, Zento 52, Zento 58).
struct Zento50Part {
  double SubtractionValue;
  double ClampGain;
  double GalSubtractionValue;
  double PotSubtractionValue;
  uint16_t Options;            // SET OF 0..15
  uint8_t ActiveBoard;
  uint8_t CurrOutAmplGain;
  uint8_t VoltOutAmplGain;
  uint8_t StimInScale;         // 0 +/-10 V, 1 +/-2 V, 2 +/-0.2 V, 3 +/-0.02 V
  uint8_t MuxOutPath;
  uint8_t TestDacPath;
  uint8_t ModelCell;           // 0 none, 1 100 ohm, 2 10 kohm, 3 1 Mohm
  uint8_t ControlBandwidth5;   // 0 30 Hz .. 7 300 kHz
  uint8_t CurrentFilter;
  uint8_t VoltageFilter5;
  uint8_t StimFilter5;
  uint8_t CurrentRange5;
  uint8_t RangeIndex;
  uint8_t Feedback;
  uint8_t MuxChannel;
  bool VoltageSubtractOn;
  bool CurrentSubtractOn;
  bool RefToGround;
  bool MuxX100;
  bool StimToCE;
  bool RefToWE;
  bool SubtractionActive;
  bool Kova6Board;             // the second amplifier is the Zento 58's patch-clamp board
  int16_t IRCompGainDac;
  int16_t IRCompOffsetDac;
  uint8_t PotStimInScale;
  uint8_t GalStimInScale;
};

struct ZentoState {
  char StateID[8];             // "Z7STATE" in both families
  char AmplName[16];
  char SerialNumber[8];
  double EInitial;             // V
  double IInitial;             // A
  double OCP;                  // V
  double CurrentGain;          // V/A
  double CurrentBandwidth;     // Hz
  double VoltageBandwidth;     // Hz
  double StimFilterBandwidth;  // Hz
  double IRCompensation;       // ohm
  double ElectrodeArea;        // cm2
  double AnodicCharge;         // C
  double CathodicCharge;       // C
  double PH;
  double EZero;                // V
  int32_t StateVersion;        // 900 (812 still read by the Zento 70 reader)
  int16_t StimDac;
  int16_t TestDac;
  int16_t VoltageAdc;
  int16_t CurrentAdc;
  int16_t MuxAdc;
  int16_t RegisterPort;
  int16_t EEPROMPort;
  int16_t StatusInput;
  int16_t LastStimDacValue;
  bool LastStimDacValid;
  char VersionLetter;
  uint8_t AmplKind;            // 0 none, 1 Zento 70 USB, 2 Zento 70, 3/4 Zento 80, 5 Zento 25, 6 Zento 24, 7 Zento 50
  uint8_t CalibrationState;    // 1 no scale loaded, 2 scale loaded
  bool LittleEndian;
  bool RelativeMode;
  uint8_t EZeroMode;
  char RefElectrode;
  bool SpareFlag;
  bool Overload;
  bool Remote;
  bool TakeOverOnModeSwitch;
  uint8_t AmplIndex;           // 0 disk, 1 ring
  uint8_t AmplMode;            // 0 potentiostatic, 1 galvanostatic
  uint8_t BoardType;
  bool HasSecondAmpl;
  bool IsSecondAmpl;
  uint8_t BoosterPresent;      // 0 none, 1 or 2 booster kind
  bool BoosterActive;
  uint8_t CellMode;            // 0 on, 1 standby, 2 open circuit
  bool IRCompOn;
  uint8_t ElectrodeMode;       // 0 three, 1 four electrodes
  bool ManualStandby;
  // The model part: the two families share its storage.
  union {
    Zento70Part Z7;
    Zento50Part Z5;
  };
};

// Error codes of Error_ZentoTypes.
enum : uint8_t {
  NoError_ZentoTypes = 0,
  BrioError_ZentoTypes = 1,
  NoScaleFile_ZentoTypes = 3,
  NoMuxGain_ZentoTypes = 4,
  MuxGainNotOK_ZentoTypes = 5,
  EEPROMStringFaulty_ZentoTypes = 6,
  SerialConflict_ZentoTypes = 7,
  BoardVersionConflict_ZentoTypes = 8,
  VersionConflict_ZentoTypes = 9,
  UnknownVersion_ZentoTypes = 10,
  WrongFileLength_ZentoTypes = 11,
  WrongFileID_ZentoTypes = 12,
  Timeout_ZentoTypes = 13,
  EEPROMCache_ZentoTypes = 14,
  BoardNotInitialized_ZentoTypes = 15,
  MeasureError_ZentoTypes = 16,
  RangeError_ZentoTypes = 17,
  UserFunction_ZentoTypes = 18,
  NotImplemented_ZentoTypes = 19,
};

// The state of the active amplifier; every front-panel operation works on it.
extern ZentoState State_ZentoTypes;
// One state per amplifier: 0 the first (disk), 1 the second (ring).
extern ZentoState States_ZentoTypes[2];
extern uint8_t Error_ZentoTypes;
extern double CellActivateDelay_ZentoTypes;  // s, 2.0
extern double OffsetTimeout_ZentoTypes;      // s, 5.0

void InitModule_ZentoTypes();
// Appends the text of the present Error_ZentoTypes to text.
void ErrorText_ZentoTypes(StringRef text);
// Copies the values both amplifiers share from State_ZentoTypes into slot i,
// sets its AmplIndex to index and IsSecondAmpl by the slot.
void SyncState_ZentoTypes(int32_t i, uint8_t index);
// The state describes the Zento 58's patch-clamp board (a Zento 50 state).
bool IsKova6Board_ZentoTypes(const ZentoState& s);
