#pragma once
#include <cstdint>

#include "storage/Setup.h"

// What the I/O control window's two sources share: the values its items are
// bound to, the section tests and the redraw helpers.

namespace iocontrols {

// Own values of items.
extern uint16_t DigBitsOut;
extern int32_t DigWordOut;
extern double DacValues[8];
extern uint8_t SolAmpl;          // 0-based amplifier of the solution items
extern uint8_t IntSolList;       // 0-based entries of the solution lists
extern uint8_t ExtSolList;
extern double IGainShown;        // the current gain as the item shows it
extern uint8_t SwitchIndex;

DialogRecord* Dialog();
// The window exists and the item was built in it.
bool Built(int32_t item);
void Redraw(int32_t item);
// The user is dragging or choosing from a list.
bool Dragging();

bool AnalysisOnly();
bool AmplifierOnly();
// The program kinds with an internal solution: 0, 1 and 3.
bool HasInternalSolution();
int32_t* IntSolPtr();
int32_t* ExtSolPtr();

// The parameters of the window: their record, items and texts.
struct Param {
  ParameterChannel ConfigurationRecord::*field;  // nullptr: the AD scales
  int32_t item;
};
// The value item of a parameter channel (0 when it has none).
int32_t ParamItem(const ParameterChannel& p);
// Whether the window shows the parameter in this program kind.
bool ParamInKind(int32_t item);
// The refresh rule of one parameter.
void RefreshParam(ParameterChannel& p, int32_t item);
// The current gain's item value from the configuration.
void LoadIGainShown();

// Digital outputs: the common path of every write.
void DoSetDigs(uint16_t word, bool echo);
void ReadDigIn();
void OutputDacValue(int32_t channel, double volts);
// The items' values from the interface's output state.
void GetDigOutState();

}  // namespace iocontrols
