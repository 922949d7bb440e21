#!/usr/bin/env python3
"""Turns an OCI layout of single-platform images, as umoci leaves it, into
one multi-platform image: an image index that names each image's platform,
tagged with the release's version, and nothing else tagged.

    make-index.py LAYOUT VERSION TAG=PLATFORM...

TAG is the tag of one image in LAYOUT, PLATFORM its os/architecture[/variant]
(linux/arm/v7). umoci writes a config's os and architecture but has no way to
write its variant, and it tags images one by one without platforms; this
fills in those two things and leaves every other byte as umoci wrote it.
Blobs that nothing refers to any more are left for `umoci gc`.
"""
import hashlib
import json
import os
import sys

INDEX = "application/vnd.oci.image.index.v1+json"
MANIFEST = "application/vnd.oci.image.manifest.v1+json"
REF_NAME = "org.opencontainers.image.ref.name"


def blob_path(layout, digest):
    algorithm, hex_digest = digest.split(":", 1)
    return os.path.join(layout, "blobs", algorithm, hex_digest)


def read_blob(layout, digest):
    with open(blob_path(layout, digest), "rb") as f:
        return json.load(f)


def write_blob(layout, document):
    """Stores DOCUMENT as a blob in umoci's own form (compact JSON) and
    returns its descriptor's digest and size."""
    data = json.dumps(document, separators=(",", ":")).encode()
    digest = "sha256:" + hashlib.sha256(data).hexdigest()
    with open(blob_path(layout, digest), "wb") as f:
        f.write(data)
    return digest, len(data)


def platform_of(text):
    parts = text.split("/")
    if len(parts) not in (2, 3):
        sys.exit(f"make-index: {text}: not os/architecture[/variant]")
    platform = {"architecture": parts[1], "os": parts[0]}
    if len(parts) == 3:
        platform["variant"] = parts[2]
    return platform


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    layout, version = sys.argv[1], sys.argv[2]
    with open(os.path.join(layout, "index.json")) as f:
        top = json.load(f)
    tagged = {d.get("annotations", {}).get(REF_NAME): d for d in top["manifests"]}

    entries = []
    for argument in sys.argv[3:]:
        tag, _, text = argument.partition("=")
        platform = platform_of(text)
        if tag not in tagged:
            sys.exit(f"make-index: no image tagged {tag} in {layout}")
        descriptor = tagged[tag]
        manifest = read_blob(layout, descriptor["digest"])
        config = read_blob(layout, manifest["config"]["digest"])
        if (config["os"], config["architecture"]) != (platform["os"], platform["architecture"]):
            sys.exit(f"make-index: {tag} is {config['os']}/{config['architecture']}, not {text}")
        if "variant" in platform and config.get("variant") != platform["variant"]:
            config["variant"] = platform["variant"]
            digest, size = write_blob(layout, config)
            manifest["config"].update(digest=digest, size=size)
            digest, size = write_blob(layout, manifest)
            descriptor = {"mediaType": MANIFEST, "digest": digest, "size": size}
        entries.append({"mediaType": MANIFEST, "digest": descriptor["digest"],
                        "size": descriptor["size"], "platform": platform})

    digest, size = write_blob(layout, {"schemaVersion": 2, "mediaType": INDEX, "manifests": entries})
    top["manifests"] = [{"mediaType": INDEX, "digest": digest, "size": size,
                         "annotations": {REF_NAME: version}}]
    with open(os.path.join(layout, "index.json"), "w") as f:
        json.dump(top, f, separators=(",", ":"))


if __name__ == "__main__":
    main()
