// The language server's editing features, through the real program:
// completion, signature help, rename, quick fixes and inlay hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "generate.h"
#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

// The one document that most tests open, and the default key under which edited() looks for
// changes. Tests that keep several documents open at once build their own URIs from the case
// number or seed instead.
const std::string URI = "file:///work/edit.s";

// The rename tests find their places here by searching for text and counting occurrences, so what
// is added must not repeat a name earlier. START stands twice, at its label and as JT's operand,
// and LIMIT twice, at its definition and after a "#". The refusal rows also need START and TABLE
// to be names already taken.
const std::string PROGRAM =
    ".SYMBOL\n"
    "LIMIT    10\n"
    ".CODE 0\n"
    ":START  LDA  TABLE      ; load it\n"
    "        ADDI #1\n"
    "        JT   START\n"
    "        LTI  #LIMIT\n"
    "        RET\n"
    ".DATA 100\n"
    ":TABLE  7\n"
    ".END\n";

// Ends a session in the protocol's order: the shutdown request is answered first, then exit lets
// the process end, and wait() collects its status. Sending exit without shutdown would, by the
// protocol, make the server end with status 1. A failed ASSERT returns from a test before it gets
// here and leaves the rest to the client's destructor.
void shut_down(LspClient& client)
{
  EXPECT_EQ(client.request("shutdown")["result"], nullptr);
  client.notify("exit");
  EXPECT_EQ(client.wait(), 0);
}

// Takes the whole completion result, not its items array, and keeps the server's order.
std::vector<std::string> labels(const json& result)
{
  std::vector<std::string> out;
  for (const json& item : result["items"]) out.push_back(item["label"].get<std::string>());
  return out;
}

// Compares whole labels in their exact case, so "LIMIT" and "#LIMIT" are different items; the
// cases rely on that to tell the two forms apart.
bool has(const std::vector<std::string>& list, const std::string& item)
{
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The text with a workspace edit's changes to `uri` made, last first.
std::string edited(std::string text, const json& edit, const std::string& uri = URI)
{
  // A change as byte offsets into the text as it was before any change, with `end` just past the
  // last byte replaced. An insertion has begin equal to end.
  struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string with;
  };
  std::vector<Edit> edits;
  // Lines end at LF, CR LF or a lone CR; the texts are ASCII.
  auto offset = [&](const json& p) {
    std::size_t at = 0;
    for (std::int64_t line = 0; line < p["line"].get<std::int64_t>(); ++line) {
      at = text.find_first_of("\r\n", at);
      at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    }
    // The protocol counts characters in UTF-16 code units unless agreed otherwise; in ASCII text
    // each is one byte, so the number can be added as it is.
    return at + p["character"].get<std::size_t>();
  };
  // Reads the changes of this one document only. The edit is const, so "changes" and the URI must
  // be present in it: operator[] on a const json does not add a missing key.
  for (const json& e : edit["changes"][uri]) {
    // All positions become offsets before the first replacement, because the lambda reads `text`
    // by reference and the positions refer to the unchanged document.
    edits.push_back({offset(e["range"]["start"]), offset(e["range"]["end"]), e["newText"].get<std::string>()});
  }
  // Working from the end to the start keeps the offsets still to be used valid. If START became
  // BEGINNING at its label first, its use in the JT line would lie 4 bytes further on than its
  // stored offset.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  for (const Edit& e : edits) text.replace(e.begin, e.end - e.begin, e.with);
  return text;
}

// Checks what initialize announces, since a client asks only for features it finds there. Rename
// must be announced as an object with prepareProvider, as a bare true would not tell the client
// that it may send prepareRename.
TEST(LspEditing, CapabilitiesAreAnnounced)
{
  LspClient client;
  const json caps = client.initialize()["result"]["capabilities"];
  EXPECT_TRUE(caps.contains("completionProvider"));
  EXPECT_TRUE(caps.contains("signatureHelpProvider"));
  EXPECT_EQ(caps["renameProvider"]["prepareProvider"], true);
  EXPECT_EQ(caps["codeActionProvider"]["codeActionKinds"][0], "quickfix");
  EXPECT_EQ(caps["inlayHintProvider"], true);
  shut_down(client);
}

// Completion by where the cursor stands: the text before the cursor, and
// items that must and must not be offered.
struct CompletionCase {
  std::string before;  // the document up to the cursor; the cursor is at its end
  std::vector<std::string> offered;
  // Both lists are samples, not the full answer: an item named in neither may be offered or not. A
  // case with an empty `offered` list therefore checks only that certain items are absent.
  std::vector<std::string> not_offered;
};

// A generated program from the seed, with CR LF line ends for a third of
// the seeds and long lines for a fifth, and one fault if asked. JSON
// carries UTF-8 only: the bytes above 127 of the generated names become
// letters.
std::string ascii_program(std::uint32_t seed, bool with_fault)
{
  // The remainders are independent, so a seed can have both shapes: 4 gives CR LF only, 2 gives
  // long lines only, and 7 gives both, as 7 % 3 is 1 and 7 % 5 is 2. The same seed yields the same
  // shape on every run, so a seed named in a failure can be tried again.
  ProgramOptions options;
  options.faults = with_fault ? 1 : 0;
  options.crlf = seed % 3 == 1;
  options.long_lines = seed % 5 == 2;
  std::string source = generate_program(seed, options).source;
  // One byte is replaced by one letter, so line lengths and offsets stay as generated, which
  // matters near the limit of 198 characters. The cast is needed where char is signed: there such
  // bytes are negative and would not compare greater than 127. The result is ASCII, as edited()
  // requires.
  std::replace_if(
      source.begin(), source.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }, 'Q');
  return source;
}

