// The byte kernels of vesk/bytes.h: every fast form gives what its plain
// rule, one byte at a time, gives, for the bytes that matter to the reader
// (blanks, line ends, NUL, the edges of a to z and of the digits, bytes of
// 128 and up) and for random bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vesk/bytes.h"

namespace vesk {
namespace {

// The bytes where a kernel's rule changes its answer, and their neighbours.
const std::string EDGE_BYTES = std::string(" \t\n\r\v;#:-/09`az{@AZ[\x7f\x80\xe1\xff", 24) + std::string(1, '\0');

// `size` bytes, each an edge byte or, one time in four, any byte at all.
std::string random_bytes(std::mt19937& random, std::size_t size)
{
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = random() % 4 == 0 ? static_cast<char>(random() % 256) : EDGE_BYTES[random() % EDGE_BYTES.size()];
  }
  return bytes;
}

// A generator of fixed seed, so that a failure repeats.
std::mt19937 generator(std::uint32_t seed)
{
  return std::mt19937(seed);
}

std::string shown(std::string_view bytes)
{
  return testing::PrintToString(std::string(bytes));
}

TEST(ByteKernels, LowByteMasksKeepExactlyTheirCount)
{
  for (std::size_t n = 0; n < bytes::LOW_BYTES.size(); ++n) {
    std::uint64_t expected = 0;
    for (std::size_t k = 0; k < n; ++k) expected |= std::uint64_t{0xFF} << (8 * k);
    EXPECT_EQ(bytes::LOW_BYTES[n], expected) << n;
  }
}

// The kernels that the reader may run, each against the plain rule.
TEST(ByteKernels, ChunkScansAgreeWithThePlainRule)
{
  std::mt19937 random = generator(7);
  std::vector<std::string> chunks = {std::string(bytes::CHUNK, ' '), std::string(bytes::CHUNK, '\t'),
                                     "abcdefghijklmnop", "qrstuvwxyz`{@[AZ", std::string(bytes::CHUNK, '\0')};
  for (int i = 0; i < 4000; ++i) chunks.push_back(random_bytes(random, bytes::CHUNK));
  for (const std::string& chunk : chunks) {
    std::array<char, bytes::CHUNK> plain_copy{};
    bytes::ChunkBits plain = bytes::plain::scan_chunk(chunk.data(), plain_copy.data());
    std::array<char, bytes::CHUNK> portable_copy{};
    bytes::ChunkBits portable = bytes::portable::scan_chunk(chunk.data(), portable_copy.data());
    EXPECT_EQ(portable_copy, plain_copy) << shown(chunk);
    EXPECT_EQ(portable.blanks, plain.blanks) << shown(chunk);
    EXPECT_EQ(portable.stops, plain.stops) << shown(chunk);
    EXPECT_EQ(bytes::portable::first_non_blank(chunk.data()), bytes::plain::first_non_blank(chunk.data()))
        << shown(chunk);
#if defined(__SSE2__)
    std::array<char, bytes::CHUNK> sse2_copy{};
    bytes::ChunkBits sse2 = bytes::sse2::scan_chunk(chunk.data(), sse2_copy.data());
    EXPECT_EQ(sse2_copy, plain_copy) << shown(chunk);
    EXPECT_EQ(sse2.blanks, plain.blanks) << shown(chunk);
    EXPECT_EQ(sse2.stops, plain.stops) << shown(chunk);
    EXPECT_EQ(bytes::sse2::first_non_blank(chunk.data()), bytes::plain::first_non_blank(chunk.data())) << shown(chunk);
#endif
  }
}

// The plain rules themselves, on a chunk whose every byte is known.
TEST(ByteKernels, PlainChunkRuleUpperCasesAToZAndFindsBlanksAndStops)
{
  const std::string chunk = std::string("a z`{\tA\n\0;\r\xe1Zb9~", bytes::CHUNK);
  std::array<char, bytes::CHUNK> copy{};
  bytes::ChunkBits bits = bytes::plain::scan_chunk(chunk.data(), copy.data());
  EXPECT_EQ(std::string(copy.data(), copy.size()), std::string("A Z`{\tA\n\0;\r\xe1ZB9~", bytes::CHUNK));
  EXPECT_EQ(bits.blanks, 0b0000'0000'0010'0010U);
  EXPECT_EQ(bits.stops, 0b0000'0001'1010'0010U);
  EXPECT_EQ(bytes::plain::first_non_blank(" \t \tx          ."), 4U);
  EXPECT_EQ(bytes::plain::first_non_blank(std::string(bytes::CHUNK, '\t').c_str()), bytes::CHUNK - 1);
}

TEST(ByteKernels, NewlineScansAgreeWithThePlainRule)
{
  std::mt19937 random = generator(11);
  // Four spans: a search starts in the first two, and a wide read may go a
  // chunk past its limit.
  constexpr std::size_t size = 4 * bytes::SPAN;
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = random_bytes(random, size);
    if (i % 3 == 0) {
      // Few newlines, so that a search goes some way before it finds one.
      for (char& c : bytes)
        if (c == '\n' && random() % 8 != 0) c = 'x';
    }
    std::uint64_t plain = bytes::plain::newlines_in_span(bytes.data());
    EXPECT_EQ(bytes::portable::newlines_in_span(bytes.data()), plain) << shown(bytes);
    std::size_t from = random() % (2 * bytes::SPAN);
    std::size_t limit = from + random() % (size - bytes::CHUNK - from);
    std::size_t lf = bytes::plain::newline_before(bytes.data(), from, limit);
    EXPECT_EQ(bytes::portable::newline_before(bytes.data(), from, limit), lf) << from << " " << limit << shown(bytes);
#if defined(__SSE2__)
    EXPECT_EQ(bytes::sse2::newlines_in_span(bytes.data()), plain) << shown(bytes);
    EXPECT_EQ(bytes::sse2::newline_before(bytes.data(), from, limit), lf) << from << " " << limit << shown(bytes);
#endif
  }
}

TEST(ByteKernels, PlainNewlineRulesFindEveryNewlineBeforeTheLimit)
{
  std::string bytes(4 * bytes::SPAN, 'x');
  for (std::size_t at : {0U, 1U, 15U, 16U, 31U, 63U}) bytes[at] = '\n';
  bytes[70] = '\r';
  EXPECT_EQ(bytes::plain::newlines_in_span(bytes.data()), (std::uint64_t{1} << 0) | (std::uint64_t{1} << 1) |
                                                              (std::uint64_t{1} << 15) | (std::uint64_t{1} << 16) |
                                                              (std::uint64_t{1} << 31) | (std::uint64_t{1} << 63));
  struct Case {
    std::size_t from;
    std::size_t limit;
    std::size_t found;
  };
  const auto cases = std::to_array<Case>(
      {{0, 10, 0}, {2, 100, 15}, {17, 31, 31}, {17, 30, 30}, {32, 100, 63}, {64, 100, 100}, {5, 5, 5}});
  for (const Case& c : cases) {
    EXPECT_EQ(bytes::plain::newline_before(bytes.data(), c.from, c.limit), c.found) << c.from << " to " << c.limit;
  }
}

TEST(ByteKernels, ShortDecimalAgreesWithThePlainRule)
{
  std::mt19937 random = generator(5);
  for (int i = 0; i < 20000; ++i) {
    std::size_t n = 1 + random() % 8;
    // Digits, one of them perhaps a byte just outside "0" to "9" or any
    // byte, and bytes after them that must not count.
    std::string text(16, '\0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    if (random() % 2 == 0) text[random() % n] = "/:\x80\xff a\0"[random() % 7];
    for (std::size_t k = n; k < text.size(); ++k) text[k] = static_cast<char>(random() % 256);
    EXPECT_EQ(bytes::portable::short_decimal(text.data(), n), bytes::plain::short_decimal(text.data(), n))
        << shown(text.substr(0, n));
  }
  EXPECT_EQ(bytes::plain::short_decimal("90817263", 8), 90817263);
  EXPECT_EQ(bytes::plain::short_decimal("0", 1), 0);
  EXPECT_EQ(bytes::plain::short_decimal("9:", 2), -1);
  EXPECT_EQ(bytes::plain::short_decimal("/9", 2), -1);
}

}  // namespace
}  // namespace vesk
