#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"

// Brings interface and potentiostat up (or resets them) for the configured
// amplifier type, fills the configuration's channel definitions of the
// amplifier's stimulus DAC and its current, voltage and multiplexer ADCs, and
// keeps the AD/DA channel table's scaling in step with the potentiostat's
// ranges. Also finds the amplifier state that describes a recorded trace.

struct TreeNodeHeader;

// What the initialisation calls above this subsystem, installed by the
// modules that own it. Without the potentiostat window its reset restarts
// the interface and the amplifier with their check for life.
// (The window's second amplifier, its test for a computer-controlled model
// and the holding output are the acquisition hooks' seams, Kova5n.h.)
extern bool (*Hook_ResetAmplifier_PotDialog)(bool update);
extern void (*Hook_CopyToZ7States_PotEzeroDialog)();
extern void (*Hook_LoadAllTables_Lookups)(bool force);
extern void (*Hook_OutputDigital_Amplifier)(uint16_t word);
// What a trace of the data tree tells: its channel-kind byte, ADC channel and
// amplifier index, its series (NIL without one), its monitor flags (DataKind:
// 8 current, 16 voltage) and its stored factor. FALSE without a tree.
struct TraceFacts_PotAmplInit {
  uint8_t channelKind;
  int16_t adcChannel;
  uint8_t amplIndex;
  TreeNodeHeader* series;
  uint16_t dataKind;
  double storedFactor;
};
extern bool (*Hook_TraceFacts_PotAmplInit)(TreeNodeHeader* trace, TraceFacts_PotAmplInit& facts);
// The states stored with a series: 0 the first, 1 the second; NIL when none.
extern ZentoState* (*Hook_StoredState_PotAmplInit)(TreeNodeHeader* series, int32_t n);

// The FIFO length the initialisation asks the interface of kind adBoard for:
// the maximal stimulus traces times the maximal stimulus points, for a
// Tavi 4+4 no more than its driver's rings hold.
int32_t FifoRequest_PotAmplInit(uint8_t adBoard, int32_t maxStimTraces, int32_t maxStimPoints);

// The first initialisation of this run is done: a later reset offers
// "Cancel" instead of "Exit" and leaves the Tavi 4+4 firmware alone.
extern bool Started_PotAmplInit;

bool DoInitializeHardware_PotAmplInit(bool reset, bool ask, bool update);
void UpdateAdcAndDacValues_PotAmplInit(int32_t index);
void Zento50_RefreshAdcAndDacValues_PotAmplInit(int32_t index);
bool GetAmplState_PotAmplInit(TreeNodeHeader* trace, bool live, ZentoState*& state);
uint8_t GetAmplIndex_PotAmplInit(TreeNodeHeader* trace);
int32_t GetLocMuxAdc_PotAmplInit(int32_t adc);
// Whether the configured amplifier defines the channel itself (its stimulus
// DAC; its voltage, current and multiplexer ADCs): each initialisation writes
// that definition anew, so an edit of it would not last.
bool DefinesAdc_PotAmplInit(int32_t adc);
bool DefinesDac_PotAmplInit(int32_t dac);
