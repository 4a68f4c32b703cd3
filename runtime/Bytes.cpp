/*
 * Provides the three families of field conversions between a record's file image at BasePtr_Bytes
 * and its fields in memory, and the function pointers through which record converters call
 * whichever family InitProcs_Bytes last chose. Each family member takes a byte offset into the
 * image: Slot turns it into an address, and the templates CopyIn, SwapIn and PackOut move single
 * values while SwapElements moves arrays. InitProcs_Bytes has to run with the image's base before
 * a converter's calls, since every offset is relative to it. The remaining functions are
 * byte-array utilities on plain addresses that do not use the base.
 */
#include "runtime/Bytes.h"

#include <cstddef>
#include <cstring>

// Every move goes through memcpy: file slots sit at any byte offset, so a
// field is never read or written through a misaligned pointer, and a real's
// bits pass unchanged (no floating-point load that could alter a NaN).

static_assert(sizeof(bool) == 1, "a Boolean field is one byte in memory and in files");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "REAL and LONGREAL are IEEE single and double");

// Null until InitProcs_Bytes is given an image, so a conversion call made before that addresses
// from null.
uint8_t* BasePtr_Bytes = nullptr;

// Start in copy mode so that a stray call before InitModule_Bytes never jumps
// through a null procedure.
void (*ProcessChar_Bytes)(uint32_t, char&) = CopyChar_Bytes;
void (*ProcessBool_Bytes)(uint32_t, bool&) = CopyBool_Bytes;
void (*ProcessByte_Bytes)(uint32_t, uint8_t&) = CopyByte_Bytes;
void (*ProcessSet16_Bytes)(uint32_t, uint16_t&) = CopySet16_Bytes;
void (*ProcessInt16_Bytes)(uint32_t, int16_t&) = CopyInt16_Bytes;
void (*ProcessCard16_Bytes)(uint32_t, uint16_t&) = CopyCard16_Bytes;
void (*ProcessWord16_Bytes)(uint32_t, uint16_t&) = CopyWord16_Bytes;
void (*ProcessInt32_Bytes)(uint32_t, int32_t&) = CopyInt32_Bytes;
void (*ProcessCard32_Bytes)(uint32_t, uint32_t&) = CopyCard32_Bytes;
void (*ProcessSReal_Bytes)(uint32_t, float&) = CopySReal_Bytes;
void (*ProcessLReal_Bytes)(uint32_t, double&) = CopyLReal_Bytes;
void (*ProcessSToLReal_Bytes)(uint32_t, double&) = CopySToLReal_Bytes;
void (*ProcessPoly8_Bytes)(uint32_t, void*, int32_t) = CopyBytes8_Bytes;
void (*ProcessPoly16_Bytes)(uint32_t, void*, int32_t) = CopyBytes16_Bytes;
void (*ProcessPoly32_Bytes)(uint32_t, void*, int32_t) = CopyBytes32_Bytes;
void (*ProcessPoly64_Bytes)(uint32_t, void*, int32_t) = CopyBytes64_Bytes;
void (*ProcessSToLReals_Bytes)(uint32_t, double*, int32_t) = CopySToLReals_Bytes;

