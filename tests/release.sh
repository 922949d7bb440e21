#!/usr/bin/env bash
# A signed release, cut by tools/release with a throwaway key made here,
# checked the way its users check it: the checksums and their signature,
# each RPM's signature, the container image, and the apt repository from
# a fresh Debian 12 root; and the source as a packager takes it: the
# archive built and tested in a fresh Debian 12 root with only its build
# dependencies and no network, the Debian source package built there, the
# source RPM rebuilt, both against the release's packages. Then that the
# release cut again, in a clone with the same key and time, gives the same
# bytes (tests/reproducible.sh). Each check prints "ok:", "skipped:" with
# the reason, or "FAIL:"; the script fails if any check failed. With KEEP,
# the release is left there (for tests/shipped.sh).
#   tests/release.sh [KEEP]
set -euo pipefail
keep=${1:+$(realpath -m -- "$1")}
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

# gpg signs at the release time, as osslsigncode does: the release cut
# again with the same key gives the same signatures too, and is compared
# with this one byte for byte at the end.
SOURCE_DATE_EPOCH=$(date +%s)
export SOURCE_DATE_EPOCH
echo "faked-system-time $SOURCE_DATE_EPOCH!" >"$GNUPGHOME/gpg.conf"
out=$work/release
release_options=(--gpg-key "$fingerprint" --passphrase-fd 4
                 -DZOREZORU_SIGN_CERT="$work/signer.pem" -DZOREZORU_SIGN_KEY="$work/signer.key")
