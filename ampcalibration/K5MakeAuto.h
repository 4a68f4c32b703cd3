#pragma once
#include <cstdint>

// The C-fast table of a unit: for three recording set-ups and 16 C-fast time
// constants, the dual functions that extract the changes of C-fast 1, C-fast 2
// and the time constant from a measured step response, and the current noise
// of each set-up against its nominal limits.

// Per set-up: the measured noise, its minimum and its maximum (A).
extern double Nominal_K5MakeAuto[3][3];

// 0 success, 1 noise below the minimum, 2 noise above the maximum,
// 3 saturation (the last one found when several occur).
int32_t MakeCFastTable_K5MakeAuto(bool verbose);
void InitModule_K5MakeAuto();
// The step of one response: the square wave of amplitude (volts) around the
// holding potential, halved until the response stays within 6 V; amplitude
// becomes the one last used, TRUE when its response did.
bool AutoSample_K5MakeAuto(double& amplitude);
// In-place inversion of the n x n matrix m (n <= 4, rows after each other)
// by Gauss-Jordan elimination with full pivoting; its determinant, 0 (and
// " Inversion impossible ") when a pivot is 0.
double InvertMat_K5MakeAuto(double* m, int32_t n);
