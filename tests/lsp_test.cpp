// The language server, through the real program: a client starts vesk-lsp
// over pipes and checks each feature, in both position encodings, and the
// protocol's rules, malformed input included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

const std::string URI = "file:///work/prog.s";

// A program with a symbol, labels, a data section and one error.
const std::string PROGRAM =
    ".SYMBOL\n"
    "LIMIT    10             ; a value\n"
    "UNUSED   3\n"
    "TABLE    200\n"
    ".CODE 0\n"
    ":START  LDA  COUNTER    ; load it\n"
    "        ADD  TABLE\n"
    "        ADDI #1\n"
    "        MVA  R3\n"
    "        JT   START\n"
    "        LTI  #LIMIT\n"
    "        RET\n"
    ".DATA 100\n"
    "        0\n"
    "        -7\n"
    ".END\n";

std::string value_of(const json& hover)
{
  return hover["result"]["contents"]["value"].get<std::string>();
}

// The semantic tokens decoded: line, start, length, type name, modifier bits.
struct Decoded {
  std::int64_t line;
  std::int64_t start;
  std::int64_t length;
  std::string type;
  std::int64_t modifiers;
};

std::vector<Decoded> decode(const json& data, const json& legend)
{
  std::vector<Decoded> out;
  std::int64_t line = 0;
  std::int64_t start = 0;
  for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
    std::int64_t dl = data[i].get<std::int64_t>();
    line += dl;
    start = dl == 0 ? start + data[i + 1].get<std::int64_t>() : data[i + 1].get<std::int64_t>();
    out.push_back({line, start, data[i + 2].get<std::int64_t>(),
                   legend["tokenTypes"][data[i + 3].get<std::size_t>()].get<std::string>(),
                   data[i + 4].get<std::int64_t>()});
  }
  return out;
}

// The decoded token at a position, or a type "none".
Decoded token_at(const std::vector<Decoded>& tokens, const json& position)
{
  for (const Decoded& t : tokens) {
    if (t.line == position["line"] && t.start == position["character"]) return t;
  }
  return {0, 0, 0, "none", 0};
}

json range(const json& start, const json& end)
{
  return {{"start", start}, {"end", end}};
}

void shut_down(LspClient& client)
{
  EXPECT_EQ(client.request("shutdown")["result"], nullptr);
  client.notify("exit");
  EXPECT_EQ(client.wait(), 0);
}

TEST(LspProgram, VersionOption)
{
  ScratchDir dir;
  LspClient client(VESK_LSP_BINARY, {"--version"});
  client.close_input();
  EXPECT_EQ(client.wait(), 0);
}

TEST(LspInitialize, ServerInfoCapabilitiesAndUtf16ByDefault)
{
  LspClient client;
  json answer = client.initialize();
  const json& result = answer["result"];
  EXPECT_EQ(result["serverInfo"]["name"], "vesk-lsp");
  EXPECT_EQ(result["serverInfo"]["version"], VESK_VERSION);
  const json& caps = result["capabilities"];
  EXPECT_EQ(caps["positionEncoding"], "utf-16");
  EXPECT_EQ(caps["textDocumentSync"]["change"], 2);  // incremental
  EXPECT_EQ(caps["textDocumentSync"]["openClose"], true);
  for (const char* provider : {"hoverProvider", "definitionProvider", "referencesProvider", "documentHighlightProvider",
                               "documentSymbolProvider", "foldingRangeProvider"}) {
    EXPECT_EQ(caps[provider], true) << provider;
  }
  EXPECT_EQ(caps["semanticTokensProvider"]["full"], true);
  shut_down(client);
}

TEST(LspInitialize, Utf8WhenTheClientOffersIt)
{
  LspClient client;
  EXPECT_EQ(client.initialize(true)["result"]["capabilities"]["positionEncoding"], "utf-8");
  shut_down(client);
}

TEST(LspDiagnostics, EveryErrorAndWarningWithRangeSeverityCodeAndMessage)
{
  LspClient client;
  client.initialize();
  json params = client.open_and_diagnose(URI, PROGRAM, 7);
  EXPECT_EQ(params["uri"], URI);
  EXPECT_EQ(params["version"], 7);
  const json& d = params["diagnostics"];
  ASSERT_EQ(d.size(), 2U) << d.dump(2);
  EXPECT_EQ(d[0]["code"], "E07");
  EXPECT_EQ(d[0]["severity"], 1);
  EXPECT_EQ(d[0]["source"], "vesk");
  // vesk's words, then how to mend it and where the help is.
  EXPECT_EQ(d[0]["message"], "undefined symbol COUNTER\nDefine it, or check its spelling. Hover for more.");
  EXPECT_EQ(d[0]["range"], range(position_of(PROGRAM, "COUNTER"), position_of(PROGRAM, "COUNTER", 0, 7)));
  // In the build tree no language reference is installed: no link.
  EXPECT_FALSE(d[0].contains("codeDescription"));
  // The unused symbol: a hint, shown as unnecessary.
  EXPECT_EQ(d[1]["code"], "W06");
  EXPECT_EQ(d[1]["severity"], 4);
  EXPECT_EQ(d[1]["tags"], json::array({1}));
  EXPECT_EQ(d[1]["message"], "symbol UNUSED is never used\nUse it, or remove it. Hover for more.");
  EXPECT_EQ(d[1]["range"], range(position_of(PROGRAM, "UNUSED"), position_of(PROGRAM, "UNUSED", 0, 6)));
  shut_down(client);
}

