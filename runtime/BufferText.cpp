/*
 * Keeps a text buffer's lines as NUL-ended blocks in the buffer's own heap, with empty lines
 * stored as nullptr, and reaches them through a pointer vector taken from the same heap. The
 * header holds a window into that vector: lines marks its first used slot, capacity the slots from
 * there to the vector's end, and used and maximum the line count and bound, all three scaled by
 * LineUnit_BufferText. Removing from the front slides the window forward instead of moving
 * pointers, and OpenGap shifts within the window, slides it back to the vector's start, or grows
 * the vector. Appending past the bound drops the oldest lines, so the buffer works as a bounded
 * log.
 */
#include "runtime/BufferText.h"

#include <cstring>

namespace {

// Bytes per vector slot; vectorSize is counted in these, while capacity and used are counted in
// LineUnit_BufferText.
constexpr int32_t SlotSize = int32_t(sizeof(char*));

// nullptr for a nullptr handle, a buffer of another organization, or a text buffer never written
// to; the readers then answer 0 or an empty text.
BufferTextHeader* HeaderOf(BufferDescriptor* buffer) {
  if (buffer == nullptr || buffer->organization != BufferOrganization::text) return nullptr;
  return static_cast<BufferTextHeader*>(buffer->data);
}

// Creates the header on the first write and records it with SetHeader_Buffer, so later calls find
// it as buffer->data; nullptr when the heap refuses.
BufferTextHeader* EnsureHeader(BufferDescriptor* buffer) {
  if (buffer == nullptr || buffer->organization != BufferOrganization::text) return nullptr;
  if (buffer->data != nullptr) return static_cast<BufferTextHeader*>(buffer->data);
  void* address = nullptr;
  Allocate_Buffer(buffer, int32_t(sizeof(BufferTextHeader)), address);
  if (address == nullptr) return nullptr;
  auto* header = static_cast<BufferTextHeader*>(address);
  header->lines = nullptr;
  header->capacity = 0;
  header->used = 0;
  // A new buffer starts at the largest bound, which SetMaxRecords_BufferText can lower.
  header->maximum = LineUnit_BufferText * MaxRecordsLimit_BufferText;
  header->modified = false;
  header->vector = nullptr;
  header->vectorSize = 0;
  SetHeader_Buffer(buffer, header, int32_t(sizeof(BufferTextHeader)));
  return header;
}

int32_t Count(const BufferTextHeader* header) { return header->used / LineUnit_BufferText; }
int32_t Maximum(const BufferTextHeader* header) { return header->maximum / LineUnit_BufferText; }

int32_t LineSize(const char* line) { return int32_t(std::strlen(line)) + 1; }

// The size given back is length + 1, which matches NewLine's allocation because a stored line
// holds no NUL before its end.
void FreeLine(BufferDescriptor* buffer, char*& line) {
  if (line == nullptr) return;
  void* address = line;
  Deallocate_Buffer(buffer, LineSize(line), address);
  line = nullptr;
}

// A new block holding the n characters and a NUL; nullptr for n < 1 (an empty
// line) and when the heap has no room (failed set to true).
char* NewLine(BufferDescriptor* buffer, const char* characters, int32_t n, bool& failed) {
  failed = false;
  if (n < 1) return nullptr;
  void* address = nullptr;
  Allocate_Buffer(buffer, n + 1, address);
  if (address == nullptr) {
    failed = true;
    return nullptr;
  }
  char* line = static_cast<char*>(address);
  std::memcpy(line, characters, std::size_t(n));
  line[n] = '\0';
  return line;
}

// Makes n empty slots at index `at` (0-based, at most the count) without
// changing the count. When `lines` has run to the end of the vector, the lines
// move back to its start if that frees at least one growth step; otherwise the
// vector grows by n rounded up to 256 lines.
bool OpenGap(BufferDescriptor* buffer, BufferTextHeader* header, int32_t at, int32_t n) {
  int32_t count = Count(header);
  int32_t slots = header->capacity / LineUnit_BufferText;
  int32_t total = header->vectorSize / SlotSize;
  // Slots between the vector's start and the window, left free by removals from the front.
  int32_t offset = header->vector == nullptr ? 0 : int32_t(header->lines - header->vector);
  char** lines = header->lines;
  // There is room inside the window, so only the lines from `at` on move up by n.
  if (count + n <= slots) {
    std::memmove(lines + at + n, lines + at, std::size_t(count - at) * sizeof(char*));
  } else if (count + n <= total && offset >= VectorGrowth_BufferText) {
    char** vector = header->vector;
    std::memmove(vector, lines, std::size_t(at) * sizeof(char*));
    std::memmove(vector + at + n, lines + at, std::size_t(count - at) * sizeof(char*));
    header->lines = vector;
    header->capacity = total * LineUnit_BufferText;
  } else {
    // Example: with a full 256-slot vector (count 256, offset 0) and n = 1, step is 256, so a
    // 512-slot vector is allocated and the pointers are copied around the gap.
    int64_t step = (int64_t(n) + VectorGrowth_BufferText - 1) / VectorGrowth_BufferText *
                   VectorGrowth_BufferText;
    int64_t newTotal = int64_t(total) + step;
    // Sizes whose byte count or scaled capacity would pass INT32_MAX are refused, and the buffer
    // is left unchanged.
    if (newTotal * SlotSize > INT32_MAX || newTotal * LineUnit_BufferText > INT32_MAX) return false;
    void* address = nullptr;
    Allocate_Buffer(buffer, int32_t(newTotal * SlotSize), address);
    if (address == nullptr) return false;
    char** vector = static_cast<char**>(address);
    if (count > 0) {
      std::memcpy(vector, lines, std::size_t(at) * sizeof(char*));
      std::memcpy(vector + at + n, lines + at, std::size_t(count - at) * sizeof(char*));
    }
    // The old vector goes back only after its pointers were copied.
    void* old = header->vector;
    Deallocate_Buffer(buffer, header->vectorSize, old);
    header->vector = vector;
    header->vectorSize = int32_t(newTotal * SlotSize);
    header->lines = vector;
    header->capacity = int32_t(newTotal) * LineUnit_BufferText;
  }
  // The new slots read as empty lines, and FreeLine skips them.
  for (int32_t i = 0; i < n; ++i) header->lines[at + i] = nullptr;
  return true;
}

}  // namespace

