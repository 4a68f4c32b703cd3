#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Board 1 of every Zento 50 potentiostat (the Zento 51's board, the first
// amplifier of the Zento 52 and the Zento 58): its register map, its shadow
// image and one setter per amplifier function. Reached through the
// dispatching setters of Z5Set while board 1 is selected.

extern uint16_t SwitchState_Z5Set_51[64];

void WorkElectrOffsetDac_Z5Set_51(uint16_t value);
void CoAmpOffsetDac_Z5Set_51(uint16_t value);
void VoltageOffsetDac_Z5Set_51(uint16_t value);
void IRCompGainDac_Z5Set_51(uint16_t value);
void IRCompOffsetDac_Z5Set_51(uint16_t value);
void CurrentOffsetDac_Z5Set_51(uint16_t value);
void ClampGainDac_Z5Set_51(uint16_t value);
void SubtractDacValue_Z5Set_51(uint16_t value);
void InitDacValue_Z5Set_51(uint16_t value);
void WorkingElectrode_Z5Set_51(bool on);
void EEPROMSelect_Z5Set_51(bool on);
void IRCompensationOn_Z5Set_51(bool on);
void ElectrodeMode_Z5Set_51(uint8_t mode);
void Remote_Z5Set_51(bool on);
void Cell_Z5Set_51(bool on);
void Standby_Z5Set_51(bool on);
void OpenCellPotential_Z5Set_51(bool on);
void OCP_RingOn_Z5Set_51(bool on);
void VoltageSubtractOn_Z5Set_51(bool on);
void CurrentSubtractOn_Z5Set_51(bool on);
void EnableMuxAdc_Z5Set_51(bool on);
void ClampGainOn_Z5Set_51(bool on);
void StimToCE_Z5Set_51(bool on);
void MuxX100_Z5Set_51(bool on);
void RefToGround_Z5Set_51(bool on);
void RefToWE_Z5Set_51(bool on);
void BoosterActive_Z5Set_51(bool on);
void AmplMode_Z5Set_51(uint8_t mode);
void MuxChannel_Z5Set_51(uint8_t channel);
// Group 14 := 14 (selected) for board 1, else 15.
void ActiveBoard_Z5Set_51(uint8_t board);
void Feedback_Z5Set_51(uint8_t index);
void CurrentOutputAmplifierGain_Z5Set_51(uint8_t index);
void VoltageOutputAmplifierGain_Z5Set_51(uint8_t index);
void ModelCell_Z5Set_51(uint8_t index);
void StimInScale_Z5Set_51(uint8_t index);
void TestDacPath_Z5Set_51(uint8_t path);
void MuxOutPath_Z5Set_51(uint8_t path);
void ControlBandwidth_Z5Set_51(uint8_t index);
void StimulusFilter_Z5Set_51(uint8_t index);
void CurrentFilter_Z5Set_51(uint8_t index);
void VoltageFilter_Z5Set_51(uint8_t index);

uint16_t GetSwitchState_Z5Set_51(uint16_t address);
void SetSwitchState_Z5Set_51(uint16_t address, uint16_t value);
bool SendValueToBoard_Z5Set_51(uint16_t address, uint16_t value);
int32_t IC_Kind_Z5Set_51(uint16_t address);
void IC_Name_Z5Set_51(uint16_t address, StringRef text);
uint16_t Dac16Kind_to_StateIndex_Z5Set_51(int32_t kind);

void WriteState_Z5Set_51();
void InitHardware_Z5Set_51();
void InitModule_Z5Set_51();
