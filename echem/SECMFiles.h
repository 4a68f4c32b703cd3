#pragma once
#include <cstdint>

#include "storage/SECMProcs.h"

// The scan record of a series in the data file: a 96-byte block of the series
// record in the file's byte order, with 4-byte reals, whose fields beyond the
// common ones depend on the scan mode. In memory the series holds the record
// with its reals widened to 64 bits.

constexpr int32_t BlockSize_SECMFiles = 96;

// Reads a block into the record; fields the block's mode does not carry are 0.
// swapped: the data file's byte order is not the machine's.
void FileToScan_SECMFiles(const uint8_t* block, SecmScanRecord& record, bool swapped);
// Writes the record into a block; bytes its mode does not use are 0.
void ScanToFile_SECMFiles(SecmScanRecord& record, uint8_t* block);
// Installs the conversion where the data file's series records are read and written.
void InitModule_SECMFiles();
