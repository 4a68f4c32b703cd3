/*
 * Keeps one results buffer for each amplifier board and probe-selector slot.
 * SetResultsPointers_K5TestUt hands a buffer's three records to callers, and
 * CopyProtocols_K5TestUt fills every buffer not yet filled. Each buffer is allocated from a heap
 * buffer named "KovaResults" the first time its slot is asked for, and is zeroed when allocated.
 * When allocation fails, callers get the zeroed Static buffer instead. InitModule_K5TestUt must
 * run first: it clears the table and gives board 0, slot 0 the Static buffer itself.
 * Shutdown_K5TestUt frees the heap and resets the table in the same way.
 */
#include "ampcalibration/K5TestUt.h"

#include <cstring>
#include <type_traits>

#include "patchclamp/K5Base.h"
#include "patchclamp/K5Select.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/GLP.h"
#include "storage/TellTaleFile.h"

// A null entry is allocated on first use by BufferOf. A non-null entry keeps its buffer until
// InitModule_K5TestUt clears the table.
K5ResultsBuffer* Buffers_K5TestUt[Boards_K5TestUt][Selectors_K5TestUt] = {};

namespace {

// Buffers are zeroed with memset and copied with memcpy, which this requirement makes valid.
static_assert(std::is_trivially_copyable_v<K5ResultsBuffer>);

// The fallback for every unit whose buffer cannot be allocated, and the buffer of board 0, slot 0
// after InitModule_K5TestUt. Its MaxDev values seed each new buffer.
K5ResultsBuffer Static = {};
BufferDescriptor* Heap = nullptr;

int32_t StorageIndex(int32_t position)
{
  const int32_t index = GetSelectorIndex_K5Select(position);
  // Selector positions whose index is negative or beyond the table all map to slot 0, so they
  // share one buffer per board.
  return index < 0 || index >= Selectors_K5TestUt ? 0 : index;
}

K5ResultsBuffer* BufferOf(int32_t board, int32_t position)
{
  if (board < 0 || board >= Boards_K5TestUt) return nullptr;
  K5ResultsBuffer*& entry = Buffers_K5TestUt[board][StorageIndex(position)];
  if (entry != nullptr) return entry;
  Heap = Enter_Buffer("KovaResults", BufferOrganization::heap);
  void* address = nullptr;
  if (Heap != nullptr) Allocate_Buffer(Heap, int32_t(sizeof(K5ResultsBuffer)), address);
  if (address == nullptr) {
    WriteAlertLine_TermIO("allocation error in KovaTest. ");
    return nullptr;
  }
  // A fresh buffer starts all zero, with Copied false. Only the two high-frequency MaxDev limits,
  // for ranges 1 and 2, are taken from Static.
  std::memset(address, 0, sizeof(K5ResultsBuffer));
  entry = static_cast<K5ResultsBuffer*>(address);
  entry->Copied = false;
  for (int32_t r = 1; r <= 2; ++r) entry->HF.Range[r].MaxDev = Static.HF.Range[r].MaxDev;
  return entry;
}

}  // namespace

bool ExecuteTests_K5TestUt()
{
  // Under GLP checking the tests always run; otherwise the tell-tale file "KovaTest.Off" turns
  // them off.
  if (Check_GLP) return true;
  return !Exists_TellTaleFile("KovaTest.Off");
}

bool SetResultsPointers_K5TestUt(int32_t board, int32_t position, TransferResult*& muxTest,
                                 K5TestResults*& results, K5HFResults*& hf)
{
  K5ResultsBuffer* b = BufferOf(board, position);
  const bool ok = b != nullptr;
  // The pointers then refer to Static, so every unit whose buffer failed shares one set of
  // records.
  if (!ok) b = &Static;
  muxTest = b->MuxTest;
  results = &b->Results;
  hf = &b->HF;
  return ok;
}

void CopyProtocols_K5TestUt(const TransferResult (&muxTest)[4], const K5TestResults& results,
                            const K5HFResults& hf)
{
  // The board count is clamped to 1..8, so 12 boards gives 8 and 0 gives 1. With no selectors only
  // position 0 is filled; otherwise positions 1 up to the selector count are filled, at most 16.
  const int32_t boards = K5Boards_K5Base < 1 ? 1 : K5Boards_K5Base > Boards_K5TestUt ? Boards_K5TestUt : K5Boards_K5Base;
  const int32_t positions = MaxSelectors_K5Base > 0 ? MaxSelectors_K5Base : 0;
  for (int32_t board = 0; board < boards; ++board) {
    for (int32_t p = positions > 0 ? 1 : 0; p <= positions && p <= Selectors_K5TestUt; ++p) {
      K5ResultsBuffer* b = BufferOf(board, p);
      // A buffer that was filled once keeps its contents, because only a fresh allocation or
      // InitModule_K5TestUt clears Copied.
      if (b == nullptr || b->Copied) continue;
      // The unit's own buffer may be the source: copy through a temporary.
      const K5ResultsBuffer source = [&] {
        K5ResultsBuffer s{};
        std::memcpy(s.MuxTest, muxTest, sizeof s.MuxTest);
        s.Results = results;
        s.HF = hf;
        return s;
      }();
      std::memcpy(b->MuxTest, source.MuxTest, sizeof b->MuxTest);
      b->Results = source.Results;
      b->HF = source.HF;
      b->Copied = true;
    }
  }
}

void InitModule_K5TestUt()
{
  for (auto& row : Buffers_K5TestUt)
    for (K5ResultsBuffer*& entry : row) entry = nullptr;
  std::memset(&Static, 0, sizeof Static);
  // Board 0, slot 0 uses Static itself, so its results and the fallback results are one record.
  Buffers_K5TestUt[0][0] = &Static;
}

void Shutdown_K5TestUt()
{
  // Deleting the heap buffer frees every allocated slot at once, so the table must be reset
  // afterwards, as InitModule_K5TestUt does.
  BufferDescriptor* heap = Lookup_Buffer("KovaResults");
  if (heap != nullptr) Delete_Buffer(heap);
  Heap = nullptr;
  InitModule_K5TestUt();
}
