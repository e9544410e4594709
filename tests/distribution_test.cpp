// What vesk looks like once it leaves the build tree: the manual page, the
// installed files, the Debian package, and the editor settings that turn its
// diagnostics into jumpable errors. Tools that a machine may lack (groff,
// man, dpkg-deb, lintian, vim) skip their test with the reason; CI installs
// them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

using test::shell_word;

// Whether `tool` is on the PATH.
bool have(const std::string& tool)
{
  return !test::find_program(tool).empty();
}

// These tests run the tools a user would, so they go through the shell:
// runs a shell command; its exit status, and standard output and error.
int shell(const std::string& command, std::string& output, const std::string& dir)
{
  std::string log = dir + "/.shell-output";
  int status = std::system(("(" + command + ") >" + log + " 2>&1").c_str());  // NOLINT(cert-env33-c)
  output = test::read_file(log);
  fs::remove(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Installs the build under `prefix` as a user would; the command's status.
int install_into(const std::string& prefix, std::string& output, const std::string& dir)
{
  return shell(shell_word(VESK_CMAKE) + " --install " + shell_word(VESK_BUILD_DIR) + " --prefix " + shell_word(prefix),
               output, dir);
}

// Builds the Debian package into `dir` as `cmake --build build --target
// package` would; the path of the .deb, or "" if none was made.
std::string build_package(const std::string& dir, std::string& output)
{
  std::string cpack = shell_word(VESK_CPACK) + " --config " + shell_word(VESK_BUILD_DIR "/CPackConfig.cmake");
  if (shell(cpack + " -B " + shell_word(dir), output, dir) != 0) return "";
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".deb") return entry.path().string();
  }
  return "";
}

// The relative targets of a Markdown text's links, without their anchors:
// neither URLs, nor absolute paths, nor anchors within the page.
std::vector<std::string> relative_links(const std::string& markdown)
{
  std::vector<std::string> found;
  static const std::regex link(R"(\]\(([^)#\s]+)(#[^)]*)?\))");
  static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
  for (auto m = std::sregex_iterator(markdown.begin(), markdown.end(), link); m != std::sregex_iterator(); ++m) {
    std::string target = (*m)[1];
    if (target[0] != '/' && !std::regex_search(target, scheme)) found.push_back(target);
  }
  return found;
}

// Checks that every relative link of every Markdown file in `files` names
// something that exists inside `root`; the number of links checked.
std::size_t check_links(const std::vector<fs::path>& files, const fs::path& root)
{
  std::string inside = fs::weakly_canonical(root).string() + "/";
  std::size_t checked = 0;
  for (const fs::path& file : files) {
    for (const std::string& link : relative_links(test::read_file(file.string()))) {
      fs::path target = fs::weakly_canonical(file.parent_path() / link);
      EXPECT_TRUE(fs::exists(target)) << file << " links to " << link;
      EXPECT_EQ(target.string().rfind(inside, 0), 0U) << file << " links outside " << root << ": " << link;
      ++checked;
    }
  }
  return checked;
}

// Every program's page (vesk-task's is a .so of vesk's).
TEST(Distribution, ManualPagesRenderWithoutWarnings)
{
  if (!have("groff")) GTEST_SKIP() << "groff is not installed";
  test::ScratchDir dir;
  for (const std::string page : {"vesk.1", "vesk-list.1", "vesk-lsp.1"}) {
    std::string path = std::string(VESK_DOCS_DIR) + "/" + page;
    std::string out;
    EXPECT_EQ(shell("groff -ww -z -man " + path, out, dir.path()), 0) << page;
    EXPECT_EQ(out, "") << page;
    if (have("man")) {
      EXPECT_EQ(shell("MANWIDTH=80 man --warnings -l " + path + " >/dev/null", out, dir.path()), 0) << page;
      EXPECT_EQ(out, "") << page;
    }
  }
}