tools/release --out "$out" "${release_options[@]}" 4<<<"$passphrase"
version=$(sed -n 's/^version=//p' build-release/program/image.env)
package_version=$version-$(sed -n 's/^package_release=//p' build-release/program/image.env)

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
# check works on a copy of it, with the release as a local repository.
debian_base=${ZOREZORU_DEBIAN_ROOT:-${TMPDIR:-/tmp}/zorezoru-debian-12}
make_debian_base() {  # the base root, made if it is not there; fails if it cannot be
  [[ ! -f $debian_base/.ready ]] || return 0
  local mirror
  # The mirror this machine's apt uses, else debootstrap's own.
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1 || true)
  [[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  echo "making a minimal Debian 12 root in $debian_base (once; a few minutes)"
  rm -rf "$debian_base"
  if ! debootstrap --variant=minbase bookworm "$debian_base" $mirror >"$work/debootstrap.log" 2>&1; then
    tail -5 "$work/debootstrap.log"
    return 1
  fi
  touch "$debian_base/.ready"
}

apt_in_debian() {
  if [[ $(id -u) -ne 0 ]]; then skipped "apt in a fresh Debian 12 root: needs root for chroot"; return; fi
  if ! make_debian_base; then failed "apt in a fresh Debian 12 root: debootstrap failed"; return; fi
  local chroot_dir=$work/debian
  cp -a "$debian_base" "$chroot_dir"
  rm -f "$chroot_dir"/etc/apt/sources.list.d/*
  mkdir -p "$chroot_dir/srv" "$chroot_dir/etc/apt/keyrings"
  cp -r "$out" "$chroot_dir/srv/release"
  cp "$out/zorezoru-release-key.asc" "$chroot_dir/etc/apt/keyrings/zorezoru.asc"
  cp samples/sample.txt "$chroot_dir/srv/sample.txt"
  printf '%s [signed-by=/etc/apt/keyrings/zorezoru.asc] file:/srv/release/apt stable main\n' deb deb-src \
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
  expect "apt-get source fetches the source package from the signed repository" \
    in_debian "mkdir /srv/fetched && cd /srv/fetched && apt-get source --download-only zorezoru"
  expect "  ... the release's .dsc" \
    in_debian "cmp /srv/fetched/zorezoru_$package_version.dsc /srv/release/zorezoru_$package_version.dsc"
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

# --- The source, as a packager takes it ------------------------------------------------
source_archive=$out/zorezoru-$version.tar.gz
dsc=$out/zorezoru_$package_version.dsc
source_rpm=$out/zorezoru-$package_version.src.rpm
archived=$(tar -tzf "$source_archive" | grep -v '/$' | LC_ALL=C sort)
tracked=$(git ls-tree -r --name-only HEAD | sed "s|^|zorezoru-$version/|" | LC_ALL=C sort)
if [[ $archived == "$tracked" ]]; then
  ok "the source archive holds the files git tracks at the commit, under zorezoru-$version/"
else
  failed "the source archive holds the files git tracks at the commit, under zorezoru-$version/"
  diff <(echo "$tracked") <(echo "$archived") | sed 's/^/  /' || true
fi
expect "the Debian source package's original archive is the source archive" \
  cmp "$source_archive" "$out/zorezoru_$version.orig.tar.gz"
expect "lintian: the Debian source package" lintian --fail-on error,warning "$dsc"
rpmlint_clean() {  # rpmlint_clean FILE: no error and no warning
  rpmlint -c packaging/rpm/rpmlint.toml "$1" | tail -1 | grep -q ' 0 errors, 0 warnings,'
}
# rpmlint checks a signature against the system's keys, which the release
# key is not among: it reads a copy without it (checked above).
cp "$source_rpm" "$work/$(basename "$source_rpm")"
rpmsign --delsign "$work/$(basename "$source_rpm")" >/dev/null
expect "rpmlint: the source RPM" rpmlint_clean "$work/$(basename "$source_rpm")"

# What two packages hold, each file with its mode and owner, and what their
# headers say (all but the build time: a rebuild has its own).
deb_files() {
  dpkg-deb -c "$1" | awk '$6 != "./" {print $1, $2, $6}'
  dpkg-deb -f "$1" Package Version Architecture Maintainer Section Priority Homepage Description
}
rpm_files() {
  rpm -qp --qf '[%{FILEMODES:perms} %{FILEFLAGS:fflags} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]' "$1"
  local tag
  for tag in NAME VERSION RELEASE ARCH SUMMARY DESCRIPTION LICENSE URL GROUP VENDOR PACKAGER BUILDHOST \
             CHANGELOGTIME CHANGELOGNAME CHANGELOGTEXT REQUIRENEVRS PROVIDENEVRS; do
    rpm -qp --qf "$tag: [%{$tag}\n]" "$1"
  done
}
same_contents() {  # same_contents KIND REBUILT RELEASED
  diff <("$1" "$2") <("$1" "$3")
}

rpm_arch=$(rpm --eval '%{_arch}')
rebuilt=$work/rpmbuild
expect "rpmbuild --rebuild builds the source RPM, with no network" \
  unshare -n rpmbuild --rebuild --nodeps --define "_topdir $rebuilt" "$source_rpm"
expect "  ... into the release's RPM for $rpm_arch: files, modes, header" same_contents rpm_files \
  "$rebuilt/RPMS/$rpm_arch/zorezoru-$package_version.$rpm_arch.rpm" "$out/zorezoru-$package_version.$rpm_arch.rpm"

source_in_debian() {
  if [[ $(id -u) -ne 0 ]]; then skipped "the source in a fresh Debian 12 root: needs root for chroot"; return; fi
  if ! make_debian_base; then failed "the source in a fresh Debian 12 root: debootstrap failed"; return; fi
  local root=$work/debian-source arch
  arch=$(dpkg --print-architecture)
  cp -a "$debian_base" "$root"
  mkdir -p "$root/srv/source"
  cp -t "$root/srv/source" "$source_archive" "$dsc" "$out/zorezoru_$package_version.debian.tar.xz" \
    "$out/zorezoru_$version.orig.tar.gz"
  in_root() {  # in_root COMMAND: a shell command inside the root, with the network
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      DEBIAN_FRONTEND=noninteractive bash -c "$1"
  }
  offline() {  # offline COMMAND: the same with no network, and with /proc and
    # a pseudo-terminal of its own, mounted in a mount namespace that goes
    # with it; builds use every processor, as a packager's builder does
    unshare --net --mount chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" DEB_BUILD_OPTIONS="parallel=$(nproc)" \
      bash -c "mount -t proc proc /proc && mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts && $1"
  }
  expect "apt-get build-dep installs the .dsc's build dependencies in a fresh Debian 12 root" \
    in_root "apt-get update && apt-get build-dep -y --no-install-recommends /srv/source/zorezoru_$package_version.dsc"
  expect "the source archive builds and passes its tests there, with no network" \
    offline "cd /srv && tar -xzf source/zorezoru-$version.tar.gz && cd zorezoru-$version && cmake --workflow --preset default"
  expect "dpkg-source -x and dpkg-buildpackage -b build the source package there, with no network" \
    offline "cd /srv/source && dpkg-source -x zorezoru_$package_version.dsc built && cd built && dpkg-buildpackage -b -us -uc"
  local deb=zorezoru_${package_version}_$arch.deb
  expect "  ... into the release's $deb: files, modes, control" \
    same_contents deb_files "$root/srv/source/$deb" "$out/$deb"
  expect "lintian: the .deb built from the source package" lintian --fail-on error,warning "$root/srv/source/$deb"
}
source_in_debian

# --- The release cut again: the same bytes ----------------------------------------------
expect "the release cut again in a clone, with the same key and time: the same bytes" \
  bash tests/reproducible.sh "$out" "${release_options[@]}" 4<<<"$passphrase"

if [[ -n $keep ]]; then
  rm -rf "$keep"
  cp -a "$out" "$keep"
fi
[[ $status -eq 0 ]] && echo "the release: every check passed" || echo "the release: some checks FAILED"
exit $status
