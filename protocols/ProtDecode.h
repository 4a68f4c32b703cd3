#pragma once
#include <cstdint>

#include "protocols/ProtTree.h"
#include "runtime/Strings.h"

// The writer of the event text: one line per event, either in the file form
// (files, the clipboard, method texts; the form that is read back) or in the
// list form (the editor's event list and the run log).

// Longest line of a ".pro" file, line end not counted.
constexpr int32_t MaxLineLength_ProtDecode = 254;

// Set by DecodeEvent_ProtDecode when a strict text it wrote would not read back
// as it is (a quote inside it that the reader would take for the closing one);
// the writer of the file refuses such a line. Cleared by each call.
extern bool StrictTextFault_ProtDecode;

// Key codes 2..47 are keys; below that no key is set.
bool ValidKey_ProtDecode(uint8_t keyCode);
// Clears text, then writes the event's line; level replaces the record's level
// in the indentation, number is the list form's event number (1-based). Sets
// to 0 in the record a delay below 0.001 s and the values the text rounds to 0.
// FALSE only for NIL.
bool DecodeEvent_ProtDecode(ProtocolEventRecord* event, int32_t number, int32_t level, StringRef text,
                            bool fileForm);
// The text of a key record: the macro notation of the key, "none" when not valid.
void AppendKey_ProtDecode(const ProtocolKeyRecord& key, StringRef text);
// The scan words of a probe-scanner move, scans 1..12.
extern const char* const RastovaScanWords_ProtDecode[12];
