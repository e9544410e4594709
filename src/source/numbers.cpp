// Decimal numbers as the source writes them: an optional "-" and digits.
#include <algorithm>

#include "vesk/driver.h"
#include "vesk/source.h"

namespace vesk {

bool is_number(std::string_view text)
{
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int32_t> number_value(std::string_view text)
{
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Stop as soon as the magnitude passes 2^31; leading zeros never do.
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (char c : text) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return std::nullopt;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t read_number(Assembler& as)
{
  std::optional<std::string_view> token = next_token(as);
  if (!token) {
    as.current_token = {};
    fatal_error(as, MSG_UNEXPECTED_EOF);
  }
  as.current_token = *token;
  if (!is_number(*token)) fatal_error(as, MSG_EXPECT_NUMBER);
  std::optional<std::int32_t> value = number_value(*token);
  if (!value) fatal_error(as, MSG_NUMBER_RANGE);
  return *value;
}

}  // namespace vesk
