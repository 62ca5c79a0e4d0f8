"""A run directory and a Slurm that is not there: stand-ins for sbatch,
squeue, scontrol, scancel and sacct that log what they are asked and answer
from files, and the hailstone-cli of the build."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SLURM = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPO = os.path.dirname(os.path.dirname(SLURM))
SUBMIT = os.path.join(SLURM, "submit")
MERGE_RUN = os.path.join(SLURM, "merge-run")

FAKES = {
    # Job ids from 100 up; refuses any request naming $FAKE/refuse's text.
    "sbatch": r"""
echo "$*" >>"$FAKE/sbatch.log"
if [ -s "$FAKE/refuse" ] && case " $* " in *"$(cat "$FAKE/refuse")"*) true ;; *) false ;; esac; then
  echo "sbatch: error: Batch job submission failed: Invalid partition name specified" >&2
  exit 1
fi
sleep "$(cat "$FAKE/delay" 2>/dev/null || echo 0)"
echo $(( $(wc -l <"$FAKE/sbatch.log") + 99 ))
""",
    "squeue": r"""
if [ -e "$FAKE/down" ]; then
  echo "squeue: error: Unable to contact slurm controller (connect failure)" >&2
  exit 1
fi
cat "$FAKE/queue" 2>/dev/null || true
""",
    "scontrol": r"""
[ -e "$FAKE/down" ] && exit 1
[ "$1 $2" = "show config" ] && cat "$FAKE/config" 2>/dev/null
exit 0
""",
    "scancel": 'echo "$*" >>"$FAKE/scancel.log"\n',
    "sacct": "exit 1\n",
}


def find_cli():
    cli = os.environ.get("HAILSTONE_CLI") or os.path.join(
        REPO, "build", "release", "cli", "hailstone-cli")
    return os.path.abspath(cli) if os.access(cli, os.X_OK) else None


class FakeSlurmCase(unittest.TestCase):
    """Each test has a fresh folder: bin/ (the stand-ins), fake/ (what they
    log and answer) and run/ for a run directory."""

    def setUp(self):
        self.cli = find_cli()
        if not self.cli:
            self.skipTest("no hailstone-cli built (build/release) and no HAILSTONE_CLI")
        self.root = tempfile.mkdtemp(prefix="hailstone-submit-")
        self.addCleanup(shutil.rmtree, self.root)
        self.fake = os.path.join(self.root, "fake")
        self.dir = os.path.join(self.root, "run")
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(self.fake)
        os.makedirs(bin_dir)
        for name, body in FAKES.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(path, 0o755)
        self.env = dict(os.environ, FAKE=self.fake, PYTHONDONTWRITEBYTECODE="1",
                        PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))

    def fake_file(self, name, text=""):
        with open(os.path.join(self.fake, name), "w") as f:
            f.write(text)

    def sbatch_calls(self):
        try:
            with open(os.path.join(self.fake, "sbatch.log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def submit(self, *args, **options):
        return subprocess.run([sys.executable, SUBMIT] + list(args), env=self.env,
                              capture_output=True, text=True, **options)

    def start_submit(self, *args):
        return subprocess.Popen([sys.executable, SUBMIT] + list(args), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def shard(self, mode, k, shards, low, high, limit=None, name=None):
        """Part k's line, as a task writes it into the run directory."""
        args = [self.cli, "--" + mode] + (["--step-limit", limit] if limit else [])
        line = subprocess.run(args + ["--shard", "%d/%d" % (k, shards), low, high],
                              capture_output=True, text=True).stdout
        self.write(name or "shard-%d.txt" % k, line)
        return line

    def write(self, name, text):
        os.makedirs(self.dir, exist_ok=True)
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)

    def read(self, name, directory=None):
        with open(os.path.join(directory or self.dir, name)) as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))
