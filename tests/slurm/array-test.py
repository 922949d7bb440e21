#!/usr/bin/env python3
"""The Slurm job array script against a real Slurm on this machine.

    array-test.py PROGRAM SCRIPT

Starts munged, slurmctld and slurmd as root, each with its own files in a
folder of its own and on ports found free, submits the script as arrays
with `sbatch --wait`, and stops the three by their process ids at the end,
whatever happens. The program is put on the jobs' PATH as `zorezoru`.
Exits 77, saying why, where this machine cannot run Slurm: not root, or
munge and Slurm not installed.
"""
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

DAEMONS = ["munged", "slurmctld", "slurmd"]
CLIENTS = ["sbatch", "scontrol", "sinfo"]


def fail(message):
    sys.exit("FAIL: " + message)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s:\n  got    %r\n  wanted %r" % (what, got, wanted))


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(77)


def free_ports(count):
    held = []
    for _ in range(count):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        held.append(s)
    ports = [s.getsockname()[1] for s in held]
    for s in held:
        s.close()
    return ports


class Cluster:
    """One controller and one node on this machine, in `root`."""

    def __init__(self, root):
        self.root = root
        self.processes = []
        self.node = socket.gethostname().split(".")[0]
        for folder in ["munge", "state", "spool", "log"]:
            os.mkdir(os.path.join(root, folder))
        # munged wants its socket's folders open to all, and its key private.
        os.chmod(root, 0o755)
        os.chmod(self.path("munge"), 0o755)
        with open(self.path("munge/key"), "wb") as key:
            key.write(os.urandom(1024))
        os.chmod(self.path("munge/key"), 0o400)
        controller_port, node_port = free_ports(2)
        self.conf = self.path("slurm.conf")
        with open(self.conf, "w") as conf:
            conf.write(f"""ClusterName=zorezoru-test
SlurmctldHost={self.node}(127.0.0.1)
SlurmctldPort={controller_port}
SlurmdPort={node_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket={self.path("munge/socket")}
CredType=cred/munge
StateSaveLocation={self.path("state")}
SlurmdSpoolDir={self.path("spool")}
SlurmctldPidFile={self.path("slurmctld.pid")}
SlurmdPidFile={self.path("slurmd.pid")}
SlurmctldLogFile={self.path("log/slurmctld.log")}
SlurmdLogFile={self.path("log/slurmd.log")}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
NodeName={self.node} NodeAddr=127.0.0.1 CPUs={os.cpu_count()} State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
""")
        self.env = dict(os.environ, SLURM_CONF=self.conf)

    def path(self, name):
        return os.path.join(self.root, name)

    def start(self, name, command):
        with open(self.path("log/%s.out" % name), "wb") as out:
            self.processes.append((name, subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                                                          stdin=subprocess.DEVNULL, env=self.env)))

    def start_all(self):
        self.start("munged", ["munged", "--foreground", "--key-file", self.path("munge/key"),
                              "--socket", self.path("munge/socket"),
                              "--pid-file", self.path("munge/munged.pid"),
                              "--seed-file", self.path("munge/seed"),
                              "--log-file", self.path("log/munged.log")])
        self.wait_for("munged's socket", lambda: os.path.exists(self.path("munge/socket")))
        self.start("slurmctld", ["slurmctld", "-D", "-i", "-f", self.conf])
        self.start("slurmd", ["slurmd", "-D", "-f", self.conf])
        self.wait_for("the node to be idle", lambda: self.run(
            ["sinfo", "-h", "-n", self.node, "-o", "%T"], check=False).stdout.strip() == "idle")

    def wait_for(self, what, ready, seconds=60):
        deadline = time.monotonic() + seconds
        while not ready():
            for name, process in self.processes:
                if process.poll() is not None:
                    fail("%s ended (status %d) waiting for %s:\n%s"
                         % (name, process.returncode, what, self.log(name)))
            if time.monotonic() > deadline:
                fail("waited %d s for %s:\n%s" % (seconds, what,
                     "\n".join(self.log(name) for name, _ in self.processes)))
            time.sleep(0.2)

    def log(self, name):
        with open(self.path("log/%s.out" % name), errors="replace") as f:
            return "--- %s\n%s" % (name, "".join(f.readlines()[-20:]))

    def stop(self):
        for _, process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def run(self, command, check=True, **options):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True, **options)
        if check and done.returncode != 0:
            fail("%s: status %d\n%s%s" % (" ".join(command), done.returncode, done.stdout, done.stderr))
        return done


