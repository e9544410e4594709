; TWO is never defined: pass 2 stops at it, and the
; object file keeps the lines written before it.
.SYMBOL
ONE 11
.CODE 0
        LDA  ONE
        ADD  TWO
        STA  ONE
.END
