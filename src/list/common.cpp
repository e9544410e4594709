// What both formats share: lines counted by LF, and the names of the
// analysis's enumerations.
#include <algorithm>

#include "list.h"

namespace vesk::list {

LineMap::LineMap(std::string_view source) : source_(source)
{
  starts_.push_back(0);
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') starts_.push_back(i + 1);
  }
}

std::int64_t LineMap::line_of(std::size_t offset) const
{
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::int64_t>(after - starts_.begin());
}

std::int64_t LineMap::column_of(std::size_t offset) const
{
  return static_cast<std::int64_t>(offset - line_start(line_of(offset))) + 1;
}

std::int64_t LineMap::line_count() const
{
  auto count = static_cast<std::int64_t>(starts_.size());
  return starts_.back() == source_.size() ? count - 1 : count;
}

std::size_t LineMap::line_start(std::int64_t line) const
{
  if (line < 1) return 0;
  if (line > static_cast<std::int64_t>(starts_.size())) return source_.size();
  return starts_[static_cast<std::size_t>(line - 1)];
}

std::string_view LineMap::line_text(std::int64_t line) const
{
  if (line < 1 || line > static_cast<std::int64_t>(starts_.size())) return {};
  std::size_t begin = line_start(line);
  std::size_t end =
      line < static_cast<std::int64_t>(starts_.size()) ? starts_[static_cast<std::size_t>(line)] - 1 : source_.size();
  std::string_view text = source_.substr(begin, end - begin);
  if (end < source_.size() && !text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

bool has_errors(const Analysis& analysis)
{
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
