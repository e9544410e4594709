// The language server's message layer against hostile clients, through the
// real program: params of the wrong shape or out of range, frames that are
// noise or cut anywhere, and the memory that open documents hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "lsp/framing.h"
#include "lsp_client.h"

namespace vesk::test {
namespace {

const std::string URI = "file:///work/proto.s";

const std::string PROGRAM =
    ".SYMBOL\n"
    "LIMIT    10\n"
    ".CODE 0\n"
    ":START  LDA  LIMIT   ; load it\n"
    "        ADD  TABLE\n"
    "        JMP  START\n"
    ".END\n";

json error_of(const json& response)
{
  return response.contains("error") ? response["error"]["code"] : json();
}

json range(std::int64_t line, std::int64_t character, std::int64_t end_line, std::int64_t end_character)
{
  return {{"start", {{"line", line}, {"character", character}}},
          {"end", {{"line", end_line}, {"character", end_character}}}};
}

// The answers to every request that reads the whole analysis, in order.
std::vector<json> answers(LspClient& client, const std::string& uri)
{
  json doc = {{"uri", uri}};
  json whole = range(0, 0, 9, 0);
  std::vector<json> out;
  for (const char* method : {"textDocument/documentSymbol", "textDocument/foldingRange",
                             "textDocument/semanticTokens/full", "textDocument/formatting"}) {
    out.push_back(client.request(method, {{"textDocument", doc}, {"options", json::object()}}));
  }
  out.push_back(
      client.request("textDocument/codeAction",
                     {{"textDocument", doc}, {"range", whole}, {"context", {{"diagnostics", json::array()}}}}));
  out.push_back(client.request("textDocument/inlayHint", {{"textDocument", doc}, {"range", whole}}));
  out.push_back(client.request("textDocument/hover", at(uri, position_of(PROGRAM, "LDA"))));
  for (json& answer : out) answer.erase("id");
  return out;
}

// didChange params whose first change is good and whose other part may be
// bad: the version, or a second change.
json change_with(const json& version, const json& second)
{
  // It cuts the text short: an analysis left from before it would point
  // past the end.
  json first = {{"range", range(2, 0, 6, 0)}, {"text", ""}};
  json changes = second.is_null() ? json::array({first}) : json::array({first, second});
  json item = {{"uri", URI}};
  if (!version.is_discarded()) item["version"] = version;
  return {{"textDocument", item}, {"contentChanges", changes}};
}

TEST(LspHostileParams, AMalformedChangeLeavesTheDocumentAndItsAnalysis)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  const std::vector<json> before = answers(client, URI);
  for (const json& answer : before) ASSERT_FALSE(answer.contains("error")) << answer.dump();
  const json two_to_64 = json::parse("18446744073709551616");
  const json good_change = {{"range", range(0, 0, 0, 0)}, {"text", ""}};
  struct Case {
    const char* what;
    json params;
  };
  const std::vector<Case> cases = {
      {"a version that is a string", change_with("2", nullptr)},
      {"a null version", change_with(nullptr, nullptr)},
      {"a fractional version", change_with(2.5, nullptr)},
      {"a huge version", change_with(1e300, nullptr)},
      {"a version of 2^64", change_with(two_to_64, nullptr)},
      {"a version past the protocol's integer", change_with(std::int64_t{1} << 40, nullptr)},
      {"a later change without text", change_with(2, {{"range", range(0, 0, 0, 0)}})},
      {"a later change whose text is a number", change_with(2, {{"text", 5}})},
      {"a later change without its range's end",
       change_with(2, {{"range", {{"start", range(0, 0, 0, 0)["start"]}}}, {"text", ""}})},
      {"a later change whose range is a string", change_with(2, {{"range", "0:0"}, {"text", ""}})},
      {"a later change at line 1e300",
       change_with(2,
                   {{"range", json::parse(R"({"start":{"line":1e300,"character":0},"end":{"line":0,"character":0}})")},
                    {"text", ""}})},
      {"a later change at character -1", change_with(2, {{"range", range(0, -1, 0, 0)}, {"text", ""}})},
      {"a later change at character 0.5",
       change_with(2, {{"range", json::parse(R"({"start":{"line":0,"character":0.5},"end":{"line":0,"character":0}})")},
                       {"text", ""}})},
      {"a later change at character 2^64",
       change_with(2,
                   {{"range", {{"start", {{"line", 0}, {"character", two_to_64}}}, {"end", range(0, 0, 0, 0)["end"]}}},
                    {"text", ""}})},
      {"changes that are no array",
       {{"textDocument", {{"uri", URI}, {"version", 2}}}, {"contentChanges", good_change}}},
      {"no textDocument", {{"contentChanges", json::array({good_change})}}},
  };
  // A line given as a string is the one case that json's own types make
  // hard to write above: put it in by hand.
  json string_line = change_with(2, {{"range", range(0, 0, 0, 0)}, {"text", ""}});
  string_line["contentChanges"][1]["range"]["start"]["line"] = "0";
  std::vector<Case> all = cases;
  all.push_back({"a later change at line \"0\"", string_line});
  for (const Case& c : all) {
    client.notify("textDocument/didChange", c.params);
    EXPECT_TRUE(answers(client, URI) == before) << c.what;
  }
  // Nothing was published for them: the next publication is the next good
  // change's, and it applies to the text as it was.
  client.notify("textDocument/didChange", change_with(9, nullptr));
  json published = client.notification("textDocument/publishDiagnostics")["params"];
  EXPECT_EQ(published["version"], 9);
  json symbols = client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", URI}}}});
  EXPECT_NE(symbols["result"], before[0]["result"]);  // START is gone
  std::string err = client.err();
  EXPECT_NE(err.find("notification textDocument/didChange ignored: version is not an integer"), std::string::npos)
      << err;
  EXPECT_NE(err.find("ignored: no text"), std::string::npos) << err;
}

TEST(LspHostileParams, MalformedOpensAndClosesChangeNothing)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  const std::vector<json> before = answers(client, URI);
  const std::string other = "file:///work/other.s";
  for (const json& version : {json("1"), json(nullptr), json(1e300), json(-0.5), json::parse("18446744073709551616")}) {
    client.notify("textDocument/didOpen",
                  {{"textDocument", {{"uri", other}, {"version", version}, {"text", PROGRAM}}}});
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", URI}, {"version", version}, {"text", ""}}}});
  }
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", URI}, {"version", 3}}}});
  client.notify("textDocument/didClose", {{"textDocument", {{"uri", 5}}}});
  client.notify("textDocument/didClose", {{"textDocument", URI}});
  EXPECT_TRUE(answers(client, URI) == before);
  // The other document was never opened.
  EXPECT_EQ(client.request("textDocument/documentSymbol", {{"textDocument", {{"uri", other}}}})["result"], nullptr);
  // A version that is a whole number written as a float is a version.
  client.notify("textDocument/didOpen", {{"textDocument", {{"uri", other}, {"version", 4.0}, {"text", PROGRAM}}}});
  EXPECT_EQ(client.notification("textDocument/publishDiagnostics")["params"]["version"], 4);
}

