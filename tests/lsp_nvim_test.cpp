// A real editor: Neovim 0.7, headless, starts vesk-lsp with
// vim.lsp.start_client, attaches it to a buffer with an error, and reports
// the diagnostic, a hover, a jump to a definition, a refused rename's
// message, a rename and formatting. Skipped where nvim is not installed.
#include <gtest/gtest.h>

#include <string>

#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

// A Lua string literal for any text.
std::string lua_string(const std::string& text)
{
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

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

TEST(LspNeovim, DiagnosticHoverDefinitionCompletionRenameAndFormattingInNeovim07)
{
  std::string nvim = find_program("nvim");
  if (nvim.empty()) GTEST_SKIP() << "nvim is not installed (apt-get install neovim): no editor to drive";
  ScratchDir dir;
  write_file(dir.file("prog.s"), EDITOR_PROGRAM);
  std::string script = "OUT = " + lua_string(dir.file("out.txt")) + "\nFILE = " + lua_string(dir.file("prog.s")) +
                       "\nSERVER = " + lua_string(VESK_LSP_BINARY) + "\nDIR = " + lua_string(dir.path()) + "\n" +
                       SCRIPT;
  write_file(dir.file("test.lua"), script);
  // Neovim's own files (the LSP log, shada) go into the scratch directory.
  std::string command = "cd " + shell_word(dir.path()) + " && " + home_in(dir.path()) + shell_word(nvim) +
                        " --headless -u NONE -i NONE -n -c 'luafile test.lua' </dev/null >nvim.log 2>&1";
  std::string transcript = run_editor(dir.path(), command, "nvim.log");
  EXPECT_NE(transcript.find("diagnostic line 5 column 13 severity 1 E07: undefined symbol TABLE"), std::string::npos)
      << transcript;
  expect_hover_and_definition(transcript);
  // In operand position ("ADD T") the names and registers, filtered by the
  // prefix as Neovim filters them; in instruction position the mnemonics.
  EXPECT_NE(transcript.find("complete operand LIMIT\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("complete register R1 R10 R11 R12 R13 R14 R15\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("complete mnemonic ADD ADDI\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("notify LSP[vesk-lsp] The new name \"lda\" is the mnemonic \"LDA\"."), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("renamed .SYMBOL | LIMIT 10 | .CODE 0 | :BEGIN  LDA LIMIT |         ADD TABLE |         "
                            "JMP BEGIN | .END"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("formatted .SYMBOL | LIMIT    10 | .CODE 0 | :BEGIN  LDA  LIMIT |         ADD TABLE | "
                            "        JMP  BEGIN | .END"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("stopped"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace vesk::test
