#pragma once
#include <cstdint>

#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"

// The working records (state, board state, register shadow, scale record,
// C-fast table) belong to the active board and probe-selector position. When
// either changes they are stored into a block of the heap buffer
// "KovaStorage" and the new board's or position's block is copied in. Slot 0
// of a board holds its own state; slot s holds selector position s.

struct K5StorageBlock {
  K5State State;
  K5BoardState BoardState;
  uint16_t SwitchState[Registers_K5Set];
  K5ScaleRecord Scale;
  K5CFastTable CFast;
  bool Frozen;
};

constexpr int32_t Boards_K5Select = 8;
constexpr int32_t Slots_K5Select = 16;

int32_t GetSelectorIndex_K5Select(int32_t p);
bool FreezeScale_K5Select();
bool FreezeCFast_K5Select();
void UnfreezeAll_K5Select();
void LoadScaleAndCFast_K5Select();
// False (error 27) when the old board's records cannot be stored.
bool ActivateBoard_K5Select(uint8_t board, void (*initNewBoard)());
// False (error 27) when the old position's records cannot be stored.
bool ActivateSelector_K5Select(uint8_t p);
K5State* GetStateAdr_K5Select(uint8_t board);
K5State* GetSelectorStateAdr_K5Select(uint8_t board, uint8_t p);
void InitModule_K5Select();
