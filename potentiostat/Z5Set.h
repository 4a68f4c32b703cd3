#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The register layer of the Zento 50 family: one or two amplifier boards on
// one register bus, 64 addresses each (8-bit DACs, halves of dual 12-bit
// DACs, a dual 16-bit DAC loaded through two byte registers, switch groups).
// It writes the elements into the boards' shadow images (nothing is read
// back), turns them into register words for the command port, selects the
// board and dispatches every amplifier setter to the selected board's map,
// refusing board 2 while it is the Zento 58's Kova 6 board.

constexpr int32_t Registers_Z5Set = 64;

// The board register writes address: 0 none, 1 board 1, 2 board 2.
extern uint8_t SelectedBoard_Z5Set;
extern bool DebugMode_Z5Set;
// FALSE: writes change the images and the echo only.
extern bool SendToHardware_Z5Set;

// Element kinds of IC_Kind_Z5Set and the board maps.
enum : int32_t {
  DAC8_Z5Set = 0,
  DAC12_Z5Set = 1,
  DAC16_Z5Set = 2,
  Switch_Z5Set = 3,
  Byte_Z5Set = 4,
  Free_Z5Set = 5,
  None_Z5Set = 6
};

// The addresses of the dual 16-bit DAC and its data bytes (both boards).
constexpr uint16_t SubtractDac_Z5Set = 42;
constexpr uint16_t InitDac_Z5Set = 43;
constexpr uint16_t Dac16Low_Z5Set = 44;
constexpr uint16_t Dac16High_Z5Set = 48;

// Word = data in bits 0-7, address (0..63) in bits 8-13; echoed, then sent.
uint16_t Word_Z5Set(uint16_t address, uint8_t data);
void SendByte_Z5Set(uint16_t address, uint8_t data);
// The element writes into a board's image (64 entries).
void SendDAC8_Z5Set(uint16_t address, uint16_t value, uint16_t* image);
void SendDAC12_Z5Set(uint16_t address, uint16_t value, uint16_t* image);
void SendDAC16_Z5Set(uint16_t address, uint16_t value, uint16_t lowAddress, uint16_t highAddress,
                     uint16_t* image);
// The switch pair (even address p and p+1) that holds address.
void SendSwitchValue_Z5Set(uint16_t address, uint16_t* image);

// 1 LSB = 1/3200 V, 0 V = 32768; clipped and rounded (halves away from zero).
uint16_t VoltToDac16_Z5Set(double volts);
double Dac16ToVolt_Z5Set(uint16_t code);
uint16_t ClipToDac8Range_Z5Set(double x);
uint16_t ClipToDac12Range_Z5Set(double x);
uint16_t ClipToDac16Range_Z5Set(double x);

// Deselects the other board, then selects board (1 or 2; else both off).
void ActiveBoard_Z5Set(uint8_t board);

// Amplifier setters, dispatched to the selected board.
void WorkElectrOffsetDac_Z5Set(uint16_t value);
void VoltageOffsetDac_Z5Set(uint16_t value);
void CurrentOffsetDac_Z5Set(uint16_t value);
void CoAmpOffsetDac_Z5Set(uint16_t value);
void IRCompGainDac_Z5Set(uint16_t value);
void IRCompOffsetDac_Z5Set(uint16_t value);
void ClampGainDac_Z5Set(uint16_t value);
void MeasuredVoltageOffsetDac_Z5Set(uint16_t value);
void CMR1Dac_Z5Set(uint16_t value);
void CMR2Dac_Z5Set(uint16_t value);
void OCP_Offset_Z5Set(uint16_t value);
void SubtractDacValue_Z5Set(uint16_t value);
void InitDacValue_Z5Set(uint16_t value);
void Feedback_Z5Set(uint8_t index);
void CurrentOutputAmplifierGain_Z5Set(uint8_t index);
void VoltageOutputAmplifierGain_Z5Set(uint8_t index);
void MuxOutPath_Z5Set(uint8_t path);
void TestDacPath_Z5Set(uint8_t path);
void ModelCell_Z5Set(uint8_t index);
void ControlBandwidth_Z5Set(uint8_t index);
void CurrentFilter_Z5Set(uint8_t index);
void VoltageFilter_Z5Set(uint8_t index);
void StimulusFilter_Z5Set(uint8_t index);
void WorkingElectrode_Z5Set(bool on);
void StimInScale_Z5Set(uint8_t index);
void EEPROMSelect_Z5Set(bool on);
void IRCompensationOn_Z5Set(bool on);
void ElectrodeMode_Z5Set(uint8_t mode);
void Remote_Z5Set(bool on);
void Cell_Z5Set(bool on);
void Standby_Z5Set(bool on);
void OpenCellPotential_Z5Set(bool on);
void OCP_GalMode_Z5Set(bool on);
void OCP_RingOn_Z5Set(bool on);
void AmplMode_Z5Set(uint8_t mode);
void VoltageSubtractOn_Z5Set(bool on);
void CurrentSubtractOn_Z5Set(bool on);
void ClampGainOn_Z5Set(bool on);
void StimToCE_Z5Set(bool on);
void RefToWE_Z5Set(bool on);
void RefToGround_Z5Set(bool on);
void MuxX100_Z5Set(bool on);
void BoosterActive_Z5Set(bool on);
void MuxChannel_Z5Set(uint8_t channel);
void EnableMuxAdc_Z5Set(bool on);

// Register access by address on the selected board (engineering panels).
uint16_t GetSwitchState_Z5Set(uint16_t address);
void SetSwitchState_Z5Set(uint16_t address, uint16_t value);
bool SendValueToBoard_Z5Set(uint16_t address, uint16_t value);
int32_t IC_Kind_Z5Set(uint16_t address);
void IC_Name_Z5Set(uint16_t address, StringRef text);
uint16_t Dac16Kind_to_StateIndex_Z5Set(int32_t kind);

// Interface DACs to 0, the selected board initialised, the cache flushed.
void InitHardware_Z5Set();
void InitModule_Z5Set();

// Debug echo of elements and the image dump.
void WriteDac_Z5Set(uint16_t address, const uint16_t* image);
void WriteSwitch_Z5Set(uint16_t address, const uint16_t* image);
void Write_Dac_Switch_Z5Set(uint16_t dac, uint16_t sw, const uint16_t* image);
void Write_Swi_Switch_Z5Set(uint16_t switch1, uint16_t switch2, const uint16_t* image);
void Write_Switch_____Z5Set(uint16_t sw, const uint16_t* image);
void WriteState_Z5Set();
