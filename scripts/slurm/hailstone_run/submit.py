"""`submit`: queues a sharded search, resumes one that stopped short, and
tells how far one has got. See the head of the `submit` program."""

import argparse
import fcntl
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import time

from . import status
from .manifest import NAME as MANIFEST, DEFAULT_STEP_LIMIT, BadManifest, Manifest
from .merge import command, merge_run
from .parts import PartSet
from .shard_check import CannotCheck, can_check, file_problem
from .slurm import Jobs, QueueRefused, Queuer, Unreachable, max_array_size

USAGE = """submit [--twice PERCENT] [--step-limit STEPS] MODE M LOW HIGH DIR [CLI] [-- SBATCH_OPTION...]
       submit --resume DIR [CLI] [-- SBATCH_OPTION...]
       submit --status DIR"""
LOCK = "submit.lock"
# Slurm's own ceiling on MaxArraySize: a part past it can never be queued.
SLURM_ARRAY_CEILING = 4000001


class Refused(Exception):
    """A request refused with status 2 and this message."""


class Usage(Exception):
    pass


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Usage(message)


def parse(argv):
    """The request, with the sbatch options after -- apart."""
    dashes = "--" in argv
    if dashes:
        split = argv.index("--")
        argv, extra = argv[:split], argv[split + 1:]
    else:
        extra = []
    parser = Parser(prog="submit", usage=USAGE, add_help=False, allow_abbrev=False)
    parser.add_argument("--status", metavar="DIR")
    parser.add_argument("--resume", action="store_true")
    parser.add_argument("--twice", metavar="PERCENT")
    parser.add_argument("--step-limit", metavar="STEPS")
    parser.add_argument("operands", nargs="*")
    args = parser.parse_args(argv)
    args.extra = extra
    given = len(args.operands)
    if args.status is not None:
        if given or args.resume or args.twice or args.step_limit or dashes:
            raise Usage("--status takes one directory alone")
    elif args.resume:
        if args.twice is not None or args.step_limit is not None or given not in (1, 2):
            raise Usage("--resume takes DIR [CLI]")
    elif given not in (5, 6):
        raise Usage("MODE M LOW HIGH DIR [CLI]")
    if args.twice is not None and not re.fullmatch(r"[1-9][0-9]?|100", args.twice):
        raise Refused("--twice takes the share of parts to run twice, a percentage from 1 to"
                      " 100, not '%s'" % args.twice)
    # Its value is hailstone-cli's to judge, with the search.
    if args.step_limit is not None and not re.fullmatch(r"[0-9]+", args.step_limit):
        raise Refused("--step-limit takes a number of steps, not '%s'" % args.step_limit)
    return args


def canonical(digits):
    """Decimal digits without leading zeros, as the shard lines write them."""
    return digits.lstrip("0") or "0"


def here():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def resolve_cli(cli):
    if "/" in cli:
        if not (os.path.isfile(cli) and os.access(cli, os.X_OK)):
            raise Refused("'%s' is not an executable file" % cli)
        return os.path.abspath(cli)
    if not shutil.which(cli):
        raise Refused("no %s on this host's PATH: name the hailstone-cli to run (CLI)" % cli)
    return cli


def check_shards(shards):
    """Refused before any list of parts is made, however many are asked for."""
    if not re.fullmatch(r"[1-9][0-9]{0,8}", shards):
        raise Refused("the number of shards must be a positive integer, not '%s'" % shards)
    count = int(shards)
    if count > SLURM_ARRAY_CEILING - 1:
        raise Refused("%d shards are more than a Slurm job array can hold (at most %d)"
                      % (count, SLURM_ARRAY_CEILING - 1))
    # Every cluster takes 1000 (Slurm's default MaxArraySize is 1001).
    ceiling = max_array_size() if count > 1000 else None
    if ceiling is not None and count > ceiling - 1:
        raise Refused("%d shards are more than this cluster's job arrays hold (MaxArraySize %d:"
                      " at most %d parts)" % (count, ceiling, ceiling - 1))
    return count


def lock(directory):
    """Held until this process ends: two submits into one directory at once
    would both queue the same parts."""
    handle = open(os.path.join(directory, LOCK), "a")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        raise Refused("another submit is at work in %s; try again once it has finished"
                      % directory) from None
    return handle


class Aside:
    """Files moved out of the way, never deleted, under one time stamp."""

    def __init__(self, directory):
        self.directory = directory
        self.stamp = time.strftime("%Y%m%dT%H%M%SZ", time.gmtime())

    def move(self, name, stamped=True):
        folder = os.path.join(self.directory, "aside")
        os.makedirs(folder, exist_ok=True)
        target = name + "." + self.stamp if stamped else os.path.basename(name)
        os.replace(os.path.join(self.directory, name), os.path.join(folder, target))
        return "aside/" + target


