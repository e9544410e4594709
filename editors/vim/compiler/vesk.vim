" Vim compiler file for vesk, the assembler of the vesk teaching processor.
" :make assembles the current file; :cfirst then lands on the line at fault.
" vesk's diagnostics name a line but no file, so the quickfix entries are
" attached to the buffer that was assembled. g:vesk_program names the
" program to run (default: vesk on the PATH).
if exists('current_compiler')
  finish
endif
let current_compiler = 'vesk'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

execute 'CompilerSet makeprg=' . escape(get(g:, 'vesk_program', 'vesk'), ' \|"') . '\ %:S'
" "pass 1 line 7 error: undefined op symbol LOD" and "pass 2 line 12 error:
" undefined symbol"; the source line under a pass-1 message is skipped.
CompilerSet errorformat=pass\ %*\\d\ line\ %l\ error:\ %m,%-G%.%#

function! s:AttachToBuffer() abort
  if get(b:, 'current_compiler', '') !=# 'vesk'
    return
  endif
  let l:buffer = bufnr('%')
  let l:items = getqflist()
  for l:item in l:items
    if l:item.lnum > 0
      let l:item.bufnr = l:buffer
      let l:item.valid = 1
    endif
  endfor
  call setqflist(l:items, 'r')
endfunction

augroup vesk_compiler
  autocmd!
  autocmd QuickFixCmdPost make call s:AttachToBuffer()
augroup END

let &cpo = s:cpo_save
unlet s:cpo_save
