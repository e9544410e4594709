; subroutine.s: two CALLs of a label that is defined after them, and the
; RET that ends the code there. BP is another name for R15.

.CODE 0
        LDA  VALUE      ; VALUE is a .SYMBOL name defined below: L 1 50
        CALL DOUBLE     ; forward reference to DOUBLE, address 5: L 6 5
        CALL DOUBLE
        STA  VALUE
        TRAP #0

:DOUBLE MVA  BP         ; BP is register 15: R 14 10 15
        ADD  BP         ; R 14 0 15
        RET             ; no operand: I 15 12 0

.SYMBOL
VALUE    50

.DATA 50                ; one word at address 50, VALUE's value
        21
.END
