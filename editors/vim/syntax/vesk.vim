" Vim syntax file for vesk assembly sources.
if exists('b:current_syntax')
  finish
endif

syntax case ignore

" A ";" standing alone starts a comment; ";x" is an ordinary token.
syntax match veskComment /\%(^\|\s\)\zs;\%(\s.*\)\=$/
syntax match veskDirective /\%(^\|\s\)\zs\.\%(symbol\|code\|data\|end\)\ze\%(\s\|$\)/
syntax match veskLabel /\%(^\|\s\)\zs:\S\+/
syntax match veskNumber /\%(^\|\s\|#\)\zs-\=\d\+\ze\%(\s\|$\)/
syntax match veskImmediate /\%(^\|\s\)\zs#/
syntax keyword veskMnemonic nop lda sta jmp jt jf call add sub and or xor eq lt le gt ge
syntax keyword veskMnemonic addi subi andi ori xori eqi lti lei gti gei mva mvr ldx stx mvi
syntax keyword veskMnemonic ret not trap clr inc dec
syntax keyword veskRegister r0 r1 r2 r3 r4 r5 r6 r7 r8 r9 r10 r11 r12 r13 r14 r15 bp

highlight default link veskComment Comment
highlight default link veskDirective PreProc
highlight default link veskLabel Label
highlight default link veskNumber Number
highlight default link veskImmediate Operator
highlight default link veskMnemonic Statement
highlight default link veskRegister Identifier

let b:current_syntax = 'vesk'
