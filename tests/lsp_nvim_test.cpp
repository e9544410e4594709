// A real editor: Neovim 0.7, headless, starts vesk-lsp with
// vim.lsp.start_client, attaches it to a buffer with an error, and reports
// the diagnostic, a hover, a jump to a definition, a refused rename's
// message, a rename and formatting. Skipped where nvim is not installed.
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>

#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

// A Lua string literal for any text.
std::string lua_string(const std::string& text)
{
  // Wraps the text in double quotes and puts a backslash before each quote and backslash, so the
  // path a"b becomes "a\"b" and Lua reads back the same characters. Other characters are copied as
  // they are.
  std::string out = "\"";
  for (char c : text) {
    // The backslash must be escaped as well as the quote, or Lua would take it and the character
    // after it as an escape sequence.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Expects the globals OUT, FILE, SERVER and DIR to be set by the lines the test puts before it.
// Each log call flushes, so what was reported before a hang stays in the file. request() takes a
// line and column counted from 1; Neovim's cursor counts lines from 1 but columns from 0, hence
// the column - 1. The steps build on each other: the rename changes the buffer that is then
// formatted, so reordering them changes the expected texts below.
constexpr const char* SCRIPT = R"lua(
local out = assert(io.open(OUT, 'w'))
local function log(text) out:write(text, '\n') out:flush() end
vim.cmd('edit ' .. vim.fn.fnameescape(FILE))
local buf = vim.api.nvim_get_current_buf()
local id = vim.lsp.start_client({ cmd = { SERVER }, name = 'vesk-lsp', root_dir = DIR })
if not id then log('no client') vim.cmd('qa!') end
vim.lsp.buf_attach_client(buf, id)
if not vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 20) then log('no diagnostics') end
for _, d in ipairs(vim.diagnostic.get(buf)) do
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) or '?'
  log(string.format('diagnostic line %d column %d severity %d %s: %s', d.lnum + 1, d.col + 1, d.severity, code, d.message))
end
local function request(method, line, column)
  vim.api.nvim_win_set_cursor(0, { line, column - 1 })
  local params = vim.lsp.util.make_position_params()
  local answers = vim.lsp.buf_request_sync(buf, method, params, 20000) or {}
  for _, answer in pairs(answers) do
    if answer.result then return answer.result end
    if answer.err then log('error ' .. vim.inspect(answer.err)) end
  end
end
local hover = request('textDocument/hover', 4, 9)
log('hover ' .. (hover and hover.contents.value:gsub('\n+', ' | ') or 'none'))
local definition = request('textDocument/definition', 6, 13)
if definition then
  vim.lsp.util.jump_to_location(definition[1] or definition, 'utf-16')
  local cursor = vim.api.nvim_win_get_cursor(0)
  log(string.format('definition line %d column %d', cursor[1], cursor[2] + 1))
else
  log('definition none')
end
-- Completion, as Neovim's omnifunc turns the answer into its items.
local function complete(label, line, column, prefix)
  local result = request('textDocument/completion', line, column)
  local words = {}
  for _, item in ipairs(vim.lsp.util.text_document_completion_list_to_complete_items(result or {}, prefix)) do
    table.insert(words, item.word)
  end
  table.sort(words)
  log('complete ' .. label .. ' ' .. table.concat(words, ' '))
end
complete('operand', 5, 14, 'L')
complete('register', 5, 14, 'R1')
complete('mnemonic', 5, 10, 'AD')
-- A refused rename: Neovim 0.7 drops the error, the message shows.
vim.notify = function(message) log('notify ' .. tostring(message)) end
vim.api.nvim_win_set_cursor(0, { 4, 1 })
local notified = false
local notify = vim.notify
vim.notify = function(message) notified = true notify(message) end
vim.lsp.buf.rename('lda')
if not vim.wait(20000, function() return notified end, 20) then log('no message') end
vim.api.nvim_win_set_cursor(0, { 4, 1 })
vim.lsp.buf.rename('BEGIN')
vim.wait(20000, function() return vim.api.nvim_buf_get_lines(buf, 3, 4, true)[1]:find('BEGIN') ~= nil end, 20)
log('renamed ' .. table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, true), ' | '))
vim.lsp.buf.formatting_sync(nil, 20000)
log('formatted ' .. table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, true), ' | '))
vim.lsp.get_client_by_id(id).stop()
vim.wait(20000, function() return vim.lsp.get_client_by_id(id) == nil end, 20)
log('stopped')
vim.cmd('qa!')
)lua";

