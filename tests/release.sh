#!/usr/bin/env bash
# A signed release, cut by tools/release with a throwaway key made here,
# checked the way its users check it: the checksums and their signature,
# each RPM's signature, the container image, and the apt repository from
# a fresh Debian 12 root. Each check prints "ok:", "skipped:" with the
# reason, or "FAIL:"; the script fails if any check failed.
#   tests/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)

cleanup() {
  gpgconf --homedir "$work/gnupg" --kill all 2>/dev/null || true
  gpgconf --homedir "$work/other" --kill all 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

status=0
ok() { echo "ok: $*"; }
failed() { echo "FAIL: $*"; status=1; }
skipped() { echo "skipped: $*"; }
expect() {  # expect WHAT COMMAND...: the command succeeds
  local what=$1; shift
  if "$@" >"$work/last.log" 2>&1; then ok "$what"; else failed "$what"; sed 's/^/  /' "$work/last.log"; fi
}
refuse() {  # refuse WHAT COMMAND...: the command fails
  local what=$1; shift
  if "$@" >"$work/last.log" 2>&1; then failed "$what"; sed 's/^/  /' "$work/last.log"; else ok "$what"; fi
}
flip_byte() {  # flip_byte FILE: one byte in the middle of FILE changed
  local size offset byte
  size=$(stat -c %s "$1")
  offset=$((size / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte ^ 1) & 255)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}

# The release key, with a passphrase that only a pipe gives: the agent
# keeps nothing, and no pinentry can ask for it.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME" "$work/other"
printf 'default-cache-ttl 0\nmax-cache-ttl 0\n' >"$GNUPGHOME/gpg-agent.conf"
passphrase="release test $$"
gpg --batch --quiet --pinentry-mode loopback --passphrase-fd 3 \
  --quick-gen-key "zorezoru release test <release@test.invalid>" rsa3072 sign 1d 3<<<"$passphrase"
fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '/^fpr/ {print $10; exit}')
gpg --homedir "$work/other" --batch --quiet --passphrase '' \
  --quick-gen-key "someone else <else@test.invalid>" rsa3072 sign 1d

# A throwaway code-signing certificate for the Windows files, through the
# options that pass to the Windows presets. The release time is set after
# it is made, so that the signing time falls within its days (and the apt
# repository's date is not in the future).
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
  -subj "/CN=zorezoru release test CA" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
  -subj "/CN=zorezoru release test signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
  >"$work/signer.ext"
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 1 \
  -days 2 -extfile "$work/signer.ext" -out "$work/signer.pem" 2>/dev/null

mkdir "$work/keep"
echo "not a release" >"$work/keep/notes.txt"
refuse "tools/release will not replace a folder that holds no release" \
  tools/release --out "$work/keep"
expect "  ... and leaves its files as they were" grep -qx "not a release" "$work/keep/notes.txt"

out=$work/release
SOURCE_DATE_EPOCH=$(date +%s) tools/release --gpg-key "$fingerprint" --passphrase-fd 4 \
  --out "$out" -DZOREZORU_SIGN_CERT="$work/signer.pem" -DZOREZORU_SIGN_KEY="$work/signer.key" \
  4<<<"$passphrase"
version=$(sed -n 's/^version=//p' build-release/program/image.env)

# --- Checksums and their signature --------------------------------------------
listed=$(cut -c67- "$out/SHA256SUMS")
present=$(cd "$out" && find . -type f ! -name 'SHA256SUMS*' -printf '%P\n' | LC_ALL=C sort)
if [[ $listed == "$present" ]]; then ok "SHA256SUMS lists every file"; else failed "SHA256SUMS lists every file"; fi
expect "SHA256SUMS checks" bash -c "cd '$out' && sha256sum --quiet --strict -c SHA256SUMS"
gpg --dearmor <"$out/zorezoru-release-key.asc" >"$work/release.gpg"
gpg --homedir "$work/other" --export | cat >"$work/other.gpg"
expect "gpgv verifies SHA256SUMS.asc with the release key" \
  gpgv --keyring "$work/release.gpg" "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
refuse "gpgv refuses SHA256SUMS.asc with another key" \
  gpgv --keyring "$work/other.gpg" "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
cp "$out/SHA256SUMS" "$work/SHA256SUMS"
flip_byte "$work/SHA256SUMS"
refuse "gpgv refuses SHA256SUMS with one byte changed" \
  gpgv --keyring "$work/release.gpg" "$out/SHA256SUMS.asc" "$work/SHA256SUMS"
expect "gpgv verifies the apt repository's InRelease" \
  gpgv --keyring "$work/release.gpg" "$out/apt/dists/stable/InRelease"
expect "gpgv verifies the apt repository's Release.gpg" \
  gpgv --keyring "$work/release.gpg" "$out/apt/dists/stable/Release.gpg" "$out/apt/dists/stable/Release"
expect "gpgv verifies the RPM repository's repomd.xml.asc" \
  gpgv --keyring "$work/release.gpg" "$out/rpm/repodata/repomd.xml.asc" "$out/rpm/repodata/repomd.xml"

