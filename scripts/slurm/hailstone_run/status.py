"""`submit --status`: how far a run has got, from its files and Slurm."""

import glob
import os

from . import pace
from .manifest import DEFAULT_STEP_LIMIT
from .parts import PartSet, plural
from .shard_check import can_check, file_problem
from .slurm import Jobs

BAR = 40
RUNNING = ("RUNNING", "COMPLETING", "CONFIGURING")


class LazyLive:
    """Slurm is asked only where the files leave a question open, so that a
    finished run can be read without a controller."""

    def __init__(self, jobs):
        self.jobs = jobs
        self._live = None

    def get(self):
        if self._live is None:
            self._live = self.jobs.live()  # raises slurm.Unreachable
        return self._live


def newest_log(directory, k):
    logs = glob.glob(os.path.join(glob.escape(directory), "search-*_%d.log" % k))
    return os.path.basename(max(logs, key=os.path.getmtime)) if logs else ""


def report(run, cli, directory, resume_command, squeue_here):
    """The status lines, in order."""
    can_check(run, cli)
    jobs = Jobs(directory)
    live = LazyLive(jobs)
    done, running, queued, failed, missing, bad = [], [], [], [], [], []
    for k in range(run.shards):
        problem = None
        for name in run.copies(k):
            if not os.path.exists(os.path.join(directory, name)):
                problem = "absent"
            else:
                problem = file_problem(run, cli, directory, name, k)
            if problem:
                break
        if not problem:
            done.append(k)
        elif k in live.get():
            (running if live.get()[k] in RUNNING else queued).append(k)
        elif problem != "absent":
            bad.append("%d: %s" % (k, problem))
        elif glob.glob(os.path.join(glob.escape(directory), "search-*_%d.log" % k)):
            failed.append(k)
        else:
            missing.append(k)

    lines = []
    twice = ", parts %s twice" % run.twice.text() if run.twice else ""
    lines.append("run %s in %d parts%s (%s)" % (run.search, run.shards, twice, run.version))
    filled = len(done) * BAR // run.shards
    lines.append("[%s%s] %d of %d parts done (%d%%)" % (
        "#" * filled, "." * (BAR - filled), len(done), run.shards, len(done) * 100 // run.shards))
    line = "done %d, running %d, queued %d, failed %d" % (
        len(done), len(running), len(queued), len(failed))
    if failed:
        line += " (%s)" % plural(PartSet.of(failed))
    line += ", missing %d" % len(missing)
    if missing:
        line += " (%s)" % plural(PartSet.of(missing))
    if bad:
        line += ", bad %d" % len(bad)
    lines.append(line)
    lines += ["bad part " + b for b in bad]
    if failed:
        why = jobs.why_failed()
        for k in failed[:10]:
            log = newest_log(directory, k)
            lines.append("failed part %d: %s%s" % (
                k, why.get(k, "ended without a shard file"), ", log " + log if log else ""))
    if not squeue_here:
        lines.append("(no squeue on this host: parts still running show as failed or missing)")

    left = run.shards - len(done)
    result = os.path.join(directory, "result.txt")
    candidates = os.path.join(directory, "candidates.txt")
    if left == 0 and os.path.isfile(result):
        lines.append("result " + result)
    elif left == 0 and os.path.isfile(candidates):
        lines.append("no result: the N in %s did not fall below themselves within %s steps;"
                     " a person must look at them" % (candidates, run.limit or DEFAULT_STEP_LIMIT))
    elif left == 0:
        merge = live.get().get("merge")
        lines.append("every part is done; the merge " + (
            "is " + merge.lower() if merge
            else "has not written result.txt: %s merges" % resume_command))
    elif not running and not queued:
        lines.append("nothing is running or queued")
    else:
        estimate = pace.time_left(pace.part_times(directory), left, len(running))
        lines.append(estimate or "no estimate yet: no part has finished")
    if failed or missing or bad:
        if not live.get():
            lines.append("resume: " + resume_command)
        else:
            lines.append("once the run's jobs have ended, resume: " + resume_command)
    return lines
