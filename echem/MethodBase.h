#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "storage/IOBase.h"

// The definitions every electrochemistry method shares: the store of method
// texts of an open data file set (one protocol event line per method start)
// and the method event types with the names of their sequences and analysis
// methods.

// One slot of the store: an entry's heap block and its recorded size.
struct MethodSlot {
  char* Block;  // nullptr: never used
  int32_t Size;
  int32_t Pad;
};
static_assert(sizeof(MethodSlot) % 8 == 0);

// The store's header, the data of its heap buffer. The handle of a store is
// the heap buffer itself (`BufferDescriptor*`), the methods-store field of the
// file set.
struct MethodStore {
  BufferDescriptor* Heap;
  ByteFile MethodFile;   // the open ".mth" file; closed while never stored
  int32_t Count;         // entries 1..Count
  int32_t Capacity;      // slots
  int32_t StoredCount;   // entries the last write put into the file or bundle
  bool Rewrite;          // an entry was emptied: the next append writes all again
  MethodSlot* Slots;
};

constexpr int32_t SlotGrowth_MethodBase = 1024;
// Every producer decodes an event into this many characters and every reader
// reads into a buffer of this size: an entry's block is never larger.
constexpr int32_t MethodTextSize_MethodBase = 256;
constexpr const char* HeapName_MethodBase = "Methods.VN";

// The method events and their sequence and analysis-method names.
constexpr uint8_t SwvEvent_MethodBase = 42;
constexpr uint8_t OcpEvent_MethodBase = 43;
constexpr uint8_t CvEvent_MethodBase = 44;
constexpr uint8_t EisEvent_MethodBase = 45;
constexpr const char* SwvName_MethodBase = "SWV";
constexpr const char* OcpName_MethodBase = "OCP";
constexpr const char* CvName_MethodBase = "CV";
constexpr const char* EisName_MethodBase = "EIS";
