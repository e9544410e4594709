// The codes of the analysis's errors and warnings, with their help texts:
// the one table that the tools show and docs/language.md repeats.
#include "vesk/analysis.h"

namespace vesk {

// Holds one row per diagnostic code, with its short label, severity, title and general help text,
// and joins that text to the advice of a single diagnostic. The row is found by position:
// code_info() uses the numeric value of a Code as the index, and Diagnostic::help() goes through
// it. So the rows must stand in the order of the Code values: undefined_op has to be 0 and
// address_range, the thirteenth row, 12. A new code needs its row at the matching place and a
// larger array size. Limits such as 944 names or 5000 records are plain text here and do not
// follow the constants.
const std::array<CodeInfo, 21> DIAGNOSTIC_CODES{{
    {Code::undefined_op, "E01", Severity::error, "undefined op",
     "Where an instruction belongs, a token must be a mnemonic or a label, and a label is written :NAME, with the "
     "colon first. Check the spelling; NOP, RET and NOT take no operand."},
    {Code::undefine_op, "E02", Severity::error, "undefine op",
     "R7, R8 and R9 in instruction position stand for opcodes 7 to 9, which no instruction has. Write a mnemonic."},
    {Code::expect_number, "E03", Severity::error, "expect number",
     "An origin after .CODE or .DATA, and a value in the .SYMBOL section, must be a decimal number such as 100 or -5."},
    {Code::expect_immediate, "E04", Severity::error, "expect immediate argument",
     "This mnemonic takes an immediate operand: write it with #, as in ADDI #1 or LTI #LIMIT."},
    {Code::duplicate_label, "E05", Severity::error, "duplicate label",
     "This name already has a value, from an earlier label or .SYMBOL entry, or as a mnemonic or register. Choose "
     "another name."},
    {Code::duplicate_symbol, "E06", Severity::error, "duplicate symbol",
     "This name already has a value, from an earlier .SYMBOL entry or label, or as a mnemonic or register. Choose "
     "another name."},
    {Code::undefined_symbol, "E07", Severity::error, "undefined symbol",
     "No label and no .SYMBOL entry gives this name a value. Define it, or check its spelling."},
    {Code::symbol_table_full, "E08", Severity::error, "symbol table is full",
     "A program may use at most 944 names of its own. Use fewer names."},
    {Code::out_of_memory, "E09", Severity::error, "out of memory",
     "A program may hold at most 5000 records: one per section, instruction, operand, data word and .END. Make it "
     "smaller."},
    {Code::unexpected_eof, "E10", Severity::error, "unexpected end of file",
     "The source ended before .END, or while an origin, a value or an operand was due. End the program with .END."},
    {Code::number_range, "E11", Severity::error, "number out of range",
     "Numbers are signed 32-bit: -2147483648 to 2147483647, and the lowest means no value."},
    {Code::name_too_long, "E12", Severity::error, "name too long",
     "A name has at most 31 bytes; a letter outside ASCII takes two or more."},
    {Code::address_range, "E13", Severity::error, "address out of range",
     "No address can pass 2147483647. Choose a lower origin."},
    {Code::register_as_mnemonic, "W01", Severity::warning, "register as mnemonic",
     "A register name in instruction position assembles as the mnemonic whose opcode is its number, which is almost "
     "never meant. Write the mnemonic."},
    {Code::mnemonic_as_data, "W02", Severity::warning, "mnemonic as data word",
     "A mnemonic in a data section is a data word holding its opcode. If it is meant as an instruction, start a "
     ".CODE section before it."},
    {Code::line_in_pieces, "W03", Severity::warning, "line read in pieces",
     "vesk reads a line of more than 198 characters (a carriage return before the newline not counted) in pieces of "
     "199: each piece counts as a line, and a token that spans a cut becomes two. Break the line."},
    {Code::nul_byte, "W04", Severity::warning, "NUL byte",
     "A NUL byte hides the rest of its 199-character piece from vesk. Remove it."},
    {Code::lone_cr, "W05", Severity::warning, "carriage return",
     "A carriage return that is not just before a newline ends the line for many editors, but to vesk it is an "
     "ordinary character of a token or a comment. Remove it, or end lines with LF or CR LF."},
    {Code::unused_name, "W06", Severity::warning, "unused name",
     "This label or symbol is defined and never used. Use it, or remove it."},
    {Code::sections_overlap, "W07", Severity::warning, "sections overlap",
     "Two sections put an instruction or data word at the same address, and the object file holds both. Choose "
     "origins so that the sections do not overlap."},
    {Code::text_after_end, "W08", Severity::warning, "text after .END",
     "vesk reads nothing after .END. Move the text before it, or make it a comment."},
}};

// Builds the text anew on each call from the shared row and this diagnostic's own hint, so a hint
// set later, as for a byte order mark, still shows.
std::string Diagnostic::help() const
{
  // A copy, since the hint is appended to it and the row serves every diagnostic of that code.
  std::string text(code_info(code).help);
  // The space is added only along with a hint; a text_after_end warning, made with an empty hint,
  // gives the row's text unchanged.
  if (!hint.empty()) text.append(" ").append(hint);
  return text;
}

// The reference points into the constant table, so it outlives any diagnostic. Recorder::add()
// takes the severity from here, and put_in_order() sorts by it: changing a row from error to
// warning also moves its diagnostics behind the errors.
const CodeInfo& code_info(Code code)
{
  // The index is not tested, so a Code must have its row before it is passed in.
  return DIAGNOSTIC_CODES[static_cast<std::size_t>(code)];
}

}  // namespace vesk
