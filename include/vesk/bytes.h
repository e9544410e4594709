// Byte kernels: source bytes read as little-endian words, the scans that
// the token reader makes 16 or 64 bytes at a time, and short decimal
// numbers read as one word. Each kernel is written side by side with its
// plain rule, one byte at a time, which is what it means: a portable form
// on 64-bit words, and for the scans an SSE2 form. The reader picks one of
// the fast forms, and a test holds every form to agree with the rule.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::bytes {

static_assert(std::endian::native == std::endian::little, "source bytes are read as little-endian words");

// The eight bytes at p.
inline std::uint64_t load_word(const char* p)
{
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The masks of a word's lowest 0 to 8 bytes, by count: how a word read past
// the end of a text is cut to it, where the bytes after it are readable.
inline constexpr std::array<std::uint64_t, 9> LOW_BYTES = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 1; n < masks.size(); ++n) masks[n] = masks[n - 1] << 8 | 0xFF;
  return masks;
}();

// Bytes a chunk scan covers, and a newline scan.
inline constexpr std::size_t CHUNK = 16;
inline constexpr std::size_t SPAN = 64;

// Where the blanks and the token ends of a chunk are: bit k for its byte k.
struct ChunkBits {
  std::uint32_t blanks;  // space or tab
  std::uint32_t stops;   // a blank, a NUL or a newline: what ends a token
};

namespace plain {

inline bool is_blank(char c)
{
  return c == ' ' || c == '\t';
}

inline char upper(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Bit k set where p[k] is a newline, for the SPAN bytes at p.
inline std::uint64_t newlines_in_span(const char* p)
{
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < SPAN; ++k) bits |= std::uint64_t{p[k] == '\n'} << k;
  return bits;
}

// Copies the CHUNK bytes at `from` to `to`, a to z upper-cased, and tells
// where their blanks and stops are.
inline ChunkBits scan_chunk(const char* from, char* to)
{
  ChunkBits bits{0, 0};
  for (std::size_t k = 0; k < CHUNK; ++k) {
    char c = from[k];
    to[k] = upper(c);
    bits.blanks |= std::uint32_t{is_blank(c)} << k;
    bits.stops |= std::uint32_t{is_blank(c) || c == '\0' || c == '\n'} << k;
  }
  return bits;
}

// The first newline in [from, limit) of b, or limit.
inline std::size_t newline_before(const char* b, std::size_t from, std::size_t limit)
{
  while (from < limit && b[from] != '\n') ++from;
  return from;
}

// The first of the CHUNK bytes at p that is no blank, or CHUNK - 1 if none
// of the first CHUNK - 1 is one.
inline std::size_t first_non_blank(const char* p)
{
  std::size_t i = 0;
  while (i < CHUNK - 1 && is_blank(p[i])) ++i;
  return i;
}

// The value of the n decimal digits at p, 1 to 8 of them, or -1 if any of
// those bytes is no digit.
inline std::int64_t short_decimal(const char* p, std::size_t n)
{
  std::int64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

}  // namespace plain

namespace portable {

inline constexpr std::uint64_t ONES = 0x0101010101010101U;
inline constexpr std::uint64_t HIGHS = 0x8080808080808080U;

// High bits of the nonzero bytes of w; exact for every byte.
inline std::uint64_t nonzero_bytes(std::uint64_t w)
{
  return (((w & ~HIGHS) + ~HIGHS) | w) & HIGHS;
}

// High bits of the bytes of w that equal c.
inline std::uint64_t bytes_equal(std::uint64_t w, char c)
{
  return ~nonzero_bytes(w ^ (ONES * static_cast<unsigned char>(c))) & HIGHS;
}

// Eight flags in the high bits of a word's bytes, gathered into eight
// adjacent bits.
inline std::uint64_t gather_flags(std::uint64_t flags)
{
  return ((flags >> 7) * 0x0102040810204080U) >> 56;
}

inline std::uint64_t newlines_in_span(const char* p)
{
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < SPAN / 8; ++k) bits |= gather_flags(bytes_equal(load_word(p + 8 * k), '\n')) << (8 * k);
  return bits;
}

inline ChunkBits scan_chunk(const char* from, char* to)
{
  ChunkBits bits{0, 0};
  for (std::size_t k = 0; k < CHUNK; k += 8) {
    std::uint64_t w = load_word(from + k);
    // a to z are the bytes whose low seven bits reach 'a' but not 'z' + 1
    // and whose high bit is clear; each loses 0x20.
    std::uint64_t h = w & ~HIGHS;
    std::uint64_t lower = (h + ONES * (0x80 - 'a')) & ~(h + ONES * (0x80 - 'z' - 1)) & ~w & HIGHS;
    std::uint64_t upper = w ^ (lower >> 2);
    std::memcpy(to + k, &upper, sizeof upper);
    std::uint64_t blank = bytes_equal(w, ' ') | bytes_equal(w, '\t');
    std::uint64_t end = bytes_equal(w, '\0') | bytes_equal(w, '\n');
    bits.blanks |= static_cast<std::uint32_t>(gather_flags(blank) << k);
    bits.stops |= static_cast<std::uint32_t>(gather_flags(blank | end) << k);
  }
  return bits;
}

inline std::size_t newline_before(const char* b, std::size_t from, std::size_t limit)
{
  const void* lf = from < limit ? std::memchr(b + from, '\n', limit - from) : nullptr;
  return lf == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(lf) - b);
}