def show_status(directory):
    if not os.path.isdir(directory):
        raise Refused("no directory %s" % directory)
    directory = os.path.abspath(directory)
    run = read_run(directory, "%s holds no run (%s is missing)" % (directory, MANIFEST))
    lines = status.report(run, resolve_cli(run.cli), directory, command(here(), "--resume", directory),
                          squeue_here=bool(shutil.which("squeue")))
    print("\n".join(lines))
    return 0


def read_run(directory, absent):
    try:
        run = Manifest.read(directory)
    except BadManifest as error:
        raise Refused(str(error)) from None
    if run is None:
        raise Refused(absent)
    return run


def submit(args):
    if args.resume:
        directory = args.operands[0]
        if not os.path.isdir(directory):
            raise Refused("no directory %s" % directory)
        old = read_run(directory, "%s holds no run to resume (%s is missing)"
                       % (directory, MANIFEST))
        mode, shards, low, high = old.mode, str(old.shards), old.low, old.high
        share, limit = old.share, old.limit
        cli = args.operands[1] if len(args.operands) > 1 else old.cli
        extra = args.extra or old.options
    else:
        mode, shards, low, high, directory = args.operands[:5]
        cli = args.operands[5] if len(args.operands) > 5 else "hailstone-cli"
        share, limit, extra = args.twice or "", args.step_limit or "", args.extra

    # Everything about the search itself is hailstone-cli's to judge, so that
    # these scripts know no mode or bound rule of their own.
    if not re.fullmatch(r"[a-z][a-z0-9-]*", mode):
        raise Refused("mode must be the name of a search that --shard splits (hailstone-cli"
                      " --MODE), not '%s'" % mode)
    count = check_shards(shards)
    cli = resolve_cli(cli)
    check = [cli, "--check", "--" + mode] + (["--step-limit", limit] if limit else [])
    if subprocess.run(check + ["--shard", "0/%d" % count, "--", low, high]).returncode != 0:
        return 2
    low, high = canonical(low), canonical(high)
    # The default limit is no limit to name: its lines are those of a run without one.
    limit = canonical(limit) if limit else ""
    if limit == DEFAULT_STEP_LIMIT:
        limit = ""
    can_check(Manifest(mode, low, high, count, limit=limit), cli)
    version = subprocess.run([cli, "--version"], stdout=subprocess.PIPE, text=True)
    if version.returncode != 0:
        raise Refused("%s --version failed" % cli)
    version = version.stdout.rstrip("\n")

    os.makedirs(directory, exist_ok=True)
    directory = os.path.abspath(directory)
    held = lock(directory)  # noqa: F841 (released when the process ends)
    run = Manifest(mode, low, high, count, share=share, limit=limit, cli=cli,
                   version=version, scripts=here(), options=extra)
    old = read_run(directory, "") if os.path.exists(os.path.join(directory, MANIFEST)) else None
    if old is not None and not args.resume and old.identity() != run.identity():
        raise Refused("%s holds another run (%s), not %s; use a new directory"
                      % (directory, old.describe(), run.describe()))
    if old is None:
        if args.resume:
            raise Refused("%s holds no run to resume (%s is missing)" % (directory, MANIFEST))
        for name in sorted(glob.glob(os.path.join(glob.escape(directory), "shard-*"))) + [
                os.path.join(directory, "result.txt")]:
            if os.path.exists(name):
                raise Refused("%s already holds results (%s) but no %s; use a new directory"
                              % (directory, os.path.basename(name), MANIFEST))
    else:
        if old.version != version:
            raise Refused("%s was run with %s, %s is %s: resume with the same hailstone-cli"
                          % (directory, old.version or "an unknown version", cli, version))
        run.twice, run.share = old.twice, old.share
        if not args.extra:
            run.options = old.options
        # A resume must not run a part twice at once, nor queue a merge beside one.
        live = Jobs(directory).live()
        if live:
            raise Refused("the run in %s still has jobs in the queue (%s); wait for them, or"
                          " scancel them, and resume then (status: %s)" % (
                              directory, Jobs(directory).ids(),
                              command(here(), "--status", directory)))

    if old is None:
        # The parts to run twice: a share of them, at random, chosen once per run.
        if share:
            wanted = (count * int(share) + 99) // 100
            run.twice = PartSet.of(sorted(random.sample(range(count), wanted)))
        todo = range(count)
    else:
        todo = set_aside(run, cli, directory)
    return queue(run, old, todo, directory)