namespace {

// Compiler builtins reverse the byte order of the word, e.g. 0x1234 becomes 0x3412.
inline uint16_t Reversed(uint16_t x) { return __builtin_bswap16(x); }
inline uint32_t Reversed(uint32_t x) { return __builtin_bswap32(x); }
inline uint64_t Reversed(uint64_t x) { return __builtin_bswap64(x); }

// Maps a byte width to the unsigned integer of that width, so floats and doubles are reversed as
// integer bits; any other width fails to compile.
template <std::size_t W> struct WordOf;
template <> struct WordOf<2> { using Type = uint16_t; };
template <> struct WordOf<4> { using Type = uint32_t; };
template <> struct WordOf<8> { using Type = uint64_t; };

// No range check: the caller's offset plus the field size must stay inside the image.
inline uint8_t* Slot(uint32_t offset) { return BasePtr_Bytes + offset; }

template <class T>
inline void CopyIn(uint32_t offset, T& field) {
  std::memcpy(&field, Slot(offset), sizeof(T));
}

template <class T>
inline void SwapIn(uint32_t offset, T& field) {
  // The field's bytes are assembled in an integer and only then copied into the field, so a real
  // never passes through a floating-point register before its bytes are in order.
  typename WordOf<sizeof(T)>::Type w;
  std::memcpy(&w, Slot(offset), sizeof w);
  w = Reversed(w);
  std::memcpy(&field, &w, sizeof w);
}

template <class T>
inline void PackOut(uint32_t offset, const T& field) {
  std::memcpy(Slot(offset), &field, sizeof(T));
}

// Byte-reverses n elements of W bytes from src to dst. Runs backwards when
// dst starts inside the source range after src, so that no element is
// overwritten before it has been read; equal or disjoint ranges run forwards.
template <std::size_t W>
void SwapElements(const void* src, void* dst, std::size_t n) {
  using Word = typename WordOf<W>::Type;
  const auto* s = static_cast<const uint8_t*>(src);
  auto* d = static_cast<uint8_t*>(dst);
  const auto sa = reinterpret_cast<std::uintptr_t>(s);
  const auto da = reinterpret_cast<std::uintptr_t>(d);
  // Overlap test, e.g. src at 100 with n = 3 and W = 4 covers 100..111; dst at 104 lies inside, so
  // the loop runs from element 2 down and reads 104..107 before overwriting it. Going forwards,
  // element 0 would be written over element 1 before it was read.
  if (da > sa && da < sa + n * W) {
    for (std::size_t i = n; i-- > 0;) {
      Word w;
      std::memcpy(&w, s + i * W, W);
      w = Reversed(w);
      std::memcpy(d + i * W, &w, W);
    }
  } else {
    // Each element is read whole into w before its slot is written, so src = dst reverses in
    // place.
    for (std::size_t i = 0; i < n; ++i) {
      Word w;
      std::memcpy(&w, s + i * W, W);
      w = Reversed(w);
      std::memcpy(d + i * W, &w, W);
    }
  }
}

template <std::size_t W>
inline void SwapArrayChecked(const void* src, void* dst, int32_t n) {
  // Both addresses must be non-null and the count positive.
  if (src == nullptr || dst == nullptr || n < 1) return;
  SwapElements<W>(src, dst, static_cast<std::size_t>(n));
}

// Callers pass only non-negative counts or indices, so the cast to size_t cannot wrap.
inline std::size_t ByteCount(int32_t n, std::size_t width) {
  return static_cast<std::size_t>(n) * width;
}

// Reads 4 bytes as an integer, reverses them when asked, then reinterprets the bits as a float;
// the caller widens it to double.
inline float SingleAt(const uint8_t* p, bool reversed) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  if (reversed) w = Reversed(w);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

inline void PutSingle(uint8_t* p, double x) {
  // IEEE narrowing: nearest single, overflow to an infinity, NaN stays NaN.
  const float f = static_cast<float>(x);
  std::memcpy(p, &f, 4);
}

}  // namespace

