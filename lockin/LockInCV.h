#pragma once

// CV and GP traces recomputed offline from the stored Real(Y) and Imag(Y)
// result traces of the same parent, without repeating the lock-in:
// CV = |Y|^2 / (omega Imag(Y)), GP = |Y|^2 / Real(Y).

struct SeriesRecord;
struct SweepRecord;
struct StimulationRecord;

// Every CV and GP result trace of the sweep (samples in memory) recomputed
// and stored; a trace without its Real(Y) or Imag(Y) stays as it was.
void ComputeCVSweep_LockInCV(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence);