for msi in "$out"/*.msi; do
  expect "$(basename "$msi"): its Authenticode signature verifies" \
    osslsigncode verify -CAfile "$work/ca.pem" -in "$msi"
done

# --- RPM signatures ---------------------------------------------------------------
rpmdb=(--define "_dbpath $work/rpmdb")
rpms=("$out"/*.rpm)
for rpm in "${rpms[@]}"; do
  refuse "$(basename "$rpm"): not trusted before the key is imported" rpmkeys "${rpmdb[@]}" --checksig "$rpm"
done
rpmkeys "${rpmdb[@]}" --import "$out/zorezoru-release-key.asc"
for rpm in "${rpms[@]}" "$out"/rpm/*.rpm; do
  expect "$(basename "$rpm"): its signature is good" rpmkeys "${rpmdb[@]}" --checksig "$rpm"
done
cp "${rpms[0]}" "$work/changed.rpm"
flip_byte "$work/changed.rpm"
refuse "an RPM with one byte changed fails" rpmkeys "${rpmdb[@]}" --checksig "$work/changed.rpm"

# --- The container image --------------------------------------------------------------
image=$out/zorezoru-$version-oci.tar
expect "the image: platforms, configs, layers, programs" /usr/bin/python3 tests/packaging/check-image.py \
  "$out" "$version" LICENSE samples/sample.txt samples/sample.expected
expect "skopeo copies every platform's image from the archive" \
  skopeo copy --quiet --all "oci-archive:$image:$version" "oci:$work/copied:$version"
# Podman's storage is the test's own, in files (vfs): nothing of it is
# mounted, and nothing stays on the machine.
if podman --root "$work/podman/root" --runroot "$work/podman/run" --storage-driver vfs \
     run --rm -i --network=none "oci-archive:$image:$version" <samples/sample.txt \
     >"$work/podman.out" 2>"$work/podman.err"; then
  if cmp -s "$work/podman.out" samples/sample.expected; then
    ok "podman runs the image: the sample filtered"
  else
    failed "podman runs the image: the sample filtered"
  fi
elif grep -qE 'setrlimit|cgroup|Operation not permitted|permission denied|newuidmap|user namespace|remount|mount' \
       "$work/podman.err"; then
  skipped "podman run: this machine's sandbox will not start a container: $(grep -m1 -E 'Error' "$work/podman.err" || true)"
else
  failed "podman runs the image"
  sed 's/^/  /' "$work/podman.err"
fi

# --- apt, from a fresh Debian 12 root ----------------------------------------------
# The root is made once by debootstrap and kept (ZOREZORU_DEBIAN_ROOT); each
# run works on a copy of it, with the release as a local repository.
apt_in_debian() {
  local base=${ZOREZORU_DEBIAN_ROOT:-${TMPDIR:-/tmp}/zorezoru-debian-12}
  if [[ $(id -u) -ne 0 ]]; then skipped "apt in a fresh Debian 12 root: needs root for chroot"; return; fi
  if [[ ! -f $base/.ready ]]; then
    local mirror
    # The mirror this machine's apt uses, else debootstrap's own.
    mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1 || true)
    [[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
    echo "making a minimal Debian 12 root in $base (once; a few minutes)"
    rm -rf "$base"
    if ! debootstrap --variant=minbase bookworm "$base" $mirror >"$work/debootstrap.log" 2>&1; then
      tail -5 "$work/debootstrap.log"
      failed "apt in a fresh Debian 12 root: debootstrap failed"
      return
    fi
    touch "$base/.ready"
  fi
  local chroot_dir=$work/debian
  cp -a "$base" "$chroot_dir"
  rm -f "$chroot_dir"/etc/apt/sources.list.d/*
  mkdir -p "$chroot_dir/srv" "$chroot_dir/etc/apt/keyrings"
  cp -r "$out" "$chroot_dir/srv/release"
  cp "$out/zorezoru-release-key.asc" "$chroot_dir/etc/apt/keyrings/zorezoru.asc"
  cp samples/sample.txt "$chroot_dir/srv/sample.txt"
  echo "deb [signed-by=/etc/apt/keyrings/zorezoru.asc] file:/srv/release/apt stable main" \
    >"$chroot_dir/etc/apt/sources.list"
  in_debian() {  # in_debian COMMAND: a shell command inside the root
    # (No mounts: the root's own device nodes serve apt and dpkg, and
    # nothing is left mounted, even where the test itself runs in a chroot.)
    chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DEBIAN_FRONTEND=noninteractive bash -c "$1"
  }
  expect "apt installs zorezoru from the signed repository" \
    in_debian "apt-get update && apt-get install -y zorezoru"
  expect "the installed program filters the sample as the build's" \
    in_debian "/usr/bin/zorezoru GO </srv/sample.txt >/srv/sample.out"
  expect "  ... byte for byte" cmp "$chroot_dir/srv/sample.out" samples/sample.expected
  local packages=$chroot_dir/srv/release/apt/dists/stable/main/binary-amd64
  flip_byte "$packages/Packages"
  flip_byte "$packages/Packages.gz"
  in_debian "apt-get remove -y zorezoru; rm -rf /var/lib/apt/lists/*" >/dev/null 2>&1 || true
  refuse "apt refuses a repository with one byte of its Packages changed" \
    in_debian "apt-get update"
  cp "$work/last.log" "$work/apt-update.log"
  expect "  ... for the hash that Release signs" grep -q "Hash Sum mismatch" "$work/apt-update.log"
  refuse "  ... and has no zorezoru to install from it" \
    in_debian "apt-get install -y zorezoru"
}
apt_in_debian

[[ $status -eq 0 ]] && echo "the release: every check passed" || echo "the release: some checks FAILED"
exit $status
