// Fatal errors, below every pass: the fixed message texts and the error that
// ends a run. The function that finds an error throws it with its message;
// the driver, at the pass boundary, finishes it into the pass's format.
#pragma once

#include <exception>
#include <string_view>

namespace vesk {

// Messages the passes raise; the texts are part of the interface.
inline constexpr std::string_view MSG_SYMBOL_TABLE_FULL = "symbol table is full\n";
inline constexpr std::string_view MSG_OUT_OF_MEMORY = "out of memory";
inline constexpr std::string_view MSG_EXPECT_NUMBER = "expect number";
inline constexpr std::string_view MSG_EXPECT_IMMEDIATE = "expect immediate argument";
inline constexpr std::string_view MSG_UNDEFINED_OP = "undefined op";
inline constexpr std::string_view MSG_UNDEFINE_OP = "undefine op";
inline constexpr std::string_view MSG_DUPLICATE_LABEL = "duplicate label";
inline constexpr std::string_view MSG_DUPLICATE_SYMBOL = "duplicate symbol";
inline constexpr std::string_view MSG_UNDEFINED_SYMBOL = "undefined symbol";
inline constexpr std::string_view MSG_UNEXPECTED_EOF = "unexpected end of file";
inline constexpr std::string_view MSG_NUMBER_RANGE = "number out of range";
inline constexpr std::string_view MSG_NAME_TOO_LONG = "name too long";
inline constexpr std::string_view MSG_ADDRESS_RANGE = "address out of range";

// The error that ends a run: one of the messages above, not yet formatted.
// Everything the format needs (the pass, the line, the token) is in the
// assembler state where it was thrown.
class FatalError : public std::exception {
 public:
  explicit FatalError(std::string_view message) : message_(message) {}
  [[nodiscard]] std::string_view message() const { return message_; }
  // The messages are literals, so the text ends in a NUL.
  [[nodiscard]] const char* what() const noexcept override { return message_.data(); }

 private:
  std::string_view message_;  // one of the MSG_ texts
};

// Ends the run with `message`; never returns.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace vesk
