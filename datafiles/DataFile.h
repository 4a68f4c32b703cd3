#pragma once
#include <cstdint>

// The raw data file of the open set: the header read at open and the size of
// the header record.

constexpr int32_t HeaderSize_DataFile = 256;

// The signature of the open set's header; empty when none was read.
extern char Signature_DataFile[8];

// No header read.
void InitModule_DataFile();