TEST(LspCompletion, KnowsWhereTheCursorIs)
{
  // Defines one symbol and one label, so that both kinds of name can be offered, and leaves the
  // cursor's line in a code section.
  const std::string head = ".SYMBOL\nLIMIT 10\n.CODE 0\n:START LDA START\n";
  // The rows follow what may stand next. A statement's start takes mnemonics and directives; after
  // LDA come bare names and registers; after ADDI they carry a "#", unless one is typed already.
  // RET takes no operand, so after it another statement may begin on the same line. In a data
  // section names and directives are offered but no mnemonics. After a symbol's name, in a comment
  // and after .CODE, the names listed must not appear.
  const std::vector<CompletionCase> cases = {
      {head + "        ", {"LDA", "ADDI", "NOP", ".END", ".DATA"}, {"START", "R3", "#LIMIT"}},
      {head + "        AD", {"ADD", "ADDI"}, {"LIMIT"}},
      {head + ":NEXT ", {"LDA", "RET"}, {"START"}},
      {head + "        LDA ", {"START", "LIMIT", "R3", "BP"}, {"LDA", "#LIMIT"}},
      {head + "        ADDI ", {"#START", "#LIMIT", "#R3"}, {"LIMIT", "ADDI"}},
      {head + "        ADDI #L", {"LIMIT"}, {"#LIMIT", "ADDI"}},
      {head + "        RET ", {"LDA", "NOP"}, {"START"}},
      {head + ".DATA 100\n        ", {"START", "LIMIT", ".END"}, {"ADDI"}},
      {".SYMBOL\n", {".CODE", ".DATA"}, {"LDA"}},
      {".SYMBOL\nLIMIT ", {}, {".CODE", "LDA"}},
      {head + "        ; a comment ", {}, {"LDA", "START"}},
      {head + ".CODE ", {}, {"LDA", "START"}},
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const CompletionCase& c = cases[k];
    // Each case has its own URI, so no case depends on the document of the one before.
    std::string uri = "file:///work/c" + std::to_string(k) + ".s";
    client.open_and_diagnose(uri, c.before);
    json result = client.request("textDocument/completion", at(uri, position_at(c.before, c.before.size())))["result"];
    std::vector<std::string> got = labels(result);
    for (const std::string& item : c.offered) EXPECT_TRUE(has(got, item)) << k << ": " << item;
    for (const std::string& item : c.not_offered) EXPECT_FALSE(has(got, item)) << k << ": " << item;
  }
  shut_down(client);
}

TEST(LspCompletion, MnemonicsCarryTheirOperandFormAndReplaceTheTypedWord)
{
  const std::string text = ".CODE 0\n        ad";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  json items = client.request("textDocument/completion", at(URI, position_at(text, text.size())))["result"]["items"];
  // Without this flag the loop would pass when ADDI is not offered at all.
  bool found = false;
  for (const json& item : items) {
    if (item["label"] != "ADDI") continue;
    found = true;
    EXPECT_EQ(item["detail"], "ADDI #operand (opcode 20)");
    EXPECT_EQ(item["textEdit"]["range"]["start"], position_at(text, text.size() - 2));
    EXPECT_EQ(item["textEdit"]["newText"], "ADDI");
  }
  EXPECT_TRUE(found);
  shut_down(client);
}

// After a typed "#" an item replaces only the name after it, whichever of
// its texts a client inserts: many take the word to start after the "#".
TEST(LspCompletion, AfterAHashItemsReplaceOnlyTheName)
{
  // An empty `item` means that the answer must have no items. Otherwise the length of `typed`
  // tells how far before the cursor the item's range must start.
  struct Case {
    std::string text;   // "|" marks the cursor
    std::string item;   // the label of an item offered, empty for none
    std::string typed;  // what the item's range holds
    std::string inserted;
  };
  const std::string head = ".SYMBOL\nLIMIT 10\n.CODE 0\n:START LDA START\n";
  const std::vector<Case> cases = {
      {head + "        LTI #|\n.END\n", "BP", "", "BP"},
      {head + "        LTI #B|\n.END\n", "BP", "B", "BP"},
      {head + "        LTI #L| ; a comment\n.END\n", "LIMIT", "L", "LIMIT"},
      {head + "        LTI #ST|", "START", "ST", "START"},
      {head + "        LTI #|", "LIMIT", "", "LIMIT"},
      {head + "        LDA #L|\n", "LIMIT", "L", "LIMIT"},
      // Without a "#" the item brings its own.
      {head + "        LTI |\n.END\n", "#LIMIT", "", "#LIMIT"},
      {head + "        LTI L|\n.END\n", "#LIMIT", "L", "#LIMIT"},
      // A "#" where no operand is due completes nothing.
      {head + "        #|\n.END\n", "", "", ""},
      {head + ".DATA 5\n        #|\n.END\n", "", "", ""},
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    // Each text has one "|". Its offset is the cursor's offset once it is erased, because nothing
    // before it moves.
    std::size_t cursor = c.text.find('|');
    std::string text = c.text;
    text.erase(cursor, 1);
    std::string uri = "file:///work/h" + std::to_string(k) + ".s";
    client.open_and_diagnose(uri, text);
    json items = client.request("textDocument/completion", at(uri, position_at(text, cursor)))["result"]["items"];
    // An exact empty array is expected here, so offering something unrelated after a stray "#"
    // fails as well.
    if (c.item.empty()) {
      EXPECT_EQ(items, json::array()) << k;
      continue;
    }
    auto item = std::find_if(items.begin(), items.end(), [&](const json& i) { return i["label"] == c.item; });
    ASSERT_NE(item, items.end()) << k << ": " << items.dump();
    // For "LTI #ST|" the range starts 2 characters before the cursor, just after the "#", and ends
    // at the cursor. Taking "START" then gives "#START"; a range that reached back over the "#"
    // would lose it.
    EXPECT_EQ((*item)["textEdit"]["range"]["start"], position_at(text, cursor - c.typed.size())) << k;
    EXPECT_EQ((*item)["textEdit"]["range"]["end"], position_at(text, cursor)) << k;
    // A client may insert insertText and not the textEdit, and it matches filterText against the
    // word typed. If one of them had a "#" where the others have none, some clients would double
    // the sign or hide the item.
    for (const char* field : {"insertText", "filterText"}) EXPECT_EQ((*item)[field], c.inserted) << k << field;
    EXPECT_EQ((*item)["textEdit"]["newText"], c.inserted) << k;
  }
  shut_down(client);
}

