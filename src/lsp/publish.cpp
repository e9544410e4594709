// Every error and warning of a document, as the JSON text of the array
// that publishDiagnostics carries, written without a JSON tree.
#include "publish.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "escape.h"

namespace vesk::lsp {
namespace {

// LSP's DiagnosticSeverity and DiagnosticTag values.
constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;
constexpr int SEVERITY_HINT = 4;
constexpr int TAG_UNNECESSARY = 1;

}  // namespace

std::string diagnostic_message(const Diagnostic& d)
{
  std::string_view help = code_info(d.code).help;
  // Each help ends with a sentence that says what to do.
  std::size_t stop = help.size() < 2 ? std::string_view::npos : help.rfind(". ", help.size() - 2);
  std::string out = d.message;
  out.append("\n").append(stop == std::string_view::npos ? help : help.substr(stop + 2)).append(" Hover for more.");
  return out;
}

std::string diagnostics(const Document& doc, Encoding encoding, std::string_view reference)
{
  const std::vector<Diagnostic>& all = doc.analysis().diagnostics;
  // Positions in source order, so that each is found from the one before.
  std::vector<SourceRange> shown(all.size());
  std::vector<std::size_t> order(all.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    shown[i] = doc.shown_range(all[i]);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return shown[a].begin < shown[b].begin; });
  std::vector<std::array<Position, 2>> ranges(all.size());
  for (std::size_t i : order) {
    ranges[i] = {doc.text().position(shown[i].begin, encoding),
                 doc.text().position(std::max(shown[i].begin, shown[i].end), encoding, true)};
  }
  // Written straight into one string: as JSON values, dumped one by one,
  // the diagnostics took more time than the analysis. The pieces are
  // string_views, whose lengths are known without strlen.
  using namespace std::string_view_literals;
  std::string out;
  out.reserve(all.size() * 160 + 64);
  auto number = [&](std::int64_t n) {
    std::array<char, 24> digits{};
    auto [end, ec] = std::to_chars(digits.begin(), digits.end(), n);
    out.append(digits.begin(), end);
  };
  auto range_text = [&](const std::array<Position, 2>& r) {
    out += R"({"start":{"line":)"sv;
    number(r[0].line);
    out += R"(,"character":)"sv;
    number(r[0].character);
    out += R"(},"end":{"line":)"sv;
    number(r[1].line);
    out += R"(,"character":)"sv;
    number(r[1].character);
    out += "}}"sv;
  };
  std::string href;  // the URI, a JSON string, without its closing quote
  if (!reference.empty()) {
    append_json_string(href, reference);
    href.pop_back();
  }
  out += '[';
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Diagnostic& d = all[i];
    const CodeInfo& info = code_info(d.code);
    int severity = d.code == Code::unused_name     ? SEVERITY_HINT
                   : d.severity == Severity::error ? SEVERITY_ERROR
                                                   : SEVERITY_WARNING;
    if (i > 0) out += ',';
    out += R"({"range":)"sv;
    range_text(ranges[i]);
    out += R"(,"severity":)"sv;
    number(severity);
    out += R"(,"code":")"sv;
    out += info.name;
    out += R"(","source":"vesk","message":)"sv;
    append_json_string(out, diagnostic_message(d));
    if (d.code == Code::unused_name) {
      out += R"(,"tags":[)"sv;
      number(TAG_UNNECESSARY);
      out += ']';
    }
    if (!href.empty()) {
      out += R"(,"codeDescription":{"href":)"sv;
      out += href;
      out += '#';
      out += info.name;
      out += R"("})"sv;
    }
    out += '}';
  }
  if (doc.analysis().diagnostics_cut) {
    std::array<Position, 2> last = ranges.empty() ? std::array<Position, 2>{} : ranges.back();
    out += R"(,{"range":)"sv;
    range_text({last[1], last[1]});
    out += R"(,"severity":3,"source":"vesk","message":"only the first )"sv;
    number(static_cast<std::int64_t>(MAX_DIAGNOSTICS));
    out += R"( errors and warnings are shown"})"sv;
  }
  out += ']';
  return out;
}

}  // namespace vesk::lsp
