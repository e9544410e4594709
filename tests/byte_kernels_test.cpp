// The byte kernels: every fast form gives what its plain rule, one byte at
// a time, gives, on bytes that matter to the rules (blanks, tabs, newlines,
// NULs, CRs, a to z and their neighbours, bytes 128 to 255) and at every
// offset.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vesk/bytes.h"

namespace vesk {
namespace {

// Bytes drawn mostly from those the kernels tell apart.
std::vector<char> mixed_bytes(std::size_t size, std::uint32_t seed)
{
  const std::string interesting = std::string(" \t\n\r;#-09:/`az{@AZ[\x80\xff") + std::string(1, '\0');
  std::mt19937 random(seed);
  std::vector<char> bytes(size);
  for (char& c : bytes) {
    c = random() % 4 == 0 ? static_cast<char>(random()) : interesting[random() % interesting.size()];
  }
  return bytes;
}

// Runs of a single byte, the shape where a word-wide test most easily errs.
std::vector<std::vector<char>> uniform_spans()
{
  std::vector<std::vector<char>> spans;
  for (char c : {' ', '\t', '\n', '\0', 'a', 'z', '`', '{', '\xff'}) spans.emplace_back(2 * bytes::SPAN, c);
  return spans;
}

template <typename Check>
void for_every_window(Check check)
{
  for (std::uint32_t seed = 1; seed <= 40; ++seed) check(mixed_bytes(2 * bytes::SPAN, seed));
  for (const std::vector<char>& span : uniform_spans()) check(span);
}

TEST(ByteKernels, NewlinesInSpan)
{
  for_every_window([](const std::vector<char>& b) {
    for (std::size_t at = 0; at < bytes::SPAN; ++at) {
      std::uint64_t plain = bytes::plain::newlines_in_span(b.data() + at);
      EXPECT_EQ(bytes::portable::newlines_in_span(b.data() + at), plain) << at;
#if defined(__SSE2__)
      EXPECT_EQ(bytes::sse2::newlines_in_span(b.data() + at), plain) << at;
#endif
    }
  });
}

// Both the copy and the bits.
void expect_chunk_agrees(const char* from, std::size_t at, bytes::ChunkBits (*scan)(const char*, char*))
{
  std::array<char, bytes::CHUNK> plain_copy{};
  std::array<char, bytes::CHUNK> copy{};
  bytes::ChunkBits plain = bytes::plain::scan_chunk(from, plain_copy.data());
  bytes::ChunkBits bits = scan(from, copy.data());
  EXPECT_EQ(bits.blanks, plain.blanks) << at;
  EXPECT_EQ(bits.stops, plain.stops) << at;
  EXPECT_EQ(copy, plain_copy) << at;
}

TEST(ByteKernels, ScanChunk)
{
  for_every_window([](const std::vector<char>& b) {
    for (std::size_t at = 0; at < bytes::SPAN; ++at) {
      expect_chunk_agrees(b.data() + at, at, bytes::portable::scan_chunk);
#if defined(__SSE2__)
      expect_chunk_agrees(b.data() + at, at, bytes::sse2::scan_chunk);
#endif
    }
  });
  // Every byte value, for the upper-casing of exactly a to z.
  std::array<char, 256 + bytes::CHUNK> all{};
  for (std::size_t v = 0; v < 256; ++v) all[v] = static_cast<char>(v);
  for (std::size_t at = 0; at < 256; at += bytes::CHUNK) {
    expect_chunk_agrees(all.data() + at, at, bytes::portable::scan_chunk);
#if defined(__SSE2__)
    expect_chunk_agrees(all.data() + at, at, bytes::sse2::scan_chunk);
#endif
  }
}

TEST(ByteKernels, NewlineBefore)
{
  for_every_window([](const std::vector<char>& b) {
    // The fast forms read whole chunks past the limit: stay a chunk inside.
    for (std::size_t from = 0; from < bytes::SPAN; ++from) {
      for (std::size_t limit = from; limit <= bytes::SPAN; ++limit) {
        std::size_t plain = bytes::plain::newline_before(b.data(), from, limit);
        EXPECT_EQ(bytes::portable::newline_before(b.data(), from, limit), plain) << from << " " << limit;
#if defined(__SSE2__)
        EXPECT_EQ(bytes::sse2::newline_before(b.data(), from, limit), plain) << from << " " << limit;
#endif
      }
    }
  });
}

TEST(ByteKernels, FirstNonBlank)
{
  for_every_window([](const std::vector<char>& b) {
    for (std::size_t at = 0; at < bytes::SPAN; ++at) {
      std::size_t plain = bytes::plain::first_non_blank(b.data() + at);
      EXPECT_EQ(bytes::portable::first_non_blank(b.data() + at), plain) << at;
#if defined(__SSE2__)
      EXPECT_EQ(bytes::sse2::first_non_blank(b.data() + at), plain) << at;
#endif
    }
  });
  // Runs of blanks of every length up to the chunk and past it.
  for (std::size_t blanks = 0; blanks <= bytes::CHUNK + 1; ++blanks) {
    std::string line = std::string(blanks, blanks % 2 ? ' ' : '\t') + "x" + std::string(bytes::CHUNK, ' ');
    std::size_t plain = bytes::plain::first_non_blank(line.data());
    EXPECT_EQ(plain, std::min(blanks, bytes::CHUNK - 1));
    EXPECT_EQ(bytes::portable::first_non_blank(line.data()), plain) << blanks;
#if defined(__SSE2__)
    EXPECT_EQ(bytes::sse2::first_non_blank(line.data()), plain) << blanks;
#endif
  }
}

// One to eight digits read as one word, whatever follows them, with a
// non-digit, "/" and ":" (the neighbours of "0" and "9") among them too.
TEST(ByteKernels, ShortDecimal)
{
  std::vector<char> seed_bytes = mixed_bytes(4, 7);
  std::mt19937 random(static_cast<std::uint32_t>(seed_bytes.size()));
  for (int round = 0; round < 20000; ++round) {
    std::array<char, 16> text{};
    std::size_t n = 1 + random() % 8;
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    if (round % 3 == 0) text[random() % n] = "/:a\xb0 -"[random() % 6];
    for (std::size_t i = n; i < text.size(); ++i) text[i] = static_cast<char>(random());
    EXPECT_EQ(bytes::portable::short_decimal(text.data(), n), bytes::plain::short_decimal(text.data(), n))
        << std::string(text.data(), n);
  }
  EXPECT_EQ(bytes::portable::short_decimal("99999999        ", 8), 99999999);
  EXPECT_EQ(bytes::portable::short_decimal("0000000700000000", 8), 7);
}

}  // namespace
}  // namespace vesk
