#include "storage/TextFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sys/SysFiles.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"

ByteFile* FileHandlePtr_TextFile = nullptr;
bool ToDisk_TextFile = false;
int32_t ErrorNumber_TextFile = 0;
char ErrorDescr_TextFile[DescrCapacity_TextFile] = {};
int32_t ID_NotFound_TextFile = 0;
int32_t IndexBase_TextFile = 0;
char Line_TextFile[LineCapacity_TextFile] = {};

namespace {

constexpr char Quote = '"';
// A string or character that holds a line break cannot stand as it is on one
// line. It is written as %"..." with '%', CR and LF as %XX: a form no plain
// value takes (those begin with a quote), so every other value keeps its form.
constexpr char Escape = '%';

// The checksum reads the file with a buffer of its own, so that it never
// disturbs the line a caller is working on.
char crcLine[LineCapacity_TextFile];

// The lines of a gathering pass not yet written (see GatherLines_TextFile).
constexpr size_t GatherBytes = 16 * 1024;
bool gathering = false;
std::vector<char> gathered;

void ForgetGathered() {
  gathering = false;
  gathered.clear();
}

// The file a writing pass goes to until FinishWriting_TextFile puts it in place.
char targetPath[256];
char temporaryPath[256];
bool temporaryOpen = false;
int16_t temporaryReference = -1;

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// The n characters at chars (none for n < 1).
ConstStringRef Span(const char* chars, int32_t n) { return ConstStringRef(chars, n - 1); }

bool Active() { return ErrorNumber_TextFile == 0 && FileHandlePtr_TextFile != nullptr; }

void FormatError(ConstStringRef key, const char* text) {
  ErrorNumber_TextFile = FormatError_TextFile;
  Assign_Strings(ErrorDescr_TextFile, "\"");
  Concat_Strings(ErrorDescr_TextFile, key);
  Concat_Strings(ErrorDescr_TextFile, Text(text));
}

void FileError(int32_t code) {
  ErrorNumber_TextFile = code;
  Message_IOFiles(code, ErrorDescr_TextFile);
}

// Key lookups read the file through a buffer of their own. A lookup goes on
// from the line after the last one found, so in a file written in the order it
// is read most keys are the next line; read a line per system call, every key
// cost two calls, and a whole configuration thousands. The pass keeps where it
// is itself: the file's position is asked once, at the first lookup after the
// pass began (the pass's owner may place it before), and not moved per key.
constexpr int EndOfData = -1;
constexpr int ReadFailed = -2;

// CR, LF and NUL end a line; all three lie below the first printing character.
bool EndsLine(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= '\r' && (u == '\r' || u == '\n' || u == 0);
}

class ReadAhead {
 public:
  // A new pass, or a file that was written, never meets bytes of an earlier one.
  void Forget() {
    file_ = nullptr;
    placed = false;
    length_ = 0;
    toEnd_ = false;
  }
  bool Holds(const ByteFile& file) const { return file_ == &file && reference_ == file.reference; }
  void Adopt(const ByteFile& file) {
    if (Holds(file))
      return;
    Forget();
    file_ = &file;
    reference_ = file.reference;
  }

  // The byte at position at, EndOfData beyond the file's end, or ReadFailed
  // (Result_IOBase says why).
  int ByteAt(ByteFile& file, int32_t at) {
    if (Holds(file) && at >= start_) {
      if (at - start_ < length_)
        return static_cast<unsigned char>(data_[size_t(at - start_)]);
      if (toEnd_)
        return EndOfData;
    }
    Adopt(file);
    data_.resize(Capacity);
    length_ = 0;
    toEnd_ = false;
    if (!SetPosition_IOBytes(file, 0, at))
      return ReadFailed;
    int32_t n = Capacity;
    // A read that meets the end of the file gives what it read with its EOF.
    if (!Read_IOBytes(file, n, data_.data()) && Result_IOBase != EndOfFile_IOBase)
      return ReadFailed;
    Result_IOBase = NoError_IOBase;
    start_ = at;
    length_ = n > 0 ? n : 0;
    toEnd_ = n < Capacity;
    return n > 0 ? static_cast<unsigned char>(data_[0]) : EndOfData;
  }

