// Decimal numbers as the source writes them (an optional "-" and digits),
// and taking the tokens that pass 1 asks for.
#include "vesk/bytes.h"
#include "vesk/diagnostics.h"
#include "vesk/source.h"

namespace vesk {

Number parse_number(Token text)
{
  std::string_view digits = text.text();
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return {true, true, 0};
  // Most operands are names; their first byte settles it.
  if (static_cast<unsigned char>(digits.front() - '0') > 9) return {};
  // Eight digits or fewer, as almost every number is, are read at once,
  // as a word: a number after a "-" starts a byte into its token.
  if (digits.size() <= 8) {
    static_assert(sizeof(std::uint64_t) + 1 <= Token::READ_AHEAD);
    std::int64_t value = bytes::portable::short_decimal(digits.data(), digits.size());
    if (value < 0) return {};
    return {true, true, static_cast<std::int32_t>(negative ? -value : value)};
  }
  // The magnitude stops growing once it passes 2^31, so it never overflows;
  // leading zeros never get it there.
  constexpr std::uint64_t limit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    auto digit = static_cast<unsigned char>(c - '0');
    if (digit > 9) return {};
    if (magnitude <= limit) magnitude = magnitude * 10 + digit;
  }
  if (magnitude > (negative ? limit : limit - 1)) return {true, false, 0};
  auto value = static_cast<std::int64_t>(magnitude);
  return {true, true, static_cast<std::int32_t>(negative ? -value : value)};
}
bool is_number(Token text)
{
  return parse_number(text).is_number;
}

std::int32_t number_value(Token text)
{
  Number n = parse_number(text);
  if (!n.in_range) fatal_error(MSG_NUMBER_RANGE);
  return n.value;
}

Token take_token(Assembler& as)
{
  Token token = next_token(as);
  as.current_token = token.text();
  if (token.empty()) fatal_error(MSG_UNEXPECTED_EOF);
  return token;
}

std::int32_t read_number(Assembler& as)
{
  Number number = parse_number(take_token(as));
  if (!number.is_number) fatal_error(MSG_EXPECT_NUMBER);
  if (!number.in_range) fatal_error(MSG_NUMBER_RANGE);
  return number.value;
}

// The same for the analysis's reader, which logs. Written out again rather
// than shared: through a shared helper the program runs 2,600 more
// instructions on max.s.
Token take_token(Assembler& as, ReaderLog& log)
{
  Token token = next_token(as, log);
  as.current_token = token.text();
  if (token.empty()) fatal_error(MSG_UNEXPECTED_EOF);
  return token;
}

std::int32_t read_number(Assembler& as, ReaderLog& log)
{
  Number number = parse_number(take_token(as, log));
  if (!number.is_number) fatal_error(MSG_EXPECT_NUMBER);
  if (!number.in_range) fatal_error(MSG_NUMBER_RANGE);
  return number.value;
}

}  // namespace vesk