TEST(LspDiagnostics, CodeDescriptionLinksTheInstalledReference)
{
  // The program beside an installed tree: <prefix>/bin/vesk-lsp and
  // <prefix>/share/doc/vesk/language.md.
  ScratchDir dir;
  std::filesystem::create_directories(dir.file("inst/bin"));
  std::filesystem::create_directories(dir.file("inst/share/doc/vesk"));
  std::filesystem::copy_file(VESK_LSP_BINARY, dir.file("inst/bin/vesk-lsp"));
  write_file(dir.file("inst/share/doc/vesk/language.md"), "# The vesk language\n");
  LspClient client(dir.file("inst/bin/vesk-lsp"));
  client.initialize();
  json d = client.open_and_diagnose(URI, PROGRAM)["diagnostics"];
  ASSERT_EQ(d.size(), 2U);
  std::string reference = "file://" + std::filesystem::canonical(dir.file("inst/share/doc/vesk/language.md")).string();
  EXPECT_EQ(d[0]["codeDescription"]["href"], reference + "#E07");
  EXPECT_EQ(d[1]["codeDescription"]["href"], reference + "#W06");
  shut_down(client);
}

TEST(LspDiagnostics, IncrementalChangesFullChangesAndCloseClears)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  // COUNTER -> LIMIT: the error goes; the edit is a range.
  json start = position_of(PROGRAM, "COUNTER");
  json end = position_of(PROGRAM, "COUNTER", 0, 7);
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", URI}, {"version", 2}}},
                                           {"contentChanges", {{{"range", range(start, end)}, {"text", "TABLE"}}}}});
  json params = client.notification("textDocument/publishDiagnostics")["params"];
  EXPECT_EQ(params["version"], 2);
  ASSERT_EQ(params["diagnostics"].size(), 1U) << params.dump(2);
  EXPECT_EQ(params["diagnostics"][0]["code"], "W06");
  // Two changes in one notification, the second on the first's result:
  // insert a line, then break its mnemonic.
  json changes = json::array();
  changes.push_back({{"range", range(position_of(PROGRAM, "        RET"), position_of(PROGRAM, "        RET"))},
                     {"text", "        NOP\n"}});
  json nop = position_of(PROGRAM, "        RET", 0, 8);  // now the NOP line's mnemonic
  changes.push_back({{"range", range(nop, {{"line", nop["line"]}, {"character", 11}})}, {"text", "NOQ"}});
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", URI}, {"version", 3}}}, {"contentChanges", changes}});
  params = client.notification("textDocument/publishDiagnostics")["params"];
  ASSERT_EQ(params["diagnostics"].size(), 2U) << params.dump(2);
  EXPECT_EQ(first_line(params["diagnostics"][0]["message"]), "undefined op NOQ");
  EXPECT_EQ(params["diagnostics"][0]["range"]["start"], nop);
  // A change without a range replaces the whole text.
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", URI}, {"version", 4}}},
                                           {"contentChanges", {{{"text", ".CODE 0\nLOD X\n.END\n"}}}}});
  params = client.notification("textDocument/publishDiagnostics")["params"];
  ASSERT_EQ(params["diagnostics"].size(), 1U);
  EXPECT_EQ(first_line(params["diagnostics"][0]["message"]), "undefined op LOD");
  EXPECT_EQ(params["diagnostics"][0]["range"], range({{"line", 1}, {"character", 0}}, {{"line", 1}, {"character", 3}}));
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", URI}}}});
  params = client.notification("textDocument/publishDiagnostics")["params"];
  EXPECT_EQ(params["uri"], URI);
  EXPECT_EQ(params["diagnostics"], json::array());
  // A closed document is no longer known.
  EXPECT_EQ(client.request("textDocument/hover", at(URI, {{"line", 1}, {"character", 0}}))["result"], nullptr);
  shut_down(client);
}

// Edits by range, many of them making or breaking line ends (a CR LF cut
// in two, a CR put before an LF, lines joined and split), at the start, in
// the middle and at the end: after each, the edited document's diagnostics
// and semantic tokens are those of the same text opened afresh.
TEST(LspDiagnostics, EditsByRangeAnswerAsTheSameTextOpenedAfresh)
{
  struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };
  const std::string start = ".SYMBOL\r\nA 1 ; one\r\nB 2\r.CODE 0\n:L  LDA A\r\n    JT L\n.END\n";
  // Only offsets that a position can name: none between a CR and its LF.
  const std::vector<Edit> edits = {
      {0, 0, "; top\n"},        // a line before all
      {13, 15, "\r"},           // a CR LF made a lone CR
      {13, 13, "\n"},           // an LF before that CR: LF, then a lone CR
      {14, 15, "X\r\n"},        // the lone CR becomes text and a CR LF
      {26, 28, ""},             // two lines joined
      {20, 20, "\r"},           // a CR in the middle of a line
      {21, 21, "\n"},           // an LF just after it: a CR LF now
      {0, 6, ""},               // the first line taken out
      {40, 40, "    LDA B\r"},  // text with a lone CR, near the end
      {68, 69, ""},             // the last LF: the text ends without one
      {68, 68, "\r"},           // and now with a lone CR
  };

  LspClient client;
  client.initialize();
  std::string text = start;
  client.open_and_diagnose(URI, text);
  std::int64_t version = 1;
  for (const Edit& e : edits) {
    SCOPED_TRACE("edit at " + std::to_string(e.begin));
    ASSERT_LE(e.end, text.size());
    json change = {{"range", range(position_at(text, e.begin), position_at(text, e.end))}, {"text", e.text}};
    text.replace(e.begin, e.end - e.begin, e.text);
    client.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", URI}, {"version", ++version}}}, {"contentChanges", {change}}});
    json edited = client.notification("textDocument/publishDiagnostics")["params"]["diagnostics"];
    const std::string fresh_uri = "file:///work/fresh" + std::to_string(version) + ".s";
    json fresh = client.open_and_diagnose(fresh_uri, text)["diagnostics"];
    EXPECT_EQ(edited, fresh) << json(text).dump();
    auto tokens = [&](const std::string& uri) {
      return client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}})["result"];
    };
    EXPECT_EQ(tokens(URI), tokens(fresh_uri)) << json(text).dump();
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", fresh_uri}}}});
    client.notification("textDocument/publishDiagnostics");
  }
  shut_down(client);
}