  // Reads the line at position at into buffer, at most LineCapacity_TextFile - 1
  // characters, and moves at to the next line; count := its length. CR, LF,
  // CR LF and NUL end a line. A longer line is cut there: with skipRest its rest
  // is skipped, so that it never passes for a line of its own (it might begin
  // with some key); else the rest is the next line. FALSE at the end of the
  // file (Result_IOBase EndOfFile_IOBase) or when reading failed.
  bool NextLine(ByteFile& file, int32_t& at, char* buffer, int32_t& count, bool skipRest) {
    constexpr int32_t high = LineCapacity_TextFile - 1;
    count = 0;
    buffer[0] = 0;
    int c = ByteAt(file, at);
    if (c == EndOfData)
      Result_IOBase = EndOfFile_IOBase;
    if (c < 0)
      return false;
    // The line's characters are taken from the buffer a stretch at a time:
    // up to its end, or up to the capacity when the rest is the next line.
    for (;;) {
      const char* held = data_.data() + (at - start_);
      const int32_t available = start_ + length_ - at;
      const int32_t limit = skipRest ? available : std::min(available, high - count);
      int32_t k = 0;
      while (k < limit && !EndsLine(held[k]))
        ++k;
      const int32_t kept = std::min(k, high - count);
      std::memcpy(buffer + count, held, std::size_t(kept));
      count += kept;
      at += k;
      if (k < available) {
        c = static_cast<unsigned char>(held[k]);
        break;
      }
      c = ByteAt(file, at);
      if (c < 0)
        break;
    }
    buffer[count] = 0;
    if (c == ReadFailed)
      return false;
    if (c == '\r' || c == '\n' || c == 0) {
      if (ByteAt(file, ++at) == '\n' && c == '\r')
        ++at;
    }
    Result_IOBase = NoError_IOBase;
    return true;
  }

  bool placed = false;  // next holds where the next lookup starts
  int32_t next = 0;

 private:
  static constexpr int32_t Capacity = 64 * 1024;
  const ByteFile* file_ = nullptr;
  int16_t reference_ = -1;
  int32_t start_ = 0;   // the file position of data_[0]
  int32_t length_ = 0;  // bytes held
  bool toEnd_ = false;  // data_ reaches the end of the file
  std::vector<char> data_;
};
// One for the lookups of a pass, one for the checksum, which reads the whole
// file in the middle of a pass without moving the pass's place.
ReadAhead Ahead;
ReadAhead CrcAhead;

// The lines of the file a reading pass looks keys up in, by their first word,
// taken in one read of the file when a key is not on the line a lookup
// starts at. A configuration asks for hundreds of keys and an older or
// foreign file lacks many of them: without the index every missing key read
// the whole file again. Words are kept as hashes, the lines of one hash
// chained in the file's order; a line a hash names is read and compared, so
// two words of one hash cost a line, never a key.
class KeyIndex {
 public:
  struct Line {
    int32_t start;  // the line's first byte
    int32_t next;   // the first byte of the line after it
    uint64_t hash;  // of its first word
    int32_t same;   // the next line of that hash, -1 none
  };

  void Forget() {
    file_ = nullptr;
    lines_.clear();
    heads_.clear();
  }
  bool Holds(const ByteFile& file) const { return file_ == &file && reference_ == file.reference; }

  // Reads every line of the file through ahead as the lookups read them.
  bool Build(ByteFile& file, ReadAhead& ahead) {
    Forget();
    static char line[LineCapacity_TextFile];
    for (int32_t at = 0;;) {
      const int32_t start = at;
      int32_t count = 0;
      if (!ahead.NextLine(file, at, line, count, true)) {
        if (Result_IOBase != EndOfFile_IOBase) return false;
        end_ = at;
        break;
      }
      lines_.push_back(Line{start, at, Hash(FirstWord(line)), -1});
    }
    // Lines are chained from the last to the first, so each chain runs in
    // the file's order.
    heads_.assign(std::max<size_t>(64, std::bit_ceil(2 * lines_.size())), -1);
    for (auto i = int32_t(lines_.size()) - 1; i >= 0; --i) {
      int32_t& head = heads_[Bucket(lines_[size_t(i)].hash)];
      lines_[size_t(i)].same = head;
      head = i;
    }
    file_ = &file;
    reference_ = file.reference;
    return true;
  }

  // The position after the last line.
  int32_t End() const { return end_; }
  bool IsLineStart(int32_t at) const {
    return std::binary_search(lines_.begin(), lines_.end(), Line{at, 0, 0, 0},
                              [](const Line& a, const Line& b) { return a.start < b.start; });
  }
  // The lines whose first word may be word, as a lookup meets them: from
  // the first at or after from, then from the top of the file.
  template <typename Visit>
  bool Search(std::string_view word, int32_t from, Visit visit) const {
    if (heads_.empty()) return false;
    const uint64_t hash = Hash(word);
    const int32_t head = heads_[Bucket(hash)];
    for (int32_t i = head; i >= 0; i = lines_[size_t(i)].same)
      if (lines_[size_t(i)].hash == hash && lines_[size_t(i)].start >= from && visit(lines_[size_t(i)])) return true;
    for (int32_t i = head; i >= 0 && lines_[size_t(i)].start < from; i = lines_[size_t(i)].same)
      if (lines_[size_t(i)].hash == hash && visit(lines_[size_t(i)])) return true;
    return false;
  }

