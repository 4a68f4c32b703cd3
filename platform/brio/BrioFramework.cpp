/*
 * Provides the Brio-2, Brio-3 and rack entry points of the framework on top of simulated boards.
 * For Brio-2 and Brio-3 the caller owns a device block of StructureSize bytes. Opening writes a
 * Block into it that holds a marker, the world generation, the board and its kind, and each later
 * call checks that Block with BoardOf before forwarding to the matching SimBrio function. Rack
 * handles are Blocks owned by the framework in Handles and are found by pointer under
 * HandlesMutex. Each entry point first checks Present_BrioFramework. Records passed in by callers
 * are little-endian byte layouts, read and written field by field with the helpers below.
 */
#include "platform/brio/BrioFramework.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/SimBrio.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"

// The status codes match one for one, so a SimBrio status can be returned to callers unchanged.
static_assert(NotResponding_BrioFramework == NotResponding_SimBrio);
static_assert(NoSuchBoard_BrioFramework == NoSuchBoard_SimBrio);
static_assert(BadDevice_BrioFramework == BadDevice_SimBrio);
static_assert(BadArgument_BrioFramework == BadArgument_SimBrio);
static_assert(NotInitialized_BrioFramework == NotInitialized_SimBrio);
static_assert(Busy_BrioFramework == Busy_SimBrio);
static_assert(FifoFull_BrioFramework == FifoFull_SimBrio);
static_assert(FifoEmpty_BrioFramework == FifoEmpty_SimBrio);
static_assert(OpticalLink_BrioFramework == OpticalLink_SimBrio);

