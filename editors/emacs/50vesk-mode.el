;;; 50vesk-mode.el --- vesk-mode for vesk assembly sources, from the vesk package

;; The file stays when the package is removed but not purged; then
;; vesk-mode.el is gone and this does nothing.
(when (locate-library "vesk-mode")
  (autoload 'vesk-mode "vesk-mode" "Major mode for vesk assembly sources." t)
  (autoload 'vesk-mode-source-p "vesk-mode")
  (add-to-list 'auto-mode-alist '("\\.vsk\\'" . vesk-mode))
  (add-to-list 'auto-mode-alist '("\\.vesk\\'" . vesk-mode))
  (add-to-list 'magic-mode-alist '(vesk-mode-source-p . vesk-mode)))
