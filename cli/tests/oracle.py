#!/usr/bin/env python3
"""Checks hailstone-cli --length and --sequence against Python's own integers.

Usage: oracle.py [--seed S] COMMAND...   (COMMAND runs hailstone-cli, e.g.
a path, or an emulator followed by one)

Random N of every size from 1 to 300 digits, and N around 2^32, 2^63, 2^64
and 2^128 where fixed-width arithmetic would wrap, each followed here step
by step with nothing but the rule.
"""

import random
import subprocess
import sys

# Windows allows 32767 characters on a command line; stay well below.
MAX_ARGUMENT_CHARS = 20000


def values(n):
    out = [n]
    while n > 1:
        n = 3 * n + 1 if n % 2 else n // 2
        out.append(n)
    return out


def spelled(n, k):
    """n with the stray signs and zeros that the tool must read past."""
    sign = "-" if n < 0 else "+" if k % 3 == 0 else ""
    return sign + ("00" if k % 5 == 0 else "") + str(abs(n))


def numbers(rng):
    found = [0, 1, 2, 3, -1, -(2**70), 27, 97, 871]
    for power in (32, 63, 64, 128):
        for delta in range(-3, 4):
            found.append(2**power + delta)
    for digits in range(1, 301):
        for _ in range(2):
            found.append(rng.randrange(10 ** (digits - 1) if digits > 1 else 1, 10**digits))
    return found


def run(command, args):
    done = subprocess.run(command + args, capture_output=True, text=True, check=False)
    if done.returncode != 0 or done.stderr:
        raise AssertionError(f"{args[:2]}...: status {done.returncode}, stderr {done.stderr!r}")
    return done.stdout.splitlines()


def main():
    args = sys.argv[1:]
    seed = 20261222
    if len(args) >= 2 and args[0] == "--seed":
        seed, args = int(args[1]), args[2:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    rng = random.Random(seed)
    passed = failed = 0

    pending = numbers(rng)
    while pending:
        batch, size = [], 0
        while pending and size + len(str(pending[0])) < MAX_ARGUMENT_CHARS:
            batch.append(pending.pop(0))
            size += len(str(batch[-1])) + 1
        texts = [spelled(n, k) for k, n in enumerate(batch)]
        got = run(args, ["--length", "--"] + texts)
        want = [f"{n} {len(values(n))}" for n in batch]
        if len(got) != len(want):
            print(f"FAIL --length gave {len(got)} lines for {len(want)} N", file=sys.stderr)
            failed += 1
            continue
        for g, w in zip(got, want):
            if g == w:
                passed += 1
            else:
                failed += 1
                print(f"FAIL --length: got {g[:80]!r}, want {w[:80]!r}", file=sys.stderr)

    sample = [2**32 - 1, 2**32 + 1, 2**63 + 1, 2**64 - 1, 2**64 + 3, 2**128 - 1, 2**128 + 1, 1, -5]
    sample += [rng.randrange(10 ** (d - 1), 10**d) for d in (1, 9, 19, 20, 39, 40, 100, 300)]
    for n in sample:
        got = run(args, ["--sequence", "--", str(n)])
        want = [str(v) for v in values(n)]
        if got == want:
            passed += 1
        else:
            failed += 1
            print(f"FAIL --sequence {n}: {len(got)} lines, want {len(want)}", file=sys.stderr)

    print(f"oracle (seed {seed}): {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