  // The first word of a line: after blanks and tabs, up to a blank or the end.
  static std::string_view FirstWord(const char* line) {
    int32_t i = 0;
    while (line[i] == ' ' || line[i] == '\t') ++i;
    int32_t k = i;
    while (line[k] != 0 && line[k] != ' ') ++k;
    return std::string_view(line + i, size_t(k - i));
  }

 private:
  // FNV-1a.
  static uint64_t Hash(std::string_view word) {
    uint64_t h = 14695981039346656037ull;
    for (const char c : word) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
  }
  size_t Bucket(uint64_t hash) const { return size_t(hash >> 32 ^ hash) & (heads_.size() - 1); }

  const ByteFile* file_ = nullptr;
  int16_t reference_ = -1;
  int32_t end_ = 0;
  std::vector<Line> lines_;
  std::vector<int32_t> heads_;  // the first line of each bucket's chain
};
KeyIndex Keys;

// The line sum: four-byte little-endian words and a tail that is not a
// zero-filled word (one byte; a 16-bit word; a 16-bit word and a byte).
uint32_t LineSum(const char* line, int32_t n) {
  const auto* p = reinterpret_cast<const uint8_t*>(line);
  uint32_t sum = 0;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4)
    sum += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
           uint32_t(p[i + 3]) << 24;
  const int32_t left = n - i;
  if (left >= 2)
    sum += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8;
  if (left == 1)
    sum += p[i];
  if (left == 3)
    sum += p[i + 2];
  return sum;
}

// Line_TextFile := key and the separator that precedes the value.
void StartLine(ConstStringRef key, const char* separator) {
  Assign_Strings(Line_TextFile, key);
  Concat_Strings(Line_TextFile, Text(separator));
}

// Appends to Line_TextFile; FALSE with an output overflow when the line would
// grow beyond the longest line a writer builds.
bool Append(ConstStringRef key, ConstStringRef text) {
  const int32_t have = Length_Strings(Line_TextFile);
  const int32_t add = Length_Strings(text);
  if (int64_t(have) + add > MaxLineWrite_TextFile) {
    OutputOverflow_TextFile(key);
    return false;
  }
  Concat_Strings(Line_TextFile, text);
  return true;
}

bool AppendChar(ConstStringRef key, char c) {
  const char s[2] = {c, 0};
  return Append(key, ConstStringRef(s, 1));
}

bool NeedsEscape(char c) { return c == '\r' || c == '\n'; }

bool AppendEscaped(ConstStringRef key, char c) {
  if (c != Escape && !NeedsEscape(c))
    return AppendChar(key, c);
  static const char hex[] = "0123456789ABCDEF";
  const auto u = uint8_t(c);
  const char s[4] = {Escape, hex[u >> 4], hex[u & 15], 0};
  return Append(key, ConstStringRef(s, 3));
}

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsEscapedForm(int32_t pos, int32_t end) {
  return end - pos >= 3 && Line_TextFile[pos] == Escape && Line_TextFile[pos + 1] == Quote &&
         Line_TextFile[end - 1] == Quote;
}

// Decodes the escaped form at Line_TextFile[pos..end) into dst (at most high
// characters, NUL-terminated); FALSE for a malformed %XX.
bool DecodeEscaped(int32_t pos, int32_t end, char* dst, int32_t high, int32_t& count) {
  count = 0;
  for (int32_t i = pos + 2; i < end - 1; ++i) {
    char c = Line_TextFile[i];
    if (c == Escape) {
      if (i + 2 >= end) return false;
      const int32_t h = HexDigit(Line_TextFile[i + 1]);
      const int32_t l = HexDigit(Line_TextFile[i + 2]);
      if (h < 0 || l < 0) return false;
      c = char(h * 16 + l);
      i += 2;
    }
    if (count < high) dst[count++] = c;
  }
  if (count <= high) dst[count] = 0;
  return true;
}

void WriteField(ConstStringRef key, ConstStringRef value, const char* separator = " ") {
  StartLine(key, separator);
  if (Append(key, value))
    WriteLine_TextFile();
}

// Whether Line_TextFile is a line of key: its whole first word (after
// blanks and tabs) is the key, so "Gain" is not "GainMode"; wordEnd := the
// index just behind it.
bool IsKeyLine(ConstStringRef key, int32_t keyLength, int32_t& wordEnd) {
  int32_t i = 0;
  while (Line_TextFile[i] == ' ' || Line_TextFile[i] == '\t') ++i;
  if (std::strncmp(Line_TextFile + i, key.Chars, std::size_t(keyLength)) != 0)
    return false;
  const char after = Line_TextFile[i + keyLength];
  if (after != 0 && after != ' ')
    return false;
  wordEnd = i + keyLength;
  return true;
}