namespace {

// Set through RemoveFramework_BrioFramework; while true, every entry point reports NotFound.
std::atomic<bool> Removed{false};

// Marks a Block as open. Closing clears it, by zeroing the device block or, for a rack handle, by
// setting the magic field to 0.
constexpr uint32_t BlockMagic = 0x51425242;  // the device block of an open board
// Reported to callers as the size of device block they must supply. OpenBlock clears all of these
// bytes.
constexpr int32_t StructureSize = 64;

// What a device block or rack handle holds: the world's board and the world
// it belongs to, so that a block of an earlier world is refused.
struct Block {
  uint32_t magic;
  // The world generation current at open. A Block from an earlier world no longer matches and is
  // refused.
  uint32_t generation;
  // The index of the simulated board or rack in the world.
  int32_t device;
  // A SimBoardKind, checked so that a Brio-2 block passed to a Brio-3 call is refused.
  int32_t kind;
  // Serial numbers stored by a successful Brio_InitDevice and zero until then.
  uint32_t master;
  uint32_t slave;
};
static_assert(sizeof(Block) <= StructureSize);

// Rack handles belong to the framework; closed ones are reused, never freed,
// so a stale handle is recognised rather than followed into freed memory.
std::mutex HandlesMutex;
// Only ever grows; a closed handle is reused by a later open rather than freed.
std::vector<std::unique_ptr<Block>> Handles;

// Assembles a little-endian value from the most significant byte down. For example, bytes 01 02 00
// 00 give 0x0201 = 513.
int32_t ReadI32(const uint8_t* p, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[offset + static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}

// The cast to int16_t keeps the sign, so bytes FF FF give -1.
int16_t ReadI16(const uint8_t* p, size_t offset) {
  return static_cast<int16_t>(p[offset] | (p[offset + 1] << 8));
}

// Writes the least significant byte first, matching ReadI32.
void WriteI32(uint8_t* p, size_t offset, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Builds the 64 bits in little-endian order, then copies them into a double to reinterpret the
// bits as a floating-point value.
double ReadF64(const uint8_t* p, size_t offset) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[offset + static_cast<size_t>(i)];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Copies the bytes because the record offset need not be aligned. The pointer is taken in host
// byte order, not assembled byte by byte.
int16_t* ReadPointer(const uint8_t* p, size_t offset) {
  int16_t* v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// The board of an open device block of that kind, or -1.
int32_t BoardOf(void* device, SimBoardKind kind) {
  if (device == nullptr) return -1;
  Block b;
  // Copied out because the caller's block may not be aligned for a Block.
  std::memcpy(&b, device, sizeof b);
  if (b.magic != BlockMagic || b.generation != Generation_SimWorld() || b.kind != static_cast<int32_t>(kind))
    return -1;
  return b.device;
}

// Only returns a pointer that the framework itself handed out, so an unknown pointer is compared,
// never dereferenced. The lock guards the scan against a concurrent open.
Block* RackHandle(void* device) {
  if (device == nullptr) return nullptr;
  std::lock_guard lock(HandlesMutex);
  for (auto& h : Handles) {
    if (h.get() == device && h->magic == BlockMagic && h->generation == Generation_SimWorld()) return h.get();
  }
  return nullptr;
}

int32_t RackOf(void* device) {
  const Block* b = RackHandle(device);
  return b != nullptr ? b->device : -1;
}

// Truncates to capacity - 1 characters and always terminates. For example, capacity 5 turns "No
// error." into "No e". A null buffer or a capacity below 1 writes nothing.
void PutText(const std::string& text, char* out, int32_t capacity) {
  if (out == nullptr || capacity < 1) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Returns Ok even for an unknown status, which is shown as "Error <n>.".
int32_t StatusText(int32_t status, char* text, int32_t capacity) {
  std::string t;
  switch (status) {
    case Ok_BrioFramework: t = "No error."; break;
    case NotResponding_BrioFramework: t = "Board not responding."; break;
    case NoSuchBoard_BrioFramework: t = "No board with this number."; break;
    case BadDevice_BrioFramework: t = "Device not open."; break;
    case BadArgument_BrioFramework: t = "Invalid argument."; break;
    case NotInitialized_BrioFramework: t = "Board not initialized."; break;
    case Busy_BrioFramework: t = "Board already in use."; break;
    case FifoFull_BrioFramework: t = "Output FIFO full."; break;
    case FifoEmpty_BrioFramework: t = "Input FIFO holds fewer samples than asked for."; break;
    case NotFound_BrioFramework: t = "Brio Library not found."; break;
    case OpticalLink_BrioFramework: t = "Optical link not working."; break;
    default: t = "Error " + std::to_string(status) + "."; break;
  }
  PutText(t, text, capacity);
  return Ok_BrioFramework;
}

// The device block is written only after the board opens. On a failure such as Busy, the caller's
// bytes are left untouched.
int32_t OpenBlock(void* device, int32_t number, SimBoardKind kind) {
  if (device == nullptr) return BadArgument_BrioFramework;
  const int32_t board = BoardOnDemand_SimWorld(kind, number);
  if (board < 0) return NoSuchBoard_BrioFramework;
  const int32_t status = Open_SimBrio(board);
  if (status != Ok_SimBrio) return status;
  Block b{BlockMagic, Generation_SimWorld(), board, static_cast<int32_t>(kind), 0, 0};
  std::memset(device, 0, StructureSize);
  std::memcpy(device, &b, sizeof b);
  return Ok_BrioFramework;
}

// Clears the Block even when Close_SimBrio fails, so the device block is closed either way and the
// board's status is still returned.
int32_t CloseBlock(void* device, SimBoardKind kind) {
  const int32_t board = BoardOf(device, kind);
  if (board < 0) return BadDevice_BrioFramework;
  const int32_t status = Close_SimBrio(board);
  std::memset(device, 0, sizeof(Block));
  return status;
}

// Runs f(board) for an open block while the framework is present.
template <typename F>
int32_t OnBoard(void* device, SimBoardKind kind, F f) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  const int32_t board = BoardOf(device, kind);
  if (board < 0) return BadDevice_BrioFramework;
  return f(board);
}

template <typename F>
int32_t OnRack(void* device, F f) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  const int32_t board = RackOf(device);
  if (board < 0) return BadDevice_BrioFramework;
  return f(board);
}

}  // namespace

// Both conditions must hold: the framework has not been removed and the simulated world is
// attached.
bool Present_BrioFramework() { return !Removed.load() && IsAttached_SimWorld(); }

void RemoveFramework_BrioFramework(bool removed) { Removed.store(removed); }

// ---- Brio-2 ----

int32_t Brio2_GetStatusText(void*, int32_t status, char* text, int32_t capacity) {
  // The device argument is ignored, so text is available without an open board.
  return StatusText(status, text, capacity);
}
int32_t Brio2_GetStructureSize() { return StructureSize; }
int32_t Brio2_Initialize(void* device) {
  // Brio-2 has no mode argument and always initialises with mode 0.
  return OnBoard(device, SimBoardKind::Brio2, [](int32_t b) { return Initialize_SimBrio(b, 0); });
}
int32_t Brio2_Open(void* device, int32_t number) {
  // Presence is checked here because OpenBlock does not check it.
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  return OpenBlock(device, number, SimBoardKind::Brio2);
}
int32_t Brio2_Close(void* device) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  return CloseBlock(device, SimBoardKind::Brio2);
}
int32_t Brio2_SetSamplingInterval(void* device, int32_t ticks) {
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) { return SetTicks_SimBrio(b, ticks); });
}
int32_t Brio2_SetSequence(void* device, int32_t length, const uint16_t* words) {
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) { return SetSequence_SimBrio(b, length, words); });
}
int32_t Brio2_InitializeAcquisition(void* device) {
  return OnBoard(device, SimBoardKind::Brio2, [](int32_t b) { return InitializeAcquisition_SimBrio(b); });
}
int32_t Brio2_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun) {
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) {
    return Start_SimBrio(b, extTrigger, outputEnable, stopOnOverflow, stopOnUnderrun);
  });
}
int32_t Brio2_WriteFIFO(void* device, int32_t count, const int16_t* buffer) {
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) { return WriteFifo_SimBrio(b, count, buffer); });
}
int32_t Brio2_ReadFIFO(void* device, int32_t count, int16_t* buffer) {
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) { return ReadFifo_SimBrio(b, count, buffer); });
}
int32_t Brio2_GetFIFOReadAvailable(void* device, int32_t& count) {
  // Zeroed first, so the caller sees 0 after any failure, including NotFound.
  count = 0;
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) { return ReadAvailable_SimBrio(b, count); });
}
int32_t Brio2_IsClipping(void* device, bool& clipping) {
  clipping = false;
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) { return Clipping_SimBrio(b, clipping); });
}
int32_t Brio2_GetFIFOOverflow(void* device, bool& overflow) {
  overflow = false;
  return OnBoard(device, SimBoardKind::Brio2, [&](int32_t b) { return Overflow_SimBrio(b, overflow); });
}
int32_t Brio2_Stop(void* device) {
  return OnBoard(device, SimBoardKind::Brio2, [](int32_t b) { return Stop_SimBrio(b); });
}