TEST(Distribution, InstallPutsTheProgramAndManualPageUnderThePrefix)
{
  test::ScratchDir dir;
  std::string out;
  ASSERT_EQ(shell(VESK_CMAKE " --install " VESK_BUILD_DIR " --prefix " + dir.path(), out, dir.path()), 0) << out;
  for (const char* file :
       {"bin/vesk", "bin/vesk-task", "share/man/man1/vesk.1", "share/doc/vesk/language.md",
        "share/vim/vimfiles/compiler/vesk.vim", "share/vesk/vscode/package.json", "share/man/man1/vesk-task.1",
        "share/doc/vesk/README.md", "share/doc/vesk/editors.md", "share/doc/vesk/copyright",
        "share/doc/vesk/examples/count.s", "share/doc/vesk/examples/count.obj", "share/doc/vesk/examples/error.out"}) {
    EXPECT_TRUE(fs::exists(dir.file(file))) << file;
  }
  test::write_file(dir.file("p.s"), ".CODE 0 NOP .END\n");
  EXPECT_EQ(shell(dir.file("bin/vesk") + " " + dir.file("p.s"), out, dir.path()), 0) << out;
  EXPECT_EQ(test::read_file(dir.file("p.obj")), "a 0\nL 0 0\ne\n");
}

TEST(Distribution, InstalledMarkdownLinksResolveInsideThePrefix)
{
  test::ScratchDir dir;
  std::string out;
  std::string prefix = dir.file("usr/local");
  ASSERT_EQ(install_into(prefix, out, dir.path()), 0) << out;
  std::vector<fs::path> markdown;
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    if (entry.path().extension() == ".md") markdown.push_back(entry.path());
  }
  EXPECT_EQ(markdown.size(), 4U);
  EXPECT_GE(check_links(markdown, prefix), 10U);
}

TEST(Distribution, MarkdownLinksResolveInTheSourceTree)
{
  std::vector<fs::path> markdown = {fs::path(VESK_SOURCE_DIR) / "README.md"};
  for (const auto& entry : fs::directory_iterator(VESK_DOCS_DIR)) {
    if (entry.path().extension() == ".md") markdown.push_back(entry.path());
  }
  EXPECT_GE(check_links(markdown, VESK_SOURCE_DIR), 10U);
}

// The manual page names each installed file for the Debian package, under
// /usr, and for a default `cmake --install`, under /usr/local; installed in
// either place, it names what is there, and the same files in both.
TEST(Distribution, ManualPageNamesTheInstalledFilesInBothLayouts)
{
  if (!have("man")) GTEST_SKIP() << "man is not installed";
  test::ScratchDir dir;
  std::map<std::string, std::set<std::string>> named;
  const std::regex path(R"((/usr(/local)?)(/[A-Za-z0-9_.+/-]+))");
  for (const std::string layout : {"/usr", "/usr/local"}) {
    std::string prefix = dir.path() + layout;
    std::string out;
    ASSERT_EQ(install_into(prefix, out, dir.path()), 0) << out;
    std::string man = "LC_ALL=C MANWIDTH=200 MANOPT= MANPATH=" + shell_word(prefix + "/share/man") + " man ";
    std::string page;
    ASSERT_EQ(shell(man + "vesk", page, dir.path()), 0) << page;
    for (auto m = std::sregex_iterator(page.begin(), page.end(), path); m != std::sregex_iterator(); ++m) {
      std::string file = std::regex_replace((*m)[3].str(), std::regex("[./]+$"), "");
      if ((*m)[1] != layout || file == "/local") continue;  // another layout, or /usr/local itself
      named[layout].insert(file);
      EXPECT_TRUE(fs::exists(prefix + file)) << layout << file;
    }
    // vesk-task has a page of its own, which is vesk's.
    ASSERT_EQ(shell(man + "vesk-task", out, dir.path()), 0) << out;
    EXPECT_EQ(out, page);
    EXPECT_NE(page.find("vesk-task file"), std::string::npos) << page;
  }
  EXPECT_GE(named["/usr"].size(), 6U);
  EXPECT_EQ(named["/usr"], named["/usr/local"]);
}

TEST(Distribution, CopyrightFileCarriesTheLicense)
{
  test::ScratchDir dir;
  std::string out;
  ASSERT_EQ(install_into(dir.path(), out, dir.path()), 0) << out;
  std::string copyright = test::read_file(dir.file("share/doc/vesk/copyright"));
  std::string license = test::read_file(VESK_SOURCE_DIR "/LICENSE");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0U);
  EXPECT_NE(license.find("Copyright (c) 2026 vesk maintainers\n"), std::string::npos);
  EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 vesk maintainers\nLicense: Expat\n"), std::string::npos);
  // The license paragraph is LICENSE from its first sentence on, in the
  // form of a Debian control field: each line indented, a blank one as " .".
  std::string body;
  std::istringstream lines(license.substr(license.find("Permission is hereby granted")));
  for (std::string line; std::getline(lines, line);) body += line.empty() ? " .\n" : " " + line + "\n";
  EXPECT_NE(copyright.find("\n\nLicense: Expat\n" + body), std::string::npos) << copyright;
  EXPECT_NE(test::read_file(VESK_SOURCE_DIR "/editors/vscode/package.json").find(R"("license": "MIT")"),
            std::string::npos);
}

