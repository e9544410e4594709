; count.s: six instructions under a label, and one data word. COUNTER names
; address 100, where the .DATA section puts that word, and LIMIT a value
; that an immediate operand uses.

.SYMBOL
LIMIT    10             ; a value
COUNTER  100            ; the address of the data word

.CODE 0
:START  LDA  COUNTER    ; START names address 0; L 1 100
        ADDI #1         ; an immediate operand: I 15 0 1
        STA  COUNTER    ; L 2 100
        LTI  #LIMIT     ; a name as immediate operand: I 15 6 10
        JT   START      ; START's address as operand: L 4 0
        TRAP #0         ; I 15 11 0

.DATA 100               ; a 100: the next word is at address 100
        0               ; w 0
.END
