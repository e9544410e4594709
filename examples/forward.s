; forward.s: names may be used before they are defined, in code and data.

.CODE 10
        JMP  MAIN       ; MAIN is a label further down
:BACK   RET
:MAIN   LDA  LATER      ; LATER is defined in the .SYMBOL block at the end
        JF   BACK
        CALL BACK
        NOP

.DATA 30
        MAIN BACK LATER ; data words may name labels and symbols too

.SYMBOL
LATER    -7
.END
