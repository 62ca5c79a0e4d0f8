"""Sharded searches the ways docs/cluster.md shows, on a cluster of our own
(cluster.py): each merged answer against one plain run of the same search,
then what a long run meets: a lost node, a failing task, shard files
damaged on disk, a resume into another run's directory, a worker that
under-reports, the controller gone; and the GNU parallel lines.
run_cluster.py builds the cluster, runs every scenario whatever the others
do, and counts them.
"""

import glob
import hashlib
import os
import re
import shlex
import subprocess
import sys
import time
import unittest

import stand_ins
from cluster import wait_for

TESTS = os.path.dirname(os.path.abspath(__file__))
SLURM = os.path.dirname(TESTS)
SUBMIT = os.path.join(SLURM, "submit")
STARTED = time.monotonic()
LIVE_STATES = ("", "PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED",
               "RESIZING")


def say(text):
    print("test-slurm: [%d s] %s" % (time.monotonic() - STARTED, text), file=sys.stderr, flush=True)


def indented(text):
    return "".join("    " + line + "\n" for line in text.splitlines())


class Scenarios(unittest.TestCase):
    cli = None  # set by main
    cluster = None
    work = None
    runs = {}  # name -> (mode, low, high, merge job), queued together up front

    @classmethod
    def setUpClass(cls):
        # The plain runs share the cluster's CPUs; each scenario waits for its own.
        verify_wide = ("18446744073709051616", "18446744073710051616")
        verify_top = ("340282366920938463463374607431768111455",
                      "340282366920938463463374607431768211455")
        for name, options, mode, shards, low, high in [
            ("wide", [], "wide", 8, "1", "3000000"),
            ("records", ["--twice", "50"], "records", 4, "1", "1000000"),
            ("path-records", [], "path-records", 4, "1", "1000000"),
            ("verify", [], "verify", 4, "1", "1000000"),
            ("verify-2e64", [], "verify", 5) + verify_wide,
            ("verify-2e128", [], "verify", 3) + verify_top,
        ]:
            out = cls.submit_ok(*options, mode, str(shards), low, high, cls.path(name), cls.cli)
            cls.runs[name] = (mode, low, high, cls.merge_of(out), out)

    # ---- helpers -------------------------------------------------------
    @classmethod
    def path(cls, *names):
        return os.path.join(cls.work, *names)

    @classmethod
    def submit(cls, *args):
        return cls.cluster.on_cluster(SUBMIT, *args)

    @classmethod
    def submit_ok(cls, *args):
        done = cls.submit(*args)
        if done.returncode != 0:
            raise AssertionError("submit %s: status %d\n%s" % (
                shlex.join(args), done.returncode, indented(done.stderr)))
        return done.stdout

    @staticmethod
    def merge_of(out):
        ids = [line.split()[1] for line in out.splitlines() if line.startswith("merge ")]
        return ids[0] if ids else None

    def job_state(self, job):
        shown = self.cluster.on_cluster("scontrol", "show", "job", "-o", job).stdout
        match = re.search(r"JobState=([A-Z_]+)", shown)
        return match.group(1) if match else ""

    def wait_for_job(self, job, seconds=120):
        """How job ended: COMPLETED, FAILED, CANCELLED, ..."""
        deadline = time.monotonic() + seconds
        while True:
            state = self.job_state(job)
            if state not in LIVE_STATES:
                return state
            if time.monotonic() > deadline:
                return "TIMEOUT(%s)" % state
            time.sleep(0.3)

    def queue(self):
        # Array jobs by their own id: tasks get ids of their own as they start.
        return set(self.cluster.on_cluster("squeue", "-h", "-o", "%F").stdout.split())

    def queue_empty(self):
        return not self.queue()

    def expect(self, directory, mode, low, high):
        """The merged answer is one plain run's, byte for byte."""
        expected = subprocess.run([self.cli, "--" + mode, low, high], capture_output=True,
                                  text=True, check=True).stdout
        with open(os.path.join(directory, "expected.txt"), "w") as f:
            f.write(expected)
        result = os.path.join(directory, "result.txt")
        self.assertTrue(os.path.isfile(result), "no result in %s: %s" % (directory, os.listdir(directory)))
        with open(result) as f:
            self.assertEqual(f.read(), expected, "%s: %s %s %s differs from one run" % (directory, mode, low, high))

    def finished(self, name):
        """A plain run, waited for and checked."""
        mode, low, high, merge, _ = self.runs[name]
        state = self.wait_for_job(merge)
        self.assertEqual(state, "COMPLETED", "%s merge job %s" % (name, merge))
        self.expect(self.path(name), mode, low, high)
        return self.path(name)

    def refused(self, *args):
        done = self.submit(*args)
        self.assertEqual((done.returncode, done.stdout), (2, ""),
                         "submit %s: not refused with status 2 and a message alone" % shlex.join(args))
        self.assertTrue(done.stderr, "submit %s: refused without a word" % shlex.join(args))
        return done.stderr

    # ---- scenarios -----------------------------------------------------
    def test_bad_requests_are_refused_before_anything_is_queued(self):
        bad, used = self.path("bad"), self.path("used")
        os.makedirs(used, exist_ok=True)
        open(os.path.join(used, "result.txt"), "w").close()
        before = self.queue()
        requests = [
            "sideways 4 1 100 BAD", "wide 0 1 100 BAD", "wide x 1 100 BAD", "wide 4 0 100 BAD",
            "wide 4 1 18446744073709551616 BAD", "wide 4 -5 100 BAD", "wide 4 100 99 BAD",
            "records 5 1 4 BAD", "wide 4 18446744073709551613 18446744073709551615 BAD",
            "verify 4 1 340282366920938463463374607431768211456 BAD",
            "verify 4 340282366920938463463374607431768211453 340282366920938463463374607431768211455 BAD",
            "wide 4 1 100 USED", "wide 4 1 100 BAD NOCLI", "wide 4 1 100", "wide 100000000 1 10000000000 BAD",
            "--twice 0 wide 4 1 100 BAD", "--twice 101 wide 4 1 100 BAD", "--twice x wide 4 1 100 BAD",
            "--resume USED", "--resume NOWHERE", "--status USED",
            "--step-limit 0 verify 4 1 100 BAD", "--step-limit x verify 4 1 100 BAD",
            "--step-limit 100 wide 4 1 100 BAD", "--step-limit",
            # Slurm's own refusal: nothing of the run stays behind.
            "wide 4 1 100 BAD CLI -- --partition=no-such-partition",
        ]
        names = {"BAD": bad, "USED": used, "NOCLI": self.path("no-such-cli"),
                 "NOWHERE": self.path("nowhere"), "CLI": self.cli}
        for request in requests:
            with self.subTest(request=request):
                self.refused(*[names.get(word, word) for word in request.split()])
        self.assertEqual(self.queue() - before, set(), "a refused request queued a job")
        self.assertFalse(os.path.exists(os.path.join(bad, "run.txt")), "a refused request wrote a manifest")
        say("%d bad requests refused, nothing queued" % len(requests))

    def test_a_task_whose_write_fails_leaves_no_shard_file(self):
        # As Slurm would run it, with a hailstone-cli that stops after half its
        # line (a full disk).
        full = self.path("full")
        os.mkdir(full)
        cli = stand_ins.full(self.path("full-cli"), self.cli)
        done = subprocess.run([os.path.join(SLURM, "search.sbatch"), "wide", "4", "1", "100", full, cli],
                              env=dict(os.environ, SLURM_ARRAY_TASK_ID="2"), capture_output=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(full, "shard-2.txt")))
        self.assertEqual(len(glob.glob(glob.escape(full) + "/shard-2.txt.*.part")), 1, os.listdir(full))

    def test_plain_runs_merge_to_one_runs_answer(self):
        for name in self.runs:
            with self.subTest(run=name):
                directory = self.finished(name)
                with open(os.path.join(directory, "result.txt")) as f:
                    say("Slurm %s: %s" % (" ".join(self.runs[name][:3]), f.read().splitlines()[-1]))
        self.assertRegex(self.runs["records"][4], r"(?m)^twice ", "records --twice 50 queued no part twice")
        self.assertTrue(glob.glob(self.path("records", "shard-*.copy.txt")), "records --twice 50 wrote no copy")

    def test_a_check_with_undecided_n_ends_in_candidates(self):
        # Every part is done and good; the run ends with the merge's list of
        # those N (the one run's own words) and no result, a resume says so
        # again, and another limit is another run.
        directory = self.path("verify-limit")
        out = self.submit_ok("--step-limit", "100", "verify", "3", "1", "100000", directory, self.cli)
        self.assertEqual(self.wait_for_job(self.merge_of(out)), "FAILED")
        one = subprocess.run([self.cli, "--verify", "--step-limit", "100", "1", "100000"],
                             capture_output=True, text=True)
        self.assertEqual(one.returncode, 1)
        self.assertFalse(os.path.exists(os.path.join(directory, "result.txt")))
        with open(os.path.join(directory, "candidates.txt")) as f:
            self.assertEqual(f.read(), one.stderr)
        status = self.submit_ok("--status", directory)
        self.assertIn("3 of 3 parts done", status)
        self.assertRegex(status, r"(?m)^no result: the N in %s/candidates.txt" % re.escape(directory))
        resumed = self.submit("--resume", directory)
        self.assertEqual(resumed.returncode, 1, resumed.stderr)
        self.assertIn("candidates.txt did not fall below themselves within 100 steps", resumed.stderr)
        other = self.refused("--step-limit", "200", "verify", "3", "1", "100000", directory, self.cli)
        self.assertIn("a step limit of 100), not verify 1 100000 in 3 parts, a step limit of 200", other)
        say("Slurm verify --step-limit 100 1 100000: %d lines of undecided N, as one run names them"
            % len(one.stderr.splitlines()))

    def test_a_finished_run_resumes_as_finished(self):
        # Path records' lines name their kind "path": a resume finds every part good.
        path_records = self.finished("path-records")
        out = self.submit_ok("--resume", path_records)
        self.assertIn("result %s/result.txt\n" % path_records, out)
        self.assertIsNone(self.merge_of(out))
        wide = self.finished("wide")
        status = self.submit_ok("--status", wide)
        self.assertIn("8 of 8 parts done (100%)", status)
        self.assertRegex(status, r"(?m)^result %s/result.txt$" % re.escape(wide))
        say("status of a finished run:\n" + indented(status).rstrip())
        # Every part there but no result merges at once; complete only says where.
        os.rename(os.path.join(wide, "result.txt"), os.path.join(wide, "result.first"))
        out = self.submit_ok("--resume", wide)
        self.assertTrue(out.startswith("merged") and self.merge_of(out) is None, out)
        with open(os.path.join(wide, "result.txt")) as a, open(os.path.join(wide, "result.first")) as b:
            self.assertEqual(a.read(), b.read(), "the merge of a resume differs from the merge job's")
        jobs = open(os.path.join(wide, "jobs.txt")).read()
        out = self.submit_ok("--resume", wide)
        self.assertTrue(out.startswith("complete: every part is there\n") and self.merge_of(out) is None, out)
        self.assertEqual(open(os.path.join(wide, "jobs.txt")).read(), jobs)

    def test_damaged_shard_files_are_set_aside_and_run_again(self):
        wide = self.finished("wide")
        good = ["shard-%d.txt" % k for k in (0, 1, 3, 4, 6, 7)]

        def sums():
            return [hashlib.md5(open(os.path.join(wide, name), "rb").read()).hexdigest() for name in good]
        before = sums()
        cut = os.path.join(wide, "shard-2.txt")
        data = open(cut, "rb").read()
        with open(cut, "wb") as f:
            f.write(data[:40])
        edited = os.path.join(wide, "shard-5.txt")
        text = open(edited).read()
        with open(edited, "w") as f:
            f.write(re.sub(r" largest (\d+) ", r" largest 9\1 ", text))
        done = self.submit("--resume", wide)
        self.assertEqual(done.returncode, 0, done.stderr)
        say("resume after damage:\n" + indented(done.stderr + done.stdout).rstrip())
        self.assertRegex(done.stdout, r"(?m)^search \d+ parts 2,5$")
        self.assertEqual(self.wait_for_job(self.merge_of(done.stdout)), "COMPLETED")
        self.expect(wide, "wide", "1", "3000000")
        self.assertEqual(sums(), before, "resume touched a good shard file")
        self.assertEqual(len(glob.glob(glob.escape(wide) + "/aside/shard-[25].txt.*")), 2)

    def test_another_search_into_a_runs_directory_is_refused(self):
        wide = self.finished("wide")

        def listing():
            return sorted((p, os.path.getsize(p), os.path.getmtime(p))
                          for p in glob.glob(glob.escape(wide) + "/**", recursive=True))
        before = self.queue(), listing()
        message = self.refused("records", "4", "1", "1000000", wide, self.cli)
        self.assertIn("holds another run", message)
        self.assertEqual((self.queue(), listing()), before, "a refused resume changed the directory or queued a job")

    def test_a_failing_task_holds_the_merge_back_and_one_resume_finishes(self):
        flag = self.path("flaky-on")
        open(flag, "w").close()
        cli = self.flaky_cli()
        directory = self.path("flaky run")
        out = self.submit_ok("wide", "4", "1", "100000", directory, cli)
        self.assertEqual(self.wait_for_job(self.merge_of(out)), "CANCELLED")
        search = out.split()[1]
        self.assertTrue(wait_for(30, lambda: search not in " ".join(self.queue())), "the flaky run's tasks did not end")
        self.assertFalse(os.path.exists(os.path.join(directory, "result.txt")), "a merge ran although a task failed")
        status = self.submit_ok("--status", directory)
        self.assertIn("failed 1 (part 1)", status)
        self.assertIn("resume: ", status)
        os.unlink(flag)
        out = self.submit_ok("--resume", directory)
        self.assertRegex(out, r"(?m)^search \d+ parts 1$")
        self.assertEqual(self.wait_for_job(self.merge_of(out)), "COMPLETED")
        self.expect(directory, "wide", "1", "100000")

    def flaky_cli(self):
        """A hailstone-cli that fails part 1 of 4 while flaky-on exists."""
        return stand_ins.flaky(self.path("flaky-cli"), self.cli, self.path("flaky-on"))

    def test_a_node_lost_mid_array(self):
        # Tasks that write half their line, wait, then the rest: a node lost
        # in between must leave no shard file behind.
        cli = stand_ins.slow(self.path("slow-cli"), self.cli)
        directory = self.path("lost")
        out = self.submit_ok("wide", "9", "1", "900000", directory, cli)
        search, merge, victim = out.split()[1], self.merge_of(out), "c2"
        lost = []

        def half_written():
            running = self.cluster.on_cluster("squeue", "-h", "-j", search, "-w", victim, "-t",
                                              "RUNNING", "-o", "%K").stdout.split()
            lost[:] = sorted(int(k) for k in running)
            return bool(lost) and all(
                any(os.path.getsize(p) for p in glob.glob(
                    glob.escape(directory) + "/shard-%d.txt.%s.*.part" % (k, victim))) for k in lost)
        self.assertTrue(wait_for(60, half_written), "no task of the run was writing on " + victim)
        pids = self.cluster.kill_host(victim)
        say("killed %s (slurmd and its job steps: pids %s) while it ran parts %s" % (
            victim, " ".join(map(str, pids)), " ".join(map(str, lost))))
        for k in lost:
            self.assertFalse(os.path.exists(os.path.join(directory, "shard-%d.txt" % k)),
                             "part %d, killed half way, left a shard file" % k)
        say("status:\n" + indented(self.submit("--status", directory).stdout).rstrip())
        self.assertIn("still has jobs", self.refused("--resume", directory))
        state, how = self.wait_for_job(merge, 150), "by requeue"
        if state != "COMPLETED":
            self.assertTrue(wait_for(60, self.queue_empty), "the lost node's run neither finished nor ended: " + state)
            out = self.submit_ok("--resume", directory)
            self.assertEqual(self.wait_for_job(self.merge_of(out)), "COMPLETED")
            how = "by one resume"
        self.expect(directory, "wide", "1", "900000")
        say("lost %s mid-array: the run finished on the other nodes %s" % (victim, how))

    def test_every_part_twice_with_one_node_under_reporting(self):
        # The wrong hailstone-cli, on c1 only, claims the last N of its part,
        # with its true cycle length and a valid check, in place of the part's
        # answer.
        sabotaged = self.path("sabotaged")
        cli = stand_ins.wrong(self.path("wrong-cli"), self.cli, sabotaged)
        directory = self.path("twice")
        out = self.submit_ok("--twice", "100", "wide", "6", "1", "600000", directory, cli)
        self.assertEqual(self.wait_for_job(self.merge_of(out)), "FAILED")
        self.assertTrue(os.path.exists(sabotaged), "no part ran on the under-reporting node")
        self.assertFalse(os.path.exists(os.path.join(directory, "result.txt")))
        wrong = set(int(k) for k in open(sabotaged).read().split())
        logs = "".join(open(p).read() for p in glob.glob(glob.escape(directory) + "/merge-*.log"))
        self.assertIn("merge.sbatch: no result", logs)
        for k in range(6):
            named = "shard-%d.copy.txt" % k in logs and "shard-%d.txt" % k in logs
            self.assertEqual(named, k in wrong, "part %d: under-reported %s, named %s:\n%s" % (
                k, k in wrong, named, indented(logs)))
        say("every part twice, c1 under-reporting parts %s: the merge named them, no result"
            % " ".join(map(str, sorted(wrong))))

    def test_gnu_parallel_lines(self):
        # docs/cluster.md's lines, run here: on one machine, the lines
        # straight into the merge; then one file per part, a job log, a
        # failing part, --resume-failed, and a second copy of every part.
        jobs = str(os.cpu_count())
        for mode, shards, low, high in [("wide", 8, "1", "3000000"), ("records", 4, "1", "1000000")]:
            with self.subTest(mode=mode):
                lines = subprocess.run(["parallel", "-j", jobs, self.cli, "--" + mode, "--threads", "1",
                                        "--shard", "{}/%d" % shards, low, high, ":::"]
                                       + [str(k) for k in range(shards)], capture_output=True, check=True)
                merged = subprocess.run([self.cli, "--merge"], input=lines.stdout, capture_output=True, check=True)
                one = subprocess.run([self.cli, "--" + mode, low, high], capture_output=True, check=True)
                self.assertEqual(merged.stdout, one.stdout)
        directory = self.path("parallel")
        os.mkdir(directory)
        open(self.path("flaky-on"), "w").close()
        line = ("%s --wide --threads 1 --shard {}/4 1 100000 > shard-{}.part && mv shard-{}.part shard-{}.txt"
                % shlex.quote(self.flaky_cli()))
        parts = [":::", "0", "1", "2", "3"]

        def in_dir(*args):
            return subprocess.run(list(args), cwd=directory, capture_output=True, text=True)
        self.assertEqual(in_dir("parallel", "--joblog", "jobs.log", "-j", jobs, line, *parts).returncode, 1)
        merge = in_dir(self.cli, "--merge", *sorted(glob.glob(glob.escape(directory) + "/shard-*.txt")))
        self.assertEqual(merge.returncode, 2)
        self.assertIn("missing", merge.stderr)
        os.unlink(self.path("flaky-on"))
        self.assertEqual(in_dir("parallel", "--resume-failed", "--joblog", "jobs.log", "-j", jobs, line,
                                *parts).returncode, 0)
        copies = ("%s --wide --threads 1 --shard {}/4 1 100000 > shard-{}.copy.part && mv shard-{}.copy.part"
                  " shard-{}.copy.txt" % shlex.quote(self.cli))
        self.assertEqual(in_dir("parallel", "--joblog", "copies.log", "-j", jobs, copies, *parts).returncode, 0)
        for pattern in ("shard-?.txt", "shard-*.txt"):
            merged = in_dir(self.cli, "--merge", *sorted(glob.glob(glob.escape(directory) + "/" + pattern)))
            self.assertEqual(merged.returncode, 0, merged.stderr)
            with open(os.path.join(directory, "result.txt"), "w") as f:
                f.write(merged.stdout)
            self.expect(directory, "wide", "1", "100000")

    def test_the_status_without_a_controller_says_so(self):
        # Last: the controller goes, and what runs can no longer be told.
        directory = self.path("unreachable")
        self.submit_ok("wide", "4", "1", "100000000", directory, self.cli)
        self.cluster.stop(self.cluster.slurmctld)
        done = self.submit("--status", directory)
        self.assertEqual((done.returncode, done.stdout), (2, ""), done.stdout)
        self.assertIn("cannot reach Slurm", done.stderr)
        say("the status with the controller gone: " + done.stderr.strip())