// gzip -9n: maximum compression, and no file name or time in the header.
void expect_gzip_9n(const std::string& file, const std::string& plain, const std::string& dir)
{
  std::string bytes = test::read_file(file);
  ASSERT_GE(bytes.size(), 10U) << file;
  EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08") << file;
  EXPECT_EQ(bytes[3] & 0x08, 0) << file << ": the header holds a file name";
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file << ": the header holds a time";
  EXPECT_EQ(bytes[8], 2) << file << ": not compressed with -9";
  std::string out;
  EXPECT_EQ(shell("gzip -dc " + shell_word(file), out, dir), 0);
  EXPECT_EQ(out, test::read_file(plain)) << file;
}

// The package names in a Depends field, alternatives too, without their
// versions: "libc6 (>= 2.34), libasan8 | libfoo" gives all three.
std::set<std::string> package_names(const std::string& depends)
{
  static const std::regex name(R"((?:^|[,|])\s*([a-z0-9][a-z0-9+.-]*))");
  std::set<std::string> names;
  for (std::sregex_iterator it(depends.begin(), depends.end(), name), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

TEST(Distribution, DebianPackageHoldsTheProgramAndManualPage)
{
  if (!have("dpkg-deb") || !have("dpkg-shlibdeps")) GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is not installed";
  test::ScratchDir dir;
  std::string out;
  std::string deb = build_package(dir.path(), out);
  ASSERT_FALSE(deb.empty()) << out;
  ASSERT_EQ(shell("dpkg-deb -c " + shell_word(deb), out, dir.path()), 0);
  EXPECT_NE(out.find("./usr/bin/vesk\n"), std::string::npos) << out;
  for (const char* file :
       {"./usr/bin/vesk-task", "./usr/share/man/man1/vesk.1.gz", "./usr/share/man/man1/vesk-task.1.gz",
        "./usr/share/doc/vesk/README.md", "./usr/share/doc/vesk/language.md", "./usr/share/doc/vesk/editors.md",
        "./usr/share/doc/vesk/examples/count.s", "./usr/share/doc/vesk/examples/count.obj",
        "./usr/share/doc/vesk/copyright", "./usr/share/doc/vesk/changelog.Debian.gz",
        "./usr/share/lintian/overrides/vesk", "./usr/share/vim/vimfiles/ftdetect/vesk.vim",
        "./usr/share/vim/vimfiles/compiler/vesk.vim", "./usr/share/vesk/vscode/package.json"}) {
    EXPECT_NE(out.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << out;
  }
  // The extension's package comes along once npm run package has made it.
  if (fs::exists(VESK_SOURCE_DIR "/editors/vscode/vesk.vsix")) {
    EXPECT_NE(out.find("./usr/share/vesk/vesk.vsix\n"), std::string::npos) << out;
  }
  // Owned by root, programs 0755, other files 0644, and nothing else.
  std::istringstream listing(out);
  for (std::string line; std::getline(listing, line);) {
    std::string mode = line.substr(0, 10);
    bool program = line.find("./usr/bin/") != std::string::npos && mode[0] == '-';
    EXPECT_EQ(mode, mode[0] == 'd' ? "drwxr-xr-x" : program ? "-rwxr-xr-x" : "-rw-r--r--") << line;
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
  std::string root = dir.file("root");
  ASSERT_EQ(shell("dpkg-deb -x " + shell_word(deb) + " " + shell_word(root), out, dir.path()), 0) << out;
  EXPECT_EQ(shell("readelf -S " + shell_word(root + "/usr/bin/vesk") + " | grep -E '[.](symtab|debug_|comment)'", out,
                  dir.path()),
            1)
      << "the program is not stripped:\n"
      << out;
  expect_gzip_9n(root + "/usr/share/man/man1/vesk.1.gz", VESK_DOCS_DIR "/vesk.1", dir.path());
  expect_gzip_9n(root + "/usr/share/man/man1/vesk-task.1.gz", VESK_DOCS_DIR "/vesk-task.1", dir.path());
  expect_gzip_9n(root + "/usr/share/doc/vesk/changelog.Debian.gz", VESK_SOURCE_DIR "/packaging/changelog", dir.path());
  if (have("dpkg-parsechangelog")) {
    std::string version;
    ASSERT_EQ(shell("dpkg-parsechangelog -S Version -l " + shell_word(VESK_SOURCE_DIR "/packaging/changelog"), version,
                    dir.path()),
              0)
        << version;
    EXPECT_EQ(version, "1.0.0-1\n");
  }
  ASSERT_EQ(shell("dpkg-deb -I " + shell_word(deb), out, dir.path()), 0);
  for (const char* field : {"Package: vesk\n", "Version: 1.0.0-1\n", "Section: devel\n",
                            "Description: two-pass assembler for a small teaching processor\n"}) {
    EXPECT_NE(out.find(field), std::string::npos) << field << "\n" << out;
  }
  // The package depends on the C library exactly when the program loads it,
  // and on each sanitizer runtime that it loads (g++ links them as shared
  // libraries), by Debian's name for the library: libasan8 for libasan.so.8.
  ASSERT_EQ(shell("dpkg-deb -f " + shell_word(deb) + " Depends", out, dir.path()), 0) << out;
  std::set<std::string> depends = package_names(out);
  bool dynamic = shell("readelf -l " VESK_BINARY " | grep -q 'program interpreter'", out, dir.path()) == 0;
  EXPECT_EQ(depends.count("libc6") == 1, dynamic) << testing::PrintToString(depends);
  ASSERT_EQ(shell("readelf -d " VESK_BINARY, out, dir.path()), 0) << out;
  static const std::regex runtime(R"(\[(lib[a-z]*san)\.so\.([0-9]+)\])");
  for (std::sregex_iterator it(out.begin(), out.end(), runtime), end; it != end; ++it) {
    EXPECT_EQ(depends.count((*it)[1].str() + (*it)[2].str()), 1U) << (*it)[0] << "\n"
                                                                  << testing::PrintToString(depends);
  }
}

TEST(Distribution, DebianPackagePassesLintian)
{
  if (!have("dpkg-deb") || !have("lintian")) GTEST_SKIP() << "dpkg-deb or lintian is not installed";
  test::ScratchDir dir;
  std::string out;
  std::string deb = build_package(dir.path(), out);
  ASSERT_FALSE(deb.empty()) << out;
  // Every override must be used; an unused or mismatched one is reported.
  EXPECT_EQ(shell("lintian --info --display-info --fail-on error,warning " + shell_word(deb), out, dir.path()), 0)
      << out;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
    EXPECT_EQ(line.find("-override"), std::string::npos) << line;
  }
}

// The filetype Vim gives prog.s (a vesk source) in `dir`, with `setting`
// run before the startup files; Vim starts without a .vimrc.
std::string vim_filetype(const std::string& setting, const std::string& dir)
{
  test::write_file(dir + "/prog.s", ".CODE 0\n        NOP\n.END\n");
  std::string out;
  shell("cd " + shell_word(dir) + " && vim -es -N -u NONE -i NONE --cmd " + shell_word(setting) +
            " -c 'filetype on' -c 'edit prog.s' -c 'call writefile([&filetype], \"filetype\")' -c 'qa!'",
        out, dir);
  std::string filetype = test::file_exists(dir + "/filetype") ? test::read_file(dir + "/filetype") : out;
  fs::remove(dir + "/filetype");
  return filetype;
}

TEST(Editors, VimFindsThePackagesFilesOnItsDefaultPath)
{
  if (!have("vim") || !have("dpkg-deb")) GTEST_SKIP() << "vim or dpkg-deb is not installed";
  test::ScratchDir dir;
  std::string out;
  std::string deb = build_package(dir.path(), out);
  ASSERT_FALSE(deb.empty()) << out;
  ASSERT_EQ(shell("dpkg-deb -x " + shell_word(deb) + " " + shell_word(dir.file("root")), out, dir.path()), 0) << out;
  std::string vimfiles = "/usr/share/vim/vimfiles";
  ASSERT_TRUE(fs::exists(dir.file("root" + vimfiles + "/ftdetect/vesk.vim")));
  // The runtime path that Vim has before any .vimrc holds the directory.
  shell("cd " + shell_word(dir.path()) +
            R"( && vim -es -N -u NONE -i NONE -c 'call writefile(split(&rtp, ","), "rtp")' -c 'qa!')",
        out, dir.path());
  std::string rtp = test::file_exists(dir.file("rtp")) ? test::read_file(dir.file("rtp")) : out;
  EXPECT_NE(("\n" + rtp).find("\n" + vimfiles + "\n"), std::string::npos) << rtp;
  // With the package's directory standing in for the real one, a vesk
  // source is taken for one.
  EXPECT_EQ(vim_filetype("set rtp^=" + dir.file("root") + vimfiles, dir.path()), "vesk\n");
}

TEST(Editors, VimFindsTheInstalledFilesWithTheLineTheGuideGives)
{
  if (!have("vim")) GTEST_SKIP() << "vim is not installed";
  std::string guide = test::read_file(VESK_DOCS_DIR "/editors.md");
  const std::string line = "set runtimepath+=/usr/local/share/vim/vimfiles\n";
  ASSERT_NE(guide.find("```vim\n" + line + "```\n"), std::string::npos);
  test::ScratchDir dir;
  std::string out;
  ASSERT_EQ(install_into(dir.file("usr/local"), out, dir.path()), 0) << out;
  std::string setting = line.substr(0, line.size() - 1);
  setting.insert(setting.find('=') + 1, dir.path());
  EXPECT_EQ(vim_filetype(setting, dir.path()), "vesk\n");
}

// A pass-1 and a pass-2 error, with the line and message each must give.
struct EditorCase {
  std::string source;
  int line;
  std::string message;
};

const std::vector<EditorCase> editor_cases = {
    {".CODE 0\n        NOP\n        LOD X\n.END\n", 3, "undefined op symbol LOD"},
    {".CODE 0\nNOP\nJMP\n  NOWHERE\n.END\n", 4, "undefined symbol"},
};

TEST(Editors, VimQuickfixLandsOnTheLineAtFault)
{
  if (!have("vim")) GTEST_SKIP() << "vim is not installed";
  for (const EditorCase& c : editor_cases) {
    test::ScratchDir dir;
    test::write_file(dir.file("prog.s"), c.source);
    std::string out;
    std::string vim = std::string("vim -es -N -u NONE -i NONE --cmd 'set rtp^=") + VESK_SOURCE_DIR +
                      "/editors/vim' --cmd 'let g:vesk_program=\"" VESK_BINARY "\"' -c 'filetype plugin on'" +
                      " -c 'edit prog.s' -c 'silent make!' -c 'silent cfirst'" +
                      " -c 'call writefile([line(\".\"), getqflist()[0].text, bufname(getqflist()[0].bufnr)]," +
                      " \"result\")' -c 'qa!'";
    shell("cd " + dir.path() + " && " + vim, out, dir.path());
    EXPECT_EQ(test::read_file(dir.file("result")), std::to_string(c.line) + "\n" + c.message + "\nprog.s\n")
        << c.source << out;
  }
}

// The "regexp" strings of a JSON text, unescaped.
std::vector<std::string> regexps_in(const std::string& json)
{
  std::vector<std::string> found;
  const std::string key = R"("regexp": ")";
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    std::string value;
    for (std::size_t i = at + key.size(); i < json.size() && json[i] != '"'; ++i) {
      if (json[i] == '\\') ++i;
      value += json[i];
    }
    found.push_back(value);
  }
  return found;
}

TEST(Editors, ProblemMatchersReadTheFileLineAndMessage)
{
  for (const char* settings : {"/editors/vscode/package.json", "/editors/vscode/tasks.json"}) {
    std::vector<std::string> patterns = regexps_in(test::read_file(std::string(VESK_SOURCE_DIR) + settings));
    ASSERT_EQ(patterns.size(), 2U) << settings;
    std::regex header(patterns[0], std::regex::ECMAScript);
    std::regex diagnostic(patterns[1], std::regex::ECMAScript);
    for (const EditorCase& c : editor_cases) {
      test::ScratchDir dir;
      test::write_file(dir.file("prog.s"), c.source);
      std::string out;
      shell("cd " + dir.path() + " && VESK=" VESK_BINARY " " VESK_SOURCE_DIR "/editors/vesk-task " + dir.file("prog.s"),
            out, dir.path());
      std::istringstream lines(out);
      std::string first;
      std::string second;
      std::getline(lines, first);
      std::getline(lines, second);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(first, m, header)) << settings << ": " << first;
      EXPECT_EQ(m[1], dir.file("prog.s"));
      ASSERT_TRUE(std::regex_match(second, m, diagnostic)) << settings << ": " << second;
      EXPECT_EQ(m[2], std::to_string(c.line));
      EXPECT_EQ(m[3], c.message);
    }
  }
}

}  // namespace
}  // namespace vesk