// Mode 1 reverses only multi-byte values; chars, Booleans, bytes and Poly8 stay with the copy
// members. Mode 2 sets the single-to-double slots to the narrowing pack members. Mode 0 and every
// other value select copy.
void InitProcs_Bytes(void* base, RecordConversionMode mode) {
  BasePtr_Bytes = static_cast<uint8_t*>(base);
  switch (mode) {
    case 1:
      ProcessChar_Bytes = CopyChar_Bytes;
      ProcessBool_Bytes = CopyBool_Bytes;
      ProcessByte_Bytes = CopyByte_Bytes;
      ProcessSet16_Bytes = SwapSet16_Bytes;
      ProcessInt16_Bytes = SwapInt16_Bytes;
      ProcessCard16_Bytes = SwapCard16_Bytes;
      ProcessWord16_Bytes = SwapWord16_Bytes;
      ProcessInt32_Bytes = SwapInt32_Bytes;
      ProcessCard32_Bytes = SwapCard32_Bytes;
      ProcessSReal_Bytes = SwapSReal_Bytes;
      ProcessLReal_Bytes = SwapLReal_Bytes;
      ProcessSToLReal_Bytes = SwapSToLReal_Bytes;
      ProcessPoly8_Bytes = CopyBytes8_Bytes;
      ProcessPoly16_Bytes = SwapBytes16_Bytes;
      ProcessPoly32_Bytes = SwapBytes32_Bytes;
      ProcessPoly64_Bytes = SwapBytes64_Bytes;
      ProcessSToLReals_Bytes = SwapSToLReals_Bytes;
      break;
    case 2:
      ProcessChar_Bytes = PackChar_Bytes;
      ProcessBool_Bytes = PackBool_Bytes;
      ProcessByte_Bytes = PackByte_Bytes;
      ProcessSet16_Bytes = PackSet16_Bytes;
      ProcessInt16_Bytes = PackInt16_Bytes;
      ProcessCard16_Bytes = PackCard16_Bytes;
      ProcessWord16_Bytes = PackWord16_Bytes;
      ProcessInt32_Bytes = PackInt32_Bytes;
      ProcessCard32_Bytes = PackCard32_Bytes;
      ProcessSReal_Bytes = PackSReal_Bytes;
      ProcessLReal_Bytes = PackLReal_Bytes;
      ProcessSToLReal_Bytes = PackLToSReal_Bytes;
      ProcessPoly8_Bytes = PackBytes8_Bytes;
      ProcessPoly16_Bytes = PackBytes16_Bytes;
      ProcessPoly32_Bytes = PackBytes32_Bytes;
      ProcessPoly64_Bytes = PackBytes64_Bytes;
      ProcessSToLReals_Bytes = PackLToSReals_Bytes;
      break;
    default:
      ProcessChar_Bytes = CopyChar_Bytes;
      ProcessBool_Bytes = CopyBool_Bytes;
      ProcessByte_Bytes = CopyByte_Bytes;
      ProcessSet16_Bytes = CopySet16_Bytes;
      ProcessInt16_Bytes = CopyInt16_Bytes;
      ProcessCard16_Bytes = CopyCard16_Bytes;
      ProcessWord16_Bytes = CopyWord16_Bytes;
      ProcessInt32_Bytes = CopyInt32_Bytes;
      ProcessCard32_Bytes = CopyCard32_Bytes;
      ProcessSReal_Bytes = CopySReal_Bytes;
      ProcessLReal_Bytes = CopyLReal_Bytes;
      ProcessSToLReal_Bytes = CopySToLReal_Bytes;
      ProcessPoly8_Bytes = CopyBytes8_Bytes;
      ProcessPoly16_Bytes = CopyBytes16_Bytes;
      ProcessPoly32_Bytes = CopyBytes32_Bytes;
      ProcessPoly64_Bytes = CopyBytes64_Bytes;
      ProcessSToLReals_Bytes = CopySToLReals_Bytes;
      break;
  }
}

// Leaves BasePtr_Bytes null; a real image must be set with InitProcs_Bytes before any field is
// converted.
void InitModule_Bytes() { InitProcs_Bytes(nullptr, 0); }

// One-byte values: the same in every byte order.
void CopyChar_Bytes(uint32_t offset, char& field) { CopyIn(offset, field); }
void PackChar_Bytes(uint32_t offset, char& field) { PackOut(offset, field); }
// A single byte needs no memcpy, since it cannot be misaligned.
void CopyByte_Bytes(uint32_t offset, uint8_t& field) { field = *Slot(offset); }
void PackByte_Bytes(uint32_t offset, uint8_t& field) { *Slot(offset) = field; }