TEST(LspHover, NamesMnemonicsRegistersDirectivesAndNumbers)
{
  LspClient client;
  client.initialize();
  std::string fixed = PROGRAM;
  fixed.replace(fixed.find("COUNTER"), 7, "LIMIT");
  client.open_and_diagnose(URI, fixed);
  auto hover = [&](std::string_view needle, std::size_t nth = 0, std::size_t skip = 0) {
    return value_of(client.request("textDocument/hover", at(URI, position_of(fixed, needle, nth, skip))));
  };
  // The brief's example: ADD TABLE is R 14 0 200.
  std::string add = hover("ADD ");
  EXPECT_NE(add.find("**ADD**: opcode 10, a plain operand"), std::string::npos) << add;
  EXPECT_NE(add.find("This line assembles to `R 14 0 200`"), std::string::npos) << add;
  EXPECT_NE(
      add.find("R 14: object-line kind R 14, an instruction\n0: function 0, ADD\n200: operand TABLE = 200 (plain, "
               "a symbol)"),
      std::string::npos)
      << add;
  std::string lda = hover("LDA");
  EXPECT_NE(lda.find("`L 1 10`"), std::string::npos) << lda;
  EXPECT_NE(lda.find("L: object-line kind L, an instruction\n1: function 1, LDA\n10: operand LIMIT = 10"),
            std::string::npos)
      << lda;
  std::string addi = hover("ADDI");
  EXPECT_NE(addi.find("I 15: object-line kind I 15, an instruction\n0: function 0, ADDI\n1: operand #1 = 1 "
                      "(immediate, a number)"),
            std::string::npos)
      << addi;
  std::string ret = hover("RET");
  // RET's object line is I 15, but its operand is none.
  EXPECT_NE(ret.find("12: function 12, RET\n0: no operand, written as 0 (none)"), std::string::npos) << ret;
  // Names: where they are defined, their value or address.
  std::string table = hover("TABLE", 1);
  EXPECT_NE(table.find("**symbol** TABLE = 200"), std::string::npos) << table;
  EXPECT_NE(table.find("defined at line 4"), std::string::npos) << table;
  std::string start = hover("START", 1);
  EXPECT_NE(start.find("**label** START"), std::string::npos) << start;
  EXPECT_NE(start.find("address 0"), std::string::npos) << start;
  EXPECT_NE(start.find("defined at line 6"), std::string::npos) << start;
  EXPECT_NE(hover("#LIMIT", 0, 1).find("**symbol** LIMIT = 10"), std::string::npos);
  EXPECT_NE(hover("R3").find("**register** R3\n\nnumber 3"), std::string::npos) << hover("R3");
  EXPECT_NE(hover(".DATA").find("data mode"), std::string::npos);
  EXPECT_NE(hover(".DATA").find("addresses 100 to 101"), std::string::npos) << hover(".DATA");
  EXPECT_NE(hover(".END").find("the end of the program"), std::string::npos);
  EXPECT_NE(hover("-7").find("**data word** -7"), std::string::npos) << hover("-7");
  EXPECT_NE(hover("-7").find("at address 101"), std::string::npos) << hover("-7");
  EXPECT_NE(hover("#1").find("**immediate number** 1"), std::string::npos) << hover("#1");
  EXPECT_NE(hover(".CODE 0", 0, 6).find("**origin** 0"), std::string::npos);
  EXPECT_NE(hover("200").find("**value** 200"), std::string::npos);
  // The range of the hover is the token's; nothing in a comment.
  json answer = client.request("textDocument/hover", at(URI, position_of(fixed, "ADD ")));
  EXPECT_EQ(answer["result"]["range"], range(position_of(fixed, "ADD "), position_of(fixed, "ADD ", 0, 3)));
  EXPECT_EQ(client.request("textDocument/hover", at(URI, position_of(fixed, "a value")))["result"], nullptr);
  shut_down(client);
}

TEST(LspHover, ErrorsShowWithTheirHelp)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  std::string text = value_of(client.request("textDocument/hover", at(URI, position_of(PROGRAM, "COUNTER"))));
  EXPECT_NE(text.find("**undefined name** COUNTER"), std::string::npos) << text;
  EXPECT_NE(text.find("**E07** undefined symbol COUNTER"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nNo label and no .SYMBOL entry gives this name a value. Define it, or check its spelling."),
            std::string::npos)
      << text;
  shut_down(client);
}