class Array:
    """The script submitted as arrays from `work`, the program on its PATH."""

    def __init__(self, cluster, work, program, script):
        self.cluster, self.work, self.script = cluster, work, script
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        os.symlink(program, os.path.join(bin_dir, "zorezoru"))
        self.program = os.path.join(bin_dir, "zorezoru")
        self.env = dict(cluster.env, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        self.runs = 0

    def submit(self, tasks, *arguments):
        """Runs the array to its end: its status, and each task's exit
        status and error stream by task number."""
        self.runs += 1
        logs = os.path.join(self.work, "logs-%d" % self.runs)
        os.mkdir(logs)
        done = subprocess.run(["sbatch", "--parsable", "--wait", "--array=0-%d" % (tasks - 1),
                               "--output", os.path.join(logs, "%a.out"),
                               "--error", os.path.join(logs, "%a.err"),
                               self.script] + list(arguments),
                              cwd=self.work, env=self.env, capture_output=True, text=True,
                              timeout=600)
        job = done.stdout.strip().split(";")[0]
        if not job.isdigit():
            fail("sbatch: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr))
        shown = self.cluster.run(["scontrol", "-o", "show", "job", job]).stdout
        statuses = {}
        for line in shown.splitlines():
            task = re.search(r"\bArrayTaskId=(\d+)\b", line)
            code = re.search(r"\bExitCode=(\d+):(\d+)\b", line)
            if task and code:
                statuses[int(task.group(1))] = int(code.group(1))
        expect("the array's tasks", sorted(statuses), list(range(tasks)))
        errors = {}
        for task in range(tasks):
            for stream in ["out", "err"]:
                with open(os.path.join(logs, "%d.%s" % (task, stream))) as f:
                    said = f.read()
                if stream == "out":
                    expect("standard output of task %d" % task, said, "")
                else:
                    errors[task] = said
        return done.returncode, statuses, errors

    def single_run(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return subprocess.run([self.program, "GO"], stdin=f, capture_output=True, check=True).stdout


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, names in os.walk(root) for f in names)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_inputs(work, count):
    """`count` input files, the awkward ones among them, by name."""
    rng = random.Random(40)
    words = [b"alpha", b"be", b"c", b"\r", b"\x1a", b"delta", b"\x00", b"  ", b"epsilon"]
    def text(lines):
        return b"".join(b" ".join(rng.choice(words) for _ in range(rng.randrange(0, 9)))
                        + rng.choice([b"\n", b"\r\n", b"\r\r\n"]) for _ in range(lines))
    special = {
        "in/empty.txt": b"",
        "in/end mark.txt": b"AB kept\r\nCD \x1a gone\r\nEF never\r\n",
        "in/cr at 4095.txt": b"x" * 4095 + b"\r\nAB\r\n" + b"y" * 5000,
        "in/large/several MiB 1.txt": text(60000),
        "in/large/several MiB 2.txt": (b"0123456789" * 7 + b"\r\n") * 50000,
        "in/no line end.txt": b"XYZ",
    }
    names = list(special)
    for name, data in special.items():
        write(os.path.join(work, name), data)
    for i in range(count - len(names)):
        name = "in/%s/file %03d.txt" % (["a", "b/c", "with space"][i % 3], i)
        write(os.path.join(work, name), text(rng.randrange(0, 40)))
        names.append(name)
    rng.shuffle(names)
    return names


def write_list(work, name, lines):
    with open(os.path.join(work, name), "w") as f:
        f.write("".join(line + "\n" for line in lines))


def check_outputs(array, out, names):
    expect("files under " + out, files_under(os.path.join(array.work, out)), sorted(names))
    for name in names:
        with open(os.path.join(array.work, out, name), "rb") as f:
            if f.read() != array.single_run(name):
                fail("%s/%s differs from a single run on %s" % (out, name, name))


def stamps(root):
    return {name: (os.stat(os.path.join(root, name)).st_ino, os.stat(os.path.join(root, name)).st_mtime_ns)
            for name in files_under(root)}


def check_many_files(array):
    """A few hundred files over four tasks, then the same array again."""
    names = make_inputs(array.work, 300)
    write_list(array.work, "list", names)
    status, statuses, errors = array.submit(4, "list", "out", "75")
    expect("a clean array: status, tasks, errors", (status, statuses, errors),
           (0, {t: 0 for t in range(4)}, {t: "" for t in range(4)}))
    check_outputs(array, "out", names)

    before = stamps(os.path.join(array.work, "out"))
    status, statuses, errors = array.submit(4, "list", "out", "75")
    expect("resubmitted: status, tasks, errors", (status, statuses, errors),
           (0, {t: 0 for t in range(4)}, {t: "" for t in range(4)}))
    expect("outputs after a resubmission (inode, time)", stamps(os.path.join(array.work, "out")), before)
    return names


def check_faults(array, names):
    """A missing file, an unwritable output, an unreadable one, refused
    paths: only their tasks fail, each with one line naming the file, no
    output of theirs stands, and every other file is written; a rerun once
    the missing file is there writes it alone."""
    outside = os.path.join(array.work, "outside.txt")
    write(outside, b"ABnot to be read\n")
    # Task 0 has a missing file, task 2 an output whose folder is a file,
    # task 3 the refused ones, task 4 a folder, which the program itself
    # cannot read; task 1 is clean.
    lines = [names[0], "in/missing.txt", names[1],
             names[2], "", names[3],
             names[4], "in/blocked/x.txt", names[5],
             "in/../outside.txt", outside, "../outside.txt", "in/a", names[6]]
    write(os.path.join(array.work, "in/blocked/x.txt"), b"ABC\n")
    write(os.path.join(array.work, "faults/in/blocked"), b"a file where a folder must go")
    write_list(array.work, "faults.list", lines)
    status, statuses, errors = array.submit(5, "faults.list", "faults", "3")
    me = "zorezoru-array: "
    refused = ": refused: an absolute path or '..' could write outside faults\n"
    expect("an array with faults: tasks, errors", (statuses, errors), (
        {0: 1, 1: 0, 2: 1, 3: 1, 4: 1},
        {0: me + "in/missing.txt: cannot read: No such file or directory\n",
         1: "",
         2: me + "in/blocked/x.txt: cannot write faults/in/blocked/x.txt: File exists\n",
         3: me + "in/../outside.txt" + refused + me + outside + refused + me + "../outside.txt" + refused,
         4: me + "in/a: ZOREZORU: cannot read standard input\n"}))
    expect("sbatch --wait's status", status != 0, True)
    written = names[:7]
    os.remove(os.path.join(array.work, "faults/in/blocked"))
    check_outputs(array, "faults", written)

    before = stamps(os.path.join(array.work, "faults"))
    write(os.path.join(array.work, "in/missing.txt"), b"ABnow here\r\n")
    status, statuses, errors = array.submit(1, "faults.list", "faults", "3")
    expect("a rerun of task 0: status, tasks, errors", (status, statuses, errors), (0, {0: 0}, {0: ""}))
    after = stamps(os.path.join(array.work, "faults"))
    expect("the rerun's one new output", after.pop("in/missing.txt")[0] != 0, True)
    expect("the other outputs after the rerun", after, before)
    check_outputs(array, "faults", written + ["in/missing.txt"])


def main():
    program, script = sys.argv[1:3]
    if os.geteuid() != 0:
        skip("Slurm's daemons are started as root here, and this is not root")
    missing = [c for c in DAEMONS + CLIENTS if not shutil.which(c)]
    if missing:
        skip("munge and Slurm are not installed (no %s): tools/prerequisites test installs them"
             % ", ".join(missing))
    root = tempfile.mkdtemp(prefix="zorezoru-slurm-")
    cluster = Cluster(root)
    try:
        cluster.start_all()
        work = os.path.join(root, "work")
        os.mkdir(work)
        array = Array(cluster, work, os.path.abspath(program), os.path.abspath(script))
        names = check_many_files(array)
        check_faults(array, names)
    finally:
        cluster.stop()
    shutil.rmtree(root)
    print("ok")


if __name__ == "__main__":
    main()
