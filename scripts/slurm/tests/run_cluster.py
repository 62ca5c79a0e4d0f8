"""Runs every scenario of cluster_scenarios.py on one cluster (cluster.py)
and counts them; any failure ends in a line "test-slurm: FAILED":
  python3 run_cluster.py CLI      (as root; scripts/test-slurm runs it)
"""

import glob
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

from cluster import NODES, Cluster, NotReady
from cluster_scenarios import Scenarios, say


class Counted(unittest.TextTestResult):
    """One line a scenario as it ends, and each failure in full."""

    def startTest(self, test):
        super().startTest(test)
        self.began = time.monotonic()

    def report(self, test, word):
        say("%s %s (%.0f s)" % (word, test._testMethodName, time.monotonic() - self.began))

    def addSuccess(self, test):
        super().addSuccess(test)
        self.report(test, "PASS")

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.report(test, "FAIL")

    def addError(self, test, err):
        super().addError(test, err)
        self.report(test, "FAIL")

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            say("FAIL %s" % subtest.id().split(".")[-1])


def scenarios():
    """In the order they are written: the node lost and the controller gone come late."""
    names = [name for name in vars(Scenarios) if name.startswith("test_")]
    return unittest.TestSuite(Scenarios(name) for name in names)


def main():
    if len(sys.argv) != 2:
        print("usage: cluster_scenarios.py CLI", file=sys.stderr)
        return 2
    Scenarios.cli = os.path.abspath(sys.argv[1])
    Scenarios.work = tempfile.mkdtemp(prefix="hailstone-slurm.", dir=os.environ.get("TMPDIR", "/tmp"))
    os.chmod(Scenarios.work, 0o755)

    def stop(signum, _frame):
        raise KeyboardInterrupt("signal %d" % signum)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    suite = scenarios()
    total = suite.countTestCases()
    failure, result = None, None
    try:
        Scenarios.cluster = Cluster(Scenarios.work)
        Scenarios.cluster.build()
        say("cluster up: slurmctld on %s, nodes %s on 10.213.7.2-4, 2 CPUs each (%d here)"
            % (Scenarios.cluster.addr["ctl"], " ".join(NODES), os.cpu_count()))
        runner = unittest.TextTestRunner(stream=sys.stderr, verbosity=0, resultclass=Counted)
        result = runner.run(suite)
    except NotReady as error:
        failure = str(error)
    except KeyboardInterrupt:
        failure = "interrupted"
    except Exception as error:  # a FAILED line however the cluster breaks
        failure = "the cluster: %s: %s" % (type(error).__name__, error)
    finally:
        if Scenarios.cluster is not None:
            Scenarios.cluster.tear_down()
    if result is not None:
        # A scenario counts once however many of its cases failed; none ran
        # where the plain runs could not be queued.
        names = {getattr(getattr(test, "test_case", test), "_testMethodName", "setUpClass")
                 for test, _ in result.failures + result.errors}
        passed = total - len(names) if result.testsRun == total else 0
        say("%d passed, %d failed" % (passed, total - passed))
        if passed != total and failure is None:
            failure = "%d of %d scenarios" % (total - passed, total)
    if failure:
        show_logs(Scenarios.work)
    shutil.rmtree(Scenarios.work, ignore_errors=True)
    if failure:
        print("test-slurm: FAILED: " + failure, file=sys.stderr)
        return 1
    say("passed")
    return 0


def show_logs(work):
    # The daemons' logs and the merges'; a task's own log is named by its
    # scenario's failure where it matters.
    for log in sorted(glob.glob(glob.escape(work) + "/*.log") + glob.glob(glob.escape(work) + "/*/merge-*.log")):
        if os.path.getsize(log):
            print("== " + log, file=sys.stderr)
            with open(log, errors="replace") as f:
                sys.stderr.write("".join(f.readlines()[-30:]))


if __name__ == "__main__":
    sys.exit(main())
