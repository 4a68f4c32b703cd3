#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Board 2 of the Zento 52, its second potentiostat amplifier (the ring): its
// register map, its shadow image and its setters. Reached through the
// dispatching setters of Z5Set while board 2 is selected and is not the
// Kova 6 board. It lacks the control bandwidth, IR compensation, clamp gain,
// cell and standby switches, electrode mode, booster and reference switches,
// and has common-mode rejection, measured-voltage and OCP offset DACs.

extern uint16_t SwitchState_Z5Set_52[64];

void WorkElectrOffsetDac_Z5Set_52(uint16_t value);
void VoltageOffsetDac_Z5Set_52(uint16_t value);
void CurrentOffsetDac_Z5Set_52(uint16_t value);
void MeasuredVoltageOffsetDac_Z5Set_52(uint16_t value);
void CMR1Dac_Z5Set_52(uint16_t value);
void CMR2Dac_Z5Set_52(uint16_t value);
// An 8-bit DAC: the low 8 bits are sent, the image keeps the value.
void OCP_Offset_Z5Set_52(uint16_t value);
void SubtractDacValue_Z5Set_52(uint16_t value);
void InitDacValue_Z5Set_52(uint16_t value);
void WorkingElectrode_Z5Set_52(bool on);
void EEPROMSelect_Z5Set_52(bool on);
void Remote_Z5Set_52(bool on);
// Both drive switch 27.D; the last call wins.
void OpenCellPotential_Z5Set_52(bool on);
void OCP_GalMode_Z5Set_52(bool on);
void VoltageSubtractOn_Z5Set_52(bool on);
void CurrentSubtractOn_Z5Set_52(bool on);
void EnableMuxAdc_Z5Set_52(bool on);
void MuxX100_Z5Set_52(bool on);
void AmplMode_Z5Set_52(uint8_t mode);
void MuxChannel_Z5Set_52(uint8_t channel);
// Group 12 := 14 (selected) for board 2, else 15.
void ActiveBoard_Z5Set_52(uint8_t board);
void Feedback_Z5Set_52(uint8_t index);
void CurrentOutputAmplifierGain_Z5Set_52(uint8_t index);
void VoltageOutputAmplifierGain_Z5Set_52(uint8_t index);
void ModelCell_Z5Set_52(uint8_t index);
void StimInScale_Z5Set_52(uint8_t index);
void TestDacPath_Z5Set_52(uint8_t path);
void MuxOutPath_Z5Set_52(uint8_t path);
void StimulusFilter_Z5Set_52(uint8_t index);
void CurrentFilter_Z5Set_52(uint8_t index);
void VoltageFilter_Z5Set_52(uint8_t index);

uint16_t GetSwitchState_Z5Set_52(uint16_t address);
void SetSwitchState_Z5Set_52(uint16_t address, uint16_t value);
bool SendValueToBoard_Z5Set_52(uint16_t address, uint16_t value);
int32_t IC_Kind_Z5Set_52(uint16_t address);
void IC_Name_Z5Set_52(uint16_t address, StringRef text);
uint16_t Dac16Kind_to_StateIndex_Z5Set_52(int32_t kind);

void WriteState_Z5Set_52();
void InitHardware_Z5Set_52();
void InitModule_Z5Set_52();
