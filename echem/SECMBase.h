#pragma once
#include <cstdint>

// The traces of the electrochemical probe scanner: computed traces of kinds
// 81 to 90.

struct TraceRecord;

constexpr int32_t FirstKind_SECMBase = 81;
constexpr int32_t LastKind_SECMBase = 90;

// A trace with the computed bit whose computed kind lies in 81..90.
bool IsSecmTrace_SECMBase(const TraceRecord* trace);
