#include "text.h"

#include <algorithm>

namespace vesk::lsp {

std::size_t char_length(std::string_view bytes, std::size_t at)
{
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(at);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 1;
  }
  if (at + length > bytes.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0U) != 0x80) return 1;
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 1;
  if (lead == 0xED && second > 0x9F) return 1;
  if (lead == 0xF0 && second < 0x90) return 1;
  if (lead == 0xF4 && second > 0x8F) return 1;
  return length;
}

namespace {

// The units that a character of `length` bytes counts.
std::int64_t units(std::size_t length, Encoding encoding)
{
  if (encoding == Encoding::utf8) return static_cast<std::int64_t>(length);
  return length == 4 ? 2 : 1;
}

}  // namespace

void Text::find_breaks(std::size_t from, std::size_t to, std::vector<std::uint32_t>& starts) const
{
  std::string_view text(bytes_);
  auto is_break = [&](std::size_t i) {
    char c = text[i];
    return c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  };
  if (text.substr(from, to - from).find('\r') != std::string_view::npos) {
    for (std::size_t i = from; i < to; ++i) {
      if (is_break(i)) starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return;
  }
  // Without a CR, the breaks are the LFs, which memchr finds many bytes
  // at a time.
  for (std::size_t i = text.find('\n', from); i < to; i = text.find('\n', i + 1)) {
    starts.push_back(static_cast<std::uint32_t>(i + 1));
  }
}

void Text::index()
{
  starts_.clear();
  starts_.push_back(0);
  find_breaks(0, bytes_.size(), starts_);
  cached_ = {};
}

void Text::replace(std::size_t begin, std::size_t end, std::string_view with)
{
  begin = std::min(begin, bytes_.size());
  end = std::clamp(end, begin, bytes_.size());
  bytes_.replace(begin, end - begin, with);
  // Only the line starts near the edit change; those after it move by the
  // edit's length. A line break at i is decided by bytes i and i + 1, so
  // breaks from begin - 1 up to the end of the new bytes are found anew.
  std::size_t from = begin == 0 ? 0 : begin - 1;  // the first break to find anew
  std::size_t to = begin + with.size();           // one past the last
  auto first_changed = std::lower_bound(starts_.begin() + 1, starts_.end(), from + 1);
  auto first_kept = std::upper_bound(first_changed, starts_.end(), end);
  std::vector<std::uint32_t> found;
  find_breaks(from, to, found);
  auto delta = static_cast<std::uint32_t>(with.size() - (end - begin));  // modulo 2^32, as the starts are
  for (auto it = first_kept; it != starts_.end(); ++it) *it += delta;
  auto at = starts_.erase(first_changed, first_kept);
  starts_.insert(at, found.begin(), found.end());
  cached_ = {};
}

std::size_t Text::line_end(std::size_t line) const
{
  if (line + 1 >= starts_.size()) return bytes_.size();
  std::size_t end = starts_[line + 1];
  if (end >= 2 && bytes_[end - 1] == '\n' && bytes_[end - 2] == '\r') return end - 2;
  return end - 1;
}

std::size_t Text::line_of(std::size_t offset) const
{
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

Position Text::position(std::size_t offset, Encoding encoding, bool end) const
{
  offset = std::min(offset, bytes_.size());
  std::size_t line = line_of(offset);
  offset = std::min(offset, line_end(line));
  std::size_t at = starts_[line];
  std::int64_t count = 0;
  if (cached_.line == line && cached_.encoding == encoding && cached_.offset <= offset && cached_.offset >= at) {
    at = cached_.offset;
    count = cached_.units;
  }
  std::size_t stop = line_end(line);
  while (at < offset) {
    std::size_t length = std::min(char_length(bytes_, at), stop - at);
    if (at + length > offset && !end) break;  // a begin inside a character: its start
    count += units(length, encoding);
    at += length;
  }
  cached_ = {line, at, count, encoding};
  return {static_cast<std::int64_t>(line), count};
}

std::size_t Text::offset(Position position, Encoding encoding) const
{
  if (position.line < 0) return 0;
  auto line = static_cast<std::size_t>(position.line);
  if (line >= starts_.size()) return bytes_.size();
  std::size_t at = starts_[line];
  std::size_t stop = line_end(line);
  std::int64_t count = 0;
  while (at < stop && count < position.character) {
    std::size_t length = std::min(char_length(bytes_, at), stop - at);
    count += units(length, encoding);
    at += length;
  }
  return at;
}

}  // namespace vesk::lsp
