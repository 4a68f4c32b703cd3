#pragma once
#include <cstdint>

#include "echem/MethodBase.h"
#include "runtime/Strings.h"

// The store of method texts of the open data file set and its method file
// ".mth": per entry an int32 length (the writer's byte order, little-endian
// here) and that many bytes of text, NUL and padding. Beside the raw data
// file it is a file of its own, in a bundle data file its item 8. Failures
// are FALSE results with the reason in the caller's text; the store shows
// nothing itself.

struct DataFileHeader;
struct SeriesRecord;
struct ProtocolEventRecord;

// An empty store in a heap buffer of that name (emptied when it exists).
bool Create_MethodProcs(BufferDescriptor*& handle, ConstStringRef heapName, StringRef error);
// Appends length bytes as the last entry; index := its number. A length
// below 1 adds nothing and gives index 0.
bool AddMethod_MethodProcs(BufferDescriptor* handle, const void* text, int32_t length, int32_t& index,
                           StringRef error);
// Copies entry index; length := its block size cut to the capacity. An index
// below 1 copies nothing, length 0.
bool GetMethod_MethodProcs(BufferDescriptor* handle, int32_t index, void* buffer, int32_t capacity,
                           int32_t& length, StringRef error);
// The entry of a deleted series becomes empty: every other series keeps the
// number of its own entry. A bad index or store does nothing.
void Delete_MethodProcs(BufferDescriptor* handle, int32_t index);
int32_t GetEntries_MethodProcs(BufferDescriptor* handle);
// Appends the entries of the ".mth" beside dataFileName, or of the bundle's
// item 8; the lengths are read in the byte order the header names. A missing
// method file is no error.
bool LoadFromFile_MethodProcs(BufferDescriptor* handle, ConstStringRef dataFileName, ByteFile& bundle,
                              const DataFileHeader& header, bool fromBundle, StringRef error);
// All entries to a new ".mth" beside dataFileName, kept open unless closeAfter.
bool StoreToFile_MethodProcs(BufferDescriptor* handle, ConstStringRef dataFileName, bool closeAfter,
                             StringRef error);
// Brings the method file up to date: new entries appended, or all written
// again (and the file cut to them) after an entry was emptied.
bool AppendToFile_MethodProcs(BufferDescriptor* handle, ConstStringRef dataFileName, StringRef error);
// All entries at position of the bundle file; count := bytes written.
bool StoreToBundle_MethodProcs(BufferDescriptor* handle, ByteFile& file, int32_t position, int32_t& count,
                               StringRef error);
void CloseFile_MethodProcs(BufferDescriptor* handle);
void Shutdown_MethodProcs(BufferDescriptor*& handle);
// The protocol event the series' method started from, parsed from its entry
// in the open set's store; FALSE without a message when there is none.
bool MethodeTagToEvent_MethodProcs(const SeriesRecord* series, ProtocolEventRecord& event);

// Installs the file set's calls into the store.
void InitModule_MethodProcs();
