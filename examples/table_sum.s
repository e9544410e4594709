; table_sum.s: add up a table of five words with indexed loads and stores.
; R1 walks over the table; LDX and STX go through the address a register holds.

.SYMBOL
TABLE    200            ; first word of the table
PAST     205            ; first address after it
RESULT   199            ; where the sum goes

.CODE 0
        CLR  R2         ; running sum = 0
        LDA  TABLE
        MVA  R1         ; R1 = address of the first word
:NEXT   LDX  R1         ; load the word R1 points at
        ADD  R2         ; add the sum so far
        MVA  R2         ; and keep it in R2
        INC  R1         ; step to the next word
        MVR  R1
        LTI  #PAST      ; past the end yet?
        JT   NEXT
        LDA  RESULT
        MVA  R3         ; R3 = address of the result word
        MVR  R2
        STX  R3         ; store the sum where R3 points
        TRAP #0

.DATA 199
        0               ; RESULT
        3 1 4 1 5       ; TABLE
.END
