"""Whether a file in a run directory is the shard line of its part: asked of
hailstone-cli, which alone knows the line's format."""

import subprocess


class CannotCheck(Exception):
    pass


def check_args(run, k, name):
    limit = ["--step-limit", run.limit] if run.limit else []
    return ["--check-shard", "%d/%d" % (k, run.shards), name, run.mode, run.low, run.high] + limit


def can_check(run, cli):
    """Raises CannotCheck where cli cannot judge this run's files (one older
    than --check-shard): every good file would look bad."""
    done = subprocess.run([cli, "--check"] + check_args(run, 0, "shard-0.txt"),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    if done.returncode != 0:
        raise CannotCheck("%s cannot check this run's shard files (%s); these scripts need a"
                          " hailstone-cli with --check-shard" % (
                              cli, done.stderr.strip().removeprefix("hailstone-cli: ")))


def file_problem(run, cli, directory, name, k):
    """Why directory/name is not the line of part k of this run (its search,
    its step limit, its check), or None. The name is the directory's own, so
    that the message names the file whole however long the path is."""
    done = subprocess.run([cli] + check_args(run, k, name), cwd=directory,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors="replace")
    if done.returncode == 0:
        return None
    lines = done.stderr.strip().splitlines()
    return lines[0].removeprefix("hailstone-cli: ") if lines else "status %d" % done.returncode
