; train.s: a program of every kind of line that vesk reads, for the
; profile that optimised builds are compiled with. It uses every mnemonic
; and register, numbers of one to ten digits and of both signs, labels
; before and after their use, data sections, and comments of each shape.
;
; A long block of comments, as a program's header or a disabled part has,
; is read in bulk; these lines are here so that it counts in the profile.
        ; an indented note about the code below
; ----------------------------------------------------------------------
	; a note after a tab
; the loop keeps its counter in R1 and its limit in LIMIT3
;
;
; every value below is a made-up constant for the profile

;
        ; an indented note about the code below

;

; ----------------------------------------------------------------------
;
;
	; a note after a tab
	; a note after a tab
;
; ----------------------------------------------------------------------
;

	; a note after a tab
;
; every value below is a made-up constant for the profile

;
; ----------------------------------------------------------------------
; the loop keeps its counter in R1 and its limit in LIMIT3
; the loop keeps its counter in R1 and its limit in LIMIT3

;


	; a note after a tab
;
; ----------------------------------------------------------------------
;

; every value below is a made-up constant for the profile
; ----------------------------------------------------------------------
        ; an indented note about the code below
	; a note after a tab
; ----------------------------------------------------------------------

;

        ; an indented note about the code below

; every value below is a made-up constant for the profile
; the loop keeps its counter in R1 and its limit in LIMIT3
; ----------------------------------------------------------------------
;


; the loop keeps its counter in R1 and its limit in LIMIT3
; ----------------------------------------------------------------------
        ; an indented note about the code below
;


.SYMBOL
Size0              -34864
LIMIT1             259486
count2                448
LIMIT3           74446728
Size4               22985
OFFSET5        -979489606
base_6          441956991
count7                 19
LIMIT8                  0
count9          186439328

Size10          344844113
LIMIT11             84340    ; a tuning value
base_12                 8    ; how far to go
LIMIT13       -1998663609    ; where it starts
LIMIT14        -874580481
count15            -28709
OFFSET16               34    ; a tuning value
LIMIT17             37076
Size18        -1685750810
OFFSET19       1288671365

base_20                41
base_21             99471    ; how far to go
LIMIT22            749126
base_23             63298    ; a tuning value
LIMIT24               -50    ; where it starts
OFFSET25          3562479
Size26                302
count27           3344527
count28         964225052
OFFSET29            -5386    ; where it starts

Size30              51264    ; a tuning value
LIMIT31            -73888    ; where it starts
count32          20371116
LIMIT33             84550
OFFSET34              260
OFFSET35         -8552842
LIMIT36           2094037
OFFSET37             9041
OFFSET38              639
LIMIT39             51534


; ---- part 0 ----
.CODE 0
        OR     L52            ; save the result
  LT     Bp
	OR     94861
:l0
	STX    Offset34              ; go round again
        OR     L49
	XOR    R3                    ; go round again
        Clr    r14
  jf     count2
        add    l45
:l1
	ori    #R14
        OR     count7
        gt     base_20
        or     L48
	jt     28061                 ; go round again
	Xori   #L48
  GT     limit13
  ADDI   #0

	gti    #R6
:l2
	MVA    7                     ; go round again
        lda    l45
        NOP

	ret
  Lt     OFFSET25
	; a tabbed comment
        add    l0
        LDA    r10
  jmp    -4249
  DEC    577
  RET
  andi   #Limit36
:l3
	Call   R4                    ; go round again
        Gei    #LIMIT17
:l4
  nop                         ; step the counter
  nop
	Addi   #limit17              ; step the counter

        Inc    OFFSET38
  nop
	ge     Size4
        Mvi    #L54
	Trap   #r5
        LDA    -564
	Addi   #r14
:l5
        addi   #limit3
:l6
        xor    l12            ; go round again
:L7
  Or     R8                   ; load the next value
	SUB    bp
	LE     l30
        jf     8953
  JMP    base_23              ; go round again
        JMP    BP             ; save the result
  LDA    Limit22
  Eq     r15
	Ret                          ; step the counter
        GE     r12
        jmp    offset16
  Add    Size26
  SUB    r3
:L8
        DEC    count32
:L9
	JT     OFFSET25
	Ret
	SUB    limit13
	andi   #OFFSET29             ; step the counter
:L10
  Mva    l13
  OR     L5
        Xori   #73841
:L11
  eq     base_6               ; load the next value

  SUB    base_23

:l12
	Inc    Size10
        sub    limit22
        ret
  inc    OFFSET5              ; step the counter

; ---- part 1 ----
.CODE 1000
:L13
  NOP                         ; go round again
:l14
  TRAP   #size26
        GEI    #8
