"""What this run asks of Slurm, and what Slurm says of the run's jobs.
Every command is an argument list: no shell sees a directory's name."""

import os
import re
import shutil
import subprocess
import time

JOBS = "jobs.txt"  # "EPOCH KIND ID PARTS", one line per job this run queued


class Unreachable(Exception):
    """Slurm is there but does not answer: what runs cannot be told."""


class QueueRefused(Exception):
    pass


def _first_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[0] if lines else "no message"


class Jobs:
    """The jobs of the run in one directory."""

    def __init__(self, directory):
        self.directory = directory
        self.path = os.path.join(directory, JOBS)

    def entries(self):
        """(kind, id) of every job queued, oldest first."""
        try:
            with open(self.path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [tuple(words[1:3]) for words in map(str.split, lines) if len(words) >= 3]

    def ids(self):
        return ",".join(job_id for _, job_id in self.entries())

    def record(self, kind, job_id, parts):
        with open(self.path, "a", encoding="utf-8") as f:
            f.write("%d %s %s %s\n" % (time.time(), kind, job_id, parts))

    def live(self):
        """{part: state} of every task Slurm still holds, "merge" for the merge.
        Empty where the run queued nothing or this host has no squeue."""
        kinds = dict((job_id, kind) for kind, job_id in self.entries())
        if not kinds or not shutil.which("squeue"):
            return {}
        done = subprocess.run(["squeue", "-h", "-r", "-o", "%F %K %T"],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise Unreachable("squeue: " + _first_line(done.stderr))
        live = {}
        for words in map(str.split, done.stdout.splitlines()):
            if len(words) != 3:
                continue
            job_id, task, state = words
            kind = kinds.get(job_id)
            if kind in ("search", "twice") and task != "N/A":
                live[int(task)] = state
            elif kind == "merge":
                live["merge"] = state
        return live

    def why_failed(self):
        """{part: "STATE, exit code X:Y"} as Slurm still knows it: accounting
        where there is one, else the controller's memory of recent jobs."""
        why = {}
        if not shutil.which("scontrol"):
            return why
        for kind, job_id in self.entries():
            if kind not in ("search", "twice"):
                continue
            shown = subprocess.run(["scontrol", "-o", "show", "job", job_id],
                                   capture_output=True, text=True)
            for line in shown.stdout.splitlines() if shown.returncode == 0 else []:
                task = re.search(r"\bArrayTaskId=(\d+)", line)
                state = re.search(r"\bJobState=([A-Z_]+)", line)
                code = re.search(r" ExitCode=([0-9:]+)", line)
                if task:
                    why[int(task.group(1))] = "%s, exit code %s" % (
                        state.group(1) if state else "", code.group(1) if code else "")
            if not shutil.which("sacct"):
                continue
            accounted = subprocess.run(
                ["sacct", "-n", "-X", "-P", "-j", job_id, "-o", "JobID,State,ExitCode"],
                capture_output=True, text=True)
            for line in accounted.stdout.splitlines() if accounted.returncode == 0 else []:
                fields = line.split("|")
                if len(fields) == 3 and re.fullmatch(r"\d+_\d+", fields[0]):
                    why[int(fields[0].split("_")[1])] = "%s, exit code %s" % tuple(fields[1:])
        return why


def max_array_size():
    """The cluster's MaxArraySize, or None where it cannot be asked."""
    if not shutil.which("scontrol"):
        return None
    shown = subprocess.run(["scontrol", "show", "config"], capture_output=True, text=True)
    match = re.search(r"^MaxArraySize\s*=\s*(\d+)", shown.stdout, re.M)
    return int(match.group(1)) if shown.returncode == 0 and match else None


class Queuer:
    """Queues a run's jobs; if one is refused, cancels those before it, since
    a search whose merge cannot be queued only burns the cluster's time."""

    def __init__(self, jobs):
        self.jobs = jobs
        self.queued = []

    def queue(self, kind, parts, args):
        done = subprocess.run(["sbatch", "--parsable"] + args, stdout=subprocess.PIPE, text=True)
        job_id = done.stdout.strip().split(";")[0]
        if done.returncode != 0 or not job_id:
            self.cancel()
            cancelled = "; cancelled " + " ".join(self.queued) if self.queued else ""
            raise QueueRefused("could not queue the %s job%s" % (kind, cancelled))
        self.queued.append(job_id)
        self.jobs.record(kind, job_id, parts)
        return job_id

    def cancel(self):
        if self.queued:
            subprocess.run(["scancel"] + self.queued, stderr=subprocess.DEVNULL)
