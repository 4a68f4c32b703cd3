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

// Locked variants (the caller holds Mutex_SimWorld()).
void WriteDacLocked_SimWorld(int32_t device, int32_t channel, int16_t code, double t);
int16_t ReadAdcLocked_SimWorld(int32_t device, int32_t channel, double t, double unitsPerVolt);
void WriteDigitalLocked_SimWorld(int32_t device, int32_t port, uint16_t word, double t);
uint16_t ReadDigitalLocked_SimWorld(int32_t device, int32_t port, double t);
uint32_t TakeClippingLocked_SimWorld(int32_t device);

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