TEST(LspHostileParams, OutOfRangePositionsAreInvalidParams)
{
  LspClient client;
  client.initialize();
  client.open_and_diagnose(URI, PROGRAM);
  struct Case {
    const char* what;
    const char* position;
  };
  const std::vector<Case> cases = {
      {"a huge line", R"({"line":1e300,"character":0})"},
      {"a character of 2^64", R"({"line":0,"character":18446744073709551616})"},
      {"a negative line", R"({"line":-1,"character":0})"},
      {"a character past the protocol's uinteger", R"({"line":0,"character":2147483648})"},
      {"a fractional character", R"({"line":0,"character":0.5})"},
      {"a string line", R"({"line":"0","character":0})"},
      {"no character", R"({"line":0})"},
  };
  for (const Case& c : cases) {
    json position = json::parse(c.position);
    for (const char* method :
         {"textDocument/hover", "textDocument/definition", "textDocument/completion", "textDocument/prepareRename"}) {
      EXPECT_EQ(error_of(client.request(method, at(URI, position))), -32602) << c.what << " in " << method;
    }
    json renamed = at(URI, position);
    renamed["newName"] = "OTHER";
    EXPECT_EQ(error_of(client.request("textDocument/rename", renamed)), -32602) << c.what;
    json in_range = {{"textDocument", {{"uri", URI}}}, {"range", {{"start", position}, {"end", position}}}};
    EXPECT_EQ(error_of(client.request("textDocument/codeAction", in_range)), -32602) << c.what;
    EXPECT_EQ(error_of(client.request("textDocument/inlayHint", in_range)), -32602) << c.what;
  }
  // The largest position is no error: it stands for the end of the text.
  json last = json::parse(R"({"line":2147483647,"character":2147483647.0})");
  EXPECT_TRUE(client.request("textDocument/hover", at(URI, last)).contains("result"));
  EXPECT_NE(client.err().find("textDocument/hover refused: line is not an integer from 0 to 2147483647: 1e+300"),
            std::string::npos)
      << client.err();
}