// A file byte other than 0 and 1 must not land in a bool as it stands (its
// value would be undefined): any non-zero byte reads as TRUE, and TRUE is
// always written as 1.
void CopyBool_Bytes(uint32_t offset, bool& field) { field = *Slot(offset) != 0; }
// The bool's storage byte is read rather than its value, so a bool holding any non-zero byte is
// still written as 1.
void PackBool_Bytes(uint32_t offset, bool& field) {
  uint8_t b;
  std::memcpy(&b, &field, 1);
  *Slot(offset) = b != 0 ? 1 : 0;
}

void CopySet16_Bytes(uint32_t offset, uint16_t& field) { CopyIn(offset, field); }
void SwapSet16_Bytes(uint32_t offset, uint16_t& field) { SwapIn(offset, field); }
void PackSet16_Bytes(uint32_t offset, uint16_t& field) { PackOut(offset, field); }
void CopyInt16_Bytes(uint32_t offset, int16_t& field) { CopyIn(offset, field); }
void SwapInt16_Bytes(uint32_t offset, int16_t& field) { SwapIn(offset, field); }
void PackInt16_Bytes(uint32_t offset, int16_t& field) { PackOut(offset, field); }
void CopyCard16_Bytes(uint32_t offset, uint16_t& field) { CopyIn(offset, field); }
void SwapCard16_Bytes(uint32_t offset, uint16_t& field) { SwapIn(offset, field); }
void PackCard16_Bytes(uint32_t offset, uint16_t& field) { PackOut(offset, field); }
void CopyWord16_Bytes(uint32_t offset, uint16_t& field) { CopyIn(offset, field); }
void SwapWord16_Bytes(uint32_t offset, uint16_t& field) { SwapIn(offset, field); }
void PackWord16_Bytes(uint32_t offset, uint16_t& field) { PackOut(offset, field); }

void CopyInt32_Bytes(uint32_t offset, int32_t& field) { CopyIn(offset, field); }
void SwapInt32_Bytes(uint32_t offset, int32_t& field) { SwapIn(offset, field); }
void PackInt32_Bytes(uint32_t offset, int32_t& field) { PackOut(offset, field); }
void CopyCard32_Bytes(uint32_t offset, uint32_t& field) { CopyIn(offset, field); }
void SwapCard32_Bytes(uint32_t offset, uint32_t& field) { SwapIn(offset, field); }
void PackCard32_Bytes(uint32_t offset, uint32_t& field) { PackOut(offset, field); }
void CopySReal_Bytes(uint32_t offset, float& field) { CopyIn(offset, field); }
void SwapSReal_Bytes(uint32_t offset, float& field) { SwapIn(offset, field); }
void PackSReal_Bytes(uint32_t offset, float& field) { PackOut(offset, field); }
void CopyLReal_Bytes(uint32_t offset, double& field) { CopyIn(offset, field); }
void SwapLReal_Bytes(uint32_t offset, double& field) { SwapIn(offset, field); }
void PackLReal_Bytes(uint32_t offset, double& field) { PackOut(offset, field); }

// The single's value is widened exactly to double; only a signalling NaN comes out changed.
void CopySToLReal_Bytes(uint32_t offset, double& field) { field = SingleAt(Slot(offset), false); }
void SwapSToLReal_Bytes(uint32_t offset, double& field) { field = SingleAt(Slot(offset), true); }
void PackLToSReal_Bytes(uint32_t offset, double& field) { PutSingle(Slot(offset), field); }

