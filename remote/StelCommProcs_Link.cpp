// The batch line as the handlers of StelCommProcs read and answer it.

#include <cstring>

#include "remote/BatchComm.h"
#include "remote/StelCommProcsInternal.h"
#include "runtime/Decode.h"

namespace commprocs {

// Reply starts the line through the link's reply start; ReplyPlain overwrites the output string
// with the head alone.
void Reply(const char* head) { StartReply_BatchComm(ConstStringRef(head, int32_t(std::strlen(head)))); }

void ReplyPlain(const char* head) {
  Assign_Strings(OutputString_BatchComm, ConstStringRef(head, int32_t(std::strlen(head))));
}

void Append(ConstStringRef text) { Concat_Strings(OutputString_BatchComm, text); }

void Append(const char* text) { Append(ConstStringRef(text, int32_t(std::strlen(text)))); }

void AppendInt(int32_t value) {
  char number[16] = "";
  Integer_Decode(value, number, 0);
  Append(ConstStringRef(number));
}

void AppendScientific(double value, int32_t width) {
  char number[40] = "";
  Scientific_Decode(value, number, width);
  Append(ConstStringRef(number));
}

void AppendQuoted(ConstStringRef text) {
  Append("\"");
  Append(text);
  Append("\"");
}

uint8_t Error() { return Error_BatchComm; }

// Only the first error of a line sticks; later calls change nothing while one is set.
void SetError(uint8_t error) {
  if (Error_BatchComm == ErrorNone_BatchComm) Error_BatchComm = error;
}

// Once an error is set, NextString and NextBlock read nothing and return FALSE, so later arguments
// are left unread; NextNumber and NextReal do not test the error.
bool NextString(StringRef text) {
  if (Error_BatchComm != ErrorNone_BatchComm) return false;
  int32_t length = 0;
  return GetNextString_BatchComm(text, length);
}

bool NextNumber(int32_t& value, int32_t min, int32_t max) { return GetNextNumber_BatchComm(value, min, max); }

bool NextReal(double& value) { return GetNextReal_BatchComm(value); }

bool NextBlock(StringRef text, int32_t& length) {
  // Length is reset first, so a caller sees 0 whenever nothing was read.
  length = 0;
  if (Error_BatchComm != ErrorNone_BatchComm) return false;
  return GetNextBlock_BatchComm(text, length);
}

bool IsNext(const char* text) {
  const int32_t length = int32_t(std::strlen(text));
  return IsNext_BatchComm(length, ConstStringRef(text, length));
}

bool AtLineEnd() {
  // It looks ahead from the current input index without moving it; only spaces count as blanks.
  int32_t i = InIndex_BatchComm;
  while (i < LineChars_BatchComm && InputString_BatchComm[i] == ' ') ++i;
  return i >= LineChars_BatchComm || InputString_BatchComm[i] == '\0';
}

}  // namespace commprocs
