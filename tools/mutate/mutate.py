#!/usr/bin/env python3
"""A small mutation tester for vesk's C++ and JavaScript sources.

  mutate.py list --files F... [--per-file N] [--seed S] > mutants.tsv
  mutate.py run --mutants mutants.tsv [--build DIR] [--jobs J] [--results R]
  mutate.py summary --results R [--notes N]

A mutant is one textual change at one place: (file, line, column, kind,
original text, replacement). `list` finds every candidate in the given files
and keeps a seeded sample per file; `run` applies each mutant in a scratch
copy of the tree (never in the working tree), rebuilds what the file's area
needs and runs that area's tests. See README.md beside this file.
"""

import argparse
import filecmp
import os
import queue
import random
import re
import shutil
import shlex
import signal
import subprocess
import sys
import threading
import time
import zlib
from dataclasses import dataclass, field
from pathlib import Path

# ---------------------------------------------------------------------------
# Masking: which characters of a file are code (not comment, string, regex).


def code_mask(text, javascript):
    """Returns a copy of `text` with every comment, string, character and
    regular-expression literal replaced by spaces (line ends kept), so that
    the mutation patterns see code only and columns stay where they were."""
    out = list(text)
    i, n = 0, len(text)
    last_significant = ""  # the last code character, for telling a regex from a division

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if c == "/" and nxt == "/":
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif c == "/" and nxt == "*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif not javascript and c == "R" and nxt == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2 : open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            blank(i, end)
            i = end
            last_significant = '"'
        elif c == '"' or c == "`" or (c == "'" and (javascript or not (i > 0 and text[i - 1].isalnum()))):
            # C++ digit separators (1'000) follow a digit; elsewhere ' opens a literal.
            k = i + 1
            while k < n and text[k] != c:
                k += 2 if text[k] == "\\" else 1
                if c != "`" and k < n and text[k] == "\n":
                    break
            blank(i, min(k + 1, n))
            i = k + 1
            last_significant = '"'
        elif javascript and c == "/" and (last_significant in "(,=:[!&|?{};+-*%<>~^" or _after_keyword(text, i)):
            k = i + 1
            in_class = False
            while k < n and text[k] != "\n":
                if text[k] == "\\":
                    k += 2
                    continue
                if text[k] == "[":
                    in_class = True
                elif text[k] == "]":
                    in_class = False
                elif text[k] == "/" and not in_class:
                    break
                k += 1
            k += 1
            while k < n and text[k].isalpha():  # flags
                k += 1
            blank(i, k)
            i = k
            last_significant = '"'
        else:
            if not c.isspace():
                last_significant = c
            i += 1
    return "".join(out)


def _after_keyword(text, i):
    before = text[max(0, i - 8) : i].rstrip()
    return re.search(r"(^|[^\w$])(return|typeof|case|of|in)$", before) is not None


# ---------------------------------------------------------------------------
# Candidates.


@dataclass(frozen=True)
class Mutant:
    file: str  # path from the repository's root, with /
    line: int  # from 1
    col: int  # from 1, in characters
    kind: str  # the operator's name
    original: str  # the text at (line, col) that is replaced
    replacement: str

    def key(self):
        return (self.file, self.line, self.col, self.kind, self.original, self.replacement)

    def row(self):
        return "\t".join([self.file, str(self.line), str(self.col), self.kind, esc(self.original), esc(self.replacement)])


def esc(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def unesc(s):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n"}.get(m.group(1), m.group(1)), s)


def parse_row(fields):
    return Mutant(fields[0], int(fields[1]), int(fields[2]), fields[3], unesc(fields[4]), unesc(fields[5]))


RELATIONAL = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "==", "===": "!==", "!==": "==="}
# Calls whose two arguments commute, where a swap changes nothing.
SYMMETRIC_CALLS = {"min", "max", "swap", "std::min", "std::max", "std::swap", "Math.min", "Math.max"}
CONTROL = re.compile(r"^(if|else|for|while|do|switch|case|return|break|continue|throw|goto|delete|new)\b")
# A parameter list, not a call: a name after a type.
DECLARATION = re.compile(r"\w\s+[A-Za-z_]|\w[&*]+\s+\w")
STATEMENT_START = re.compile(r"^(\+\+|--|await\s+)?[A-Za-z_$][\w$]*(\s*(\.|->|::)\s*[A-Za-z_$][\w$]*|\[[^\]]*\]|\(\))*"
                             r"\s*(\(|=[^=]|\+=|-=|\*=|\|=|&=|<<=|>>=|\+\+|--)")


