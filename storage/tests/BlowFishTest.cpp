#include "storage/BlowFish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Blowfish's initial P-array and S-boxes: the hexadecimal digits of pi after the
// point, eight to a word, as the fixture lists them.
std::vector<uint32_t> PiWords()
{
  std::ifstream in(QUORIX_TEST_DATA "/blowfish-pi.txt");
  std::vector<uint32_t> words;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string word;
    while (fields >> word)
      words.push_back(uint32_t(std::stoul(word, nullptr, 16)));
  }
  return words;
}

uint32_t BigEndianWord(const std::string& hex, size_t at) { return uint32_t(std::stoul(hex.substr(at, 8), nullptr, 16)); }

// The published key schedule. The program never builds a context from a key
// (contexts come ready), so it lives here: the published vectors are stated as
// key, clear text and cipher text.
std::vector<uint32_t> ContextFromKey(const std::string& keyHex)
{
  std::vector<uint8_t> key;
  for (size_t i = 0; i < keyHex.size(); i += 2)
    key.push_back(uint8_t(std::stoul(keyHex.substr(i, 2), nullptr, 16)));
  std::vector<uint32_t> context = PiWords();
  size_t k = 0;
  for (int i = 0; i < PWords_BlowFish; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b, k = (k + 1) % key.size())
      word = (word << 8) | key[k];
    context[size_t(i)] ^= word;
  }
  uint32_t block[2] = {0, 0};
  for (size_t i = 0; i < context.size(); i += 2) {
    EXPECT_TRUE(Encipher_BlowFish(context.data(), block, 8));
    context[i] = block[0];
    context[i + 1] = block[1];
  }
  return context;
}

}  // namespace

TEST(BlowFish, InitialStateIsPi)
{
  const std::vector<uint32_t> pi = PiWords();
  ASSERT_EQ(pi.size(), size_t(ContextWords_BlowFish));
  EXPECT_EQ(pi[0], 0x243F6A88u);
  EXPECT_EQ(pi[17], 0x8979FB1Bu);    // the last word of the P-array
  EXPECT_EQ(pi[18], 0xD1310BA6u);    // the first of the S-boxes
  EXPECT_EQ(pi[1041], 0x3AC372E6u);  // the last
}

TEST(BlowFish, PublishedVectors)
{
  struct Case {
    const char* key;
    const char* clear;
    const char* cipher;
  };
  // Eric Young's set of test vectors for Blowfish (ECB, 8-byte keys).
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
      {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
      {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
      {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
      {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
      {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
      {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
      {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
      {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
      {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
      {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
      {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
      {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
      {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
      {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
      {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
      {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
      {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
      {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
      {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
      {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
      {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
      {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
      {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> context = ContextFromKey(c.key);
    // The vectors write each half big-endian; the block holds them as words.
    uint32_t block[2] = {BigEndianWord(c.clear, 0), BigEndianWord(c.clear, 8)};
    ASSERT_TRUE(Encipher_BlowFish(context.data(), block, 8));
    EXPECT_EQ(block[0], BigEndianWord(c.cipher, 0)) << c.key << " " << c.clear;
    EXPECT_EQ(block[1], BigEndianWord(c.cipher, 8)) << c.key << " " << c.clear;
    ASSERT_TRUE(Decipher_BlowFish(context.data(), block, 8));
    EXPECT_EQ(block[0], BigEndianWord(c.clear, 0)) << c.key;
    EXPECT_EQ(block[1], BigEndianWord(c.clear, 8)) << c.key;
  }
}

TEST(BlowFish, WholeBlocksInPlaceWithoutChaining)
{
  const std::vector<uint32_t> context = ContextFromKey("0123456789ABCDEF");
  // Two equal blocks and a tail of 5, one byte off an aligned address.
  const std::string clear = "samesamesamesametail";
  char storage[32] = {};
  char* buffer = storage + 1;
  std::memcpy(buffer, clear.data(), 21);
  ASSERT_TRUE(Encipher_BlowFish(context.data(), buffer, 21));
  EXPECT_NE(std::string(buffer, 8), "samesame");
  EXPECT_EQ(std::string(buffer, 8), std::string(buffer + 8, 8));  // ECB: no chaining
  EXPECT_EQ(std::string(buffer + 16, 5), std::string("tail\0", 5));
  uint32_t aligned[2];
  std::memcpy(aligned, "samesame", 8);
  Encipher_BlowFish(context.data(), aligned, 8);
  EXPECT_EQ(std::memcmp(aligned, buffer, 8), 0);
  ASSERT_TRUE(Decipher_BlowFish(context.data(), buffer, 21));
  EXPECT_EQ(std::string(buffer, 21), std::string(clear.data(), 21));

  // Short lengths change nothing; a nil context is refused and changes nothing.
  char shortBuffer[8] = "abcdefg";
  EXPECT_TRUE(Encipher_BlowFish(context.data(), shortBuffer, 7));
  EXPECT_STREQ(shortBuffer, "abcdefg");
  char plain[9] = "abcdefgh";
  EXPECT_FALSE(Encipher_BlowFish(nullptr, plain, 8));
  EXPECT_FALSE(Decipher_BlowFish(nullptr, plain, 8));
  EXPECT_STREQ(plain, "abcdefgh");
}
