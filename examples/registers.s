; registers.s: every register form, and what each name is worth.
; Register names are operands whose values are their numbers: R0 is 0, BP is 15.

.code 0                 ; directives and mnemonics may be lower case
        clr  r0
        inc  r1
        dec  r2
        mva  r3
        mvr  r4
        add  r5
        sub  r6
        and  r7
        or   r8
        xor  r9
        eq   r10
        lt   r11
        le   r12
        gt   r13
        ge   r14
        ldx  r15
        stx  bp
        mvi  #-1        ; immediate operands start with #
        not             ; NOT and RET take no operand
        ret

.data 100               ; a data word may name a register or a mnemonic
        R0 R15 BP LDA TRAP
.end