int32_t RecordCount_BufferText(BufferDescriptor* buffer) {
  BufferTextHeader* header = HeaderOf(buffer);
  return header == nullptr ? 0 : Count(header);
}

// Length without the NUL; 0 for an empty line and for n outside 1..count.
int32_t RecordLength_BufferText(BufferDescriptor* buffer, int32_t n) {
  BufferTextHeader* header = HeaderOf(buffer);
  if (header == nullptr || n < 1 || n > Count(header)) return 0;
  const char* line = header->lines[n - 1];
  return line == nullptr ? 0 : int32_t(std::strlen(line));
}

void Get_BufferText(BufferDescriptor* buffer, int32_t n, StringRef text) {
  BufferTextHeader* header = HeaderOf(buffer);
  const char* line = nullptr;
  if (header != nullptr && n >= 1 && n <= Count(header)) line = header->lines[n - 1];
  if (line == nullptr) {
    Clear_Strings(text);
    return;
  }
  int32_t length = int32_t(std::strlen(line));
  // High is the highest index of text; a longer line fills all High + 1 characters with no NUL
  // after them, while a shorter one is NUL-ended.
  if (length > text.High) {
    std::memcpy(text.Chars, line, std::size_t(text.High) + 1);
  } else {
    std::memcpy(text.Chars, line, std::size_t(length));
    text.Chars[length] = '\0';
  }
}

// Inserts n empty lines before line p, where p = count + 1 appends; false for p < 1 or p beyond
// that, and true with no change for n < 1.
bool Insert_BufferText(BufferDescriptor* buffer, int32_t p, int32_t n) {
  if (p < 1) return false;
  if (n < 1) return true;
  BufferTextHeader* header = EnsureHeader(buffer);
  if (header == nullptr) return false;
  int32_t count = Count(header);
  if (p - 1 > count) return false;
  if (int64_t(count) + n > Maximum(header)) {
    if (p - 1 <= n) return false;
    Remove_BufferText(buffer, 1, n);
    p -= n;
  }
  if (!OpenGap(buffer, header, p - 1, n)) return false;
  header->used += n * LineUnit_BufferText;
  return true;
}

