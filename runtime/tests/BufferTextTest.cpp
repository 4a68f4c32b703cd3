/*
 * Tests the line-oriented text buffer against its visible behaviour: appending and reading lines,
 * line lengths, the record cap that evicts the oldest lines, insertion, removal, replacement and
 * the modified flag. Each test holds a Heap guard, so it runs between an init and a shutdown of
 * the buffer module. The helpers write numbered lines "L1".."Ln" into a buffer and build the same
 * lines as a vector, so results compare with one EXPECT. SegmentBytes sums the buffer's segment
 * chain to check memory reuse and bounded growth. A randomized test replays every operation on a
 * plain vector model.
 */
#include "runtime/BufferText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Scope guard: the constructor initializes the buffer module and the destructor shuts it down when
// the test returns.
struct Heap {
  Heap() { InitModule_Buffer(); }
  ~Heap() { Shutdown_Buffer(); }
};

// Creating a text buffer under a name already in use returns the same descriptor emptied, as the
// last test checks.
BufferDescriptor* NewText(const char* name = "t") {
  return Create_Buffer(ConstStringRef(name, int32_t(std::strlen(name))), BufferOrganization::text);
}

// A 512-byte array is enough for every line these tests write, the longest being 40 characters.
std::string Line(BufferDescriptor* b, int32_t n) {
  char text[512];
  Get_BufferText(b, n, text);
  return text;
}

// Records are numbered from 1, and the count is read again on each pass of the loop.
std::vector<std::string> Lines(BufferDescriptor* b) {
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= RecordCount_BufferText(b); ++i) lines.push_back(Line(b, i));
  return lines;
}

// Passes the exact length, so no NUL or over-long count affects these lines.
void AppendNumbered(BufferDescriptor* b, int32_t from, int32_t to) {
  for (int32_t i = from; i <= to; ++i) {
    std::string s = "L" + std::to_string(i);
    AppendChars_BufferText(b, ConstStringRef(s.c_str(), int32_t(s.size())), int32_t(s.size()));
  }
}

std::vector<std::string> Numbered(int32_t from, int32_t to) {
  std::vector<std::string> lines;
  for (int32_t i = from; i <= to; ++i) lines.push_back("L" + std::to_string(i));
  return lines;
}

// Sums the sizes of all segments in the chain, which stands for the buffer's memory use.
int64_t SegmentBytes(BufferDescriptor* b) {
  int64_t total = 0;
  for (BufferSegment* s = b->segments; s != nullptr; s = s->next) total += s->size;
  return total;
}

TEST(BufferText, AppendGetAndLengths) {
  Heap heap;
  BufferDescriptor* b = NewText();
  EXPECT_EQ(RecordCount_BufferText(b), 0);
  // A zero maximum marks a buffer whose header has not been made yet; the first append creates it
  // with the 500000000 default checked below.
  EXPECT_EQ(GetMaxRecords_BufferText(b), 0);  // no header yet
  Append_BufferText(b, "first");
  Append_BufferText(b, "");
  AppendChars_BufferText(b, "abcdef", 3);
  const char withNul[] = {'x', '\0', 'y', 'z'};
  AppendChars_BufferText(b, withNul, 4);  // a line ends at its NUL
  // The count of 50 is larger than the 3-byte literal, but only "ab" is stored.
  AppendChars_BufferText(b, "ab", 50);    // never read past the array
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"first", "", "abc", "x", "ab"}));
  EXPECT_EQ(RecordLength_BufferText(b, 1), 5);
  EXPECT_EQ(RecordLength_BufferText(b, 2), 0);
  EXPECT_EQ(RecordLength_BufferText(b, 4), 1);
  // Record 0 and a record past the count both report length 0.
  EXPECT_EQ(RecordLength_BufferText(b, 0), 0);
  EXPECT_EQ(RecordLength_BufferText(b, 6), 0);
  EXPECT_EQ(GetMaxRecords_BufferText(b), 500000000);

  // A line longer than the array fills it without NUL.
  Append_BufferText(b, "123456");
  // The '#' fill shows which bytes Get writes and that no NUL follows.
  char small[5] = {'#', '#', '#', '#', '#'};
  Get_BufferText(b, 6, StringRef(small, 3));
  EXPECT_EQ(std::string(small, 5), "1234#");
  char exact[7];
  // Seven bytes hold the six characters plus the terminating NUL.
  Get_BufferText(b, 6, exact);
  EXPECT_EQ(std::string(exact), "123456");
  char out[8] = "stale";
  // Reading a record that does not exist clears the old contents to an empty string.
  Get_BufferText(b, 7, out);
  EXPECT_EQ(std::string(out), "");
}