// Clients list items by sortText: the program's names, then registers;
// mnemonics before directives.
TEST(LspCompletion, TheProgramsNamesComeFirst)
{
  // `order` names a few of the labels; others may stand between them.
  struct Case {
    std::string text;
    std::vector<std::string> order;  // labels in the order shown, each before the next
  };
  const std::string head = ".SYMBOL\nZERO 0\n.CODE 0\n:ALPHA LDA ZERO\n";
  // ZERO is defined before ALPHA in the text, yet ALPHA is expected first, so the order shown is
  // not the order of definition. The order also has to hold for the forms with "#" and for the
  // bare ones after a typed "#".
  const std::vector<Case> cases = {
      {head + "        LDA ", {"ALPHA", "ZERO", "BP", "R0", "R9"}},
      {head + "        ADDI ", {"#ALPHA", "#ZERO", "#BP", "#R0"}},
      {head + "        ADDI #", {"ALPHA", "ZERO", "BP", "R15"}},
      {head + ".DATA 9\n        ", {"ALPHA", "ZERO", "BP", ".CODE", ".END"}},
      {head + "        ", {"ADD", "XOR", ".CODE", ".SYMBOL"}},
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    std::string uri = "file:///work/o" + std::to_string(k) + ".s";
    client.open_and_diagnose(uri, cases[k].text);
    json items = client.request("textDocument/completion",
                                at(uri, position_at(cases[k].text, cases[k].text.size())))["result"]["items"];
    std::vector<json> sorted(items.begin(), items.end());
    // Sorts as a client would, by sortText compared byte by byte. Being stable, the sort leaves
    // items with equal keys in the order the server sent them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const json& a, const json& b) {
      return a["sortText"].get<std::string>() < b["sortText"].get<std::string>();
    });
    std::vector<std::string> shown;
    shown.reserve(sorted.size());
    for (const json& i : sorted) shown.push_back(i["label"].get<std::string>());
    std::size_t last = 0;
    for (const std::string& label : cases[k].order) {
      // A label that is missing must stop the test here: the end iterator would otherwise give an
      // index past the last item, which passes the comparison below.
      auto at_label = std::find(shown.begin(), shown.end(), label);
      ASSERT_NE(at_label, shown.end()) << k << ": " << label;
      auto index = static_cast<std::size_t>(at_label - shown.begin());
      EXPECT_GE(index, last) << k << ": " << label << " in " << testing::PrintToString(shown);
      last = index;
    }
  }
  shut_down(client);
}

// Only while an operand is typed: after the mnemonic and a blank, up to
// the end of the operand; on the mnemonic the hover tells more.
TEST(LspSignatureHelp, OnlyWhereTheOperandIsTyped)
{
  struct Case {
    std::string text;  // "|" marks the cursor
    json label;        // null: no help
  };
  // The rows come in pairs around each border. "LDA |5" and "LDA 5|" get help, so both ends of the
  // operand count as inside it, while "LDA 5 |" is one blank too far. "ADDI |" gets help and
  // "ADDI|" does not, as the mnemonic may still be growing. The label shown is in upper case even
  // for a typed "lda".
  const std::vector<Case> cases = {
      {".CODE 0\n        ADDI |", "ADDI #operand"},
      {".CODE 0\n        lda |", "LDA operand"},
      {".CODE 0\n        LDA |5\n.END\n", "LDA operand"},
      {".CODE 0\n        LDA 5|\n.END\n", "LDA operand"},
      {".CODE 0\n        LTI #L|IMIT ; a comment\n.END\n", "LTI #operand"},
      {".CODE 0\n:LOOP   JMP\t|LOOP\n.END\n", "JMP operand"},
      // On the mnemonic, at its end, or before it.
      {".CODE 0\n        LDA| 5\n.END\n", nullptr},
      {".CODE 0\n        L|DA 5\n.END\n", nullptr},
      {".CODE 0\n        |LDA 5\n.END\n", nullptr},
      {".CODE 0\n        ADDI|", nullptr},
      // After the operand, or an instruction that takes none.
      {".CODE 0\n        LDA 5 |\n.END\n", nullptr},
      {".CODE 0\n        LDA 5\n        |", nullptr},
      {".CODE 0\n        RET |\n.END\n", nullptr},
      {".CODE 0\n        RET|\n.END\n", nullptr},
      {".CODE 0\n        NOT |", nullptr},
      {".CODE 0\n        NOP |", nullptr},
      // In a comment, a data section, symbol mode.
      {".CODE 0\n        LDA ; a |comment\n.END\n", nullptr},
      {".CODE 0\n        ; LDA |\n.END\n", nullptr},
      {".DATA 0\n        LDA |\n.END\n", nullptr},
      {".SYMBOL\nX |", nullptr},
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    std::string text = cases[k].text;
    std::size_t cursor = text.find('|');
    text.erase(cursor, 1);
    std::string uri = "file:///work/s" + std::to_string(k) + ".s";
    client.open_and_diagnose(uri, text);
    json result = client.request("textDocument/signatureHelp", at(uri, position_at(text, cursor)))["result"];
    // Where no help is due the result must be null itself, not an object with an empty list of
    // signatures.
    if (cases[k].label.is_null()) {
      EXPECT_EQ(result, nullptr) << cases[k].text;
    } else {
      EXPECT_EQ(result["signatures"][0]["label"], cases[k].label) << cases[k].text;
    }
  }
  shut_down(client);
}

// prepareRename must answer with the whole name, wherever in it the cursor stands, and with null
// on anything that is not a label or symbol.
TEST(LspRename, PrepareOnLabelsAndSymbolsOnly)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  json r = client.request("textDocument/prepareRename", at(URI, position_of(PROGRAM, "START", 1, 2)))["result"];
  EXPECT_EQ(r["placeholder"], "START");
  EXPECT_EQ(r["range"]["start"], position_of(PROGRAM, "START", 1));
  // The cursor is on the "I" of "#LIMIT". The range starts one character after the "#", so the
  // sign is neither in the placeholder nor replaced by the new name.
  r = client.request("textDocument/prepareRename", at(URI, position_of(PROGRAM, "#LIMIT", 0, 2)))["result"];
  EXPECT_EQ(r["placeholder"], "LIMIT");
  EXPECT_EQ(r["range"]["start"], position_of(PROGRAM, "#LIMIT", 0, 1));
  // Each cursor stands on the first character of the text's first occurrence: mnemonics, a number,
  // a directive and a comment.
  for (const char* where : {"LDA", "ADDI", "#1", ".CODE", "RET", "; load"}) {
    EXPECT_EQ(client.request("textDocument/prepareRename", at(URI, position_of(PROGRAM, where)))["result"], nullptr)
        << where;
  }
  shut_down(client);
}