// ---- Brio-3 ----

int32_t Brio3_GetStatusText(void*, int32_t status, char* text, int32_t capacity) {
  return StatusText(status, text, capacity);
}
int32_t Brio3_GetStructureSize() { return StructureSize; }
int32_t Brio3_Initialize(void* device, int32_t mode) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return Initialize_SimBrio(b, mode); });
}
int32_t Brio3_Open(void* device, int32_t number) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  return OpenBlock(device, number, SimBoardKind::Brio3);
}
int32_t Brio3_Close(void* device) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  return CloseBlock(device, SimBoardKind::Brio3);
}
int32_t Brio3_GetFIFOSize(void* device) {
  // Returns a size rather than a status: 0 when the framework is absent or the block is not open.
  if (!Present_BrioFramework()) return 0;
  const int32_t board = BoardOf(device, SimBoardKind::Brio3);
  return board < 0 ? 0 : FifoSize_SimBrio(board);
}
// The third argument is accepted and ignored.
int32_t Brio3_SetSamplingInterval(void* device, int32_t ticks, int32_t) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return SetTicks_SimBrio(b, ticks); });
}
int32_t Brio3_SetSequence(void* device, int32_t length, const uint16_t* words) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return SetSequence_SimBrio(b, length, words); });
}
int32_t Brio3_InitializeAcquisition(void* device) {
  return OnBoard(device, SimBoardKind::Brio3, [](int32_t b) { return InitializeAcquisition_SimBrio(b); });
}
int32_t Brio3_Start(void* device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) {
    return Start_SimBrio(b, extTrigger, outputEnable, stopOnOverflow, stopOnUnderrun);
  });
}
int32_t Brio3_WriteFIFO(void* device, int32_t count, const int16_t* buffer) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return WriteFifo_SimBrio(b, count, buffer); });
}
int32_t Brio3_ReadFIFO(void* device, int32_t count, int16_t* buffer) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return ReadFifo_SimBrio(b, count, buffer); });
}
int32_t Brio3_GetFIFOReadAvailable(void* device, int32_t& count) {
  count = 0;
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return ReadAvailable_SimBrio(b, count); });
}
int32_t Brio3_IsClipping(void* device, bool& clipping) {
  clipping = false;
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return Clipping_SimBrio(b, clipping); });
}
int32_t Brio3_GetFIFOOverflow(void* device, bool& overflow) {
  overflow = false;
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return Overflow_SimBrio(b, overflow); });
}
int32_t Brio3_Stop(void* device) {
  return OnBoard(device, SimBoardKind::Brio3, [](int32_t b) { return Stop_SimBrio(b); });
}
int32_t Brio3_SetRange(void* device, const uint32_t* ranges) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t b) { return SetRanges_SimBrio(b, ranges); });
}
int32_t Brio3_SetExternalTriggerMode(void* device, int32_t mode, int32_t edge) {
  return OnBoard(device, SimBoardKind::Brio3, [&](int32_t) {
    // Only checks that mode and edge are 0 or 1; nothing about the board changes.
    return mode < 0 || mode > 1 || edge < 0 || edge > 1 ? BadArgument_BrioFramework : Ok_BrioFramework;
  });
}