def skip_line(line_code, raw, javascript):
    s = raw.strip()
    if s.startswith("#"):  # #include and every other directive
        return True
    if "static_assert" in line_code:
        return True
    if javascript and re.match(r"^(import|export\s+\*|export\s*\{)", s):
        return True
    return False


def matching_paren(code, open_at):
    """The index of the parenthesis closing the one at `open_at` on the same line, or -1."""
    depth = 0
    for k in range(open_at, len(code)):
        if code[k] in "([{":
            depth += 1
        elif code[k] in ")]}":
            depth -= 1
            if depth == 0:
                return k if code[k] == ")" else -1
    return -1


def split_top_level(code, a, b):
    """The top-level comma-separated pieces of code[a:b], as (start, end) pairs."""
    parts, depth, start = [], 0, a
    for k in range(a, b):
        ch = code[k]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append((start, k))
            start = k + 1
    parts.append((start, b))
    return parts


def candidates(path, text, javascript):
    """Every mutant of one file, in the order of their places."""
    masked = code_mask(text, javascript)
    raw_lines = text.split("\n")
    code_lines = masked.split("\n")
    found = []
    previous_end = "{"
    for number, (raw, code) in enumerate(zip(raw_lines, code_lines), start=1):
        if skip_line(code, raw, javascript):
            continue

        def add(col0, kind, original, replacement):
            assert raw[col0 : col0 + len(original)] == original
            found.append(Mutant(path, number, col0 + 1, kind, original, replacement))

        # Comparisons, written with a space on each side (a template's < is not).
        for m in re.finditer(r"(?<=\s)(===|!==|==|!=|<=|>=|<|>)(?=\s)", code):
            add(m.start(), "relational", m.group(1), RELATIONAL[m.group(1)])
        for m in re.finditer(r"(?<=\s)(&&|\|\|)(?=\s)", code):
            add(m.start(), "logical", m.group(1), "||" if m.group(1) == "&&" else "&&")
        # Integer literals, one either way (not in names, not parts of floats).
        for m in re.finditer(r"(?<![\w.$'])(0x[0-9A-Fa-f']+|\d[\d']*)([uUlLzZ]*)(?![\w.'])", code):
            digits = m.group(1).replace("'", "")
            hexadecimal = digits.startswith("0x")
            value = int(digits, 16) if hexadecimal else int(digits)

            def written(v):  # in the literal's own base and case
                if not hexadecimal:
                    return str(v) + m.group(2)
                text = format(v, "x")
                return "0x" + (text.upper() if digits[2:].isupper() else text) + m.group(2)

            add(m.start(), "literal+1", m.group(0), written(value + 1))
            if value > 0:
                add(m.start(), "literal-1", m.group(0), written(value - 1))
        for m in re.finditer(r"(?<=\s)([+-]) 1(?![\w.])", code):
            add(m.start(), "plus-minus-one", m.group(0), ("-" if m.group(1) == "+" else "+") + " 1")
        for m in re.finditer(r"(?<![\w$])(true|false)(?![\w$])", code):
            add(m.start(), "boolean", m.group(1), "false" if m.group(1) == "true" else "true")
        # A negation dropped.
        for m in re.finditer(r"(?<![\w$)\]])!(?!=)(?=[\w$(])", code):
            add(m.start(), "negation", "!", "")
        # Conditions forced either way, where they close on their line.
        for m in re.finditer(r"\b(if|while)\s*\(", code):
            open_at = m.end() - 1
            close_at = matching_paren(code, open_at)
            if close_at < 0:
                continue
            inside = raw[open_at : close_at + 1]
            if inside.strip("() ") in ("true", "false"):
                continue
            if m.group(1) == "if":
                add(open_at, "condition-false", inside, "(false)")
                add(open_at, "condition-true", inside, "(true)")
            else:
                add(open_at, "condition-false", inside, "(false)")
        # return x -> the default value.
        m = re.match(r"^(\s*)return\s+([^;]+);\s*$", code)
        if m and m.group(2).strip() not in ("{}", "true", "false", "undefined", "null"):
            start = len(m.group(1))
            end = code.rindex(";")
            add(start, "return-default", raw[start:end], "return undefined" if javascript else "return {}")
        # Swapped arguments of a two-argument call.
        for m in re.finditer(r"([A-Za-z_$][\w$]*(?:(?:::|\.)[A-Za-z_$][\w$]*)*)\(", code):
            name = m.group(1)
            if name in SYMMETRIC_CALLS or name in ("if", "while", "for", "switch", "return", "catch", "function"):
                continue
            open_at = m.end() - 1
            close_at = matching_paren(code, open_at)
            if close_at < 0:
                continue
            parts = split_top_level(code, open_at + 1, close_at)
            if len(parts) != 2:
                continue
            (a0, a1), (b0, b1) = parts
            first, second = raw[a0:a1].strip(), raw[b0:b1].strip()
            if (not first or not second or first == second or "=>" in code[a0:b1] or "[" in code[a0:b1]
                    or DECLARATION.search(code[a0:a1]) or DECLARATION.search(code[b0:b1])):
                continue
            inside = raw[open_at + 1 : close_at]
            add(open_at + 1, "swap-arguments", inside, second + ", " + first)
        # A whole simple statement deleted: a call, an assignment or a step,
        # alone on its line, where the line before ended a statement or a block.
        stripped = code.strip()
        if (stripped.endswith(";") and STATEMENT_START.match(stripped) and previous_end in ";{}:"
                and matching_paren_balanced(stripped) and not CONTROL.match(stripped)):
            start = len(code) - len(code.lstrip())
            end = code.rindex(";") + 1
            add(start, "delete-statement", raw[start:end], "")
        if stripped:
            previous_end = stripped[-1]
    return found