// Finds the key's line and gives the index just behind the key's word. The
// search goes on from the line after the last one found and wraps round
// once, so in a file written in the order it is read most keys are the next
// line; the lines come from the pass's index of first words.
bool FindKeyLine(ConstStringRef key, int32_t& wordEnd) {
  wordEnd = 0;
  if (!Active())
    return false;
  ByteFile& file = *FileHandlePtr_TextFile;
  const int32_t keyLength = Length_Strings(key);
  int32_t at = 0;
  if (Ahead.Holds(file) && Ahead.placed) {
    at = Ahead.next;
  } else if (!GetPosition_IOBytes(file, at)) {
    FileError(Result_IOBase);
    return false;
  }
  auto leaveAt = [&file](int32_t position) {
    Ahead.Adopt(file);
    Ahead.placed = true;
    Ahead.next = position;
  };
  // Reads the line at start into Line_TextFile; next := the line after it.
  bool failed = false;
  auto read = [&](int32_t start, int32_t& next) {
    int32_t count = 0;
    next = start;
    failed = !Ahead.NextLine(file, next, Line_TextFile, count, true);
    return !failed;
  };
  // A file read in the order it was written holds most keys on the next line.
  if (keyLength > 0 && !(Keys.Holds(file) && at >= Keys.End())) {
    int32_t next = 0;
    if (read(at, next) && IsKeyLine(key, keyLength, wordEnd)) {
      leaveAt(next);
      return true;
    }
    if (failed && Result_IOBase != EndOfFile_IOBase) {
      FileError(Result_IOBase);
      return false;
    }
    failed = false;
  }
  if (!Keys.Holds(file) && !Keys.Build(file, Ahead)) {
    FileError(Result_IOBase);
    return false;
  }
  if (keyLength > 0) {
    // A pass placed inside a line meets the rest of that line first.
    if (at < Keys.End() && !Keys.IsLineStart(at)) {
      int32_t next = 0;
      if (read(at, next) && IsKeyLine(key, keyLength, wordEnd)) {
        leaveAt(next);
        return true;
      }
      if (failed) {
        FileError(Result_IOBase);
        return false;
      }
      at = next;
    }
    const std::string_view whole(key.Chars, std::size_t(keyLength));
    const bool found = Keys.Search(whole.substr(0, whole.find(' ')), at, [&](const KeyIndex::Line& line) {
      int32_t next = 0;
      if (!read(line.start, next)) return true;
      if (!IsKeyLine(key, keyLength, wordEnd)) return false;
      leaveAt(next);
      return true;
    });
    if (failed) {
      FileError(Result_IOBase);
      return false;
    }
    if (found)
      return true;
  }
  Line_TextFile[0] = 0;
  leaveAt(Keys.End());
  ++ID_NotFound_TextFile;
  Assign_Strings(ErrorDescr_TextFile, "\"");
  Concat_Strings(ErrorDescr_TextFile, key);
  Concat_Strings(ErrorDescr_TextFile, "\" not found.");
  WriteLine_TermIO(ErrorDescr_TextFile);
  return false;
}

// The end of the value: the index of the line's NUL.
int32_t LineEnd() { return int32_t(std::strlen(Line_TextFile)); }

void FormKey(ConstStringRef name, int32_t number, char (&key)[KeyCapacity_TextFile]) {
  Assign_Strings(key, name);
  Integer_Decode(number, key, 0);
}

void IndexedKey(ConstStringRef name, int32_t index, char (&key)[KeyCapacity_TextFile]) {
  FormKey(name, int32_t(int64_t(IndexBase_TextFile) + index), key);
}

// Finds the key's value and hands its position to read, which scans it into
// the variable; a value it cannot scan is an encoding error.
template <typename Reader>
bool ReadNumber(ConstStringRef key, Reader read) {
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos))
    return false;
  if (!read(pos)) {
    EncodingError_TextFile(key);
    return false;
  }
  return true;
}

void WriteInteger(ConstStringRef key, int32_t value) {
  char text[16] = {};
  Integer_Decode(value, text, 0);
  WriteField(key, text);
}

void WriteCardinal(ConstStringRef key, uint32_t value) {
  char text[16] = {};
  Cardinal_Decode(value, text, 0);
  WriteField(key, text);
}

// Reads the key's number with parse, one of the EncodeNext scanners, and hands
// it to store; the variable is left alone when it cannot be scanned.
template <typename V, typename Store>
void ReadScanned(ConstStringRef key, bool (*parse)(ConstStringRef, int32_t&, V&), Store store) {
  ReadNumber(key, [&](int32_t& pos) {
    V v{};
    if (!parse(ConstStringRef(Line_TextFile, LineCapacity_TextFile - 1), pos, v))
      return false;
    store(v);
    return true;
  });
}

