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

// ---------------------------------------------------------------------------
// The pattern the four method modules share: each turns its event into a
// sequence of the pulse generator pool, an analysis method of the master
// analysis pool and an entry of the method store. Alerts begin with the
// method's own prefix ("Open Circuit Potential: ").

struct StimulationRecord;
struct StimChannelRecord;
struct StimSegmentRecord;
struct MethodRecord;
struct FunctionRecord;
struct ProtocolEventRecord;

// The pool sequence of that name, made when missing (kept out of the stored
// pool unless the engineering mode is on), reset to the pool defaults and
// given the name as its analysis method; NIL with the alert
// "<prefix>creating stimulus failed.".
StimulationRecord* PrepareSequence_MethodBase(const char* name, const char* prefix);
// Reuses and creates channels and their segments so that the sequence has
// `channels` channels of `segments` segments, each reset to the pool
// defaults; surplus ones are deleted last first. plural: the alerts say
// "creating channels failed." / "creating segments failed.".
bool SizeSequence_MethodBase(StimulationRecord* sequence, int32_t channels, int32_t segments, const char* prefix,
                             bool plural);
// Refreshes the pulse generator editor when it shows the sequence and
// nothing runs; then validates the sequence with its alerts and fixes.
bool FinishSequence_MethodBase(StimulationRecord* sequence);
// Decodes the event into its one-line text form and adds it with its NUL to
// the open set's store; index := the new entry. FALSE after the alert
// "<prefix>Error decoding event." or the store's message.
bool AddEntry_MethodBase(ProtocolEventRecord* event, const char* prefix, int32_t& index);
// The master pool's method of that name, made when missing, with functions
// 1..count; reset to the defaults and named. functions[i - 1] := function i.
// FALSE after the alert naming what could not be made (perFunction: one
// alert per function number, else "<prefix>Error creating analysis functions. ").
MethodRecord* PrepareAnalysis_MethodBase(const char* name, int32_t count, FunctionRecord** functions,
                                         const char* prefix, bool perFunction);
// Names every function automatically, deletes those beyond count and lets
// the analysis editor show the result.
void FinishAnalysis_MethodBase(MethodRecord* method, int32_t count);
// The event the running protocol executes when it is of that type; NIL when
// no protocol runs or it executes another event.
ProtocolEventRecord* RunningEvent_MethodBase(uint8_t type);
// The REPEAT right before the event's block at its level ("owner" CV or
// EIS), found backwards from index (0-based) of the current protocol.
ProtocolEventRecord* OwningRepeat_MethodBase(int32_t index, const ProtocolEventRecord* event, const char* owner);
// The protocol run's current event index, or the editor's when none runs.
int32_t CurrentIndex_MethodBase();
// Acquisition, a protocol, or another task keeps the program busy.
bool Busy_MethodBase();

// ---------------------------------------------------------------------------
// The methods' panes in the protocol editor.

struct DialogItem;
// The editor's current event when it is of that type; NIL otherwise.
ProtocolEventRecord* PaneEvent_MethodBase(uint8_t type);
// The editor's item n (307..399) when the editor is shown and the item is
// laid out and shown; NIL otherwise.
DialogItem* ShownItem_MethodBase(int32_t n);
// The value an item holds (its bound number, or its list position), and back.
double ItemValue_MethodBase(const DialogItem* item);
void SetItemValue_MethodBase(DialogItem* item, double value);
// The common item handler: unless a list is still being chosen from, the
// event's parameters are checked (create: with the sequence built, which the
// handler asks for only on a committed change); then the pane is refreshed.
// FALSE while a list is being chosen from or no event of the type is current.
bool CheckPane_MethodBase(uint8_t type, void (*check)(ProtocolEventRecord* event, bool create));
