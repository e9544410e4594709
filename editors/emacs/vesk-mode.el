;;; vesk-mode.el --- Major mode for vesk assembly sources  -*- lexical-binding: t -*-

;; Keywords: languages
;; Package-Requires: ((emacs "26.1"))

;;; Commentary:

;; Highlights vesk sources with the classes of the Vim syntax file
;; (directives, labels, mnemonics, registers, numbers, `#' and comments),
;; reads a `;' standing alone as the start of a comment, and takes
;; *.vesk and *.vsk files for vesk, and a *.s file when its first line
;; that is neither blank nor a `;' comment, among its first 50, is a
;; .CODE or .SYMBOL line.  Other *.s files keep their usual mode.

;;; Code:

(defgroup vesk nil
  "The vesk assembly language."
  :group 'languages)

(defconst vesk-mode--mnemonics
  '("nop" "lda" "sta" "jmp" "jt" "jf" "call" "add" "sub" "and" "or" "xor"
    "eq" "lt" "le" "gt" "ge" "addi" "subi" "andi" "ori" "xori" "eqi" "lti"
    "lei" "gti" "gei" "mva" "mvr" "ldx" "stx" "mvi" "ret" "not" "trap" "clr"
    "inc" "dec")
  "The mnemonics, as the Vim syntax file lists them.")

(defconst vesk-mode--registers
  '("r0" "r1" "r2" "r3" "r4" "r5" "r6" "r7" "r8" "r9" "r10" "r11" "r12" "r13"
    "r14" "r15" "bp")
  "The register names.")

;; A token is a run of non-blanks; each rule anchors on the blanks around
;; it, since a name may hold characters that are punctuation elsewhere.
(defconst vesk-mode--font-lock-keywords
  `(("\\(?:^\\|[ \t]\\)\\(\\.\\(?:symbol\\|code\\|data\\|end\\)\\)\\(?:[ \t]\\|$\\)"
     1 font-lock-preprocessor-face)
    ("\\(?:^\\|[ \t]\\)\\(:[^ \t\n]+\\)" 1 font-lock-function-name-face)
    (,(concat "\\(?:^\\|[ \t]\\)\\(" (regexp-opt vesk-mode--mnemonics) "\\)\\(?:[ \t]\\|$\\)")
     1 font-lock-keyword-face)
    (,(concat "\\(?:^\\|[ \t]\\|#\\)\\(" (regexp-opt vesk-mode--registers) "\\)\\(?:[ \t]\\|$\\)")
     1 font-lock-variable-name-face)
    ("\\(?:^\\|[ \t]\\|#\\)\\(-?[0-9]+\\)\\(?:[ \t]\\|$\\)" 1 font-lock-constant-face)
    ("\\(?:^\\|[ \t]\\)\\(#\\)" 1 font-lock-builtin-face))
  "Highlighting for `vesk-mode'; matched without regard to case.")

(defvar vesk-mode-syntax-table
  (let ((table (make-syntax-table)))
    ;; `;' starts a comment only where it stands alone; see
    ;; `vesk-mode--syntax-propertize'.
    (modify-syntax-entry ?\; "." table)
    (modify-syntax-entry ?\n ">" table)
    (modify-syntax-entry ?# "." table)
    (modify-syntax-entry ?: "." table)
    (modify-syntax-entry ?. "_" table)
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?\" "." table)
    (modify-syntax-entry ?' "." table)
    table)
  "Syntax table for `vesk-mode'.")

(defconst vesk-mode--syntax-propertize
  (syntax-propertize-rules
   ("\\(?:^\\|[ \t]\\)\\(;\\)\\(?:[ \t]\\|$\\)" (1 "<")))
  "Marks each `;' between blanks, or at a line's ends, as a comment start.")

;;;###autoload
(define-derived-mode vesk-mode prog-mode "vesk"
  "Major mode for vesk assembly sources."
  :group 'vesk
  (setq-local comment-start "; ")
  (setq-local comment-start-skip ";+[ \t]*")
  (setq-local comment-end "")
  (setq-local syntax-propertize-function vesk-mode--syntax-propertize)
  (setq-local font-lock-defaults '(vesk-mode--font-lock-keywords nil t)))

;;;###autoload
(defun vesk-mode-source-p ()
  "Whether the current buffer visits a *.s file that is a vesk source.
It is when its first line that is neither blank nor a `;' comment,
among its first 50, is a .CODE or .SYMBOL line."
  (and buffer-file-name
       (string-match-p "\\.s\\'" buffer-file-name)
       (save-excursion
         (save-restriction
           (widen)
           (goto-char (point-min))
           (let ((case-fold-search t)
                 (lines 0))
             (while (and (< lines 50) (not (eobp)) (looking-at "[ \t]*\\(?:;.*\\)?$"))
               (forward-line 1)
               (setq lines (1+ lines)))
             (and (< lines 50)
                  (looking-at "[ \t]*\\.\\(?:code\\|symbol\\)\\(?:[ \t]\\|$\\)")))))))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.vsk\\'" . vesk-mode))
;;;###autoload
(add-to-list 'auto-mode-alist '("\\.vesk\\'" . vesk-mode))
;;;###autoload
(add-to-list 'magic-mode-alist '(vesk-mode-source-p . vesk-mode))

(provide 'vesk-mode)

;;; vesk-mode.el ends here