// memmove, so an overlap between image and field still copies correctly.
void CopyBytes8_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(first, Slot(offset), ByteCount(n, 1));
}
void PackBytes8_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(Slot(offset), first, ByteCount(n, 1));
}
void CopyBytes16_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(first, Slot(offset), ByteCount(n, 2));
}
// Reads the n elements from the image and writes them reversed into the field array; SwapElements
// handles the direction if the two overlap.
void SwapBytes16_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  SwapElements<2>(Slot(offset), first, static_cast<std::size_t>(n));
}
void PackBytes16_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(Slot(offset), first, ByteCount(n, 2));
}
void CopyBytes32_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(first, Slot(offset), ByteCount(n, 4));
}
void SwapBytes32_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  SwapElements<4>(Slot(offset), first, static_cast<std::size_t>(n));
}
void PackBytes32_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(Slot(offset), first, ByteCount(n, 4));
}
void CopyBytes64_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(first, Slot(offset), ByteCount(n, 8));
}
void SwapBytes64_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  SwapElements<8>(Slot(offset), first, static_cast<std::size_t>(n));
}
void PackBytes64_Bytes(uint32_t offset, void* first, int32_t n) {
  if (n < 1) return;
  std::memmove(Slot(offset), first, ByteCount(n, 8));
}

// No explicit count check: for n < 1 the loop does not run. The file steps 4 bytes per element,
// memory 8.
void CopySToLReals_Bytes(uint32_t offset, double* first, int32_t n) {
  const uint8_t* p = Slot(offset);
  for (int32_t i = 0; i < n; ++i) first[i] = SingleAt(p + ByteCount(i, 4), false);
}
void SwapSToLReals_Bytes(uint32_t offset, double* first, int32_t n) {
  const uint8_t* p = Slot(offset);
  for (int32_t i = 0; i < n; ++i) first[i] = SingleAt(p + ByteCount(i, 4), true);
}
// Each double is rounded to the nearest single before its 4 bytes go into the image.
void PackLToSReals_Bytes(uint32_t offset, double* first, int32_t n) {
  uint8_t* p = Slot(offset);
  for (int32_t i = 0; i < n; ++i) PutSingle(p + ByteCount(i, 4), first[i]);
}

bool Equal_Bytes(const void* a, const void* b, int32_t n) {
  // The null check comes first, so a null address gives false even for n = 0.
  if (a == nullptr || b == nullptr) return false;
  if (n <= 0) return true;
  return std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
}

void SetArray_Bytes(void* adr, int32_t n, uint8_t value) {
  if (adr == nullptr || n < 1) return;
  std::memset(adr, value, static_cast<std::size_t>(n));
}

void CopyArray_Bytes(const void* src, void* dst, int32_t n) {
  // src = dst is skipped because the copy would change nothing.
  if (src == nullptr || dst == nullptr || src == dst || n < 1) return;
  std::memmove(dst, src, static_cast<std::size_t>(n));
}

void SwapByte2Array_Bytes(const void* src, void* dst, int32_t n) { SwapArrayChecked<2>(src, dst, n); }
void SwapByte4Array_Bytes(const void* src, void* dst, int32_t n) { SwapArrayChecked<4>(src, dst, n); }
void SwapByte8Array_Bytes(const void* src, void* dst, int32_t n) { SwapArrayChecked<8>(src, dst, n); }

// Other element sizes are ignored silently, with no error.
void SwapArray_Bytes(int32_t size, const void* src, void* dst, int32_t n) {
  switch (size) {
    case 2: SwapByte2Array_Bytes(src, dst, n); break;
    case 4: SwapByte4Array_Bytes(src, dst, n); break;
    case 8: SwapByte8Array_Bytes(src, dst, n); break;
    default: break;
  }
}

// Goes through the unsigned type so the reversal acts on the bits, e.g. SwappedInt32_Bytes(1)
// gives 16777216 (0x01000000).
int16_t SwappedInt16_Bytes(int16_t x) {
  return static_cast<int16_t>(Reversed(static_cast<uint16_t>(x)));
}
uint16_t SwappedSet16_Bytes(uint16_t x) { return Reversed(x); }
int32_t SwappedInt32_Bytes(int32_t x) {
  return static_cast<int32_t>(Reversed(static_cast<uint32_t>(x)));
}
uint32_t SwappedCard32_Bytes(uint32_t x) { return Reversed(x); }
