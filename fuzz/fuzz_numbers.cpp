// The number readers: whole texts and numbers read one after the other.
#include "runtime/Encode.h"
#include "runtime/EncodeNext.h"
#include "runtime/EncodeUt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[128] = {};
  // Keeps one byte for the terminating NUL: a 200-byte input gives n = 127.
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  for (size_t i = 0; i < n; ++i) text[i] = char(data[i]);
  const ConstStringRef s(text, int32_t(n));
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  double x = 0.0;
  Integer_Encode(s, i32);
  Octal_Encode(s, u32);
  Real_Encode(s, x);
  Engineering_Encode(s, x);
  Set16_Encode(s, u16);
  // Each of the ten readers walks the same text from position 0.
  for (int32_t reader = 0; reader < 10; ++reader) {
    int32_t pos = 0;
    // At most 64 reads per reader, and only while pos is at most n.
    for (int32_t k = 0; k < 64 && pos <= int32_t(n); ++k) {
      const int32_t before = pos;
      bool more = false;
      switch (reader) {
        case 0: more = Integer_EncodeNext(s, pos, i32); break;
        case 1: more = Int32_EncodeNext(s, pos, i32); break;
        case 2: more = Int16_EncodeNext(s, pos, i16); break;
        case 3: more = Cardinal_EncodeNext(s, pos, u32); break;
        case 4: more = Card32_EncodeNext(s, pos, u32); break;
        case 5: more = Card16_EncodeNext(s, pos, u16); break;
        case 6: more = Real_EncodeNext(s, pos, x); break;
        case 7: more = Engineering_EncodeNext(s, pos, x); break;
        case 8: more = Set16_EncodeNext(s, pos, u16); break;
        default: more = Set32_EncodeNext(s, pos, u32); break;
      }
      // Stops on a failed read, and also when pos did not advance, so a reader that reports
      // success without consuming text cannot loop.
      if (!more || pos <= before) break;
    }
  }
  return 0;
}
