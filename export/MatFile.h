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

// Creates or replaces the file and opens it as the export file; empties the
// scratch area, clears Error_MatFile and writes the file header.
bool Open_MatFile(ConstStringRef path);
// Closes the export file; on failure "Closing MATH file" with the file error.
bool Close_MatFile();
// Writes the waiting bytes to the file and empties the area; a failed write sets
// Error_MatFile.
void WriteScratch_MatFile();
// Appends one double.
void AppendLongReal_MatFile(double value);
// Appends the header of a real double matrix of rows x columns named name; the
// caller appends rows x columns values, column after column.
void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, ConstStringRef name);

void InitModule_MatFile();