:L15
  Sta    l22                  ; step the counter
        GTI    #L43
  Mvi    #count2              ; step the counter
  MVR    L55                  ; save the result
	And    L12
  nop
	Stx    l5
        ldx    9
	call   offset37
	ADD    base_6
:L16
  MVA    L53
:l17
  TRAP   #64006               ; save the result
	; a tabbed comment
        stx    789
  jmp    R2
	stx    l35                   ; save the result
  mvr    4                    ; save the result
        XORI   #7
	XORI   #5
	XOR    r9
  SUB    Size26
  inc    -3968
:l18
  addi   #L3
  eq     OFFSET38
  Stx    L6                   ; load the next value
        mva    -3061
        nop                   ; go round again
:l19
	GTI    #L36
        EQ     R13
        call   limit11        ; load the next value
        jmp    base_21
        NOP
:L20
  CLR    Offset19
:l21
	Nop
	; a tabbed comment
  Or     limit14
        JMP    L11
  Jmp    LIMIT33              ; save the result
	MVR    R4
  ADDI   #r1
  andi   #base_21
	mvr    6
  gti    #size26              ; step the counter
  subi   #L29                 ; save the result
	; a tabbed comment
	trap   #OFFSET38
        JMP    L23

  Subi   #l21                 ; load the next value
  OR     size26               ; load the next value
	gt     L24
  add    699
        sta    bp             ; go round again
        EQ     base_6
:l22
  INC    R7                   ; load the next value
	ori    #R1
  Mvr    l46
:L23
        sta    R9
        Ret
        clr    LIMIT33
  NOP                         ; go round again

	jf     770
	; a tabbed comment
  GTI    #limit13             ; step the counter
	Jt     9

        Stx    l48
:L24
	JMP    -1902
        LE     R4             ; load the next value
  andi   #Count2
	CLR    l18
  DEC    l52
:L25
  dec    limit3               ; load the next value

; ---- part 2 ----
.CODE 2000
        STX    count32
	Lti    #R8
  andi   #L22                 ; step the counter
        gt     L38
	Inc    R15
	jmp    3
        Xor    L14
:L26
        ADD    Size26
	SUB    Base_20
        eqi    #834
	GT     2

	LEI    #-2846

  AND    Limit36
	ret
	LDX    l17
:L27
  Jmp    R13

	; a tabbed comment
:L28
	mvi    #R15
  LTI    #r3
:L29
        JT     Size4
  EQ     L19
	lti    #3
        Subi   #L38
  sub    r0
:L30
        stx    369
        add    R4             ; load the next value
        dec    count32
        NOP                   ; go round again
        inc    offset38
        not                   ; step the counter
	inc    r4
:l31
  Sub    LIMIT13
	sub    R12
  EQ     base_12
	; a tabbed comment
  Gei    #r10                 ; save the result
        Addi   #limit1
	lti    #28                   ; go round again
:L32
        Jmp    636
	Stx    l19
:l33
	dec    1073
	NOT                          ; save the result
  INC    L38                  ; step the counter
        OR     OFFSET25
  TRAP   #count9
  GT     L50                  ; load the next value
	Mvr    Offset5
	ANDI   #OFFSET37
	XOR    LIMIT3
:l34
	Ldx    Size18
  RET                         ; save the result
	lda    Base_23
	GE     L30
  Ldx    count7               ; step the counter
:l35
	RET
  JF     l29
  gt     l12
	INC    97793                 ; load the next value
        LDX    75426          ; step the counter
  Sub    L3
        GTI    #R13
  or     count32              ; save the result
        ret
	ldx    count15
        addi   #R6
	Nop
:L36
	NOP
	GE     Size30
	jf     R3
:l37
	Nop
        subi   #Size30
:l38
        RET                   ; load the next value
:L39  nop
:L40  nop
:L41  nop
:L42  nop
:L43  nop
:L44  nop
:L45  nop
:L46  nop
:L47  nop
:L48  nop
:L49  nop
:L50  nop
:L51  nop
:L52  nop
:L53  nop
:L54  nop
:L55  nop
:L56  nop
:L57  nop
:L58  nop
:L59  nop

.DATA 5000
        7 -23330 8 6079 -18884
        -24870 -71425 4 1433 9 OFFSET5
        2
        -36050 1788197592 1993 -46706 OFFSET38
        -53273 -70073 -26682 1707984687 6 -38745
        343 3601 LIMIT39
        7 1653136728 4 -38841 2 L34
        2254 -20919 -73089 -77497 9 1160102729

.DATA 5100
        4 3318 LIMIT31
        1948803415 1892418417 9211 9246 OFFSET25
        1569682163 8 0
        389746149 5 121 1460822303 L59
        229391499 -21789 -13527
        1 L45
        8 7 -18207
        -97794 305440595 5 1956015391 1218 6751

.END