// A client that prefers plain text gets the same words without Markdown:
// no stars, backticks, fences or backslashes.
TEST(LspHover, PlainTextWhereTheClientPrefersIt)
{
  struct Case {
    json formats;  // the client's hover.contentFormat; null: none given
    bool markdown;
  };
  const std::vector<Case> cases = {
      {nullptr, true},
      {json::array({"markdown", "plaintext"}), true},
      {json::array({"markdown"}), true},
      {json::array({"plaintext"}), false},
      {json::array({"plaintext", "markdown"}), false},
      {json::array(), false},
      {"markdown", true},
  };
  // A name of the characters Markdown would render, with an error on it.
  const std::string source = ".SYMBOL\nA*B_`C` 5\n.CODE 0\n LDA A*B_`C`\n LDA <X>\n.END\n";
  for (const Case& c : cases) {
    LspClient client;
    json capabilities = json::object();
    if (!c.formats.is_null()) capabilities["textDocument"] = {{"hover", {{"contentFormat", c.formats}}}};
    client.request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", capabilities}});
    client.notify("initialized");
    client.open_and_diagnose(URI, source);
    auto hover = [&](std::string_view needle, std::size_t nth) {
      return client.request("textDocument/hover", at(URI, position_of(source, needle, nth)))["result"]["contents"];
    };
    json lda = hover("LDA", 0);
    json name = hover("A*B", 1);
    json error = hover("<X>", 0);
    std::string formats = c.formats.dump();
    for (const json* h : {&lda, &name, &error})
      EXPECT_EQ((*h)["kind"], c.markdown ? "markdown" : "plaintext") << formats;
    if (c.markdown) {
      EXPECT_EQ(name["value"],
                "**symbol** A\\*B\\_\\`C\\` = 5\n\na value of the .SYMBOL section, defined at line 2; used 1 time")
          << formats;
      EXPECT_NE(
          lda["value"].get<std::string>().find("**LDA**: opcode 1, a plain operand (a number or a name)\n\naddress "
                                               "0\n\nThis line assembles to `L 1 5`:\n\n```\nL: object-line kind L"),
          std::string::npos)
          << lda;
      EXPECT_NE(error["value"].get<std::string>().find("**E07** undefined symbol \\<X>\n\nNo label"), std::string::npos)
          << error;
    } else {
      EXPECT_EQ(name["value"], "symbol A*B_`C` = 5\n\na value of the .SYMBOL section, defined at line 2; used 1 time")
          << formats;
      std::string text = lda["value"].get<std::string>();
      EXPECT_NE(
          text.find("LDA: opcode 1, a plain operand (a number or a name)\n\naddress 0\n\nThis line assembles to "
                    "L 1 5:\n\nL: object-line kind L, an instruction\n1: function 1, LDA\n5: operand A*B_`C` = 5"),
          std::string::npos)
          << text;
      EXPECT_EQ(text.find('`'), text.find("A*B_`C`") + 4) << text;  // none but the name's own
      EXPECT_EQ(text.find("**"), std::string::npos) << text;
      EXPECT_EQ(text.back(), ')') << text;  // no fence closes it
      EXPECT_NE(error["value"].get<std::string>().find("E07 undefined symbol <X>\n\nNo label"), std::string::npos)
          << error;
    }
    shut_down(client);
  }
}

// After a pass-1 error vesk writes no object file; the hover shows the line
// that the statements as mended assemble to, and says that it is so.
TEST(LspHover, BeforeTheErrorsAreMendedTheLineIsStillExplained)
{
  LspClient client;
  client.initialize();
  std::string source = ".SYMBOL\nTABLE 200\n.CODE 0\n ADD TABLE\n LOD X\n.END\n";
  client.open_and_diagnose(URI, source);
  std::string text = value_of(client.request("textDocument/hover", at(URI, position_of(source, "ADD"))));
  EXPECT_NE(text.find("Once the errors are mended, this line assembles to `R 14 0 200`:\n\n```\nR 14: object-line "
                      "kind R 14, an instruction\n0: function 0, ADD\n200: operand TABLE = 200 (plain, a symbol)\n```"),
            std::string::npos)
      << text;
  shut_down(client);
}

TEST(LspMarkdown, SourceTextShowsAsWrittenAndInvalidUtf8Escaped)
{
  LspClient client;
  client.initialize();
  // Names of any non-blank bytes: <, *, a backtick, a backslash, _.
  std::string source = ".SYMBOL\nA<B*`C\\_D 5\n.CODE 0\n LDA A<B*`C\\_D\n.END\n";
  client.open_and_diagnose(URI, source);
  std::string text = value_of(client.request("textDocument/hover", at(URI, position_of(source, "A<B", 1))));
  EXPECT_NE(text.find("**symbol** A\\<B\\*\\`C\\\\\\_D = 5"), std::string::npos) << text;
  // A two-byte character cut by the end of a 199-character piece: the
  // token at fault holds its first byte, shown as \xC3 and sent as valid
  // JSON (the client's parser rejects anything else); the range widens to
  // the whole character.
  std::string split = ".CODE 0\n" + std::string(198, ' ') + "\xC3\xA9X\n.END\n";
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", URI}, {"version", 2}}}, {"contentChanges", {{{"text", split}}}}});
  json d = client.notification("textDocument/publishDiagnostics")["params"]["diagnostics"];
  ASSERT_GE(d.size(), 1U);
  EXPECT_EQ(first_line(d[0]["message"]), "undefined op \\xC3");
  EXPECT_EQ(d[0]["range"], range({{"line", 1}, {"character", 198}}, {{"line", 1}, {"character", 199}}));
  text = value_of(client.request("textDocument/hover", at(URI, {{"line", 1}, {"character", 198}})));
  EXPECT_NE(text.find("**E01** undefined op \\xC3\n"), std::string::npos) << text;
  shut_down(client);
}

