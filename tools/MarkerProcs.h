#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct BufferDescriptor;

// The marker operations on the open data file's marker tree: adding in time
// order, reading, changing and deleting by the marker's 0-based index, the
// search of a time span, and the listing of markers and series.

// version := 1.
void FillDefaultRoot_MarkerProcs(void* root);

// The number of markers (0 without a tree).
int32_t GetEntries_MarkerProcs();
// Inserts after the last marker whose time is not later than time; index is
// its 0-based place. FALSE with errorText without an open read-write file or
// tree, or when the insertion fails.
bool AddMarker_MarkerProcs(int32_t kind, int32_t number, double time, ConstStringRef text, int32_t& index,
                           StringRef errorText);
// Nothing when there is no marker at the index.
void DeleteMarker_MarkerProcs(int32_t index);
bool GetMarkerInfo_MarkerProcs(int32_t index, double& time, int32_t& number, int32_t& kind, StringRef text);
// Overwrites the four fields; the marker keeps its place.
bool SetMarkerInfo_MarkerProcs(int32_t index, double time, int32_t number, int32_t kind, ConstStringRef text);
// "yyyy/mm/dd hh:mm:ss.mmm marker[n] text"; empty and FALSE without one.
bool GetMarkerText_MarkerProcs(int32_t index, StringRef text);
// The first marker with from <= time <= to; index is also the starting hint.
// next: only the marker after index is tried. When no marker lies in the
// span, index is the last one before it and the result notFoundResult (or
// FALSE when every marker comes after the span).
bool GetMarkerByTime_MarkerProcs(double from, double to, bool next, bool notFoundResult, int32_t& index);
// The listing of markers (and, unless markersOnly, the series between them)
// to the notebook (buffer nullptr) or appended to the text buffer.
void ListToNotebook_MarkerProcs(BufferDescriptor* buffer, bool markersOnly);

// Installs the marker operations in the seams of the folders below.
void InitModule_MarkerProcs();
