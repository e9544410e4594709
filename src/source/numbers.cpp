// Decimal numbers as the source writes them (an optional "-" and digits),
// and taking the tokens that pass 1 asks for.
#include "vesk/driver.h"
#include "vesk/source.h"
#include "vesk/words.h"

namespace vesk {

namespace {

constexpr std::uint64_t ONES = 0x0101010101010101U;
constexpr std::uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0U;

// The value of one to eight decimal digits, or -1 if any byte is no digit.
// The digits are moved to the top of a word whose lower bytes are "0", so
// that eight digits are always combined, in pairs, then fours, then eights.
// A token from the reader has TOKEN_READ_AHEAD bytes readable from its
// first, so its digits are read as one word whose bytes past them the shift
// drops.
template <bool padded>
std::int64_t short_decimal(const char* p, std::size_t n)
{
  std::uint64_t digits = 0;
  if constexpr (padded) {
    // A number after a token's "-" or "#-" has two bytes fewer readable.
    static_assert(sizeof(std::uint64_t) + 2 <= TOKEN_READ_AHEAD);
    digits = load_word(p);
  } else {
    digits = load_short(p, n);
  }
  std::uint64_t w = digits << (64 - 8 * n) | (ONES * '0') >> (8 * n - 8) >> 8;
  // "0" to "9" are 0x30 to 0x39: the high nibble is 3 before and after adding 6.
  if ((w & HIGH_NIBBLES) != ONES * 0x30 || ((w + ONES * 6) & HIGH_NIBBLES) != ONES * 0x30) return -1;
  w = (w & ONES * 0x0F) * (10 << 8 | 1) >> 8;
  w = (w & 0x00FF00FF00FF00FFU) * (100 << 16 | 1) >> 16;
  return static_cast<std::int64_t>((w & 0x0000FFFF0000FFFFU) * (10000ULL << 32 | 1) >> 32);
}

template <bool padded>
Number parse(std::string_view text)
{
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return {true, true, 0};
  // Most operands are names; their first byte settles it.
  if (static_cast<unsigned char>(text.front() - '0') > 9) return {};
  // Eight digits or fewer, as almost every number is, are read at once.
  if (text.size() <= 8) {
    std::int64_t value = short_decimal<padded>(text.data(), text.size());
    if (value < 0) return {};
    return {true, true, static_cast<std::int32_t>(negative ? -value : value)};
  }
  // The magnitude stops growing once it passes 2^31, so it never overflows;
  // leading zeros never get it there.
  constexpr std::uint64_t limit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    auto digit = static_cast<unsigned char>(c - '0');
    if (digit > 9) return {};
    if (magnitude <= limit) magnitude = magnitude * 10 + digit;
  }
  if (magnitude > (negative ? limit : limit - 1)) return {true, false, 0};
  auto value = static_cast<std::int64_t>(magnitude);
  return {true, true, static_cast<std::int32_t>(negative ? -value : value)};
}

}  // namespace

Number parse_number(std::string_view text)
{
  return parse<false>(text);
}

Number parse_token_number(std::string_view token)
{
  return parse<true>(token);
}

bool is_number(std::string_view text)
{
  return parse_number(text).is_number;
}

std::optional<std::int32_t> number_value(std::string_view text)
{
  Number n = parse_number(text);
  if (!n.in_range) return std::nullopt;
  return n.value;
}

std::string_view take_token(Assembler& as)
{
  as.current_token = next_token(as);
  if (as.current_token.empty()) fatal_error(as, MSG_UNEXPECTED_EOF);
  return as.current_token;
}

std::int32_t read_number(Assembler& as)
{
  Number n = parse_token_number(take_token(as));
  if (!n.is_number) fatal_error(as, MSG_EXPECT_NUMBER);
  if (!n.in_range) fatal_error(as, MSG_NUMBER_RANGE);
  return n.value;
}

}  // namespace vesk
