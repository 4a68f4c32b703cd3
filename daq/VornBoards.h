#pragma once
#include <cstdint>

// The amplifier command port: register words of the amplifiers and
// potentiostats go out as short strobed stimuli on a digital output channel of
// the AD/DA interface. Words for one channel are collected and sent together as
// one stimulus; the interface flushes the collection before any other use.
// Also the Rell5 trigger box and the Tavi extension board's set-up.

// At most this many samples go out as one cached stimulus.
constexpr int32_t CacheCapacity_VornBoards = 2047;

extern uint16_t TheCache_VornBoards[2048];
extern int32_t CachedSamples_VornBoards;
extern int32_t CachedCommands_VornBoards;
// Largest cache fill since tracing was switched on.
extern int32_t MaxSamples_VornBoards;
// Output channel of the cached samples, -1 when none.
extern int32_t CachedDigOut_VornBoards;
// Sample interval of the cached stimulus, s.
extern double CacheInterval_VornBoards;
extern bool DoCache_VornBoards;
extern bool DoProtocol_VornBoards;

// Sends word with bit 15 set through the command port; maskChipSelect also
// clears bit 10 of the digital output state (Brio-2).
void SendToKova5Port_VornBoards(int32_t channel, uint16_t word, bool maskChipSelect);
// Sends word through the command port, bit 15 set on the Brio-2 only.
void SendToZento70Port_VornBoards(int32_t channel, uint16_t word);
// Sends word at once as a 4-sample stimulus on the probe-selector port, never cached.
void SendToKova4Port_VornBoards(int32_t channel, uint16_t word);
void FlushCache_VornBoards();
// Empties the cache without sending it.
void ClearCache_VornBoards();
// Flushes, then waits (virtual time under the simulated world).
void Wait_VornBoards(double seconds);
// Run as each wait begins, on the thread that waits: a run of minutes on the
// main thread (an amplifier's calibration) shows the time going on by it.
// Nothing unless that run sets it for its duration.
extern void (*Hook_Waiting_VornBoards)();
void SetProperties_VornBoards(bool cache, bool trace);
bool Rell5Present_VornBoards();
// Initialises the Rell5 box and returns whether it is present.
bool Rell5Initialize_VornBoards();
void InitTaviExtBoard_VornBoards(int32_t channel);
void InitModule_VornBoards();
