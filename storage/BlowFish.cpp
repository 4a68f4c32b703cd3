/*
 * Enciphers or deciphers 8-byte blocks in place with a 16-round Feistel network over a finished
 * context. Blocks walks the buffer, copies each block's two 32-bit halves out, hands them to
 * EncipherBlock or DecipherBlock, and copies them back. Both of those use F.
 */
#include "storage/BlowFish.h"

#include <cstring>

namespace {

struct Context {
  const uint32_t* P;
  const uint32_t* S1;
  const uint32_t* S2;
  const uint32_t* S3;
  const uint32_t* S4;
};

Context Split(const void* context)
{
  const uint32_t* words = static_cast<const uint32_t*>(context);
  // The S-boxes follow the 18 P words and are 256 words each, so S4 starts 18 + 768 words into the
  // context.
  const uint32_t* s = words + PWords_BlowFish;
  return Context{words, s, s + SBoxWords_BlowFish, s + 2 * SBoxWords_BlowFish,
                 s + 3 * SBoxWords_BlowFish};
}

inline uint32_t F(const Context& c, uint32_t x)
{
  // Each byte of x, high byte first, indexes its own S-box, and the additions wrap modulo 2^32.
  return ((c.S1[x >> 24] + c.S2[(x >> 16) & 255]) ^ c.S3[(x >> 8) & 255]) + c.S4[x & 255];
}

void EncipherBlock(const Context& c, uint32_t& left, uint32_t& right)
{
  uint32_t l = left;
  uint32_t r = right;
  for (int i = 0; i < 16; ++i) {
    l ^= c.P[i];
    r ^= F(c, l);
    const uint32_t t = l;
    l = r;
    r = t;
  }
  // Undo the last exchange, then whiten with the last two words.
  const uint32_t t = l;
  l = r;
  r = t;
  r ^= c.P[16];
  l ^= c.P[17];
  left = l;
  right = r;
}

void DecipherBlock(const Context& c, uint32_t& left, uint32_t& right)
{
  uint32_t l = left;
  uint32_t r = right;
  // Rounds use P[17] down to P[2], and the whitening uses P[1] and P[0], which is enciphering's
  // order reversed.
  for (int i = 17; i > 1; --i) {
    l ^= c.P[i];
    r ^= F(c, l);
    const uint32_t t = l;
    l = r;
    r = t;
  }
  const uint32_t t = l;
  l = r;
  r = t;
  r ^= c.P[1];
  l ^= c.P[0];
  left = l;
  right = r;
}

// The buffer may lie at any address, so the halves are copied, not cast.
template <void (*Block)(const Context&, uint32_t&, uint32_t&)>
bool Blocks(const void* context, void* buffer, int32_t length)
{
  if (context == nullptr)
    return false;
  // A length of 20 gives 2 blocks and leaves the last 4 bytes unchanged; a length below 8, or a
  // negative one, does nothing and succeeds.
  const int32_t blocks = length / BlockSize_BlowFish;
  if (blocks <= 0)
    return true;
  if (buffer == nullptr)
    return false;
  const Context c = Split(context);
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  for (int32_t b = 0; b < blocks; ++b, bytes += BlockSize_BlowFish) {
    uint32_t half[2];
    std::memcpy(half, bytes, sizeof half);
    Block(c, half[0], half[1]);
    std::memcpy(bytes, half, sizeof half);
  }
  return true;
}

}  // namespace

bool Encipher_BlowFish(const void* context, void* buffer, int32_t length)
{
  return Blocks<EncipherBlock>(context, buffer, length);
}

bool Decipher_BlowFish(const void* context, void* buffer, int32_t length)
{
  return Blocks<DecipherBlock>(context, buffer, length);
}