// A field of a whole number: written as the decimal shown, read as ReadScanned.
template <typename V, typename Store>
void ProcessInteger(ConstStringRef key, int32_t shown, bool (*parse)(ConstStringRef, int32_t&, V&),
                    Store store) {
  if (!Active()) return;
  if (ToDisk_TextFile)
    WriteInteger(key, shown);
  else
    ReadScanned(key, parse, store);
}

// The field name with its index as the key, handed to process with the values.
template <typename Process, typename... Values>
void AtIndex(ConstStringRef name, int32_t index, Process process, Values&&... values) {
  char key[KeyCapacity_TextFile];
  IndexedKey(name, index, key);
  process(ConstStringRef(key), std::forward<Values>(values)...);
}

// One group of a byte block: the bytes written to or read from one line.
void BinhexGroup(ConstStringRef key, uint8_t* bytes, int32_t n) {
  if (ToDisk_TextFile) {
    // The group's text is made first and appended whole: appending it a
    // pair at a time measured the line again for every pair.
    char text[2 * BytesPerLine_TextFile + 3];
    int32_t length = 0;
    text[length++] = Quote;
    for (int32_t i = 0; i < n; ++i) {
      text[length++] = char((bytes[i] & 15) + 32);
      text[length++] = char((bytes[i] >> 4) + 32);
    }
    text[length++] = Quote;
    text[length] = 0;
    StartLine(key, " ");
    if (Append(key, ConstStringRef(text, length)))
      WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos))
    return;
  if (Line_TextFile[pos] != Quote) {
    QuoteNotFound_TextFile(key);
    return;
  }
  ++pos;
  int32_t end = LineEnd();
  if (end > pos && Line_TextFile[end - 1] == Quote)
    --end;
  // A line shorter than its group would read the closing quote and the line's
  // end as data.
  if (end - pos < 2 * n) {
    EncodingError_TextFile(key);
    return;
  }
  uint8_t group[BytesPerLine_TextFile];
  for (int32_t i = 0; i < n; ++i) {
    const auto first = uint8_t(Line_TextFile[pos + 2 * i]);
    const auto second = uint8_t(Line_TextFile[pos + 2 * i + 1]);
    if (first < 32) {
      EncodingError_TextFile(key);
      return;
    }
    group[i] = uint8_t(first + 16 * second - 32);
  }
  std::memcpy(bytes, group, std::size_t(n));
}

void ByteArrayGroup(ConstStringRef key, uint8_t* bytes, int32_t n) {
  if (ToDisk_TextFile) {
    // As for a byte block: the numbers are made first and appended whole.
    char text[4 * BytesPerLine_TextFile + 1];
    int32_t length = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) text[length++] = ',';
      const uint8_t b = bytes[i];
      if (b >= 100) text[length++] = char('0' + b / 100);
      if (b >= 10) text[length++] = char('0' + b / 10 % 10);
      text[length++] = char('0' + b % 10);
    }
    text[length] = 0;
    StartLine(key, " ");
    if (Append(key, ConstStringRef(text, length)))
      WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos))
    return;
  uint8_t group[BytesPerLine_TextFile];
  const ConstStringRef line(Line_TextFile, LineCapacity_TextFile - 1);
  for (int32_t i = 0; i < n; ++i) {
    int32_t value = 0;
    if (!Integer_EncodeNext(line, pos, value)) {
      EncodingError_TextFile(key);
      return;
    }
    group[i] = uint8_t(value);
    if (Line_TextFile[pos] != 0) ++pos;  // the separator
  }
  std::memcpy(bytes, group, std::size_t(n));
}

// Byte blocks and byte arrays: groups of 32 bytes, numbered keys when there is
// more than one group; a missing group keeps its bytes and the others their places.
void ProcessGroups(ConstStringRef key, void* address, int32_t count,
                   void (*group)(ConstStringRef, uint8_t*, int32_t)) {
  if (!Active() || address == nullptr || count < 1)
    return;
  auto* bytes = static_cast<uint8_t*>(address);
  if (count <= BytesPerLine_TextFile) {
    group(key, bytes, count);
    return;
  }
  char numbered[KeyCapacity_TextFile];
  for (int32_t offset = 0, k = 1; offset < count && Active();
       offset += BytesPerLine_TextFile, ++k) {
    const int32_t n = count - offset < BytesPerLine_TextFile ? count - offset
                                                             : BytesPerLine_TextFile;
    FormKey(key, k, numbered);
    group(ConstStringRef(numbered), bytes + offset, n);
  }
}

}  // namespace

void InitVariables_TextFile(ByteFile& file, bool toDisk) {
  ForgetGathered();
  Ahead.Forget();
  Keys.Forget();
  CrcAhead.Forget();
  FileHandlePtr_TextFile = &file;
  ToDisk_TextFile = toDisk;
  ErrorNumber_TextFile = 0;
  ID_NotFound_TextFile = 0;
  IndexBase_TextFile = 0;
}

