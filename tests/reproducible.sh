#!/usr/bin/env bash
# Two releases of the same sources give the same bytes: tools/release,
# without a key, run in two clones of the repository one after the other.
# Every file of the release is compared (the packages, the source archive
# and source packages, the repositories' metadata, the container image and
# so its digest, SHA256SUMS), and every preset's program as built.
#   tests/reproducible.sh
# The sources are the files git tracks, as they are in the working tree.
# SOURCE_DATE_EPOCH is left unset, as a new user leaves it: the release
# time comes from the last commit, and a tool that stamped the time of the
# build instead (a linker, say) would give two releases that differ, since
# the second starts after the first has ended.
set -euo pipefail
cd "$(dirname "$0")/.."

unset SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for copy in a b; do
  git clone -q --shared --no-checkout . "$work/$copy"
  git ls-files -z | xargs -0 cp --parents -t "$work/$copy"
done
for copy in a b; do
  if ! "$work/$copy/tools/release" --out "$work/$copy/release" >"$work/$copy.log" 2>&1; then
    tail -20 "$work/$copy.log"
    echo "FAIL: tools/release in clone $copy"
    exit 1
  fi
done

# The files of the release in clone COPY, and each preset's program.
release_files() {
  (cd "$work/$1" && find release build-release/*/zorezoru build-release/*/zorezoru.exe \
     -type f 2>/dev/null | LC_ALL=C sort)
}

status=0
# Every kind of file a release is made of must be there.
files=$(release_files a)
for pattern in 'Linux-.*\.tar\.gz' '\.deb' '\.rpm' '\.zip' '\.msi' '-oci\.tar' 'SHA256SUMS' \
               'zorezoru-[0-9.]*\.tar\.gz' '\.src\.rpm' '\.dsc' '\.debian\.tar\.xz' '\.orig\.tar\.gz' \
               'apt/dists/stable/Release' 'apt/dists/stable/main/source/Sources' 'rpm/repodata/repomd\.xml'; do
  if ! grep -q "^release/[^/]*${pattern}\$\|^release/${pattern}\$" <<<"$files"; then
    echo "MISSING: $pattern"
    status=1
  fi
done
# Without a key nothing claims to be signed.
signatures=$(grep -E '\.asc$|/InRelease$|/Release\.gpg$' <<<"$files" || true)
if [[ -n $signatures ]]; then
  echo "SIGNED without a key: $signatures"
  status=1
fi
for rpm in "$work"/a/release/*.rpm; do
  if [[ $(rpmkeys --checksig "$rpm") != "$rpm: digests OK" ]]; then
    echo "SIGNED without a key: $rpm"
    status=1
  fi
done
others=$(release_files b)
if [[ $files != "$others" ]]; then
  echo "DIFFERENT: the two releases hold different files"
  diff <(echo "$files") <(echo "$others") || true
  status=1
fi
for file in $files; do
  if cmp -s "$work/a/$file" "$work/b/$file"; then
    echo "same: $file"
  else
    echo "DIFFERENT: $file"
    status=1
  fi
done
exit $status
