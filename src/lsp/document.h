// An open document: its text, as the client's edits leave it, and the
// analysis of its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"
#include "vesk/analysis.h"

namespace vesk::lsp {

// The most diagnostics a document's analysis keeps, and so publishes: a
// source of millions of errors would otherwise take hundreds of times its
// size. A last item says that there were more.
inline constexpr std::size_t MAX_DIAGNOSTICS = 10000;

class Document {
 public:
  Document(std::string text, std::int64_t version) : text_(std::move(text)), version_(version) { analyse(); }

  // Replaces the bytes [begin, end); analyse() brings the analysis up to date.
  void replace(std::size_t begin, std::size_t end, std::string_view with) { text_.replace(begin, end, with); }
  void set_version(std::int64_t version) { version_ = version; }
  void analyse();

  [[nodiscard]] const Text& text() const { return text_; }
  [[nodiscard]] std::int64_t version() const { return version_; }
  [[nodiscard]] const Analysis& analysis() const { return analysis_; }
  // The fixes of a diagnostic, proven the first time they are asked for:
  // proving costs an analysis of a copy per fix, too much for every edit.
  [[nodiscard]] const std::vector<Fix>& proven_fixes(std::size_t diagnostic) const;
  [[nodiscard]] std::string_view bytes(SourceRange range) const
  {
    return std::string_view(text_.bytes()).substr(range.begin, range.end - range.begin);
  }
  [[nodiscard]] std::string_view token_text(std::int32_t token) const { return bytes(token_at(token).range); }
  [[nodiscard]] const TokenInfo& token_at(std::int32_t token) const
  {
    return analysis_.tokens[static_cast<std::size_t>(token)];
  }

  // The name that a symbol number stands for, or nullptr.
  [[nodiscard]] const NameInfo* name(std::int32_t symbol) const;
  // The token under a byte offset: the one that holds it, or else the one
  // that ends there; -1 if none.
  [[nodiscard]] std::int32_t token_at_offset(std::size_t offset) const;
  // The bytes of a token that spell its name: a label without its ":",
  // an operand without its "#".
  [[nodiscard]] SourceRange name_range(std::int32_t token) const;
  // Which directive a directive token is, from what pass 1 made of it:
  // the .END it stopped at, a section's ".CODE" or ".DATA", else ".SYMBOL".
  [[nodiscard]] std::string_view directive_name(std::int32_t token) const;
  // The bytes a diagnostic is shown on: its own, but for an empty range at
  // the end of the text (the missing .END), which many editors' cursors
  // cannot reach after the last line break, the text of the last line that
  // has any; the start of an empty document.
  [[nodiscard]] SourceRange shown_range(const Diagnostic& d) const;
  // The section that a .CODE or .DATA token starts, or nullptr.
  [[nodiscard]] const Section* section_of(std::int32_t directive) const;

 private:
  Text text_;
  std::int64_t version_ = 0;
  mutable Analysis analysis_;                 // mutable only for the fixes proven on demand
  std::vector<std::int32_t> name_of_symbol_;  // index into analysis_.names, -1 if none
};

}  // namespace vesk::lsp