bool OpenForWriting_TextFile(ConstStringRef name, ByteFile& file) {
  file.reference = -1;
  file.cipherContext = nullptr;
  file.mode = 0;
  file.open = false;
  if (temporaryOpen) {
    // One pass at a time: a pass that was never finished is abandoned, so that
    // its file neither lingers nor blocks every later save.
    Close_SysFiles(temporaryReference);
    Delete_SysFiles(temporaryPath);
    temporaryOpen = false;
  }
  ForgetGathered();
  Ahead.Forget();
  Keys.Forget();
  CrcAhead.Forget();
  if (!FullPath_IOBase(name, targetPath))
    return false;
  int16_t reference = -1;
  Result_IOBase = CreateTemporary_SysFiles(targetPath, temporaryPath, 255, reference);
  if (Result_IOBase != NoError_IOBase)
    return false;
  file.reference = reference;
  file.mode = WriteMode_TextFile;
  file.open = true;
  temporaryOpen = true;
  temporaryReference = reference;
  return true;
}

bool FinishWriting_TextFile(ByteFile& file, bool keep) {
  if (!temporaryOpen || !file.open) {
    Result_IOBase = NotOpen_IOBase;
    return false;
  }
  temporaryOpen = false;
  if (keep && FileHandlePtr_TextFile == &file) FlushLines_TextFile();
  ForgetGathered();
  const bool replace = keep && ErrorNumber_TextFile == 0;
  int16_t result = replace ? Flush_SysFiles(file.reference) : NoError_IOBase;
  if (!Close_IOBytes(file) && result == NoError_IOBase)
    result = Result_IOBase;
  if (replace && result == NoError_IOBase) {
    result = ReplaceFile_SysFiles(temporaryPath, targetPath);
    if (result == NoError_IOBase) {
      Result_IOBase = NoError_IOBase;
      return true;
    }
  }
  Delete_SysFiles(temporaryPath);
  Result_IOBase = result;
  return false;
}

void WriteLine_TextFile() {
  if (!Active())
    return;
  Ahead.Forget();
  Keys.Forget();
  int32_t count = Length_Strings(Line_TextFile);
  if (gathering) {
    char end[3];
    int32_t endCount = 0;
    LineEndMode_To_LineEndChars_IOBase(end, endCount);
    gathered.insert(gathered.end(), Line_TextFile, Line_TextFile + count);
    gathered.insert(gathered.end(), end, end + endCount);
    if (gathered.size() >= GatherBytes) FlushLines_TextFile();
    return;
  }
  if (!WriteLine_IOBytes(*FileHandlePtr_TextFile, count, Line_TextFile))
    FileError(Result_IOBase != NoError_IOBase ? Result_IOBase : IOError_SysFiles);
}

void GatherLines_TextFile(bool on) {
  if (!on) FlushLines_TextFile();
  gathering = on;
}

bool FlushLines_TextFile() {
  if (gathered.empty()) return ErrorNumber_TextFile == 0;
  // Every gathered line was written before the pass's first error, as it
  // would have reached the file line by line; that error stays the pass's.
  if (FileHandlePtr_TextFile != nullptr) {
    int32_t count = int32_t(gathered.size());
    if ((!Write_IOBytes(*FileHandlePtr_TextFile, count, gathered.data()) ||
         count != int32_t(gathered.size())) &&
        ErrorNumber_TextFile == 0)
      FileError(Result_IOBase != NoError_IOBase ? Result_IOBase : IOError_SysFiles);
  }
  gathered.clear();
  return ErrorNumber_TextFile == 0;
}

bool FindLine_TextFile(ConstStringRef key, int32_t& position) {
  int32_t pos = 0;
  position = 0;
  if (!FindKeyLine(key, pos))
    return false;
  while (Line_TextFile[pos] == ' ') ++pos;
  if (Line_TextFile[pos] == 0) {
    NumberNotFound_TextFile(key);
    return false;
  }
  position = pos;
  return true;
}

uint32_t ComputeCRC_TextFile(ByteFile& file) {
  // The sum is of the file as it will be: the gathered lines are in it first.
  if (FileHandlePtr_TextFile == &file) FlushLines_TextFile();
  int32_t remembered = 0;
  if (!GetPosition_IOBytes(file, remembered)) {
    FileError(Result_IOBase);
    return 0;
  }
  // Lines are summed as they were always read: a line longer than the buffer
  // is summed in pieces, and empty lines and "CRC" lines are left out.
  uint32_t sum = 0;
  CrcAhead.Forget();  // in a writing pass the file has grown since
  for (int32_t at = 0;;) {
    int32_t count = 0;
    if (!CrcAhead.NextLine(file, at, crcLine, count, false)) {
      if (Result_IOBase != EndOfFile_IOBase)
        FileError(Result_IOBase);
      break;
    }
    if (count == 0 || (count >= 3 && std::strncmp(crcLine, "CRC", 3) == 0))
      continue;
    sum += LineSum(crcLine, count);
  }
  if (!SetPosition_IOBytes(file, 0, remembered))
    FileError(Result_IOBase);
  return sum;
}

