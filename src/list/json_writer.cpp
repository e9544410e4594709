// JSON written as it goes; see json_writer.h.
#include "json_writer.h"

namespace vesk::list {

// Bytes that need no escape are only stepped over. They go out as one piece when an escape or the
// end of the text is reached, so a"b is written as a, then \", then b.
void write_json_string(Writer& out, std::string_view text)
{
  static constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";
  static constexpr std::string_view HEX = "0123456789abcdef";
  out << '"';
  std::size_t done = 0;  // the bytes before this go out as they are
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20U && byte < 0x80U && byte != '"' && byte != '\\') {
      ++i;  // the common case, plain ASCII
      continue;
    }
    std::size_t length = utf8_length(text, i);
    bool plain = length > 1 || (length == 1 && byte >= 0x20U && byte != '"' && byte != '\\');
    if (plain) {
      i += length;
      continue;
    }
    out << text.substr(done, i - done);
    switch (byte) {
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      case '\b': out << "\\b"; break;
      case '\f': out << "\\f"; break;
      case '\n': out << "\\n"; break;
      case '\r': out << "\\r"; break;
      case '\t': out << "\\t"; break;
      default:
        if (length == 0) {
          out << REPLACEMENT;
        } else {
          out << "\\u00" << HEX[byte >> 4U] << HEX[byte & 0xfU];
        }
    }
    // One byte is consumed even when it is malformed, so two bad bytes in a row give two U+FFFD
    // and scanning resumes right after each.
    done = ++i;
  }
  out << text.substr(done) << '"';
}

JsonWriter& JsonWriter::key(std::string_view name)
{
  new_line();
  write_json_string(out_, name);
  out_ << ": ";
  after_key_ = true;
  return *this;
}

void JsonWriter::value(std::string_view text)
{
  start_value();
  write_json_string(out_, text);
}

void JsonWriter::value(bool truth)
{
  start_value();
  out_ << (truth ? "true" : "false");
}

void JsonWriter::null()
{
  start_value();
  out_ << "null";
}

void JsonWriter::open(char bracket)
{
  start_value();
  out_ << bracket;
  // Pushed only after start_value(), which must still see the parent's flag to place the comma and
  // the indent.
  empty_.push_back(true);
}

void JsonWriter::close(char bracket)
{
  // Needs a matching open(), as back() on an empty vector is undefined. The flag is popped before
  // the indent is computed, so the bracket lines up with the parent's level: closing the second of
  // two containers indents by two blanks.
  bool was_empty = empty_.back();
  empty_.pop_back();
  if (!was_empty) {
    out_ << '\n';
    out_.repeat(' ', 2 * empty_.size());
  }
  out_ << bracket;
}

void JsonWriter::start_value()
{
  if (after_key_) {
    // Cleared at once, so that in "a": [1 the bracket stays on the key's line while the 1 starts
    // its own.
    after_key_ = false;
  } else if (!empty_.empty()) {
    new_line();
  }
}

void JsonWriter::new_line()
{
  if (empty_.empty()) return;
  out_ << (empty_.back() ? "\n" : ",\n");
  empty_.back() = false;
  out_.repeat(' ', 2 * empty_.size());
}

}  // namespace vesk::list
