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

void append_json_string(std::string& out, std::string_view bytes)
{
  constexpr std::string_view digits = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < bytes.size();) {
    // A run of printable ASCII goes as it is.
    std::size_t run = i;
    while (run < bytes.size() && bytes[run] >= 0x20 && bytes[run] < 0x7F && bytes[run] != '"' && bytes[run] != '\\') {
      ++run;
    }
    out.append(bytes.substr(i, run - i));
    if (run == bytes.size()) break;
    i = run;
    auto byte = static_cast<unsigned char>(bytes[i]);
    std::size_t length = char_length(bytes, i);
    if (byte >= 0x80 && length == 1) {
      out += '\\';  // the backslash of \xHH, escaped
      append_hex(out, byte);
    } else if (byte >= 0x7F) {
      out.append(bytes.substr(i, length));
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += bytes[i];
    } else {
      constexpr std::string_view shorts = "btn-fr";  // \b \t \n, none for 11, \f \r
      if (byte >= 8 && byte <= 13 && byte != 11) {
        out += '\\';
        out += shorts[byte - 8U];
      } else {
        out += "\\u00";
        out += digits[byte >> 4U];
        out += digits[byte & 0xFU];
      }
    }
    i += length;
  }
  out += '"';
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
