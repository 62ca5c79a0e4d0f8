"""Whether a file in a run directory is the shard line of its part."""

import os
import subprocess


def file_problem(run, cli, directory, name, k):
    """Why directory/name is not the line of part k of this run, or None.
    The line itself (its form, its check, its claims) is hailstone-cli's to
    judge; alone it can only fail for the other parts missing, and that
    message names no file."""
    path = os.path.join(directory, name)
    try:
        with open(path, "rb") as f:
            data = f.read(1 << 20)
    except OSError as error:
        return error.strerror
    if not data:
        return "empty"
    lines = [line for line in data.split(b"\n") if line]
    if len(lines) != 1:
        return "%d lines, not one" % len(lines)
    kind = run.mode[: -len("-records")] if run.mode.endswith("-records") else run.mode
    prefix = "hailstone-shard 1 %s %s..%s part %d/%d " % (kind, run.low, run.high, k, run.shards)
    text = lines[0].decode("utf-8", "replace")
    limit = " with a step limit of " + run.limit if run.limit else ""
    if not text.startswith(prefix):
        if prefix.startswith(text):
            return "cut short"
        return "not part %d/%d of %s %s..%s%s" % (k, run.shards, run.mode, run.low, run.high, limit)
    # The step limit follows the part's own range. Another run's line for
    # the same part is valid alone but would fail every merge.
    words = text[len(prefix):].split(" ")
    if (words[2] if len(words) > 2 and words[1] == "limit" else "") != run.limit:
        return "not part %d/%d of %s %s..%s%s: another step limit" % (
            k, run.shards, run.mode, run.low, run.high, limit)
    # Named as the directory's own, so that the message names it whole
    # however long the directory's path is.
    done = subprocess.run([cli, "--merge", "--", name], cwd=directory,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    # 1: a good line whose check named N that did not fall (a run of one part).
    if done.returncode in (0, 1):
        return None
    if done.returncode == 2 and name not in done.stderr:
        return None
    message = done.stderr.splitlines()[0] if done.stderr.strip() else "status %d" % done.returncode
    return message.removeprefix("hailstone-cli: ")