def matching_paren_balanced(code):
    depth = 0
    for ch in code:
        depth += ch in "([{"
        depth -= ch in ")]}"
        if depth < 0:
            return False
    return depth == 0


def is_javascript(path):
    return path.endswith((".js", ".mjs", ".cjs"))


def repo_root():
    out = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True, check=True)
    return Path(out.stdout.strip())


def command_list(args):
    root = repo_root()
    for name in args.files:
        path = Path(name).resolve()
        rel = path.relative_to(root).as_posix()
        text = path.read_text(encoding="utf-8")
        found = candidates(rel, text, is_javascript(rel))
        # Each file's own stream of choices, so that adding a file leaves the
        # others' samples as they were.
        rng = random.Random(args.seed * 1000003 + zlib.crc32(rel.encode()))
        if args.per_file and len(found) > args.per_file:
            found = sorted(rng.sample(found, args.per_file), key=lambda m: (m.line, m.col, m.kind))
        print(f"# {rel}: {len(found)} of {len(candidates(rel, text, is_javascript(rel)))} candidates", file=sys.stderr)
        for mutant in found:
            print(mutant.row())


# ---------------------------------------------------------------------------
# Areas: what to build and which tests to run for a mutated file.


@dataclass
class Area:
    targets: list  # ninja targets to build
    commands: list  # each a list of arguments; {build} and {tree} are filled in
    needs: tuple = ()  # programs without which the area is skipped
    builds: int = 0  # how many of the first commands build rather than test: their failure is "unbuilt"
    setup: list = field(default_factory=list)  # run once per job on the unmutated tree, after the targets


