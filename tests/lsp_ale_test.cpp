// A real editor: Vim with ALE, in silent Ex mode, set up as docs/editors.md
// shows, with vesk-lsp on the PATH. Opens a source with an error and
// reports ALE's diagnostic and the location list it fills, a hover and a
// jump to a definition. Skipped where Vim with jobs and timers, or ALE, is
// not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

// A Vim string literal for any text.
std::string vim_string(const std::string& text)
{
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// What the user has already: the vesk runtime files on the runtimepath, as
// docs/editors.md sets them up from a source tree before ALE's lines.
std::string runtime_files()
{
  std::string dir;
  for (char c : std::string(VESK_SOURCE_DIR "/editors/vim")) {
    if (c == ',' || c == '\\') dir += '\\';
    dir += c;
  }
  return "let &runtimepath = " + vim_string(dir) + " . ',' . &runtimepath\nfiletype plugin on\n";
}

constexpr const char* SCRIPT = R"vim(
let s:out = []
function! s:Log(text) abort
  call add(s:out, a:text)
  call writefile(s:out, 'out.txt')
endfunction
" Sleeping lets ALE's jobs, channels and timers run.
function! s:Wait(what, Done) abort
  let l:waited = 0
  while !a:Done() && l:waited < 20000
    sleep 20m
    let l:waited += 20
  endwhile
  if !a:Done() | call s:Log('no ' . a:what) | endif
endfunction
function! s:Previews() abort
  return filter(range(1, bufnr('$')), {_, b -> getbufvar(b, '&filetype') is# 'ale-preview.message'})
endfunction
edit prog.vesk
call s:Log('filetype ' . &filetype)
call s:Wait('location list', {-> !empty(getloclist(0))})
for s:d in ale#engine#GetLoclist(bufnr(''))
  call s:Log(printf('diagnostic line %d column %d to %d type %s %s: %s', s:d.lnum, s:d.col,
  \   get(s:d, 'end_col', 0), s:d.type, get(s:d, 'code', '?'), s:d.text))
endfor
for s:d in getloclist(0)
  call s:Log(printf('location list line %d column %d: %s', s:d.lnum, s:d.col, s:d.text))
endfor
call cursor(4, 9)
ALEHover
call s:Wait('hover', {-> !empty(s:Previews())})
for s:b in s:Previews()
  call s:Log('hover ' . join(getbufline(s:b, 1, '$'), ' | '))
endfor
call cursor(6, 13)
ALEGoToDefinition
call s:Wait('definition', {-> line('.') != 6})
call s:Log(printf('definition line %d column %d', line('.'), col('.')))
qa!
)vim";

TEST(LspVimAle, DiagnosticHoverAndDefinitionWithTheDocumentedSetUp)
{
  std::string vim = find_program("vim");
  if (vim.empty()) GTEST_SKIP() << "vim is not installed (apt-get install vim-nox vim-ale): no editor to drive";
  ScratchDir dir;
  std::string in_dir = "cd " + shell_word(dir.path()) + " && " + home_in(dir.path());
  // ALE needs jobs and timers, which not every Vim is built with.
  std::string probe = in_dir + shell_word(vim) +
                      " -N -u NONE -i NONE -n -es -c \"call writefile([has('job') && has('timers') && "
                      "!empty(globpath(&packpath, 'pack/*/*/ale/autoload/ale.vim'))], 'have')\" -c 'qa!' "
                      "</dev/null >/dev/null 2>&1";
  (void)std::system(probe.c_str());  // NOLINT(cert-env33-c): the shell sets the environment
  if (read_file(dir.file("have")) != "1\n") {
    GTEST_SKIP() << "this Vim has no jobs or timers, or ALE is not installed (apt-get install vim-nox vim-ale)";
  }
  std::string setup = block_after(read_file(VESK_DOCS_DIR "/editors.md"), "### Vim with ALE", "vim");
  ASSERT_NE(setup.find("ale#linter#Define('vesk'"), std::string::npos) << setup;
  write_file(dir.file(".vimrc"), runtime_files() + setup);
  write_file(dir.file("test.vim"), SCRIPT);
  write_file(dir.file("prog.vesk"), EDITOR_PROGRAM);
  // The set-up starts vesk-lsp from the PATH. Silent Ex mode reads only
  // the vimrc that -u names.
  std::string command = in_dir + path_to_server() + shell_word(vim) +
                        " -N -u .vimrc -i NONE -n -es -c 'source test.vim' </dev/null >vim.log 2>&1";
  std::string transcript = run_editor(dir.path(), command, "vim.log");
  EXPECT_NE(transcript.find("filetype vesk\n"), std::string::npos) << transcript;
  EXPECT_NE(
      transcript.find("diagnostic line 5 column 13 to 17 type E E07: undefined symbol TABLE Define it, or check its "
                      "spelling. Hover for more.\n"),
      std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("location list line 5 column 13: E07: undefined symbol TABLE Define it, or check its "
                            "spelling. Hover for more.\n"),
            std::string::npos)
      << transcript;
  expect_hover_and_definition(transcript);
}

}  // namespace
}  // namespace vesk::test
