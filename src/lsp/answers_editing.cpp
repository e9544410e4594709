// The answers for editing a document: completion, signature help,
// rename, quick fixes, inlay hints and formatting, each feature's records
// put in the client's positions. Apart from answers.cpp, so that a change
// to either compiles only half of the JSON.
#include <string>

#include "answers.h"
#include "editing.h"
#include "escape.h"
#include "format.h"
#include "rename.h"

namespace vesk::lsp {
namespace {

// LSP's CompletionItemKind values.
int item_kind(ItemKind kind)
{
  switch (kind) {
    case ItemKind::directive: return 9;      // Module
    case ItemKind::mnemonic: return 14;      // Keyword
    case ItemKind::label: return 18;         // Reference
    case ItemKind::symbol: return 21;        // Constant
    case ItemKind::register_name: return 6;  // Variable
  }
  return 6;
}

// The group an item sorts in: the program's names, the registers, the
// mnemonics, the directives.
char sort_group(ItemKind kind)
{
  switch (kind) {
    case ItemKind::label:
    case ItemKind::symbol: return '0';
    case ItemKind::register_name: return '1';
    case ItemKind::mnemonic: return '2';
    case ItemKind::directive: return '3';
  }
  return '3';
}

// The replacement goes through valid_utf8 because nlohmann-json's dump() by default throws on a
// string that is not UTF-8; a stray byte FF becomes the four characters \xFF.
json text_edit(const Document& doc, SourceRange range, std::string_view with, Encoding encoding)
{
  return {{"range", range_of(doc, range, encoding)}, {"newText", valid_utf8(with)}};
}

json text_edits(const Document& doc, const std::vector<TextEdit>& edits, Encoding encoding)
{
  // Starting from an array keeps an empty list as [], where a default json would be written as
  // null.
  json out = json::array();
  for (const TextEdit& e : edits) out.push_back(text_edit(doc, e.range, e.text, encoding));
  return out;
}

}  // namespace

json completion(const Document& doc, std::size_t offset, Encoding encoding)
{
  Completion c = completion_at(doc, offset);
  json items = json::array();
  for (const CompletionItem& i : c.items) {
    // sortText puts the group's digit before this label, so a program label LOOP sorts as "0LOOP",
    // ahead of the mnemonic ADDI as "2ADDI".
    std::string label = valid_utf8(i.label);
    // The same text four times: each client inserts from another of them.
    json item = {{"label", label},
                 {"kind", item_kind(i.kind)},
                 {"detail", valid_utf8(i.detail)},
                 {"sortText", sort_group(i.kind) + label},
                 {"filterText", label},
                 {"insertText", label},
                 {"textEdit", text_edit(doc, c.typed, label, encoding)}};
    // completion_at fills this only from fixed text, so it needs no valid_utf8; the key is left
    // out when there is none.
    if (!i.documentation.empty()) item["documentation"] = i.documentation;
    items.push_back(std::move(item));
  }
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

json signature_help(const Document& doc, std::size_t offset)
{
  std::optional<Signature> s = signature_at(doc, offset);
  if (!s) return nullptr;
  json parameters = json::array();
  // LSP looks for a parameter's label inside the signature's, as "#operand" in "ADDI #operand", so
  // the two strings must keep the same spelling.
  if (!s->parameter.empty()) parameters.push_back({{"label", s->parameter}});
  json signature = {{"label", s->label}, {"documentation", s->documentation}, {"parameters", std::move(parameters)}};
  return {{"signatures", json::array({std::move(signature)})}, {"activeSignature", 0}, {"activeParameter", 0}};
}

json prepare_rename(const Document& doc, std::size_t offset, Encoding encoding)
{
  std::optional<SourceRange> range = rename_range(doc, offset);
  if (!range) return nullptr;
  return {{"range", range_of(doc, *range, encoding)}, {"placeholder", valid_utf8(doc.bytes(*range))}};
}

RenameOutcome rename(const Document& doc, std::string_view uri, std::size_t offset, std::string_view new_name,
                     Encoding encoding)
{
  Rename r = rename_edits(doc, offset, new_name);
  // A refusal comes with a null edit, so the caller has to look at refusal before it uses edit.
  if (!r.refusal.empty()) return {nullptr, valid_utf8(r.refusal)};
  // The inner braces become an object, from URI to edits, because their list holds a pair that
  // starts with a string.
  return {{{"changes", {{std::string(uri), text_edits(doc, r.edits, encoding)}}}}, {}};
}

json code_actions(const Document& doc, std::string_view uri, std::size_t begin, std::size_t end, Encoding encoding)
{
  json out = json::array();
  for (const QuickFix& q : quick_fixes(doc, begin, end)) {
    const Diagnostic& d = doc.analysis().diagnostics[q.diagnostic];
    // quick_fixes matches on shown_range too, so a missing .END, whose own range is empty at the
    // end of the text, is reported on the bytes it was matched by.
    json diagnostic = {{"range", range_of(doc, doc.shown_range(d), encoding)},
                       {"code", std::string(code_info(d.code).name)},
                       {"source", "vesk"},
                       {"message", valid_utf8(diagnostic_message(d))}};
    // One action for each fix: a diagnostic with two fixes gives two actions, each with its own
    // copy of the diagnostic, and only the first is preferred.
    out.push_back({{"title", valid_utf8(q.fix->title)},
                   {"kind", "quickfix"},
                   {"diagnostics", json::array({std::move(diagnostic)})},
                   {"isPreferred", q.preferred},
                   {"edit", {{"changes", {{std::string(uri), text_edits(doc, q.fix->edits, encoding)}}}}}});
  }
  return out;
}

json inlay_hints(const Document& doc, std::size_t begin, std::size_t end, Encoding encoding)
{
  json out = json::array();
  for (const InlayHint& h : inlay_hints_in(doc, begin, end)) {
    out.push_back({{"position", range_of(doc, {h.at, h.at}, encoding)["start"]},
                   {"label", valid_utf8(h.label)},
                   {"paddingLeft", true}});
  }
  return out;
}

json formatting(const Document& doc, Encoding encoding)
{
  // A bare list without a URI: the protocol applies it to the document that was asked about,
  // whereas rename and code_actions name theirs under "changes".
  return text_edits(doc, format_edits(doc), encoding);
}

}  // namespace vesk::lsp
