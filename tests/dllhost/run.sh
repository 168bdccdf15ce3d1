#!/usr/bin/env bash
# Builds the 32-bit DLL host and runs its tests on the shipped DLL under
# qemu-i386. Usage: tests/dllhost/run.sh [path/to/Quorlatine.asi] [--filter=GLOB]
# (--build-only builds the host and stops).
# The last line is "N passed, M failed".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${QL_DLLHOST_BUILD:-$root/build/dllhost}
asi=$root/dist/Quorlatine.asi
args=()
build_only=0
for a in "$@"; do
  case "$a" in
    --build-only) build_only=1 ;;
    --*) args+=("$a") ;;
    *) asi=$a ;;
  esac
done
mkdir -p "$out/tmp" "$out/images"
if [ "$build_only" -eq 1 ]; then
  exec make -s -C "$here" OUT="$out" -j "$(nproc)" "$out/dllhost"
fi
command -v qemu-i386 >/dev/null || { echo "dllhost: qemu-i386 is missing (Debian package qemu-user)"; echo "0 passed, 1 failed"; exit 1; }
[ -f "$asi" ] || { echo "dllhost: no DLL at $asi (run ./build.sh first)"; echo "0 passed, 1 failed"; exit 1; }
make -s -C "$here" OUT="$out" -j4 "$out/dllhost"
# The golden executable bytes come from the 64-bit generator of the host build.
tool=${QL_GOLDEN_IMAGE_TOOL:-$root/build/host/bin/golden_image}
[ -x "$tool" ] || { echo "dllhost: no $tool (run ./build.sh first)"; echo "0 passed, 1 failed"; exit 1; }
for b in 1.0EN Steam 1.1EN; do "$tool" "$b" "$out/images/$b.bin" "$out/images/$b.functions"; done
export QL_DLLHOST_IMAGES=$out/images
# The offline checker shipped beside the DLL, and the files it is run on with
# what the host build of the checker says of each (test_checker_exe.cpp).
checker=$(dirname "$asi")/QuorlatineCheck.exe
host_check=${QL_HOST_CHECK:-$root/build/host/bin/quorlatine-check}
[ -x "$host_check" ] || { echo "dllhost: no $host_check (run ./build.sh first)"; echo "0 passed, 1 failed"; exit 1; }
cases=$out/checker
rm -rf "$cases"
mkdir -p "$cases/expected"
for b in 1.0EN Steam 1.1EN; do "$tool" --exe "$b" "$cases/golden $b.exe"; done
printf 'not an executable\r\n' >"$cases/notes.txt"
# Beyond the 32-bit sizes; sparse, so it takes no room.
cp "$cases/golden 1.0EN.exe" "$cases/too big.exe"
truncate -s $((0x100000000 + 4096)) "$cases/too big.exe"
i=0
for name in "golden 1.0EN.exe" "golden Steam.exe" "golden 1.1EN.exe" "no such file.exe" "notes.txt" "too big.exe"; do
  set +e
  (cd "$cases" && "$host_check" "$name" >"expected/$i.out" 2>"expected/$i.err")
  echo $? >"$cases/expected/$i.rc"
  set -e
  printf '%s\n' "$name" >>"$cases/cases"
  i=$((i + 1))
done
export QL_DLLHOST_CHECKER_EXE=$checker QL_DLLHOST_CHECKER_CASES=$cases
# Each test's files go into a fresh folder under this one.
export TMPDIR=$out/tmp
exec qemu-i386 -L / "$out/dllhost" "$asi" "${args[@]}"
