; comment_header_long_lines.s: CR LF line ends, and comment lines of
; 198 characters (one piece each) and of 260 (two pieces each, both comments).
;
; a short note
	; indented

   ; more
;

; end of notes
; 198-character comment line 00 198-character comment line 00 198-character comment line 00 198-character comment line 00 198-character comment line 00 198-character comment line 00 198-character co
; 198-character comment line 01 198-character comment line 01 198-character comment line 01 198-character comment line 01 198-character comment line 01 198-character comment line 01 198-character co
; 198-character comment line 02 198-character comment line 02 198-character comment line 02 198-character comment line 02 198-character comment line 02 198-character comment line 02 198-character co
; 198-character comment line 03 198-character comment line 03 198-character comment line 03 198-character comment line 03 198-character comment line 03 198-character comment line 03 198-character co
; 198-character comment line 04 198-character comment line 04 198-character comment line 04 198-character comment line 04 198-character comment line 04 198-character comment line 04 198-character co
; 198-character comment line 05 198-character comment line 05 198-character comment line 05 198-character comment line 05 198-character comment line 05 198-character comment line 05 198-character co
;
; a short note
	; indented

   ; more
;

; end of notes
; long comment 0, first piece long comment 0, first piece long comment 0, first piece long comment 0, first piece long comment 0, first piece long comment 0, first piece long comment 0, first piece l; second piece 0 second piece 0 second piece 0 second piece 0
; long comment 1, first piece long comment 1, first piece long comment 1, first piece long comment 1, first piece long comment 1, first piece long comment 1, first piece long comment 1, first piece l; second piece 1 second piece 1 second piece 1 second piece 1
; long comment 2, first piece long comment 2, first piece long comment 2, first piece long comment 2, first piece long comment 2, first piece long comment 2, first piece long comment 2, first piece l; second piece 2 second piece 2 second piece 2 second piece 2
; long comment 3, first piece long comment 3, first piece long comment 3, first piece long comment 3, first piece long comment 3, first piece long comment 3, first piece long comment 3, first piece l; second piece 3 second piece 3 second piece 3 second piece 3
; long comment 4, first piece long comment 4, first piece long comment 4, first piece long comment 4, first piece long comment 4, first piece long comment 4, first piece long comment 4, first piece l; second piece 4 second piece 4 second piece 4 second piece 4
; long comment 5, first piece long comment 5, first piece long comment 5, first piece long comment 5, first piece long comment 5, first piece long comment 5, first piece long comment 5, first piece l; second piece 5 second piece 5 second piece 5 second piece 5
;
; a short note
	; indented

   ; more
;

; end of notes
.CODE 0
        NOP
        ADDI 1
.END
