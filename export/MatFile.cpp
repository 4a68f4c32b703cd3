#include "export/MatFile.h"

#include <cstring>

#include "export/ExpBase.h"
#include "runtime/RealTime.h"
#include "storage/IOBytes.h"
#include "storage/StimBase.h"

int32_t ScratchOffset_MatFile = 0;
bool Error_MatFile = false;

namespace {

void WriteOut(const void* bytes, int32_t count) {
  if (Error_MatFile || count <= 0) return;
  int32_t written = count;
  if (!Write_IOBytes(IOHandle_ExpBase, written, bytes) || written != count) Error_MatFile = true;
}

// Bytes go through the scratch area so the file receives large writes; a piece
// larger than the whole area (or no area at all) goes straight to the file.
void Append(const void* bytes, int32_t count) {
  if (Error_MatFile) return;
  const int32_t size = State_StimBase.ScratchVector != nullptr ? State_StimBase.ScratchSize : 0;
  if (ScratchOffset_MatFile + count > size) WriteScratch_MatFile();
  if (Error_MatFile) return;
  if (count > size) {
    WriteOut(bytes, count);
    return;
  }
  std::memcpy(static_cast<char*>(State_StimBase.ScratchVector) + ScratchOffset_MatFile, bytes, size_t(count));
  ScratchOffset_MatFile += count;
}

void AppendInt32(int32_t value) { Append(&value, 4); }
void AppendInt16(int16_t value) { Append(&value, 2); }

}  // namespace

void WriteScratch_MatFile() {
  if (Error_MatFile || ScratchOffset_MatFile <= 0) return;
  WriteOut(State_StimBase.ScratchVector, ScratchOffset_MatFile);
  ScratchOffset_MatFile = 0;
}

void AppendLongReal_MatFile(double value) { Append(&value, 8); }

void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, ConstStringRef name) {
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  const int32_t length = Length_Strings(name);
  const int32_t padding = (8 - length % 8) % 8;
  const int64_t data = int64_t(rows) * columns * 8;
  AppendInt32(miMATRIX_MatFile);
  AppendInt32(int32_t(48 + length + padding + data));
  AppendInt32(miUINT32_MatFile);
  AppendInt32(8);
  AppendInt32(mxDOUBLE_CLASS_MatFile);
  AppendInt32(0);
  AppendInt32(miINT32_MatFile);
  AppendInt32(8);
  AppendInt32(rows);
  AppendInt32(columns);
  AppendInt32(miINT8_MatFile);
  AppendInt32(length);
  Append(name.Chars, length);
  const char zeros[8] = {};
  Append(zeros, padding);
  AppendInt32(miDOUBLE_MatFile);
  AppendInt32(int32_t(data));
}

bool Open_MatFile(ConstStringRef path) {
  ScratchOffset_MatFile = 0;
  Error_MatFile = false;
  if (!Open_IOBytes(path, nullptr, ModeWrite_IOBase | ModeCreate_IOBase | ModeTruncate_IOBase, IOHandle_ExpBase))
    return false;
  char text[HeaderTextSize_MatFile + 1];
  Assign_Strings(text, "MATLAB 5.0 MAT-file, Created by ");
  Concat_Strings(text, ProgramName_StimBase);
  Concat_Strings(text, " on: ");
  char date[40];
  date[0] = '\0';
  ToAltDate_RealTime(GetTime_RealTime(), date, true, true);
  Concat_Strings(text, date);
  char header[HeaderTextSize_MatFile];
  std::memset(header, ' ', sizeof header);
  std::memcpy(header, text, size_t(Length_Strings(text)));
  Append(header, HeaderTextSize_MatFile);
  AppendInt16(0x0100);
  // 'M' 'I' as one 16-bit value: a reader sees "IM" in little-endian order
  // and "MI" in big-endian order and so learns the writer's byte order.
  AppendInt16(0x4D49);
  WriteScratch_MatFile();
  return !Error_MatFile;
}

bool Close_MatFile() {
  if (Close_IOBytes(IOHandle_ExpBase)) return true;
  ErrorMessage_ExpBase("Closing MATH file", true, true);
  return false;
}

void InitModule_MatFile() {
  ScratchOffset_MatFile = 0;
  Error_MatFile = false;
}