TEST(BufferText, AnythingButATextBufferGivesNothing) {
  Heap heap;
  BufferDescriptor* heapBuffer = Create_Buffer("h", BufferOrganization::heap);
  BufferDescriptor* bare = NewText("bare");
  // A null pointer, a heap-organized buffer and a text buffer with no header must all read as
  // empty, and the mutating calls must leave them alone.
  for (BufferDescriptor* b : {static_cast<BufferDescriptor*>(nullptr), heapBuffer, bare}) {
    EXPECT_EQ(RecordCount_BufferText(b), 0);
    EXPECT_EQ(RecordLength_BufferText(b, 1), 0);
    EXPECT_EQ(GetMaxRecords_BufferText(b), 0);
    EXPECT_FALSE(Replace_BufferText(b, 1, "x"));
    char text[8] = "stale";
    Get_BufferText(b, 1, text);
    EXPECT_EQ(std::string(text), "");
    Remove_BufferText(b, 1, 1);
    SetModified_BufferText(b, true);
  }
  Append_BufferText(heapBuffer, "x");
  EXPECT_FALSE(Insert_BufferText(heapBuffer, 1, 1));
  // Neither the append nor the insert gave the heap buffer a text header, and the calls in the
  // loop left bare without one.
  EXPECT_EQ(heapBuffer->data, nullptr);
  EXPECT_EQ(bare->data, nullptr);
}

TEST(BufferText, AppendAtTheMaximumDropsTheOldestLine) {
  Heap heap;
  BufferDescriptor* b = NewText();
  SetMaxRecords_BufferText(b, 20000);
  AppendNumbered(b, 1, 20000);
  ASSERT_EQ(RecordCount_BufferText(b), 20000);
  AppendNumbered(b, 20001, 20001);
  EXPECT_EQ(RecordCount_BufferText(b), 20000);
  EXPECT_EQ(Line(b, 1), "L2");
  EXPECT_EQ(Line(b, 20000), "L20001");

  // Running at the cap for a long time keeps the lines in order and the
  // buffer's memory from growing.
  AppendNumbered(b, 20002, 40000);
  // After 40000 appends the segments have stopped growing, and 60000 more appends must reuse freed
  // space without adding bytes.
  int64_t settled = SegmentBytes(b);
  AppendNumbered(b, 40001, 100000);
  EXPECT_EQ(SegmentBytes(b), settled);
  EXPECT_EQ(RecordCount_BufferText(b), 20000);
  // Of the 100000 lines appended, only the newest 20000 (80001 to 100000) remain.
  EXPECT_EQ(Lines(b), Numbered(80001, 100000));
}

TEST(BufferText, MaximumRecords) {
  Heap heap;
  struct Case {
    int32_t set, expected;
  };
  // Values below 2 or above 500000000 fall back to 500000000, while 2 through 500000000 are kept
  // as given.
  const Case cases[] = {{0, 500000000}, {1, 500000000}, {600000000, 500000000}, {-5, 500000000},
                        {2, 2}, {20000, 20000}, {500000000, 500000000}};
  for (const Case& c : cases) {
    BufferDescriptor* b = NewText();
    SetMaxRecords_BufferText(b, c.set);
    EXPECT_EQ(GetMaxRecords_BufferText(b), c.expected) << c.set;
  }
  BufferDescriptor* b = NewText();
  AppendNumbered(b, 1, 100);
  SetMaxRecords_BufferText(b, 100);
  SetModified_BufferText(b, false);
  // Lowering the cap from 100 to 60 drops the 40 oldest lines and sets the modified flag again,
  // even though it was just cleared.
  SetMaxRecords_BufferText(b, 60);
  EXPECT_EQ(Lines(b), Numbered(41, 100));
  EXPECT_TRUE(static_cast<BufferTextHeader*>(b->data)->modified);
}