TEST(LspRename, EditsTheDefinitionAndEveryUseKeepingColonAndHash)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  // The first LIMIT is the definition, so the rename is asked for there and has to reach the use
  // after the "#" as well.
  json params = at(URI, position_of(PROGRAM, "LIMIT"));
  params["newName"] = "top";
  json edit = client.request("textDocument/rename", params)["result"];
  std::string renamed = edited(PROGRAM, edit);
  // The four blanks after the name are as before: a rename replaces names and does not align the
  // columns again. The new name keeps the case it was given in.
  EXPECT_NE(renamed.find("top    10\n"), std::string::npos) << renamed;
  EXPECT_NE(renamed.find("LTI  #top\n"), std::string::npos) << renamed;
  // The server was not told of the first rename, so it still holds PROGRAM. The second edit is
  // therefore applied to PROGRAM too, not to `renamed`.
  params = at(URI, position_of(PROGRAM, "START"));
  params["newName"] = "BEGIN";
  renamed = edited(PROGRAM, client.request("textDocument/rename", params)["result"]);
  EXPECT_NE(renamed.find(":BEGIN  LDA"), std::string::npos) << renamed;
  EXPECT_NE(renamed.find("JT   BEGIN\n"), std::string::npos) << renamed;
  shut_down(client);
}

// Rename over generated valid programs: the first labels and the first
// symbol of each get fresh names. vesk's outcome (its message, the object
// file or its absence) stays what it was, and every token that spelled the
// old name (as ":NAME", "NAME" or "#NAME", in any case) now spells the new.
TEST(LspRename, KeepsVesksOutputOverGeneratedPrograms)
{
  LspClient client;
  client.initialize();
  std::size_t renames = 0;
  std::size_t refused = 0;
  std::size_t places = 0;
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    std::string text = ascii_program(seed, false);
    const std::string uri = "file:///work/r" + std::to_string(seed) + ".s";
    client.open_and_diagnose(uri, text);
    // The names to rename, and where each is defined in the text as it
    // stands (after a label's colon): earlier renames move it.
    auto definitions = [](const std::string& source) {
      // Pairs of a name and the byte offset where it starts, in the order of the text.
      std::vector<std::pair<std::string, std::size_t>> found;
      bool in_symbols = false;
      // Only the first symbol is taken, because the next token in the section is its value and
      // would look like another name here. In ".SYMBOL LIMIT 10" LIMIT is taken and 10 is passed
      // over.
      bool symbol_taken = false;
      for (const ModelToken& t : model_tokens(source)) {
        // Each token that starts with a dot ends the symbol section unless it is .SYMBOL itself.
        if (t.text.starts_with('.')) in_symbols = t.text == ".SYMBOL";
        // A lone ":" names nothing and is left out. The offset skips the colon, so that the cursor
        // lands on the name.
        if (t.text.size() > 1 && t.text.starts_with(':')) {
          found.emplace_back(t.text.substr(1), t.range.begin + 1);
        } else if (in_symbols && !symbol_taken && !t.text.starts_with('.') && !t.text.starts_with(';')) {
          found.emplace_back(t.text, t.range.begin);
          symbol_taken = true;
        }
      }
      return found;
    };
    // At most four names are chosen, once, from the text as generated. Renaming one leaves the
    // others as they are, so the list stays usable while the offsets do not.
    std::vector<std::string> names;
    for (const auto& [name, offset] : definitions(text)) {
      if (names.size() < 4) names.push_back(name);
    }
    std::int64_t version = 1;
    for (const std::string& old_name : names) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " renaming " + old_name);
      // Looked up again in the current text for each name, since an earlier rename to a longer or
      // shorter name shifts what follows it.
      std::size_t offset = 0;
      for (const auto& [name, at] : definitions(text)) {
        if (name == old_name) offset = at;
      }
      // Each round raises one of the two counters, so their sum gives a number not used before:
      // RN0, RN1 and so on. As the numbers only grow, a new name cannot be part of one made
      // earlier in the same text.
      const std::string new_name = "RN" + std::to_string(renames + refused);
      // If the text held the new name already, the rename could rightly be refused, and the count
      // of places below would be wrong.
      ASSERT_EQ(text.find(new_name), std::string::npos);
      json params = at(uri, position_at(text, offset));
      ASSERT_NE(client.request("textDocument/prepareRename", params)["result"], nullptr) << params.dump();
      params["newName"] = new_name;
      json answer = client.request("textDocument/rename", params);
      if (answer.contains("error")) {
        // Only a line that the new name would take past 198 characters.
        EXPECT_NE(answer["error"]["message"].get<std::string>().find("198"), std::string::npos) << answer.dump();
        // A refusal also shows a message. Reading it here keeps it from piling up and fails the
        // test if it does not come.
        client.notification("window/showMessage");
        ++refused;
        // Nothing was changed, so `text` and `version` stay as they are for the next name.
        continue;
      }
      std::string renamed = edited(text, answer["result"], uri);
      // Both texts are assembled apart from the server, so the comparison does not rest on the
      // server's own view of the program.
      Outcome before = assemble_text(text);
      Outcome after = assemble_text(renamed);
      EXPECT_EQ(after.end, before.end);
      EXPECT_EQ(after.diagnostic, before.diagnostic);
      EXPECT_EQ(after.object, before.object);
      // Finds the tokens that are the name, bare or with a colon or "#" before it. A longer token
      // that merely contains the name does not count.
      auto spelled = [](const std::string& source, const std::string& name) {
        std::vector<SourceRange> at;
        for (const ModelToken& t : model_tokens(source)) {
          if (t.text == name || t.text == ":" + name || t.text == "#" + name) at.push_back(t.range);
        }
        return at;
      };
      // Counted in the text before the rename. None of the old spelling may remain and the new one
      // must stand in as many places, which catches a missed use even where the assembled output
      // would not show it.
      std::size_t old_places = spelled(text, old_name).size();
      EXPECT_EQ(spelled(renamed, old_name).size(), 0U) << renamed;
      EXPECT_EQ(spelled(renamed, new_name).size(), old_places) << renamed;
      places += old_places;
      ++renames;
      // The next rename starts from this result, so the server must get the same text before it is
      // asked again.
      text = renamed;
      // A change without a range replaces the whole document. The document was opened as version
      // 1, so the first change is sent as version 2, and the number goes on rising.
      client.notify("textDocument/didChange",
                    {{"textDocument", {{"uri", uri}, {"version", ++version}}}, {"contentChanges", {{{"text", text}}}}});
      // Takes the diagnostics that answer the change, so that they do not pile up among the kept
      // messages over the renames.
      client.notification("textDocument/publishDiagnostics");
    }
  }
  // There are at most 240 names, 4 in each of 60 programs. The bound fails the test if most were
  // refused or too few were found to prove much.
  EXPECT_GT(renames, 100U);
  std::cout << "renamed " << renames << " names in " << places << " places, " << refused << " refused\n";
  shut_down(client);
}

