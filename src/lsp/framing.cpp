#include "framing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vesk::lsp {
namespace {

constexpr std::string_view CONTENT_LENGTH = "content-length";

std::string lower(std::string_view text)
{
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text)
{
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct Length {
  enum Kind : std::uint8_t { valid, invalid, too_long } kind = invalid;
  std::size_t bytes = 0;  // for too_long, SIZE_MAX when even that is too few
};

// The Content-Length of a header block: valid when it has one, a plain
// decimal number, and every line is a "Name: value" field.
Length content_length(std::string_view header)
{
  Length length;
  while (!header.empty()) {
    std::size_t eol = header.find("\r\n");
    std::string_view line = header.substr(0, eol);
    header = eol == std::string_view::npos ? std::string_view() : header.substr(eol + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    if (lower(trim(line.substr(0, colon))) != CONTENT_LENGTH) continue;
    std::string_view value = trim(line.substr(colon + 1));
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return {};
    }
    std::size_t n = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error == std::errc::result_out_of_range) {
      length = {Length::too_long, SIZE_MAX};
    } else if (n > MAX_BODY) {
      length = {Length::too_long, n};
    } else {
      length = {Length::valid, n};
    }
  }
  return length;
}

}  // namespace

void MessageReader::feed(std::string_view bytes)
{
  if (state_ == State::skip && at_ == buffer_.size()) {
    std::size_t skipped = std::min(length_, bytes.size());
    length_ -= skipped;
    bytes.remove_prefix(skipped);
    if (length_ == 0) state_ = State::header;
  }
  compact();
  buffer_.append(bytes);
}

void MessageReader::compact()
{
  if (at_ > 0 && (at_ == buffer_.size() || at_ > buffer_.size() / 2)) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
}

std::optional<std::string> MessageReader::next()
{
  for (;;) {
    std::string_view unread = std::string_view(buffer_).substr(at_);
    switch (state_) {
      case State::resync: {
        const auto* found =
            std::search(unread.begin(), unread.end(), CONTENT_LENGTH.begin(), CONTENT_LENGTH.end(),
                        [](char c, char name) { return std::tolower(static_cast<unsigned char>(c)) == name; });
        if (found == unread.end()) {
          // Keep only what could be the start of the name.
          std::size_t keep = std::min(unread.size(), CONTENT_LENGTH.size() - 1);
          at_ = buffer_.size() - keep;
          compact();
          return std::nullopt;
        }
        at_ += static_cast<std::size_t>(found - unread.begin());
        state_ = State::header;
        break;
      }
      case State::header: {
        // Looked for in the first MAX_HEADER bytes only, so that noise
        // costs each step a bounded search.
        std::size_t end = unread.substr(0, MAX_HEADER + 4).find("\r\n\r\n");
        if (end == std::string_view::npos) {
          if (unread.size() >= MAX_HEADER + 4) {
            log_("header longer than 65536 bytes: skipped");
            resync();
            break;
          }
          compact();
          return std::nullopt;
        }
        Length length = content_length(unread.substr(0, end));
        if (length.kind == Length::invalid) {
          log_("header without a valid Content-Length: skipped");
          resync();
          break;
        }
        at_ += end + 4;
        length_ = length.bytes;
        if (length.kind == Length::too_long) {
          log_("Content-Length above 64 MiB: the message is refused and its body skipped");
          state_ = State::skip;
        } else {
          state_ = State::body;
        }
        break;
      }
      case State::body: {
        if (unread.size() < length_) {
          compact();
          return std::nullopt;
        }
        std::string body(unread.substr(0, length_));
        at_ += length_;
        state_ = State::header;
        compact();
        return body;
      }
      case State::skip: {
        std::size_t skipped = std::min(length_, unread.size());
        at_ += skipped;
        length_ -= skipped;
        if (length_ > 0) {
          compact();
          return std::nullopt;
        }
        state_ = State::header;
        break;
      }
    }
  }
}