std::string framed(const json& message)
{
  std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

json shutdown_request(const json& id)
{
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "shutdown"}};
}

TEST(LspHostileFrames, TheNextMessageAfterNoiseIsRead)
{
  LspClient client;
  client.initialize();
  json hover = {{"jsonrpc", "2.0"},
                {"id", "h"},
                {"method", "textDocument/hover"},
                {"params", at(URI, {{"line", 0}, {"character", 0}})}};
  // Noise right before a header, with no blank line between: the header
  // is found inside what was taken for the noise's header.
  const std::vector<std::string> noises = {
      "garbage\r\n", "Content-Length: twelve\r\n", "{}\r\n", "Content-Length:\r\n", "\r\n",
      "x",           "content-length: 1\r\n"};
  for (std::size_t i = 0; i < noises.size(); ++i) {
    hover["id"] = "h" + std::to_string(i);
    client.send_raw(noises[i] + framed(hover));
    EXPECT_EQ(client.response(hover["id"])["result"], nullptr) << noises[i];
  }
  // Noise with a header name in any case is noise too.
  client.send_raw("CONTENT-LENGTH: x\r\n\r\n" + framed(hover));
  EXPECT_EQ(client.response(hover["id"])["result"], nullptr);
  EXPECT_NE(client.err().find("header without a valid Content-Length"), std::string::npos);
}

TEST(LspHostileFrames, AHeaderCutAcrossReadsAfterNoise)
{
  LspClient client;
  client.initialize();
  std::string next = framed(shutdown_request(2));
  // Each cut is sent with a whole request before it in one write, which a
  // pipe delivers whole: once that request is answered, the server has
  // read the first part, and the rest comes in a read of its own.
  for (std::size_t cut :
       {std::size_t{1}, std::size_t{13}, std::size_t{14}, std::size_t{15}, std::size_t{18}, next.size() - 3}) {
    LspClient fresh;
    fresh.initialize();
    json first = {{"jsonrpc", "2.0"},
                  {"id", "first"},
                  {"method", "textDocument/hover"},
                  {"params", at(URI, {{"line", 0}, {"character", 0}})}};
    fresh.send_raw(framed(first) + "noise\r\n" + next.substr(0, cut));
    EXPECT_EQ(fresh.response("first")["result"], nullptr) << cut;
    fresh.send_raw(next.substr(cut));
    EXPECT_EQ(fresh.response(2)["result"], nullptr) << "cut after " << next.substr(0, cut);
    fresh.notify("exit");
    EXPECT_EQ(fresh.wait(), 0) << cut;
  }
}