// A token at fault may hold any characters but blanks and line ends: its
// message reaches the client as the same text. (Bytes that are not UTF-8
// come only from a piece that cuts a character: the test above.)
TEST(LspMarkdown, MessagesWithQuotesBackslashesControlsAndWideCharacters)
{
  const std::vector<std::string> ops = {
      "A\"B", "A\\B", "\x01\x08\x0C\x1F\x7F",
      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",  // of two, three and four bytes
  };
  LspClient client;
  client.initialize();
  std::int64_t version = 1;
  client.open_and_diagnose(URI, ".CODE 0\n.END\n");
  for (const std::string& op : ops) {
    client.notify("textDocument/didChange", {{"textDocument", {{"uri", URI}, {"version", ++version}}},
                                             {"contentChanges", {{{"text", ".CODE 0\n " + op + "\n.END\n"}}}}});
    json d = client.notification("textDocument/publishDiagnostics")["params"]["diagnostics"];
    ASSERT_GE(d.size(), 1U) << json(op).dump();
    EXPECT_EQ(first_line(d[0]["message"]), "undefined op " + op);
  }
  shut_down(client);
}

TEST(LspNavigation, DefinitionReferencesAndHighlights)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  // From the use of START to its label, without the colon.
  json def = client.request("textDocument/definition", at(URI, position_of(PROGRAM, "START", 1, 2)))["result"];
  EXPECT_EQ(def["uri"], URI);
  EXPECT_EQ(def["range"], range(position_of(PROGRAM, "START"), position_of(PROGRAM, "START", 0, 5)));
  // From #LIMIT to the .SYMBOL entry.
  def = client.request("textDocument/definition", at(URI, position_of(PROGRAM, "#LIMIT", 0, 3)))["result"];
  EXPECT_EQ(def["range"], range(position_of(PROGRAM, "LIMIT"), position_of(PROGRAM, "LIMIT", 0, 5)));
  // An undefined name and a register have none.
  EXPECT_EQ(client.request("textDocument/definition", at(URI, position_of(PROGRAM, "COUNTER")))["result"], nullptr);
  EXPECT_EQ(client.request("textDocument/definition", at(URI, position_of(PROGRAM, "R3")))["result"], nullptr);

  json params = at(URI, position_of(PROGRAM, "LIMIT"));
  params["context"] = {{"includeDeclaration", true}};
  json refs = client.request("textDocument/references", params)["result"];
  ASSERT_EQ(refs.size(), 2U) << refs.dump();
  EXPECT_EQ(refs[0]["range"]["start"], position_of(PROGRAM, "LIMIT"));
  EXPECT_EQ(refs[1]["range"]["start"], position_of(PROGRAM, "#LIMIT", 0, 1));
  params["context"]["includeDeclaration"] = false;
  refs = client.request("textDocument/references", params)["result"];
  ASSERT_EQ(refs.size(), 1U);
  EXPECT_EQ(refs[0]["range"]["start"], position_of(PROGRAM, "#LIMIT", 0, 1));

  json marks = client.request("textDocument/documentHighlight", at(URI, position_of(PROGRAM, "START", 1)))["result"];
  ASSERT_EQ(marks.size(), 2U);
  EXPECT_EQ(marks[0]["range"]["start"], position_of(PROGRAM, "START"));
  EXPECT_EQ(marks[0]["kind"], 3);  // write: the definition
  EXPECT_EQ(marks[1]["range"]["start"], position_of(PROGRAM, "START", 1));
  EXPECT_EQ(marks[1]["kind"], 2);  // read
  shut_down(client);
}

TEST(LspSymbols, SectionsWithOriginsHoldTheirLabelsAndTheSymbols)
{
  LspClient client;
  client.initialize();
  std::string source = ".SYMBOL\nLIMIT 10\n.CODE 5\n:A NOP\n:B JMP A\n.DATA 100\n 1\n.CODE 50\n:C JMP B\n.END\n";
  client.open_and_diagnose(URI, source);
  json symbols = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}})["result"];
  ASSERT_EQ(symbols.size(), 4U) << symbols.dump(2);
  EXPECT_EQ(symbols[0]["name"], ".SYMBOL");
  ASSERT_EQ(symbols[0]["children"].size(), 1U);
  EXPECT_EQ(symbols[0]["children"][0]["name"], "LIMIT");
  EXPECT_EQ(symbols[0]["children"][0]["detail"], "= 10");
  EXPECT_EQ(symbols[0]["children"][0]["kind"], 14);  // constant
  EXPECT_EQ(symbols[1]["name"], ".CODE 5");
  EXPECT_EQ(symbols[1]["detail"], "addresses 5 to 6");
  ASSERT_EQ(symbols[1]["children"].size(), 2U);
  EXPECT_EQ(symbols[1]["children"][0]["name"], "A");
  EXPECT_EQ(symbols[1]["children"][0]["detail"], "address 5");
  EXPECT_EQ(symbols[1]["children"][0]["kind"], 12);  // function
  EXPECT_EQ(symbols[1]["children"][1]["name"], "B");
  EXPECT_EQ(symbols[1]["range"]["start"], position_of(source, ".CODE 5"));
  EXPECT_EQ(symbols[2]["name"], ".DATA 100");
  EXPECT_EQ(symbols[3]["name"], ".CODE 50");
  EXPECT_EQ(symbols[3]["children"][0]["name"], "C");
  EXPECT_EQ(symbols[3]["children"][0]["detail"], "address 50");

  json folds = client.request("textDocument/foldingRange", {{"textDocument", {{"uri", URI}}}})["result"];
  json expected = json::array();
  for (auto [first, last] : {std::pair{0, 1}, {2, 4}, {5, 6}, {7, 8}}) {
    expected.push_back({{"startLine", first}, {"endLine", last}, {"kind", "region"}});
  }
  EXPECT_EQ(folds, expected);
  shut_down(client);
}

