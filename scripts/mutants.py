#!/usr/bin/env python3
"""Plants small faults in src/ and tool/, one at a time, and lists those the suite misses.

Each change is made in a scratch copy of the tree (one copy per worker, each with its own
build folder, so rebuilds are incremental): a comparison flipped or widened by one, an integer
constant off by one, an if or while condition forced true or false, or a one-line call or
statement removed. The scratch copy is rebuilt, the unit suite is run fail-fast, and when it
passes the end-to-end tests run too (for changes in src/). A change the suite does not notice
is a survivor, listed with its file and line. Changes that do not compile are counted apart;
a change whose tests run past the time limit counts as caught (a hang is noticed) and is
counted as timed out as well.

Comments, strings, character constants, preprocessor lines and static_asserts are never
changed; neither are numbers that give a type's size (CountedStr<40>, char name[13]).

    scripts/mutants.py --sample 40 --seed 7       # 40 changes drawn at random
    scripts/mutants.py --full                     # every change of every line
    scripts/mutants.py --full --one-per-line      # every line, its first change by priority
    scripts/mutants.py --list --files src/quiz/testrun.cpp   # the changes, nothing run

For the habit, not for CI: a full run takes a long while.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MUTATED_DIRS = ("src", "tool")
SOURCE_EXTS = (".cpp", ".h")
# Compiled into the test builds alone (the host-call tables that record and fail calls): a
# change there alters the tests' instruments, not the programs users get.
TEST_ONLY = ("src/platform/hostseam.", "src/formats/seams/", "tool/seams/")
# Copied into each scratch tree; build folders and the repository itself stay behind.
SKIP_COPY = {".git", "node_modules"}
SUITE = "testsuite/keldrix_suite"
E2E = "e2e/keldrix_e2e"
TARGETS = ["keldrix_suite", "keldrix", "keldrix_e2e"]
# The demo tests that the suite copies with init --demo, made from their sources by the tool:
# made once by the unchanged tree, since a change that makes the tool hang would hang the build.
PREPARE_TARGETS = TARGETS + ["demo"]
SHARDS = 4  # processes the unit suite is split over
KILLERS = 4  # tests that caught earlier changes of a file, tried first on the next ones

# Priority of the kinds for --one-per-line: the first kind a line has is the one planted.
KINDS = ["comparison", "condition", "constant", "statement"]

KEYWORDS = {
    "if", "else", "for", "while", "do", "switch", "case", "default", "return", "break",
    "continue", "goto", "throw", "try", "catch", "static_assert", "using", "namespace",
    "typedef", "template", "struct", "class", "enum", "union", "public", "private",
    "protected", "delete", "new", "co_return", "co_yield", "co_await",
}


@dataclass
class Mutant:
    path: str  # relative to the tree
    line: int  # 1-based
    kind: str
    start: int  # column span of the text replaced, 0-based, in the line
    end: int
    new: str
    old: str = ""
    number: int = 0
    carried: bool = False
    outcome: str = ""
    detail: str = ""
    seconds: float = 0.0

    def key(self):
        return (self.path, self.line, self.kind, self.old.strip(), self.new.strip())

    def describe(self):
        old = self.old.strip() or self.old
        new = self.new.strip() or "(removed)"
        return f"{self.path}:{self.line}: {self.kind}: {old} -> {new}"


# ---- Finding the code of each line -------------------------------------------------------


def code_masks(text):
    """For each line, the line with comments, string and character literals, preprocessor
    lines and static_asserts blanked out (replaced by spaces, other text kept in place)."""
    out = []
    i, n = 0, len(text)
    state = "code"  # code, block (comment), str, chr, raw
    raw_end = ""
    masked = []
    line_start = True
    in_pp = False
    while i < n:
        c = text[i]
        if c == "\n":
            masked.append("\n")
            if state == "code" and in_pp and not (masked[-2:-1] == ["\\"]):
                in_pp = False
            if state in ("str", "chr"):
                state = "code"
            i += 1
            line_start = True
            continue
        if state == "code":
            if line_start and c == "#" and "".join(masked).rsplit("\n", 1)[-1].strip() == "":
                in_pp = True
            line_start = line_start and c in " \t"
            if in_pp:
                # Keep a trailing backslash visible so that continuation is seen.
                masked.append("\\" if c == "\\" and text[i + 1 : i + 2] == "\n" else " ")
                i += 1
                continue
            if text.startswith("//", i):
                j = text.find("\n", i)
                j = n if j < 0 else j
                masked.append(" " * (j - i))
                i = j
                continue
            if text.startswith("/*", i):
                state = "block"
                masked.append("  ")
                i += 2
                continue
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                state = "raw"
                raw_end = ")" + m.group(1) + '"'
                masked.append('"' + " " * (len(m.group(0)) - 1))
                i += len(m.group(0))
                continue
            if c == '"':
                state = "str"
                masked.append('"')
                i += 1
                continue
            if c == "'" and not (i > 0 and text[i - 1].isalnum()):  # 1'000 digit separators
                state = "chr"
                masked.append("'")
                i += 1
                continue
            masked.append(c)
            i += 1
            continue
        if state == "block":
            if text.startswith("*/", i):
                state = "code"
                masked.append("  ")
                i += 2
            else:
                masked.append(" ")
                i += 1
            continue
        if state == "raw":
            if text.startswith(raw_end, i):
                state = "code"
                masked.append(" " * (len(raw_end) - 1) + '"')
                i += len(raw_end)
            else:
                masked.append(" ")
                i += 1
            continue
        # str or chr
        quote = '"' if state == "str" else "'"
        if c == "\\":
            masked.append("  " if i + 1 < n and text[i + 1] != "\n" else " ")
            i += 2 if i + 1 < n and text[i + 1] != "\n" else 1
            continue
        if c == quote:
            state = "code"
            masked.append(quote)
        else:
            masked.append(" ")
        i += 1
    out = "".join(masked).split("\n")
    # static_assert statements, which may run over several lines.
    k = 0
    while k < len(out):
        if re.search(r"\bstatic_assert\b", out[k]):
            depth, j = 0, k
            while j < len(out):
                depth += out[j].count("(") - out[j].count(")")
                ends = depth <= 0 and ";" in out[j]
                out[j] = " " * len(out[j])
                if ends:
                    break
                j += 1
            k = j
        k += 1
    return out


def matching_paren(code, open_at):
    depth = 0
    for j in range(open_at, len(code)):
        if code[j] == "(":
            depth += 1
        elif code[j] == ")":
            depth -= 1
            if depth == 0:
                return j
    return -1


COMPARISON = re.compile(r"(?<= )(<=|>=|==|!=|<|>)(?= )")
FLIP = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F]+|\d+)([uU]?[lL]{0,2}|[lL]{1,2}[uU]?)(?![\w.'])")
CONDITION = re.compile(r"\b(if|while)\s*\(")
# A declaration of an array: its sizes are not values the program computes with.
ARRAY_DECL = re.compile(
    r"^\s*(?:(?:static|const|constexpr|inline|extern|thread_local)\s+)*"
    r"[A-Za-z_][\w:]*(?:<[^;=]*>)?[\s*&]+[A-Za-z_]\w*\s*(?:\[[^\]]*\]\s*)+"
)
STATEMENT_START = re.compile(
    r"^\s*(?:\+\+|--)?[A-Za-z_]\w*(?:::[A-Za-z_]\w*)*\s*"
    r"(?:\(|\.|->|\[|=(?!=)|\+=|-=|\*=|/=|%=|\|=|&=|\^=|<<=|>>=|\+\+|--)"
)


def in_template_args(code, at):
    """True when the number at column at stands alone between < and > (a type's size)."""
    left = code[:at].rstrip()
    if not left.endswith("<"):
        return False
    return re.match(r"\s*\d+[uUlL]*\s*>", code[at:]) is not None or re.match(
        r"\s*0[xX][0-9a-fA-F]+\s*>", code[at:]
    ) is not None


def mutants_of_file(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    masks = code_masks(text)
    found = []
    prev_code = ""  # the last line with code, to tell where statements begin
    for idx, code in enumerate(masks):
        line = lines[idx]
        stripped = code.strip()
        if not stripped:
            continue
        lineno = idx + 1
        # Comparisons: clang-format puts spaces around binary operators, none inside <...>.
        for m in COMPARISON.finditer(code):
            op = m.group(1)
            found.append(Mutant(path, lineno, "comparison", m.start(), m.end(), FLIP[op]))
        # Conditions of if and while, when the whole condition is on this line.
        for m in CONDITION.finditer(code):
            open_at = m.end() - 1
            close = matching_paren(code, open_at)
            if close < 0 or not code[open_at + 1 : close].strip():
                continue
            inner = code[open_at + 1 : close]
            if ";" in inner or re.match(r"\s*(auto|const|int|uint\w*|bool|char)\b", inner):
                continue  # a declaration in the condition
            values = ["true", "false"] if m.group(1) == "if" else ["false"]
            if re.match(r"\s*(true|false)\s*$", inner):
                continue
            for v in values:
                found.append(Mutant(path, lineno, "condition", open_at + 1, close, v))
        # Integer constants.
        decl = ARRAY_DECL.match(code)
        for m in NUMBER.finditer(code):
            if in_template_args(code, m.start()):
                continue
            if decl and m.start() < decl.end() and code[: m.start()].rstrip().endswith("["):
                continue
            digits, suffix = m.group(1), m.group(2)
            value = int(digits, 16) if digits[:2] in ("0x", "0X") else int(digits, 10)
            if len(digits) > 1 and digits[0] == "0" and digits[:2] not in ("0x", "0X"):
                continue  # octal, rare enough to leave
            for v in (value + 1, value - 1):
                if v < 0:
                    continue
                new = (digits[:2] + format(v, "X")) if digits[:2] in ("0x", "0X") else str(v)
                found.append(Mutant(path, lineno, "constant", m.start(), m.end(), new + suffix))
        # A whole one-line statement: a call, an assignment, an increment.
        starts_statement = prev_code.endswith((";", "{", "}", ":", ")")) or re.search(
            r"\belse$", prev_code
        )
        first = re.match(r"\s*(?:\+\+|--)?([A-Za-z_]\w*)", code)
        if (
            starts_statement
            and stripped.endswith(";")
            and first
            and first.group(1) not in KEYWORDS
            and STATEMENT_START.match(code)
            and code.count("(") == code.count(")")
            and code.count("{") == code.count("}")
            and stripped.count(";") == 1
        ):
            begin = len(code) - len(code.lstrip())
            end = len(code.rstrip())
            found.append(Mutant(path, lineno, "statement", begin, end, ";"))
        prev_code = stripped
    for m in found:
        m.old = lines[m.line - 1][m.start : m.end]
    return found, lines


def all_sources(patterns):
    paths = []
    for d in MUTATED_DIRS:
        for base, dirs, files in os.walk(os.path.join(ROOT, d)):
            dirs.sort()
            for name in sorted(files):
                rel = os.path.relpath(os.path.join(base, name), ROOT)
                if name.endswith(SOURCE_EXTS) and not rel.startswith(TEST_ONLY):
                    paths.append(rel)
    if patterns:
        import fnmatch

        paths = [p for p in paths if any(fnmatch.fnmatch(p, pat) or p.startswith(pat.rstrip("/") + "/") for pat in patterns)]
    return paths


def changed_lines(commit, path):
    """The line numbers of path, as it is now, that differ from commit's version."""
    out = subprocess.run(["git", "diff", "-U0", commit, "--", path], cwd=ROOT,
                         capture_output=True, text=True, check=True).stdout
    lines = set()
    for m in re.finditer(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@", out, re.M):
        start, count = int(m.group(1)), int(m.group(2) or 1)
        lines.update(range(start, start + count))
    return lines


def choose(all_mutants, args):
    if args.one_per_line:
        best = {}
        for m in all_mutants:
            key = (m.path, m.line)
            if key not in best or KINDS.index(m.kind) < KINDS.index(best[key].kind):
                best[key] = m
        chosen = list(best.values())
    else:
        chosen = list(all_mutants)
    if not args.full:
        rnd = random.Random(args.seed)
        chosen = rnd.sample(chosen, min(args.sample, len(chosen)))
    chosen.sort(key=lambda m: (m.path, m.line, m.start, m.new))
    for i, m in enumerate(chosen, 1):
        m.number = i
    return chosen


# ---- Scratch trees ------------------------------------------------------------------------


# A planted fault can make a test write without end; each build and test may write files of
# this size at most (the suite's sparse files of 4 GiB included), so the disk never fills.
FILE_SIZE_LIMIT = 16 << 30


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def run(cmd, cwd, timeout=None):
    """Runs cmd; returns (code, output); code None when it ran past timeout (killed)."""
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace", start_new_session=True,
                         preexec_fn=limit_file_size)
    try:
        out, _ = p.communicate(timeout=timeout)
        return p.returncode, out
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        out, _ = p.communicate()
        return None, out or ""


class Worker:
    def __init__(self, base, index, jobs, cpu):
        self.cpu = cpu  # shared: builds, the work that keeps a core busy, at most this many
        self.dir = os.path.join(base, f"w{index}")
        self.build = os.path.join(self.dir, "build")
        self.jobs = jobs
        self.killers = {}

    def prepare(self, log):
        os.makedirs(self.dir, exist_ok=True)
        for name in os.listdir(ROOT):
            if name in SKIP_COPY or name.startswith("build"):
                continue
            src, dst = os.path.join(ROOT, name), os.path.join(self.dir, name)
            if os.path.isdir(src):
                # Refresh the tree, keeping the mtimes of unchanged files so builds stay
                # incremental from one run to the next.
                sync_tree(src, dst)
            else:
                sync_file(src, dst)
        # Warnings stay warnings here: a change that only draws a warning still runs.
        wpath = os.path.join(self.dir, "cmake", "Warnings.cmake")
        with open(wpath) as f:
            w = f.read()
        if "-Werror" in w:
            with open(wpath, "w") as f:
                f.write(w.replace(" -Werror", ""))
        if not os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
            # Ninja and lld where they are installed: quicker to find the one file to
            # rebuild and to link.
            cmd = ["cmake", "-S", ".", "-B", "build", "-DCMAKE_BUILD_TYPE=None",
                   "-DCMAKE_CXX_FLAGS=-O1 -DNDEBUG"]
            if shutil.which("ninja"):
                cmd += ["-G", "Ninja"]
            if shutil.which("ld.lld"):
                cmd += ["-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld"]
            code, out = run(cmd, self.dir)
            if code != 0:
                raise SystemExit(f"cmake failed in {self.dir}:\n{out}")
        code, out = self.compile(PREPARE_TARGETS)
        if code != 0:
            raise SystemExit(f"the unchanged tree does not build in {self.dir}:\n{out[-3000:]}")
        log(f"worker {self.dir} built")

    def compile(self, targets=TARGETS):
        if os.path.exists(os.path.join(self.build, "build.ninja")):
            cmd = ["ninja", "-C", "build", "-j", str(self.jobs)] + targets
        else:
            cmd = ["cmake", "--build", "build", "-j", str(self.jobs), "--target"] + targets
        with self.cpu:
            return run(cmd, self.dir)

    def suite(self, timeout, only=()):
        """The unit suite, fail-fast: the tests in only by themselves, or the whole suite in
        SHARDS processes at once (its tests mostly wait, on locks, clocks and terminals).
        (code, first failed test): code None when it ran past timeout."""
        cmd = [os.path.join(self.build, SUITE), "--gtest_fail_fast", "--gtest_brief=1"]
        if only:
            code, out = run(cmd + ["--gtest_filter=" + ":".join(only)], self.build, timeout)
            failed = re.findall(r"\[  FAILED  \] (\S+)", out)
            return code, failed[0] if failed else ""
        envs = [dict(os.environ, GTEST_TOTAL_SHARDS=str(SHARDS), GTEST_SHARD_INDEX=str(i))
                for i in range(SHARDS)]
        return self.together([cmd] * SHARDS, envs, timeout)

    def together(self, cmds, envs, timeout):
        """Runs the commands at once; the first that fails stops the others."""
        procs = [subprocess.Popen(c, cwd=self.build, env=e, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True, errors="replace",
                                  start_new_session=True, preexec_fn=limit_file_size)
                 for c, e in zip(cmds, envs)]
        outs = {p.pid: [] for p in procs}
        readers = [threading.Thread(target=lambda p=p: outs[p.pid].append(p.stdout.read()))
                   for p in procs]
        for t in readers:
            t.start()
        deadline = time.time() + timeout
        live = list(procs)
        try:
            while live:
                for p in list(live):
                    rc = p.poll()
                    if rc is None:
                        continue
                    live.remove(p)
                    if rc != 0:
                        readers[procs.index(p)].join(5)
                        text = "".join(outs[p.pid])
                        failed = re.findall(r"\[  FAILED  \] (\S+)", text)
                        return 1, failed[0] if failed else " ".join(p.args[1:2])
                if time.time() > deadline:
                    return None, "past the time limit"
                time.sleep(0.02)
            return 0, ""
        finally:
            # Whole process groups: a test's own children go too.
            for p in procs:
                try:
                    os.killpg(p.pid, 9)
                except (ProcessLookupError, PermissionError):
                    pass
            for p in procs:
                p.wait()
            for t in readers:
                t.join(5)

    def e2e(self, timeout):
        """The end-to-end tests, each in its own process, all at once, fail-fast."""
        binary = os.path.join(self.build, E2E)
        code, out = run([binary, "--gtest_list_tests"], self.build, 60)
        names, suite = [], ""
        for line in out.splitlines():
            if not line.startswith(" "):
                suite = line.strip()
            elif line.strip():
                names.append(suite + line.strip().split()[0])
        cmds = [[binary, "--gtest_brief=1", "--gtest_filter=" + n] for n in names]
        return self.together(cmds, [None] * len(cmds), timeout)


def sync_file(src, dst):
    if os.path.exists(dst):
        with open(src, "rb") as a, open(dst, "rb") as b:
            if a.read() == b.read():
                return
    # A fresh mtime: a copy left changed by a run that was stopped must be rebuilt, and the
    # original's older mtime would leave the changed object in place.
    shutil.copy(src, dst)


def sync_tree(src, dst):
    for base, dirs, files in os.walk(src):
        dirs[:] = [d for d in dirs if d not in SKIP_COPY]
        rel = os.path.relpath(base, src)
        target = os.path.join(dst, rel)
        os.makedirs(target, exist_ok=True)
        for name in files:
            sync_file(os.path.join(base, name), os.path.join(target, name))
    # Files gone from the tree go from the copy too.
    for base, dirs, files in os.walk(dst, topdown=False):
        rel = os.path.relpath(base, dst)
        for name in files:
            if not os.path.exists(os.path.join(src, rel, name)):
                os.remove(os.path.join(base, name))


# ---- Running -----------------------------------------------------------------------------


def reap(worker):
    """Ends what a change's tests left running from this worker's build: a test's child in a
    session of its own escapes the kill of the process group."""
    prefix = worker.build.encode() + b"/"
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if f.read().startswith(prefix):
                    os.kill(int(pid), 9)
        except OSError:
            pass


def plant(worker, m, original_lines, timeout):
    lines = list(original_lines)
    line = lines[m.line - 1]
    lines[m.line - 1] = line[: m.start] + m.new + line[m.end :]
    path = os.path.join(worker.dir, m.path)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    t0 = time.time()
    code, out = worker.compile()
    if code != 0:
        m.outcome, m.seconds = "not compiled", time.time() - t0
        return
    # The tests that caught the file's earlier changes are the likeliest to catch this one.
    killers = worker.killers.setdefault(m.path, [])
    code, failed = worker.suite(timeout, killers) if killers else (0, "")
    if code == 0:
        code, failed = worker.suite(timeout)
    if code is None:
        m.outcome, m.detail = "timed out", "unit suite"
    elif code != 0:
        m.outcome, m.detail = "caught", failed
    elif m.path.startswith("src/"):
        code, failed = worker.e2e(timeout + 60)
        if code is None:
            m.outcome, m.detail = "timed out", "end-to-end tests"
        elif code != 0:
            m.outcome, m.detail = "caught", failed
        else:
            m.outcome = "survived"
    else:
        m.outcome = "survived"
    if m.outcome == "caught" and failed and "." in failed and not failed.startswith("Program."):
        if failed in killers:
            killers.remove(failed)
        killers.insert(0, failed)
        del killers[KILLERS:]
    m.seconds = time.time() - t0
    reap(worker)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--sample", type=int, default=30, help="changes drawn at random (default 30)")
    ap.add_argument("--seed", type=int, default=1, help="seed of the draw (default 1)")
    ap.add_argument("--full", action="store_true", help="every change of every line")
    ap.add_argument("--one-per-line", action="store_true",
                    help="one change per line, the first of " + ", ".join(KINDS))
    ap.add_argument("--workers", type=int, default=4, help="scratch trees built in parallel")
    ap.add_argument("--jobs", type=int, default=1, help="build jobs per worker (default 1)")
    ap.add_argument("--builds", type=int, default=0,
                    help="builds at once, over all workers (default: one per worker); the "
                         "tests mostly wait, so more workers than cores keeps them busy")
    ap.add_argument("--timeout", type=float, default=0,
                    help="seconds for the unit suite per change (default: 10 x its plain run)")
    ap.add_argument("--files", nargs="*", default=[], help="only these files or folders")
    ap.add_argument("--list", action="store_true", help="list the changes, run nothing")
    ap.add_argument("--scratch", default=os.path.join(ROOT, "build-mutants"),
                    help="where the scratch trees live (default build-mutants/)")
    ap.add_argument("--report", default="", help="also write the summary to this file")
    ap.add_argument("--previous", default="",
                    help="results.json of an earlier run: changes it caught in files that "
                         "have not changed since are carried over, not run again")
    ap.add_argument("--carry-survivors", action="store_true",
                    help="with --previous, carry over its survivors in unchanged files too "
                         "(quicker, but blind to tests added since)")
    ap.add_argument("--changed-since", default="",
                    help="only the lines added or changed since this commit (git diff)")
    args = ap.parse_args()
    sources = {}
    everything = []
    for path in all_sources(args.files):
        found, lines = mutants_of_file(path)
        if args.changed_since:
            changed = changed_lines(args.changed_since, path)
            found = [m for m in found if m.line in changed]
        sources[path] = lines
        everything.extend(found)
    chosen = choose(everything, args)
    lines_total = len({(m.path, m.line) for m in everything})
    if args.list:
        for m in chosen:
            print(m.describe())
        print(f"{len(chosen)} changes on {lines_total} mutable lines in {len(sources)} files")
        return

    hashes = {p: hashlib.sha1("\n".join(l).encode()).hexdigest() for p, l in sources.items()}
    if args.previous:
        with open(args.previous) as f:
            before = {(r["path"], r["line"], r["kind"], r["old"].strip(), r["new"].strip()): r
                      for r in json.load(f)}
        for m in chosen:
            r = before.get(m.key())
            kept = ("caught", "timed out", "not compiled") + (
                ("survived",) if args.carry_survivors else ())
            if r and r["hash"] == hashes[m.path] and r["outcome"] in kept:
                m.outcome, m.detail, m.carried = r["outcome"], r["detail"], True
    to_run = [m for m in chosen if not m.carried]

    lock = threading.Lock()

    def log(msg):
        with lock:
            print(msg, flush=True)

    cpu = threading.BoundedSemaphore(args.builds or args.workers)
    workers = [Worker(args.scratch, i, args.jobs, cpu) for i in range(args.workers)]
    log(f"{len(to_run)} of {len(chosen)} changes to run "
        f"({len(everything)} possible on {lines_total} lines); "
        f"preparing {len(workers)} scratch trees in {args.scratch}")
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(lambda w: w.prepare(log), workers))
    t0 = time.time()
    code, out = workers[0].suite(600)
    if code != 0:
        raise SystemExit("the unit suite fails on the unchanged tree:\n" + out[-3000:])
    plain = time.time() - t0
    timeout = args.timeout or max(30.0, 10 * plain)
    log(f"unit suite on the unchanged tree: {plain:.1f} s; limit per change {timeout:.0f} s")

    # Changes of one file go to one worker in a row, so each build recompiles one file.
    by_file = {}
    for m in to_run:
        by_file.setdefault(m.path, []).append(m)
    chunks = []
    for path, ms in by_file.items():
        for i in range(0, len(ms), 12):
            chunks.append((path, ms[i : i + 12]))
    queue = list(chunks)
    done = [0]
    started = time.time()

    def work(worker):
        current = None
        while True:
            with lock:
                if not queue:
                    break
                path, ms = queue.pop(0)
            current = path
            try:
                for m in ms:
                    try:
                        plant(worker, m, sources[path], timeout)
                    except Exception as e:  # a fault of this script: say so, go on
                        m.outcome, m.detail = "error", repr(e)
                    with lock:
                        done[0] += 1
                        n = done[0]
                    eta = (time.time() - started) / n * (len(to_run) - n)
                    log(f"[{n}/{len(to_run)} {eta / 60:.0f} min left] {m.outcome:12} "
                        f"{m.seconds:4.1f}s {m.describe()}"
                        + (f"  ({m.detail})" if m.detail else ""))
            finally:
                with open(os.path.join(worker.dir, current), "w", encoding="utf-8") as f:
                    f.write("\n".join(sources[current]))

    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(work, workers))

    with open(os.path.join(args.scratch, "results.json"), "w") as f:
        json.dump([dict(path=m.path, line=m.line, kind=m.kind, start=m.start, end=m.end,
                        old=m.old, new=m.new, outcome=m.outcome, detail=m.detail,
                        hash=hashes[m.path]) for m in chosen], f, indent=0)
    count = lambda o: sum(1 for m in chosen if m.outcome == o)
    planted = len(chosen)
    caught, survived = count("caught"), count("survived")
    broken, timed = count("not compiled"), count("timed out")
    errors = count("error")
    minutes = (time.time() - started) / 60
    if not args.full:
        what = f"a sample of {planted}, seed {args.seed}"
    elif args.one_per_line:
        what = "every mutable line, one change each by priority " + " > ".join(KINDS)
    else:
        what = "every change of every line"
    report = [
        f"Changes planted in src/ and tool/: {planted} ({what}; {lines_total} mutable lines)",
        f"  caught:        {caught + timed} (of which timed out: {timed})",
        f"  survived:      {survived}",
        f"  not compiled:  {broken}",
        f"  not run (a fault of this script): {errors}" if errors else "",
        f"  carried over from {args.previous} (file unchanged"
        f"{', survivors too' if args.carry_survivors else ', caught there'}): "
        f"{sum(1 for m in chosen if m.carried)}" if args.previous else "",
        f"  time: {minutes:.1f} min with {len(workers)} workers",
        "Survivors:",
    ] + [f"  {m.describe()}" for m in chosen if m.outcome == "survived"]
    text = "\n".join(r for r in report if r)
    print("\n" + text)
    if args.report:
        with open(args.report, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
