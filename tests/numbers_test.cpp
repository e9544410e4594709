// Decimal numbers: which texts are numbers and what they are worth.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "support.h"
#include "vesk/source.h"

namespace vesk {
namespace {

TEST(Numbers, IsNumberAcceptsAnOptionalMinusAndDigitsOnly)
{
  for (const char* yes : {"12", "-12", "007", "-0", "-", "", "0000000000000000000000012", "99999999999"}) {
    EXPECT_TRUE(is_number(test::Text(yes))) << yes;
  }
  // Every byte of a short text is tested at once, so a non-digit is placed
  // at each end and just outside "0" to "9" ("/" and ":").
  for (const char* no : {"+5", "5-", "--1", "1.5", "0X10", "12AB", " 1", "1 ", "#1", "\xb2", "-a", "/", ":", "1234567:",
                         "/1234567", "-1234567/", "12345\xb9", "\x39\x39\x39\x39\x39\x39\x39\xff", "123456789:"}) {
    EXPECT_FALSE(is_number(test::Text(no))) << no;
  }
}

TEST(Numbers, ValueInRangeOrNone)
{
  struct Case {
    const char* text = nullptr;
    std::optional<std::int32_t> value;
  };
  const auto cases = std::to_array<Case>({
      {"12", 12},
      {"-12", -12},
      {"007", 7},
      {"-0", 0},
      {"-", 0},
      {"", 0},
      {"000000000000000000012", 12},
      {"7", 7},
      {"12345678", 12345678},
      {"-12345678", -12345678},
      {"99999999", 99999999},
      {"00000009", 9},
      {"123456789", 123456789},
      {"-100000000", -100000000},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999999", std::nullopt},
  });
  for (const Case& c : cases) {
    Number n = parse_number(test::Text(c.text));
    EXPECT_TRUE(n.is_number) << c.text;
    EXPECT_EQ(n.in_range ? std::optional<std::int32_t>(n.value) : std::nullopt, c.value) << c.text;
  }
}

// A token is read as whole words, the bytes after it included; whatever
// they are, it must read as the text alone, NUL-padded, does.
TEST(Numbers, TokenReadsAsTheTextAlone)
{
  const auto texts = std::to_array<const char*>({"",
                                                 "-",
                                                 "0",
                                                 "7",
                                                 "-7",
                                                 "12345678",
                                                 "99999999",
                                                 "-12345678",
                                                 "123456789",
                                                 "2147483647",
                                                 "-2147483648",
                                                 "2147483648",
                                                 "1234567:",
                                                 "12345\xb9",
                                                 "/1234567",
                                                 "-1234567/",
                                                 "LOOP",
                                                 "R1",
                                                 "-A",
                                                 "--1",
                                                 "0000000012",
                                                 "00000000000000000000000012"});
  for (const char* text : texts) {
    Number alone = parse_number(test::Text(text));
    for (char after : {'\0', '0', '9', '-', 'A', '\xff'}) {
      for (std::size_t at : {0U, 1U, 2U}) {
        Number read = parse_number(test::Text(text, after, at));
        EXPECT_EQ(read.is_number, alone.is_number) << text << " then " << int{after};
        EXPECT_EQ(read.in_range, alone.in_range) << text << " then " << int{after};
        EXPECT_EQ(read.value, alone.value) << text << " then " << int{after};
      }
    }
  }
}

// Past ten digits the magnitude stops growing only once it is beyond any
// 32-bit value: a number whose first digits are 2147483648 and that goes on
// is out of range, with a minus too, and leading zeros never count.
TEST(Numbers, MoreDigitsAfterTheLowestValueAreOutOfRange)
{
  struct Case {
    const char* text = nullptr;
    bool in_range = false;
  };
  const std::vector<Case> cases = {
      {"-2147483648", true},   {"-02147483648", true}, {"-0000000002147483648", true}, {"-21474836480", false},
      {"-21474836481", false}, {"21474836480", false}, {"-214748364800000", false},    {"21474836470", false},
      {"-2147483647", true},   {"02147483647", true},
  };
  for (const Case& c : cases) {
    Number n = parse_number(test::Text(c.text));
    EXPECT_TRUE(n.is_number) << c.text;
    EXPECT_EQ(n.in_range, c.in_range) << c.text;
  }
}

// number_value gives the value of a number that fits, and fails with
// "number out of range" for one that does not.
TEST(Numbers, NumberValueOrOutOfRange)
{
  const auto values = std::to_array<std::pair<const char*, std::int32_t>>(
      {{"0", 0}, {"42", 42}, {"-42", -42}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"-", 0}});
  for (const auto& [text, value] : values) EXPECT_EQ(number_value(test::Text(text)), value) << text;
  for (const char* text : {"2147483648", "-2147483649", "99999999999"}) {
    try {
      number_value(test::Text(text));
      ADD_FAILURE() << "no error for " << text;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message(), MSG_NUMBER_RANGE) << text;
    }
  }
}

}  // namespace
}  // namespace vesk
