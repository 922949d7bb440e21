#!/usr/bin/env python3
"""The Kubernetes Indexed Job, as kubectl reads it, without a cluster.

    check-job.py KUBECTL JOB.yaml

Exits 77, saying so, where there is no kubectl.

kubectl reads the file locally (`label --local`: `create --dry-run=client`
still asks a server what the kinds are) and prints it back; the job must be
an Indexed Job whose one container runs the array script from where its
ConfigMap is mounted, on the list and output folder of the data volume,
with the program's image volume first on PATH.
"""
import json
import shutil
import subprocess
import sys


def fail(message):
    sys.exit("FAIL: " + message)


def expect(what, got, wanted):
    if got != wanted:
        fail("%s: got %r, wanted %r" % (what, got, wanted))


def main():
    kubectl, path = sys.argv[1:3]
    if not shutil.which(kubectl):
        print("SKIPPED: no kubectl here (%s): tools/prerequisites test installs it" % kubectl)
        sys.exit(77)
    read = subprocess.run([kubectl, "label", "--local", "-f", path, "checked=yes", "-o", "json"],
                          capture_output=True, text=True)
    expect("kubectl status and errors", (read.returncode, read.stderr), (0, ""))
    job = json.loads(read.stdout)
    expect("kind", (job["apiVersion"], job["kind"]), ("batch/v1", "Job"))
    spec = job["spec"]
    expect("completion mode", spec["completionMode"], "Indexed")
    expect("a retry per index", spec["backoffLimitPerIndex"] > 0, True)
    pod = spec["template"]["spec"]
    expect("restart policy", pod["restartPolicy"], "Never")
    (container,) = pod["containers"]
    volumes = {v["name"]: v for v in pod["volumes"]}
    mounts = {m["name"]: m["mountPath"] for m in container["volumeMounts"]}
    expect("mounted volumes", sorted(mounts), sorted(volumes))

    expect("script's ConfigMap", volumes["script"]["configMap"]["name"], "zorezoru-array")
    shell, script, *arguments = container["command"]
    expect("command", (shell, script), ("bash", mounts["script"] + "/zorezoru-array.sbatch"))
    expect("script's arguments: LIST OUTDIR FILES_PER_TASK",
           (len(arguments), arguments[-1].isdigit()), (3, True))
    expect("working folder", container["workingDir"], mounts["data"])
    expect("data volume", sorted(volumes["data"]), ["name", "persistentVolumeClaim"])

    reference = volumes["program"]["image"]["reference"]
    expect("program image", reference.rsplit("/", 1)[-1].split(":")[0], "zorezoru")
    env = {e["name"]: e["value"] for e in container["env"]}
    expect("PATH's first folder", env["PATH"].split(":")[0], mounts["program"] + "/usr/bin")
    print("ok")


if __name__ == "__main__":
    main()
