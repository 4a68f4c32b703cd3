#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// What the sources of StelCommProcs share: the current batch line's argument
// readers and the reply line, in the few shapes the handlers use them.

struct StimulationRecord;

namespace commprocs {

constexpr uint8_t Syntax = 1;
constexpr uint8_t Range = 2;

// The reply line: started with the link's reply prefix, or without it.
void Reply(const char* head);
void ReplyPlain(const char* head);
void Append(ConstStringRef text);
void Append(const char* text);
void AppendInt(int32_t value);
void AppendScientific(double value, int32_t width);
// The text between double quotes.
void AppendQuoted(ConstStringRef text);

// The error of the current line; the first one set is the one reported.
uint8_t Error();
void SetError(uint8_t error);

// The next argument; FALSE when there is none (nothing is set then).
bool NextString(StringRef text);
// The readers below set the syntax or range error themselves.
bool NextNumber(int32_t& value, int32_t min, int32_t max);
bool NextReal(double& value);
// The rest of the line as it stands; FALSE when it is empty or too long.
bool NextBlock(StringRef text, int32_t& length);
// TRUE, and passed, when the line goes on with the text right here.
bool IsNext(const char* text);
// Nothing but blanks is left of the line.
bool AtLineEnd();

// A name argument that must be there and not empty: else the syntax error.
bool NextName(StringRef name);
// The sequence of the pool with exactly that name, nullptr when none.
StimulationRecord* FindSequence(ConstStringRef name);

}  // namespace commprocs