// ---- racks ----

int32_t Brio_GetStatusText(void*, int32_t status, char* text, int32_t capacity) {
  return StatusText(status, text, capacity);
}

// Only kind 2 is accepted, and the third argument is ignored. device is nulled first so that a
// failure never leaves a usable handle.
int32_t Brio_OpenDevice(int32_t kind, int32_t number, int32_t, void*& device) {
  device = nullptr;
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  if (kind != 2) return BadArgument_BrioFramework;
  const int32_t board = BoardOnDemand_SimWorld(SimBoardKind::Racks, number);
  if (board < 0) return NoSuchBoard_BrioFramework;
  const int32_t status = RackOpen_SimBrio(board);
  if (status != Ok_SimBrio) return status;
  std::lock_guard lock(HandlesMutex);
  Block* handle = nullptr;
  // Reuses the first handle that was closed or belongs to an earlier world generation; a new one
  // is added only when none is free.
  for (auto& h : Handles) {
    if (h->magic != BlockMagic || h->generation != Generation_SimWorld()) {
      handle = h.get();
      break;
    }
  }
  if (handle == nullptr) {
    Handles.push_back(std::make_unique<Block>());
    handle = Handles.back().get();
  }
  *handle = Block{BlockMagic, Generation_SimWorld(), board, static_cast<int32_t>(SimBoardKind::Racks), 0, 0};
  device = handle;
  return Ok_BrioFramework;
}

// Clearing the magic makes the handle free for reuse and refuses any later call with it. This
// happens whatever status RackClose returns.
int32_t Brio_CloseDevice(void* device) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  Block* b = RackHandle(device);
  if (b == nullptr) return BadDevice_BrioFramework;
  const int32_t status = RackClose_SimBrio(b->device);
  std::lock_guard lock(HandlesMutex);
  b->magic = 0;
  return status;
}

int32_t Brio_InitDevice(void* device, const uint8_t* initRecord) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  Block* b = RackHandle(device);
  if (b == nullptr) return BadDevice_BrioFramework;
  if (initRecord == nullptr) return BadArgument_BrioFramework;
  uint32_t master = 0, slave = 0;
  // Only the first int32 of the init record is read.
  const int32_t status = RackInitialize_SimBrio(b->device, ReadI32(initRecord, 0), master, slave);
  if (status == Ok_SimBrio) {
    std::lock_guard lock(HandlesMutex);
    b->master = master;
    b->slave = slave;
  }
  return status;
}

int32_t Brio_GetSerialNumbers(void* device, int32_t, uint32_t& master, uint32_t& slave) {
  // Zeroed first, and still 0 if Brio_InitDevice has not succeeded on this handle.
  master = slave = 0;
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  Block* b = RackHandle(device);
  if (b == nullptr) return BadDevice_BrioFramework;
  std::lock_guard lock(HandlesMutex);
  master = b->master;
  slave = b->slave;
  return Ok_BrioFramework;
}

int32_t Brio_GetVersions(void* device, uint8_t* versionRecord, void*, void*) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  if (versionRecord == nullptr) return BadArgument_BrioFramework;
  // One framework serves all boards: a board's device block answers too.
  int32_t board = RackOf(device);
  // A rack handle is tried first, then a Brio-2 block, then a Brio-3 block.
  if (board < 0) board = BoardOf(device, SimBoardKind::Brio2);
  if (board < 0) board = BoardOf(device, SimBoardKind::Brio3);
  if (board < 0) return BadDevice_BrioFramework;
  int32_t major = 0, minor = 0;
  const int32_t status = RackDriverVersion_SimBrio(board, major, minor);
  // The record is filled even when the driver version call fails: major at byte 0, minor at byte
  // 4, the rest zero.
  std::memset(versionRecord, 0, VersionRecordSize_BrioFramework);
  WriteI32(versionRecord, 0, major);
  WriteI32(versionRecord, 4, minor);
  return status;
}

