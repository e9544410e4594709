// A token as the passes take it: its text, and the guarantee that lets the
// symbol table, the number reader and the mnemonic lookup read it as whole
// words without testing its length first. This is the one place that states
// the guarantee and checks it; a Token can only be made where it holds.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vesk {

class Token {
 public:
  // Bytes readable from a token's first byte, whatever its length: the
  // longest word read at once (8 bytes) after at most one leading sign.
  static constexpr std::size_t READ_AHEAD = 16;

  constexpr Token() = default;

  // The token `size` bytes long at `offset` of `buffer`, where tokens
  // start at offsets up to MAX_START and end inside the buffer: it then has
  // READ_AHEAD bytes from every start, and one more for rest().
  template <std::size_t MAX_START, std::size_t N>
  static constexpr Token in_buffer(const std::array<char, N>& buffer, std::size_t offset, std::size_t size)
  {
    static_assert(MAX_START + READ_AHEAD + 1 <= N, "a token's read-ahead stays inside its buffer");
    return {buffer.data() + offset, size};
  }

  [[nodiscard]] constexpr std::string_view text() const { return {data_, size_}; }
  [[nodiscard]] constexpr const char* data() const { return data_; }
  [[nodiscard]] constexpr std::size_t size() const { return size_; }
  [[nodiscard]] constexpr bool empty() const { return size_ == 0; }
  [[nodiscard]] constexpr char front() const { return data_[0]; }

  // The token without its first character (a label's ":", an immediate's
  // "#"), for a token that has one: the byte more that every buffer gives
  // keeps the guarantee.
  [[nodiscard]] constexpr Token rest() const { return {data_ + 1, size_ - 1}; }

  friend constexpr bool operator==(Token t, std::string_view s) { return t.text() == s; }

 private:
  constexpr Token(const char* data, std::size_t size) : data_(data), size_(size) {}

  const char* data_ = "";  // never null, so that an empty token is a text
  std::size_t size_ = 0;
};

// A text of at most CAPACITY bytes with room for a token's read-ahead after
// it, NUL-filled: a token made from a constant, such as a predefined name,
// or in a test.
template <std::size_t CAPACITY>
class PaddedText {
 public:
  constexpr PaddedText() = default;
  constexpr explicit PaddedText(std::string_view text) : size_(text.size() < CAPACITY ? text.size() : CAPACITY)
  {
    for (std::size_t i = 0; i < size_; ++i) bytes_[i] = text[i];
  }
  [[nodiscard]] constexpr Token token() const { return Token::in_buffer<0>(bytes_, 0, size_); }
  [[nodiscard]] constexpr std::string_view text() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, CAPACITY + Token::READ_AHEAD + 1> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace vesk
