#pragma once
#include <cstdint>
#include <string>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// What the sources of the Zento 70 panel share: item helpers on the
// potentiostat window, the DAC field table and the item actions of each
// topic.
namespace z7panel {

inline ConstStringRef Ref(const std::string& text) { return ConstStringRef(text.c_str(), int32_t(text.size())); }

DialogItem* Item(int32_t item);
bool Exists(int32_t item);
void Redraw(int32_t item);
void RedrawWindow();
void SetLabel(int32_t item, const std::string& text);
void Show(int32_t item, bool visible);
// Notebook lines of the panel.
void Line(const std::string& text);
void AlertLine(const std::string& text);
// The interface is open.
bool InterfaceOpen();

// One DAC field: its numeric item (its label is item + 1), the scale value it
// is bound to now, its largest value and the action that sends it.
struct DacField {
  int32_t item;
  const char* name;
  const char* label;
  int32_t largest;     // 255, 4095, or 3 for the range switches
  uint16_t* (*value)();  // the scale entry of the present ranges; nullptr: the field's scratch value
  NoProc_Type send;
};
const DacField* FindDacField(int32_t item);
// The variable the field edits now.
uint16_t& FieldValue(const DacField& field);

// Register access (PotDebugZento70_Registers.cpp).
extern int16_t Address;
void SetSwitchAddress();
void SetSwitchAddressByName();
bool FindIC(const std::string& name);
void SendSwitch();
void BindSwitchField();

// Automatic adjustments and tests (PotDebugZento70_Auto.cpp).
extern uint8_t AutoOffsetParam;
extern bool AutoOffsetInvert;
extern uint8_t AutoGainParam;
extern uint8_t AutoCMRParam;
void DoAutoOffset();
void DoAutoGain();
void DoAutoCMR();
void HVTest();
void NoiseTest();
void TestExtPreAmpActive();
void SetExtPreAmpActive();
double AutoGain(int32_t dac, int32_t adc, double estimate);

// EEPROM, scale, state and housekeeping (PotDebugZento70_Files.cpp).
extern double Delay;
void ReadEEPROM();
void WriteEEPROM();
bool InputSerialNumber(char (&serial)[8], char& letter);
void CopyScaleFile();
void LoadScaleFile();
void SaveScaleFile();
void LoadStateFile();
void SaveStateFile();
void SetCellDelay();
void SetDefaults();
void FlushAndDelay();
void NotebookWrite();

}  // namespace z7panel