int32_t Brio_GetDeviceInfo(void* device, uint8_t* infoRecord) {
  return OnRack(device, [&](int32_t board) {
    if (infoRecord == nullptr) return BadArgument_BrioFramework;
    int32_t fifo = 0, dacs = 0, adcs = 0;
    const int32_t status = RackInfo_SimBrio(board, fifo, dacs, adcs);
    std::memset(infoRecord, 0, DeviceInfoSize_BrioFramework);
    if (status == Ok_SimBrio) {
      // The FIFO value from RackInfo is doubled. This field and the channel counts at 40 and 44
      // are written only on success.
      WriteI32(infoRecord, 12, fifo * 2);
      WriteI32(infoRecord, 40, dacs);
      WriteI32(infoRecord, 44, adcs);
    }
    return status;
  });
}

int32_t Brio_GlobalConfig(const uint8_t* configRecord) {
  if (!Present_BrioFramework()) return NotFound_BrioFramework;
  if (configRecord == nullptr) return BadArgument_BrioFramework;
  const int32_t bytes = ReadI32(configRecord, 0);
  // Accepts from 4096 bytes up to 1 << 30 bytes.
  if (bytes < 4096 || bytes > (1 << 30)) return BadArgument_BrioFramework;
  SetRackFifoBytes_SimBrio(bytes);
  return Ok_BrioFramework;
}

int32_t Brio_AsyncIO(void* device, int32_t n, uint8_t* dataRecords) {
  return OnRack(device, [&](int32_t board) {
    // Each call accepts 1 to 47 records.
    if (n < 1 || n > 47 || dataRecords == nullptr) return BadArgument_BrioFramework;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* r = dataRecords + static_cast<size_t>(i) * DataRecordSize_BrioFramework;
      const int32_t port = ReadI16(r, DataRecordPort_BrioFramework);
      int32_t status;
      // Direction 1 sets the port to the value in the count field; any other direction reads the
      // port into that field. The loop stops at the first failure, and the records before it have
      // already taken effect.
      if (ReadI16(r, DataRecordDirection_BrioFramework) == 1) {
        status = RackSetValue_SimBrio(board, port, ReadI32(r, DataRecordCount_BrioFramework));
      } else {
        int32_t value = 0;
        status = RackGetValue_SimBrio(board, port, value);
        WriteI32(r, DataRecordCount_BrioFramework, value);
      }
      if (status != Ok_SimBrio) return status;
    }
    return Ok_BrioFramework;
  });
}

int32_t Brio_ResetChannels(void* device) {
  return OnRack(device, [](int32_t board) { return RackResetChannels_SimBrio(board); });
}

int32_t Brio_SetChannels(void* device, int32_t n, const uint8_t* channelInfo) {
  return OnRack(device, [&](int32_t board) {
    if (n < 1 || n > 47 || channelInfo == nullptr) return BadArgument_BrioFramework;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* r = channelInfo + static_cast<size_t>(i) * ChannelInfoSize_BrioFramework;
      const int32_t direction = ReadI32(r, ChannelInfoDirection_BrioFramework);
      // Any direction other than 0 or 1 stops the loop, leaving the channels before it already
      // set.
      if (direction != 0 && direction != 1) return BadArgument_BrioFramework;
      const int32_t status = RackSetChannel_SimBrio(
          board, direction == 1, ReadI32(r, ChannelInfoPort_BrioFramework),
          ReadF64(r, ChannelInfoSlotTime_BrioFramework), ReadF64(r, ChannelInfoTimeOffset_BrioFramework),
          ReadI32(r, ChannelInfoTicks_BrioFramework));
      if (status != Ok_SimBrio) return status;
    }
    return Ok_BrioFramework;
  });
}

int32_t Brio_UpdateChannels(void* device) {
  return OnRack(device, [](int32_t board) { return RackUpdateChannels_SimBrio(board); });
}

