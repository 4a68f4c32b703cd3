/*
 * Declares the shared register shadow, the two output flags and the operations on them: primitives
 * that change or send registers, text output of the shadow, one setter per board function, and the
 * two start-up routines.
 */
#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The register model of a Kova board: 14 eight-bit DACs (0..13), 10
// twelve-bit DACs (14..23) and 24 four-bit switch registers (24..47). A
// shadow of all 48 is changed first and then sent as 16-bit command words
// (address in bits 8-13, data in bits 0-7) through the amplifier command
// port. One setter per physical function of the board.

constexpr int32_t Registers_K5Set = 48;

// Indexed by register number 0..47.
extern uint16_t SwitchState_K5Set[Registers_K5Set];
extern bool DebugWrite_K5Set;
// Send only passes words to the board while this is true; otherwise setters change the shadow
// only.
extern bool SendToHardware_K5Set;

// Primitives.
void Set1Switch_K5Set(int32_t reg, int32_t bit, bool on);
// Replaces all four bits of a switch register; Set1Switch_K5Set changes one bit.
void Set4Switches_K5Set(int32_t reg, uint16_t value);
void SendDAC8_K5Set(int32_t reg, uint16_t value);
// Sends four command words per call.
void SendDAC12_K5Set(int32_t reg, uint16_t value);
// Sends the data byte of the even/odd pair containing reg.
void SendSwitchValue_K5Set(int32_t reg);
uint16_t ByteToSend_K5Set(int32_t address, int32_t data);
uint16_t SwitchValueToSend_K5Set(int32_t reg);

// Names and the debug dump. Kinds: 0 DAC8, 1 DAC12, 2 switch, 3 free, 4 none.
int32_t IC_Kind_K5Set(int32_t n);
void IC_Name_K5Set(int32_t n, StringRef text);
void SwitchToString_K5Set(int32_t n, StringRef text);
void DacToString_K5Set(int32_t n, StringRef text);
void WriteSwitch_K5Set(int32_t n);
void WriteDac_K5Set(int32_t n);
void WriteState_K5Set();

// Setters.
void ProbeResistor_K5Set(int32_t v);
void ProbeSpeed_K5Set(bool on);
void BathSense_K5Set(bool on);
void CFastHigh_K5Set(bool on);
void VrefX2_K5Set(bool on);
void F2ImonBypass_K5Set(bool on);
void TestDacToProbeOut_K5Set(bool on);
void TRangeSwitches_K5Set(int32_t v);
void HFCompSwitches_K5Set(int32_t v);
void TestDacToOutputAmp_K5Set(bool on);
void Filter1_K5Set(int32_t i);
void OutputFilter_K5Set(int32_t v);
void TestDacOutAmpShunt_K5Set(bool on);
void OutputAmpGain_K5Set(int32_t g);
void Filter2Source_K5Set(bool a, bool b, bool c);
void StimSource_K5Set(int32_t s);
void StimFilter_K5Set(bool on);
void VmonX100_K5Set(bool on);
void CCFastSpeed_K5Set(bool on);
void ExtCCStim_K5Set(bool on);
void CCMode_K5Set(bool on);
void CCScale_K5Set(int32_t v);
void LowGainCClamp_K5Set(bool on);
void GentleSwitch_K5Set(bool on);
void CCTrackTau_K5Set(int32_t i);
void CCTrackDac_K5Set(uint16_t v);
void CCOffsetDac_K5Set(uint16_t v);
void VpOffsetDac_K5Set(uint16_t v);
void ProbeOffsetDac_K5Set(uint16_t v);
void HFCompDac_K5Set(uint16_t v);
void GainTrimDac_K5Set(uint16_t v);
void CSlowDac_K5Set(uint16_t v);
void GSeriesDac_K5Set(uint16_t v);
void GLeakDac_K5Set(uint16_t v);
void RsCompDac_K5Set(uint16_t v);
void RefGainTrimDac_K5Set(uint16_t v);
void TFastDacs_K5Set(uint16_t a, uint16_t b);
void TSlowDacs_K5Set(uint16_t a, uint16_t b);
void StimScaleDacs_K5Set(uint16_t a, uint16_t b);
void F2OffsetDac_K5Set(uint16_t v);
void CSlowFractionDac_K5Set(uint16_t v);
void CFastAmp2Dac_K5Set(uint16_t v);
void CFastAmp1Dac_K5Set(uint16_t v);
void F2Part1Dacs_K5Set(uint16_t v);
void F2Part2Dacs_K5Set(uint16_t v);
void CSlowSwitches_K5Set(int32_t v);
void CSlowInjCaps_K5Set(int32_t v);
void GSeriesSwitches_K5Set(int32_t v);
void CFastTau2Switches_K5Set(int32_t v);
void CFastAmp2Switches_K5Set(int32_t v);
void CFastAmp1Switches_K5Set(int32_t v);
void GLeakSwitch_K5Set(int32_t v);
void RsCompSwitch_K5Set(int32_t v);
void RsCompOn_K5Set(bool on);
void RefGainTrimOn_K5Set(bool on);
void RsCompSlow_K5Set(bool on);
void Filter2HighQ_K5Set(bool on);
void MuxGainx64_K5Set(bool on);
void TestIntegratorSource_K5Set(int32_t v);
void TestIntInjCaps_K5Set(int32_t v);
void MuxChannel_K5Set(int32_t v);
void K5BoardLatch_K5Set(int32_t b);
void TestDacOut_K5Set(bool on);
void QMuxAdc_K5Set(bool on);
void ExtensionEEPROMSelect_K5Set(bool on);
void EEPROMDataPath_K5Set(bool on);
void EEPROMSelect_K5Set(bool on);
void InitFree_K5Set();

// Its words only reach the board when SendToHardware_K5Set is true.
void InitHardware_K5Set();
void InitModule_K5Set();
