#pragma once
#include <cstdint>

#include "protocols/ProtTree.h"
#include "runtime/Strings.h"
#include "storage/Tree.h"

// The protocol file ".pro": the whole pool as text, its writer, its reader
// with the repair of unclosed blocks, and the paste of event lines from the
// clipboard; and the keywords of the event types.

// Writes the keyword of the event's type into its name field ("Invalid" for 47 and above).
void EventToString_ProtASCII(ProtocolEventRecord* event);
// Sets the event's type from the keyword in its name field, letter case
// ignored ("SweepMark" is SweepLabel); InvalidEvent_ProtTree for any other word.
void StringToEvent_ProtASCII(ProtocolEventRecord* event);
// The writer of one event line (see DecodeEvent_ProtDecode).
bool DecodeEvent_ProtASCII(ProtocolEventRecord* event, int32_t number, int32_t level, StringRef text,
                           bool fileForm);
// Writes the pool under root to the file, whole or not at all: the old file
// stays when anything fails, and then also the modified flag.
bool Save_ProtASCII(ConstStringRef fileName, void* root);
// Creates a new root in tree and reads the file into it; see the notebook
// and alerts for what failed. On a failure while reading, the root and what
// was read stay for the caller to discard.
bool Read_ProtASCII(ConstStringRef fileName, TreeDescriptor*& tree, void*& root);
// Pastes the clipboard's lines into the current protocol (after the current event).
void FromClipboard_ProtASCII();
