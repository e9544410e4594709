" vesk sources: *.vesk and *.vsk, and *.s files that use .CODE or .SYMBOL
" (GNU assembler sources share the .s suffix, but not those directives).
" Such a file was first taken for asm, whose plugin leaves b:did_ftplugin
" behind; clear it so that the vesk plugin loads.
autocmd BufRead,BufNewFile *.vesk,*.vsk setlocal filetype=vesk
autocmd BufRead,BufNewFile *.s
      \ if join(getline(1, 200), "\n") =~? '\v(^|\n)\s*\.(code|symbol)(\s|$)' |
      \   unlet! b:did_ftplugin | setlocal filetype=vesk |
      \ endif
