; table_sum.s: a result word and a table of five words in one data section,
; and code that names them by .SYMBOL values and registers, with the indexed
; forms LDX and STX among the register instructions.

.SYMBOL
TABLE    200            ; the address of the table's first word
PAST     205            ; the first address after the table
RESULT   199            ; the address of the result word

.CODE 0
        CLR  R2         ; a register operand is its number: R 13 0 2
        LDA  TABLE      ; L 1 200
        MVA  R1         ; R 14 10 1
:NEXT   LDX  R1         ; NEXT names address 3; R 14 12 1
        ADD  R2         ; R 14 0 2
        MVA  R2
        INC  R1         ; R 13 1 1
        MVR  R1         ; R 14 11 1
        LTI  #PAST      ; I 15 6 205
        JT   NEXT       ; L 4 3
        LDA  RESULT     ; L 1 199
        MVA  R3
        MVR  R2
        STX  R3         ; R 14 13 3
        TRAP #0

.DATA 199               ; RESULT's address, then TABLE's five words
        0               ; RESULT
        3 1 4 1 5       ; TABLE
.END
