; error.s: a deliberate mistake. STA is misspelt on line 7, so pass 1
; stops there, names the line and the token, and writes no object file.

.CODE 0
        LDA  COUNT
        ADDI #1
        STR  COUNT      ; should be STA
        TRAP #0
.SYMBOL
COUNT    100
.END