TEST(LspSemanticTokens, EveryKindOfToken)
{
  LspClient client;
  json legend = client.initialize()["result"]["capabilities"]["semanticTokensProvider"]["legend"];
  client.open_and_diagnose(URI, PROGRAM);
  json data = client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", URI}}}})["result"]["data"];
  std::vector<Decoded> tokens = decode(data, legend);
  auto type = [&](std::string_view needle, std::size_t nth = 0, std::size_t skip = 0) {
    return token_at(tokens, position_of(PROGRAM, needle, nth, skip)).type;
  };
  EXPECT_EQ(type(".SYMBOL"), "macro");
  EXPECT_EQ(type(".CODE"), "macro");
  EXPECT_EQ(type("LIMIT"), "variable");
  EXPECT_EQ(type("10 "), "number");
  EXPECT_EQ(type("; a value"), "comment");
  EXPECT_EQ(token_at(tokens, position_of(PROGRAM, "; a value")).length, 9);
  EXPECT_EQ(type("START"), "label");  // the label without its colon
  EXPECT_EQ(token_at(tokens, position_of(PROGRAM, "START")).length, 5);
  EXPECT_EQ(type("LDA"), "keyword");
  EXPECT_EQ(type("R3"), "variable");
  EXPECT_EQ(token_at(tokens, position_of(PROGRAM, "R3")).modifiers & 4, 4);  // defaultLibrary
  EXPECT_EQ(type("#1"), "number");
  EXPECT_EQ(type("START", 1), "label");
  EXPECT_EQ(type("-7"), "number");
  // The undefined name: a variable with the "undefined" modifier.
  std::size_t undefined_bit = 0;
  for (std::size_t k = 0; k < legend["tokenModifiers"].size(); ++k) {
    if (legend["tokenModifiers"][k] == "undefined") undefined_bit = std::size_t{1} << k;
  }
  ASSERT_NE(undefined_bit, 0U);
  Decoded counter = token_at(tokens, position_of(PROGRAM, "COUNTER"));
  EXPECT_EQ(counter.type, "variable");
  EXPECT_EQ(static_cast<std::size_t>(counter.modifiers) & undefined_bit, undefined_bit);
  shut_down(client);
}

// Positions with characters of one, two and four UTF-8 bytes before a name,
// and bytes 128-255 in names, in both encodings.
class LspEncodings : public testing::TestWithParam<bool> {};

TEST_P(LspEncodings, PositionsCountTheClientsUnits)
{
  bool utf8 = GetParam();
  LspClient client;
  client.initialize(utf8);
  // "é" is 2 bytes and 1 UTF-16 unit, "😀" 4 bytes and 2 units. The names
  // hold such bytes too.
  std::string source =
      ".SYMBOL\n"
      "ÄPFEL 1 ; é😀\n"
      ".CODE 0\n"
      ":😀X LDA ÄPFEL ; ü\n"
      " LDA NÖ\n"
      " JMP 😀X\n"
      ".END\n";
  json d = client.open_and_diagnose(URI, source)["diagnostics"];
  ASSERT_EQ(d.size(), 1U) << d.dump(2);
  EXPECT_EQ(first_line(d[0]["message"]), "undefined symbol NÖ");
  EXPECT_EQ(d[0]["range"], range(position_of(source, "NÖ", 0, 0, utf8), position_of(source, "NÖ", 0, 3, utf8)));
  json def = client.request("textDocument/definition", at(URI, position_of(source, "😀X", 1, 4, utf8)))["result"];
  EXPECT_EQ(def["range"], range(position_of(source, "😀X", 0, 0, utf8), position_of(source, "😀X", 0, 5, utf8)));
  def = client.request("textDocument/definition", at(URI, position_of(source, "ÄPFEL", 1, 2, utf8)))["result"];
  EXPECT_EQ(def["range"], range(position_of(source, "ÄPFEL", 0, 0, utf8), position_of(source, "ÄPFEL", 0, 6, utf8)));
  // An edit at a position after wide characters lands where it was meant.
  json where = position_of(source, "ü", 0, 0, utf8);
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", URI}, {"version", 2}}},
                 {"contentChanges", {{{"range", range(where, position_of(source, "ü", 0, 2, utf8))}, {"text", "u"}}}}});
  client.notification("textDocument/publishDiagnostics");
  json hover = client.request("textDocument/hover", at(URI, position_of(source, "LDA", 0, 0, utf8)));
  EXPECT_NE(value_of(hover).find("operand ÄPFEL = 1"), std::string::npos) << value_of(hover);
  shut_down(client);
}

