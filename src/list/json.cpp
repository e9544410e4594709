// The analysis as one JSON document, for tools; docs/vesk-list.md
// describes every field. Keys keep the order written here. Texts are the
// source's bytes; a byte that is not part of valid UTF-8 becomes U+FFFD in
// the document, so that it is always valid JSON, and the byte offsets say
// where the exact bytes are.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "list.h"

namespace vesk::list {
namespace {

using Json = nlohmann::ordered_json;

// A token index, or null when there is none.
Json token_index(const Analysis& analysis, std::int32_t token)
{
  if (token < 0 || static_cast<std::size_t>(token) >= analysis.tokens.size()) return nullptr;
  return token;
}

// Where a token is: its index, and its line and column counted by LF.
Json token_place(const Analysis& analysis, const LineMap& lines, std::int32_t token)
{
  if (token_index(analysis, token).is_null()) return nullptr;
  std::size_t begin = analysis.tokens[static_cast<std::size_t>(token)].range.begin;
  return Json{{"token", token}, {"lf_line", lines.line_of(begin)}, {"column", lines.column_of(begin)}};
}

Json tokens(std::string_view source, const Analysis& analysis, const LineMap& lines)
{
  Json out = Json::array();
  for (const TokenInfo& t : analysis.tokens) {
    std::size_t end = std::min(t.range.end, source.size());
    std::size_t begin = std::min(t.range.begin, end);
    out.push_back(Json{{"begin", t.range.begin},
                       {"end", t.range.end},
                       {"line", t.line},
                       {"lf_line", lines.line_of(t.range.begin)},
                       {"column", lines.column_of(t.range.begin)},
                       {"role", role_name(t.role)},
                       {"symbol", t.symbol == 0 ? Json(nullptr) : Json(t.symbol)},
                       {"text", source.substr(begin, end - begin)}});
  }
  return out;
}

Json sections(const Analysis& analysis, const LineMap& lines)
{
  Json out = Json::array();
  for (const Section& s : analysis.sections) {
    Json directive = token_index(analysis, s.directive);
    out.push_back(Json{
        {"kind", section_kind(s.kind)},
        {"origin", s.origin ? Json(*s.origin) : Json(nullptr)},
        {"end", s.end},
        {"directive", directive},
        {"lf_line", directive.is_null()
                        ? Json(nullptr)
                        : Json(lines.line_of(analysis.tokens[static_cast<std::size_t>(s.directive)].range.begin))}});
  }
  return out;
}

Json object_lines(const Analysis& analysis, const LineMap& lines)
{
  Json out = Json::array();
  std::string_view object = analysis.object;
  for (const ObjectLine& o : analysis.object_lines) {
    bool instruction = o.kind == ObjectLineKind::instruction;
    bool end = o.kind == ObjectLineKind::end;
    std::size_t to = std::min(o.text.end, object.size());
    std::size_t from = std::min(o.text.begin, to);
    Json token = token_index(analysis, o.token);
    Json value_token = token_index(analysis, o.value_token);
    Json source = token.is_null() ? value_token : token;
    out.push_back(Json{
        {"kind", object_line_kind(o.kind)},
        {"text", object.substr(from, to - from)},
        {"address", end ? Json(nullptr) : Json(o.address)},
        {"opcode", instruction ? Json(o.opcode) : Json(nullptr)},
        {"function", instruction ? Json(o.function) : Json(nullptr)},
        {"value", end ? Json(nullptr) : Json(o.value)},
        {"token", token},
        {"value_token", value_token},
        {"lf_line",
         source.is_null()
             ? Json(nullptr)
             : Json(lines.line_of(analysis.tokens[static_cast<std::size_t>(source.get<std::int32_t>())].range.begin))},
    });
  }
  return out;
}

Json names(const Analysis& analysis, const LineMap& lines)
{
  Json out = Json::array();
  for (const NameInfo& n : analysis.names) {
    Json uses = Json::array();
    for (std::int32_t use : n.uses) uses.push_back(token_place(analysis, lines, use));
    out.push_back(Json{{"symbol", n.symbol},
                       {"name", n.name},
                       {"kind", name_kind(n.kind)},
                       {"value", n.value ? Json(*n.value) : Json(nullptr)},
                       {"definition", token_place(analysis, lines, n.definition)},
                       {"uses", uses}});
  }
  return out;
}

Json diagnostics(const Analysis& analysis, const LineMap& lines)
{
  Json out = Json::array();
  for (const Diagnostic& d : analysis.diagnostics) {
    const CodeInfo& info = code_info(d.code);
    out.push_back(Json{{"severity", severity_name(d.severity)},
                       {"code", info.name},
                       {"title", info.title},
                       {"message", d.message},
                       {"help", d.help()},
                       {"begin", d.range.begin},
                       {"end", d.range.end},
                       {"line", d.line},
                       {"lf_line", lines.line_of(d.range.begin)},
                       {"column", lines.column_of(d.range.begin)}});
  }
  return out;
}

}  // namespace

std::string format_json(std::string_view file, std::string_view source, const Analysis& analysis)
{
  LineMap lines(source);
  Json document{
      {"version", JSON_VERSION},
      {"file", file},
      {"outcome",
       Json{{"end", end_name(analysis.end)},
            {"object", analysis.end == RunEnd::pass1_error ? Json(nullptr) : Json(analysis.object)},
            {"first_diagnostic", analysis.first_diagnostic.empty() ? Json(nullptr) : Json(analysis.first_diagnostic)}}},
      {"tokens", tokens(source, analysis, lines)},
      {"sections", sections(analysis, lines)},
      {"object_lines", object_lines(analysis, lines)},
      {"names", names(analysis, lines)},
      {"diagnostics", diagnostics(analysis, lines)},
  };
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vesk::list
