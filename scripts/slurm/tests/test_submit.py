"""submit and merge-run against a Slurm that is not there (see fake_slurm)."""

import os
import resource
import subprocess
import sys
import time
import unittest

from hailstone_run.parts import PartSet

from .fake_slurm import MERGE_RUN, FakeSlurmCase


class QueueTest(FakeSlurmCase):
    def test_a_new_run_queues_its_parts_then_the_merge(self):
        # A name no shell may read: it reaches sbatch as one argument.
        self.dir = os.path.join(self.root, "a run $(touch x); 100%")
        done = self.submit("--twice", "50", "wide", "4", "1", "100000", self.dir, self.cli)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        search, twice = lines[0].split(), lines[1].split()
        self.assertEqual((search[0], search[2], twice[0], twice[2]), ("search", "parts", "twice", "parts"))
        # Half the parts twice, every part in one array or the other.
        singles, doubles = PartSet.parse(search[3]), PartSet.parse(twice[3])
        self.assertEqual(len(doubles), 2)
        self.assertEqual(sorted(list(singles) + list(doubles)), [0, 1, 2, 3])
        self.assertIn("twice " + twice[3] + "\n", self.read("run.txt"))
        self.assertEqual(lines[2:4], ["merge 102", "result %s/result.txt" % self.dir])
        self.assertTrue(lines[4].startswith("status ") and lines[5].startswith("resume "))
        calls = self.sbatch_calls()
        self.assertEqual(len(calls), 3)
        self.assertIn("--chdir=%s " % self.dir, calls[0])
        self.assertIn("--output=%s/search-%%A_%%a.log" % self.dir.replace("%", "%%"), calls[0])
        self.assertIn("--dependency=afterok:100:101", calls[2])
        self.assertFalse(os.path.exists(os.path.join(self.root, "x")))
        manifest = self.read("run.txt")
        self.assertIn("search wide 1 100000\nshards 4\nshare 50\n", manifest)
        self.assertEqual(len(self.read("jobs.txt").splitlines()), 3)

    def test_a_refused_job_leaves_nothing_behind(self):
        self.fake_file("refuse", "merge.sbatch")
        done = self.submit("wide", "4", "1", "100000", self.dir, self.cli)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, "")
        self.assertIn("submit: could not queue the merge job; cancelled 100", done.stderr)
        self.assertEqual(self.read("scancel.log", self.fake), "100\n")
        self.assertFalse(self.exists("run.txt") or self.exists("jobs.txt"))
        # Once the cluster takes it, the same request starts afresh.
        self.fake_file("refuse")
        self.assertEqual(self.submit("wide", "4", "1", "100000", self.dir, self.cli).returncode, 0)

    def test_a_refused_resume_keeps_the_run_as_it_was(self):
        self.submit("wide", "2", "1", "1000", self.dir, self.cli, "--", "--partition=a")
        self.shard("wide", 0, 2, "1", "1000")
        before = self.read("run.txt")
        jobs = self.read("jobs.txt")
        self.fake_file("refuse", "--partition=b")
        done = self.submit("--resume", self.dir, "--", "--partition=b")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(self.read("run.txt"), before)
        self.assertEqual(self.read("jobs.txt"), jobs)

    def test_two_submits_at_once_queue_one_run(self):
        self.fake_file("delay", "1")
        first = self.start_submit("wide", "4", "1", "100000", self.dir, self.cli)
        time.sleep(0.5)
        second = self.start_submit("wide", "4", "1", "100000", self.dir, self.cli)
        outcomes = sorted((p.wait(30),) + p.communicate() for p in (first, second))
        self.assertEqual([status for status, _, _ in outcomes], [0, 2])
        self.assertIn("another submit is at work in " + self.dir, outcomes[1][2])
        self.assertEqual(len(self.sbatch_calls()), 2)

    def test_part_counts_no_job_array_can_hold(self):
        done = self.submit("wide", "100000000", "1", "1000000000000", self.dir, self.cli)
        self.assertEqual(done.returncode, 2)
        self.assertIn("more than a Slurm job array can hold (at most 4000000)", done.stderr)
        self.assertFalse(os.path.exists(self.dir))
        self.fake_file("config", "MaxArraySize            = 1001\n")
        done = self.submit("wide", "5000", "1", "1000000000", self.dir, self.cli)
        self.assertEqual(done.returncode, 2)
        self.assertIn("MaxArraySize 1001: at most 1000 parts", done.stderr)
        self.assertEqual(self.sbatch_calls(), [])

    def test_the_most_parts_a_cluster_takes_cost_little_memory(self):
        self.fake_file("config", "MaxArraySize = 4000001\n")
        gigabyte = 1 << 30
        done = self.submit("wide", "4000000", "1", "1000000000000", self.dir, self.cli,
                           preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (gigabyte,) * 2))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[0], "search 100 parts 0-3999999")


