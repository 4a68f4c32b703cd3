/*
 * Keeps one storage block per (board, slot) pair, created on first use in the heap buffer
 * "KovaStorage". Store copies the working records of the active board and selector position into
 * the board's slot-0 block and into the position's slot block. The activate functions call Store
 * before loading the target's block, and refuse the switch if that store fails. A Frozen flag on a
 * slot block stops plain stores from overwriting its Scale and CFast records, so frozen
 * calibrations survive position changes. ApplyCommonParameters copies a few C-slow auto settings
 * and RefGainTrim from board 0's own block after every activation, which makes those settings
 * shared by all boards and positions.
 */
#include "patchclamp/K5Select.h"

#include <cstring>
#include <initializer_list>

#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Panel.h"
#include "runtime/Buffer.h"

namespace {

K5StorageBlock* Blocks[Boards_K5Select][Slots_K5Select] = {};

// Position p in 1..MaxSelectors_K5Base maps to slot p, and every other value maps to slot 1. For
// example, p = 0 gives index 0 and therefore slot 1. This is why slot 0 is never reached through
// this function.
int32_t SlotOf(int32_t p) { return GetSelectorIndex_K5Select(p) + 1; }

// The block of (board, slot), allocated and cleared when missing.
K5StorageBlock* Allocate(int32_t board, int32_t slot)
{
  if (board < 0 || board >= Boards_K5Select || slot < 0 || slot >= Slots_K5Select) return nullptr;
  if (Blocks[board][slot] != nullptr) return Blocks[board][slot];
  BufferDescriptor* heap = Lookup_Buffer("KovaStorage");
  if (heap == nullptr) heap = Create_Buffer("KovaStorage", BufferOrganization::heap);
  // A buffer of that name that is no heap cannot hold the blocks.
  if (heap == nullptr || GetOrganization_Buffer(heap) != BufferOrganization::heap) return nullptr;
  void* address = nullptr;
  Allocate_Buffer(heap, int32_t(sizeof(K5StorageBlock)), address);
  if (address == nullptr) return nullptr;
  // Zeroing leaves every record of a new block empty until the first Store fills it.
  std::memset(address, 0, sizeof(K5StorageBlock));
  Blocks[board][slot] = static_cast<K5StorageBlock*>(address);
  Blocks[board][slot]->Frozen = false;
  return Blocks[board][slot];
}

bool Store(bool freezeScale, bool freezeCFast)
{
  const int32_t board = State_K5Types.ActiveBoard;
  const int32_t slot = SlotOf(State_K5Types.SelectorPosition);
  const bool freezing = freezeScale || freezeCFast;
  K5StorageBlock* own = Allocate(board, 0);
  // SlotOf never yields 0, so own and block are always two distinct blocks. The slot block is only
  // requested once the board block exists.
  K5StorageBlock* block = own != nullptr ? Allocate(board, slot) : nullptr;
  if (own == nullptr || block == nullptr) return false;
  for (K5StorageBlock* b : {own, block}) {
    b->State = State_K5Types;
    std::memcpy(b->SwitchState, SwitchState_K5Set, sizeof SwitchState_K5Set);
    b->BoardState = BoardState_K5Base;
  }
  // A single Frozen flag guards both records. For a plain store (both arguments false) on a frozen
  // block, neither Scale nor CFast is touched. On an unfrozen block both records are copied and
  // the flag stays false.
  if (freezeScale || !block->Frozen) {
    block->Scale = Scale_K5Scale;
    block->Frozen = freezing;
  }
  if (!freezeCFast && block->Frozen) return true;
  block->CFast = CFastTable_K5Auto;
  block->Frozen = freezing;
  return true;
}

void ApplyCommonParameters(K5State& s)
{
  // Board 0's own block is the source for every board. Nothing changes until that block exists.
  const K5StorageBlock* first = Blocks[0][0];
  if (first == nullptr) return;
  s.CSlowAutoAmplitude = first->State.CSlowAutoAmplitude;
  s.CSlowAutoCycles = first->State.CSlowAutoCycles;
  s.CSlowAutoTimeout = first->State.CSlowAutoTimeout;
  s.CSlowAutoKeep = first->State.CSlowAutoKeep;
  s.RefGainTrim = first->State.RefGainTrim;
}

}  // namespace

int32_t GetSelectorIndex_K5Select(int32_t p)
{
  // Maps 1..MaxSelectors_K5Base to 0..MaxSelectors_K5Base-1; any other value maps to 0.
  return p >= 1 && p <= MaxSelectors_K5Base ? p - 1 : 0;
}

bool FreezeScale_K5Select() { return Store(true, false); }
bool FreezeCFast_K5Select() { return Store(false, true); }

void UnfreezeAll_K5Select()
{
  // Only the flags are cleared. The stored records stay in place until the next plain Store
  // replaces them.
  for (auto& board : Blocks)
    for (K5StorageBlock* block : board)
      if (block != nullptr) block->Frozen = false;
}

