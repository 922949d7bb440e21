#!/usr/bin/env python3
"""Checks the release's container image, an OCI layout in a tar, as a
registry and a container engine read it.

    check-image.py RELEASE_DIR VERSION LICENSE SAMPLE EXPECTED

- The layout's index names one image index, tagged VERSION, that holds one
  image for each Linux platform released, with the platform's os,
  architecture and variant; each image's config says the same.
- Each image is one layer: the program, byte for byte the one in that
  platform's Debian package, and the licence; no shell, no libraries.
- The program is the entry point, with GO as its arguments by default, the
  user is not root, and the labels say the version, the source and the
  licence.
- The amd64 image's program, unpacked, filters SAMPLE into EXPECTED byte for
  byte; so do two other processors' programs, under qemu.
"""
import glob
import gzip
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile
import tempfile

# The platforms released, each with its Debian architecture; written out
# here apart from the build's own table, so that a slip there shows.
PLATFORMS = {
    ("linux", "amd64", None): "amd64",
    ("linux", "arm64", None): "arm64",
    ("linux", "s390x", None): "s390x",
    ("linux", "386", None): "i386",
    ("linux", "arm", "v7"): "armhf",
    ("linux", "ppc64le", None): "ppc64el",
    ("linux", "riscv64", None): "riscv64",
}
# Those whose programs are run, and how: natively, or under qemu.
RUN = {"amd64": [], "arm64": ["qemu-aarch64-static"], "s390x": ["qemu-s390x-static"]}
ENTRY = ["/usr/bin/zorezoru"]
COMMAND = ["GO"]  # what a run without arguments passes: filter standard input
LAYER_MEMBERS = [".", "usr", "usr/bin", "usr/bin/zorezoru", "usr/share", "usr/share/licenses",
                 "usr/share/licenses/zorezoru", "usr/share/licenses/zorezoru/LICENSE"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")
    return condition


def deb_program(path):
    """The program inside a Debian package."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], check=True,
                         stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as t:
        return t.extractfile("./usr/bin/zorezoru").read()


def main():
    release, version, license_path, sample, expected = sys.argv[1:6]
    with open(license_path, "rb") as f:
        license_text = f.read()
    with open(expected, "rb") as f:
        expected_output = f.read()

    layout = tarfile.open(os.path.join(release, f"zorezoru-{version}-oci.tar"))
    names = layout.getnames()

    def blob(digest, descriptor_size=None):
        data = layout.extractfile("./blobs/" + digest.replace(":", "/")).read()
        check(hashlib.sha256(data).hexdigest() == digest.split(":")[1], f"blob {digest} has its digest")
        if descriptor_size is not None:
            check(len(data) == descriptor_size, f"blob {digest} has its descriptor's size")
        return data

    check(json.loads(layout.extractfile("./oci-layout").read()) == {"imageLayoutVersion": "1.0.0"},
          "oci-layout says version 1.0.0")
    top = json.loads(layout.extractfile("./index.json").read())
    check(len(top["manifests"]) == 1, "index.json holds one entry")
    entry = top["manifests"][0]
    check(entry["mediaType"] == "application/vnd.oci.image.index.v1+json", "that entry is an image index")
    check(entry.get("annotations", {}).get("org.opencontainers.image.ref.name") == version,
          f"that entry is tagged {version}")
    index = json.loads(blob(entry["digest"], entry["size"]))

    seen = set()
    for descriptor in index["manifests"]:
        p = descriptor["platform"]
        platform = (p["os"], p["architecture"], p.get("variant"))
        name = "/".join(x for x in platform if x)
        check(platform in PLATFORMS and platform not in seen, f"{name}: a platform released, once")
        seen.add(platform)
        check(descriptor["mediaType"] == "application/vnd.oci.image.manifest.v1+json",
              f"{name}: an image manifest")
        manifest = json.loads(blob(descriptor["digest"], descriptor["size"]))
        config = json.loads(blob(manifest["config"]["digest"], manifest["config"]["size"]))
        check((config["os"], config["architecture"], config.get("variant")) == platform,
              f"{name}: the config names the same platform")
        settings = config["config"]
        check(settings.get("Entrypoint") == ENTRY, f"{name}: the program is the entry point")
        check(settings.get("Cmd") == COMMAND, f"{name}: its arguments by default are {COMMAND}")
        user = settings.get("User", "")
        check(user not in ("", "0", "root") and not user.startswith(("0:", "root:")),
              f"{name}: runs as a user other than root ({user!r})")
        labels = settings.get("Labels", {})
        check(labels.get("org.opencontainers.image.version") == version, f"{name}: version label")
        check(labels.get("org.opencontainers.image.licenses") == "MIT", f"{name}: licence label")
        check(labels.get("org.opencontainers.image.source", "").startswith("https://"),
              f"{name}: source label")

        check(len(manifest["layers"]) == 1, f"{name}: one layer")
        layer = manifest["layers"][0]
        compressed = blob(layer["digest"], layer["size"])
        data = gzip.decompress(compressed)
        check(config["rootfs"]["diff_ids"] == ["sha256:" + hashlib.sha256(data).hexdigest()],
              f"{name}: the config's diff_id is the layer's")
        with tarfile.open(fileobj=io.BytesIO(data)) as t:
            members = [m.name.rstrip("/") or "." for m in t]
            check(sorted(members) == sorted(LAYER_MEMBERS),
                  f"{name}: the program and the licence alone ({members})")
            program = t.extractfile("usr/bin/zorezoru").read()
            check(t.extractfile("usr/share/licenses/zorezoru/LICENSE").read() == license_text,
                  f"{name}: the licence")
        architecture = PLATFORMS.get(platform)
        debs = glob.glob(os.path.join(release, f"zorezoru_{version}-*_{architecture}.deb"))
        check(len(debs) == 1, f"{name}: one Debian package of {version} for {architecture} ({debs})")
        check(program == deb_program(debs[0]), f"{name}: the program is the one in {os.path.basename(debs[0])}")

        if p["architecture"] in RUN and p.get("variant") is None:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "zorezoru")
                with open(path, "wb") as f:
                    f.write(program)
                os.chmod(path, 0o755)
                with open(sample, "rb") as stdin:
                    run = subprocess.run(RUN[p["architecture"]] + [path] + COMMAND, stdin=stdin,
                                         stdout=subprocess.PIPE, timeout=60)
            check(run.returncode == 0 and run.stdout == expected_output,
                  f"{name}: the image's program filters the sample")

    check(seen == set(PLATFORMS), "every platform released has its image")
    if failures:
        sys.exit(f"{len(failures)} check(s) of the image failed")
    print(f"ok: the image holds {len(seen)} platforms, each as it should be")


if __name__ == "__main__":
    main()