// Runs SCRIPT in a Neovim without any configuration and then searches the transcript for the lines
// it logged. The expected strings repeat the script's log wording exactly, so a change to a log
// call needs the same change here.
TEST(LspNeovim, DiagnosticHoverDefinitionCompletionRenameAndFormattingInNeovim07)
{
  std::string nvim = find_program("nvim");
  // Skipping comes before anything is written, so a machine without the editor reports a skip and
  // not a failure.
  if (nvim.empty()) GTEST_SKIP() << "nvim is not installed (apt-get install neovim): no editor to drive";
  ScratchDir dir;
  write_file(dir.file("prog.s"), EDITOR_PROGRAM);
  // These assignments have to precede SCRIPT, since its first statement already opens OUT.
  // lua_string keeps a path with a quote or backslash in one piece.
  std::string script = "OUT = " + lua_string(dir.file("out.txt")) + "\nFILE = " + lua_string(dir.file("prog.s")) +
                       "\nSERVER = " + lua_string(VESK_LSP_BINARY) + "\nDIR = " + lua_string(dir.path()) + "\n" +
                       SCRIPT;
  // The command loads this with luafile after changing into the scratch directory, which is why it
  // names the file without a path.
  write_file(dir.file("test.lua"), script);
  // Neovim's own files (the LSP log, shada) go into the scratch directory.
  std::string command = "cd " + shell_word(dir.path()) + " && " + home_in(dir.path()) + shell_word(nvim) +
                        " --headless -u NONE -i NONE -n -c 'luafile test.lua' </dev/null >nvim.log 2>&1";
  std::string transcript = run_editor(dir.path(), command, "nvim.log");
  // The script adds 1 to Neovim's zero-based line and column. In "        ADD TABLE" eight spaces,
  // ADD and one more space fill columns 1 to 12, so TABLE starts at 13. Severity 1 is an error in
  // the language server protocol.
  EXPECT_NE(transcript.find("diagnostic line 5 column 13 severity 1 E07: undefined symbol TABLE"), std::string::npos)
      << transcript;
  expect_hover_and_definition(transcript);
  // In operand position ("ADD T") the names and registers, filtered by the
  // prefix as Neovim filters them; in instruction position the mnemonics.
  EXPECT_NE(transcript.find("complete operand LIMIT\n"), std::string::npos) << transcript;
  // The script sorts the words as strings, which fixes the order whatever order the server answers
  // in. The newline at the end of the expected text makes the list complete: an extra word after
  // R15 would fail the match.
  EXPECT_NE(transcript.find("complete register R1 R10 R11 R12 R13 R14 R15\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("complete mnemonic ADD ADDI\n"), std::string::npos) << transcript;
  // The new name was given as "lda", so this also checks that a name differing from a mnemonic
  // only in case is refused. The text reaches the transcript through the script's replacement of
  // vim.notify.
  EXPECT_NE(transcript.find("notify LSP[vesk-lsp] The new name \"lda\" is the mnemonic \"LDA\"."), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("renamed .SYMBOL | LIMIT 10 | .CODE 0 | :BEGIN  LDA LIMIT |         ADD TABLE |         "
                            "JMP BEGIN | .END"),
            std::string::npos)
      << transcript;
  // Formatting works on the renamed buffer, hence BEGIN. LDA and JMP get two spaces before the
  // operand, while the ADD line, the one with the undefined symbol, keeps its single space.
  EXPECT_NE(transcript.find("formatted .SYMBOL | LIMIT    10 | .CODE 0 | :BEGIN  LDA  LIMIT |         ADD TABLE | "
                            "        JMP  BEGIN | .END"),
            std::string::npos)
      << transcript;
  // Logged as the script's last report, so finding it shows that no earlier step ended the script
  // with an error.
  EXPECT_NE(transcript.find("stopped"), std::string::npos) << transcript;
}

// The documented init.lua drives the rest: it puts the runtime files on the
// runtimepath and starts vesk-lsp for each vesk buffer.
constexpr const char* SET_UP_SCRIPT = R"lua(
local out = assert(io.open('out.txt', 'w'))
local function log(text) out:write(text, '\n') out:flush() end
local function lines(buf) return table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, true), ' | ') end
local function wait(what, done) if not vim.wait(20000, done, 20) then log('no ' .. what) end end
local ok, failure = pcall(function()
for _, name in ipairs({ 'other.s', 'prog.s' }) do
  vim.cmd('edit ' .. name)
  log(string.format('filetype %s %s', name, vim.bo.filetype))
end
local buf = vim.api.nvim_get_current_buf()
wait('diagnostics', function() return #vim.diagnostic.get(buf) > 0 end)
local diagnostics = vim.diagnostic.get(buf)
table.sort(diagnostics, function(a, b) return a.lnum < b.lnum end)
for _, d in ipairs(diagnostics) do
  log(string.format('diagnostic line %d: %s', d.lnum + 1, d.message:gsub('\n', ' | ')))
end
-- The float that shows the error under the cursor, and its quick fix,
-- picked from the list as a user would, with the cursor on its line.
local last = diagnostics[#diagnostics]
vim.api.nvim_win_set_cursor(0, { last.lnum + 1, 0 })
local float_buf, float_win = vim.diagnostic.open_float()
local float_lines = float_buf and vim.tbl_map(vim.trim, vim.api.nvim_buf_get_lines(float_buf, 0, -1, true)) or { 'none' }
log('float ' .. table.concat(float_lines, ' | '))
if float_win then vim.api.nvim_win_close(float_win, true) end
local picked, refused = false, false
vim.notify = function(message) refused = true log('notify ' .. tostring(message)) end
vim.ui.select = function(items, opts, on_choice)
  for _, item in ipairs(items) do
    log('action ' .. opts.format_item(item))
    if not picked and item[2].title:find('.END', 1, true) then
      picked = true
      on_choice(item)
    end
  end
  if not picked then on_choice(nil) log('none picked') end
end
vim.lsp.buf.code_action()
wait('action', function() return picked or refused end)
wait('fix', function() return vim.api.nvim_buf_get_lines(buf, -2, -1, true)[1] == '.END' end)
log('fixed ' .. lines(buf))
-- Completion after a #, in Insert mode as typed, on a new line 6. The
-- omnifunc hands the answer's items to complete(), watched here; a timer
-- takes the selected item once the menu shows (a lone item is inserted at
-- once, with no menu), and leaves Insert mode.
local complete, items = vim.fn.complete, nil
vim.fn.complete = function(column, list) items = list return complete(column, list) end
for _, typed in ipairs({ '        LTI #', '        LTI #LIM' }) do
  vim.api.nvim_buf_set_lines(buf, 5, 5, true, { typed })
  vim.api.nvim_win_set_cursor(0, { 6, 0 })
  items = nil
  local deadline = vim.loop.now() + 20000
  local timer = vim.loop.new_timer()
  timer:start(20, 20, vim.schedule_wrap(function()
    local menu = vim.fn.pumvisible() == 1
    if menu or (items and #items < 2) or vim.loop.now() > deadline then
      timer:stop()
      if not menu and not (items and #items == 1) then log('no menu, items ' .. (items and #items or 'none')) end
      vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes(menu and '<C-y><Esc>' or '<Esc>', true, false, true), 'n', false)
    end
  end))
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('A<C-x><C-o>', true, false, true), 'tx!', false)
  log(string.format('completed "%s" to "%s"', typed, vim.api.nvim_buf_get_lines(buf, 5, 6, true)[1]))
  vim.api.nvim_buf_set_lines(buf, 5, 6, true, {})
end
end)
if not ok then log('failed ' .. tostring(failure)) end
vim.cmd('qa!')
)lua";

// A vesk source after a comment, without its .END, and another
// assembler's source with ; comments.
constexpr const char* SOURCE_WITHOUT_END =
    "; a vesk source\n"
    ".SYMBOL\n"
    "LIMIT 10\n"
    ".CODE 0\n"
    ":START  LDA LIMIT\n"
    "        JMP START\n";
// Close to a vesk source on purpose: it too opens with a ; comment and has a .code line, yet the
// set-up must leave it as asm.
constexpr const char* OTHER_ASSEMBLER = "; start-up code\n        .text\n_start: nop\n        .code 32\n";

// The `n`th line (from 1) of `text`, "" if it has fewer.
std::string nth_line(const std::string& text, int n)
{
  // `start` moves to the character after each newline passed. For "a\nb" and n = 2 it finds the
  // newline at 1, moves to 2 and the result is "b".
  std::size_t start = 0;
  for (int i = 1; i < n && start != std::string::npos; ++i) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  // substr throws when its start is past the end, so running out of lines has to be caught here.
  if (start == std::string::npos) return {};
  // On a last line without a newline find gives npos; the count is then far too large and substr
  // cuts it to the rest of the text.
  return text.substr(start, text.find('\n', start) - start);
}

// Takes the configuration from the documentation itself, so an edit to that block in editors.md is
// tested here. The script wraps its steps in pcall: a Lua error is logged as "failed" and Neovim
// still quits.
TEST(LspNeovim, TheDocumentedSetUpTakesDotSFilesAndReachesHelpFixesAndCompletion)
{
  std::string nvim = find_program("nvim");
  if (nvim.empty()) GTEST_SKIP() << "nvim is not installed (apt-get install neovim): no editor to drive";
  std::string setup = block_after(read_file(VESK_DOCS_DIR "/editors.md"), "### Neovim 0.7", "lua");
  // Stops at once if the heading or its code block was not found, with the extracted text as the
  // message, before Neovim is started on a useless init.lua.
  ASSERT_NE(setup.find("vim.lsp.start_client"), std::string::npos) << setup;
  std::size_t tree = setup.find("~/src/vesk/");
  ASSERT_NE(tree, std::string::npos) << setup;
  // The 10 characters are "~/src/vesk" without the slash that was searched for with it, so the
  // rest of the path still joins on. Only the first occurrence is replaced.
  setup.replace(tree, 10, VESK_SOURCE_DIR);
  ScratchDir dir;
  write_file(dir.file("init.lua"), setup);
  write_file(dir.file("test.lua"), SET_UP_SCRIPT);
  // The script opens this file after other.s, which leaves it the current buffer for the
  // diagnostics, the fix and the completions.
  write_file(dir.file("prog.s"), SOURCE_WITHOUT_END);
  write_file(dir.file("other.s"), OTHER_ASSEMBLER);
  // The set-up starts vesk-lsp from the PATH.
  std::string command = "cd " + shell_word(dir.path()) + " && " + home_in(dir.path()) + path_to_server() +
                        shell_word(nvim) +
                        " --headless -u init.lua -i NONE -n -c 'luafile test.lua' </dev/null >nvim.log 2>&1";
  std::string transcript = run_editor(dir.path(), command, "nvim.log");
  EXPECT_NE(transcript.find("filetype other.s asm\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("filetype prog.s vesk\n"), std::string::npos) << transcript;
  // The message's second line, the help, shows in the float as a line of
  // its own.
  // The missing .END is reported on the last line.
  ASSERT_NE(transcript.find("diagnostic line 6: "), std::string::npos) << transcript;
  // Cuts the transcript at the diagnostic and keeps the rest of that one line; the assertion
  // before it guarantees that the text is there to cut at.
  std::string error = nth_line(transcript.substr(transcript.find("diagnostic line 6: ")), 1);
  std::size_t second = error.find(" | ");
  ASSERT_NE(second, std::string::npos) << "the message has no second line\n" << transcript;
  // Skips the 3 characters of " | ", which the script puts in place of each newline in the
  // message, so what remains is everything after the message's first line.
  std::string help = error.substr(second + 3);
  EXPECT_NE(transcript.find("float "), std::string::npos) << transcript;
  std::string float_text = nth_line(transcript.substr(transcript.find("float ")), 1);
  // The added separator lets the help match as the float's last line too: with help B, "float A |
  // B" becomes "float A | B | " and contains " | B | ". Separators on both sides rule out a match
  // inside a longer line.
  EXPECT_NE((float_text + " | ").find(" | " + help + " | "), std::string::npos) << help << '\n' << transcript;
  // The quick fix there ends the file with it.
  EXPECT_NE(transcript.find("fixed ; a vesk source | .SYMBOL | LIMIT 10 | .CODE 0 | :START  LDA LIMIT | "
                            "        JMP START | .END\n"),
            std::string::npos)
      << transcript;
  // A name after the #, with one #, however the names are ordered.
  EXPECT_TRUE(std::regex_search(transcript, std::regex("completed \"        LTI #\" to \"        LTI #[A-Z0-9]+\"\n")))
      << transcript;
  EXPECT_NE(transcript.find("completed \"        LTI #LIM\" to \"        LTI #LIMIT\"\n"), std::string::npos)
      << transcript;
}

}  // namespace
}  // namespace vesk::test