TEST(LspRename, RefusalsFailTheRequestAndShowAMessage)
{
  // A line of 194 characters that holds X twice.
  const std::string long_line = ".CODE 0\n:X  LDA X" + std::string(180, ' ') + "; pad\n.END\n";
  struct Case {
    std::string text;
    std::string old_name;
    std::string new_name;
  };
  // The rows cover an empty name, one of 32 letters, blanks and control characters inside,
  // numbers, a comment sign, and words that mean something else in any case: directives,
  // mnemonics, registers and names already taken, even the old name itself. "nowhere" is undefined
  // but used, so a label of that name would capture the use. In the last row two uses grow by 19
  // characters each, taking 194 to 232, past 198. The NUL row gives its length, as the string
  // would otherwise end at the NUL.
  const std::vector<Case> cases = {
      {PROGRAM, "LIMIT", ""},
      {PROGRAM, "LIMIT", std::string(32, 'A')},
      {PROGRAM, "LIMIT", "A B"},
      {PROGRAM, "LIMIT", "A\tB"},
      {PROGRAM, "LIMIT", "A\rB"},
      {PROGRAM, "LIMIT", "A\nB"},
      {PROGRAM, "LIMIT", std::string("A\0B", 3)},
      {PROGRAM, "LIMIT", "123"},
      {PROGRAM, "LIMIT", "-45"},
      {PROGRAM, "LIMIT", ";"},
      {PROGRAM, "LIMIT", ".end"},
      {PROGRAM, "LIMIT", ".Code"},
      {PROGRAM, "LIMIT", "ldA"},
      {PROGRAM, "LIMIT", "r3"},
      {PROGRAM, "LIMIT", "bp"},
      {PROGRAM, "LIMIT", "start"},
      {PROGRAM, "LIMIT", "table"},
      {PROGRAM, "LIMIT", "limit"},
      {".CODE 0\n:A LDA NOWHERE\n JMP A\n.END\n", "A", "nowhere"},  // an undefined name occurs too
      {long_line, "X", "XXXXXXXXXXXXXXXXXXXX"},
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    std::string uri = "file:///work/r" + std::to_string(k) + ".s";
    client.open_and_diagnose(uri, c.text);
    json params = at(uri, position_of(c.text, c.old_name));
    params["newName"] = c.new_name;
    json answer = client.request("textDocument/rename", params);
    // request() keeps notifications that arrive before the answer and notification() looks through
    // those first, so either order of the two messages works.
    json shown = client.notification("window/showMessage");
    // In the protocol, type 1 is an error message and -32803 is RequestFailed, a valid request
    // that could not be carried out. Both must carry the same words, as a client may show only one
    // of them.
    EXPECT_EQ(shown["params"]["type"], 1) << k;
    EXPECT_EQ(answer["error"]["code"], -32803) << k;
    EXPECT_EQ(answer["error"]["message"], shown["params"]["message"]) << k;
    EXPECT_FALSE(answer.contains("result")) << k;
  }
  // The same long line takes a short new name.
  client.open_and_diagnose("file:///work/r.s", long_line);
  // "Y" is as long as "X", so the line stays at 194 characters. This shows that the refusal above
  // came from the new length and not from the line itself.
  json params = at("file:///work/r.s", position_of(long_line, "X"));
  params["newName"] = "Y";
  EXPECT_TRUE(client.request("textDocument/rename", params).contains("result"));
  shut_down(client);
}

// Each quick fix: a text, the code it mends, and the text it makes.
struct FixCase {
  // `code` serves twice: it picks the action among those offered, and it must be gone from the
  // diagnostics of the mended text.
  std::string text;
  std::string code;
  std::string fixed;
};

TEST(LspCodeActions, QuickFixesFromTheHelpTexts)
{
  // What is inserted depends on the text around it. A missing symbol goes in as the first line of
  // an existing .SYMBOL section, or brings a new section at the top. A missing .END is given the
  // document's line ends, and one before it if the last line has none. In the last row the word 7
  // lies at address 10, so the code after it starts at 11, and .CODE 11 is put before it.
  const std::vector<FixCase> cases = {
      {".CODE 0\n        LDAA 5\n.END\n", "E01", ".CODE 0\n        LDA 5\n.END\n"},
      {".CODE 0\nstart: NOP\n        JMP START\n.END\n", "E01", ".CODE 0\n:start NOP\n        JMP START\n.END\n"},
      // Blanks on both sides: a ";" glued after a blank is still a token.
      {".CODE 0\n        LDA 5;load\n.END\n", "E07", ".CODE 0\n        LDA 5 ; load\n.END\n"},
      {".CODE 0\n        LDA 5 ;load\n.END\n", "E01", ".CODE 0\n        LDA 5 ; load\n.END\n"},
      {".CODE 0\n        XORX #5\n.END\n", "E01", ".CODE 0\n        XORI #5\n.END\n"},
      {".CODE 0\n        NOP\n        END\n", "E01", ".CODE 0\n        NOP\n        .END\n"},
      {".CODE 0\n        NOP\n", "E10", ".CODE 0\n        NOP\n.END\n"},
      {".CODE 0\n        NOP", "E10", ".CODE 0\n        NOP\n.END\n"},
      {".CODE 0\r\n        NOP\r\n", "E10", ".CODE 0\r\n        NOP\r\n.END\r\n"},
      {".CODE 0\n        LDA NOWHERE\n.END\n", "E07", ".SYMBOL\nNOWHERE 0\n.CODE 0\n        LDA NOWHERE\n.END\n"},
      {".SYMBOL\nX 1\n.CODE 0\n        LDA X\n        ADD Y\n.END\n", "E07",
       ".SYMBOL\nY 0\nX 1\n.CODE 0\n        LDA X\n        ADD Y\n.END\n"},
      {".CODE 0\n        NOP\n.DATA 10\n        7\n        LDA 5\n.END\n", "W02",
       ".CODE 0\n        NOP\n.DATA 10\n        7\n.CODE 11\n        LDA 5\n.END\n"},
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const FixCase& c = cases[k];
    client.open_and_diagnose(URI, c.text);
    // The range spans the whole document, and the context lists no diagnostics, so the server has
    // to find the faults from its own knowledge of the text.
    json params = {{"textDocument", {{"uri", URI}}},
                   {"range", {{"start", position_at(c.text, 0)}, {"end", position_at(c.text, c.text.size())}}},
                   {"context", {{"diagnostics", json::array()}}}};
    json actions = client.request("textDocument/codeAction", params)["result"];
    // Points into `actions`, which must stay unchanged while it is used. If several actions carry
    // the code, the last one is taken.
    const json* fix = nullptr;
    for (const json& a : actions) {
      if (a["diagnostics"][0]["code"] == c.code) fix = &a;
    }
    ASSERT_NE(fix, nullptr) << k << ": " << actions.dump();
    EXPECT_EQ((*fix)["kind"], "quickfix");
    std::string fixed = edited(c.text, (*fix)["edit"]);
    EXPECT_EQ(fixed, c.fixed) << k;
    // The diagnostic is gone from the mended text.
    json after = client.open_and_diagnose(URI, fixed);
    // Only the mended code must be gone; diagnostics with other codes may remain.
    for (const json& d : after["diagnostics"]) EXPECT_NE(d["code"], c.code) << k << ": " << d.dump();
  }
  shut_down(client);
}