class ResumeTest(FakeSlurmCase):
    def test_another_runs_line_for_the_part_is_set_aside(self):
        # Each line is valid alone; only the step limit tells the runs apart.
        for run_limit, file_limit in [("100", None), (None, "100"), ("100", "200")]:
            with self.subTest(run_limit=run_limit, file_limit=file_limit):
                self.dir = os.path.join(self.root, "run-%s-%s" % (run_limit, file_limit))
                args = ["--step-limit", run_limit] if run_limit else []
                self.submit(*args, "verify", "3", "1", "3000", self.dir, self.cli)
                for k in (0, 2):
                    self.shard("verify", k, 3, "1", "3000", limit=run_limit)
                self.shard("verify", 1, 3, "1", "3000", limit=file_limit)
                first = len(self.sbatch_calls())
                done = self.submit(*args, "verify", "3", "1", "3000", self.dir, self.cli)
                self.assertEqual(done.returncode, 0, done.stderr)
                # The reason is hailstone-cli's own words, naming the file.
                self.assertRegex(done.stderr, r"^set aside shard-1.txt \(.*shard-1.txt.*step limit.*\):"
                                 r" aside/shard-1.txt.\d+T\d+Z\n$")
                self.assertTrue(done.stdout.startswith("search %d parts 1\n" % (first + 100)))
                self.assertTrue(self.exists("shard-0.txt") and self.exists("shard-2.txt"))

    def test_a_cli_that_cannot_check_shard_files_sets_nothing_aside(self):
        self.submit("wide", "2", "1", "1000", self.dir, self.cli)
        for k in range(2):
            self.shard("wide", k, 2, "1", "1000")
        older = os.path.join(self.root, "older-cli")
        with open(older, "w") as f:
            f.write('#!/bin/sh\ncase " $* " in *" --check-shard "*)\n'
                    '  echo "hailstone-cli: unknown option \'--check-shard\'" >&2; exit 2 ;;\n'
                    'esac\nexec %s "$@"\n' % self.cli)
        os.chmod(older, 0o755)
        for args in (["--resume", self.dir, older], ["--status", self.dir]):
            with self.subTest(args=args[0]):
                if args[0] == "--status":
                    self.write("run.txt", self.read("run.txt").replace("cli " + self.cli, "cli " + older))
                done = self.submit(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn("cannot check this run's shard files (unknown option", done.stderr)
                self.assertTrue(self.exists("shard-0.txt") and self.exists("shard-1.txt"))

    def test_a_damaged_line_in_a_deep_directory_is_set_aside(self):
        self.dir = os.path.join(self.root, *["a-rather-long-folder-name-%d" % i for i in range(6)])
        self.submit("wide", "3", "1", "30000", self.dir, self.cli)
        for k in range(3):
            line = self.shard("wide", k, 3, "1", "30000")
        self.write("shard-2.txt", line.replace(" largest ", " largest 9"))
        done = self.submit("wide", "3", "1", "30000", self.dir, self.cli)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("set aside shard-2.txt (", done.stderr)
        self.assertTrue(done.stdout.startswith("search 102 parts 2\n"), done.stdout)

    def test_every_part_there_merges_at_once(self):
        self.submit("wide", "3", "1", "30000", self.dir, self.cli)
        for k in range(3):
            self.shard("wide", k, 3, "1", "30000")
        done = self.submit("wide", "3", "1", "30000", self.dir, self.cli)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "merged: every part was there\nresult %s/result.txt\n" % self.dir)
        expected = subprocess.run([self.cli, "--wide", "1", "30000"], capture_output=True, text=True)
        self.assertEqual(self.read("result.txt"), expected.stdout)
        self.assertEqual(len(self.sbatch_calls()), 2)


