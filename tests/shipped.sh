#!/usr/bin/env bash
# The programs a release ships are the programs the tests ran: each
# platform's program in every package of RELEASE (tools/release's folder,
# cut from this checkout's build-release/) is byte for byte the one its
# preset built and tested, the native program of the `default` preset
# (build/), the others' of theirs (build-PRESET/). The Windows program in a
# release is signed, which adds the signature's table at the end, the zero
# bytes that align it, its place in the header and the PE checksum: with
# those left out of both, it must be the tested one.
# Each check prints "ok:" or "FAIL:"; the script fails if any failed, or if
# a platform's tested program is missing (run its preset first, as
# tests/all.sh does).
#   tests/shipped.sh RELEASE
set -euo pipefail
[[ $# -eq 1 && -f $1/SHA256SUMS ]] || {
  echo "usage: tests/shipped.sh RELEASE (RELEASE: tools/release's folder)" >&2
  exit 2
}
release=$(realpath -- "$1")
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
unsigned() {  # unsigned EXE: the image less what an Authenticode signature adds
  python3 - "$1" <<'PYTHON'
import struct, sys
image = bytearray(open(sys.argv[1], "rb").read())
header = struct.unpack_from("<I", image, 0x3C)[0] + 24  # the optional header
wide = struct.unpack_from("<H", image, header)[0] == 0x20B  # PE32+
security = header + (112 if wide else 96) + 4 * 8  # data directory 4
table, size = struct.unpack_from("<II", image, security)
if size:
    del image[table:table + size]
image[header + 64:header + 68] = bytes(4)  # the checksum
image[security:security + 8] = bytes(8)
sys.stdout.buffer.write(bytes(image).rstrip(b"\0"))
PYTHON
}
program_in() {  # program_in PACKAGE: the program it holds, on standard output
  rm -rf "$work/unpacked"
  mkdir "$work/unpacked"
  case $1 in
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/bin/zorezoru ;;
    *.rpm) rpm2cpio "$1" | cpio --quiet -i --to-stdout ./usr/bin/zorezoru ;;
    *.tar.gz) tar -xzOf "$1" --wildcards '*/bin/zorezoru' ;;
    *.zip)
      unzip -p "$1" '*/zorezoru.exe' >"$work/unpacked/zorezoru.exe"
      unsigned "$work/unpacked/zorezoru.exe" ;;
    *.msi)
      (cd "$work/unpacked" && msiextract "$1" >/dev/null)
      unsigned "$(find "$work/unpacked" -name zorezoru.exe)" ;;
  esac
}

shipped_form() {  # shipped_form PROGRAM: as program_in gives it
  case $1 in
    *.exe) unsigned "$1" ;;
    *) cat "$1" ;;
  esac
}

for built in build-release/*/; do
  preset=$(basename "$built")
  tested=build-$preset
  [[ $preset != program ]] || tested=build
  program=$tested/zorezoru
  [[ $preset != win* ]] || program=$tested/zorezoru.exe
  if [[ ! -f $program ]]; then
    echo "FAIL: $preset: no tested program $program to compare the release's with"
    status=1
    continue
  fi
  for package in "$built"packages/*; do
    case $package in *.deb | *.rpm | *.tar.gz | *.zip | *.msi) ;; *) continue ;; esac
    name=$(basename "$package")
    if [[ ! -f $release/$name ]]; then
      echo "FAIL: $name: built for the release, not in $release"
      status=1
    elif cmp -s <(program_in "$release/$name") <(shipped_form "$program"); then
      echo "ok: $name: its program is the one $tested/ tested"
    else
      echo "FAIL: $name: its program is not the one $tested/ tested"
      status=1
    fi
  done
done
exit $status