def set_aside(run, cli, directory):
    """The parts to run again: every file checked, a bad one set aside."""
    aside = Aside(directory)
    todo = []
    for k in range(run.shards):
        redo = False
        for name in run.copies(k):
            if not os.path.exists(os.path.join(directory, name)):
                redo = True
                continue
            problem = file_problem(run, cli, directory, name, k)
            if problem:
                print("set aside %s (%s): %s" % (name, problem, aside.move(name)),
                      file=sys.stderr)
                redo = True
        if redo:
            # Both copies of a part run twice are made again together, on two
            # nodes; one left over goes aside rather than being overwritten.
            for name in run.copies(k):
                if os.path.exists(os.path.join(directory, name)):
                    aside.move(name)
            todo.append(k)
    # What tasks cut short left behind, out of the way.
    for path in glob.glob(os.path.join(glob.escape(directory), "shard-*.part")):
        aside.move(os.path.basename(path), stamped=False)
    return todo


def queue(run, old, todo, directory):
    here_ = here()
    result = os.path.join(directory, "result.txt")
    candidates = os.path.join(directory, "candidates.txt")
    if old is not None and not todo:
        run.write(directory)  # the hailstone-cli and options of this resume
        if os.path.isfile(result):
            print("complete: every part is there")
            print("result " + result)
            return 0
        if os.path.isfile(candidates):
            print("complete: every part is there; the N in %s did not fall below themselves"
                  " within %s steps" % (candidates, run.limit or DEFAULT_STEP_LIMIT),
                  file=sys.stderr)
            return 1
        merged = merge_run(directory)
        if merged != 0:
            return merged
        print("merged: every part was there")
        print("result " + result)
        return 0
    if old is not None:
        # A result from files now in doubt goes too.
        aside = Aside(directory)
        for name in ("result.txt", "candidates.txt"):
            if os.path.isfile(os.path.join(directory, name)):
                aside.move(name)

    run.write(directory)
    jobs = Jobs(directory)
    jobs_size = os.path.getsize(jobs.path) if os.path.exists(jobs.path) else None
    queuer = Queuer(jobs)
    # sbatch reads % in file names as a pattern; %% is a plain %.
    logs = directory.replace("%", "%%")
    # A task whose node fails goes back into the queue by itself.
    common = ["--requeue", "--chdir=" + directory, "--output=%s/search-%%A_%%a.log" % logs]
    limit = ["--step-limit", run.limit] if run.limit else []
    search = [run.mode, str(run.shards), run.low, run.high, directory, run.cli]
    singles = PartSet.of(k for k in todo if k not in run.twice)
    doubles = PartSet.of(k for k in todo if k in run.twice)
    lines, after = [], ""
    try:
        if singles:
            job = queuer.queue("search", singles.text(), ["--array=" + singles.text()] + common
                               + run.options + [here_ + "/search.sbatch"] + limit + search)
            lines.append("search %s parts %s" % (job, singles.text()))
            after += ":" + job
        if doubles:
            job = queuer.queue("twice", doubles.text(), [
                "--array=" + doubles.text(), "--nodes=2", "--ntasks=2", "--ntasks-per-node=1"]
                + common + run.options + [here_ + "/search.sbatch", "--twice"] + limit + search)
            lines.append("twice %s parts %s" % (job, doubles.text()))
            after += ":" + job
        job = queuer.queue("merge", "-", [
            "--dependency=afterok" + after, "--kill-on-invalid-dep=yes", "--chdir=" + directory,
            "--output=%s/merge-%%j.log" % logs, here_ + "/merge.sbatch", directory, here_])
    except QueueRefused:
        # Nothing of this submit stays behind: a new run leaves no run.txt, a
        # resume its run.txt as it was.
        if old is None:
            os.unlink(os.path.join(directory, MANIFEST))
        else:
            old.write(directory)
        if jobs_size is None:
            if os.path.exists(jobs.path):
                os.unlink(jobs.path)
        else:
            os.truncate(jobs.path, jobs_size)
        raise
    lines.append("merge " + job)
    lines.append("result " + result)
    lines.append("status " + command(here_, "--status", directory))
    lines.append("resume " + command(here_, "--resume", directory))
    print("\n".join(lines))
    return 0


def main(argv):
    try:
        args = parse(argv)
        if args.status is not None:
            return show_status(args.status)
        return submit(args)
    except Usage:
        print("usage: " + USAGE, file=sys.stderr)
        return 2
    except (Refused, QueueRefused, CannotCheck) as error:
        print("submit: %s" % error, file=sys.stderr)
        return 2
    except OSError as error:
        where = " " + error.filename if error.filename else ""
        print("submit: cannot use%s: %s" % (where, error.strerror or error), file=sys.stderr)
        return 2
    except Unreachable as error:
        print("submit: cannot reach Slurm, so what runs or waits is unknown (%s)" % error,
              file=sys.stderr)
        return 2
