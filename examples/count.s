; count.s: count from 0 up to LIMIT.
; The counter lives in memory at COUNTER; the loop runs while it is below LIMIT.

.SYMBOL
LIMIT    10             ; how far to count
COUNTER  100            ; address of the counter word

.CODE 0
:START  LDA  COUNTER    ; load the counter
        ADDI #1         ; add one
        STA  COUNTER    ; store it back
        LTI  #LIMIT     ; still below the limit?
        JT   START      ; then go round again
        TRAP #0         ; done

.DATA 100               ; the counter word, starting at 0
        0
.END