// The missing .END is shown on the last line that has characters, where
// every editor's cursor can go: its quick fix and its hover are there.
TEST(LspCodeActions, TheMissingEndOnTheLastLineWithCharacters)
{
  struct Case {
    std::string text;
    std::int64_t line;  // the line it is shown on, all of its characters
    std::int64_t characters;
    std::string fixed;
  };
  const std::vector<Case> cases = {
      {".CODE 0\n        NOP\n", 1, 11, ".CODE 0\n        NOP\n.END\n"},
      {".CODE 0\n        NOP\n\n\n", 1, 11, ".CODE 0\n        NOP\n\n\n.END\n"},
      {".CODE 0\n        NOP", 1, 11, ".CODE 0\n        NOP\n.END\n"},
      {".CODE 0\r\n NOP ; done\r\n\r\n", 1, 11, ".CODE 0\r\n NOP ; done\r\n\r\n.END\r\n"},
      {".CODE 0\n NOP\n   \n", 2, 3, ".CODE 0\n NOP\n   \n.END\n"},
      {".CODE 0\n NOP\n; no end\n", 2, 8, ".CODE 0\n NOP\n; no end\n.END\n"},
      {"", 0, 0, ".END\n"},
      {"\n\n", 0, 0, "\n\n.END\n"},
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    json d = client.open_and_diagnose(URI, c.text)["diagnostics"];
    // The rows must have no other fault, as the index 0 used below stands for the missing .END.
    ASSERT_EQ(d.size(), 1U) << k << ": " << d.dump();
    EXPECT_EQ(d[0]["code"], "E10") << k;
    json line_start = {{"line", c.line}, {"character", 0}};
    json line_end = {{"line", c.line}, {"character", c.characters}};
    EXPECT_EQ(d[0]["range"], json({{"start", line_start}, {"end", line_end}})) << k;
    // Asked for where a cursor stands on that line: its first character.
    json params = {{"textDocument", {{"uri", URI}}},
                   {"range", {{"start", line_start}, {"end", line_start}}},
                   {"context", {{"diagnostics", json::array()}}}};
    // The range asked for is empty and only touches the start of the diagnostic, yet the fix must
    // be offered, as an editor with no selection sends such a range.
    json actions = client.request("textDocument/codeAction", params)["result"];
    ASSERT_EQ(actions.size(), 1U) << k << ": " << actions.dump();
    EXPECT_EQ(actions[0]["title"], "End the program with .END") << k;
    EXPECT_EQ(actions[0]["diagnostics"][0]["range"], d[0]["range"]) << k;
    EXPECT_EQ(actions[0]["diagnostics"][0]["message"], d[0]["message"]) << k;
    EXPECT_EQ(edited(c.text, actions[0]["edit"]), c.fixed) << k;
    // The last two rows have no character to hover over, so only the diagnostic and the fix are
    // checked for them.
    if (c.characters > 0) {
      json hover = client.request("textDocument/hover", at(URI, line_start))["result"];
      ASSERT_TRUE(hover.is_object()) << k;
      EXPECT_NE(hover["contents"]["value"].get<std::string>().find("**E10** unexpected end of file"), std::string::npos)
          << k << ": " << hover.dump();
    }
  }
  shut_down(client);
}

TEST(LspCodeActions, NoneWhereNothingIsWrongOrOutsideTheRange)
{
  const std::string text = ".CODE 0\n        NOP\n        LDAA 5\n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  json params = {{"textDocument", {{"uri", URI}}},
                 {"range", {{"start", position_of(text, "NOP")}, {"end", position_of(text, "NOP", 0, 3)}}},
                 {"context", {{"diagnostics", json::array()}}}};
  EXPECT_EQ(client.request("textDocument/codeAction", params)["result"], json::array());
  shut_down(client);
}

// Four instructions at addresses 0 to 3 and two data words at 100 and 101 make six hints, the
// number the tests of the switch count on. A line added here changes that number and the expected
// labels.
const std::string HINTED =
    ".SYMBOL\n"
    "LIMIT    10\n"
    ".CODE 0\n"
    ":START  LDA  LIMIT      ; load it\n"
    "        ADDI #1\n"
    "        JT   START\n"
    "        RET\n"
    ".DATA 100\n"
    "        7 -3\n"
    ".END\n";