void ProcessBool_TextFile(ConstStringRef key, bool& value) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    WriteField(key, value ? Text("TRUE") : Text("FALSE"), "  ");
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  const char c = Line_TextFile[pos];
  if (c == 'T' || c == 't')
    value = true;
  else if (c == 'F' || c == 'f')
    value = false;
  else
    EncodingError_TextFile(key);
}

void ProcessCard32_TextFile(ConstStringRef key, uint32_t& value) {
  if (!Active()) return;
  if (ToDisk_TextFile)
    WriteCardinal(key, value);
  else
    ReadScanned(key, Card32_EncodeNext, [&](uint32_t v) { value = v; });
}

void ProcessInt_TextFile(ConstStringRef key, int32_t& value) {
  ProcessInteger(key, value, Integer_EncodeNext, [&](int32_t v) { value = v; });
}

void ProcessInt32_TextFile(ConstStringRef key, int32_t& value) {
  ProcessInteger(key, value, Int32_EncodeNext, [&](int32_t v) { value = v; });
}

void ProcessInt16_TextFile(ConstStringRef key, int16_t& value) {
  ProcessInteger(key, value, Int16_EncodeNext, [&](int16_t v) { value = v; });
}

void ProcessSet16_TextFile(ConstStringRef key, uint16_t& value) {
  int16_t v = int16_t(value);
  ProcessInt16_TextFile(key, v);
  value = uint16_t(v);
}

void ProcessByte_TextFile(ConstStringRef key, int8_t& value) {
  ProcessInteger(key, value, Integer_EncodeNext, [&](int32_t v) { value = int8_t(uint8_t(uint32_t(v) & 0xFF)); });
}

void ProcessOrdOfChar_TextFile(ConstStringRef key, char& value) {
  ProcessInteger(key, uint8_t(value), Integer_EncodeNext, [&](int32_t v) { value = char(uint8_t(uint32_t(v) & 0xFF)); });
}

void ProcessChar_TextFile(ConstStringRef key, char& value) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    StartLine(key, " ");
    if (value == 0) {
      if (Append(key, "\"\"")) WriteLine_TextFile();
    } else if (NeedsEscape(value)) {
      if (AppendChar(key, Escape) && AppendChar(key, Quote) && AppendEscaped(key, value) &&
          AppendChar(key, Quote))
        WriteLine_TextFile();
    } else if (AppendChar(key, value)) {
      WriteLine_TextFile();
    }
    return;
  }
  int32_t wordEnd = 0;
  if (!FindKeyLine(key, wordEnd)) return;
  int32_t pos = wordEnd;
  while (Line_TextFile[pos] == ' ') ++pos;
  if (Line_TextFile[pos] == 0) {
    // The writer puts one blank between the key and the character, so a key
    // followed by two blanks (or more) holds a blank.
    if (pos - wordEnd >= 2) {
      value = ' ';
      return;
    }
    NumberNotFound_TextFile(key);
    return;
  }
  const int32_t end = LineEnd();
  if (Line_TextFile[pos] == Quote && Line_TextFile[pos + 1] == Quote) {
    value = 0;
  } else if (IsEscapedForm(pos, end)) {
    char decoded[2];
    int32_t count = 0;
    if (!DecodeEscaped(pos, end, decoded, 1, count) || count != 1) {
      EncodingError_TextFile(key);
      return;
    }
    value = decoded[0];
  } else {
    value = Line_TextFile[pos];
  }
}

void ProcessLongReal_TextFile(ConstStringRef key, double& value) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    char text[40] = {};
    Scientific_Decode(value, text, 16);
    WriteField(key, text);
    return;
  }
  ReadScanned(key, Real_EncodeNext, [&](double v) { value = v; });
}

void ProcessString_TextFile(ConstStringRef key, StringRef value) {
  if (!Active() || value.High < 0) return;
  if (ToDisk_TextFile) {
    const int32_t n = Length_Strings(value);
    bool escaped = false;
    for (int32_t i = 0; i < n; ++i)
      if (NeedsEscape(value.Chars[i])) escaped = true;
    StartLine(key, " ");
    if (escaped && !AppendChar(key, Escape)) return;
    if (!AppendChar(key, Quote)) return;
    if (escaped) {
      for (int32_t i = 0; i < n; ++i)
        if (!AppendEscaped(key, value.Chars[i])) return;
    } else if (!Append(key, Span(value.Chars, n))) {
      return;
    }
    if (AppendChar(key, Quote))
      WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindLine_TextFile(key, pos)) return;
  const int32_t end = LineEnd();
  if (IsEscapedForm(pos, end)) {
    int32_t count = 0;
    if (!DecodeEscaped(pos, end, value.Chars, value.High, count)) {
      EncodingError_TextFile(key);
      return;
    }
    return;
  }
  if (Line_TextFile[pos] != Quote) {
    QuoteNotFound_TextFile(key);
    return;
  }
  ++pos;
  // The closing quote is the line's last character; dropping it before the
  // value is cut to the variable keeps a quote that belongs to the value.
  int32_t last = end;
  if (last > pos && Line_TextFile[last - 1] == Quote) --last;
  int32_t n = last - pos;
  if (n > value.High) n = value.High;
  std::memcpy(value.Chars, Line_TextFile + pos, std::size_t(n));
  value.Chars[n] = 0;
}

