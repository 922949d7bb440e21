#!/usr/bin/env bash
# Two builds of the same sources, in two folders, give the same bytes: the
# program and every package, for every preset that builds the program.
#   tests/reproducible.sh [PRESET...]
# The sources are the files git tracks, as they are in the working tree, in
# two clones of the repository. SOURCE_DATE_EPOCH is left unset, as a new
# user leaves it: the package time comes from the last commit, and a tool
# that stamps the time of the build instead (a linker, say) gives two
# builds that differ, since the second starts after the first has ended.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[[ ${#presets[@]} -gt 0 ]] || presets=(program win32 win64 linux-aarch64 linux-s390x linux-i686 \
  linux-armhf linux-ppc64el linux-riscv64)

unset SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

binary_dir() { if [[ $1 == program ]]; then echo build; else echo "build-$1"; fi; }

build() {  # build FOLDER PRESET: the program and its packages, no tests
  (cd "$1" && cmake --preset "$2" -DZOREZORU_TESTS=OFF >/dev/null &&
     cmake --build --preset "$2" >/dev/null &&
     cd "$(binary_dir "$2")" && cpack -B packages >/dev/null)
}

status=0
for copy in a b; do
  git clone -q --shared --no-checkout . "$work/$copy"
  git ls-files -z | xargs -0 cp --parents -t "$work/$copy"
done
for preset in "${presets[@]}"; do
  for copy in a b; do build "$work/$copy" "$preset"; done
  binary=$(binary_dir "$preset")
  files=$(cd "$work/a/$binary" && ls zorezoru zorezoru.exe packages/*.* 2>/dev/null || true)
  # Every kind of package the preset releases must be among them.
  case $preset in
    win*) kinds=(zip msi) ;;
    *) kinds=(tar.gz deb rpm) ;;
  esac
  for kind in "${kinds[@]}"; do
    if ! grep -q "\.$kind\.sha256\$" <<<"$files"; then
      echo "MISSING: $preset .$kind package"
      status=1
    fi
  done
  for file in $files; do
    if cmp -s "$work/a/$binary/$file" "$work/b/$binary/$file"; then
      echo "same: $preset $file"
    else
      echo "DIFFERENT: $preset $file"
      status=1
    fi
  done
done
exit $status
