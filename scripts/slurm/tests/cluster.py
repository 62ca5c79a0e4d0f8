"""A Slurm cluster built and torn down for the test: a controller and three
compute nodes, each in a network namespace of its own on a bridge of its
own (addresses of its own choosing, reachable from those namespaces alone),
with munged, slurmctld and three slurmd as root and no systemd. Everything
it starts it stops again by process id, however the test ends."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

NODES = ("c1", "c2", "c3")
NET = "10.213.7"
COMMANDS = ("ip", "nsenter", "munged", "mungekey", "munge", "unmunge", "slurmctld", "slurmd",
            "sbatch", "squeue", "sinfo", "scontrol", "scancel", "srun", "parallel")


class NotReady(Exception):
    """The cluster could not be built; the message says what is missing."""


def mounts(mountinfo):
    """{mount point: file system type} as /proc/self/mountinfo lists them."""
    found = {}
    for line in mountinfo.splitlines():
        fields = line.split(" ")
        # Optional fields end at "-"; the type follows it.
        if len(fields) > 4 and "-" in fields[6:-1]:
            found[fields[4].replace("\\040", " ")] = fields[fields.index("-", 6) + 1]
    return found


def missing_requirements(mountinfo, cgroup="/sys/fs/cgroup", which=shutil.which):
    """What this machine lacks for the cluster, one phrase each."""
    missing = []
    commands = [name for name in COMMANDS if not which(name)]
    if commands:
        missing.append("the commands %s (scripts/setup slurm installs them)" % ", ".join(commands))
    found = mounts(mountinfo)
    if "/" not in found:
        missing.append("/ as a mount point (ip netns needs it; in a container, run it with"
                       " its root a mount of its own)")
    # cgroup2 at the folder itself, or version 1's hierarchies below it.
    if not any(kind in ("cgroup", "cgroup2") and (point == cgroup or point.startswith(cgroup + "/"))
               for point, kind in found.items()):
        missing.append("a cgroup file system at %s (slurmd needs it)" % cgroup)
    return missing


def run(*args, **options):
    return subprocess.run(list(args), check=True, capture_output=True, text=True, **options)


def wait_for(seconds, ready):
    deadline = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.3)
    return True


class Cluster:
    def __init__(self, work):
        self.work = work
        # Sockets and spool in a short folder of their own: a socket's path
        # holds 107 bytes at most, and TMPDIR may be long.
        self.short = tempfile.mkdtemp(prefix="hs-", dir="/tmp")
        os.chmod(self.short, 0o755)
        self.tag = "hs%d" % os.getpid()  # link names hold 15 bytes at most
        self.namespaces = []
        self.processes = []  # (name, Popen), in the order started
        self.slurmd = {}
        self.slurmctld = None
        self.addr = {}
        self.env = dict(os.environ)

    # ---- running things ------------------------------------------------
    def in_host(self, host, args):
        """A command in a host's network namespace alone (no new /sys)."""
        return ["nsenter", "--net=/run/netns/%s-%s" % (self.tag, host)] + list(args)

    def on_cluster(self, *args, **options):
        """A command where users submit from, with its output."""
        options.setdefault("capture_output", True)
        return subprocess.run(self.in_host("ctl", args), env=self.env, text=True, **options)

    def start(self, name, args, log):
        with open(os.path.join(self.work, log), "ab") as out:
            process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=self.env,
                                       stdin=subprocess.DEVNULL)
        self.processes.append((name, process))
        return process

    # ---- building ------------------------------------------------------
    def build(self):
        with open("/proc/self/mountinfo") as f:
            missing = missing_requirements(f.read())
        if missing:
            raise NotReady("this machine lacks " + "; ".join(missing))
        try:
            self._network()
        except subprocess.CalledProcessError as error:
            raise NotReady("cannot make network namespaces (%s): %s" % (
                " ".join(error.cmd), (error.stderr or "").strip())) from None
        self._munge()
        self._slurm()

    def _network(self):
        sw = self.tag + "-sw"
        run("ip", "netns", "add", sw)
        self.namespaces.append(sw)
        run("ip", "-n", sw, "link", "add", "br0", "type", "bridge")
        run("ip", "-n", sw, "link", "set", "br0", "up")
        for address, host in enumerate(("ctl",) + NODES, start=1):
            ns = "%s-%s" % (self.tag, host)
            run("ip", "netns", "add", ns)
            self.namespaces.append(ns)
            link = self.tag + host
            run("ip", "link", "add", link, "netns", ns, "type", "veth", "peer", "name",
                link + "-br", "netns", sw)
            run("ip", "-n", sw, "link", "set", link + "-br", "master", "br0", "up")
            run("ip", "-n", ns, "link", "set", link, "name", "eth0")
            self.addr[host] = "%s.%d" % (NET, address)
            run("ip", "-n", ns, "addr", "add", self.addr[host] + "/24", "dev", "eth0")
            run("ip", "-n", ns, "link", "set", "eth0", "up")
            run("ip", "-n", ns, "link", "set", "lo", "up")

    def _munge(self):
        # A key made for this run alone, readable by root only; the socket in a
        # folder anyone may enter, as munged wants. Its socket is a file, so
        # every namespace sees the one daemon.
        keys = os.path.join(self.work, "munge")
        os.mkdir(keys, 0o700)
        key = os.path.join(keys, "munge.key")
        run("mungekey", "--create", "--keyfile=" + key)
        os.chmod(key, 0o400)
        self.socket = os.path.join(self.short, "munge.socket")
        self.start("munged", ["munged", "--foreground", "--force", "--socket=" + self.socket,
                              "--key-file=" + key, "--pid-file=" + self.short + "/munged.pid",
                              "--seed-file=" + keys + "/munged.seed",
                              "--log-file=" + self.work + "/munged.log"], "munged.log")

        def works():
            cred = subprocess.run(["munge", "-n", "-S", self.socket], capture_output=True)
            return cred.returncode == 0 and subprocess.run(
                ["unmunge", "-S", self.socket], input=cred.stdout, capture_output=True).returncode == 0
        if not wait_for(20, works):
            raise NotReady("munged did not start")

    def _slurm(self):
        state, spool = os.path.join(self.work, "state"), os.path.join(self.short, "spool")
        os.mkdir(state, 0o700)
        os.mkdir(spool, 0o700)
        conf = os.path.join(self.work, "slurm.conf")
        self.env["SLURM_CONF"] = conf
        # Quick to notice a silent node (SlurmdTimeout) and quick to start a
        # requeued task again (cred_expire, 120 s by default; the schedulers,
        # 60 and 30 s).
        lines = [
            "ClusterName=hailstone-test",
            "SlurmctldHost=%s(%s)" % (socket.gethostname().split(".")[0], self.addr["ctl"]),
            "SlurmUser=root", "SlurmdUser=root", "AuthType=auth/munge", "CredType=cred/munge",
            "AuthInfo=socket=%s,cred_expire=10" % self.socket,
            "StateSaveLocation=" + state, "SlurmdSpoolDir=%s/%%n" % spool,
            "SlurmctldPidFile=%s/slurmctld.pid" % self.short,
            "SlurmdPidFile=%s/slurmd-%%n.pid" % self.short,
            "MailProg=/bin/true", "ProctrackType=proctrack/linuxproc", "TaskPlugin=task/none",
            "SelectType=select/cons_tres", "SelectTypeParameters=CR_CPU",
            "SlurmdParameters=config_overrides", "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none", "JobCompType=jobcomp/none",
            "MpiDefault=none", "ReturnToService=2", "SlurmdTimeout=5", "MessageTimeout=5",
            "SchedulerParameters=sched_interval=2,bf_interval=2",
        ]
        for host in NODES:
            lines.append("NodeName=%s NodeHostname=%s NodeAddr=%s CPUs=2 State=UNKNOWN"
                         % (host, host, self.addr[host]))
            os.mkdir(os.path.join(spool, host), 0o700)
        lines.append("PartitionName=test Nodes=c[1-3] Default=YES MaxTime=INFINITE State=UP")
        with open(conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.slurmctld = self.start("slurmctld", self.in_host("ctl", ["slurmctld", "-D", "-f", conf]),
                                    "slurmctld.log")
        for host in NODES:
            self.slurmd[host] = self.start(
                "slurmd " + host, self.in_host(host, ["slurmd", "-D", "-f", conf, "-N", host]),
                "slurmd-%s.log" % host)

        def idle():
            states = self.on_cluster("sinfo", "-h", "-N", "-o", "%t").stdout.split()
            return states.count("idle") == len(NODES)
        if not wait_for(60, idle):
            raise NotReady("the nodes did not come up idle: " + self.on_cluster(
                "sinfo", "-N", stderr=subprocess.STDOUT).stdout.strip())

    # ---- what tests ask ------------------------------------------------
    def pids_of(self, host):
        return [int(p) for p in run("ip", "netns", "pids", "%s-%s" % (self.tag, host)).stdout.split()]

    def kill_host(self, host):
        """Every process of a node, its slurmd included, gone at once; its
        slurmd reaped, so that no later kill can meet a reused pid."""
        pids = self.pids_of(host)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        process = self.slurmd[host]
        process.wait()
        self.processes = [(name, p) for name, p in self.processes if p is not process]
        return pids

    def stop(self, process, seconds=5):
        """Ends one daemon this cluster started, by its pid."""
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(seconds)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes = [(name, p) for name, p in self.processes if p is not process]

    def tear_down(self):
        if self.slurmctld is not None and self.slurmctld.poll() is None:
            jobs = set(self.on_cluster("squeue", "-h", "-o", "%A").stdout.split())
            if jobs:
                self.on_cluster("scancel", *sorted(jobs))
        for _, process in reversed(self.processes):
            self.stop(process)
        for ns in self.namespaces:
            listed = subprocess.run(["ip", "netns", "pids", ns], capture_output=True, text=True)
            for pid in listed.stdout.split():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass
            subprocess.run(["ip", "netns", "delete", ns], capture_output=True)
        shutil.rmtree(self.short, ignore_errors=True)