# vesk_tests without the slow process-only tests (packaging, installing, the editors,
# chunked-reading sweeps), which exercise no analysis or listing code.
SLOW_VESK_TESTS = "*Install*:Distribution.*:Editors.*:*Debian*:List.SourceFromAPipe*:LineNumbers.*:ByteKernels.*"
AREAS = {
    "src/analysis/": Area(["tests/vesk_tests"], [["{build}/tests/vesk_tests", "--gtest_brief=1", "--gtest_fail_fast",
                                                   "--gtest_filter=-" + SLOW_VESK_TESTS]]),
    "src/list/": Area(["tests/vesk_tests"], [["{build}/tests/vesk_tests", "--gtest_brief=1", "--gtest_fail_fast",
                                               "--gtest_filter=List*:Golden*:-" + SLOW_VESK_TESTS]]),
    "src/lsp/": Area(["tests/vesk_lsp_tests", "tests/vesk_lsp_unit_tests"],
                     [["{build}/tests/vesk_lsp_tests", "--gtest_brief=1", "--gtest_fail_fast"],
                      ["{build}/tests/vesk_lsp_unit_tests", "--gtest_brief=1", "--gtest_fail_fast"]]),
}

# The playground. Its scripts bundle into boot.js and app.js, so a mutant of
# one of them needs only those two bundled again (the flags as in
# web/build.sh) over a site that web/build.sh made once per job; the two
# scripts that emscripten links into vesk.js, and vesk_web.cpp, need the
# whole site built. The tests compare the page with vesk and vesk-list,
# built beside it.
WEB_TESTS = ["node", "--test", "--test-concurrency=3", "{tree}/web/test/"]
WEB_NEEDS = ("em++", "node", "chromium")
WEB_EXAMPLES = """
const fs = require("node:fs"), path = require("node:path");
const [dir, out] = process.argv.slice(1);
const names = fs.readdirSync(dir).filter((f) => f.endsWith(".s")).sort();
fs.writeFileSync(out, JSON.stringify(Object.fromEntries(names.map((f) => [f, fs.readFileSync(path.join(dir, f), "utf8")]))));
"""


def web_bundle(script):
    return ["{tree}/web/node_modules/.bin/esbuild", "{tree}/web/src/" + script + ".js", "--bundle", "--format=iife",
            "--minify", "--target=chrome100", "--alias:vesk-examples={build}/web-examples.json",
            "--legal-comments=none", "--log-level=warning", "--outfile={build}/web/" + script + ".js"]


for linked in ("web/src/start.js", "web/src/no_fetch.js", "web/src/vesk_web.cpp"):
    AREAS[linked] = Area(["vesk", "vesk-list"], [["{tree}/web/build.sh", "{build}/web"], WEB_TESTS],
                         needs=WEB_NEEDS, builds=1)
AREAS["web/src/"] = Area(["vesk", "vesk-list"], [web_bundle("boot"), web_bundle("app"), WEB_TESTS], needs=WEB_NEEDS, builds=2,
                         setup=[["{tree}/web/build.sh", "{build}/web"],
                                ["node", "-e", WEB_EXAMPLES, "{tree}/examples", "{build}/web-examples.json"]])


def area_of(path):
    for prefix, area in AREAS.items():
        if path.startswith(prefix):
            return area
    return None


# ---------------------------------------------------------------------------
# The scratch trees, one per job.


def tree_files(root):
    out = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=root, capture_output=True,
                         check=True)
    return [f for f in out.stdout.decode().split("\0") if f]


def sync_tree(root, tree):
    """Makes `tree` hold the working tree's files (tracked and new), copying
    only those that differ, so that a build there stays incremental."""
    for rel in tree_files(root):
        src, dst = root / rel, tree / rel
        if not src.is_file():
            continue
        if dst.exists() and filecmp.cmp(src, dst, shallow=False):
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, dst)
        os.utime(dst)  # newer than any object built from the old copy
    modules = root / "web" / "node_modules"
    link = tree / "web" / "node_modules"
    if modules.is_dir() and not link.exists():
        link.symlink_to(modules)


