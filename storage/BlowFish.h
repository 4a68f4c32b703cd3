#pragma once
#include <cstdint>

// The Blowfish block cipher in ECB mode on a ready context, for the enciphered
// files of the byte-stream layer. Building a context from a key is not done here:
// nothing in the program holds a key, the files are handed a finished context.

// A context: the 18 words of the P-array, then the four S-boxes of 256 words each.
constexpr int32_t PWords_BlowFish = 18;
constexpr int32_t SBoxWords_BlowFish = 256;
constexpr int32_t ContextWords_BlowFish = PWords_BlowFish + 4 * SBoxWords_BlowFish;  // 1042
constexpr int32_t BlockSize_BlowFish = 8;

// En- or decipher the length DIV 8 whole blocks at the start of the buffer in
// place; the length MOD 8 bytes after them stay as they are. A block's left and
// right halves are its first and second four bytes in host byte order. false for
// a nil context (or a nil buffer with a length of a block or more).
bool Encipher_BlowFish(const void* context, void* buffer, int32_t length);
bool Decipher_BlowFish(const void* context, void* buffer, int32_t length);
