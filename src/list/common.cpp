// What both formats share: the writer, the text shown for a terminal,
// and the names of the analysis's enumerations.
#include <algorithm>
#include <utility>

#include "list.h"

namespace vesk::list {

// Collects output in one buffer of at most capacity_ bytes and hands it to the sink when a further
// byte finds the buffer full or when flush is called, so the last part leaves only through a
// flush. Once the sink returns false, ok_ keeps it from being called again and later output is
// dropped. write_visible sends text through the same writer with control bytes in caret form, and
// visible_width counts the columns which that form takes. The other functions choose the analysis
// limits, test for errors and turn enumerations into fixed words.
Writer::Writer(Sink sink, std::size_t capacity) : sink_(std::move(sink)), capacity_(std::max<std::size_t>(capacity, 1))
{
  // A capacity of 0 has become 1 by now; with 0, the loops below would take parts of zero bytes
  // and never end.
  buffer_.reserve(capacity_);
}

Writer& Writer::operator<<(std::string_view text)
{
  while (!text.empty()) {
    if (buffer_.size() == capacity_) flush();
    // With a capacity of 8 and 6 bytes held, a text of 5 goes in as 2 bytes, a flush, then 3.
    std::size_t part = std::min(text.size(), capacity_ - buffer_.size());
    buffer_.append(text.substr(0, part));
    text.remove_prefix(part);
  }
  return *this;
}

Writer& Writer::operator<<(char c)
{
  if (buffer_.size() == capacity_) flush();
  buffer_.push_back(c);
  return *this;
}

Writer& Writer::repeat(char c, std::size_t count)
{
  while (count > 0) {
    if (buffer_.size() == capacity_) flush();
    std::size_t part = std::min(count, capacity_ - buffer_.size());
    buffer_.append(part, c);
    count -= part;
  }
  return *this;
}

bool Writer::flush()
{
  if (ok_ && !buffer_.empty()) ok_ = sink_(buffer_);
  // Cleared after a failure too, so the buffer stays bounded and the write loops still advance.
  buffer_.clear();
  return ok_;
}

namespace {

// A control byte other than a tab, shown as cat -v shows it.
bool is_control(char c)
{
  auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20U && c != '\t') || byte == 0x7fU;
}

}  // namespace

void write_visible(Writer& out, std::string_view text)
{
  std::size_t done = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_control(text[i])) continue;
    // Flipping bit 0x40 gives the caret letter: 0x1b becomes 0x5b, shown as ^[, and 0x7f becomes
    // 0x3f, shown as ^?.
    out << text.substr(done, i - done) << '^' << static_cast<char>(static_cast<unsigned char>(text[i]) ^ 0x40U);
    done = i + 1;
  }
  out << text.substr(done);
}

std::size_t visible_width(std::string_view text)
{
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8_length(text, i);
    // A longer sequence counts as one column. A length of 0 also counts as one and still advances
    // by a byte, so the loop ends.
    columns += length == 1 && is_control(text[i]) ? 2 : 1;
    i += std::max<std::size_t>(length, 1);
  }
  return columns;
}

AnalysisOptions analysis_options(bool json, std::optional<std::size_t> max_errors)
{
  std::size_t limit = max_errors.value_or(json ? 0 : LISTING_MAX_ERRORS);
  // A limit of 0, given by the caller or the default for JSON, means no limit.
  return AnalysisOptions{SIZE_MAX, limit == 0 ? SIZE_MAX : limit, json ? JSON_PROVEN_FIXES : SIZE_MAX};
}

bool has_errors(const Analysis& analysis)
{
  // A run that ended early counts as an error even if no diagnostic in the list has that severity.
  return analysis.end != RunEnd::complete ||
         std::any_of(analysis.diagnostics.begin(), analysis.diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::error; });
}

std::string_view role_name(TokenRole role)
{
  switch (role) {
    case TokenRole::directive: return "directive";
    case TokenRole::origin: return "origin";
    case TokenRole::symbol_name: return "symbol_name";
    case TokenRole::symbol_value: return "symbol_value";
    case TokenRole::label: return "label";
    case TokenRole::mnemonic: return "mnemonic";
    case TokenRole::operand: return "operand";
    case TokenRole::data_word: return "data_word";
    case TokenRole::unknown: break;
  }
  return "unknown";
}

std::string_view name_kind(NameKind kind)
{
  switch (kind) {
    case NameKind::label: return "label";
    case NameKind::symbol: return "symbol";
    case NameKind::mnemonic: return "mnemonic";
    case NameKind::register_name: return "register";
    case NameKind::undefined: break;
  }
  return "undefined";
}

std::string_view severity_name(Severity severity)
{
  return severity == Severity::error ? "error" : "warning";
}

std::string_view end_name(RunEnd end)
{
  switch (end) {
    case RunEnd::complete: return "complete";
    case RunEnd::pass1_error: return "pass1_error";
    case RunEnd::pass2_error: break;
  }
  return "pass2_error";
}

std::string_view object_line_kind(ObjectLineKind kind)
{
  switch (kind) {
    case ObjectLineKind::address: return "address";
    case ObjectLineKind::instruction: return "instruction";
    case ObjectLineKind::word: return "word";
    case ObjectLineKind::end: break;
  }
  return "end";
}

std::string_view section_kind(SectionKind kind)
{
  return kind == SectionKind::code ? "code" : "data";
}

}  // namespace vesk::list