void LoadScaleAndCFast_K5Select()
{
  const int32_t board = State_K5Types.ActiveBoard;
  const int32_t slot = SlotOf(State_K5Types.SelectorPosition);
  if (board >= Boards_K5Select || slot >= Slots_K5Select) return;
  const K5StorageBlock* block = Blocks[board][slot];
  if (block == nullptr) return;
  Scale_K5Scale = block->Scale;
  CFastTable_K5Auto = block->CFast;
}

bool ActivateBoard_K5Select(uint8_t b, void (*initNewBoard)())
{
  if (b >= Boards_K5Select) return false;
  K5State& s = State_K5Types;
  // Activating the board that is already active skips storing and loading, but still applies the
  // common parameters and the setup check below.
  if (b != s.ActiveBoard) {
    // A board switch whose old records cannot be kept would lose them: refuse it.
    if (!Store(false, false)) {
      Error_K5Error = 27;
      return false;
    }
    const K5StorageBlock* own = Blocks[b][0];
    if (own != nullptr) {
      s = own->State;
      std::memcpy(SwitchState_K5Set, own->SwitchState, sizeof SwitchState_K5Set);
      BoardState_K5Base = own->BoardState;
      // The scale and C-fast tables come from the block of the board's remembered selector
      // position.
      const int32_t slot = SlotOf(s.SelectorPosition);
      const K5StorageBlock* block = slot < Slots_K5Select ? Blocks[b][slot] : nullptr;
      if (block != nullptr) {
        Scale_K5Scale = block->Scale;
        CFastTable_K5Auto = block->CFast;
      } else {
        // Without a block for that position, the scale values of the previous board stay in place,
        // and only their calibration date is cleared.
        Clear_Strings(Scale_K5Scale.CalibDate);
      }
    } else if (initNewBoard != nullptr) {
      // ActiveBoard is set before the callback so that it initialises the new board. Without a
      // callback, the old board's records stay as the working records under the new board number.
      s.ActiveBoard = b;
      initNewBoard();
    }
  }
  s.ActiveBoard = b;
  ApplyCommonParameters(s);
  // Only the first activation of a board records its ImonAdc reading as the setup reading.
  if (!BoardState_K5Base.BoardSetUp) {
    BoardState_K5Base.BoardSetUp = true;
    BoardState_K5Base.ImonAdcAtSetup = s.ImonAdc;
    BoardState_K5Base.BoardImonAdc = s.ImonAdc;
  }
  return true;
}

bool ActivateSelector_K5Select(uint8_t p)
{
  K5State& s = State_K5Types;
  const int32_t slot = SlotOf(p);
  // Slots are compared, not positions. Positions 0 and 1 share slot 1, so switching between them
  // neither stores nor loads.
  if (slot != SlotOf(s.SelectorPosition)) {
    if (!Store(false, false)) {
      Error_K5Error = 27;
      return false;
    }
    const K5StorageBlock* block = s.ActiveBoard < Boards_K5Select ? Blocks[s.ActiveBoard][slot] : nullptr;
    if (block != nullptr) {
      Scale_K5Scale = block->Scale;
      CFastTable_K5Auto = block->CFast;
      std::memcpy(SwitchState_K5Set, block->SwitchState, sizeof SwitchState_K5Set);
      s = block->State;
    } else {
      std::memset(&CFastTable_K5Auto, 0, sizeof CFastTable_K5Auto);
      // A position with no block yet gets a fresh state, which keeps the board, EEPROM kind,
      // VrefX2, CFastHigh and RefGainTrim and takes p as its position. It also gets a zeroed
      // C-fast table and the default scale record. The board state is left as it was.
      InitializeState_K5Panel(s, s.ActiveBoard, s.EEPROMKind, p, s.VrefX2, s.CFastHigh, s.RefGainTrim);
      LoadDefaults_K5Scale();
    }
  }
  ApplyCommonParameters(s);
  return true;
}

K5State* GetStateAdr_K5Select(uint8_t board)
{
  // The active board answers with the live state, and every other board answers with its stored
  // own block.
  if (board == State_K5Types.ActiveBoard) return &State_K5Types;
  if (board >= Boards_K5Select || Blocks[board][0] == nullptr) return nullptr;
  return &Blocks[board][0]->State;
}

K5State* GetSelectorStateAdr_K5Select(uint8_t board, uint8_t p)
{
  if (board == State_K5Types.ActiveBoard && p == State_K5Types.SelectorPosition) return &State_K5Types;
  // Here p is used directly as the slot index, without the SlotOf mapping.
  if (board >= Boards_K5Select || p >= Slots_K5Select || Blocks[board][p] == nullptr) return nullptr;
  return &Blocks[board][p]->State;
}

void InitModule_K5Select()
{
  // The blocks of an earlier run go with their buffer.
  BufferDescriptor* heap = Lookup_Buffer("KovaStorage");
  if (heap != nullptr) Delete_Buffer(heap);
  for (auto& board : Blocks)
    for (K5StorageBlock*& block : board) block = nullptr;
}
