// The answers' finer points, through the real program: the values that the
// protocol gives a meaning (kinds, flags, empty lists), names at the very
// first token, bytes that are no UTF-8, the reference's URI, and frames at
// the edges of their limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lsp/framing.h"
#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

// Every test opens its text under this one URI. None of them writes such a file, since the text
// travels in the didOpen message.
const std::string URI = "file:///work/answers.s";

// Gives "(none)" when the result is null or the answer is an error, so a missing hover shows up as
// a failed comparison rather than as an exception from the JSON library.
std::string hover_text(LspClient& client, const std::string& text, std::string_view needle)
{
  json answer = client.request("textDocument/hover", at(URI, position_of(text, needle)));
  if (!answer["result"].is_object()) return "(none)";
  return answer["result"]["contents"]["value"].get<std::string>();
}

// The textDocument parameter for requests that name a whole document; at() builds the same object
// together with a position.
json doc()
{
  return {{"uri", URI}};
}

// Ends the session in the protocol's order: status 0 is due only when shutdown came before exit.
// wait() also reaps the child, so the client's destructor has nothing left to kill.
void shut_down(LspClient& client)
{
  EXPECT_EQ(client.request("shutdown")["result"], nullptr);
  client.notify("exit");
  EXPECT_EQ(client.wait(), 0);
}

// A program whose first token is a name: symbol mode needs no directive.
const std::string FIRST =
    "LIMIT    10\n"
    ".CODE 0\n"
    "        LDA  LIMIT\n"
    "        RET\n"
    ".END\n";

TEST(LspAnswers, ANameAtTheFirstToken)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, FIRST);
  // The use count leaves the definition out: only the operand of LDA counts.
  EXPECT_EQ(hover_text(client, FIRST, "LIMIT"),
            "**symbol** LIMIT = 10\n\na value of the .SYMBOL section, defined at line 1; used 1 time");
  // The number read in the .SYMBOL section, which no object line holds.
  EXPECT_EQ(hover_text(client, FIRST, "10"), "**value** 10");
  // From the definition, token 0, as from a use.
  json marks = client.request("textDocument/documentHighlight", at(URI, position_of(FIRST, "LIMIT")))["result"];
  EXPECT_EQ(marks.size(), 2U) << marks.dump();
  json refs = client.request("textDocument/references", {{"textDocument", doc()},
                                                         {"position", position_of(FIRST, "LIMIT", 1)},
                                                         {"context", {{"includeDeclaration", true}}}})["result"];
  ASSERT_EQ(refs.size(), 2U) << refs.dump();
  EXPECT_EQ(refs[0]["range"]["start"], position_of(FIRST, "LIMIT"));
  EXPECT_EQ(refs[1]["range"]["start"], position_of(FIRST, "LIMIT", 1));
  json symbols = client.request("textDocument/documentSymbol", {{"textDocument", doc()}})["result"];
  ASSERT_EQ(symbols.size(), 2U) << symbols.dump();
  // The text has no .SYMBOL line, yet the outline must name the section that symbol mode implies.
  EXPECT_EQ(symbols[0]["name"], ".SYMBOL");
  EXPECT_EQ(symbols[0]["detail"], "symbol mode");
  EXPECT_EQ(symbols[0]["kind"], 3);  // Namespace
  EXPECT_EQ(symbols[1]["name"], ".CODE 0");
  EXPECT_EQ(symbols[1]["kind"], 3);
  shut_down(client);
}

TEST(LspAnswers, TheOnlyNameOfAProgramWithoutInstructions)
{
  const std::string text = "LIMIT    10\n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  // rfind with position 0 is a prefix test: it matches at the start or not at all, so the rest of
  // the hover is left open.
  EXPECT_EQ(hover_text(client, text, "LIMIT").rfind("**symbol** LIMIT = 10", 0), 0U);
  // A document of one token: its section ends where the token does.
  client.open_and_diagnose(URI, "LIMIT\n", 2);
  json symbols = client.request("textDocument/documentSymbol", {{"textDocument", doc()}})["result"];
  ASSERT_EQ(symbols.size(), 1U) << symbols.dump();
  // The end of a range is exclusive: LIMIT takes characters 0 to 4, so the section ends at
  // character 5 of the same line.
  EXPECT_EQ(symbols[0]["range"]["end"], json({{"line", 0}, {"character", 5}})) << symbols.dump();
  shut_down(client);
}

TEST(LspAnswers, AnUndefinedNameHasNoDefinitionLine)
{
  const std::string text = ".CODE 0\n        LDA  NOWHERE\n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  std::string hover = hover_text(client, text, "NOWHERE");
  // Compares only what stands before the first rule of the hover. Without a rule, find gives npos
  // and substr keeps the whole text.
  EXPECT_EQ(hover.substr(0, hover.find("\n\n---")),
            "**undefined name** NOWHERE\n\nno label and no .SYMBOL entry gives it a value; used 1 time");
  shut_down(client);
}