void MessageReader::resync()
{
  // From the byte after the bad header's first, not after its blank line:
  // the next message's header may be part of what was taken for this one.
  ++at_;
  state_ = State::resync;
}

std::string frame(std::string_view body)
{
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

namespace {

// The index of the quote that ends the string whose opening quote is at
// `open`, or npos: a quote ends it unless an odd run of backslashes stands
// before it.
std::size_t string_end(std::string_view body, std::size_t open)
{
  for (std::size_t at = open + 1;;) {
    const void* found = std::memchr(body.data() + at, '"', body.size() - at);
    if (found == nullptr) return std::string_view::npos;
    auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - body.data());
    std::size_t slashes = 0;
    while (quote - slashes > open + 1 && body[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote;
    at = quote + 1;
  }
}

// The text of a JSON string's inside, if it holds only printable ASCII
// (DEL too, as JSON allows) and the escapes other than \u; else nullopt,
// and the library reads it.
std::optional<std::string> plain_string(std::string_view inside)
{
  std::string out;
  out.reserve(inside.size());
  for (std::size_t at = 0; at < inside.size();) {
    std::size_t slash = std::min(inside.find('\\', at), inside.size());
    // No early exit, so that the loop is a plain reduction.
    unsigned bad = 0;
    for (std::size_t i = at; i < slash; ++i) {
      auto c = static_cast<unsigned char>(inside[i]);
      bad |= static_cast<unsigned>(c < 0x20U) | static_cast<unsigned>(c >= 0x80U);
    }
    if (bad != 0) return std::nullopt;
    out.append(inside.substr(at, slash - at));
    if (slash == inside.size()) break;
    if (slash + 1 == inside.size()) return std::nullopt;
    char escaped = inside[slash + 1];
    static constexpr std::string_view FROM = "\"\\/bfnrt";
    static constexpr std::string_view TO = "\"\\/\b\f\n\r\t";
    std::size_t which = FROM.find(escaped);
    if (which == std::string_view::npos) return std::nullopt;
    out += TO[which];
    at = slash + 2;
  }
  return out;
}

// Puts the long strings back where parse_body left their stand-ins: a
// string that begins with a NUL and its index, which no client string can
// be, as the body holds no \u0000.
void put_back(nlohmann::json& value, std::vector<std::string>& strings)
{
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!text.empty() && text.front() == '\0') value = std::move(strings[std::stoul(text.substr(1))]);
  } else if (value.is_structured()) {
    for (nlohmann::json& item : value) put_back(item, strings);
  }
}

}  // namespace

nlohmann::json parse_body(std::string_view body)
{
  auto by_library = [&] { return nlohmann::json::parse(body, nullptr, false); };
  if (body.size() < LONG_STRING || body.find("\\u0000") != std::string_view::npos) return by_library();
  std::string rest;  // the body with a stand-in for each long string
  std::vector<std::string> strings;
  std::size_t copied = 0;
  for (std::size_t at = body.find('"'); at != std::string_view::npos; at = body.find('"', at)) {
    std::size_t end = string_end(body, at);
    if (end == std::string_view::npos) return by_library();
    std::size_t after = body.find_first_not_of(" \t\r\n", end + 1);
    bool key = after != std::string_view::npos && body[after] == ':';
    std::optional<std::string> text;
    if (end - at - 1 >= LONG_STRING && !key) text = plain_string(body.substr(at + 1, end - at - 1));
    if (text) {
      rest.append(body.substr(copied, at - copied));
      rest.append("\"\\u0000").append(std::to_string(strings.size())).append("\"");
      strings.push_back(std::move(*text));
      copied = end + 1;
    }
    at = end + 1;
  }
  if (strings.empty()) return by_library();
  rest.append(body.substr(copied));
  nlohmann::json message = nlohmann::json::parse(rest, nullptr, false);
  if (!message.is_discarded()) put_back(message, strings);
  return message;
}

}  // namespace vesk::lsp