INSTANTIATE_TEST_SUITE_P(Both, LspEncodings, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Utf8" : "Utf16"; });

TEST(LspLines, CrLfLoneCrAndLinesLongerThanAPiece)
{
  LspClient client;
  client.initialize();
  // CR LF lines, then a lone CR, which ends a line for the protocol; vesk
  // reads it as part of a token (W05).
  std::string source = ".CODE 0\r\n LDA X\r\n NOP\r NOP\n" + std::string(250, ' ') + "LDA Y\n.END\n";
  json d = client.open_and_diagnose(URI, source)["diagnostics"];
  auto find = [&](std::string_view code, std::string_view message) {
    for (const json& item : d) {
      if (item["code"] == code && item["message"].get<std::string>().find(message) != std::string::npos) return item;
    }
    ADD_FAILURE() << code << " " << message << " not in " << d.dump(2);
    return json();
  };
  EXPECT_EQ(find("E07", "X")["range"]["start"], (json{{"line", 1}, {"character", 5}}));
  EXPECT_EQ(find("E07", "Y")["range"], range({{"line", 4}, {"character", 254}}, {{"line", 4}, {"character", 255}}));
  EXPECT_EQ(find("W05", "carriage return")["range"]["start"], (json{{"line", 2}, {"character", 4}}));
  json w03 = find("W03", "line of 255 characters");
  EXPECT_EQ(w03["range"]["start"]["line"], 4);
  // The token with the carriage return ends where the next protocol line
  // starts.
  EXPECT_EQ(find("E01", "NOP")["range"], range({{"line", 2}, {"character", 1}}, {{"line", 3}, {"character", 0}}));
  // Hover in the second piece of the long line.
  json hover = client.request("textDocument/hover", at(URI, {{"line", 4}, {"character", 251}}));
  EXPECT_EQ(hover["result"]["range"], range({{"line", 4}, {"character", 250}}, {{"line", 4}, {"character", 253}}))
      << hover.dump();
  shut_down(client);
}

// The server's peak resident memory, from the kernel, is under twelve
// times a document of `bytes`. AddressSanitizer's shadow memory and
// quarantine take several times more; the bound holds for the program as
// built for use.
void expect_peak_within_a_small_multiple(const LspClient& client, std::size_t bytes)
{
  std::string status = read_file("/proc/" + std::to_string(client.pid()) + "/status");
  std::size_t at = status.find("VmHWM:");
  ASSERT_NE(at, std::string::npos);
  long kilobytes = std::stol(status.substr(at + 6));
  if (!SANITIZED) {
    EXPECT_LT(kilobytes * 1024, 12L * static_cast<long>(bytes)) << kilobytes << " kB";
  }
}

TEST(LspLargeDocument, TenMegabytesAreAnsweredInASmallMultipleOfTheirSize)
{
  LspClient client;
  client.initialize();
  std::string source = ".SYMBOL\nN 1\n.CODE 0\n";
  std::string comment = "; " + std::string(60, 'c') + "\n";
  while (source.size() < 10'000'000) source += comment;
  source += " LDA N\n LDA M\n.END\n";
  json d = client.open_and_diagnose(URI, source)["diagnostics"];
  ASSERT_EQ(d.size(), 1U);
  EXPECT_EQ(first_line(d[0]["message"]), "undefined symbol M");
  json tokens = client.request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", URI}}}})["result"];
  EXPECT_GT(tokens["data"].size(), 5U * 150'000);
  expect_peak_within_a_small_multiple(client, source.size());
  shut_down(client);
}

// Ten megabytes of errors, one on each line: the first 10,000 are kept and
// published, with an item that says so, in the same small multiple.
TEST(LspLargeDocument, TenMegabytesOfErrorsKeepTheFirstTenThousand)
{
  LspClient client;
  client.initialize();
  std::string source = ".CODE 0\n";
  while (source.size() < 10'000'000) source += "ADX\n";
  source += ".END\n";
  json d = client.open_and_diagnose(URI, source)["diagnostics"];
  ASSERT_EQ(d.size(), 10'001U);
  EXPECT_EQ(first_line(d[0]["message"]), "undefined op ADX");
  EXPECT_EQ(d[0]["range"]["start"]["line"], 1);
  EXPECT_EQ(d[9'999]["range"]["start"]["line"], 10'000);
  EXPECT_EQ(d[10'000]["message"], "only the first 10000 errors and warnings are shown");
  EXPECT_EQ(d[10'000]["severity"], 3);
  expect_peak_within_a_small_multiple(client, source.size());
  shut_down(client);
}

// The protocol's rules.

json error_of(const json& response)
{
  return response.contains("error") ? response["error"]["code"] : json();
}

TEST(LspProtocol, RequestsBeforeInitializeAndNotificationsDropped)
{
  LspClient client;
  EXPECT_EQ(error_of(client.request("textDocument/hover", at(URI, {{"line", 0}, {"character", 0}}))), -32002);
  // A didOpen before initialize is dropped: nothing is published, and the
  // document is not known after.
  client.open(URI, PROGRAM);
  client.initialize();
  EXPECT_EQ(client.request("textDocument/hover", at(URI, {{"line", 0}, {"character", 0}}))["result"], nullptr);
  shut_down(client);
}

TEST(LspProtocol, UnknownRequestsAndNotifications)
{
  LspClient client;
  client.initialize();
  EXPECT_EQ(error_of(client.request("textDocument/noSuchThing")), -32601);
  client.notify("$/noSuchNotification");
  client.notify("workspace/didChangeConfiguration", {{"settings", json::object()}});
  // Nothing answered them: the next message is the answer to shutdown.
  std::int64_t id = client.next_id();
  EXPECT_EQ(client.request("shutdown"), (json{{"jsonrpc", "2.0"}, {"id", id}, {"result", nullptr}}));
  client.notify("exit");
  EXPECT_EQ(client.wait(), 0);
  EXPECT_TRUE(client.output_ended());
}

TEST(LspProtocol, RequestsAfterShutdownAreInvalid)
{
  LspClient client;
  client.initialize();
  client.request("shutdown");
  EXPECT_EQ(error_of(client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}})), -32600);
  client.notify("exit");
  EXPECT_EQ(client.wait(), 0);
}

TEST(LspProtocol, ARequestCancelledBeforeItStarts)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  // The request and its cancellation in one write: the server reads both
  // before it starts on the request.
  std::string both;
  for (const json& m : {json{{"jsonrpc", "2.0"},
                             {"id", "h1"},
                             {"method", "textDocument/hover"},
                             {"params", at(URI, position_of(PROGRAM, "LDA"))}},
                        json{{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", "h1"}}}}}) {
    std::string body = m.dump();
    both += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  client.send_raw(both);
  EXPECT_EQ(error_of(client.response("h1")), -32800);
  // A cancellation of a request already answered changes nothing.
  client.notify("$/cancelRequest", {{"id", 1}});
  EXPECT_TRUE(client.request("textDocument/hover", at(URI, position_of(PROGRAM, "LDA")))["result"].is_object());
  shut_down(client);
}

TEST(LspProtocol, ExitWithoutShutdownEndOfInputAndExitBeforeInitialize)
{
  {
    LspClient client;
    client.initialize();
    client.notify("exit");
    EXPECT_EQ(client.wait(), 1);
  }
  {
    LspClient client;
    client.initialize();
    client.close_input();
    EXPECT_EQ(client.wait(), 1);
  }
  {
    LspClient client;
    client.notify("exit");
    EXPECT_EQ(client.wait(), 1);
  }
}

TEST(LspProtocol, MalformedBodies)
{
  LspClient client;
  client.initialize();
  client.send_raw("Content-Length: 9\r\n\r\n{\"json\": ");
  json answer = client.read();
  EXPECT_EQ(error_of(answer), -32700);
  EXPECT_EQ(answer["id"], nullptr);
  // Invalid UTF-8 is no JSON either.
  client.send_raw("Content-Length: 4\r\n\r\n\"\xFF\xFE\"");
  EXPECT_EQ(error_of(client.read()), -32700);
  for (const char* body : {"[]", "42", R"({"id":3})", R"({"jsonrpc":"1.0","id":4,"method":"shutdown"})",
                           R"({"jsonrpc":"2.0","id":[5],"method":"shutdown"})", R"({"jsonrpc":"2.0","method":7})"}) {
    client.send_raw("Content-Length: " + std::to_string(std::string_view(body).size()) + "\r\n\r\n" + body);
    EXPECT_EQ(error_of(client.read()), -32600) << body;
  }
  // Params of the wrong shape.
  EXPECT_EQ(error_of(client.request("textDocument/hover", {{"textDocument", 5}})), -32602);
  shut_down(client);
}

TEST(LspProtocol, BadHeadersAreSkippedAndHugeBodiesRefused)
{
  LspClient client;
  client.initialize();
  std::string hover = json{{"jsonrpc", "2.0"}, {"id", 77}, {"method", "shutdown"}}.dump();
  // No Content-Length, a length that is no number, and a line that is no
  // header: each is logged and skipped, and the next message is read.
  client.send_raw("Content-Type: application/json\r\n\r\n{}");
  client.send_raw("Content-Length: twelve\r\n\r\n{}");
  client.send_raw("garbage\r\n\r\n");
  // Above 64 MiB: refused, and its body skipped, however it arrives.
  std::size_t huge = (std::size_t{64} << 20U) + 1;
  client.send_raw("Content-Length: " + std::to_string(huge) + "\r\n\r\n");
  std::string chunk(1 << 20, ' ');
  for (std::size_t sent = 0; sent < huge; sent += chunk.size()) {
    client.send_raw(std::string_view(chunk).substr(0, std::min(chunk.size(), huge - sent)));
  }
  client.send_raw("Content-Length: " + std::to_string(hover.size()) + "\r\n\r\n" + hover);
  json answer = client.read();
  EXPECT_EQ(answer["id"], 77);
  EXPECT_EQ(answer["result"], nullptr);
  client.notify("exit");
  EXPECT_EQ(client.wait(), 0);
  std::string err = client.err();
  EXPECT_NE(err.find("header without a valid Content-Length"), std::string::npos) << err;
  EXPECT_NE(err.find("Content-Length above 64 MiB"), std::string::npos) << err;
}

TEST(LspProtocol, NothingButTheProtocolOnStandardOutput)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  client.send_raw("Content-Length: 3\r\n\r\nnot");
  client.read();
  shut_down(client);
  // Every byte of the output was part of a framed message: the client's
  // reader throws on anything else, and nothing is left.
  EXPECT_TRUE(client.output_ended());
}

}  // namespace
}  // namespace vesk::test
