// Proving a fix before any tool offers it: the fix is applied to a copy of
// the source and the copy analysed. It is kept only if its diagnostic is
// gone, no other appears or changes, every token outside the edited lines
// keeps its role and address, and the object lines of what it did not edit
// stay as they were; vesk's outcome must not get worse.
#include <algorithm>

#include "internal.h"

namespace vesk {
namespace {

using detail::text_of;

// Where the bytes of the source are in the source with the fix made.
class OffsetMap {
 public:
  OffsetMap(std::string_view source, const Fix& fix) : source_(source), fix_(fix) {}

  // The offset of a byte outside the edits; nullopt for one inside them.
  [[nodiscard]] std::optional<std::size_t> map(std::size_t offset) const
  {
    std::int64_t shift = 0;
    for (const TextEdit& e : fix_.edits) {
      if (offset < e.range.begin) break;
      if (offset < e.range.end) return std::nullopt;
      shift += static_cast<std::int64_t>(e.text.size()) - static_cast<std::int64_t>(e.range.end - e.range.begin);
    }
    return static_cast<std::size_t>(static_cast<std::int64_t>(offset) + shift);
  }

  [[nodiscard]] std::optional<SourceRange> map(SourceRange r) const
  {
    std::optional<std::size_t> b = map(r.begin);
    std::optional<std::size_t> e = r.end == r.begin ? b : map(r.end - 1);
    if (!b || !e) return std::nullopt;
    // An edit inside the range changes it.
    if (*e - *b != (r.end == r.begin ? 0 : r.end - 1 - r.begin)) return std::nullopt;
    return SourceRange{*b, r.end == r.begin ? *b : *e + 1};
  }

  // Whether the line of a byte holds an edit: its tokens may change role.
  [[nodiscard]] bool on_edited_line(std::size_t offset) const
  {
    return std::any_of(fix_.edits.begin(), fix_.edits.end(), [this, offset](const TextEdit& e) {
      return detail::same_line(source_, std::min(offset, e.range.begin), std::max(offset, e.range.end));
    });
  }

