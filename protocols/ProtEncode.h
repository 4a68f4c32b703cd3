#pragma once
#include <cstdint>

#include "protocols/ProtTree.h"
#include "runtime/Strings.h"
#include "storage/Tree.h"

// The reader of the event text: one line of the file form back into an event
// record, with the running nesting level and the block checks. Messages go to
// the notebook naming protocol, event and line.

// Moves pos past blanks.
void SkipSpaces_ProtEncode(int32_t& pos, ConstStringRef text);
// Skips blanks, then compares keyword with text character by character (a
// keyword matches as the prefix of a longer word); on a match pos moves past
// the keyword, otherwise it stays.
bool DoesMatch_ProtEncode(int32_t& pos, ConstStringRef keyword, ConstStringRef text);
// One string element at pos: quoted (strict: an even-numbered quote followed
// by the end, a blank, "," or ":" closes it; loose: it runs to the end of the
// line, a final quote or quote and blank removed) or unquoted (strict: up to a
// blank, "(", ")", "," or ":"). string receives at most string.High characters.
bool GetString_ProtEncode(ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t& pos, StringRef string,
                          ConstStringRef text, int32_t lineNumber, bool loose);
// The type (IF or REPEAT) of the nearest earlier event of the protocol that
// lies below level; InvalidEvent_ProtTree when there is none.
uint8_t BlockStartEvent_ProtEncode(ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t level);
// Parses the line from start into the event (zero-filled or earlier); level is
// the reader's running nesting level. The tree serves the older SetPgf form,
// which appends one event per further pair; convert passes macro texts through
// the combined-names conversion. FALSE: no keyword, no "(" where one is needed,
// a SetPgf line that does not read.
bool EncodeEvent_ProtEncode(TreeDescriptor* tree, ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t start,
                            int32_t lineNumber, bool convert, int32_t& level, ConstStringRef text);
// The reader's notebook line: "Protocol " ["\"name->keyword\", "] "line[n]:  " message.
void Message_ProtEncode(ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t lineNumber,
                        ConstStringRef message);
