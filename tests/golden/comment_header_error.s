; comment_header_error.s: a long comment header, then an error.
;
; The header is read in bulk; the error below must still be
; reported at its own line, 37, with the line as written.

;   step  1: nothing here is a token
;   step  2: nothing here is a token
;   step  3: nothing here is a token
;   step  4: nothing here is a token
;   step  5: nothing here is a token
;   step  6: nothing here is a token
;   step  7: nothing here is a token
;   step  8: nothing here is a token
;   step  9: nothing here is a token
;   step 10: nothing here is a token
;   step 11: nothing here is a token
;   step 12: nothing here is a token
	; indented with a tab
        ; indented with blanks

	
   
; more notes, line 1
; more notes, line 2
; more notes, line 3
; more notes, line 4
; more notes, line 5
; more notes, line 6
; more notes, line 7
; more notes, line 8
; more notes, line 9
; more notes, line 10
;
.SYMBOL
X 5
.CODE 0
        lod  x          ; should be LDA
.END