void ProcessColor_TextFile(ConstStringRef key, uint16_t& red, uint16_t& green, uint16_t& blue) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    char text[32] = {};
    Cardinal_Decode(red, text, 0);
    Concat_Strings(text, ", ");
    Cardinal_Decode(green, text, 0);
    Concat_Strings(text, ", ");
    Cardinal_Decode(blue, text, 0);
    WriteField(key, text);
    return;
  }
  ReadNumber(key, [&](int32_t& pos) {
    const ConstStringRef line(Line_TextFile, LineCapacity_TextFile - 1);
    uint32_t v[3] = {};
    for (uint32_t& component : v) {
      if (!Cardinal_EncodeNext(line, pos, component)) return false;
      if (Line_TextFile[pos] != 0) ++pos;  // the separator
    }
    red = uint16_t(v[0]);
    green = uint16_t(v[1]);
    blue = uint16_t(v[2]);
    return true;
  });
}

void ProcessBinhex_TextFile(ConstStringRef key, void* address, int32_t count) {
  ProcessGroups(key, address, count, BinhexGroup);
}

void ProcessByteArray_TextFile(ConstStringRef key, void* address, int32_t count) {
  ProcessGroups(key, address, count, ByteArrayGroup);
}

bool ProcessCRC_TextFile(uint32_t& stored, uint32_t& computed) {
  if (!Active()) return false;
  computed = ComputeCRC_TextFile(*FileHandlePtr_TextFile);
  if (ErrorNumber_TextFile != 0) return false;
  if (ToDisk_TextFile) {
    stored = computed;
    ProcessCard32_TextFile("CRC", stored);
    return FlushLines_TextFile();
  }
  // A missing checksum line is reported but not counted with the fields.
  const int32_t notFound = ID_NotFound_TextFile;
  uint32_t value = stored;
  ProcessCard32_TextFile("CRC", value);
  const bool found = ID_NotFound_TextFile == notFound;
  ID_NotFound_TextFile = notFound;
  if (!found || ErrorNumber_TextFile != 0) return false;
  stored = value;
  return true;
}

void ProcessIndexedBool_TextFile(ConstStringRef name, bool& value, int32_t index) {
  AtIndex(name, index, ProcessBool_TextFile, value);
}

void ProcessIndexedInt32_TextFile(ConstStringRef name, int32_t& value, int32_t index) {
  AtIndex(name, index, ProcessInt32_TextFile, value);
}

void ProcessIndexedInt16_TextFile(ConstStringRef name, int16_t& value, int32_t index) {
  AtIndex(name, index, ProcessInt16_TextFile, value);
}

void ProcessIndexedSet16_TextFile(ConstStringRef name, uint16_t& value, int32_t index) {
  AtIndex(name, index, ProcessSet16_TextFile, value);
}

void ProcessIndexedByte_TextFile(ConstStringRef name, int8_t& value, int32_t index) {
  AtIndex(name, index, ProcessByte_TextFile, value);
}

void ProcessIndexedLongReal_TextFile(ConstStringRef name, double& value, int32_t index) {
  AtIndex(name, index, ProcessLongReal_TextFile, value);
}

void ProcessIndexedString_TextFile(ConstStringRef name, StringRef value, int32_t index) {
  AtIndex(name, index, ProcessString_TextFile, value);
}

void ProcessIndexedColor_TextFile(ConstStringRef name, uint16_t& red, uint16_t& green,
                                  uint16_t& blue, int32_t index) {
  AtIndex(name, index, ProcessColor_TextFile, red, green, blue);
}

void NumberNotFound_TextFile(ConstStringRef key) { FormatError(key, "\": number not found."); }

void QuoteNotFound_TextFile(ConstStringRef key) {
  FormatError(key, "\": starting quotes not found.");
}

void OutputOverflow_TextFile(ConstStringRef key) {
  FormatError(key, "\": output buffer overflow.");
}

void InputOverflow_TextFile(ConstStringRef key) {
  FormatError(key, "\": input buffer overflow.");
}

void EncodingError_TextFile(ConstStringRef key) { FormatError(key, "\": encoding error."); }
