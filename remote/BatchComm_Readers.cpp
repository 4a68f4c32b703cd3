#include <cstring>

#include "remote/BatchComm.h"
#include "remote/BatchCommInternal.h"
#include "runtime/Encode.h"

// Splitting a received line into its command word and arguments, and the
// tools every command handler reads and answers with.

char InputString_BatchComm[LineChars_BatchComm];
char OutputString_BatchComm[LineChars_BatchComm];
char Command_BatchComm[LineChars_BatchComm];
int32_t CommandLength_BatchComm = 0;
int32_t InIndex_BatchComm = 0;
uint8_t Error_BatchComm = 0;

namespace {

int32_t InputLength() { return Length_Strings(InputString_BatchComm); }

// Every reader stops at the line's NUL, and GetCommand_BatchComm clears the
// buffer behind it, so a character is read directly: measuring the line for
// each one made reading a long line quadratic.
char CharAt(int32_t i) { return i >= 0 && i < LineChars_BatchComm ? InputString_BatchComm[i] : '\0'; }

void SkipBlanks() {
  while (CharAt(InIndex_BatchComm) == ' ') ++InIndex_BatchComm;
}

// The argument rules: quoted text, or a word that a comma, a blank, the end of
// the line or a "=" (kept) ends. asCommand: a blank that ends the word is
// taken with it, so that a command with arguments ends in a blank.
bool ReadArgument(char* buffer, int32_t capacity, int32_t& length, bool asCommand) {
  length = 0;
  if (capacity > 0) buffer[0] = '\0';
  SkipBlanks();
  // buffer holds capacity characters and a NUL.
  auto put = [&](char c) {
    if (length >= capacity) return false;
    buffer[length++] = c;
    buffer[length] = '\0';
    return true;
  };
  if (CharAt(InIndex_BatchComm) == '"') {
    ++InIndex_BatchComm;
    for (;;) {
      const char c = CharAt(InIndex_BatchComm);
      if (c == '\0') return false;
      ++InIndex_BatchComm;
      if (c == '"') break;
      if (!put(c)) return false;
    }
    if (CharAt(InIndex_BatchComm) == ',') ++InIndex_BatchComm;
    if (asCommand && CharAt(InIndex_BatchComm) == ' ' && length < capacity) {
      put(' ');
      ++InIndex_BatchComm;
    }
    return true;
  }
  for (;;) {
    const char c = CharAt(InIndex_BatchComm);
    if (c == '\0') break;
    if (c == ',') {
      ++InIndex_BatchComm;
      break;
    }
    if (c == ' ') {
      if (asCommand) {
        put(' ');
        ++InIndex_BatchComm;
      }
      break;
    }
    if (!put(c)) break;
    ++InIndex_BatchComm;
    if (c == '=') break;
  }
  return length > 0;
}

}  // namespace

bool GetCommand_BatchComm(ConstStringRef line) {
  Assign_Strings(InputString_BatchComm, line);
  // Only what the previous line left behind the new NUL needs clearing.
  static int32_t dirty = LineChars_BatchComm;
  const int32_t used = Length_Strings(InputString_BatchComm);
  if (used < dirty) std::memset(InputString_BatchComm + used, 0, size_t(dirty - used));
  dirty = used;
  InIndex_BatchComm = 0;
  Clear_Strings(OutputString_BatchComm);
  Error_BatchComm = 0;
  ReadArgument(Command_BatchComm, LineChars_BatchComm - 1, CommandLength_BatchComm, true);
  return CommandLength_BatchComm > 0 && Command_BatchComm[0] != ' ';
}

bool IsCommand_BatchComm(int32_t length, ConstStringRef word) {
  if (CommandLength_BatchComm != length || Length_Strings(word) < length) return false;
  return std::memcmp(Command_BatchComm, word.Chars, size_t(length)) == 0;
}

