; subroutine.s: call a subroutine twice; it doubles the accumulator.
; The base pointer BP is another name for R15.

.CODE 0
        LDA  VALUE
        CALL DOUBLE     ; forward reference: DOUBLE is defined below
        CALL DOUBLE
        STA  VALUE
        TRAP #0

:DOUBLE MVA  BP         ; keep a copy in BP (R15)
        ADD  BP         ; acc = acc + copy
        RET

.SYMBOL
VALUE    50

.DATA 50
        21
.END
