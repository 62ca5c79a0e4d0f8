"""Joins the shard files of a run into result.txt, or into candidates.txt
where the check named N that did not fall within the step limit."""

import os
import shlex
import subprocess
import sys

from .manifest import BadManifest, Manifest
from .parts import PartSet

PREFIX = "merge.sbatch: "


def say(text):
    print(PREFIX + text, file=sys.stderr, flush=True)


def command(scripts, option, directory):
    """The submit command that resumes or shows this run, to be pasted."""
    submit = os.path.join(scripts, "submit") if scripts else "submit"
    return "%s %s %s" % (shlex.quote(submit), option, shlex.quote(directory))


def write_whole(path, text):
    """Written aside and renamed, so that a full disk leaves no piece that
    looks whole; raises OSError."""
    try:
        with open(path + ".part", "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(path + ".part", path)
    except OSError:
        try:
            os.unlink(path + ".part")
        except OSError:
            pass
        raise


def merge_run(directory):
    """The merge's exit status: 0 with result.txt, 1 with candidates.txt,
    2 for anything else (a part missing, copies that disagree, a write that
    failed)."""
    try:
        run = Manifest.read(directory)
    except BadManifest as error:
        say(str(error))
        return 2
    if run is None:
        say("%s holds no run.txt" % directory)
        return 2
    resume = "resume with: " + command(run.scripts, "--resume", directory)
    # Exactly the files of this run, named one by one: a missing one is then
    # an error of the merge rather than a quietly smaller glob, and the copy
    # of a part run twice cannot go missing unseen.
    names, missing = [], []
    for k in range(run.shards):
        copies = run.copies(k)
        if all(os.path.isfile(os.path.join(directory, name)) for name in copies):
            names += copies
        else:
            missing.append(k)
    if missing:
        parts = PartSet.of(missing)
        what = ("part %s is" if len(missing) == 1 else "parts %s are") % parts.text(", ")
        say("%s missing (no shard file, or a part run twice without its copy) of %d in %s; %s"
            % (what, run.shards, directory, resume))
        return 2
    # The names are the directory's own, so that every message names a file
    # whole however long the directory's path is.
    try:
        done = subprocess.run([run.cli, "--merge", "--"] + names, cwd=directory,
                              capture_output=True, text=True, errors="surrogateescape")
    except OSError as error:
        say("no result: cannot run %s (%s); %s" % (run.cli, error.strerror, resume))
        return 2
    sys.stderr.write(done.stderr)
    sys.stderr.flush()
    result = os.path.join(directory, "result.txt")
    candidates = os.path.join(directory, "candidates.txt")
    if done.returncode == 1:
        # Every part is there and good, and some named N that did not fall
        # below themselves within the step limit: the merge's list of them is
        # the run's outcome.
        try:
            write_whole(candidates, done.stderr)
        except OSError as error:
            say("no result: cannot write %s (%s); %s" % (candidates, error.strerror, resume))
            return 2
        say("no result: the N in %s did not fall below themselves within the step limit;"
            " a person must look at them" % candidates)
        return 1
    if done.returncode != 0:
        say("no result in %s; see the message above. A part whose copies disagree needs a look"
            " at both files (move the wrong one, or both, aside and resume); a missing or bad"
            " part: %s" % (directory, resume))
        return 2 if done.returncode < 0 else done.returncode
    try:
        write_whole(result, done.stdout)
    except OSError as error:
        say("no result: cannot write %s (%s); %s" % (result, error.strerror, resume))
        return 2
    return 0