bool IsIndexedCommand_BatchComm(int32_t length, ConstStringRef prefix) {
  if (CommandLength_BatchComm < length || Length_Strings(prefix) < length) return false;
  if (std::memcmp(Command_BatchComm, prefix.Chars, size_t(length)) != 0) return false;
  // The command word starts where the line's first non-blank is.
  int32_t start = 0;
  while (CharAt(start) == ' ') ++start;
  InIndex_BatchComm = start + length;
  return true;
}

bool IsNext_BatchComm(int32_t length, ConstStringRef text) {
  if (length <= 0 || Length_Strings(text) < length) return false;
  if (InIndex_BatchComm + length > InputLength()) return false;
  if (std::memcmp(InputString_BatchComm + InIndex_BatchComm, text.Chars, size_t(length)) != 0) return false;
  InIndex_BatchComm += length;
  return true;
}

bool GetNextString_BatchComm(StringRef buffer, int32_t& length) {
  return ReadArgument(buffer.Chars, buffer.High, length, false);
}

bool GetNextNumber_BatchComm(int32_t& value, int32_t min, int32_t max) {
  value = 0;
  if (Error_BatchComm != 0) return false;
  char word[128];
  int32_t length = 0;
  if (!GetNextString_BatchComm(word, length)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return false;
  }
  const int32_t result = Integer_Encode(word, value);
  // A word that does not begin like a number reads as 0, as it always has.
  if (result >= 0 && result != 0) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return false;
  }
  if (result == 0) value = 0;
  if (value < min || value > max) {
    Error_BatchComm = ErrorRange_BatchComm;
    return false;
  }
  return true;
}

bool GetNextReal_BatchComm(double& value) {
  value = 0.0;
  if (Error_BatchComm != 0) return false;
  char word[128];
  int32_t length = 0;
  if (!GetNextString_BatchComm(word, length) || Engineering_Encode(word, value) >= 0) {
    value = 0.0;
    Error_BatchComm = ErrorSyntax_BatchComm;
    return false;
  }
  return true;
}

bool GetNextBlock_BatchComm(StringRef buffer, int32_t& length) {
  Clear_Strings(buffer);
  length = 0;
  const int32_t rest = InputLength() - InIndex_BatchComm;
  if (rest <= 0) return false;
  if (rest > buffer.High) {
    InIndex_BatchComm += buffer.High;
    return false;
  }
  std::memcpy(buffer.Chars, InputString_BatchComm + InIndex_BatchComm, size_t(rest));
  buffer.Chars[rest] = '\0';
  length = rest;
  InIndex_BatchComm += rest;
  return true;
}

void AddPrefix_BatchComm(ConstStringRef text, StringRef target) {
  if (batchcomm::L.UseReply && batchcomm::L.Polling) {
    char copy[LineChars_BatchComm];
    Assign_Strings(copy, text);
    Assign_Strings(target, "Reply_");
    Concat_Strings(target, copy);
  } else if (target.Chars != text.Chars) {
    Assign_Strings(target, text);
  }
}

void StartReply_BatchComm(ConstStringRef text) { AddPrefix_BatchComm(text, OutputString_BatchComm); }

bool CharToBinhex_BatchComm(const uint8_t* bytes, StringRef text, int32_t count) {
  const int32_t length = Length_Strings(text);
  if (count < 0 || int64_t(length) + 2 * int64_t(count) >= int64_t(text.High) + 1) return false;
  char* out = text.Chars + length;
  for (int32_t i = 0; i < count; ++i) {
    *out++ = char((bytes[i] & 15) + 32);
    *out++ = char((bytes[i] >> 4) + 32);
  }
  *out = '\0';
  return true;
}

void BinhexToChar_BatchComm(StringRef text, int32_t length) {
  if (length > text.High + 1) length = text.High + 1;
  if (length < 0) length = 0;
  const int32_t n = length / 2;
  auto* p = reinterpret_cast<uint8_t*>(text.Chars);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t lo = p[2 * i];
    const int32_t hi = p[2 * i + 1];
    p[i] = uint8_t((lo + 16 * hi - 32) & 255);
  }
  for (int32_t i = n; i < 2 * n; ++i) p[i] = 0;
}