// The server process's resident set, in kB.
long resident_kb(pid_t pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A program of about 3 KB: a symbol table and labelled code.
std::string three_kb_program()
{
  std::string text = ".SYMBOL\nLIMIT 10\n.CODE 0\n";
  for (int i = 0; text.size() < 3000; ++i) {
    text +=
        ":L" + std::to_string(i) + "  LDA  LIMIT    ; load\n        ADDI #1\n        JMP  L" + std::to_string(i) + "\n";
  }
  return text + ".END\n";
}

TEST(LspMemory, AnOpenDocumentHoldsWhatItsAnalysisNeeds)
{
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' own allocator makes the resident set no measure";
  LspClient client;
  client.initialize();
  const std::string text = three_kb_program();
  auto uri = [](int i) { return "file:///work/m" + std::to_string(i) + ".s"; };
  // Opened and closed in turn: flat.
  for (int i = 0; i < 300; ++i) {
    client.open_and_diagnose(uri(i), text);
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri(i)}}}});
    client.notification("textDocument/publishDiagnostics");
  }
  long after_300 = resident_kb(client.pid());
  for (int i = 300; i < 3000; ++i) {
    client.open_and_diagnose(uri(i), text);
    client.notify("textDocument/didClose", {{"textDocument", {{"uri", uri(i)}}}});
    client.notification("textDocument/publishDiagnostics");
  }
  long after_3000 = resident_kb(client.pid());
  EXPECT_LE(after_3000, after_300 + 1024) << "kB after 300 and after 3,000 documents opened and closed";
  // Kept open: each holds about its analysis, a few times its text, not
  // the room reserved while analysing it.
  constexpr int OPEN = 1000;
  for (int i = 0; i < OPEN; ++i) client.open_and_diagnose(uri(i), text);
  long open = resident_kb(client.pid());
  long per_document = (open - after_3000) * 1024 / OPEN;
  std::cout << "resident: " << after_300 << " kB after 300 opened and closed, " << after_3000 << " kB after 3,000; "
            << per_document << " bytes for each of " << OPEN << " open documents of " << text.size() << " bytes\n";
  EXPECT_LE(per_document, 20 * static_cast<long>(text.size()));
}

// parse_body reads long strings by a scanner of its own: it must agree with
// the library on every body, long strings of every kind and bodies that are
// no JSON among them.
TEST(LspParseBody, AgreesWithTheLibrary)
{
  const std::string filler(lsp::LONG_STRING, 'x');
  const std::vector<std::string> insides = {
      filler,
      filler + R"(\n\t\r\b\f\/\\\")",
      R"(\\\")" + filler + R"(\\)",
      filler + "\x7F",
      filler + "\xC3\xA9",               // UTF-8: the library's
      filler + "\xFF",                   // no UTF-8: no JSON
      filler + R"(\u00e9\ud83d\ude00)",  // \u: the library's
      filler + R"(\u0000)",
      filler + "\x01",   // a control character: no JSON
      filler + R"(\x)",  // no escape: no JSON
      filler + R"(\)",   // the quote escaped: unterminated
  };
  std::vector<std::string> bodies;
  for (const std::string& inside : insides) {
    bodies.push_back(R"({"jsonrpc":"2.0","params":{"contentChanges":[{"text":")" + inside + R"("}],"n":1}})");
    std::string two = R"(["a", ")";
    two.append(inside).append(R"(" , ")").append(inside).append(R"("])");
    bodies.push_back(two);
    bodies.push_back(R"({")" + inside + R"(" : 1})");      // a long key
    bodies.push_back(R"({"text":")" + inside + R"(",})");  // no JSON after it
    bodies.push_back(R"({"text":")" + inside);
  }
  // A short client string that looks like a stand-in for a long one.
  bodies.push_back(R"({"a":")" + filler + R"(","b":"\u00000"})");
  for (const std::string& body : bodies) {
    json expected = json::parse(body, nullptr, false);
    json got = lsp::parse_body(body);
    EXPECT_EQ(got.is_discarded(), expected.is_discarded()) << body.substr(lsp::LONG_STRING / 2);
    if (!expected.is_discarded()) {
      EXPECT_EQ(got, expected) << body.substr(lsp::LONG_STRING / 2);
    }
  }
}

}  // namespace
}  // namespace vesk::test

namespace vesk::test {
namespace {

// A body past the limit that arrives whole, with the next message behind
// it in the same bytes, as a caller of the message layer may hand it over:
// the body is skipped and the next message read.
TEST(LspMessageReader, ABodyPastTheLimitInOneFeedIsSkippedAndTheNextRead)
{
  std::string logged;
  lsp::MessageReader reader([&](std::string_view line) { logged.append(line); });
  std::string bytes = "Content-Length: " + std::to_string(lsp::MAX_BODY + 1) + "\r\n\r\n";
  bytes.append(lsp::MAX_BODY + 1, ' ');
  bytes += lsp::frame("{\"next\":1}");
  reader.feed(bytes);
  std::optional<std::string> body = reader.next();
  ASSERT_TRUE(body.has_value()) << logged;
  EXPECT_EQ(*body, "{\"next\":1}");
  EXPECT_FALSE(reader.next().has_value());
  EXPECT_NE(logged.find("Content-Length above 64 MiB"), std::string::npos) << logged;
}

}  // namespace
}  // namespace vesk::test