TEST(BufferText, InsertRules) {
  Heap heap;
  BufferDescriptor* b = NewText();
  AppendNumbered(b, 1, 5);
  // Valid positions run from 1 to count + 1; position 7 on five lines and position 0 are both
  // refused.
  EXPECT_FALSE(Insert_BufferText(b, 7, 1));  // beyond count + 1
  EXPECT_FALSE(Insert_BufferText(b, 0, 1));
  EXPECT_TRUE(Insert_BufferText(b, 1, 0));
  EXPECT_EQ(Lines(b), Numbered(1, 5));
  // Position count + 1 appends the empty line after L5.
  EXPECT_TRUE(Insert_BufferText(b, 6, 1));  // appends
  EXPECT_TRUE(Insert_BufferText(b, 2, 2));
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"L1", "", "", "L2", "L3", "L4", "L5", ""}));

  // A new buffer gets its header from the first insertion.
  BufferDescriptor* fresh = NewText("fresh");
  EXPECT_TRUE(Insert_BufferText(fresh, 1, 3));
  EXPECT_EQ(RecordCount_BufferText(fresh), 3);

  // On a full buffer the oldest lines make room, unless the insertion point
  // would go with them.
  BufferDescriptor* full = NewText("full");
  SetMaxRecords_BufferText(full, 10);
  AppendNumbered(full, 1, 10);
  // Two lines must go to make room for two, but position 3 minus one is 2, which is not greater
  // than 2, so the insertion point itself would be evicted and nothing changes.
  EXPECT_FALSE(Insert_BufferText(full, 3, 2));
  EXPECT_EQ(Lines(full), Numbered(1, 10));
  // At position 5, L1 and L2 are dropped and the two empty lines go in at what is now position 3.
  EXPECT_TRUE(Insert_BufferText(full, 5, 2));
  EXPECT_EQ(Lines(full), (std::vector<std::string>{"L3", "L4", "", "", "L5", "L6", "L7", "L8",
                                                   "L9", "L10"}));
}

TEST(BufferText, RemoveAndReplace) {
  Heap heap;
  BufferDescriptor* b = NewText();
  AppendNumbered(b, 1, 6);
  auto* header = static_cast<BufferTextHeader*>(b->data);
  EXPECT_FALSE(header->modified);
  Remove_BufferText(b, 7, 1);
  Remove_BufferText(b, 0, 1);
  // Removing from a row past the end, from row 0, or zero rows changes nothing and leaves modified
  // false.
  Remove_BufferText(b, 2, 0);
  EXPECT_EQ(Lines(b), Numbered(1, 6));
  EXPECT_FALSE(header->modified);
  // A count that runs past the end is cut to the lines that exist.
  Remove_BufferText(b, 5, 10);  // cut at the end
  EXPECT_EQ(Lines(b), Numbered(1, 4));
  EXPECT_TRUE(header->modified);
  Remove_BufferText(b, 2, 2);
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"L1", "L4"}));

  SetModified_BufferText(b, false);
  // Replacing a row that does not exist fails and does not touch the modified flag.
  EXPECT_FALSE(Replace_BufferText(b, 3, "x"));
  EXPECT_FALSE(Replace_BufferText(b, 0, "x"));
  EXPECT_FALSE(header->modified);
  EXPECT_TRUE(Replace_BufferText(b, 2, "a much longer line than before"));
  EXPECT_TRUE(Replace_BufferText(b, 1, ""));
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"", "a much longer line than before"}));
  EXPECT_EQ(RecordLength_BufferText(b, 1), 0);
  EXPECT_TRUE(header->modified);
}

TEST(BufferText, FreedLinesAreReused) {
  Heap heap;
  BufferDescriptor* b = NewText();
  for (int round = 0; round < 50; ++round) {
    AppendNumbered(b, 1, 2000);
    // Every other line grows longer, so the old line storage is freed before the whole buffer is
    // cleared.
    for (int32_t i = 1; i <= 2000; i += 2) Replace_BufferText(b, i, "replaced with a longer text");
    Remove_BufferText(b, 1, RecordCount_BufferText(b));
  }
  // Fifty rounds of 2000 lines fit in what the first round took.
  EXPECT_LE(SegmentBytes(b), 256 * 1024);
}

