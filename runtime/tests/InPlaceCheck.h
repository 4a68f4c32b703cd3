#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

// A test fixture for the vector routines that may work in place: each case runs
// once into a separate array and once on a copy of its source as both source
// and destination, and the two results must be the same bytes.

struct InPlaceCase {
  const char* what;
  std::function<void(const void*, void*)> run;
  const void* source;
  std::size_t sourceBytes;  // of one source element
  std::size_t resultBytes;  // of one result element
};

inline void ExpectInPlaceMatchesSeparate(int32_t n, std::initializer_list<InPlaceCase> cases) {
  for (const InPlaceCase& c : cases) {
    std::vector<unsigned char> separate(std::size_t(n) * c.resultBytes);
    c.run(c.source, separate.data());
    std::vector<double> storage(std::size_t(n) + 1);  // room for the wider type, aligned
    std::memcpy(storage.data(), c.source, std::size_t(n) * c.sourceBytes);
    c.run(storage.data(), storage.data());
    EXPECT_EQ(std::memcmp(storage.data(), separate.data(), separate.size()), 0)
        << c.what << " n=" << n;
  }
}