TEST(LspInlayHints, AddressAndObjectLineOfEachInstructionAndWord)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, HINTED);
  json params = {{"textDocument", {{"uri", URI}}},
                 {"range", {{"start", position_at(HINTED, 0)}, {"end", position_at(HINTED, HINTED.size())}}}};
  json hints = client.request("textDocument/inlayHint", params)["result"];
  struct Expected {
    std::string after;  // the hint stands just after this text
    std::string label;
  };
  // Each label is the address, then the instruction or word as put in the object. Names appear as
  // their values: LIMIT gives the 10 that ends the first label, and START, at address 0, the 0
  // that ends the third. The rows are in the order of the text, since they are compared by index.
  const std::vector<Expected> expected = {
      {"LDA  LIMIT", "0: L 1 10"}, {"ADDI #1", "1: I 15 0 1"}, {"JT   START", "2: L 4 0"},
      {"RET", "3: I 15 12 0"},     {"7", "100: w 7"},          {"-3", "101: w -3"},
  };
  ASSERT_EQ(hints.size(), expected.size()) << hints.dump();
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(hints[k]["label"], expected[k].label) << k;
    EXPECT_EQ(hints[k]["position"], position_of(HINTED, expected[k].after, 0, expected[k].after.size())) << k;
  }
  // Only those in the range asked for.
  params["range"] = {{"start", position_of(HINTED, "ADDI")}, {"end", position_of(HINTED, "JT")}};
  hints = client.request("textDocument/inlayHint", params)["result"];
  // The range ends at JT, character 8 of its line, while that line's hint stands after START, at
  // character 18. Two hints are expected all the same, so a line that the range only touches
  // counts as well.
  ASSERT_EQ(hints.size(), 2U);
  EXPECT_EQ(hints[0]["label"], "1: I 15 0 1");
  shut_down(client);
}

// Parameters for the hints of a whole text. They name URI, so `text` must be what is open there.
json all_hints(const std::string& text)
{
  return {{"textDocument", {{"uri", URI}}},
          {"range", {{"start", position_at(text, 0)}, {"end", position_at(text, text.size())}}}};
}

// The provider is always announced; the options only turn the hints off.
TEST(LspInlayHints, InitializationOptionsSwitchThem)
{
  struct Case {
    json options;
    bool shown;
  };
  // Only a plain false turns the hints off, in one of three spellings: nested, with a dotted key,
  // or as "enabled" inside an object. Values of another type, such as "no", 0 or an array for the
  // options, leave them on.
  const std::vector<Case> cases = {
      {{{"vesk", {{"inlayHints", false}}}}, false},
      {{{"vesk.inlayHints", false}}, false},
      {{{"vesk", {{"inlayHints", {{"enabled", false}}}}}}, false},
      {{{"vesk", {{"inlayHints", {{"enabled", true}}}}}}, true},
      {{{"vesk", {{"inlayHints", "no"}}}}, true},
      {{{"vesk", {{"inlayHints", {{"enabled", 0}}}}}}, true},
      {{{"vesk", 5}}, true},
      {json::array(), true},
  };
  for (const Case& c : cases) {
    // A new server for each case, because initialize may be sent only once in a server's life.
    LspClient client;
    // Sent by hand, as the client's initialize() has no place for options; the initialized
    // notification then has to be sent by hand too.
    json answer = client.request("initialize", {{"processId", nullptr},
                                                {"rootUri", nullptr},
                                                {"capabilities", json::object()},
                                                {"initializationOptions", c.options}});
    client.notify("initialized");
    EXPECT_EQ(answer["result"]["capabilities"]["inlayHintProvider"], true) << c.options.dump();
    client.open_and_diagnose(URI, HINTED);
    json hints = client.request("textDocument/inlayHint", all_hints(HINTED))["result"];
    EXPECT_EQ(hints.size(), c.shown ? 6U : 0U) << c.options.dump();
    shut_down(client);
  }
}

