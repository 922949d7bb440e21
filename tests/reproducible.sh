#!/usr/bin/env bash
# A release cut again gives the same bytes: tools/release run once more, in
# a clone of the repository, with the options and the environment that cut
# RELEASE (its key and passphrase on descriptor 4, its SOURCE_DATE_EPOCH,
# GNUPGHOME), and compared with it file by file: the packages, the source
# archive and source packages, the repositories' metadata and their
# signatures, the container image and so its digest, SHA256SUMS; and every
# preset's program as built, against this checkout's build-release/.
#   tests/reproducible.sh RELEASE [TOOLS-RELEASE-OPTION...]
# The sources are the files git tracks, as they are in the working tree,
# which is what cut RELEASE. The second release compiles everything anew,
# with no compiler cache, so that a compiler or tool that stamped the time
# of the build, or the folder it ran in, would give bytes that differ: it
# starts after the first has ended, in another folder.
set -euo pipefail
[[ $# -ge 1 && -f $1/SHA256SUMS ]] || {
  echo "usage: tests/reproducible.sh RELEASE [TOOLS-RELEASE-OPTION...] (RELEASE: tools/release's folder)" >&2
  exit 2
}
first=$(realpath -- "$1")
shift
cd "$(dirname "$0")/.."
first_builds=$PWD/build-release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q --shared --no-checkout . "$work/again"
git ls-files -z | xargs -0 cp --parents -t "$work/again"
if ! CCACHE_DISABLE=1 "$work/again/tools/release" --out "$work/again/release" "$@" >"$work/again.log" 2>&1; then
  tail -20 "$work/again.log"
  echo "FAIL: tools/release in the clone"
  exit 1
fi

status=0
# The files of a release, and each preset's program as built.
release_files() {  # release_files RELEASE BUILDS
  (cd "$1" && find . -type f -printf 'release/%P\n')
  (cd "$2" && find . -mindepth 2 -maxdepth 2 -type f \( -name zorezoru -o -name zorezoru.exe \) |
     sed 's|^\./|build-release/|')
}
where() {  # where FILE COPY: the path of a listed file in the first or the second
  local file=$1
  case $2:$file in
    first:release/*) echo "$first/${file#release/}" ;;
    first:build-release/*) echo "$first_builds/${file#build-release/}" ;;
    again:*) echo "$work/again/$file" ;;
  esac
}
files=$(release_files "$first" "$first_builds" | LC_ALL=C sort)
# Every kind of file a release is made of must be there.
for pattern in 'Linux-.*\.tar\.gz' '\.deb' '\.rpm' '\.zip' '\.msi' '-oci\.tar' 'SHA256SUMS' \
               'zorezoru-[0-9.]*\.tar\.gz' '\.src\.rpm' '\.dsc' '\.debian\.tar\.xz' '\.orig\.tar\.gz' \
               'apt/dists/stable/Release' 'apt/dists/stable/main/source/Sources' 'rpm/repodata/repomd\.xml'; do
  if ! grep -q "^release/[^/]*${pattern}\$\|^release/${pattern}\$" <<<"$files"; then
    echo "MISSING: $pattern"
    status=1
  fi
done
# Without a key nothing claims to be signed.
if [[ " $* " != *" --gpg-key "* ]]; then
  signatures=$(grep -E '\.asc$|/InRelease$|/Release\.gpg$' <<<"$files" || true)
  if [[ -n $signatures ]]; then
    echo "SIGNED without a key: $signatures"
    status=1
  fi
  for rpm in "$first"/*.rpm; do
    if [[ $(rpmkeys --checksig "$rpm") != "$rpm: digests OK" ]]; then
      echo "SIGNED without a key: $rpm"
      status=1
    fi
  done
fi
others=$(release_files "$work/again/release" "$work/again/build-release" | LC_ALL=C sort)
if [[ $files != "$others" ]]; then
  echo "DIFFERENT: the two releases hold different files"
  diff <(echo "$files") <(echo "$others") || true
  status=1
fi
for file in $files; do
  if cmp -s "$(where "$file" first)" "$(where "$file" again)"; then
    echo "same: $file"
  else
    echo "DIFFERENT: $file"
    status=1
  fi
done
exit $status
