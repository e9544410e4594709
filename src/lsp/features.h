// What the server answers about a document, as the protocol's JSON: the
// diagnostics, hover, definitions, references, highlights, symbols,
// semantic tokens and folding ranges, all from the document's analysis.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "document.h"
#include "text.h"

namespace vesk::lsp {

using nlohmann::json;

// The semantic token types and modifiers, in the order the data uses them.
json semantic_tokens_legend();

json range_of(const Document& doc, SourceRange range, Encoding encoding);

// Every error and warning, as the JSON text of the array, written without
// a JSON tree, which would take a hundred times the text's memory.
// `reference` is the file: URI of the language reference, empty when it is
// not installed.
std::string diagnostics(const Document& doc, Encoding encoding, std::string_view reference);

json hover(const Document& doc, std::size_t offset, Encoding encoding);
json definition(const Document& doc, std::string_view uri, std::size_t offset, Encoding encoding);
json references(const Document& doc, std::string_view uri, std::size_t offset, bool with_declaration,
                Encoding encoding);
json highlights(const Document& doc, std::size_t offset, Encoding encoding);
json document_symbols(const Document& doc, Encoding encoding);
json semantic_tokens(const Document& doc, Encoding encoding);
json folding_ranges(const Document& doc, Encoding encoding);

}  // namespace vesk::lsp
