#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/sim/SimWorld.h"

// What the world's sources and the board models share: the world's lock and
// the converter and port operations without taking it again, so that a board
// that moves thousands of samples takes the lock once per batch. Callers hold
// their board's lock first, then the world's (never the other way round).

std::recursive_mutex& Mutex_SimWorld();
// The world's generation: it changes at every attach and detach, so handles
// of an earlier world are recognised as stale.
uint32_t Generation_SimWorld();

// The codes per volt of an ideal 16-bit converter of +-10.24 V.
constexpr double IdealUnitsPerVolt_SimWorld = 3200.0;

// Locked variants (the caller holds Mutex_SimWorld()).
void WriteDacLocked_SimWorld(int32_t device, int32_t channel, int16_t code, double t);
int16_t ReadAdcLocked_SimWorld(int32_t device, int32_t channel, double t, double unitsPerVolt);
void WriteDigitalLocked_SimWorld(int32_t device, int32_t port, uint16_t word, double t);
uint16_t ReadDigitalLocked_SimWorld(int32_t device, int32_t port, double t);
uint32_t TakeClippingLocked_SimWorld(int32_t device);

// An input's value in volts as the converter gives it: gain and offset, then
// rounded half away from zero to a code, clipped (and flagged) at the range.
inline int16_t ConvertInput_SimWorld(const SimConverterError& e, double volts, double unitsPerVolt,
                                     uint32_t& clipping, int32_t channel) {
  const double exact = (e.gain * volts + e.offset) * unitsPerVolt;
  // Within the range the truncation of the half-shifted value is that
  // rounding (floor above zero, ceiling below), and it costs one conversion
  // where floor and ceil cost a dozen operations each.
  const double shifted = exact >= 0.0 ? exact + 0.5 : exact - 0.5;
  if (shifted >= 32768.0 || shifted <= -32769.0) {
    clipping |= 1u << channel;
    return shifted > 0 ? int16_t(32767) : int16_t(-32768);
  }
  return static_cast<int16_t>(static_cast<int32_t>(shifted));
}

// Converters a batch of frames can use without looking anything up: an
// input whose net carries DA outputs alone (no claim on the input, no cell,
// no instrument, no noise), an output that drives its nets alone (no cell, no
// listener, no journal). They are resolved under the world's lock and stay
// good while it is held and nothing but plain converters run; they give the
// values the locked operations give.
struct SimPlainInput_SimWorld {
  const SimConverterError* error = nullptr;
  uint32_t* clipping = nullptr;
  int32_t channel = 0;
  double external = 0.0;
  int32_t dacCount = 0;
  const double* dacs[MaxConverters_SimWorld] = {};
};
struct SimPlainOutput_SimWorld {
  const SimConverterError* error = nullptr;
  double* volts = nullptr;
};
bool PlainInputLocked_SimWorld(int32_t device, int32_t channel, SimPlainInput_SimWorld& input);
bool PlainOutputLocked_SimWorld(int32_t device, int32_t channel, SimPlainOutput_SimWorld& output);

inline int16_t ReadPlainInput_SimWorld(const SimPlainInput_SimWorld& input, double unitsPerVolt) {
  double volts = input.external;
  for (int32_t i = 0; i < input.dacCount; ++i) volts += *input.dacs[i];
  return ConvertInput_SimWorld(*input.error, volts, unitsPerVolt, *input.clipping, input.channel);
}

inline void WritePlainOutput_SimWorld(const SimPlainOutput_SimWorld& output, int16_t code) {
  *output.volts = output.error->gain * (code / IdealUnitsPerVolt_SimWorld) + output.error->offset;
}

// The board models keep their state in the world's device records; a board's
// state object is made by the model and destroyed with the world.
struct SimBoardState;
SimBoardState* BoardState_SimWorld(int32_t device);  // null for devices that are no boards
// Made by the model (SimBrio) for every board the world adds.
SimBoardState* NewBoardState_SimBrio(int32_t device, const SimBoardConfig& config);
void DeleteBoardState_SimBrio(SimBoardState* state);
// Settings of the framework that outlive a board (the racks' FIFO size), back
// to their start at every attach.
void ResetGlobals_SimBrio();

// The serial layer lists the simulated instruments' links in its link
// folder; without one the world offers its own ("serial" in its folder).
bool LinkFolderForSerialPorts_SimWorld(std::string& message);
// A run's world without a world file starts its lab (SimLab) empty, beside the
// delivered Tavi 4+4 unit (its world device, -1 when it could not be made).
void StartLab_SimWorld(int32_t taviDevice);

// A 12-bit DAC word of the amplifier-port boards: bits 4-5 of the data say
// which nibble of the value comes (0-2) or that the gathered value takes
// effect (3); bit 6 chooses the odd register of the pair at even.
inline void Dac12Word_SimWorld(uint16_t* regs, uint16_t* pending, int32_t even, uint16_t data) {
  const int32_t reg = even + ((data & 64) != 0 ? 1 : 0);
  const int32_t k = (data >> 4) & 3;
  if (k < 3)
    pending[reg] = uint16_t((pending[reg] & ~(15u << (4 * k))) | ((data & 15u) << (4 * k)));
  else
    regs[reg] = pending[reg];
}
