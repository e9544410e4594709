// Decimal numbers as the source writes them (an optional "-" and digits),
// and taking the tokens that pass 1 asks for.
#include "vesk/driver.h"
#include "vesk/source.h"

namespace vesk {

Number parse_number(std::string_view text)
{
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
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
  Number n = parse_number(take_token(as));
  if (!n.is_number) fatal_error(as, MSG_EXPECT_NUMBER);
  if (!n.in_range) fatal_error(as, MSG_NUMBER_RANGE);
  return n.value;
}

}  // namespace vesk