def run_logged(cmd, log, timeout, env=None, cwd=None):
    """Runs cmd in its own process group; returns its exit status, or None
    when it outlived `timeout` (then the group is killed)."""
    with open(log, "ab") as out:
        out.write(("$ " + " ".join(cmd) + "\n").encode())
        out.flush()
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, start_new_session=True, env=env, cwd=cwd)
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return None


class Job:
    def __init__(self, index, root, base, configure):
        self.root = root
        self.dir = base / f"job-{index}"
        self.tree = self.dir / "tree"
        self.build = self.dir / "build"
        self.log = self.dir / "log.txt"
        self.configure = shlex.split(configure)

    def prepare(self):
        self.dir.mkdir(parents=True, exist_ok=True)
        sync_tree(self.root, self.tree)
        if not (self.build / "build.ninja").exists():
            cmd = ["cmake", "-S", str(self.tree), "-B", str(self.build), "-G", "Ninja"] + self.configure
            if run_logged(cmd, self.log, None) != 0:
                raise SystemExit(f"mutate.py: configuring {self.build} failed; see {self.log}")

    def fill(self, args):
        return [a.replace("{build}", str(self.build)).replace("{tree}", str(self.tree)) for a in args]

    def build_area(self, area):
        """True when the area's targets build."""
        if not area.targets:
            return True
        cmd = ["ninja", "-C", str(self.build), "-j", str(self.build_jobs)] + area.targets
        return run_logged(cmd, self.log, None) == 0

    def test_area(self, area, timeout):
        """0 when every command passes, 1 when one fails, None on a timeout;
        a command that is not a test (web/build.sh) failing gives 2."""
        # The web tests compare the page with the program built beside it.
        env = dict(os.environ, VESK_SITE=str(self.build / "web"), VESK_BINARY=str(self.build / "vesk"),
                   PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD="1", PUPPETEER_SKIP_DOWNLOAD="1")
        deadline = time.monotonic() + timeout
        for k, cmd in enumerate(area.commands):
            left = max(1.0, deadline - time.monotonic())
            status = run_logged(self.fill(cmd), self.log, left, env=env, cwd=str(self.tree))
            if status is None:
                return None
            if status != 0:
                return 2 if k < area.builds else 1
        return 0