TEST(LspAnswers, CompletionDocumentsMnemonicsOnly)
{
  const std::string text = ".CODE 0\n        \n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  json items = client.request("textDocument/completion", at(URI, position_of(text, "\n", 1, 0)))["result"]["items"];
  // The two flags prove that both labels were met; without them the checks in the loop would pass
  // on an empty list.
  bool mnemonic = false;
  bool directive = false;
  for (const json& item : items) {
    if (item["label"] == "LDA") {
      mnemonic = true;
      EXPECT_EQ(item["documentation"].get<std::string>().rfind("Takes ", 0), 0U) << item.dump();
    }
    if (item["label"] == ".END") {
      directive = true;
      EXPECT_FALSE(item.contains("documentation")) << item.dump();
    }
  }
  EXPECT_TRUE(mnemonic && directive) << items.dump();
  shut_down(client);
}

TEST(LspAnswers, SignatureParametersByOperandForm)
{
  const std::string text = ".CODE 0\n        LDA  5\n        ADDI #1\n        RET\n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  struct Case {
    const char* mnemonic;  // the operand, where the cursor stands
    json parameters;
  };
  // In the operand's place; RET has none, and no help.
  for (const Case& c :
       {Case{"5", json::array({{{"label", "operand"}}})}, Case{"#1", json::array({{{"label", "#operand"}}})}}) {
    // The search text is the operand itself, which occurs once in the program, so the cursor lands
    // on its first character.
    json help = client.request("textDocument/signatureHelp", at(URI, position_of(text, c.mnemonic)))["result"];
    ASSERT_TRUE(help.is_object()) << c.mnemonic;
    EXPECT_EQ(help["signatures"][0]["parameters"], c.parameters) << c.mnemonic;
  }
  EXPECT_EQ(client.request("textDocument/signatureHelp", at(URI, position_of(text, "RET", 0, 3)))["result"], nullptr);
  shut_down(client);
}

TEST(LspAnswers, InlayHintsPadAndTheFirstFixIsPreferred)
{
  const std::string text = ".SYMBOL\nLIMIT    10\n.CODE 0\n        LDA  LIMT\n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, FIRST);
  json whole = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 5}, {"character", 0}}}};
  json hints = client.request("textDocument/inlayHint", {{"textDocument", doc()}, {"range", whole}})["result"];
  ASSERT_FALSE(hints.empty());
  for (const json& h : hints) EXPECT_EQ(h["paddingLeft"], true) << h.dump();
  // The same URI is opened again with version 2, which puts the misspelt LIMT in place of the
  // first text; the code actions below are about that name.
  client.open_and_diagnose(URI, text, 2);
  // The context carries no diagnostics, so the server has to find the fixes from the range alone.
  json actions = client.request(
      "textDocument/codeAction",
      {{"textDocument", doc()}, {"range", whole}, {"context", {{"diagnostics", json::array()}}}})["result"];
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions[0]["isPreferred"], true) << actions.dump();
  // The flag must be present and false on the others: a missing member reads as null, which does
  // not equal false.
  for (std::size_t k = 1; k < actions.size(); ++k) EXPECT_EQ(actions[k]["isPreferred"], false) << actions.dump();
  shut_down(client);
}

TEST(LspAnswers, FoldsOnlySectionsOfMoreThanOneLine)
{
  // .SYMBOL and .CODE 0 cover two lines each, while .DATA 9 stands alone on its line. Three
  // sections therefore give two folds.
  const std::string text = ".SYMBOL\nLIMIT    10\n.CODE 0\n        RET\n.DATA 9\n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  json folds = client.request("textDocument/foldingRange", {{"textDocument", doc()}})["result"];
  for (const json& f : folds) EXPECT_LT(f["startLine"], f["endLine"]) << folds.dump();
  ASSERT_EQ(folds.size(), 2U) << folds.dump();
  shut_down(client);
}

TEST(LspAnswers, RenameToNothingIsRefused)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, FIRST);
  json params = at(URI, position_of(FIRST, "LIMIT"));
  // An empty string, not a missing member: the request is well formed, and the refusal has to come
  // from the check of the name itself.
  params["newName"] = "";
  json answer = client.request("textDocument/rename", params);
  ASSERT_TRUE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["error"]["message"], "The new name is empty.");
  shut_down(client);
}

TEST(LspAnswers, WarningsThatAreNotHintsAreWarnings)
{
  const std::string text = ".CODE 0\n        RET\n.END\nMORE\n";
  LspClient client;
  client.initialize();
  json d = client.open_and_diagnose(URI, text)["diagnostics"];
  ASSERT_EQ(d.size(), 1U) << d.dump();
  // In the protocol 2 is Warning and 4 is Hint. The one finding here is about the text after .END.
  EXPECT_EQ(d[0]["severity"], 2) << d.dump();
  shut_down(client);
}