// The setting takes effect at once; a client that takes it is asked to
// fetch the hints again, only when the switch changes.
TEST(LspInlayHints, TheSettingSwitchesThemWithoutARestart)
{
  // The steps run in turn on one server, so what each expects depends on the state the one before
  // left behind.
  struct Step {
    json settings;
    bool shown;
    bool refresh;
  };
  // The hints start shown. The first step turns them off and asks for a refresh; the second says
  // the same and must not. The third turns them on, and the next four have values or shapes that
  // are not taken, so they stay on without a refresh. The dotted key is among those, though the
  // initialization options accept it. The last step turns them off again.
  const std::vector<Step> steps = {
      {{{"vesk", {{"inlayHints", {{"enabled", false}}}, {"server", {{"path", "vesk-lsp"}}}}}}, false, true},
      {{{"vesk", {{"inlayHints", {{"enabled", false}}}}}}, false, false},
      {{{"vesk", {{"inlayHints", true}}}}, true, true},
      {{{"vesk", {{"inlayHints", "off"}}}}, true, false},
      {{{"vesk", {{"inlayHints", {{"enabled", nullptr}}}}}}, true, false},
      {{{"vesk.inlayHints", false}}, true, false},
      {5, true, false},
      {{{"vesk", {{"inlayHints", false}}}}, false, true},
  };
  // Without refreshSupport the switch must work just the same, but the server may not send the
  // refresh request.
  for (bool refresh_support : {true, false}) {
    LspClient client;
    json capabilities = {{"workspace", {{"inlayHint", {{"refreshSupport", refresh_support}}}}}};
    client.request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
    client.notify("initialized");
    client.open_and_diagnose(URI, HINTED);
    EXPECT_EQ(client.request("textDocument/inlayHint", all_hints(HINTED))["result"].size(), 6U);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      client.notify("workspace/didChangeConfiguration", {{"settings", steps[k].settings}});
      json hints = client.request("textDocument/inlayHint", all_hints(HINTED))["result"];
      EXPECT_EQ(hints.size(), steps[k].shown ? 6U : 0U) << k;
      // Any request the server sent came before the answer.
      std::vector<json> asked = client.take_kept("workspace/inlayHint/refresh");
      // take_kept() removes what it returns, so each step counts only its own refresh requests.
      ASSERT_EQ(asked.size(), steps[k].refresh && refresh_support ? 1U : 0U) << k << " " << refresh_support;
      for (const json& request : asked) {
        EXPECT_TRUE(request.contains("id")) << request.dump();
        // The refresh is a request from the server, so it needs an answer with the same id; a null
        // result says that it was done.
        client.send({{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", nullptr}});
      }
    }
    // A settings notification without its params changes nothing.
    client.notify("workspace/didChangeConfiguration", json::object());
    // The last step left the hints off, so a count of 0 shows that the empty notification did not
    // set them back to shown.
    EXPECT_EQ(client.request("textDocument/inlayHint", all_hints(HINTED))["result"].size(), 0U);
    shut_down(client);
  }
}

json format_request(const std::string& uri)
{
  return {{"textDocument", {{"uri", uri}}}, {"options", {{"tabSize", 8}, {"insertSpaces", true}}}};
}

// The document formatted through the server; `edits` counts the edits.
std::string formatted(LspClient& client, const std::string& uri, const std::string& text, std::size_t& edits)
{
  // The document has to be open before it can be formatted; waiting for its diagnostics also takes
  // them out of the way.
  client.open_and_diagnose(uri, text);
  json result = client.request("textDocument/formatting", format_request(uri))["result"];
  // The edits are counted as sent, so a caller can tell an answer without edits from one whose
  // edits change nothing.
  edits = result.size();
  // Formatting returns a bare list of edits, which is wrapped here in the shape of a workspace
  // edit so that edited() can apply it.
  return edited(text, {{"changes", {{uri, result}}}}, uri);
}

TEST(LspFormatting, ColumnsForLabelsMnemonicsOperandsAndComments)
{
  const std::string text =
      ".symbol\n"
      "  LIMIT 10 ; the limit\n"
      ".code    0\n"
      ":START lda LIMIT    ; load it\n"
      " ADDI   #1\n"
      "  :LOOP\n"
      "\tnop\n"
      "  JT LOOP  LDA START\n"  // two statements
      " LDA\n"                  // a statement continued
      " LIMIT\n"
      ".DATA 7\n"
      "  3\n"
      "  3 4\n"  // two words
      "   .END  ; the end\n"
      " after   the end\n";
  // Counting from 0, mnemonics and data words start at column 8, operands at 13 and comments at
  // 24; a symbol's value starts at 9. Labels, symbols and directives go to column 0, and letters
  // keep their case. Left as they were are the line with two statements, both lines of the
  // continued LDA, the line with two words, and what follows .END.
  const std::string expected =
      ".symbol\n"
      "LIMIT    10             ; the limit\n"
      ".code 0\n"
      ":START  lda  LIMIT      ; load it\n"
      "        ADDI #1\n"
      ":LOOP\n"
      "        nop\n"
      "  JT LOOP  LDA START\n"
      " LDA\n"
      " LIMIT\n"
      ".DATA 7\n"
      "        3\n"
      "  3 4\n"
      ".END                    ; the end\n"
      " after   the end\n";
  LspClient client;
  client.initialize();
  std::size_t edits = 0;
  EXPECT_EQ(formatted(client, URI, text, edits), expected);
  // CR LF stays CR LF.
  auto crlf = [](std::string s) {
    // The insertion moves the LF to at + 1, so the search goes on at at + 2; starting any earlier
    // would find the same LF again and never end.
    for (std::size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at + 2)) s.insert(at, "\r");
    return s;
  };
  EXPECT_EQ(formatted(client, URI, crlf(text), edits), crlf(expected));
  shut_down(client);
}

TEST(LspFormatting, LinesItLeavesAsTheyWere)
{
  struct Case {
    std::string line;  // put after ".CODE 0\n"
  };
  // The second row has 202 characters. The third has exactly 198, but moving its comment from
  // column 9 to 24 would make it 213. The NUL row gives its length, 12, because the string would
  // otherwise stop at the NUL.
  const std::vector<Case> cases = {
      {"  LDAA   5\n"},                                // the first error's line
      {"  NOP" + std::string(194, ' ') + "; c\n"},     // longer than 198
      {":L LDA 1 ; " + std::string(187, 'x') + "\n"},  // 198, and longer formatted
      {std::string("  NOP   \0 x\n", 12)},             // a NUL
      {"  NOP  \r ; x\n"},                             // a lone CR
      {"  NOP   NOP\n"},                               // two statements
      {"  LDA\n"},                                     // continued
  };
  LspClient client;
  client.initialize();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // The NOP after .END has blanks that formatting would remove elsewhere, so it shows that the
    // text after the end is left alone.
    std::string text = ".CODE 0\n" + cases[k].line + "  LDA 1\n.END\n   NOP  \n";
    std::string uri = "file:///work/f" + std::to_string(k) + ".s";
    std::size_t edits = 0;
    std::string out = formatted(client, uri, text, edits);
    // The 8 is the length of ".CODE 0\n". Only the start of the result is compared, as the LDA
    // line that follows may well be aligned.
    EXPECT_EQ(out.substr(0, 8 + cases[k].line.size()), ".CODE 0\n" + cases[k].line) << k;
    EXPECT_NE(out.find(".END\n   NOP  \n"), std::string::npos) << k;  // after .END
  }
  shut_down(client);
}

// Over generated programs, valid ones and ones with faults, in LF and CR
// LF and with long lines: vesk's outcome is the same before and after, and
// formatting the result again changes nothing.
TEST(LspFormatting, KeepsVesksOutputAndIsIdempotentOverGeneratedPrograms)
{
  LspClient client;
  client.initialize();
  std::size_t programs = 0;
  std::size_t changed = 0;
  std::size_t lines = 0;
  for (std::uint32_t seed = 0; seed < 120; ++seed) {
    // Every fourth seed, 3, 7, 11 and so on, gives a program with a fault, for which the
    // diagnostic must come out the same as before formatting.
    std::string source = ascii_program(seed, seed % 4 == 3);
    // Each seed gives two texts, the generated source and a reshaped one, so 120 seeds make 240
    // programs.
    for (const std::string& text : {source, reshape(source, seed, true)}) {
      std::string uri = "file:///work/g" + std::to_string(programs) + ".s";
      std::size_t edits = 0;
      std::string once = formatted(client, uri, text, edits);
      Outcome before = assemble_text(text);
      Outcome after = assemble_text(once);
      EXPECT_EQ(after.end, before.end) << seed;
      EXPECT_EQ(after.diagnostic, before.diagnostic) << seed;
      EXPECT_EQ(after.object, before.object) << seed;
      std::size_t again = 0;
      // Opens the formatted text under the same URI and formats it again. The zero count below is
      // stricter than equal text: it also rules out edits that replace a line with itself.
      EXPECT_EQ(formatted(client, uri, once, again), once) << seed;
      EXPECT_EQ(again, 0U) << seed;
      ++programs;
      changed += edits > 0 ? 1 : 0;
      lines += edits;
    }
  }
  // Formatting did something: most programs had lines to align.
  EXPECT_GT(changed, programs / 2);
  std::cout << "formatted " << programs << " programs, " << changed << " changed, " << lines << " lines\n";
  shut_down(client);
}

}  // namespace
}  // namespace vesk::test
