"""Runs the README's command-line examples, and those of every page in the
docs/ folder beside it, as a newcomer would type them.

    readme_examples.py README CLI_DIR

Every code block of a page that shows a `$ ` line naming hailstone-cli is
run, each command of it through bash in one shell per block (so that a file
one command writes is there for the next), in a scratch folder, with CLI_DIR
first on PATH. What follows a command in the block, up to the next `$ ` line,
is what it must print: its standard output and its standard error, each line
as shown, in the order shown within each stream. A last line printed without
a line break is compared as a terminal shows it, trailing blanks unseen.
Blocks with `$ ` lines that name no hailstone-cli are listed as not run. The
README must show at least one example; a page of docs/ may show none.
"""

import os
import re
import subprocess
import sys
import tempfile


def code_blocks(lines):
    """Yields (line number, lines) for each indented or fenced code block."""
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^(\s*)(```+|~~~+)", line)
        if fence:
            start = i + 1
            i += 1
            body = []
            while i < len(lines) and not lines[i].strip().startswith(fence.group(2)):
                body.append(lines[i][len(fence.group(1)):])
                i += 1
            yield start + 1, body
            i += 1
            previous_blank = False
            continue
        if previous_blank and line.startswith("    ") and line.strip():
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            yield start + 1, body
            previous_blank = True
            continue
        previous_blank = not line.strip()
        i += 1


def examples(body):
    """Splits a block into (command, expected lines); text before the first
    command is not part of any."""
    result = []
    i = 0
    while i < len(body):
        if not body[i].startswith("$ "):
            i += 1
            continue
        command = body[i][2:]
        while command.endswith("\\") and i + 1 < len(body):
            i += 1
            command += "\n" + body[i]
        i += 1
        expected = []
        while i < len(body) and not body[i].startswith("$ "):
            expected.append(body[i])
            i += 1
        result.append((command, expected))
    return result


def shown_lines(data):
    text = data.decode("utf-8", errors="replace")
    if not text:
        return []
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    else:
        lines[-1] = lines[-1].rstrip(" \t")
    return lines


def interleaves(expected, out, err):
    """Whether `expected` is `out` and `err` interleaved, each in its order."""
    n, m = len(out), len(err)
    if len(expected) != n + m:
        return False
    reach = [[False] * (m + 1) for _ in range(n + 1)]
    reach[0][0] = True
    for i in range(n + 1):
        for j in range(m + 1):
            if not reach[i][j]:
                continue
            k = i + j
            if k == len(expected):
                continue
            if i < n and out[i] == expected[k]:
                reach[i + 1][j] = True
            if j < m and err[j] == expected[k]:
                reach[i][j + 1] = True
    return reach[n][m]


def run_block(cases, cli_dir):
    with tempfile.TemporaryDirectory() as scratch:
        work = os.path.join(scratch, "work")
        captured = os.path.join(scratch, "captured")
        os.mkdir(work)
        os.mkdir(captured)
        script = []
        for k, (command, _) in enumerate(cases):
            script.append("{\n%s\n} >'%s/%d.out' 2>'%s/%d.err'\n" % (command, captured, k, captured, k))
        env = dict(os.environ)
        env["PATH"] = cli_dir + os.pathsep + env.get("PATH", "")
        env["LC_ALL"] = "C.UTF-8"
        subprocess.run(["bash", "-c", "".join(script)], cwd=work, env=env,
                       stdin=subprocess.DEVNULL, timeout=600, check=False)
        results = []
        for k in range(len(cases)):
            with open(os.path.join(captured, "%d.out" % k), "rb") as f:
                out = f.read()
            with open(os.path.join(captured, "%d.err" % k), "rb") as f:
                err = f.read()
            results.append((shown_lines(out), shown_lines(err)))
        return results


def pages(readme):
    """The README, then the docs/ pages beside it, each with the name it is
    reported by."""
    top = os.path.dirname(os.path.abspath(readme))
    found = [(readme, os.path.basename(readme))]
    docs = os.path.join(top, "docs")
    if os.path.isdir(docs):
        for entry in sorted(os.listdir(docs)):
            if entry.endswith(".md"):
                found.append((os.path.join(docs, entry), "docs/" + entry))
    return found


def run_page(path, name, cli_dir):
    """Runs one page's examples; returns (blocks run, passed, failed)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    passed = failed = 0
    blocks = 0
    for start, body in code_blocks(lines):
        cases = examples(body)
        if not cases:
            continue
        if not any(re.search(r"\bhailstone-cli\b", command) for command, _ in cases):
            print("%s:%d: not a hailstone-cli example, not run: $ %s"
                  % (name, start, cases[0][0].splitlines()[0]))
            continue
        blocks += 1
        for (command, expected), (out, err) in zip(cases, run_block(cases, cli_dir)):
            if interleaves(expected, out, err):
                passed += 1
                print("ok   %s:%d: $ %s" % (name, start, command))
            else:
                failed += 1
                print("FAIL %s:%d: $ %s" % (name, start, command))
                print("  the page shows:")
                for line in expected:
                    print("    " + line)
                print("  standard output:")
                for line in out:
                    print("    " + line)
                print("  standard error:")
                for line in err:
                    print("    " + line)
    return blocks, passed, failed


def main():
    readme, cli_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.access(os.path.join(cli_dir, "hailstone-cli"), os.X_OK):
        print("no hailstone-cli in %s" % cli_dir)
        return 1
    passed = failed = 0
    for k, (path, name) in enumerate(pages(readme)):
        blocks, page_passed, page_failed = run_page(path, name, cli_dir)
        passed += page_passed
        failed += page_failed
        if blocks == 0 and k == 0:
            print("%s shows no hailstone-cli example" % name)
            return 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
