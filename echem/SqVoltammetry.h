#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Square-wave voltammetry: the sequence "SWV", a staircase from the start to
// the end potential with one square-wave cycle per step sampled 100 times,
// recording the raw current and potential and, one point per cycle, the
// forward and reverse currents, their difference and the mean potential
// (computed traces of kind 91); and the analysis method "SWV" that plots the
// difference against the mean potential and finds up to two peaks.

struct ProtocolEventRecord;
struct StimulationRecord;
struct TraceRecord;

// The computed-trace kinds of the square-wave traces (92: I-sub, never built).
constexpr int16_t Kind_SqVoltammetry = 91;
constexpr int16_t SubKind_SqVoltammetry = 92;

// Appends the result name of index 0..4 ("I-forward", "I-reverse", "I-diff",
// "E-mean" in the potentiostat program or "V-mean", "I-sub"), else "-".
void AppendName_SqVoltammetry(int32_t index, StringRef name);
StimulationRecord* StartSequence_SqVoltammetry(const ProtocolEventRecord* event, int32_t& entry);
// Corrects the parameters (rate, whole steps of exactly 100 samples, the
// sampling window, the peak windows); with create builds the sequence.
StimulationRecord* CheckParameters_SqVoltammetry(ProtocolEventRecord* event, bool create);
bool CreateAnalysis_SqVoltammetry(const ProtocolEventRecord* event);
// The derived values the pane shows: cycles x |(start - end) / rate|,
// 1 / tau and tau x rate; 0 for NIL.
double GetTotLength_SqVoltammetry(const ProtocolEventRecord* event);
double GetWaveFrequence_SqVoltammetry(const ProtocolEventRecord* event);
double GetPotIncrement_SqVoltammetry(const ProtocolEventRecord* event);
bool IsSWVTrace_SqVoltammetry(const TraceRecord* trace);
// A square-wave trace's first parameter: the frequency of its cycle.
void FillTraceFields_SqVoltammetry(TraceRecord* trace, StimulationRecord* sequence);
void AfterSweepAcquisition_SqVoltammetry();
void AfterSeriesAcquisition_SqVoltammetry();
void AfterBreak_SqVoltammetry();
// The handlers and update procedures of the protocol editor's square-wave
// pane (items 307..346), for the editor's current event.
void CheckInput_SqVoltammetry();
// "Frequency": tau := 1 / the entered frequency; shown as 1 / tau.
void CheckWaveFrequence_SqVoltammetry();
void UpdateWaveFrequence_SqVoltammetry();
// "Pot. Increment": tau := the entered increment / the scan rate; shown as tau x rate.
void CheckPotIncrement_SqVoltammetry();
void UpdatePotIncrement_SqVoltammetry();
// The sampling window stays at least 2 % wide, the edited bound leading.
void CheckSampleLeft_SqVoltammetry();
void CheckSampleRight_SqVoltammetry();
// The peak windows limited to the scan, left bounds or right bounds first.
void CheckCursorLeft_SqVoltammetry();
void CheckCursorRight_SqVoltammetry();
void SetCycles_SqVoltammetry();
void UpdateTotLength_SqVoltammetry();
// The method keeps no state between runs; installs the result names and the
// run controller's start.
void InitModule_SqVoltammetry();
