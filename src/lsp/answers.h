// The server's answers in the protocol's JSON: each turns a feature's
// records (features.h, editing.h, rename.h, format.h), which speak in the
// document's byte offsets, into positions of the client's encoding. The
// one place besides the server that knows nlohmann-json.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "document.h"
#include "publish.h"  // the diagnostics, which need no JSON tree
#include "text.h"

namespace vesk::lsp {

using nlohmann::json;

// The semantic token types and modifiers, in the order the data uses them.
json semantic_tokens_legend();

json range_of(const Document& doc, SourceRange range, Encoding encoding);

// In Markdown, or in plain text where `markdown` is false.
json hover(const Document& doc, std::size_t offset, Encoding encoding, bool markdown);
json definition(const Document& doc, std::string_view uri, std::size_t offset, Encoding encoding);
json references(const Document& doc, std::string_view uri, std::size_t offset, bool with_declaration,
                Encoding encoding);
json highlights(const Document& doc, std::size_t offset, Encoding encoding);
json document_symbols(const Document& doc, Encoding encoding);
json semantic_tokens(const Document& doc, Encoding encoding);
json folding_ranges(const Document& doc, Encoding encoding);

json completion(const Document& doc, std::size_t offset, Encoding encoding);
json signature_help(const Document& doc, std::size_t offset);

json prepare_rename(const Document& doc, std::size_t offset, Encoding encoding);

// A rename's workspace edit, or why it is refused.
struct RenameOutcome {
  json edit;
  std::string refusal;  // empty when the rename is made
};
RenameOutcome rename(const Document& doc, std::string_view uri, std::size_t offset, std::string_view new_name,
                     Encoding encoding);

// The quick fixes for the diagnostics whose ranges meet [begin, end].
json code_actions(const Document& doc, std::string_view uri, std::size_t begin, std::size_t end, Encoding encoding);

// Each instruction's and data word's address and object line, for the
// statements that start in [begin, end].
json inlay_hints(const Document& doc, std::size_t begin, std::size_t end, Encoding encoding);

// The edits that align the source in columns; see format.h.
json formatting(const Document& doc, Encoding encoding);

}  // namespace vesk::lsp
