// A real editor: Emacs with eglot, in batch mode, set up as docs/editors.md
// shows, with vesk-lsp on the PATH. Opens a source with an error and
// reports the mode of vesk and other .s files, flymake's diagnostic, a
// plain-text hover, completion after a #, a jump to a definition and the
// shutdown. Skipped where Emacs or eglot is not installed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "lsp_client.h"
#include "support.h"

namespace vesk::test {
namespace {

constexpr const char* SCRIPT = R"elisp(
(defun test-log (format-string &rest args)
  (write-region (concat (apply #'format format-string args) "\n") nil "out.txt" 'append 'quiet))
;; Waiting for process output lets eglot's messages and timers run.
(defun test-wait (what done)
  (let ((deadline (+ (float-time) 20)))
    (while (and (not (funcall done)) (< (float-time) deadline))
      (accept-process-output nil 0.02))
    (or (funcall done) (progn (test-log "no %s" what) nil))))
(defun test-goto (line column)
  (goto-char (point-min))
  (forward-line (1- line))
  (forward-char (1- column)))
(dolist (name '("other.s" "prog.s" "prog.vesk"))
  (find-file name)
  (test-log "mode %s %s" name major-mode))
;; The command loop runs this after the command that opened the file;
;; eglot-ensure connects there.
(run-hooks 'post-command-hook)
(test-wait "diagnostics" #'flymake-diagnostics)
(dolist (d (flymake-diagnostics))
  (let ((end (save-excursion (goto-char (flymake-diagnostic-end d)) (1+ (current-column)))))
    (save-excursion
      (goto-char (flymake-diagnostic-beg d))
      (test-log "diagnostic line %d column %d to %d %s: %s" (line-number-at-pos) (1+ (current-column)) end
                (flymake-diagnostic-type d) (flymake-diagnostic-text d)))))
;; eldoc asks eglot's hover function, which renders the server's answer.
(test-goto 4 9)
(let (hover)
  (eglot-hover-eldoc-function (lambda (info &rest _) (setq hover info)))
  (test-wait "hover" (lambda () hover))
  (test-log "hover %s" (replace-regexp-in-string "\n+" " | " (or hover ""))))
;; Completion after a typed #, through completion-at-point on a new line
;; 6: it inserts the one candidate after "#LIM", and with cycling on (as
;; completion-cycle-threshold turns it on) the first of many after "#".
(dolist (typed '("        LTI #" "        LTI #LIM"))
  (test-goto 6 1)
  (insert typed "\n")
  (forward-line -1)
  (end-of-line)
  (let ((completion-cycle-threshold t))
    (completion-at-point))
  (test-log "completed \"%s\" to \"%s\"" typed (buffer-substring (line-beginning-position) (line-end-position)))
  (delete-region (line-beginning-position) (1+ (line-end-position)))
  ;; The command loop's idle timer sends the edits; there is none here.
  (eglot--signal-textDocument/didChange))
;; M-. at a use.
(test-goto 6 13)
(call-interactively #'xref-find-definitions)
(test-log "definition line %d column %d" (line-number-at-pos) (1+ (current-column)))
;; An unanswered shutdown request is an error here.
(eglot-shutdown (eglot-current-server))
(test-log "stopped")
(kill-emacs 0)
)elisp";

TEST(LspEmacsEglot, DotSFilesDiagnosticPlainHoverCompletionAndDefinitionWithTheDocumentedSetUp)
{
  std::string emacs = find_program("emacs");
  if (emacs.empty())
    GTEST_SKIP() << "emacs is not installed (apt-get install emacs-nox elpa-eglot): no editor to drive";
  ScratchDir dir;
  std::string in_dir = "cd " + shell_word(dir.path()) + " && " + home_in(dir.path());
  // Emacs activates its installed packages when it starts, but not in batch
  // mode; the start-up files of Emacs's site, such as Debian's, still run.
  const std::string batch = " --batch --eval '(package-activate-all)'";
  std::string probe = in_dir + shell_word(emacs) + batch +
                      " --eval '(kill-emacs (if (locate-library \"eglot\") 0 1))' </dev/null >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {  // NOLINT(cert-env33-c): the shell sets the environment
    GTEST_SKIP() << "eglot is not installed (apt-get install elpa-eglot, or Emacs 29)";
  }
  std::string setup = block_after(read_file(VESK_DOCS_DIR "/editors.md"), "### Emacs with eglot", "elisp");
  ASSERT_NE(setup.find("eglot-server-programs"), std::string::npos) << setup;
  // vesk-mode from this source tree.
  std::size_t tree = setup.find("~/src/vesk/");
  ASSERT_NE(tree, std::string::npos) << setup;
  setup.replace(tree, 10, VESK_SOURCE_DIR);
  std::filesystem::create_directory(dir.file(".emacs.d"));
  write_file(dir.file(".emacs.d/init.el"), setup);
  write_file(dir.file("test.el"), SCRIPT);
  write_file(dir.file("prog.vesk"), EDITOR_PROGRAM);
  write_file(dir.file("prog.s"), "; a vesk source\n\n" + EDITOR_PROGRAM);
  write_file(dir.file("other.s"), "; start-up code\n        .text\n_start: nop\n        .code 32\n");
  // The set-up starts vesk-lsp from the PATH. Batch mode reads no init
  // file by itself.
  std::string command = in_dir + path_to_server() + shell_word(emacs) + batch +
                        " -l .emacs.d/init.el -l test.el </dev/null >emacs.log 2>&1";
  std::string transcript = run_editor(dir.path(), command, "emacs.log");
  EXPECT_NE(transcript.find("mode other.s asm-mode\nmode prog.s vesk-mode\nmode prog.vesk vesk-mode\n"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("diagnostic line 5 column 13 to 18 eglot-error: vesk [E07]: undefined symbol TABLE\n"),
            std::string::npos)
      << transcript;
  expect_hover_and_definition(transcript);
  // Without markdown-mode eglot asks for plain text and shows it as it
  // comes: no Markdown's emphasis or escapes.
  std::string hover = transcript.substr(transcript.find("hover "));
  hover = hover.substr(0, hover.find('\n'));
  EXPECT_NE(hover.find("hover LDA: opcode 1"), std::string::npos) << hover;
  EXPECT_EQ(hover.find_first_of("\\*`"), std::string::npos) << hover;
  // A name after the #, with one #, however the names are ordered.
  EXPECT_TRUE(std::regex_search(transcript, std::regex("completed \"        LTI #\" to \"        LTI #[A-Z0-9]+\"\n")))
      << transcript;
  EXPECT_NE(transcript.find("completed \"        LTI #LIM\" to \"        LTI #LIMIT\"\n"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("stopped\n"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace vesk::test