int32_t Brio_ReadWriteFIFO(void* device, int32_t n, uint8_t* dataRecords) {
  return OnRack(device, [&](int32_t board) {
    if (n < 1 || n > 47 || dataRecords == nullptr) return BadArgument_BrioFramework;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* r = dataRecords + static_cast<size_t>(i) * DataRecordSize_BrioFramework;
      const int32_t port = ReadI16(r, DataRecordPort_BrioFramework);
      const int32_t count = ReadI32(r, DataRecordCount_BrioFramework);
      // Each record carries the caller's sample buffer, which is read or filled in place.
      int16_t* buffer = ReadPointer(r, DataRecordBuffer_BrioFramework);
      const int32_t status = ReadI16(r, DataRecordDirection_BrioFramework) == 1
                                 ? RackWriteOutput_SimBrio(board, port, count, buffer)
                                 : RackReadInput_SimBrio(board, port, count, buffer);
      if (status != Ok_SimBrio) return status;
    }
    return Ok_BrioFramework;
  });
}

int32_t Brio_Start(void* device, const uint8_t* startRecord) {
  return OnRack(device, [&](int32_t board) {
    if (startRecord == nullptr) return BadArgument_BrioFramework;
    // Two int32 flags, at offsets 0 and 4, with nonzero meaning true.
    return RackStart_SimBrio(board, ReadI32(startRecord, 0) != 0, ReadI32(startRecord, 4) != 0);
  });
}

int32_t Brio_UpdateNow(void* device, void*) {
  // The simulated racks move their samples as they convert them.
  return OnRack(device, [](int32_t) { return Ok_BrioFramework; });
}

int32_t Brio_GetState(void* device, uint8_t* stateRecord) {
  return OnRack(device, [&](int32_t board) {
    if (stateRecord == nullptr) return BadArgument_BrioFramework;
    const int32_t request = ReadI32(stateRecord, 0);
    // Request 16 asks for the state; 32 also asks for clipping. State is written at offset 8 and
    // clipping at 12, even when a query fails.
    if (request != 16 && request != 32) return BadArgument_BrioFramework;
    uint32_t state = 0, clipping = 0;
    int32_t status = RackState_SimBrio(board, state);
    if (status == Ok_SimBrio && request == 32) status = RackClipping_SimBrio(board, clipping);
    WriteI32(stateRecord, 8, static_cast<int32_t>(state));
    WriteI32(stateRecord, 12, static_cast<int32_t>(clipping));
    return status;
  });
}

int32_t Brio_GetDataAvailable(void* device, int32_t n, uint8_t* dataRecords) {
  return OnRack(device, [&](int32_t board) {
    if (n < 1 || n > 47 || dataRecords == nullptr) return BadArgument_BrioFramework;
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* r = dataRecords + static_cast<size_t>(i) * DataRecordSize_BrioFramework;
      int32_t count = 0;
      const int32_t status = RackAvailable_SimBrio(board, ReadI16(r, DataRecordPort_BrioFramework), count);
      if (status != Ok_SimBrio) return status;
      // Written only after the query succeeds, so records after a failure keep their old count.
      WriteI32(r, DataRecordCount_BrioFramework, count);
    }
    return Ok_BrioFramework;
  });
}

int32_t Brio_SingleScan(void* device, int32_t n, uint8_t* scanRecords) {
  return OnRack(device, [&](int32_t board) {
    if (n < 1 || n > 47 || scanRecords == nullptr) return BadArgument_BrioFramework;
    std::vector<SimScanChannel> channels(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* r = scanRecords + static_cast<size_t>(i) * ScanRecordSize_BrioFramework;
      SimScanChannel& c = channels[static_cast<size_t>(i)];
      c.output = ReadI32(r, ScanDirection_BrioFramework) == 1;
      c.port = ReadI32(r, ScanPort_BrioFramework);
      c.count = ReadI32(r, ScanCount_BrioFramework);
      // Interval ticks are 5 microseconds each; for example 200 ticks give 0.001 s.
      c.interval = ReadI32(r, ScanInterval_BrioFramework) * 5e-6;
      c.buffer = ReadPointer(r, ScanBuffer_BrioFramework);
    }
    return RackSingleScan_SimBrio(board, n, channels.data());
  });
}

int32_t Brio_Stop(void* device, void*) {
  return OnRack(device, [](int32_t board) { return RackStop_SimBrio(board); });
}