// DEL is ASCII and valid UTF-8: names keep it as it is.
TEST(LspAnswers, CompletionKeepsDelInAName)
{
  // The blank after \x7F matters: a hexadecimal escape takes in every hex digit that follows it,
  // so a letter such as A there would change the byte.
  const std::string text = ".CODE 0\n:Q\x7F    RET\n        JMP  \n.END\n";
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, text);
  // Five bytes past the start of JMP is the end of its line, where the operand would be typed.
  json items = client.request("textDocument/completion", at(URI, position_of(text, "JMP", 0, 5)))["result"]["items"];
  bool found = false;
  for (const json& item : items) found = found || item["label"] == "Q\x7F";
  EXPECT_TRUE(found) << items.dump();
  shut_down(client);
}

TEST(LspAnswers, PositionsUpToTheLargestInteger)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, FIRST);
  // 2147483647 is 2^31 - 1, the protocol's upper bound for a line or character. A position far
  // behind the text must give an empty result, not an error, and must not overflow on the way.
  json answer = client.request("textDocument/hover", at(URI, {{"line", 2147483647}, {"character", 2147483647}}));
  EXPECT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["result"], nullptr);
  shut_down(client);
}

TEST(LspAnswers, TheReferenceUriEscapesThePath)
{
  // Every byte of the path that a URI may not hold as it is: a blank, an
  // "é" in two bytes; and "z", the last letter kept.
  ScratchDir dir;
  const std::string prefix = "in z\xC3\xA9";
  // The server runs from a copy in a tree of its own, with bin next to share/doc/vesk, because the
  // expected link points to the reference inside that same tree.
  std::filesystem::create_directories(dir.file(prefix + "/bin"));
  std::filesystem::create_directories(dir.file(prefix + "/share/doc/vesk"));
  std::filesystem::copy_file(VESK_LSP_BINARY, dir.file(prefix + "/bin/vesk-lsp"));
  write_file(dir.file(prefix + "/share/doc/vesk/language.md"), "# The vesk language\n");
  LspClient client(dir.file(prefix + "/bin/vesk-lsp"));
  client.initialize();
  json d = client.open_and_diagnose(URI, ".CODE 0\n        LDA  NOWHERE\n.END\n")["diagnostics"];
  ASSERT_EQ(d.size(), 1U);
  // canonical resolves symbolic links, so the expected path also holds where the temporary
  // directory is reached through one.
  std::string base = std::filesystem::canonical(dir.file("")).string();
  // The blank becomes %20 and the two bytes of the accented letter become %C3%A9, while the
  // slashes and the z stay as they are. The error's code is the fragment.
  EXPECT_EQ(d[0]["codeDescription"]["href"], "file://" + base + "/in%20z%C3%A9/share/doc/vesk/language.md#E07");
  shut_down(client);
}

TEST(LspFrames, ALengthPastEveryNumberSkipsTheRest)
{
  LspClient client;
  client.initialize();
  // The length has more digits than a 64-bit integer can hold, so it tests the reading of the
  // number and not just the comparison with the limit.
  client.send_raw("Content-Length: 99999999999999999999999999\r\n\r\n{}");
  client.close_input();
  // Waiting first means the child has ended: its stderr file is complete and its output can be
  // checked for having no answer left in it.
  EXPECT_EQ(client.wait(), 1);
  EXPECT_TRUE(client.output_ended());
  EXPECT_NE(client.err().find("Content-Length above 64 MiB"), std::string::npos) << client.err();
}

TEST(LspFrames, ABodyPastTheLimitIsSkippedAndTheNextAnswered)
{
  LspClient client;
  client.initialize();
  // One byte above the limit is the smallest length to be refused. The blanks are really sent, so
  // the server must skip exactly that many to find the next header.
  std::string bytes = "Content-Length: " + std::to_string(lsp::MAX_BODY + 1) + "\r\n\r\n";
  bytes.append(lsp::MAX_BODY + 1, ' ');
  // The frame goes out through send_raw, past request(), so the id is taken by hand to let
  // response() match the answer.
  std::int64_t id = client.next_id();
  bytes += lsp::frame(json({{"jsonrpc", "2.0"}, {"id", id}, {"method", "shutdown"}}).dump());
  client.send_raw(bytes);
  EXPECT_EQ(client.response(id)["result"], nullptr);
  client.notify("exit");
  EXPECT_EQ(client.wait(), 0);
}

}  // namespace
}  // namespace vesk::test

namespace vesk::test {
namespace {

// A write that fails is a failure: with its output closed, the program says
// so by its status rather than report success for what nobody received.
TEST(LspProgram, AClosedOutputFailsTheRun)
{
  ScratchDir dir;
  Launch closed;
  closed.close_stdout = true;
  EXPECT_EQ(run_program(VESK_LSP_BINARY, {"--version"}, dir.path(), closed).status, 1);
  // The same call with its output open is the control: it shows that the status 1 above comes from
  // the closed output and not from the arguments.
  Process shown = run_program(VESK_LSP_BINARY, {"--version"}, dir.path());
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out.rfind("vesk-lsp ", 0), 0U) << shown.out;
}

}  // namespace
}  // namespace vesk::test