// Any sequence of operations leaves the same lines as a plain list does.
TEST(BufferText, MatchesAPlainListUnderRandomEdits) {
  Heap heap;
  BufferDescriptor* b = NewText();
  std::vector<std::string> model;
  int32_t maximum = 500000000;
  std::mt19937 rng(42);
  // Returns a value in the inclusive range [lo, hi].
  auto pick = [&](int32_t lo, int32_t hi) {
    return lo + int32_t(rng() % uint32_t(hi - lo + 1));
  };
  for (int step = 0; step < 40000; ++step) {
    int32_t count = int32_t(model.size());
    switch (pick(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        std::string s(std::size_t(pick(0, 40)), char('a' + step % 26));
        Append_BufferText(b, ConstStringRef(s.c_str(), int32_t(s.size())));
        // Mirrors the cap: at the maximum, the oldest line goes before the new one is added.
        if (int32_t(model.size()) >= maximum) model.erase(model.begin());
        model.push_back(s);
        break;
      }
      case 4:
      case 5: {
        int32_t p = pick(1, count + 1);
        // Every seventh step can ask for up to 600 lines, so insertions often run past the cap.
        int32_t n = pick(1, step % 7 == 0 ? 600 : 5);
        bool done = Insert_BufferText(b, p, n);
        bool expected = true;
        // Example: count 50, maximum 50, n 2: at p 3 the insert fails because p - 1 = 2; at p 5
        // the first two lines are dropped and the blanks go in at p 3.
        if (count + n > maximum) {
          if (p - 1 <= n) {
            expected = false;
          } else {
            model.erase(model.begin(), model.begin() + n);
            p -= n;
          }
        }
        EXPECT_EQ(done, expected);
        if (expected) model.insert(model.begin() + (p - 1), std::size_t(n), std::string());
        break;
      }
      case 6:
      case 7: {
        if (count == 0) break;
        int32_t p = pick(1, count);
        int32_t n = pick(1, 8);
        Remove_BufferText(b, p, n);
        // The removed range is cut at the end of the list, as the buffer cuts it.
        model.erase(model.begin() + (p - 1), model.begin() + std::min(count, p - 1 + n));
        break;
      }
      case 8: {
        if (count == 0) break;
        int32_t p = pick(1, count);
        std::string s = "r" + std::to_string(step);
        EXPECT_TRUE(Replace_BufferText(b, p, ConstStringRef(s.c_str(), int32_t(s.size()))));
        model[std::size_t(p - 1)] = s;
        break;
      }
      case 9: {
        // The cap changes only on steps divisible by 50, to a value from 50 to 600, and the model
        // drops the oldest lines beyond it.
        if (step % 50 != 0) break;
        maximum = pick(50, 600);
        SetMaxRecords_BufferText(b, maximum);
        if (int32_t(model.size()) > maximum) {
          model.erase(model.begin(), model.end() - maximum);
        }
        break;
      }
    }
    // The count is checked every step so a divergence shows where it began, and the full contents
    // are compared once at the end.
    ASSERT_EQ(RecordCount_BufferText(b), int32_t(model.size())) << "step " << step;
  }
  EXPECT_EQ(Lines(b), model);
}

TEST(BufferText, CreatingTheBufferAgainEmptiesIt) {
  Heap heap;
  BufferDescriptor* b = NewText();
  SetMaxRecords_BufferText(b, 10);
  AppendNumbered(b, 1, 5);
  EXPECT_EQ(NewText(), b);
  EXPECT_EQ(RecordCount_BufferText(b), 0);
  // Recreating the buffer discards the header too, so the maximum reads 0 until the next append
  // makes a new one with the default.
  EXPECT_EQ(GetMaxRecords_BufferText(b), 0);
  Append_BufferText(b, "again");
  EXPECT_EQ(Lines(b), std::vector<std::string>{"again"});
  EXPECT_EQ(GetMaxRecords_BufferText(b), 500000000);
}

}  // namespace
