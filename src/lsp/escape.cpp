#include "escape.h"

#include <array>

#include "text.h"

namespace vesk::lsp {
namespace {

void append_hex(std::string& out, unsigned char byte)
{
  constexpr std::string_view digits = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4U];
  out += digits[byte & 0xFU];
}

bool is_punctuation(char c)
{
  constexpr std::string_view punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  return punctuation.find(c) != std::string_view::npos;
}

}  // namespace

std::string valid_utf8(std::string_view bytes)
{
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = char_length(bytes, i);
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (length == 1 && byte >= 0x80) {
      append_hex(out, byte);
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string markdown_text(std::string_view bytes)
{
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = char_length(bytes, i);
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (length == 1 && (byte >= 0x80 || byte < 0x20 || byte == 0x7F)) {
      out += '\\';  // the backslash of \xHH, escaped itself
      append_hex(out, byte);
    } else if (length == 1 && is_punctuation(bytes[i])) {
      out += '\\';
      out += bytes[i];
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace vesk::lsp
