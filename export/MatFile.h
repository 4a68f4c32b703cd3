#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// MATLAB level-5 MAT-files: the 128-byte file header and named real double
// matrices, assembled in the program's scratch area and written to the export
// file (IOHandle_ExpBase) in large pieces, in the writer's byte order.

constexpr int32_t HeaderSize_MatFile = 128;
constexpr int32_t HeaderTextSize_MatFile = 124;
// Data element types and the array class of the format.
constexpr int32_t miINT8_MatFile = 1;
constexpr int32_t miINT32_MatFile = 5;
constexpr int32_t miUINT32_MatFile = 6;
constexpr int32_t miDOUBLE_MatFile = 9;
constexpr int32_t miMATRIX_MatFile = 14;
constexpr int32_t mxDOUBLE_CLASS_MatFile = 6;

// Bytes waiting in the scratch area.
extern int32_t ScratchOffset_MatFile;
// A write has failed: nothing more is appended or written.
extern bool Error_MatFile;

// Opens the export file on a temporary file that replaces path when it is
// closed complete; empties the scratch area, clears Error_MatFile and writes
// the file header.
bool Open_MatFile(ConstStringRef path);
// Closes the export file: complete (no write failed), it replaces the target;
// otherwise it is removed and the target stays as it was. FALSE unless
// replaced; a failure of the close itself gives "Closing MATH file" with the
// file error.
bool Close_MatFile();
// Writes the waiting bytes to the file and empties the area; a failed write sets
// Error_MatFile.
void WriteScratch_MatFile();
// Appends one double.
void AppendLongReal_MatFile(double value);
// Appends the header of a real double matrix of rows x columns named name; the
// caller appends rows x columns values, column after column.
void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, ConstStringRef name);

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// Appends the trace's matrix named name: times (or the X trace's samples of a
// parametric Y trace), samples and, with "ExportStimulus", the stimulus; all
// pages of a full sweep. TRUE when the whole matrix was written.
bool WriteTrace_MatFile(ConstStringRef name, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                        TraceRecord* trace);

void InitModule_MatFile();