inline std::size_t first_non_blank(const char* p)
{
  std::uint64_t w0 = load_word(p);
  std::uint64_t w1 = load_word(p + 8);
  std::uint64_t o0 = ~(bytes_equal(w0, ' ') | bytes_equal(w0, '\t')) & HIGHS;
  std::uint64_t o1 = ~(bytes_equal(w1, ' ') | bytes_equal(w1, '\t')) & HIGHS;
  // Byte 15 counts as no blank, so that sixteen blanks give 15.
  o1 |= HIGHS << 56;
  return o0 != 0 ? static_cast<std::size_t>(std::countr_zero(o0)) / 8
                 : 8 + static_cast<std::size_t>(std::countr_zero(o1)) / 8;
}

// The digits are read as one word, 8 bytes from p, and moved to its top
// above bytes of "0", so that eight digits are always combined: in pairs,
// then fours, then eights.
inline std::int64_t short_decimal(const char* p, std::size_t n)
{
  constexpr std::uint64_t high_nibbles = 0xF0F0F0F0F0F0F0F0U;
  std::uint64_t w = load_word(p) << (64 - 8 * n) | (ONES * '0') >> (8 * n - 8) >> 8;
  // "0" to "9" are 0x30 to 0x39: the high nibble is 3 before and after adding 6.
  if ((w & high_nibbles) != ONES * 0x30 || ((w + ONES * 6) & high_nibbles) != ONES * 0x30) return -1;
  w = (w & ONES * 0x0F) * (10 << 8 | 1) >> 8;
  w = (w & 0x00FF00FF00FF00FFU) * (100 << 16 | 1) >> 16;
  return static_cast<std::int64_t>((w & 0x0000FFFF0000FFFFU) * (10000ULL << 32 | 1) >> 32);
}

}  // namespace portable

#if defined(__SSE2__)
namespace sse2 {

// The intrinsics take vector pointers; they read and write unaligned bytes.
inline __m128i load(const char* p)
{
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));  // NOLINT(*-reinterpret-cast)
}

inline __m128i equal(__m128i v, char c)
{
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

// One bit per byte, from the bytes' high bits.
inline std::uint32_t bits_of(__m128i flags)
{
  return static_cast<std::uint32_t>(_mm_movemask_epi8(flags));
}

inline std::uint32_t equal_bits(__m128i v, char c)
{
  return bits_of(equal(v, c));
}

inline std::uint64_t newlines_in_span(const char* p)
{
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < SPAN / CHUNK; ++k)
    bits |= std::uint64_t{equal_bits(load(p + CHUNK * k), '\n')} << (16 * k);
  return bits;
}

inline ChunkBits scan_chunk(const char* from, char* to)
{
  __m128i v = load(from);
  // Adding 0x1F takes a to z, and only them, to the 26 lowest signed bytes.
  __m128i lower = _mm_cmpgt_epi8(_mm_set1_epi8(-128 + 26), _mm_add_epi8(v, _mm_set1_epi8(0x80 - 'a')));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),  // NOLINT(*-reinterpret-cast)
                   _mm_xor_si128(v, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
  __m128i blank = _mm_or_si128(equal(v, ' '), equal(v, '\t'));
  __m128i end = _mm_or_si128(equal(v, '\0'), equal(v, '\n'));
  return {bits_of(blank), bits_of(_mm_or_si128(blank, end))};
}

inline std::size_t newline_before(const char* b, std::size_t from, std::size_t limit)
{
  for (std::size_t i = from; i < limit; i += CHUNK) {
    std::uint32_t bits = equal_bits(load(b + i), '\n');
    if (bits != 0) {
      std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
      return at < limit ? at : limit;
    }
  }
  return limit;
}

inline std::size_t first_non_blank(const char* p)
{
  __m128i v = load(p);
  std::uint32_t blanks = bits_of(_mm_or_si128(equal(v, ' '), equal(v, '\t')));
  return static_cast<std::size_t>(std::countr_zero(~blanks | 0x8000U));
}

}  // namespace sse2
#endif

}  // namespace vesk::bytes
