" vesk sources: comments, and :make through vesk.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1
setlocal commentstring=;\ %s comments=:;
compiler vesk
let b:undo_ftplugin = 'setlocal commentstring< comments< makeprg< errorformat<'
