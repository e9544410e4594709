// Source bytes read as little-endian words, the first byte in the lowest
// bits: how the token reader, the number reader and the symbol table test,
// convert and compare several bytes at once.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk {

static_assert(std::endian::native == std::endian::little, "source bytes are read as little-endian words");

// The eight bytes at p.
inline std::uint64_t load_word(const char* p)
{
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Bytes 0 to n - 1 of p as one word, the rest zero, read without leaving
// them: four to eight bytes as two halves that overlap in the middle, one to
// three as their first, middle and last byte.
inline std::uint64_t load_four_to_eight(const char* p, std::size_t n)
{
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::memcpy(&first, p, sizeof first);
  std::memcpy(&last, p + n - 4, sizeof last);
  return std::uint64_t{first} | std::uint64_t{last} << (8 * (n - 4));
}

inline std::uint64_t load_one_to_three(const char* p, std::size_t n)
{
  auto byte = [p](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])} << (8 * at); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// Likewise for one to eight bytes.
inline std::uint64_t load_short(const char* p, std::size_t n)
{
  return n >= 4 ? load_four_to_eight(p, n) : load_one_to_three(p, n);
}

// The masks of a word's lowest 0 to 8 bytes, by count: how a word read past
// the end of a text is cut to it, where the bytes after it are readable.
inline constexpr std::array<std::uint64_t, 9> LOW_BYTES = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 1; n < masks.size(); ++n) masks[n] = masks[n - 1] << 8 | 0xFF;
  return masks;
}();

}  // namespace vesk
