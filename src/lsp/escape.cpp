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

bool is_word_char(char c)
{
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether the character at `i` changes Markdown's rendering wherever it
// stands in a line.
bool changes_inline(std::string_view bytes, std::size_t i)
{
  switch (bytes[i]) {
    case '\\':
    case '`':
    case '*':
    case '~':
    case '<':
    case '[': return true;
    case '&': return i + 1 < bytes.size() && (is_word_char(bytes[i + 1]) || bytes[i + 1] == '#');
    // An underscore between letters or digits opens and closes nothing.
    case '_': return i == 0 || i + 1 == bytes.size() || !is_word_char(bytes[i - 1]) || !is_word_char(bytes[i + 1]);
    default: return false;
  }
}

// Where a line begins with the bytes: the offset of the character that
// would start a heading, a list, a quote or an underline, or npos.
std::size_t block_marker(std::string_view bytes)
{
  if (bytes.empty()) return std::string_view::npos;
  if (std::string_view("#-+=>").find(bytes[0]) != std::string_view::npos) return 0;
  std::size_t digits = 0;
  while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
  if (digits > 0 && digits < bytes.size() && (bytes[digits] == '.' || bytes[digits] == ')')) return digits;
  return std::string_view::npos;
}

// Appends the bytes with each byte that starts no valid sequence, and each
// control character, as \xHH; `escape` says which others take a backslash.
template <typename Escape>
std::string shown_text(std::string_view bytes, Escape escape)
{
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = char_length(bytes, i);
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (length == 1 && (byte >= 0x80 || byte < 0x20 || byte == 0x7F)) {
      append_hex(out, byte);
    } else {
      if (length == 1 && escape(i)) out += '\\';
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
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

std::string markdown_text(std::string_view bytes, bool line_start)
{
  // The backslash of \xHH needs none: before an x it is no escape.
  std::size_t marker = line_start ? block_marker(bytes) : std::string_view::npos;
  return shown_text(bytes, [&](std::size_t i) { return i == marker || changes_inline(bytes, i); });
}

std::string plain_text(std::string_view bytes)
{
  return shown_text(bytes, [](std::size_t) { return false; });
}

}  // namespace vesk::lsp