def run_all(function, jobs):
    """Calls function(job) for every job, each in its own thread."""
    threads = [threading.Thread(target=function, args=(job,)) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


# How far a mutant's line is looked for when the file has changed above it.
RELOCATE_LINES = 40


def apply(text, mutant):
    """The text with the mutant applied, or None when no line near its
    place holds its original text at its column (the file changed since the
    list was made: lines added or removed above it move it, and the nearest
    line that holds it is taken)."""
    lines = text.split("\n")
    at = mutant.col - 1
    for distance in range(RELOCATE_LINES + 1):
        for number in sorted({mutant.line - distance, mutant.line + distance}):
            if not 1 <= number <= len(lines):
                continue
            line = lines[number - 1]
            if line[at : at + len(mutant.original)] == mutant.original:
                lines[number - 1] = line[:at] + mutant.replacement + line[at + len(mutant.original) :]
                return "\n".join(lines)
    return None


def write_bumped(path, text):
    """Writes text with an mtime past the file's last, so that ninja rebuilds."""
    before = path.stat().st_mtime_ns if path.exists() else 0
    path.write_text(text, encoding="utf-8")
    now = time.time_ns()
    stamp = max(now, before + 1_000_000)
    os.utime(path, ns=(stamp, stamp))


def read_mutants(path):
    mutants = []
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            mutants.append(parse_row(line.split("\t")))
    return mutants


def read_results(path):
    """The results so far: key -> (status, seconds)."""
    done = {}
    if Path(path).exists():
        for line in Path(path).read_text(encoding="utf-8").splitlines():
            if line.strip() and not line.startswith("#"):
                fields = line.split("\t")
                done[parse_row(fields).key()] = (fields[6], fields[7] if len(fields) > 7 else "")
    return done


def command_run(args):
    root = repo_root()
    base = (root / args.build) if not Path(args.build).is_absolute() else Path(args.build)
    mutants = read_mutants(args.mutants)
    done = read_results(args.results)
    retry = set(args.retry or ())
    todo = [m for m in mutants if m.key() not in done or done[m.key()][0] in retry]
    if args.only:
        todo = [m for m in todo if any(m.file.startswith(p) for p in args.only)]
    skipped_areas = set()
    runnable = []
    for m in todo:
        area = area_of(m.file)
        if area is None:
            print(f"mutate.py: no tests for {m.file}; skipped", file=sys.stderr)
            continue
        missing = [p for p in area.needs if shutil.which(p) is None]
        if missing:
            skipped_areas.add((m.file, tuple(missing)))
            continue
        runnable.append(m)
    for file, missing in sorted(skipped_areas):
        print(f"mutate.py: {file}: skipped, {', '.join(missing)} not found", file=sys.stderr)
    print(f"mutate.py: {len(mutants)} mutants, {len(done)} done before, {len(runnable)} to run",
          file=sys.stderr)
    if not runnable:
        return

    jobs = [Job(k, root, base, args.configure) for k in range(min(args.jobs, len(runnable)))]
    areas = {id(area_of(m.file)): area_of(m.file) for m in runnable}
    # Every tree synced, configured and built side by side, before any mutant.
    failed = []

    def prepare(job):
        job.build_jobs = args.build_jobs
        job.prepare()
        if not all(job.build_area(area) for area in areas.values()):
            failed.append(job)
            return
        for area in areas.values():
            for cmd in area.setup:
                if run_logged(job.fill(cmd), job.log, None, cwd=str(job.tree)) != 0:
                    failed.append(job)
                    return

    run_all(prepare, jobs)
    if failed:
        raise SystemExit(f"mutate.py: the unmutated tree does not build; see {failed[0].log}")
    # The unmutated tree must pass the tests of every area to be run; its
    # time sets the timeout.
    timeouts = {}
    for key, area in areas.items():
        start = time.monotonic()
        if jobs[0].test_area(area, 3600) != 0:
            raise SystemExit(f"mutate.py: the unmutated tree fails {area.commands[-1]}; see {jobs[0].log}")
        taken = time.monotonic() - start
        timeouts[key] = args.timeout or max(3 * taken, taken + 30)
        print(f"mutate.py: {area.commands[-1][0]}: baseline {taken:.1f} s; timeout {timeouts[key]:.0f} s",
              file=sys.stderr)

    # Work in runs of one file, so that a job recompiles the pristine file
    # only when it moves to another.
    work = queue.Queue()
    chunk = max(1, min(6, len(runnable) // (len(jobs) * 2) or 1))
    by_file = {}
    for m in runnable:
        by_file.setdefault(m.file, []).append(m)
    for file_mutants in by_file.values():
        for k in range(0, len(file_mutants), chunk):
            work.put(file_mutants[k : k + chunk])
    lock = threading.Lock()
    results = open(args.results, "a", encoding="utf-8")
    # A mutant run again gets a later line, which wins; the marks keep the
    # runs apart for the reader.
    results.write(f"# run of {len(runnable)} at {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime())} UTC\n")
    results.flush()
    pristine = {m.file: (root / m.file).read_text(encoding="utf-8") for m in runnable}

    def record(m, status, seconds):
        with lock:
            results.write(f"{m.row()}\t{status}\t{seconds:.1f}\n")
            results.flush()
            print(f"{status:10} {m.file}:{m.line}:{m.col} {m.kind} {m.original!r} -> {m.replacement!r}", flush=True)

    def worker(job):
        while True:
            try:
                batch = work.get_nowait()
            except queue.Empty:
                return
            for m in batch:
                start = time.monotonic()
                target = job.tree / m.file
                mutated = apply(pristine[m.file], m)
                if mutated is None:
                    record(m, "stale", 0)
                    continue
                write_bumped(target, mutated)
                area = area_of(m.file)
                if not job.build_area(area):
                    status = "unbuilt"
                else:
                    outcome = job.test_area(area, timeouts[id(area)])
                    status = {0: "survived", 1: "caught", 2: "unbuilt", None: "timeout"}[outcome]
                write_bumped(target, pristine[m.file])
                record(m, status, time.monotonic() - start)

    run_all(worker, jobs)
    results.close()
    command_summary(args)


def read_notes(path):
    """Mutants argued equivalent: key -> reason."""
    notes = {}
    if path and Path(path).exists():
        for line in Path(path).read_text(encoding="utf-8").splitlines():
            if line.strip() and not line.startswith("#"):
                fields = line.split("\t")
                notes[parse_row(fields).key()] = fields[6] if len(fields) > 6 else ""
    return notes


def command_summary(args):
    done = read_results(args.results)
    notes = read_notes(getattr(args, "notes", None))
    per_file = {}
    for key, (status, _) in done.items():
        counts = per_file.setdefault(key[0], {"caught": 0, "timeout": 0, "survived": 0, "equivalent": 0,
                                              "unbuilt": 0, "stale": 0})
        if status == "survived" and key in notes:
            status = "equivalent"
        counts[status] = counts.get(status, 0) + 1
    total = {k: 0 for k in ("caught", "timeout", "survived", "equivalent", "unbuilt", "stale")}
    print(f"{'file':34} {'caught':>7} {'timeout':>7} {'survived':>8} {'equiv':>6} {'unbuilt':>7}  score")
    for file in sorted(per_file):
        c = per_file[file]
        for k in total:
            total[k] += c[k]
        print(_summary_line(file, c))
    print(_summary_line("all", total))
    survivors = [k for k, (s, _) in done.items() if s == "survived" and k not in notes]
    if survivors:
        print("\nsurvivors without a note:")
        for k in sorted(survivors):
            print("  " + Mutant(*k).row())


def _summary_line(name, c):
    killed = c["caught"] + c["timeout"]
    scored = killed + c["survived"]
    score = f"{100 * killed / scored:5.1f}%" if scored else "    -"
    return f"{name:34} {c['caught']:7} {c['timeout']:7} {c['survived']:8} {c['equivalent']:6} {c['unbuilt']:7}  " \
           f"{killed}/{scored} {score}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("list", help="write the mutants of some files, one per line")
    p.add_argument("--files", nargs="+", required=True)
    p.add_argument("--per-file", type=int, default=0, help="keep at most N per file (0: all)")
    p.add_argument("--seed", type=int, default=1)
    p = sub.add_parser("run", help="build and test each mutant not yet in the results")
    p.add_argument("--mutants", required=True)
    p.add_argument("--build", default="build-mut", help="directory of the scratch trees and builds")
    p.add_argument("--jobs", type=int, default=2, help="mutants tested side by side")
    p.add_argument("--build-jobs", type=int, default=2, help="ninja -j within each job")
    p.add_argument("--results", default=None, help="default: the mutant list with .results.tsv")
    p.add_argument("--notes", default=None, help="equivalent mutants, for the summary")
    p.add_argument("--timeout", type=float, default=0, help="seconds per mutant's tests (default from the baseline)")
    p.add_argument("--only", nargs="*", help="run only mutants of files under these prefixes")
    p.add_argument("--retry", nargs="*", help="run again the mutants with these statuses (survived, stale...)")
    p.add_argument("--configure", default="-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1",
                   help="cmake arguments for the scratch builds, as one string")
    p = sub.add_parser("summary", help="per file: caught of those that built")
    p.add_argument("--results", required=True)
    p.add_argument("--notes", default=None)
    args = parser.parse_args()
    if args.command == "run" and args.results is None:
        args.results = re.sub(r"\.tsv$", "", args.mutants) + ".results.tsv"
    {"list": command_list, "run": command_run, "summary": command_summary}[args.command](args)


if __name__ == "__main__":
    main()