class MergeTest(FakeSlurmCase):
    def merge(self, file_size=None):
        limit = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (file_size,) * 2)) if file_size else None
        return subprocess.run([sys.executable, MERGE_RUN, self.dir], env=self.env, capture_output=True,
                              text=True, preexec_fn=limit)

    def test_a_merge_that_cannot_write_fails_and_a_resume_merges_again(self):
        for limit, outcome in [(None, "result.txt"), ("100", "candidates.txt")]:
            with self.subTest(outcome=outcome):
                self.dir = os.path.join(self.root, outcome)
                args = ["--step-limit", limit] if limit else []
                self.submit(*args, "verify", "3", "1", "3000", self.dir, self.cli)
                for k in range(3):
                    self.shard("verify", k, 3, "1", "3000", limit=limit)
                done = self.merge(file_size=16)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("merge.sbatch: no result: cannot write %s/%s (" % (self.dir, outcome), done.stderr)
                self.assertFalse(self.exists("result.txt") or self.exists("candidates.txt"))
                self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".part")], [])
                again = self.submit("--resume", self.dir)
                self.assertEqual(again.returncode, 1 if limit else 0, again.stderr)
                self.assertTrue(self.exists(outcome))

    def test_missing_parts_and_copies_are_named(self):
        self.submit("--twice", "100", "wide", "4", "1", "4000", self.dir, self.cli)
        for k in (0, 1, 3):
            self.shard("wide", k, 4, "1", "4000")
        self.shard("wide", 3, 4, "1", "4000", name="shard-3.copy.txt")
        done = self.merge()
        self.assertEqual(done.returncode, 2)
        self.assertIn("merge.sbatch: parts 0-2 are missing (no shard file, or a part run twice"
                      " without its copy) of 4 in %s; resume with: " % self.dir, done.stderr)


class StatusTest(FakeSlurmCase):
    def setUp(self):
        super().setUp()
        self.submit("wide", "5", "1", "50000", self.dir, self.cli)

    def test_each_part_as_its_files_and_slurm_tell(self):
        self.shard("wide", 0, 5, "1", "50000")
        self.write("shard-4.txt", "hailstone-shard 1 wide 1..50000 pa")
        self.write("search-100_0.log", "hailstone: part 0/5 done in 40 s\n")
        self.write("search-100_2.log", "hailstone: part 2/5 on c1\n")
        self.fake_file("queue", "100 1 RUNNING\n100 3 PENDING\n101 N/A PENDING\n999 2 RUNNING\n")
        done = self.submit("--status", self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[1], "[########................................] 1 of 5 parts done (20%)")
        self.assertEqual(lines[2], "done 1, running 1, queued 1, failed 1 (part 2), missing 0, bad 1")
        self.assertRegex(lines[3], r"^bad part 4: .*shard-4\.txt")
        self.assertEqual(lines[4], "failed part 2: ended without a shard file, log search-100_2.log")
        self.assertEqual(lines[5], "about 3 min left (1 parts took 40 s each on average, 1 at a time)")
        self.assertTrue(lines[6].startswith("once the run's jobs have ended, resume: "))

    def test_slurm_out_of_reach_is_an_error_not_an_idle_run(self):
        self.fake_file("queue", "100 1 RUNNING\n")
        self.fake_file("down")
        for command in (["--status", self.dir], ["--resume", self.dir]):
            with self.subTest(command=command[0]):
                done = self.submit(*command)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertIn("submit: cannot reach Slurm", done.stderr)
                self.assertIn("Unable to contact slurm controller", done.stderr)
        # A finished run needs no controller to say so.
        for k in range(5):
            self.shard("wide", k, 5, "1", "50000")
        self.write("result.txt", "the result\n")
        done = self.submit("--status", self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[-1], "result %s/result.txt" % self.dir)


if __name__ == "__main__":
    unittest.main()