 private:
  std::string_view source_;
  const Fix& fix_;
};

bool worse(RunEnd before, RunEnd after)
{
  auto rank = [](RunEnd e) { return e == RunEnd::complete ? 2 : e == RunEnd::pass2_error ? 1 : 0; };
  return rank(after) < rank(before);
}

// Every diagnostic but the one fixed is in the copy, as it was, but those
// about the edited bytes, which may go with them; and the copy has no other.
// The copy's diagnostics are looked up by where they start, so that a
// source of many errors costs n log n, not n squared.
bool same_diagnostics(const Analysis& before, std::size_t fixed, const Analysis& after, const OffsetMap& map)
{
  if (after.diagnostics_cut) return false;
  std::vector<std::size_t> by_place(after.diagnostics.size());
  for (std::size_t j = 0; j < by_place.size(); ++j) by_place[j] = j;
  auto begin_of = [&](std::size_t j) { return after.diagnostics[j].range.begin; };
  std::sort(by_place.begin(), by_place.end(), [&](std::size_t a, std::size_t b) { return begin_of(a) < begin_of(b); });
  std::vector<bool> matched(after.diagnostics.size());
  auto find = [&](const Diagnostic& d, SourceRange at) {
    auto j = std::lower_bound(by_place.begin(), by_place.end(), at.begin,
                              [&](std::size_t x, std::size_t b) { return begin_of(x) < b; });
    for (; j != by_place.end() && begin_of(*j) == at.begin; ++j) {
      const Diagnostic& e = after.diagnostics[*j];
      if (!matched[*j] && e.code == d.code && e.message == d.message && e.range.end == at.end) {
        return static_cast<std::ptrdiff_t>(*j);
      }
    }
    return std::ptrdiff_t{-1};
  };
  std::vector<const Diagnostic*> edited;  // about the edited bytes: they may move
  for (std::size_t i = 0; i < before.diagnostics.size(); ++i) {
    if (i == fixed) continue;
    const Diagnostic& d = before.diagnostics[i];
    std::optional<SourceRange> at = map.map(d.range);
    if (!at) {
      edited.push_back(&d);
      continue;
    }
    std::ptrdiff_t j = find(d, *at);
    if (j < 0) return false;
    matched[static_cast<std::size_t>(j)] = true;
  }
  for (std::size_t j = 0; j < after.diagnostics.size(); ++j) {
    if (matched[j]) continue;
    const Diagnostic& e = after.diagnostics[j];
    auto moved = std::find_if(edited.begin(), edited.end(), [&](const Diagnostic* d) {
      return d != nullptr && d->code == e.code && d->message == e.message;
    });
    if (moved == edited.end()) return false;
    *moved = nullptr;
  }
  return true;
}

// The token of the copy that starts at `begin`, or nullptr.
const TokenInfo* token_at(const Analysis& a, std::size_t begin)
{
  auto t = std::lower_bound(a.tokens.begin(), a.tokens.end(), begin,
                            [](const TokenInfo& x, std::size_t b) { return x.range.begin < b; });
  return t != a.tokens.end() && t->range.begin == begin ? &*t : nullptr;
}

bool same_statements(const Analysis& before, const Analysis& after, const OffsetMap& map)
{
  for (const TokenInfo& t : before.tokens) {
    std::optional<SourceRange> at = map.map(t.range);
    if (!at) continue;
    const TokenInfo* u = token_at(after, at->begin);
    bool may_change = t.role == TokenRole::unknown || map.on_edited_line(t.range.begin);
    if (u == nullptr) {
      if (may_change) continue;
      return false;
    }
    if (u->role != t.role) {
      if (may_change) continue;
      return false;
    }
    if (t.address && u->address && *t.address != *u->address) return false;
  }
  return true;
}

bool same_object(std::string_view source, const Analysis& before, const Analysis& after, const OffsetMap& map)
{
  if (before.end != RunEnd::complete || after.end != RunEnd::complete) return true;
  for (const ObjectLine& line : before.object_lines) {
    if (line.token < 0 || line.kind == ObjectLineKind::end) continue;
    const TokenInfo& t = before.tokens[static_cast<std::size_t>(line.token)];
    std::optional<SourceRange> at = map.map(t.range);
    if (!at || map.on_edited_line(t.range.begin)) continue;
    std::string_view text = text_of(before.object, line.text);
    bool found = std::any_of(after.object_lines.begin(), after.object_lines.end(), [&](const ObjectLine& l) {
      return l.token >= 0 && after.tokens[static_cast<std::size_t>(l.token)].range.begin == at->begin &&
             text_of(after.object, l.text) == text && l.address == line.address;
    });
    if (!found) return false;
  }
  (void)source;
  return true;
}

bool proves(std::string_view source, const Analysis& before, std::size_t index, const Fix& fix)
{
  if (fix.edits.empty()) return false;
  for (std::size_t k = 0; k < fix.edits.size(); ++k) {
    const SourceRange& r = fix.edits[k].range;
    if (r.begin > r.end || r.end > source.size()) return false;
    if (k > 0 && r.begin < fix.edits[k - 1].range.end) return false;
  }
  std::string copy = apply_fix(source, fix);
  Analysis after = analyse(copy);
  OffsetMap map(source, fix);
  return !worse(before.end, after.end) && same_diagnostics(before, index, after, map) &&
         same_statements(before, after, map) && same_object(source, before, after, map);
}

// "Did you mean ...?" for the fixes that rewrite one token in place: the
// token as each makes it.
std::string did_you_mean(std::string_view source, const Analysis& a, const std::vector<Fix>& fixes)
{
  std::vector<std::string> meant;
  for (const Fix& f : fixes) {
    if (f.edits.size() != 1 || f.edits[0].text.find_first_of("\r\n") != std::string::npos) continue;
    const TextEdit& e = f.edits[0];
    auto t = std::find_if(a.tokens.begin(), a.tokens.end(), [&](const TokenInfo& x) {
      return x.range.begin <= e.range.begin && e.range.end <= x.range.end;
    });
    if (t == a.tokens.end()) continue;
    std::string text(text_of(source, {t->range.begin, e.range.begin}));
    text.append(e.text).append(text_of(source, {e.range.end, t->range.end}));
    if (text.find_first_of(" \t") != std::string::npos) {
      text.insert(0, 1, '"');
      text.push_back('"');
    }
    meant.push_back(std::move(text));
  }
  if (meant.empty()) return {};
  std::string out = "Did you mean " + meant[0];
  for (std::size_t k = 1; k < meant.size(); ++k) out += (k + 1 == meant.size() ? " or " : ", ") + meant[k];
  return out + "?";
}

}  // namespace

std::string apply_fix(std::string_view source, const Fix& fix)
{
  std::string out;
  std::size_t at = 0;
  for (const TextEdit& e : fix.edits) {
    out.append(source.substr(at, e.range.begin - at));
    out.append(e.text);
    at = e.range.end;
  }
  out.append(source.substr(at));
  return out;
}

void prove_fixes(std::string_view source, Analysis& analysis, std::size_t index)
{
  Diagnostic& d = analysis.diagnostics[index];
  if (d.fixes_proven) return;
  std::vector<Fix> kept;
  // Past a cut, the copy's diagnostics cannot be compared.
  if (!analysis.diagnostics_cut) {
    for (const Fix& f : d.fixes) {
      if (proves(source, analysis, index, f)) kept.push_back(f);
    }
  }
  Diagnostic& same = analysis.diagnostics[index];
  same.fixes = std::move(kept);
  same.fixes_proven = true;
  std::string meant = did_you_mean(source, analysis, same.fixes);
  if (!meant.empty()) same.hint += same.hint.empty() ? meant : " " + meant;
}

}  // namespace vesk
