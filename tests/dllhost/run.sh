#!/usr/bin/env bash
# Builds the 32-bit DLL host and runs its tests on the shipped DLL under
# qemu-i386. Usage: tests/dllhost/run.sh [path/to/Quorlatine.asi] [--filter=GLOB]
# The last line is "N passed, M failed".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${QL_DLLHOST_BUILD:-$root/build/dllhost}
asi=$root/dist/Quorlatine.asi
args=()
for a in "$@"; do
  case "$a" in
    --*) args+=("$a") ;;
    *) asi=$a ;;
  esac
done
command -v qemu-i386 >/dev/null || { echo "dllhost: qemu-i386 is missing (Debian package qemu-user)"; echo "0 passed, 1 failed"; exit 1; }
[ -f "$asi" ] || { echo "dllhost: no DLL at $asi (run ./build.sh first)"; echo "0 passed, 1 failed"; exit 1; }
mkdir -p "$out/tmp" "$out/images"
make -s -C "$here" OUT="$out" -j4 "$out/dllhost"
# The golden executable bytes come from the 64-bit generator of the host build.
tool=${QL_GOLDEN_IMAGE_TOOL:-$root/build/host/bin/golden_image}
[ -x "$tool" ] || { echo "dllhost: no $tool (run ./build.sh first)"; echo "0 passed, 1 failed"; exit 1; }
for b in 1.0EN Steam 1.1EN; do "$tool" "$b" "$out/images/$b.bin" "$out/images/$b.functions"; done
export QL_DLLHOST_IMAGES=$out/images
# Each test's files go into a fresh folder under this one.
export TMPDIR=$out/tmp
exec qemu-i386 -L / "$out/dllhost" "$asi" "${args[@]}"
