#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "LockIn Configuration" window: lock-in and calibration modes, manual
// phase and attenuation, the parent trace, the calibration sequence and its
// runs, the amplifier selection, default Y-ranges, reversal potential, skip
// and average, the result traces to create, and the offline computation of
// the marked targets. Full layout (patch-clamp kinds) or reduced.

struct SeriesRecord;
struct SweepRecord;

constexpr int32_t Items_LockInDialog = 71;

extern DialogItemPtr ItemVector_LockInDialog[Items_LockInDialog + 1];
// 275 (full layout) or 301 (reduced).
extern int32_t DialogHeight_LockInDialog;
// TRUE while an offline CV and GP computation runs.
extern bool ComputeCVOnly_LockInDialog;

// The impedance method's correction for a series recorded with its
// calibration table: sets the manual phase and attenuation for the sweep's
// frequency and answers TRUE; the default (no impedance method) loads nothing.
extern bool (*Hook_LoadManualCalib_EIS_Method)(SeriesRecord* series, SweepRecord* sweep);

void InitModule_LockInDialog();
bool Initialize_LockInDialog();
void Configure_LockInDialog();
bool HideDialog_LockInDialog();
void Shutdown_LockInDialog();
// Stores a phase and attenuation as the manual ones, redrawing what changed.
void UpdateManualCorrection_LockInDialog(double phase, double attenuation);
// The offline computation of the marked targets (cvOnly: CV and GP only).
void DoComputeMarked_LockInDialog(bool cvOnly);
