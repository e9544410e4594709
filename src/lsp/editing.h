// What the server offers for editing a document, as plain records in the
// document's byte offsets: completion, signature help, quick fixes and
// inlay hints, all from its analysis. rename.h and format.h hold the
// edits that are proven before they are offered; answers.h turns all of
// them into the protocol's JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document.h"

namespace vesk::lsp {

enum class ItemKind : std::uint8_t { directive, mnemonic, label, symbol, register_name };

struct CompletionItem {
  std::string label;  // what it inserts
  ItemKind kind = ItemKind::mnemonic;
  std::string detail;         // "label, address 5", "ADDI #operand (opcode 20)"
  std::string documentation;  // empty for none
};

// What completes the word before an offset. After a "#" only where an
// operand is due, and then the names alone, which replace what follows
// the "#".
struct Completion {
  SourceRange typed;  // the word being typed, which an item replaces
  std::vector<CompletionItem> items;
};
Completion completion_at(const Document& doc, std::size_t offset);

// The mnemonic whose operand is being typed at an offset: after it and a
// blank, up to the end of the operand; none on the mnemonic, after an
// instruction without operand, or in a comment.
struct Signature {
  std::string label;  // "ADDI #operand"
  std::string documentation;
  std::string parameter;  // "operand", "#operand", or empty for none
};
std::optional<Signature> signature_at(const Document& doc, std::size_t offset);

// A proven fix of the diagnostic `diagnostic` of the analysis.
struct QuickFix {
  std::size_t diagnostic = 0;
  const Fix* fix = nullptr;  // the document's, valid while it is unchanged
  bool preferred = false;    // the first of its diagnostic's
};
// The proven fixes of the diagnostics whose ranges meet [begin, end].
std::vector<QuickFix> quick_fixes(const Document& doc, std::size_t begin, std::size_t end);

struct InlayHint {
  std::size_t at = 0;  // just after the statement
  std::string label;   // "5: L 1 10"
};
// Each instruction's and data word's address and object line, for the
// statements that start in [begin, end].
std::vector<InlayHint> inlay_hints_in(const Document& doc, std::size_t begin, std::size_t end);

}  // namespace vesk::lsp
