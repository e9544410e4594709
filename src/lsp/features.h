// What the server tells about a document, as plain records in the
// document's byte offsets: hover, definitions, references, highlights,
// symbols, semantic tokens and folding ranges, all from its analysis.
// answers.h turns them into the protocol's JSON.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace vesk::lsp {

// A hover: what the token, or the error, at an offset is, in Markdown or
// (`markdown` false) in plain text of the same words.
struct Hover {
  std::string text;   // what the editor shows
  SourceRange range;  // the bytes it is about
};
std::optional<Hover> hover_at(const Document& doc, std::size_t offset, bool markdown);

// Where the name under an offset is defined: the bytes of its name.
std::optional<SourceRange> definition_of(const Document& doc, std::size_t offset);
// Where it is used, in source order, with its definition if asked; nullopt
// where no name is.
std::optional<std::vector<SourceRange>> references_of(const Document& doc, std::size_t offset, bool with_declaration);

struct Highlight {
  SourceRange range;   // the bytes of the name
  bool write = false;  // its definition
};
std::optional<std::vector<Highlight>> highlights_of(const Document& doc, std::size_t offset);

enum class SymbolKind : std::uint8_t { section, constant, code_label, data_label };

// A section with its labels and symbols, or one of those.
struct DocumentSymbol {
  std::string name;    // as the table holds it, or the directive and its origin
  std::string detail;  // its addresses or value
  SymbolKind kind = SymbolKind::section;
  SourceRange range;      // all of it
  SourceRange selection;  // its name
  std::vector<DocumentSymbol> children;
};
std::vector<DocumentSymbol> document_symbols_of(const Document& doc);

// The semantic token types and modifiers, in the order of the legend.
enum class TokenType : std::uint8_t { label, variable, keyword, number, macro, comment };
inline constexpr std::array<std::string_view, 6> TOKEN_TYPES = {"label",  "variable", "keyword",
                                                                "number", "macro",    "comment"};
inline constexpr unsigned MOD_DECLARATION = 1U;
inline constexpr unsigned MOD_READONLY = 2U;
inline constexpr unsigned MOD_DEFAULT_LIBRARY = 4U;
inline constexpr unsigned MOD_UNDEFINED = 8U;
inline constexpr std::array<std::string_view, 4> TOKEN_MODIFIERS = {"declaration", "readonly", "defaultLibrary",
                                                                    "undefined"};

struct SemanticToken {
  SourceRange range;
  TokenType type = TokenType::number;
  unsigned modifiers = 0;  // MOD_ bits
};
// Every token and comment that vesk reads, in source order.
std::vector<SemanticToken> semantic_tokens_of(const Document& doc);

// A section that folds: from the byte where it starts to a byte on its
// last line.
struct Fold {
  std::size_t begin = 0;
  std::size_t last = 0;
};
std::vector<Fold> folds_of(const Document& doc);

}  // namespace vesk::lsp
