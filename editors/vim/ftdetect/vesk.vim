" vesk sources: *.vesk and *.vsk, and a *.s file whose first line that is
" neither blank nor a ; comment, among its first 50, is a .CODE or .SYMBOL
" line (GNU and other assemblers' sources share the .s suffix, and may use
" ; comments, but do not begin with those directives).
" Such a file was first taken for asm, whose plugin leaves b:did_ftplugin
" behind; clear it so that the vesk plugin loads.
autocmd BufRead,BufNewFile *.vesk,*.vsk setlocal filetype=vesk
autocmd BufRead,BufNewFile *.s
      \ if get(filter(getline(1, 50), {_, l -> l !~# '^\s*\%(;.*\)\=$'}), 0, '')
      \     =~? '^\s*\.\%(code\|symbol\)\%(\s\|$\)' |
      \   unlet! b:did_ftplugin | setlocal filetype=vesk |
      \ endif