void Remove_BufferText(BufferDescriptor* buffer, int32_t p, int32_t n) {
  BufferTextHeader* header = HeaderOf(buffer);
  if (header == nullptr) return;
  int32_t count = Count(header);
  if (p < 1 || n < 1 || p > count) return;
  // n is cut to the lines from p to the end, so count 10, p = 8, n = 5 removes 3.
  if (n > count - p + 1) n = count - p + 1;
  char** lines = header->lines;
  for (int32_t i = p - 1; i < p - 1 + n; ++i) FreeLine(buffer, lines[i]);
  int32_t before = p - 1;
  int32_t after = count - before - n;
  if (before < after) {
    // Cheaper to move the lines in front up: dropping the oldest lines of a
    // bounded buffer moves nothing at all.
    std::memmove(lines + n, lines, std::size_t(before) * sizeof(char*));
    header->lines = lines + n;
    header->capacity -= n * LineUnit_BufferText;
  } else {
    std::memmove(lines + before, lines + before + n, std::size_t(after) * sizeof(char*));
  }
  header->used -= n * LineUnit_BufferText;
  // An emptied buffer restarts its window at the vector's start, so every slot is usable again
  // without sliding.
  if (header->used == 0 && header->vector != nullptr) {
    header->lines = header->vector;
    header->capacity = header->vectorSize / SlotSize * LineUnit_BufferText;
  }
  header->modified = true;
}

// The new line is made before the old one is freed, so a failed allocation leaves line n as it
// was; an empty text stores nullptr.
bool Replace_BufferText(BufferDescriptor* buffer, int32_t n, ConstStringRef text) {
  BufferTextHeader* header = HeaderOf(buffer);
  if (header == nullptr || n < 1 || n > Count(header)) return false;
  bool failed = false;
  char* line = NewLine(buffer, text.Chars, Length_Strings(text), failed);
  if (failed) return false;
  FreeLine(buffer, header->lines[n - 1]);
  header->lines[n - 1] = line;
  header->modified = true;
  return true;
}

void AppendChars_BufferText(BufferDescriptor* buffer, ConstStringRef characters, int32_t n) {
  BufferTextHeader* header = EnsureHeader(buffer);
  if (header == nullptr) return;
  // At the bound, enough of the oldest lines go to leave room for one more.
  if (Count(header) >= Maximum(header)) Remove_BufferText(buffer, 1, Count(header) - Maximum(header) + 1);
  // A line is its characters up to a NUL: the block is then always length + 1
  // bytes, the size it is given back with.
  if (n > characters.High + 1) n = characters.High + 1;
  if (n > 0) {
    const void* nul = std::memchr(characters.Chars, '\0', std::size_t(n));
    if (nul != nullptr) n = int32_t(static_cast<const char*>(nul) - characters.Chars);
  }
  int32_t count = Count(header);
  // The slot is opened without being counted; if NewLine then fails, used stays the same and no
  // line is added.
  if (!OpenGap(buffer, header, count, 1)) return;
  bool failed = false;
  char* line = NewLine(buffer, characters.Chars, n, failed);
  if (failed) return;
  header->lines[count] = line;
  header->used += LineUnit_BufferText;
}

void Append_BufferText(BufferDescriptor* buffer, ConstStringRef text) {
  AppendChars_BufferText(buffer, text, Length_Strings(text));
}

void SetMaxRecords_BufferText(BufferDescriptor* buffer, int32_t maximum) {
  // A bound below 2 or above MaxRecordsLimit_BufferText becomes MaxRecordsLimit_BufferText.
  if (maximum < 2 || maximum > MaxRecordsLimit_BufferText) maximum = MaxRecordsLimit_BufferText;
  BufferTextHeader* header = EnsureHeader(buffer);
  if (header == nullptr) return;
  int32_t count = Count(header);
  // Lowering the bound below the count drops the oldest lines.
  if (count > maximum) Remove_BufferText(buffer, 1, count - maximum);
  header->maximum = maximum * LineUnit_BufferText;
}

int32_t GetMaxRecords_BufferText(BufferDescriptor* buffer) {
  BufferTextHeader* header = HeaderOf(buffer);
  return header == nullptr ? 0 : Maximum(header);
}

// Remove_BufferText and Replace_BufferText set the flag to true; inserting and appending set it
// only through the lines they drop.
void SetModified_BufferText(BufferDescriptor* buffer, bool modified) {
  BufferTextHeader* header = HeaderOf(buffer);
  if (header != nullptr) header->modified = modified;
}
