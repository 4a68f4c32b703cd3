#pragma once
#include <cstdint>
#include <cstring>

#include "protocols/ProtRun.h"

// What the run controller's sources share: the event record read and written
// by its byte offsets (the record's layout is fixed field by field, so every
// parameter area is addressed exactly as its table says), and the steps one
// source calls in another.

namespace protrun {

// Offsets of the event record.
constexpr int32_t LevelAt = 4;
constexpr int32_t TypeAt = 6;
constexpr int32_t SkipAt = 7;
constexpr int32_t DelayAt = 40;
constexpr int32_t ParamsAt = 48;

inline const uint8_t* Bytes(const ProtocolEventRecord* e) { return reinterpret_cast<const uint8_t*>(e); }
inline uint8_t* Bytes(ProtocolEventRecord* e) { return reinterpret_cast<uint8_t*>(e); }

template <class T>
T Get(const ProtocolEventRecord* e, int32_t at) {
  T value;
  std::memcpy(&value, Bytes(e) + at, sizeof value);
  return value;
}
template <class T>
void Put(ProtocolEventRecord* e, int32_t at, T value) {
  std::memcpy(Bytes(e) + at, &value, sizeof value);
}
inline uint8_t Byte(const ProtocolEventRecord* e, int32_t at) { return Bytes(e)[at]; }
inline bool Flag(const ProtocolEventRecord* e, int32_t at) { return Bytes(e)[at] != 0; }
// A NUL-terminated text field of that capacity (never read past it).
inline ConstStringRef Text(const ProtocolEventRecord* e, int32_t at, int32_t capacity) {
  return ConstStringRef(reinterpret_cast<const char*>(Bytes(e) + at), capacity - 1);
}

// A NUL-terminated literal chosen at run time.
inline ConstStringRef Lit(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

inline uint8_t Type(const ProtocolEventRecord* e) { return Byte(e, TypeAt); }
inline int16_t Level(const ProtocolEventRecord* e) { return Get<int16_t>(e, LevelAt); }
inline bool Skipped(const ProtocolEventRecord* e) { return Flag(e, SkipAt); }
inline double Delay(const ProtocolEventRecord* e) { return Get<double>(e, DelayAt); }

// Event types.
enum : uint8_t {
  EmptyEvent = 0, AcquireEvent, SeriesEvent, SweepEvent, AmplifierEvent, CommentEvent, BeepEvent, BreakEvent,
  ClearKeyEvent, DigFilterEvent, SetOsciEvent, FileEvent, GotoEvent, GotoMarkEvent, IfEvent, ElsIfEvent, ElseEvent,
  LockInEvent, CommandEvent, AnalysisEvent, SetPgfEvent, PhotometryEvent, RepeatEvent, SerialEvent, SetDacEvent,
  SetOneDigEvent, SetAllDigEvent, SolutionsEvent, SweepLabelEvent, ValueEvent, SwitchEvent, TestPulseEvent,
  WaitEvent, WriteValueEvent, EndIfEvent, EndRepeatEvent, TraceBufferEvent, ChainEvent, ReplayEvent, RastovaEvent,
  LaunchEvent, ExportEvent, SqrVoltammEvent, OcpEvent, CvEvent, EisEvent, SolChangerEvent, InvalidEvent
};

// REPEAT fields.
constexpr int32_t RepeatPeriodAt = 48;
constexpr int32_t RepeatIncrementAt = 56;
constexpr int32_t RepeatStartAt = 64;
constexpr int32_t RepeatCountAt = 72;
constexpr int32_t RepeatCurrentAt = 76;
constexpr int32_t RepeatModeAt = 112;
// IF and ELSIF fields.
constexpr int32_t IfResultAt = 151;

// The remainder of the integers nearest to dividend and divisor (halves away
// from zero, truncating division); FALSE unless both lie within +-2147483647
// and the divisor is above 0.999. IF's MOD and the Value event's share it.
bool IntegerRemainder(double dividend, double divisor, int64_t& quotientDivisor, int64_t& remainder);

// Events of the current protocol (index 0-based); nil when none.
ProtocolEventRecord* EventAt(int32_t index);
// Events of the current protocol.
int32_t EventCount();
// Makes pool protocol number current (the editor follows it).
void MakeCurrent(int32_t number);
// Entry number (1..) of the current protocol in the pool; 0 when none.
int32_t CurrentProtocolNumber();

// The event's log line when "WriteEvents" is set.
void WriteEventLine(ProtocolEventRecord* event);
// A key record is valid (code 2..47).
bool ValidKey(ProtocolKeyRecord key);
// The key record at that offset of the event.
inline ProtocolKeyRecord KeyAt(const ProtocolEventRecord* e, int32_t at) { return ProtocolKeyRecord{Byte(e, at), char(Byte(e, at + 1))}; }

// Control flow (ProtRun_Flow.cpp); each returns the event's result.
bool ProcessFlowEvent(ProtocolEventRecord* event, double& now, bool& goOn);
void ClearRepeatCounter();
void UpdateRepeatIcon();
// Returns from a chained protocol; FALSE when there is nothing to return to.
bool ReturnFromSubroutine();
void EmptyStack();

// Sequence loop (ProtRun_Seq.cpp).
bool AcquireSeq(double time);
void StopAcquiring(bool keep);
bool BreakKeyEncountered(bool show);
bool EndOfRepeat();
bool IsWaiting();
bool IsNext();
bool LastSweepOfSeries(const StimulationRecord* sequence, int32_t n);
void InitVariables();
bool ProcessPgfEvent(ProtocolEventRecord* event);
bool ProcessMethodEvent(ProtocolEventRecord* event);

}  // namespace protrun
